#pragma once
// The shape every sales document editor shares: a modal form over one document of its
// family's table, opened in an edit session (header, goods lines, the kind's own sets,
// master links), with the document header, goods-lines and master-documents panels, the
// numbering of new documents, the totals, and one save order for all: the write right,
// the responsible user, the required columns, the project, then header, links, goods and
// the kind's own writes in one write transaction, then the contact-history journal.
// A member gives its form (the common controls by name) and what differs.
#include "documents/sales/common/DocEditorDialog.h"
#include "documents/sales/common/SalesFamily.h"
#include "framework/dm2/ClientDS.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class QTabWidget;
class QWidget;
class TDBEdit;
class TDBLookupComboBox;
class TDocHeaderForm;
class TMasterDocForm;
class TTovarGridForm;
namespace core { class SettingsList; }
namespace data { class MemDataSet; }
namespace db { class Query; }

namespace sales {

class TSalesDocForm : public TDocEditorDialog {
    Q_OBJECT
public:
    ~TSalesDocForm() override;

    const SalesDocKind& Kind() const;
    // A column of the document's table: the family prefix + name ("S_" + "NUMBER").
    QString Col(const char* name) const;
    // A money column of the header as shown beside the totals ("#,##0.00"); empty for no value.
    QString HeaderMoney(const QString& column) const;

