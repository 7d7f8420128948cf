#pragma once
// "Швидкі звіти": the saved reports of the user's report types. A tree of the types on the
// left (the type whose value is -1 stands for all of them), the reports of the chosen type
// on the right; a report is run at once ("ЗВІТ"), edited, created, copied and deleted
// through the reports window, which is the editor of one saved report.
#include "directories/common/DirectoryListForm.h"

class QAction;
class TGrpListTreeForm;
class TReportsForm;
namespace data { class MemDataSet; }

class TListReportForm : public directories::TDirectoryListForm {
    Q_OBJECT
public:
    explicit TListReportForm(QWidget* parent = nullptr);
    ~TListReportForm() override;

    data::MemDataSet* FilterCDS() const;
    TGrpListTreeForm* TypeTree() const;
    QAction* ShowReportAction() const;
    QAction* EditReportAction() const;
    QAction* NewReportAction() const;
    QAction* CopyReportAction() const;
    QAction* DeleteReportAction() const;
    QAction* ExportReportAction() const;

    void ShowReport();
    void EditReport();
    // New (copy false) or a copy of the current report.
    void NewReport(bool copy);
    void DeleteReport();

    // How the reports window is shown modally; tests put their own in place (an empty
    // function restores the modal run).
    using ReportsWindowRunner = std::function<int(TReportsForm& window)>;
    static void SetReportsWindowRunner(ReportsWindowRunner runner);

protected:
    QList<QObject*> StateComponents() const override;
    void BeforeOpenQuery(db::Query& query) override;
    void AfterOpen() override;

private:
    void BuildTypeTree();
    void TypeNodeChanged(const QString& id);
    void ApplyTypeFilter();
    int RunWindow(TReportsForm& window);
    struct Private;
    std::unique_ptr<Private> d;
};

namespace reports {
// The list with the list dispatcher ("USERS>REPORT").
void RegisterQuickReports();
}
