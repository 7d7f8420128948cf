/*
 * Writes goods documents, their lines and the links between them, and turns results back into
 * plain text that a test can compare. A document comes first, because addLine and link need the
 * key addDoc returns. Lines of every kind of document share the table DOC_TOVAR and are told apart
 * by table name and document key together. For reading, workbookRows flattens a saved workbook,
 * while linesOf and lineText do the same for stored lines.
 */
#include "StockFixture.h"

#include "core/session/TD1.h"
#include "platform/db/Query.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

namespace testsupport {

namespace {

// A table missing here gives an empty prefix, and addDoc would then ask for columns such as
// "KEY_ID". A new document table has to be entered here first.
QString prefixOf(const QString& table)
{
    static const QHash<QString, QString> prefixes{
        {QStringLiteral("RASHOD"), QStringLiteral("R_")},     {QStringLiteral("PRIHODIN"), QStringLiteral("PIN_")},
        {QStringLiteral("OSTATIN"), QStringLiteral("OIN_")},  {QStringLiteral("VOZVRATC"), QStringLiteral("VC_")},
        {QStringLiteral("VOZVRATP"), QStringLiteral("VP_")},  {QStringLiteral("ACTSPIS"), QStringLiteral("AS_")},
        {QStringLiteral("DOG"), QStringLiteral("D_")},        {QStringLiteral("SCHET"), QStringLiteral("S_")},
        {QStringLiteral("FORMA"), QStringLiteral("FR_")},     {QStringLiteral("ACT"), QStringLiteral("A_")},
        {QStringLiteral("SCHETIN"), QStringLiteral("SIN_")},  {QStringLiteral("NALOG"), QStringLiteral("N_")},
        {QStringLiteral("NALOGIN"), QStringLiteral("NIN_")},  {QStringLiteral("PROEKT"), QStringLiteral("PK_")},
    };
    return prefixes.value(table);
}

} // namespace

// Column and generator names are built from the table: RASHOD gives R_KEY_ID, R_MF_ID and so on,
// with the key from RASHOD_KEY_GEN. The totals of the document are not set, and addLine does not
// add to them.
int StockTest::addDoc(const QString& table, const QDate& date, const QString& number, int myFirm, int firm)
{
    const QString p = prefixOf(table);
    const int key = td1->GetGeneratorValue(table + QStringLiteral("_KEY_GEN"), true);
    QStringList fields{p + QStringLiteral("KEY_ID"), p + QStringLiteral("MF_ID"), p + QStringLiteral("DDATE"),
                       p + QStringLiteral("NUMBER"), p + QStringLiteral("ACTIVE")};
    QVariantList values{key, myFirm, QDateTime(date, QTime(0, 0)), number, -1};
    // Without a counterparty the column is left out of the insert instead of being set to 0, a key
    // no firm was given.
    if (firm != 0) {
        fields << p + QStringLiteral("F_ID");
        values << firm;
    }
    td1->RunWrite([&] { td1->InsertRecord(table, fields, values, false); });
    return key;
}

// Here vat is an amount, not a rate: net 600 with vat 120 gives a total of 720. An empty name
// becomes "Товар" with the goods key, in both the short and the full name.
int StockTest::addLine(const QString& table, int doc, int tovar, double qty, double net, double vat,
                       const QString& sname, const QString& kind)
{
    const int key = td1->GetGeneratorValue(QStringLiteral("DOC_TOVAR_KEY_GEN"), true);
    // The price is derived from the net sum, 600 / 5 = 120; a quantity of 0 gives price 0 instead
    // of a division by zero.
    const double price = qty != 0 ? net / qty : 0;
    td1->RunWrite([&] {
        td1->InsertRecord(QStringLiteral("DOC_TOVAR"),
                          {QStringLiteral("TT_KEY_ID"), QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID"),
                           QStringLiteral("TT_TOVAR_ID"), QStringLiteral("TT_NUMBER"), QStringLiteral("TT_PRICE"),
                           QStringLiteral("TT_TOTAL_NET"), QStringLiteral("TT_VAT"), QStringLiteral("TT_TOTAL"),
                           QStringLiteral("TT_NR"), QStringLiteral("TT_SNAME"), QStringLiteral("TT_LNAME"),
                           QStringLiteral("TT_KIND")},
                          {key, table, doc, tovar, qty, price, net, vat, net + vat, 0.0,
                           sname.isEmpty() ? QStringLiteral("Товар %1").arg(tovar) : sname,
                           sname.isEmpty() ? QStringLiteral("Товар %1").arg(tovar) : sname, kind},
                          false);
    });
    return key;
}

// Both tables are named because keys are drawn per table, so the same number may stand for a
// waybill and for a return. The master is the document the other was made from.
void StockTest::link(const QString& masterTable, int master, const QString& slaveTable, int slave)
{
    td1->RunWrite([&] {
        td1->InsertRecord(QStringLiteral("TBL_SLAVE"),
                          {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID"),
                           QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("TS_SLAVE_ID")},
                          {masterTable, master, slaveTable, slave}, false);
    });
}

QStringList StockTest::workbookRows(const QString& file)
{
    // The reader wants a name before the extension; the program's names are kept as they are.
    const QString readable = QFileInfo(file).absolutePath() + QStringLiteral("/read-back.xlsx");
    // QFile::copy does not overwrite, so a copy left by an earlier call has to go first. If
    // copying fails, the result is an empty list.
    QFile::remove(readable);
    if (!QFile::copy(file, readable)) return {};
    XlsxReadBack book(readable);
    QStringList rows;
    const QJsonObject sheet = book.sheet(1);
    for (int r = 1; r <= sheet[QStringLiteral("maxRow")].toInt(); ++r) {
        QStringList cells;
        // Columns are counted from 1 and turned into letters from the right: 28 gives B (27 % 26 =
        // 1), then n = 27 / 26 = 1 gives A, so "AB".
        for (int c = 1; c <= sheet[QStringLiteral("maxColumn")].toInt(); ++c) {
            QString ref;
            for (int n = c; n > 0; n = (n - 1) / 26) ref.prepend(QChar(u'A' + (n - 1) % 26));
            cells << book.text(1, ref + QString::number(r));
        }
        while (!cells.isEmpty() && cells.last().isEmpty()) cells.removeLast();
        // A row without any text still adds an empty string, so the list index stays the sheet's
        // row number less one.
        rows << cells.join(u'|');
    }
    QFile::remove(readable);
    return rows;
}

// A missing line gives "(none)". NULL becomes an empty cell, the key is replaced by the word "key"
// because generated numbers differ between runs, and floating values get four decimals: 120 reads
// "120.0000".
QString StockTest::lineText(int key, const QStringList& columns)
{
    auto q = td1->NewQuery();
    q->setSql(QStringLiteral("SELECT * FROM DOC_TOVAR WHERE TT_KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), key);
    q->open();
    if (q->isEmpty()) return QStringLiteral("(none)");
    QStringList out;
    for (const QString& c : columns) {
        const db::Field f = q->field(c);
        if (f.isNull()) out << QString();
        else if (c == QLatin1String("TT_KEY_ID")) out << QStringLiteral("key");
        else if (f.type() == db::FieldType::Double || f.type() == db::FieldType::Float)
            out << QString::number(f.asFloat(), 'f', 4);
        else out << f.asString();
    }
    return out.join(u'|');
}

// All keys are collected before lineText opens a query of its own for each of them.
QStringList StockTest::linesOf(const QString& table, int doc, const QStringList& columns)
{
    auto q = td1->NewQuery();
    q->setSql(QStringLiteral("SELECT TT_KEY_ID FROM DOC_TOVAR WHERE TT_DOC_TABLE=:T AND TT_DOC_ID=:D ORDER BY TT_KEY_ID"));
    q->setParam(QStringLiteral("T"), table);
    q->setParam(QStringLiteral("D"), doc);
    q->open();
    q->fetchAll();
    QStringList keys;
    for (int r = 0; r < q->fetchedCount(); ++r) keys << q->fieldAt(r, 0).asString();
    QStringList out;
    for (const QString& k : keys) out << lineText(k.toInt(), columns);
    return out;
}

} // namespace testsupport
