#pragma once
// The journal of contacts with counterparties: entries of all firms from the start date
// of the display, or of one firm, with a group tree, a type tree and filters by group,
// type, date of contact, reminder date and responsible user.
#include "directories/common/DirectoryListForm.h"

class QDateEdit;
class QPlainTextEdit;
class QToolButton;
class TDBLookupComboBox;
class TGrpListTreeForm;
namespace data { class MemDataSet; }

class TListFirmHistoryForm : public directories::TDirectoryListForm {
    Q_OBJECT
public:
    explicit TListFirmHistoryForm(QWidget* parent = nullptr);
    ~TListFirmHistoryForm() override;

    // Filters again as the buttons and values stand (once the type tree is there).
    void ApplyFilters();
    void NewByWizard();
    void NewStandard();
    void CopyEntry();
    void DeleteEntries();
    void PrintCards();
    void ChangeType();
    void ChangeGroup();
    void ChangeUser();

    data::MemDataSet* FilterCDS() const;
    TGrpListTreeForm* GroupTree() const;
    TGrpListTreeForm* TypeTree() const;
    QToolButton* GroupFilterButton() const;
    QToolButton* TermFilterButton() const;
    QToolButton* DateFilterButton() const;
    QToolButton* UserFilterButton() const;
    QDateEdit* TermPicker() const;
    QDateEdit* DatePicker() const;
    QPlainTextEdit* TextBox() const;

protected:
    QList<QObject*> StateComponents() const override;
    void BeforeOpenQuery(db::Query& query) override;
    void AfterOpen() override;

private:
    void CreateFilterPanel();
    void BuildGroupTree();
    void BuildTypeTree();
    void SetFilterValue(const QString& field, const QVariant& value);
    int FilterValue(const QString& field) const;
    // The firm of a firm's journal; 0 in the journal of all firms.
    int JournalFirm() const;
    // A column of the current entry; 0 when there is none.
    int CurrentInt(const QString& field) const;
    void ShowText();
    struct Private;
    std::unique_ptr<Private> d;
};

namespace directories {
// The journal, the entry card and the wizard with the list dispatcher, the editor
// registry and the framework's entry hooks.
void RegisterFirmHistory();
// TD2.NewFirmHistoryCard: a new entry of the type of typeCode (a TP_VALUE_INTEGER) over
// the journal's list (may be null) with the given columns preset; without a firm the user
// picks one first (none picked: nothing opens). True when the entry was written.
bool NewFirmHistoryCard(const QString& typeCode, db::Query* dataSet, const QStringList& names,
                        const QStringList& values, const core::SettingsList& settings);
} // namespace directories
