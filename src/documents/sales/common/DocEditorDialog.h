#pragma once
// The shell the sales and the purchase document editors share: the save, cancel and help
// buttons, Ctrl+Enter as the save, the question about unsaved changes when the editor is
// left, and what each showing prepares.
#include "core/startup/LostWork.h"
#include "framework/dm2/DocNumbering.h"

#include <QDialog>

class QAbstractButton;
class QTabWidget;
class TDBLookupComboBox;
class TDocHeaderForm;
class TTovarGridForm;
namespace data { class MemDataSet; }

namespace sales {

class TDocEditorDialog : public QDialog, public core::UnsavedWork {
    Q_OBJECT
public:
    // The document by its kind and number ("Рахунок № 12") while the user's changes are
    // unwritten, while it is a new document made from another (a copy, a template's
    // document) not written yet, or while its save runs; empty otherwise.
    QString UnsavedWorkName() override;
    bool UnsavedWorkBeingWritten() override { return m_writing; }

    // Checks and writes the document; false leaves everything typed in the editor.
    virtual bool SaveDocument() = 0;

    // The save button: closes with OK when the save succeeded.
    void SaveBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();

protected:
    explicit TDocEditorDialog(QWidget* parent = nullptr);

    // The templates the header panel has read, into the template box: each by its name and,
    // when it has one, " | " and its file.
    static void FillTemplateBox(TDBLookupComboBox* box, TDocHeaderForm* header);
    // Connects the editor's buttons (each may be missing).
    void WireButtons(QAbstractButton* save, QAbstractButton* cancel, QAbstractButton* help);
    // The button Ctrl+Enter presses; none: the save runs directly.
    virtual QAbstractButton* SaveButton() const = 0;
    // Whether the user changed anything since the editor was filled.
    virtual bool HasUserChanges() const = 0;
    // The document's number as its header holds it; empty when it has none.
    virtual QString DocumentNumber() const { return {}; }
    // A new document filled from another one (a copy, a document from a template) that is
    // not written yet: what it holds is lost with the editor although the user typed nothing.
    virtual bool IsUnwrittenCopy() const { return false; }
    // Each showing: the panels, the template list and the totals made ready, and what the
    // program filled in up to then marked as no change of the user's.
    virtual void PrepareShowing() = 0;

    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CloseAs(int result);
    // Runs the save, marked as being written meanwhile.
    bool SaveMarked();
    bool m_closing = false;
    bool m_writing = false;
};

// A header value as a number: 0 for an empty value or one that is no number.
double FieldNumber(const data::MemDataSet& ds, const QString& field);
// The current row ready for values: a new row when the set is empty, else in edit.
void EditRow(data::MemDataSet& ds);
// Whether the current row is being edited or appended.
bool IsEditing(const data::MemDataSet& ds);
// The number check of a document's save: a number that another live document of its scope
// carries is saved only when the user keeps it (No leaves the editor open, unsaved, on the
// number). Templates, deleted documents, documents without a number and stored ones whose
// number is unchanged are not asked about. The header's columns are read by their prefix;
// the scope's table, kind, range, month and condition come from the caller.
bool ConfirmDocNumber(const data::MemDataSet& header, const QString& prefix, framework::NumberScope scope,
                      QWidget* numberControl);
// A new document made of a stored one (a copy, an adjustment, a document from a template or a
// master) starts with none of the marks of what was done with that one: not exported, not
// printed, not included in the tax register. The header's columns are read by their prefix.
void ClearSourceMarks(data::MemDataSet& header, const QString& prefix);
// The row of the goods lines brought forward in their panel (its tab shown, its grid given
// the focus): a save that names a line shows it.
void ShowGoodsRow(data::MemDataSet* goods, TTovarGridForm* panel, QTabWidget* pages, QWidget* panelHost, int row);
// Binds a data-aware control to a column of the dataset.
template <class Control>
void BindField(Control* control, data::MemDataSet* ds, const char* column)
{
    control->SetDataField(QString::fromLatin1(column));
    control->SetDataSource(ds);
}

} // namespace sales
