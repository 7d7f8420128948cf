#pragma once
// The window of due-document events "Події": a tree of event kinds beside the documents of
// the chosen kind at the event date, in the list panel with the columns of the kind's own
// document list; filters of the date, the own firm, the document type, state and responsible
// user; opening the document, the counterparty's card and its printout, mailing and export.
#include "documents/sales/common/SalesListForm.h"

#include <QDialog>
#include <memory>

class QAction;
class TDocListGridForm;
class TGrpListTreeForm;
namespace core { class SettingsList; }
namespace data { class MemDataSet; }
namespace db { class Query; }

namespace sales {

class TListEventForm : public QDialog {
    Q_OBJECT
public:
    explicit TListEventForm(QWidget* parent = nullptr);
    ~TListEventForm() override;

    void OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                  const QStringList& paramValues, const QStringList& presetNames, const QStringList& presetValues,
                  const core::SettingsList& settings);
    // The event kind chosen (its code); the table follows it.
    void SetEventType(int code);
    // Rebuilds and opens the query of the chosen kind under the filters.
    void BuildQuery();

    data::MemDataSet* FilterCDS() const;
    db::Query* ListQuery() const;
    TDocListGridForm* Panel() const;
    QString CurrentTable() const;
    QAction* FindAction(const QString& name) const;
    void UpdateActions();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateActions();
    void ChooseTable(int code);
    void AttachDocFilters();
    void PrintFirmCards();
    void SaveState();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace sales
