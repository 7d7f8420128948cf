#pragma once
// A month of documents (March 2024) of two own firms of one period: 101, ТОВ "Ранок", a VAT
// payer of legal entity 10, and 102, ФОП Коваль О. П., a sole trader without VAT of legal
// entity 11; six counterparties; ten goods at 20 %, 0 % and without VAT. Each firm has its
// opening balances, goods receipts (goods and low-value items and materials), waybills, a
// customer return, tax invoices issued and received, payment orders, bank statement
// entries paid for waybills, an invoice with its project and a contract. The documents of
// 101 are numbered "А-…", those of 102 "Б-…". Office documents the program hands to the
// desktop are collected in shown.
#include "StockFixture.h"

#include <QDate>
#include <QList>
#include <QStringList>
#include <memory>

class TReportsForm;

namespace testsupport {

class TwoFirmsMonthTest : public StockTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static constexpr int kRanok = 101;   // ТОВ "Ранок", VAT payer
    static constexpr int kKoval = 102;   // ФОП Коваль О. П., no VAT
    static const QDate kFrom, kTo;

    // A document with its lines (goods, quantity, net, VAT rate in percent, kind) and its
    // totals from them; its key.
    struct Line {
        int goods;
        double qty, net, vatPercent;
        const char* kind = "tovar";
    };
    int addDocument(const QString& table, const QDate& date, const QString& number, int myFirm, int firm,
                    const QList<Line>& lines);
    // The name of goods number n (1 to 10).
    static QString goodsName(int n);

    // The window on a saved report of the family (its tab's index) with these further lines,
    // March as its period and both own firms chosen (unless the lines choose others).
    std::unique_ptr<TReportsForm> monthReport(const char* sheet, int page, const QString& more);
    // The SHABLON key of the working copy of the delivered report template of that name and kind.
    int reportTemplate(const QString& name, const QString& kind);

    QStringList shown;
    int invoice = 0, project = 0;

private:
    void addMonth();
};

} // namespace testsupport
