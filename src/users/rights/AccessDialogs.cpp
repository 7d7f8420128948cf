#include "users/rights/AccessDialogs.h"
#include "ui_AccessColumnForm.h"
#include "ui_AccessRowForm.h"

#include "core/controls/DBControls.h"
#include "core/session/Messages.h"
#include "platform/data/MemDataSet.h"
#include "users/rights/AccessRights.h"

#include <QLineEdit>
#include <QPushButton>

TAccessRowForm::TAccessRowForm(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TAccessRowForm>())
{
    ui->setupUi(this);
    m_boxes = {ui->ReadDBComboBox, ui->SaveDBComboBox,  ui->InsertDBComboBox, ui->EditDBComboBox,
               ui->DeleteDBComboBox, ui->PrintDBComboBox, ui->ExportDBComboBox};
    for (TDBComboBox* box : std::as_const(m_boxes)) box->addItems(users::CellTexts());
    // The buttons take no focus from a click, so a text typed into a box is judged once,
    // by "ОК", and never also by the box losing the focus on the way to the button.
    connect(ui->OkBtn, &QPushButton::clicked, this, &TAccessRowForm::Confirm);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TAccessRowForm::~TAccessRowForm() = default;

void TAccessRowForm::BindRow(const QString& caption, data::MemDataSet* dataSet, const core::SettingsList& settings,
                             const QStringList& fieldNames)
{
    Q_UNUSED(settings)
    setWindowTitle(QStringLiteral("Права доступу -> ") + caption);
    for (int i = 0; i < m_boxes.size(); ++i) {
        m_boxes[i]->SetDataField(fieldNames.value(i));
        m_boxes[i]->SetDataSource(dataSet);
    }
}

void TAccessRowForm::Confirm()
{
    for (TDBComboBox* box : std::as_const(m_boxes)) {
        if (!users::IsCellText(box->currentText())) {
            // Refused where it stands: the box shows "*", and the dialog stays open for the
            // user to see it and choose. The cell is set before the message takes the focus,
            // so the box leaving it has nothing more to write (and to refuse).
            box->setEditText(users::CellNotSet());
            box->UpdateRecord();
            core::messageDlg(QStringLiteral("Виберіть значення зі списку"), core::MsgKind::Error, core::mbOK);
            box->setFocus();
            if (box->lineEdit()) box->lineEdit()->selectAll();
            return;
        }
        if (!box->UpdateRecord()) {
            box->setFocus();
            return;
        }
    }
    accept();
}

TDBComboBox* TAccessRowForm::KindBox(const QString& fieldName) const
{
    for (TDBComboBox* box : m_boxes)
        if (box->DataField().compare(fieldName, Qt::CaseInsensitive) == 0) return box;
    return nullptr;
}

TAccessColumnForm::TAccessColumnForm(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TAccessColumnForm>())
{
    ui->setupUi(this);
    connect(ui->OkBtn, &QPushButton::clicked, this, [this] {
        m_target = ui->ChangeCB->currentText();
        m_value = ui->ValueCB->currentText();
        accept();
    });
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TAccessColumnForm::~TAccessColumnForm() = default;

QComboBox* TAccessColumnForm::TargetBox() const { return ui->ChangeCB; }
QComboBox* TAccessColumnForm::ValueBox() const { return ui->ValueCB; }

void TAccessColumnForm::SetChoices(const QString& presetValue, const QString& presetTarget,
                                   const core::SettingsList& settings, const QStringList& targets,
                                   const QStringList& values)
{
    Q_UNUSED(settings)
    const auto fill = [](QComboBox* box, const QStringList& items, const QString& preset) {
        box->clear();
        box->addItems(items);
        const int at = preset.isEmpty() ? -1 : box->findText(preset);
        box->setCurrentIndex(at >= 0 ? at : (items.isEmpty() ? -1 : 0));
    };
    fill(ui->ChangeCB, targets, presetTarget);
    fill(ui->ValueCB, values, presetValue);
}
