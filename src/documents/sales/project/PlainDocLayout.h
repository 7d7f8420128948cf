#pragma once
// The frame of a sales editor without goods lines (a project, a commercial offer): the
// document header on top, the pages below, and the bottom row with the print template,
// the key and the buttons; plus the rows of bound controls the two editors share.
#include "documents/sales/common/SalesDocForm.h"

class QFormLayout;
class QGridLayout;
class QTabWidget;
class QToolButton;
class TDBCheckBox;
class TDBEdit;
class TDBLookupComboBox;
class TDBMemo;

namespace sales {

struct PlainDocLayout {
    QWidget* panelHeader = nullptr;   // PanelHeader
    QTabWidget* pages = nullptr;      // PCParams
    TDBLookupComboBox* templateBox = nullptr;
    QAbstractButton* save = nullptr;
    QAbstractButton* cancel = nullptr;
    QAbstractButton* help = nullptr;
    QLabel* keyLabel = nullptr;
};
PlainDocLayout BuildPlainDocLayout(QDialog& form);

// A page of pages named name with a form layout.
QFormLayout* AddFormPage(QTabWidget* pages, const QString& name, const QString& title);
// An edit bound later, with a tool button beside it (null button: none).
TDBEdit* AddEditRow(QFormLayout* form, const QString& name, const QString& label, QToolButton** button = nullptr,
                    QToolButton** second = nullptr);
// The five characteristics: the name of each is editable beside its value (<P>P1_NAME, <P>P1).
void AddCharacteristics(QWidget* page, QGridLayout* grid, TSalesDocForm& form);
// The users as "short | full" into box.
void LoadUserBox(TDBLookupComboBox& box);

} // namespace sales
