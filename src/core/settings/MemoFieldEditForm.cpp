/*
 * Copies one dataset field into a plain text editor and writes the edited text back when the save
 * button is clicked. Bind comes first: it fills the editor and remembers the dataset and field
 * name that SaveBtnClick later writes to. The dataset is held by a plain pointer and must outlive
 * its use here. Both buttons end the dialog through done, with mrOk or mrCancel as the result.
 */
#include "core/settings/MemoFieldEditForm.h"
#include "ui_MemoFieldEditForm.h"

#include "core/session/Messages.h"
#include "platform/data/MemDataSet.h"

#include <QKeyEvent>

TMemoFieldEditForm::TMemoFieldEditForm(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TMemoFieldEditForm>())
{
    ui->setupUi(this);
    connect(ui->SaveBtn, &QPushButton::clicked, this, &TMemoFieldEditForm::SaveBtnClick);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &TMemoFieldEditForm::CancelBtnClick);
    // clicked is emitted for a user's click but not by setChecked, so SetWordWrap can update the
    // box without calling this handler again.
    connect(ui->WordWrapCB, &QCheckBox::clicked, this, &TMemoFieldEditForm::WordWrapCBClick);
    SetWordWrap(true);
}

TMemoFieldEditForm::~TMemoFieldEditForm() = default;

QPlainTextEdit* TMemoFieldEditForm::DBMemo1() const { return ui->DBMemo1; }
QCheckBox* TMemoFieldEditForm::WordWrapCB() const { return ui->WordWrapCB; }
QPushButton* TMemoFieldEditForm::SaveBtn() const { return ui->SaveBtn; }
QPushButton* TMemoFieldEditForm::CancelBtn() const { return ui->CancelBtn; }

void TMemoFieldEditForm::Bind(data::MemDataSet* dataSet, const QString& fieldName,
                              const core::SettingsList* settings)
{
    m_dataSet = dataSet;
    m_fieldName = fieldName;
    m_settings = settings;
    // With no dataset or no current row the editor starts empty, so asString is not asked for a
    // value that has no row.
    ui->DBMemo1->setPlainText(dataSet && !dataSet->isEmpty() ? dataSet->asString(fieldName) : QString());
}

void TMemoFieldEditForm::SetWordWrap(bool value)
{
    ui->DBMemo1->setLineWrapMode(value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    ui->DBMemo1->setHorizontalScrollBarPolicy(value ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    ui->DBMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ui->WordWrapCB->setChecked(value);
}

void TMemoFieldEditForm::WordWrapCBClick() { SetWordWrap(ui->WordWrapCB->isChecked()); }

void TMemoFieldEditForm::SaveBtnClick()
{
    if (m_dataSet) {
        using State = data::MemDataSet::State;
        // A dataset already being edited or appended keeps that state, and the new value joins the
        // change in progress. From Browse, an empty dataset has no row to edit, so one is appended
        // first.
        if (m_dataSet->state() == State::Browse) {
            if (m_dataSet->isEmpty()) m_dataSet->append();
            else m_dataSet->edit();
        }
        m_dataSet->setValue(m_fieldName, ui->DBMemo1->toPlainText());
    }
    done(core::mrOk);
}

void TMemoFieldEditForm::CancelBtnClick() { done(core::mrCancel); }

void TMemoFieldEditForm::keyPressEvent(QKeyEvent* event)
{
    // Plain Escape goes through the cancel button, so it closes with mrCancel; QDialog's own
    // handling would call reject() instead.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        ui->CancelBtn->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
