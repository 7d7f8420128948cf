#pragma once
// Goods documents with their goods lines over the reports window's database: opening
// balances, receipts, customer returns, waybills and the other documents whose goods the
// stock reports read, all of own firm 101 unless told otherwise.
#include "ReportsWindowFixture.h"

#include <QDate>
#include <QStringList>

namespace testsupport {

class StockTest : public ReportsWindowTest {
protected:
    // A document of the table (its columns by the table's prefix); its key.
    int addDoc(const QString& table, const QDate& date, const QString& number, int myFirm = 101, int firm = 0);
    // A goods line of the document; its key.
    int addLine(const QString& table, int doc, int tovar, double qty, double net, double vat = 0,
                const QString& sname = QString(), const QString& kind = QStringLiteral("tovar"));
    // The document made from another (TBL_SLAVE).
    void link(const QString& masterTable, int master, const QString& slaveTable, int slave);
    // The rows of the first sheet of a workbook, cells joined by "|", trailing empty ones left off.
    static QStringList workbookRows(const QString& file);
    // One line's columns, joined by "|".
    QString lineText(int key, const QStringList& columns);
    // The goods lines of a document ordered by key, each as lineText.
    QStringList linesOf(const QString& table, int doc, const QStringList& columns);
};

} // namespace testsupport
