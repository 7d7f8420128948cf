/*
 * Edits one value through a one-row in-memory data set to which the dialog's controls are bound.
 * Setup must run before the dialog is shown: it opens the row for editing, stores the current
 * value and hides the panels of the other modes. Saving posts the row, passes the value to the
 * session as text and accepts the dialog; cancelling leaves the session's text alone.
 */
#include "framework/dm2/ParamsChangeForm.h"
#include "ui_ParamsChangeForm.h"

#include "core/controls/ComboTreeView.h"
#include "core/session/TD1.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QKeyEvent>

TParamsChangeForm::TParamsChangeForm(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TParamsChangeForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("ParamsChangeForm"));
    m_row = new data::MemDataSet(this);
    m_row->setObjectName(QStringLiteral("ClientDataSet1"));
    data::FieldDef f1{QStringLiteral("F1"), data::FieldKind::String};
    f1.size = 100;
    m_row->setFieldDefs({f1, data::FieldDef{QStringLiteral("CB1"), data::FieldKind::SmallInt}});
    m_row->createDataSet();
    ui->F1LookupCB->SetDataSource(m_row);
    ui->F1LookupCB->SetDataField(QStringLiteral("F1"));
    ui->CB1->SetDataSource(m_row);
    ui->CB1->SetDataField(QStringLiteral("CB1"));
    connect(ui->SaveBtn, &QPushButton::clicked, this, &TParamsChangeForm::SaveBtnClick);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->HelpBtn, &QPushButton::clicked, this, [this] {
        if (D2) D2->ShowHelpTopic(objectName());
    });
    core::updateHelpControl(ui->HelpBtn);
}

// Defined here because unique_ptr needs the complete Ui type to delete it, and the header only
// declares that type.
TParamsChangeForm::~TParamsChangeForm() = default;

data::MemDataSet* TParamsChangeForm::Row() const { return m_row; }
TRyDBComboTreeView* TParamsChangeForm::TypeTree() const { return m_tree; }
Ui::TParamsChangeForm* TParamsChangeForm::Form() const { return ui.get(); }

void TParamsChangeForm::BlankFieldsToZero()
{
    // F1 is a string field, so its blank becomes the text "0".
    for (const QString& name : {QStringLiteral("F1"), QStringLiteral("CB1")})
        if (m_row->asString(name).isEmpty()) m_row->setValue(name, 0);
}

void TParamsChangeForm::Setup(int mode, db::Query* listSource, const QString& category, const QString& period,
                              const QString& label, const QString& currentValue, const QString& listField,
                              const QString& keyField)
{
    m_mode = mode;
    // A row posted by an earlier save is reopened; one still being edited or inserted is left as
    // it is.
    if (m_row->isEmpty()) m_row->append();
    else if (m_row->state() == data::MemDataSet::State::Browse) m_row->edit();
    BlankFieldsToZero();
    switch (mode) {
    case LookupValue:
        ui->L1->setText(label);
        m_row->setValue(QStringLiteral("F1"), currentValue);
        if (listSource && listSource->isOpen()) ui->F1LookupCB->LoadList(*listSource, keyField, listField);
        ui->CheckPanel->hide();
        ui->TypePanel->hide();
        break;
    case TypeTreeValue:
        ui->L2->setText(label);
        m_row->setValue(QStringLiteral("F1"), currentValue);
        // Needed again because an empty currentValue has just overwritten the zero set above: ""
        // becomes "0" before the tree is attached. LookupValue has no second pass, so there an
        // empty value stays empty.
        BlankFieldsToZero();
        // Without a session object no tree is attached, and TypeTree() stays null as in the other
        // modes.
        if (D1) m_tree = D1->AttachTypeComboTree(ui->F1DBEdit, m_row, QStringLiteral("F1"), category, period);
        ui->LookupPanel->hide();
        ui->CheckPanel->hide();
        break;
    case FlagValue:
        ui->CB1->setText(label);
        // CB1 is numeric, so blank text is stored as 0: "  " gives "0", while "1" passes
        // unchanged.
        m_row->setValue(QStringLiteral("CB1"), currentValue.trimmed().isEmpty() ? QStringLiteral("0") : currentValue);
        ui->LookupPanel->hide();
        ui->TypePanel->hide();
        break;
    default:
        break;
    }
}

QString TParamsChangeForm::Value() const
{
    // Any mode but FlagValue reads F1, including the initial -1 before Setup.
    return m_mode == FlagValue ? QString::number(m_row->asInteger(QStringLiteral("CB1")))
                               : m_row->asString(QStringLiteral("F1"));
}

void TParamsChangeForm::SaveBtnClick()
{
    if (m_row->state() != data::MemDataSet::State::Browse) m_row->post();
    // Set before accept(), so the text is in place when the caller sees the dialog accepted.
    if (D1) D1->SetSelectedText(Value());
    accept();
}
