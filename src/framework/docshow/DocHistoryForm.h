#pragma once
// The change history of one record ("<table caption> - історія змін документу"), newest
// first, read from table HISTORY; an administrator may delete entries.
#include <QDialog>
#include <memory>

class TDocListGridForm;
namespace core { class SettingsList; }
namespace db { class Query; }
namespace Ui { class TDocHistoryForm; }

class TDocHistoryForm : public QDialog {
    Q_OBJECT
public:
    explicit TDocHistoryForm(QWidget* parent = nullptr);
    ~TDocHistoryForm() override;

    void OpenHistory(const QString& table, int key, const core::SettingsList& settings);
    void LoadHistory();
    TDocListGridForm* Panel() const;
    db::Query* HistoryQuery() const;
    void UpdateActions();

private:
    void DeleteEntries();
    void ShowNotes();

    std::unique_ptr<Ui::TDocHistoryForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};
