#pragma once
// The contact-history wizard: a contact with a counterparty recorded in a few steps,
// the firm and the person spoken to created on the way when they are new. Everything
// waits in a one-row record until the last page writes the firm, the person and the
// entry in one transaction; a failed write leaves none of them and says why on that page.
#include "core/controls/RouteWizard.h"

#include <memory>

class QLabel;
class QListWidget;
class QTreeWidget;
class TGrpListTreeForm;
namespace core { class SettingsList; }
namespace data { class MemDataSet; }
namespace db { class Query; }

class TWizardFirmHistoryForm : public TRouteWizard {
    Q_OBJECT
public:
    enum PageId { SelectFirmPage, NewFirmPage, SelectContactPage, NewContactPage, NewHistoryPage, SelectGrpPage, SavePage };

    explicit TWizardFirmHistoryForm(QWidget* parent = nullptr);
    ~TWizardFirmHistoryForm() override;

    // Prepares the wizard for a type (0: none), a firm (0: chosen or created here) and a
    // person of that firm (0: chosen or created here); the caller shows it.
    void Start(int typeKey, int firmKey, int contactKey, const core::SettingsList& settings);
    // The subject and the reminder (a date text) the caller prepared.
    void SetSubject(const QString& subject);
    void SetTerm(const QString& text);

    // The checks before Next of each page; false keeps the wizard on the page.
    bool SelectFirmPageNext();
    bool NewFirmPageNext();
    bool SelectContactPageNext();
    bool NewContactPageNext();
    bool NewHistoryPageNext();
    bool SelectGrpPageNext();
    // "Створити нову" and "Створити нового": the path through the new firm or person.
    void NewFirmBtnClick();
    void NewContactBtnClick();
    // The calendar on the date and on the reminder (a bare date takes now's hours and
    // minutes).
    void PickDate();
    void PickTermDate();
    // The write of the last page: true when the firm, the person and the entry are all
    // written; otherwise nothing is, and the page tells why.
    bool WriteEntry();

    data::MemDataSet* Record() const;
    db::Query* Firms() const;
    db::Query* Persons() const;
    QListWidget* FirmList() const;
    QTreeWidget* PersonList() const;
    TGrpListTreeForm* TypeTree() const;
    TGrpListTreeForm* GroupTree() const;
    QLabel* ReasonLabel() const;
    // The entry written; 0 until then.
    int WrittenKey() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPages();
    void CreateActions();
    void FillFirmList();
    void FirmChosen();
    void LoadPersons();
    void PersonChosen();
    void ShowChoices();
    void BuildTypeTree();
    void BuildGroupTree();
    void SetValue(const QString& field, const QVariant& value);
    int Key(const QString& field) const;
    bool Required(const QList<QWidget*>& controls, const QStringList& fields);
    struct Private;
    std::unique_ptr<Private> d;
};

namespace directories {
// The wizard entry of the framework (TD2::NewFirmHistoryEntry): for an own firm ready for
// work, the wizard for the type of typeCode (a TP_VALUE_INTEGER) and the firm, person,
// subject and reminder among names/values; on a written entry dataSet (may be null) is
// reopened on it and the answer is true.
bool NewFirmHistoryEntry(const QString& typeCode, db::Query* dataSet, const QStringList& names,
                         const QStringList& values, const core::SettingsList& settings);
} // namespace directories
