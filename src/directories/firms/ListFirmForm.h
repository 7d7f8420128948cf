#pragma once
// The counterparty list: firms found by group (and every group below it), category and
// responsible user, edited in bulk and chosen by the pickers. The archive of deleted
// firms is a second copy of this window.
#include "directories/common/DirectoryListForm.h"

class QToolButton;
class TGrpListTreeForm;
class TDBLookupComboBox;
namespace data { class MemDataSet; }

class TListFirmForm : public directories::TDirectoryListForm {
    Q_OBJECT
public:
    explicit TListFirmForm(QWidget* parent = nullptr);
    ~TListFirmForm() override;
    // The list's own statement and columns (benchmarks read the list as the window does).
    static QString ListSql();
    static QList<directories::ListColumn> ListColumns();

    // Applies the group, category and user filters as their buttons stand.
    void ApplyFilters();
    // Opens the card for a new firm (copy: a copy of the current one).
    void NewFirm(bool copy);
    void PrintCards();
    void SetPriceType();
    // The category (F_TYPE) or responsible user (F_MASTER_USER) of the selected firms.
    void GroupChange(const QString& column);
    void AutoPriceType();
    void ShowDeleted();

    data::MemDataSet* FilterCDS() const;
    TGrpListTreeForm* GroupTree() const;
    QToolButton* GroupFilterButton() const;
    QToolButton* TypeFilterButton() const;
    QToolButton* UserFilterButton() const;

protected:
    QList<QObject*> StateComponents() const override;
    void BeforeOpenQuery(db::Query& query) override;
    void AfterOpen() override;

private:
    void CreateFilterPanel();
    void BuildGroupTree();
    int FilterValue(const QString& field) const;
    struct Private;
    std::unique_ptr<Private> d;
};

// Changes the responsible user of the documents of the chosen firms in the current period.
class TFirmSetUserDocForm : public QDialog {
    Q_OBJECT
public:
    TFirmSetUserDocForm(const QString& firmKeys, const core::SettingsList& settings, QWidget* parent = nullptr);
    // "Виконати": every checked table's documents of the firms of the current period's own
    // firms get each firm's responsible user.
    bool Execute();
    class QCheckBox* TableBox(const QString& table) const;

private:
    QString m_keys;
    const core::SettingsList& m_settings;
    QList<std::pair<QString, class QCheckBox*>> m_boxes;
};

namespace directories {
void RegisterFirms();
} // namespace directories
