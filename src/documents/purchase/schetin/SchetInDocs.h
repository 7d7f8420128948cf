#pragma once
// Documents made from incoming invoices: a received tax invoice, an incoming waybill, an
// incoming act or a power of attorney with the goods lines of all chosen invoices, one
// link from each and their description; a cash order of their sum, linked to each; a
// payment order or an advance report with the invoices attached. Each
// is prepared in its editor, not stored: the user completes and saves it.
#include <QDialog>
#include <QString>
#include <memory>

namespace core { class SettingsList; }

namespace purchase {

// The keys in their order, the current invoice first: "12,7,9".
struct InvoiceChoice {
    QString keys;
    int current = 0;
};

// True when a document may be made: the own firm is ready and the invoices are of one
// supplier or the user goes on with several (askSupplier false skips that question).
bool CheckInvoiceChoice(const InvoiceChoice& choice, const core::SettingsList& settings, bool askSupplier = true);

// The editor of a document of table ("NALOGIN", "PRIHODIN", "ACTIN", "DOV", "PDRAFT",
// "KASIN", "KASOUT", "AVANS")
// prepared from the invoices; null for a table none is made for here.
std::unique_ptr<QDialog> PrepareFromInvoices(const QString& table, const InvoiceChoice& choice,
                                             const core::SettingsList& settings);
// "Рах.№ 5 від 01.02.2024; …" over the keys in their order, cut to size characters.
QString InvoiceDescription(const QString& keys, int size);

} // namespace purchase