    // Builds the edit session for the document (key 0: a new one), binds the form and
    // embeds the panels. listDataSet (may be null) is re-read after a save.
    void OpenDocument(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // Turns the loaded set into a new document with its defaults (a loaded document
    // becomes its copy); withNumber takes the next number. False when the user cancelled
    // something the new document cannot do without (its currency rate): the document
    // is not to be shown.
    bool InitNewDocument(bool withNumber);
    // The next number of this kind for the own firm (empty for a method that numbers none).
    QString NewDocNumber(int myFirmKey, int method);
    // Recomputes the header totals from the goods lines; returns the total. A kind that
    // computes more (payment parts, corrections) overrides it; the panels call it.
    virtual double CalcTotals();
    // Right, responsible user, required columns, project: false stops the save (after its
    // message, or silently where the step is silent).
    bool ValidateDocument();
    enum class WriteResult { Written, Declined, Failed };
    // The writes in the write transaction (ownTransaction: started and committed here;
    // otherwise a database error passes on to the owner of the transaction).
    WriteResult WriteDocument(bool ownTransaction);
    // Validate, ask about a number another document carries, and write; true when the
    // document was written and the editor may close.
    bool SaveDocument() override;
    // The number check of the save (see ConfirmDocNumber): true to go on saving.
    bool ConfirmNumber();
    // The presets of a list (names and values of the same length) into every set of the
    // session that has one of the columns.
    void ApplyPresets(const QStringList& names, const QStringList& values);

    TClientDS* Session() const;
    data::MemDataSet* Header() const;
    data::MemDataSet* Goods() const;
    data::MemDataSet* Links() const;
    TDocHeaderForm* HeaderPanel() const;
    TTovarGridForm* GoodsPanel() const;
    TMasterDocForm* MasterPanel() const;
    const core::SettingsList& Settings() const;
    db::Query* ListDataSet() const;
    // The key the document was written under; 0 while it is not in the database.
    int WrittenKey() const;

    // A number from the counter of a master document (a document made from another): the
    // editor shows the number the counter will give, and the counter itself is taken inside
    // the save's write transaction, so the document and its counter row commit together or
    // not at all. A number the user typed over the shown one takes no counter.
    struct MasterCounter {
        QString masterTable;
        int masterKey = 0;
        QString docTable;
        QString masterNumber;   // "_номер1_"
        QString format;         // of a counter not made yet
        QString shown;          // the number put into the header
    };
    void SetMasterCounter(const MasterCounter& counter);
    const MasterCounter* PendingMasterCounter() const;
    bool IsNew() const;
    // A write another window adds to this document's save, run inside the same write
    // transaction after the document's own writes (an offer records the contract issued
    // from it): when it fails, the document is not written either.
    void SetExtraWrite(std::function<void(int key)> write);

protected:
    TSalesDocForm(const SalesDocKind& kind, QWidget* parent = nullptr);

    // The controls every member has, found by name after the member built its form.
    struct CommonControls {
        QWidget* panelHeader = nullptr;   // PanelHeader
        QWidget* panelGoods = nullptr;    // Panel1
        QWidget* masterPage = nullptr;    // the tab "Основа"
        QTabWidget* pages = nullptr;      // PCParams
        TDBEdit* total = nullptr;         // TotalDBE
        TDBLookupComboBox* templateBox = nullptr;   // ShablonDBLookupComboBox
        QAbstractButton* save = nullptr;
        QAbstractButton* cancel = nullptr;
        QAbstractButton* help = nullptr;
        QLabel* keyLabel = nullptr;       // "Код: " and the key
    };
    void SetCommonControls(const CommonControls& controls);
    // Frees the panels and the edit session now: a member's destructor calls it first,
    // so nothing the session tells while it goes reaches the member's half-gone form.
    void CloseDocument();
    const CommonControls& Controls() const;
    // The loaded document becomes a new one: the keys of the header, every goods line and
    // every link are cleared (the save inserts them all anew) and the read-only list goes.
    void ClearDocumentKeys();

    // The sets of the session after the header, in their order, with their parameter
    // names and values for a document key (goods first, then the kind's own, links last).
    struct DetailSet {
        QString sql;
        QStringList names;
        QStringList values;
    };
    virtual QList<DetailSet> DetailSets(int key) const;
    // The position of the links among the sets (0: none).
    int LinksIndex() const;
    // Step 7 of OpenDocument: the kind's own panels and controls.
    virtual void OpenKind() {}
    // Step 7 of InitNewDocument; false cancels the new document.
    virtual bool InitKind(bool withNumber) { return true; }
    // The required columns and the controls that get the focus, in order.
    struct Required {
        QString field;
        QWidget* control;
    };
    virtual QList<Required> RequiredColumns() const = 0;
    // The kind's own checks after the required columns, before the project; false stops
    // the save (after its message).
    virtual bool ValidateKind() { return true; }
    // Where the kind's number must not repeat, beyond its table, own firm and numbering
    // range (a tax invoice's month, its adjustments apart).
    virtual void NumberScopeOfKind(framework::NumberScope& scope) const { Q_UNUSED(scope) }
    // The table the goods and header panels lay themselves out by (an adjustment of a tax
    // invoice is laid out as "NALOG_KOREG").
    virtual QString PanelTable() const;
    // Inside the write, before the header is written: what the kind takes under a lock of
    // the write transaction (a register number) goes into the header here.
    virtual void BeforeHeaderWrite(bool isNew) {}
    // Inside the write, the links of the document under its key (the kind may keep kinds of
    // its own in TS_SLAVE_TABLE).
    virtual void WriteLinks(int key, db::Query& auxQuery);
    // Whether a template must have its required columns as well (by default it need not).
    virtual bool RequiredOnTemplates() const { return false; }
    // Inside the write, after the goods lines (only when everything before was written).
    virtual void WriteKind(int key, bool isNew) {}
    // After the commit and the list's refresh: what the user is to be told of the write.
    virtual void WrittenKind(int key) {}
    // Whether the journal step runs for the saved document.
    virtual bool JournalAllowed() const;
    // A document another editor writes (an invoice inside an offer): its own save only
    // validates.
    virtual bool WrittenByOwner() const { return false; }
    // After the form is shown and the header panel prepared.
    virtual void ShownKind() {}

    QAbstractButton* SaveButton() const override;
    bool HasUserChanges() const override;
    bool IsUnwrittenCopy() const override;
    QString DocumentNumber() const override;
    void PrepareShowing() override;

private:
    // The goods line of the row brought forward, its panel given the focus.
    void ShowGoodsLine(int row);
    // Inside the write: the master's counter, when the header still shows its number.
    void TakeMasterCounter();
    // Inside the header's write: the totals of the goods lines as the write will store them.
    void TotalsOfStoredLines(int key);
    void EmbedPanels();
    void BindCommonControls();
    void LoadTemplateBox();
    struct Private;
    std::unique_ptr<Private> d;
};


} // namespace sales
