#pragma once
// What the period settings dialog's two source files share.
#include "users/settings/OptionsForm.h"
#include "users/settings/OptionKeys.h"
#include "users/settings/UnsavedSettings.h"

#include "core/settings/SettingsList.h"

#include <QHash>
#include <QPointer>
#include <QStringList>

class QStackedWidget;
class QGroupBox;
namespace users::options { class PeriodLists; }

struct TOptionsForm::Private {
    core::SettingsList settings;
    QString ident;
    TPropertiesForm* tree = nullptr;
    QWidget* menuPanel = nullptr;
    QStackedWidget* pages = nullptr;
    QWidget* blank = nullptr;                 // shown when a name matches no page
    data::MemDataSet* ini = nullptr;          // IniCDS, owned by the form
    QHash<QString, QWidget*> controls;        // control name -> control (the edit before a tree replaced it)
    QHash<QString, TRyDBComboTreeView*> combos;
    QHash<QString, QGroupBox*> groups;        // page name + "/" + group caption -> its box
    QHash<QString, QGroupBox*> listBoxes;     // the period lists' boxes by object name
    users::options::PeriodLists* lists = nullptr;   // a child of the form, once the lists are open
    bool loading = false;
    bool listsOpen = false;
    bool stateSaved = false;
    bool opened = false;
    bool closing = false;   // asking whether to write: a field left for the question is checked by the save
    users::UnsavedSettings unsaved;   // what the pages show against what is stored

    int periodKey() const { return settings.value(QStringLiteral("PD_KEY_ID")).toInt(); }
    int myFirmKey() const { return settings.value(QStringLiteral("M_KEY_ID")).toInt(); }
    int userKey() const { return settings.value(QStringLiteral("U_KEY_ID")).toInt(); }
    QWidget* control(const char* name) const { return controls.value(QString::fromLatin1(name)); }
    // The key text of a row: the pair shown follows a pair key's prefix.
    QString keyOf(const users::options::KeyDef& key) const;
};
