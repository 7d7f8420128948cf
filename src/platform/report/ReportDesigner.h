#pragma once
// The report designer: edits the template of a report on a copy and hands it back on
// "Записати". On the left the structure (report, pages, bands, memos and lines) and the
// list of variables the program offers (a double click puts one into the memo being
// edited); in the middle the page with its bands, where a memo is chosen and moved with
// the mouse; on the right the properties of what is chosen. "Огляд" runs the edited
// template over the report's data when the caller offers it.
#include "platform/report/ReportTemplate.h"

#include <QDialog>
#include <functional>
#include <memory>

class QAction;
class QTreeWidget;
class QTreeWidgetItem;

namespace report {

class Report;

class TfrDesignerForm : public QDialog {
    Q_OBJECT
public:
    explicit TfrDesignerForm(Report& report, QWidget* parent = nullptr);
    ~TfrDesignerForm() override;

    // The variable tree: a line without a leading blank starts a category, a line with one
    // is a variable of it.
    void SetVariableList(const QStringList& lines);
    // "Огляд": runs the edited template; hidden while not set.
    void SetPreviewHandler(std::function<void(const Template& tpl)> handler);

    // The template being edited.
    Template& Edited();
    // Chooses a page (-1: the report), a band of it (-1: the page) and an object of the band.
    void Select(int page, int band = -1, int object = -1);
    int SelectedPage() const;
    int SelectedBand() const;
    int SelectedObject() const;
    // Adds to the page chosen (a band) or to the band chosen (a memo, a line); selects it.
    void AddPage();
    void AddBand(BandType type);
    void AddMemo(const QString& text = QString());
    void AddLine();
    void DeleteSelected();
    // Puts "[variable]" into the text of the memo chosen, at its cursor.
    void InsertVariable(const QString& variable);
    // The edited template goes back to the report; the dialog closes with OK.
    void Save();

    QTreeWidget* StructureTree() const;
    QTreeWidget* VariableTree() const;

    QAction* AddPageAction = nullptr;
    QAction* AddMemoAction = nullptr;
    QAction* AddLineAction = nullptr;
    QAction* DeleteAction = nullptr;
    QAction* MoveUpAction = nullptr;
    QAction* MoveDownAction = nullptr;
    QAction* PreviewAction = nullptr;
    QAction* SaveAction = nullptr;
    QAction* CancelAction = nullptr;

private:
    struct Private;
    std::unique_ptr<Private> d;
    void RebuildTree();
    void RebuildCanvas();
    void LoadProperties();
    void StoreProperties();
    void MoveBand(int delta);
    void ObjectMoved(int page, int band, int object, double left, double top);
    friend class DesignerObjectItem;
};

} // namespace report
