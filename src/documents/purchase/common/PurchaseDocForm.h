#pragma once
// The editor frame of the purchase, cash and bank documents: a modal form over one
// document of its kind's table, held with its detail tables in one edit session (the
// header; for goods kinds the goods lines; the links in which the document is the slave),
// with the document header, goods-lines and master-documents panels, the kind's numbering
// and totals, and one save order: the write right, the required columns, the totals, then
// header, links, goods lines and the kind's own writes in one write transaction, the list
// re-read, and for the kinds that keep one, the journal entry.
// A kind gives its form (the common controls by name) and what differs.
#include "core/data/DocTotals.h"
#include "documents/purchase/common/PurchaseKinds.h"
#include "documents/sales/common/DocEditorDialog.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <memory>

class QAbstractButton;
class QLabel;
class QTabWidget;
class QWidget;
class TClientDS;
class TDBEdit;
class TDBLookupComboBox;
class TDocHeaderForm;
class TMasterDocForm;
class TTovarGridForm;
namespace core { class SettingsList; }
namespace data { class MemDataSet; }
namespace db { class Query; }

namespace purchase {

class TPurchaseDocForm : public sales::TDocEditorDialog {
    Q_OBJECT
public:
    ~TPurchaseDocForm() override;

    const PurchaseDocKind& Kind() const;
    QString Table() const;
    // A column of the kind's table: the prefix + name ("AIN_" + "NUMBER").
    QString Col(const char* name) const;

