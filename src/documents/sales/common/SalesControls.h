#pragma once
// Small pieces the sales editors' forms share: the responsible-user list, a read-only date
// edit that opens the calendar on a click, and the items of a multi-line setting.
#include <QObject>
#include <QStringList>
#include <functional>

class QToolButton;
class QAction;
class QWidget;
class TDBLookupComboBox;
namespace data { class MemDataSet; }

namespace sales {

// The users (not groups) as "short name | full name", keyed by U_KEY_ID.
void LoadResponsibleUsers(TDBLookupComboBox& box);

// A click on the control runs pick (the calendar into a date field).
void OnClick(QWidget* control, std::function<void()> pick);

// The lines of a multi-line setting's value ("///" in a stored value is a line break too),
// trimmed, without empty ones.
QStringList SettingLines(const QString& value);

// Every goods line of goods gets value in field (the lines posted, the current one kept).
void SetOnAllLines(data::MemDataSet& goods, const QString& field, const QVariant& value);

class TSalesDocForm;

// The three actions of an editor with a type, a state and a responsible user:
// "Open<word>TypeAction"-like names are given by the caller. The type and state lists of
// the period open for their category (enabled while the field holds a value); "X" gives
// the record the counterparty's responsible user, else the current user's.
struct TypeStateActions {
    QAction* openType = nullptr;
    QAction* openState = nullptr;
    QAction* clearMasterUser = nullptr;
};
struct TypeStateSetup {
    const char* typeAction;      // "OpenTypeRashodAction"
    const char* stateAction;     // "OpenStateRashodAction"
    const char* clearAction;     // "ClearMasterUserRashodAction"
    const char* typeHint;        // "Довідник типів "
    const char* stateHint;       // "Довідник станів видаткової"
    const char* typeCategory;    // "RashodType"
    const char* stateCategory;   // "RashodState"
    const char* typeCaption;     // "Типи видаткової"
    const char* stateCaption;    // "Стани видаткової"
};
TypeStateActions CreateTypeStateActions(TSalesDocForm& form, const TypeStateSetup& setup, QToolButton* typeButton,
                                        QToolButton* stateButton, QToolButton* clearButton);

} // namespace sales
