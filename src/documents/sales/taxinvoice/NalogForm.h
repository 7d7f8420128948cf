#pragma once
// The tax invoice editor "Податкова накладна": the sales document shape over NALOG with the
// register row number of the month (taken again under a lock when the save finds it gone),
// the numeric document number, the tax document type, the original and the register flag,
// the form of payment, the shipment date of the goods lines, the contract filled from the
// master contract or invoice, the articles exempting goods from VAT, the customer's VAT
// payer flag, and the adjustment mode whose lines hold price and quantity corrections.
#include "documents/sales/common/SalesDocForm.h"

#include <QStringList>
#include <memory>

class QAction;
namespace Ui { class TNalogForm; }

namespace sales {

class TNalogForm : public TSalesDocForm {
    Q_OBJECT
public:
    explicit TNalogForm(QWidget* parent = nullptr);
    ~TNalogForm() override;

    // The adjustment flag: set by the adjustment creator before OpenDocument, or found on a
    // loaded row with a reference to the corrected tax invoice; never cleared.
    void SetAdjustment(bool on);
    bool IsAdjustment() const;
    // The loaded tax invoice becomes a new adjustment of it: linked to it as "NALOG_KOREG",
    // its number, date and sums kept as the corrected one's, the adjustment's own number and
    // register row, its lines without corrections (a total of 0 until corrections are typed).
    bool InitAdjustment();

    // The register row number for the own firm's numbering method and a date (the row itself
    // left out); 0 after the message when the rows cannot be read.
    int NextRowNumber(int myFirmKey, int method, const QDate& date, int ownKey);
    // The contract's number, date and kind from the master contract (or invoice) of the
    // current link row.
    void FillContractFromMaster();
    // The articles of goods exempt from VAT into the header, and the exempt rate "-" when
    // every line is exempt; true when there are any articles.
    bool FillVatExemptArticle();
    // Picks the shipment date and gives it to every goods line.
    void PickShipmentDate();

    double CalcTotals() override;

    QAction* UpdateDogAction = nullptr;
    QAction* UpdateNalogNumber = nullptr;

    // The shared opener (TD2.EditNalog).
    static int EditNalog(db::Query* listDataSet, int key, const core::SettingsList& settings);

protected:
    QList<DetailSet> DetailSets(int key) const override;
    QString PanelTable() const override;
    void OpenKind() override;
    bool InitKind(bool withNumber) override;
    QList<Required> RequiredColumns() const override;
    bool ValidateKind() override;
    void NumberScopeOfKind(framework::NumberScope& scope) const override;
    void BeforeHeaderWrite(bool isNew) override;
    void WriteLinks(int key, db::Query& auxQuery) override;
    void WrittenKind(int key) override;
    void ShownKind() override;

private:
    // What of the document the tax invoice's forms have no column for (TaxInvoiceRules).
    QStringList RatesWithoutColumn() const;
    // While the user edits: a rate without a column, newly added, is told at once.
    void TellRatesWithoutColumn();
    void HeaderChanged(const QString& field);
    void UpdateTexts();
    void UpdateActions();
    void LoadKinds();
    std::unique_ptr<Ui::TNalogForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace sales