    // Loads the document (key 0: nothing, empty sets with their structure), binds the
    // form and embeds the panels. listDataSet (may be null) is re-read after a save.
    void OpenDocument(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // Makes what OpenDocument loaded a new, unsaved document with the kind's defaults (a
    // loaded document becomes its copy, with its lines and links); numbered kinds take a
    // number when withNumber is true.
    void InitNewDocument(bool withNumber);
    // The next number of the kind for the own firm: method 0 per own firm, 1 per legal
    // entity, anything else none (empty text).
    QString NewDocNumber(int myFirmKey, int method);
    // Recomputes the header totals; returns the gross total.
    double CalcTotals();
    // Checks and writes the document; true when it was written and the editor may close.
    bool SaveDocument() override;
    // A list's presets (names and values of one length) into every set of the session
    // that has one of the columns (a kind may narrow that).
    virtual void ApplyPresets(const QStringList& names, const QStringList& values);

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

    void CloseWithoutSaveBtnClick() { CancelBtnClick(); }

protected:
    TPurchaseDocForm(const PurchaseDocKind& kind, QWidget* parent = nullptr);

    // The controls every kind has, found by the kind's form.
    struct CommonControls {
        QWidget* panelHeader = nullptr;        // PanelHeader
        QWidget* panelGoods = nullptr;         // Panel1 (goods kinds)
        QWidget* masterPage = nullptr;         // TSMasterDocInfo, "Основа"
        QTabWidget* pages = nullptr;           // PCParams
        TDBEdit* total = nullptr;              // TotalDBE
        TDBLookupComboBox* templateBox = nullptr;   // ShablonDBLookupComboBox
        QAbstractButton* save = nullptr;       // SaveBtn
        QAbstractButton* cancel = nullptr;     // CloseWithoutSaveBtn
        QAbstractButton* help = nullptr;
        QLabel* keyLabel = nullptr;            // "Код: " and the key
        QLabel* net = nullptr;                 // the shown totals
        QLabel* vat = nullptr;
        QLabel* tax = nullptr;
        QLabel* vatBasis = nullptr;            // where a payment's VAT came from, under the sums
    };
    void SetCommonControls(const CommonControls& controls);
    const CommonControls& Controls() const;
    // Frees the panels and the session now: a kind's destructor calls it first, so
    // nothing the session tells while it goes reaches the kind's half-gone form.
    void CloseDocument();
    // What was loaded is written as a new document (a kind that makes one without
    // InitNewDocument, as an adjustment does).
    void ResetWriteKey();

    // The sets after the header, in their order, with their parameter names and values.
    struct DetailSet {
        QString sql;
        QStringList names;
        QStringList values;
    };
    struct SessionLayout {
        QList<DetailSet> sets;
        int goodsIndex = 0;    // 0: none
        int linksIndex = 0;
    };
    virtual SessionLayout Layout(int key) const;
    // The goods-group root of the goods panel; 0 for none.
    virtual int GoodsGroupRoot() const { return 0; }
    // Step 7 of OpenDocument: the kind's own controls and lookups.
    virtual void OpenKind() {}
    // The kind's defaults of a new document, after the frame's (rates among them).
    virtual void InitKind(bool withNumber) {}
    // The control of a required column that is none of the common ones.
    virtual QWidget* KindControl(const QString& field) const { return nullptr; }
    // After the totals were written into the header.
    virtual void TotalsChanged() {}
    // Inside the header's write, when another user saved the document since it was read
    // and the user saves over it: the totals and every figure the header takes from the
    // lines, counted over the lines as the write will leave them (a goods kind's own lines;
    // a kind with attached invoices counts those as stored, with this user's changes).
    virtual void TotalsOfStoredLines(int key);
    // Why a document of goods lines with no total is not saved: no goods line, or lines that
    // sum to nothing; the goods lines get the focus.
    void RefuseEmptyGoodsTotal();
    // The lines the totals of Attached kinds are summed over.
    virtual data::MemDataSet* AttachedGoods() const { return nullptr; }
    // Inside the write, after the goods lines.
    virtual void WriteKind(int key, bool isNew) {}
    // After the commit, before the caller's list is re-read.
    virtual void WrittenKind(int key) {}
    // First of the save, before the write right: what the kind derives from the header;
    // false ends the save unwritten (the kind told why).
    virtual bool BeforeSaveKind() { return true; }
    // After the required columns, before the write: false ends the save unwritten.
    virtual bool CheckKindBeforeWrite() { return true; }
    // The table the goods and header panels work for (an adjustment's differs from its table).
    virtual QString PanelTable() const { return Table(); }
    // The goods lines hold corrections of price and quantity (an adjustment).
    virtual bool CorrectionMode() const { return false; }
    // After the form is shown, the header panel prepared and the totals counted.
    virtual void ShownKind() {}
    // The line under the sums telling where a payment's VAT came from; empty hides it.
    void ShowVatBasis(const QString& text);

    QAbstractButton* SaveButton() const override;
    bool HasUserChanges() const override;
    bool IsUnwrittenCopy() const override;
    QString DocumentNumber() const override;
    void PrepareShowing() override;

private:
    void EmbedPanels();
    void BindCommonControls();
    void LoadTemplateBox();
    void ShowTotals();
    bool WriteDocument(const QString& operation);
    QWidget* RequiredControl(const QString& field) const;
    // The kind's numbering method: its setting, or 0 for the kinds numbered per own firm.
    int NumberingMethod() const;
    struct Private;
    std::unique_ptr<Private> d;
};

// The document editors' row helpers under the names the purchase kinds use.
inline double HeaderNumber(const data::MemDataSet& ds, const QString& field) { return sales::FieldNumber(ds, field); }

// The summed gross, VAT and ПзР of the goods documents of one table among the given keys
// (contracts, invoices, waybills, acts, incoming invoices; any other table counts nothing):
// what a payment for them shares its VAT by. Gross 0 when none is found.
core::TaxAmounts DocumentTaxes(const QString& table, const QList<int>& keys);
// The same over the documents a payment's link rows (TBL_SLAVE) name as its masters
// (PaidDocumentsOf: a contract gives way to its own invoice named beside it).
core::TaxAmounts LinkedDocumentTaxes(const data::MemDataSet& links);
inline void EditCurrentRow(data::MemDataSet& ds) { sales::EditRow(ds); }

} // namespace purchase
