#include "documents/sales/common/DocEditorDialog.h"

#include "core/controls/DBControls.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/startup/AppFiles.h"
#include "core/startup/VedApplication.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/panels/DocHeaderForm.h"
#include "framework/panels/TovarGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QTabWidget>

namespace sales {

double FieldNumber(const data::MemDataSet& ds, const QString& field)
{
    if (!ds.isActive() || ds.isEmpty() || !ds.hasField(field)) return 0;
    bool ok = false;
    const double n = ds.asString(field).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? n : 0;
}

void EditRow(data::MemDataSet& ds)
{
    if (ds.state() != data::MemDataSet::State::Browse) return;
    if (ds.isEmpty()) ds.append();
    else ds.edit();
}

bool IsEditing(const data::MemDataSet& ds)
{
    return ds.state() == data::MemDataSet::State::Edit || ds.state() == data::MemDataSet::State::Insert;
}

bool ConfirmDocNumber(const data::MemDataSet& header, const QString& prefix, framework::NumberScope scope,
                      QWidget* numberControl)
{
    const auto col = [&prefix](const char* name) { return prefix + QLatin1String(name); };
    const auto flag = [&](const char* name) { return header.hasField(col(name)) && header.asInteger(col(name)) == -1; };
    if (!D1 || header.isEmpty() || flag("IS_TEMPLATE") || flag("IS_DELETED") || flag("IS_OFFER")) return true;
    scope.number = header.asString(col("NUMBER")).trimmed();
    if (scope.number.isEmpty()) return true;
    scope.ownKey = header.asInteger(col("KEY_ID"));
    // A stored document keeps the number it had without a question, whatever else carries it.
    if (scope.ownKey != 0 && D1->LookupField(scope.table, {col("KEY_ID")}, {scope.ownKey}, col("NUMBER"), false)
                                     .trimmed() == scope.number)
        return true;
    scope.myFirm = header.asInteger(col("MF_ID"));
    const std::optional<framework::TakenNumber> taken = framework::FindTakenNumber(*D1, scope);
    if (!taken || framework::ConfirmTakenNumber(scope, *taken)) return true;
    if (numberControl) {
        try {
            TD1::FocusControl(numberControl);
        } catch (...) {
            // The question told which number it is; the editor stays open all the same.
        }
    }
    return false;
}

void ClearSourceMarks(data::MemDataSet& header, const QString& prefix)
{
    if (!header.isActive() || header.isEmpty()) return;
    for (const char* mark : {"IS_EXPORTED", "IS_PRINTED", "ERPN"}) {
        const QString column = prefix + QLatin1String(mark);
        if (!header.hasField(column) || header.asInteger(column) == 0) continue;
        EditRow(header);
        header.setValue(column, 0);
    }
}

void ShowGoodsRow(data::MemDataSet* goods, TTovarGridForm* panel, QTabWidget* pages, QWidget* panelHost, int row)
{
    if (!goods || row < 0 || row >= goods->recordCount()) return;
    if (IsEditing(*goods)) goods->post();
    goods->setRecNo(row);
    if (pages && panelHost)
        for (int i = 0; i < pages->count(); ++i)
            if (pages->widget(i)->isAncestorOf(panelHost)) pages->setCurrentIndex(i);
    if (panel && panel->ListPanel() && panel->isVisible()) panel->ListPanel()->FocusGrid();
}

TDocEditorDialog::TDocEditorDialog(QWidget* parent) : QDialog(parent) {}

void TDocEditorDialog::FillTemplateBox(TDBLookupComboBox* box, TDocHeaderForm* header)
{
    if (!box || !header || !header->SHDS() || !header->SHDS()->isOpen()) return;
    db::Query& q = *header->SHDS();
    q.fetchAll();
    QStringList names;
    QVariantList keys;
    const int key = q.fieldIndex(QStringLiteral("SH_KEY_ID"));
    const int name = q.fieldIndex(QStringLiteral("SH_NAME"));
    const int file = q.fieldIndex(QStringLiteral("SH_FILENAME"));
    for (int row = 0; row < q.fetchedCount(); ++row) {
        QString text = name >= 0 ? q.fieldAt(row, name).asString() : QString();
        if (file >= 0 && !q.fieldAt(row, file).asString().isEmpty())
            text += QStringLiteral(" | ") + q.fieldAt(row, file).asString();
        names << text;
        keys << q.fieldAt(row, key).asVariant();
    }
    box->SetListTable(QStringLiteral("SHABLON"));
    box->SetListItems(names, keys);
}

void TDocEditorDialog::WireButtons(QAbstractButton* save, QAbstractButton* cancel, QAbstractButton* help)
{
    if (save) connect(save, &QAbstractButton::clicked, this, &TDocEditorDialog::SaveBtnClick, Qt::UniqueConnection);
    if (cancel) connect(cancel, &QAbstractButton::clicked, this, &TDocEditorDialog::CancelBtnClick, Qt::UniqueConnection);
    if (help) connect(help, &QAbstractButton::clicked, this, &TDocEditorDialog::HelpBtnClick, Qt::UniqueConnection);
    core::updateHelpControl(help);
}

void TDocEditorDialog::CloseAs(int result)
{
    m_closing = true;
    QDialog::done(result);
}

bool TDocEditorDialog::SaveMarked()
{
    // Also while what the save throws is told: a lost connection names this document then.
    const QScopedValueRollback<bool> writing(m_writing, true);
    return SaveDocument();
}

void TDocEditorDialog::SaveBtnClick()
{
    // Run by the save button and by Ctrl+Enter: what the save throws is told here.
    const QScopedValueRollback<bool> writing(m_writing, true);
    RunGuardedSlot(this, [this] {
        if (SaveDocument()) CloseAs(Accepted);
    });
}

void TDocEditorDialog::CancelBtnClick() { done(Rejected); }

void TDocEditorDialog::HelpBtnClick()
{
    if (D2) D2->ShowHelpTopic(objectName());
}

void TDocEditorDialog::showEvent(QShowEvent* event)
{
    // Each showing is an opening of its own: an editor kept and shown again (an offer's
    // proposal) asks about its changes when it is left again.
    if (!event->spontaneous()) m_closing = false;
    QDialog::showEvent(event);
    PrepareShowing();
}

QString TDocEditorDialog::UnsavedWorkName()
{
    if (!HasUserChanges() && !IsUnwrittenCopy() && !m_writing) return {};
    const QString number = DocumentNumber();
    return number.isEmpty() ? windowTitle() : windowTitle() + QStringLiteral(" № ") + number;
}

void TDocEditorDialog::done(int result)
{
    // Asking whether anything changed never stores what was typed: a text that is no value
    // of its field would then keep the editor from closing at all. With the database lost
    // no save can succeed: nothing is offered (the user was told what is lost).
    if (m_closing || result == Accepted || core::DatabaseLost() || !HasUserChanges()) {
        CloseAs(result);
        return;
    }
    switch (core::messageDlg(QStringLiteral("В документ були внесені зміни !\n\rЗаписати?"),
                             core::MsgKind::Confirmation, core::mbYesNoCancel)) {
    case core::mrYes:
        if (SaveMarked()) CloseAs(Accepted);
        return;
    case core::mrNo: CloseAs(result); return;
    default: return;
    }
}

void TDocEditorDialog::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        event->accept();
        // Leaving the edited control posts its value before the save.
        if (QAbstractButton* save = SaveButton()) {
            TD1::FocusControl(save);
            save->click();
        } else {
            SaveBtnClick();
        }
        return;
    }
    if (enter) {
        // Enter alone belongs to the control, never to a default button.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace sales
