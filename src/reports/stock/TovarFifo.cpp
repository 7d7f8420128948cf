// First in, first out: the goods lines of the incoming and outgoing documents are read once
// each, sorted by goods, date and line key, and matched in one merge pass; the batches are
// then valued, checked, and go to a workbook, or the waybill lines take their batches.
#include "reports/stock/TovarFifo.h"

#include "core/data/TableDict.h"
#include "core/session/Messages.h"
#include "core/session/SqlText.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "core/startup/Progress.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "reports/excel/DatasetExport.h"
#include "reports/excel/RowSource.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <compare>
#include <functional>
#include <vector>

namespace reports {

namespace {

// The columns the routine reads of the goods lines and their documents; the text blobs of
// the lines (their formulas) are left in the database. A legal entity's stock is its own:
// the lines carry the stock they belong to (FIFO_STOCK: the own firm's legal entity, or the
// own firm itself, negated, when it names none) and are matched within it, whatever own
// firms the report takes together.
#define FIFO_STOCK "coalesce(nullif(FMF.M_JUR_ID, 0), 0 - VAD.M_KEY_ID)"
// Both load statements share this select list, so Fifo::load reads them by the same column names.
// The text ends at "in " and each statement adds its own tables. Deleted, inactive and template
// documents stay out. FIFO_STOCK for a firm with key 3 is 7 when its M_JUR_ID is 7, and -3 when
// that is 0 or null; the minus keeps firm keys apart from legal entity keys.
#define FIFO_COLUMNS                                                                                                   \
    " select TT.TT_KEY_ID, TT.TT_TOVAR_ID, TT.TT_DOC_TABLE, TT.TT_CODE, TT.TT_SNAME, TT.TT_LNAME, TT.TT_INPRICE, "   \
    "TT.TT_PRICE, TT.TT_TOTAL_NET, TT.TT_VAT, TT.TT_NUMBER, TT.TT_P_FULL, VAD.QKEY_ID, VAD.QDATE, VAD.QNUMBER, "     \
    "VAD.F_SNAME, VAD.F_LNAME, FMF.M_SNAME AS FIFO_MY_FIRM, " FIFO_STOCK " AS FIFO_STOCK from DOC_TOVAR TT  left "  \
    "join ALLDOCS VAD on "           \
    "VAD.FTABLENAME=TT.TT_DOC_TABLE and VAD.QKEY_ID=TT.TT_DOC_ID left join MY_FIRM FMF on "                          \
    "FMF.M_KEY_ID=VAD.M_KEY_ID where VAD.QIS_DELETED=0 and VAD.QACTIVE=-1 and VAD.QIS_TEMPLATE=0 and "               \
    "TT.TT_KIND='tovar' and TT.TT_DOC_TABLE in "
// Fifo::match is a merge and depends on this order: stock and goods first, as StockGoods compares
// them, then date and line key, which make the oldest batch come first. With another order here
// the merge would step over lines that belong together.
#define FIFO_ORDER " ORDER BY " FIFO_STOCK ", TT.TT_TOVAR_ID, VAD.QDATE,  TT.TT_KEY_ID"
// There is an upper date but no lower one: the documents before the period are needed to work out
// what each batch still held when it began. FifoLoadStatement puts the firm keys in place of
// cMyFirmList.
const char* const kIncomingSql = FIFO_COLUMNS
    "('PRIHODIN', 'VOZVRATC', 'OSTATIN')  and VAD.M_KEY_ID in (cMyFirmList)  and VAD.QDATE<=:QDATE" FIFO_ORDER;
// The outgoing side, under the same date and firm conditions, so that both lists cover the same
// stocks and can be merged.
const char* const kOutgoingSql = FIFO_COLUMNS
    "('RASHOD', 'VOZVRATP', 'ACTSPIS')  and VAD.M_KEY_ID in (cMyFirmList)  and VAD.QDATE<=:QDATE" FIFO_ORDER;
#undef FIFO_ORDER
#undef FIFO_COLUMNS
#undef FIFO_STOCK
// WaybillLines::load replaces the exact text "=:TT_DOC_ID" with an IN list, so that piece must
// keep its spelling and spacing.
const char* const kWaybillLinesSql =
    "SELECT TT.* FROM DOC_TOVAR TT  WHERE (TT.TT_DOC_ID=:TT_DOC_ID) AND (TT_DOC_TABLE=:TT_DOC_TABLE)  ORDER BY "
    "TT_SNAME COLLATE WIN1251_UA, TT_KEY_ID";

// A quantity is the same as another within this.
constexpr double kSameQuantity = 0.0001;

// Comma-separated whole numbers only: the list goes into the statement's text.
QString keyList(const QString& keys, const char* what)
{
    // Every item is parsed and printed again, so what is returned holds plain integers: " 07, 8"
    // becomes "7,8". Empty items are dropped, while a blank, a word or a number too large for int
    // throws. An empty list gives an empty string, which the callers have to test before building
    // an IN clause.
    QStringList out;
    for (const QString& item : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int key = item.trimmed().toInt(&ok);
        if (!ok)
            throw ProgramError(QStringLiteral("Помилка програми. Невірний список ") + QString::fromUtf8(what) +
                               QStringLiteral(": ") + keys);
        out << QString::number(key);
    }
    return out.join(QLatin1Char(','));
}

// Lines match by stock and goods, in this order.
struct StockGoods {
    // The defaulted comparison goes by member order, stock before goods, so {-3, 50} comes before
    // {7, 2}. Swapping the members would break the agreement with the ORDER BY of the load
    // statements.
    int stock = 0, tovar = 0;
    auto operator<=>(const StockGoods&) const = default;
};

// One incoming line and its movement. load() fills the document and line data, prepare() the
// opening or incoming quantity and the unit price, match() what was taken from it, and value() the
// closing quantity and the sums.
struct Batch {
    int k = 0;
    int key = 0, tovar = 0, docKey = 0;
    int stock = 0;
    StockGoods goods() const { return {stock, tovar}; }
    QDateTime date;
    QString number, fSname, fLname, table, code, sname, lname;
    QString myFirm;   // the short name of the document's own firm
    QVariant inprice;
    // Net price of one unit, the line's net total divided by its quantity. Set in prepare().
    double price = 0;
    QVariant totalNet, vat;
    // The line's full quantity. It stays as loaded, while start and out change during the
    // matching.
    double qty = 0;
    // What the batch still held when the period began: prepare() sets the full quantity for an
    // earlier document and match() takes the earlier issues off it.
    double start = 0, startTotal = 0;
    // These tell "no movement" from a movement of 0. A column whose flag is off is returned as
    // null rather than as a number.
    bool inSet = false, inTotalSet = false, outSet = false, outTotalSet = false;
    double in = 0, inTotal = 0, out = 0, outTotal = 0;
    double end = 0, endTotal = 0;
    QString text, pFull;
};

// One outgoing line. match() counts its remaining quantity down as batches cover it.
struct Issue {
    int k = 0;
    int key = 0, tovar = 0, docKey = 0;
    int stock = 0;
    StockGoods goods() const { return {stock, tovar}; }
    QDateTime date;
    QString number, fSname, fLname, table, code, sname, lname;
    QString myFirm;
    // Loaded from the line, then overwritten by match() with the unit price of the batch last
    // taken. An issue spread over two batches ends with the price of the second, and
    // customerReturns() uses this as the cost of a return.
    QVariant inprice;
    // After load() vatUnit still holds the VAT of the whole line and prepare() turns it into VAT
    // per unit. A remaining quantity other than 0 after match() marks the issue as not covered.
    double price = 0, totalNet = 0, vatUnit = 0, remaining = 0;
    // match() replaces the loaded text with that of the batch last taken; customerReturns() quotes
    // it for a return.
    QString pFull;
};

// One piece of an issue taken from one batch, so an issue of 10 covered by batches of 6 and 4
// gives two rows. Customer returns are added as rows with negative quantities. Filled in sales
// mode alone.
struct Sale {
    int k = 0;
    int key = 0, tovar = 0;
    QDateTime date;
    QString number, fSname, fLname, table, code, sname, lname;
    QString myFirm;
    double inprice = 0, inTotal = 0;
    QString text;
    double price = 0, vat = 0, totalNet = 0, total = 0, qty = 0;
};

// The batch text of a document: its table's caption, number and date.
QString batchText(const QString& table, const QString& number, const QDateTime& date)
{
    // This form, with the table's caption in front, goes to the reports. The waybill lines get the
    // number and date without the caption, put together in match().
    return core::TableCaption(table) + QStringLiteral(" №") + number + QStringLiteral(" / ") +
           core::ShortDateText(date.date());
}

// Columns of the query by name, looked up once.
struct Columns {
    // Refers to the caller's query without owning it, so a Columns object must not outlive that
    // query.
    const db::Query& q;
    // The getters take a negative index as a missing column and return an empty value or 0 instead
    // of failing. A misspelt TT_NUMBER would thus read as quantity 0 and load() would skip all
    // lines.
    int get(const char* name) const { return q.fieldIndex(QString::fromLatin1(name)); }
    QString text(int row, int f) const { return f < 0 ? QString() : q.fieldAt(row, f).asString(); }
    int integer(int row, int f) const { return f < 0 ? 0 : q.fieldAt(row, f).asInteger(); }
    double number(int row, int f) const { return f < 0 ? 0 : q.fieldAt(row, f).asFloat(); }
    QVariant variant(int row, int f) const { return f < 0 ? QVariant() : q.fieldAt(row, f).asVariant(); }
    QDateTime dateTime(int row, int f) const { return f < 0 ? QDateTime() : q.fieldAt(row, f).asDateTime(); }
};

// A row source over rows kept in a vector, in the order of an index.
template <typename Row>
class VectorRows : public RowSource {
public:
    // A column is a name, a type and a function that takes its value out of a row, so one template
    // serves batches, issues and sales.
    struct Column {
        QString name;
        ColumnType type;
        std::function<QVariant(const Row&)> value;
    };
    // Keeps references to the rows and the order, not copies. Both vectors must live, unchanged in
    // size, as long as this source is read.
    VectorRows(const std::vector<Row>& rows, const std::vector<int>& order, QList<Column> columns)
        : m_rows(rows), m_order(order), m_columns(std::move(columns))
    {
    }
    int fieldCount() const override { return int(m_columns.size()); }
    int fieldIndex(const QString& name) const override
    {
        for (int i = 0; i < m_columns.size(); ++i)
            if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
        return -1;
    }
    QString fieldName(int field) const override { return m_columns[field].name; }
    QString fieldLabel(int field) const override { return m_columns[field].name; }
    ColumnType fieldType(int field) const override { return m_columns[field].type; }
    // The length of the order, not of the rows: with a shorter index the same data show a
    // selection, as the two checks do with their problem rows.
    int rowCount() override { return int(m_order.size()); }
    // A row number goes through the order first: with the order {2, 0, 1}, row 0 shows element 2
    // of the vector.
    QVariant value(int row, int field) const override { return m_columns[field].value(m_rows[m_order[row]]); }

private:
    const std::vector<Row>& m_rows;
    const std::vector<int>& m_order;
    QList<Column> m_columns;
};

// The goods lines of the documents being filled (mode 2), every column of DOC_TOVAR.
struct WaybillLines {
    // Field names in query order; a value's position in each row is the position of its name here.
    QStringList names;
    std::vector<QVariantList> rows;
    // Runs parallel to rows and must grow with it. write() skips the lines whose flag is false.
    std::vector<bool> changed;
    // Line key to position in rows. The positions stay right because rows are appended and not
    // removed. Parts split off by apply() have no key and are not entered.
    QHash<int, int> byKey;
    int fKey = -1, fNumber = -1, fVat = -1, fNr = -1, fNet = -1, fTotal = -1, fP10 = -1, fInprice = -1;

    void load(const QString& table, const QString& keys)
    {
        auto q = D1->NewQuery();
        QString sql = QString::fromLatin1(kWaybillLinesSql);
        // The keys go into the statement's text, so they must have been through keyList(), as
        // BuildTovarFifoReport does. The table name is an ordinary parameter.
        sql.replace(QStringLiteral("=:TT_DOC_ID"), QStringLiteral(" IN (") + keys + QStringLiteral(")"));
        q->setSql(sql);
        q->setParam(QStringLiteral("TT_DOC_TABLE"), table);
        q->open();
        q->fetchAll();
        for (int f = 0; f < q->fieldCount(); ++f) names << q->fieldName(f);
        const auto at = [this](const char* n) { return int(names.indexOf(QString::fromLatin1(n))); };
        fKey = at("TT_KEY_ID");
        fNumber = at("TT_NUMBER");
        fVat = at("TT_VAT");
        fNr = at("TT_NR");
        fNet = at("TT_TOTAL_NET");
        fTotal = at("TT_TOTAL");
        fP10 = at("TT_P10");
        fInprice = at("TT_INPRICE");
        for (int r = 0; r < q->fetchedCount(); ++r) {
            QVariantList row;
            for (int f = 0; f < q->fieldCount(); ++f) row << q->fieldAt(r, f).asVariant();
            // Taken before the push_back below, when the size is still the position this row is
            // about to get.
            byKey.insert(row[fKey].toInt(), int(rows.size()));
            rows.push_back(row);
            changed.push_back(false);
        }
    }

    // FifoApplyBatchToWaybillLine.
    void apply(int issueKey, const QString& text, double price, double take)
    {
        // The matching runs over all outgoing lines of the chosen firms, while this holds the
        // lines of the documents being filled, so a key that is not found is an ordinary case.
        const auto it = byKey.constFind(issueKey);
        if (it == byKey.constEnd()) return;   // a line of another document
        const int r = it.value();
        QVariantList& row = rows[size_t(r)];
        const double qty = row[fNumber].toDouble();
        // The batch covers the whole line, which is then stamped without a split. Repeated
        // subtraction leaves tiny differences in doubles, and without the tolerance they would
        // split off a line of almost no quantity.
        if (std::fabs(qty - take) < kSameQuantity) {
            row[fP10] = text;
            row[fInprice] = price;
            changed[size_t(r)] = true;
            return;
        }
        // A line smaller than the quantity taken is left as it is.
        if (qty <= take) return;
        // Copied before the amounts are scaled, so both halves start from the line's full figures.
        QVariantList part = row;
        // The amounts are shared out by quantity. A line of 10 with a net of 100 from which 4 are
        // taken keeps 6 and 60, and the new part gets 4 and 40. When the next batch gives the
        // other 6, the quantities agree and the kept line is stamped whole.
        const double keep = (qty - take) / qty;
        const double split = take / qty;
        for (int f : {fVat, fNr, fNet, fTotal}) {
            // Null amounts stay null instead of becoming 0.
            if (!row[f].isNull()) row[f] = row[f].toDouble() * keep;
            if (!part[f].isNull()) part[f] = part[f].toDouble() * split;
        }
        row[fNumber] = qty - take;
        changed[size_t(r)] = true;
        // A null key tells write() to insert this part as a new line.
        part[fKey] = QVariant();
        part[fNumber] = take;
        part[fP10] = text;
        part[fInprice] = price;
        // The last use of rows in this call: push_back may move the elements, after which the
        // reference row would no longer be valid.
        rows.push_back(part);
        changed.push_back(true);
    }

    // FifoWriteWaybillLines: all lines in one write, all or nothing; false after the message.
    bool write()
    {
        try {
            // One RunWrite surrounds all the lines, so a waybill cannot end up with some lines
            // split and others not.
            D1->RunWrite([&] {
                for (size_t r = 0; r < rows.size(); ++r) {
                    if (!changed[r]) continue;
                    QStringList fields;
                    QVariantList values;
                    for (int f = 0; f < names.size(); ++f) {
                        // The key is not among the written values: an update uses it as its
                        // condition, and an inserted part has none yet.
                        if (f == fKey) continue;
                        fields << names[f];
                        values << rows[r][f];
                    }
                    if (rows[r][fKey].isNull())
                        D1->InsertRecord(QStringLiteral("DOC_TOVAR"), fields, values, false);
                    else
                        D1->UpdateRecord(QStringLiteral("DOC_TOVAR"), {QStringLiteral("TT_KEY_ID")}, {rows[r][fKey]},
                                         fields, values, false, false);
                }
            });
        } catch (const AbortError&) {
            return false;
        } catch (const std::exception&) {
            // The write service has shown the failure and rolled back.
            return false;
        }
        return true;
    }
};

// Hides the progress bar however the routine ends.
struct ProgressScope {
    // Started in the constructor and stopped in the destructor, so an early return or an exception
    // also takes the bar down. BuildTovarFifoReport starts it again with the real maximum inside
    // the same scope.
    explicit ProgressScope(int maximum) { core::ProgressStart(maximum); }
    ~ProgressScope() { core::ProgressStop(); }
};

// Holds the data of one run. The calls have a fixed order: load, prepare, match, value,
// sortForOutput, then the two checks, then customerReturns. The checks and customerReturns walk
// the order vectors, which are empty before sortForOutput, and the checks have to come before
// customerReturns because it makes outgoing quantities negative on purpose.
class Fifo {
public:
    Fifo(unsigned char mode, const QDate& from, const QDate& to) : m_mode(mode), m_from(from), m_to(to) {}

    std::vector<Batch> batches;
    std::vector<Issue> issues;
    std::vector<Sale> sales;
    WaybillLines waybill;

    void load(const QString& myFirms)
    {
        const QString firms = keyList(myFirms, "наших фірм");
        // An empty list would make "in ()", which is not valid SQL, so the user gets a message
        // instead.
        if (firms.isEmpty()) throw VedError(QStringLiteral("Не вибрано жодної нашої фірми для звіту."));
        // Two passes with the same reading code: the first fills batches, the second issues. Each
        // vector keeps the order of its query, which match() needs.
        for (bool incoming : {true, false}) {
            auto q = D1->NewQuery();
            q->setSql(FifoLoadStatement(incoming, firms));
            q->setParam(QStringLiteral("QDATE"), QDateTime(m_to, QTime(0, 0)));
            q->open();
            q->fetchAll();
            const Columns c{*q};
            const int fKey = c.get("TT_KEY_ID"), fTovar = c.get("TT_TOVAR_ID"), fDoc = c.get("QKEY_ID"),
                      fDate = c.get("QDATE"), fNumber = c.get("QNUMBER"), fFS = c.get("F_SNAME"),
                      fFL = c.get("F_LNAME"), fTable = c.get("TT_DOC_TABLE"), fCode = c.get("TT_CODE"),
                      fSname = c.get("TT_SNAME"), fLname = c.get("TT_LNAME"), fIn = c.get("TT_INPRICE"),
                      fPrice = c.get("TT_PRICE"), fNet = c.get("TT_TOTAL_NET"), fVat = c.get("TT_VAT"),
                      fQty = c.get("TT_NUMBER"), fFull = c.get("TT_P_FULL"), fStock = c.get("FIFO_STOCK"),
                      fMyFirm = c.get("FIFO_MY_FIRM");
            const int n = q->fetchedCount();
            if (incoming) batches.reserve(size_t(n));
            else issues.reserve(size_t(n));
            for (int r = 0; r < n; ++r) {
                // A line without quantity moves nothing and has no unit price.
                const double qty = c.number(r, fQty);
                // Negative quantities do pass. match() steps over them, and the checks list them
                // afterwards as faulty batches or uncovered issues.
                if (qty == 0) continue;
                if (incoming) {
                    Batch b;
                    b.k = int(batches.size()) + 1;
                    b.key = c.integer(r, fKey);
                    b.tovar = c.integer(r, fTovar);
                    b.stock = c.integer(r, fStock);
                    b.docKey = c.integer(r, fDoc);
                    b.date = c.dateTime(r, fDate);
                    b.number = c.text(r, fNumber);
                    b.fSname = c.text(r, fFS);
                    b.fLname = c.text(r, fFL);
                    b.myFirm = c.text(r, fMyFirm);
                    b.table = c.text(r, fTable);
                    b.code = c.text(r, fCode);
                    b.sname = c.text(r, fSname);
                    b.lname = c.text(r, fLname);
                    b.inprice = c.variant(r, fIn);
                    b.totalNet = c.variant(r, fNet);
                    b.vat = c.variant(r, fVat);
                    b.qty = qty;
                    b.pFull = c.text(r, fFull);
                    batches.push_back(std::move(b));
                } else {
                    Issue i;
                    i.k = int(issues.size()) + 1;
                    i.key = c.integer(r, fKey);
                    i.tovar = c.integer(r, fTovar);
                    i.stock = c.integer(r, fStock);
                    i.docKey = c.integer(r, fDoc);
                    i.date = c.dateTime(r, fDate);
                    i.number = c.text(r, fNumber);
                    i.fSname = c.text(r, fFS);
                    i.fLname = c.text(r, fFL);
                    i.myFirm = c.text(r, fMyFirm);
                    i.table = c.text(r, fTable);
                    i.code = c.text(r, fCode);
                    i.sname = c.text(r, fSname);
                    i.lname = c.text(r, fLname);
                    i.inprice = c.variant(r, fIn);
                    i.price = c.number(r, fPrice);
                    i.totalNet = c.number(r, fNet);
                    // Still the VAT of the whole line, despite the name; prepare() divides it by
                    // the quantity.
                    i.vatUnit = c.number(r, fVat);
                    i.remaining = qty;
                    i.pFull = c.text(r, fFull);
                    issues.push_back(std::move(i));
                }
            }
        }
    }

    void prepare()
    {
        QHash<QString, QString> captions;
        for (Batch& b : batches) {
            b.start = 0;
            b.startTotal = 0;
            b.text = batchText(b.table, b.number, b.date);
            // For a period of 1 to 31 March, a batch of 10 dated 20 February opens with start 10,
            // and one dated 5 March has start 0 and in 10. Later documents are not loaded, as the
            // statement stops at the period's end.
            if (b.date.date() < m_from) b.start = b.qty;
            else if (b.date.date() <= m_to) {
                b.in = b.qty;
                b.inSet = true;
            }
            // The divisor is not 0 because load() leaves out lines without quantity. A net total
            // of 120 for 10 units gives a price of 12.
            b.price = b.totalNet.toDouble() / b.qty;
        }
        // Has to happen before match(), which counts remaining down, and once: a second call would
        // divide the unit VAT again.
        for (Issue& i : issues) i.vatUnit = i.vatUnit / i.remaining;
    }

    // Walks both sorted lists with one cursor each, so the work grows with the number of lines and
    // not with their product. At each round the side with the smaller stock and goods moves on,
    // and used or negative lines are stepped over, until both cursors stand on the same goods;
    // then the issue takes what the batch can give.
    void match()
    {
        size_t b = 0, i = 0;
        const size_t nb = batches.size(), ni = issues.size();
        int lastProgress = -1;
        while (b < nb && i < ni) {
            const int position = int(b + i);
            // The bar is moved once per 1024 lines: positions 1024 to 2047 all give 1, so they
            // cause one call.
            if (position / 1024 != lastProgress) {
                lastProgress = position / 1024;
                core::ProgressSet(position);
            }
            while (b < nb && (batches[b].goods() < issues[i].goods() || !(batches[b].qty > 0))) ++b;
            if (b >= nb) break;
            while (i < ni && (issues[i].goods() < batches[b].goods() || !(issues[i].remaining > 0))) ++i;
            if (i >= ni) break;
            // Skipping issues may have gone past the batch's goods. The next round then moves the
            // batches forward, until the two sides meet or one ends.
            if (batches[b].goods() != issues[i].goods()) continue;
            Batch& batch = batches[b];
            Issue& issue = issues[i];
            // Issues before the period lower the opening quantity and leave no trace in the
            // period's own columns: no outgoing quantity, no sale row and no waybill line. The
            // dates within one goods item ascend, so they are dealt with before the issues of the
            // period.
            if (issue.date.date() < m_from) {
                // A batch received within the period has start 0 and gives nothing here.
                const double take = std::min(batch.start, issue.remaining);
                batch.start -= take;
                issue.remaining -= take;
                issue.inprice = batch.price;
                issue.pFull = batch.text;
                // A remainder means that this batch is used up, so the next is tried. A covered
                // issue moves neither cursor: its remaining quantity is exactly 0, and the
                // skipping loop passes it in the next round.
                if (issue.remaining > 0) ++b;
                continue;
            }
            // By now start is reduced by the earlier issues. With an opening batch of 6 and a
            // second batch of 10, an issue of 8 takes 6 from the first, moves to the second and
            // takes 2, which leaves 8 there for the next issue.
            const double available = batch.start + batch.in - batch.out;
            const double take = std::min(issue.remaining, available);
            batch.out += take;
            // Set even when nothing could be taken, so an exhausted batch that was tried shows 0.
            batch.outSet = true;
            issue.remaining -= take;
            issue.inprice = batch.price;
            issue.pFull = batch.text;
            // A take of 0 would add an empty sale row or split off an empty waybill line.
            if (take > 0) {
                if (m_mode == kFifoSales) appendSale(issue, batch, take);
                else if (m_mode == kFifoFillWaybills)
                    waybill.apply(issue.key,
                                  QStringLiteral(" №") + batch.number + QStringLiteral(" / ") +
                                      core::ShortDateText(batch.date.date()),
                                  batch.price, take);
            }
            // Unlike the branch above, a covered issue moves its cursor here. The batch stays
            // current, as it may hold more for the next issue.
            if (issue.remaining > 0) ++b;
            else ++i;
        }
    }

    // Works on the final quantities, so it follows match(). A batch of 10 at price 12 with 4 taken
    // gets an incoming sum of 120, an outgoing sum of 48, and closes with 6 for 72.
    void value()
    {
        for (Batch& b : batches) {
            b.startTotal = b.start * b.price;
            b.end = b.start + b.in - b.out;
            b.endTotal = b.end * b.price;
            // The sums are marked as set for a quantity other than 0, so a movement of 0 leaves
            // its sum empty.
            if (b.in != 0) {
                b.inTotal = b.in * b.price;
                b.inTotalSet = true;
            }
            if (b.out != 0) {
                b.outTotal = b.out * b.price;
                b.outTotalSet = true;
            }
        }
    }

    // Rows of the two checks.
    std::vector<int> negativeBatches() const
    {
        // Walks batchOrder, so sortForOutput() must have run; before that the list would come back
        // empty as if nothing were wrong. After customerReturns() it would report the returns,
        // whose outgoing quantity is negative by design.
        std::vector<int> out;
        for (int r : batchOrder)
            if (batches[size_t(r)].start < 0 || batches[size_t(r)].in < 0 || batches[size_t(r)].out < 0 ||
                batches[size_t(r)].end < 0 || batches[size_t(r)].qty < 0)
                out.push_back(r);
        return out;
    }
    std::vector<int> uncoveredIssues() const
    {
        // Compared with exactly 0: a covered issue gets there by subtracting its own remainder.
        // What is left over is either a quantity no batch could cover or a line that was negative
        // from the start.
        std::vector<int> out;
        for (int r : issueOrder)
            if (issues[size_t(r)].remaining != 0) out.push_back(r);
        return out;
    }

    // Sorts index vectors and leaves batches and issues where they are. Rows go by short goods
    // name, then date; the stable sort keeps the load order, and with it the line key, for equal
    // rows of one goods item.
    void sortForOutput()
    {
        const auto order = [](const auto& rows, std::vector<int>& index) {
            index.resize(rows.size());
            for (size_t r = 0; r < rows.size(); ++r) index[r] = int(r);
            std::stable_sort(index.begin(), index.end(), [&rows](int a, int b) {
                const int c = rows[size_t(a)].sname.compare(rows[size_t(b)].sname);
                if (c != 0) return c < 0;
                return rows[size_t(a)].date < rows[size_t(b)].date;
            });
        };
        order(batches, batchOrder);
        order(issues, issueOrder);
    }

    // Called by exportSales after customerReturns(), which still appends rows. An index made
    // earlier would leave the returns out of the sheet.
    void sortSales()
    {
        salesOrder.resize(sales.size());
        for (size_t r = 0; r < sales.size(); ++r) salesOrder[r] = int(r);
        std::stable_sort(salesOrder.begin(), salesOrder.end(), [this](int a, int b) {
            const int c = sales[size_t(a)].sname.compare(sales[size_t(b)].sname);
            if (c != 0) return c < 0;
            return sales[size_t(a)].date < sales[size_t(b)].date;
        });
    }

    // Values goods returned by customers at the cost they were sold at, and shows them as negative
    // outgoing quantity instead of incoming. The cost comes from the waybill the return was made
    // from, or else from the first waybill of the same stock and goods in output order. It needs
    // the costs that match() left in the issues.
    void customerReturns()
    {
        // One query per return document, however many lines it has. A document without a source
        // waybill is remembered too, with key 0.
        QHash<int, int> sourceWaybill;   // return's document → the waybill it was made from
        for (Batch& b : batches) {
            if (b.table != QLatin1String("VOZVRATC")) continue;
            if (!sourceWaybill.contains(b.docKey)) {
                const QVariant master = D1->SelectValue(
                    // By the return's own link: the index of the masters' table would read every
                // waybill's link for each return ("||''" keeps the database from it).
                QStringLiteral("SELECT TS_MASTER_ID FROM TBL_SLAVE WHERE TS_MASTER_TABLE||''='RASHOD' AND "
                                   "TS_SLAVE_TABLE='VOZVRATC' AND TS_SLAVE_ID=:ID"),
                    {QStringLiteral("ID")}, {b.docKey}, QStringLiteral("TS_MASTER_ID"), QMetaType::Int);
                sourceWaybill.insert(b.docKey, master.toInt());
            }
            // 0 when the return has no link to a waybill; the search by document is then left out.
            const int waybillKey = sourceWaybill.value(b.docKey);
            const Issue* found = nullptr;
            QString prefix;
            if (waybillKey > 0) {
                for (int r : issueOrder) {
                    const Issue& i = issues[size_t(r)];
                    // The document key alone is not enough: the table is tested as well, because a
                    // supplier return or a write-off may carry the same number as its key.
                    if (i.goods() == b.goods() && i.docKey == waybillKey && i.table == QLatin1String("RASHOD")) {
                        found = &i;
                        prefix = QStringLiteral("По видатковій-основі від ");
                        break;
                    }
                }
            }
            if (!found) {
                for (int r : issueOrder) {
                    const Issue& i = issues[size_t(r)];
                    // A waybill of the same stock: another firm's sale says nothing of this price.
                    if (i.goods() == b.goods() && i.table == QLatin1String("RASHOD")) {
                        found = &i;
                        prefix = QStringLiteral("По видатковій від ");
                        break;
                    }
                }
            }
            // Without a waybill the cost is unknown. The row gets the warning text and stays an
            // ordinary incoming batch at its own price.
            if (!found) {
                b.pFull = QStringLiteral("! НЕ ЗНАЙДЕНИЙ ВХІДНИЙ ДОКУМЕНТ - ЦІНА НЕВІДОМА");
                continue;
            }
            // The unit price of the batch that last covered the found issue. For an issue no batch
            // reached, it is the price stored in its line.
            const double cost = found->inprice.toDouble();
            b.inprice = cost;
            b.startTotal = b.start * cost;
            b.endTotal = b.end * cost;
            if (b.in != 0) {
                // A return of 3 at cost 10 from which nothing was issued gets out -3 and an
                // outgoing sum of -30. Its closing quantity stays 3, since start + in - out gives
                // 3 both before and after.
                b.out = -b.in;
                b.outSet = true;
                b.outTotal = b.out * cost;
                b.outTotalSet = true;
                // Must follow the assignment above, as appendReturn() takes its quantity and sums
                // from the negative out.
                if (m_mode == kFifoSales) appendReturn(b, *found);
            }
            // Cleared together with the flags, so the incoming cells stay empty and the goods are
            // not counted twice.
            b.in = 0;
            b.inSet = false;
            b.inTotal = 0;
            b.inTotalSet = false;
            b.pFull = prefix + found->pFull;
        }
    }

    // Positions in the three vectors, in output order. The first two are filled by
    // sortForOutput(), the last by sortSales(); until then they are empty.
    std::vector<int> batchOrder, issueOrder, salesOrder;

private:
    // Sums are worked out for the piece taken, so the pieces of one issue add up to the whole.
    // With a price of 20, unit VAT of 4, batch price of 12 and 3 units taken, the net is 60, the
    // total 72 and the cost 36.
    void appendSale(const Issue& issue, const Batch& batch, double take)
    {
        Sale s;
        s.k = int(sales.size()) + 1;
        s.key = issue.key;
        s.tovar = issue.tovar;
        s.number = issue.number;
        s.date = issue.date;
        s.fSname = issue.fSname;
        s.fLname = issue.fLname;
        s.myFirm = issue.myFirm;
        s.table = issue.table;
        s.code = issue.code;
        s.sname = issue.sname;
        s.lname = issue.lname;
        s.qty = take;
        s.price = issue.price;
        s.vat = issue.vatUnit;
        s.totalNet = issue.price * take;
        s.total = (issue.vatUnit + issue.price) * take;
        s.inprice = batch.price;
        s.inTotal = batch.price * take;
        s.text = batch.text;
        sales.push_back(std::move(s));
    }

    // Mirrors a return as a sale with its sign turned. For 3 units at 20 with 12 of VAT on the
    // line, and 4 of unit VAT on the found waybill, the quantity is -3, the price -20, the unit
    // VAT -4, the net -60 and the total -72.
    void appendReturn(const Batch& b, const Issue& found)
    {
        Sale s;
        s.k = int(sales.size()) + 1;
        s.key = b.key;
        s.tovar = b.tovar;
        s.number = b.number;
        s.date = b.date;
        s.fSname = b.fSname;
        s.fLname = b.fLname;
        s.myFirm = b.myFirm;
        s.table = b.table;
        s.code = b.code;
        s.sname = b.sname;
        s.lname = b.lname;
        s.qty = b.out;
        s.price = -b.price;
        // b.vat is the VAT of the whole returned line, so it is divided by the quantity here; out
        // being negative gives the minus sign.
        s.vat = b.out != 0 ? b.vat.toDouble() / b.out : 0;
        s.totalNet = b.out * b.price;
        // The positive unit price and the unit VAT of the found waybill are multiplied by the
        // negative quantity, which gives the sum its sign once.
        s.total = (found.vatUnit + b.price) * b.out;
        s.inprice = -b.inprice.toDouble();
        s.inTotal = b.out * b.inprice.toDouble();
        s.text = b.text;
        sales.push_back(std::move(s));
    }

    unsigned char m_mode;
    QDate m_from, m_to;
};

using BatchRows = VectorRows<Batch>;
using IssueRows = VectorRows<Issue>;
using SaleRows = VectorRows<Sale>;

// A null variant stands for a cell with nothing in it, as opposed to a 0.
QVariant when(bool set, double value) { return set ? QVariant(value) : QVariant(); }

// The names tie this to the field lists in exportMovement and checked(), which ask for columns by
// name. Renaming one here needs the same change there. TT_TOVAR_ID is not shown but serves as the
// goods field for the totals.
QList<BatchRows::Column> batchColumns()
{
    using C = BatchRows::Column;
    const auto S = ColumnType::String;
    const auto F = ColumnType::Float;
    return {
        C{QStringLiteral("TT_DOC_TABLE"), S, [](const Batch& b) { return QVariant(b.table); }},
        C{QStringLiteral("QDATE"), ColumnType::DateTime, [](const Batch& b) { return QVariant(b.date); }},
        C{QStringLiteral("QNUMBER"), S, [](const Batch& b) { return QVariant(b.number); }},
        C{QStringLiteral("TT_SNAME"), S, [](const Batch& b) { return QVariant(b.sname); }},
        C{QStringLiteral("TT_TOVAR_ID"), ColumnType::Integer, [](const Batch& b) { return QVariant(b.tovar); }},
        C{QStringLiteral("M_SNAME"), S, [](const Batch& b) { return QVariant(b.myFirm); }},
        C{QStringLiteral("TT_CODE"), S, [](const Batch& b) { return QVariant(b.code); }},
        C{QStringLiteral("TT_LNAME"), S, [](const Batch& b) { return QVariant(b.lname); }},
        C{QStringLiteral("STARTNUMBER"), F, [](const Batch& b) { return QVariant(b.start); }},
        C{QStringLiteral("STARTTOTALNET"), F, [](const Batch& b) { return QVariant(b.startTotal); }},
        C{QStringLiteral("INNUMBER"), F, [](const Batch& b) { return when(b.inSet, b.in); }},
        C{QStringLiteral("INTOTALNET"), F, [](const Batch& b) { return when(b.inTotalSet, b.inTotal); }},
        C{QStringLiteral("OUTNUMBER"), F, [](const Batch& b) { return when(b.outSet, b.out); }},
        C{QStringLiteral("OUTTOTALNET"), F, [](const Batch& b) { return when(b.outTotalSet, b.outTotal); }},
        C{QStringLiteral("ENDNUMBER"), F, [](const Batch& b) { return QVariant(b.end); }},
        C{QStringLiteral("ENDTOTALNET"), F, [](const Batch& b) { return QVariant(b.endTotal); }},
        C{QStringLiteral("TT_NUMBER"), F, [](const Batch& b) { return QVariant(b.qty); }},
        C{QStringLiteral("TT_INPRICEQNUMBER"), S, [](const Batch& b) { return QVariant(b.text); }},
        C{QStringLiteral("TT_P_FULL"), S, [](const Batch& b) { return QVariant(b.pFull); }},
    };
}

// TT_NUMBER is the quantity left uncovered, not the quantity of the line, which is why its caption
// in checked() speaks of an excess.
QList<IssueRows::Column> issueColumns()
{
    using C = IssueRows::Column;
    const auto S = ColumnType::String;
    return {
        C{QStringLiteral("TT_DOC_TABLE"), S, [](const Issue& i) { return QVariant(i.table); }},
        C{QStringLiteral("QDATE"), ColumnType::DateTime, [](const Issue& i) { return QVariant(i.date); }},
        C{QStringLiteral("QNUMBER"), S, [](const Issue& i) { return QVariant(i.number); }},
        C{QStringLiteral("TT_CODE"), S, [](const Issue& i) { return QVariant(i.code); }},
        C{QStringLiteral("TT_SNAME"), S, [](const Issue& i) { return QVariant(i.sname); }},
        C{QStringLiteral("TT_LNAME"), S, [](const Issue& i) { return QVariant(i.lname); }},
        C{QStringLiteral("TT_NUMBER"), ColumnType::Float, [](const Issue& i) { return QVariant(i.remaining); }},
    };
}

// TT_INPRICE is the unit cost from the batch, and TT_VAT the VAT of one unit rather than of the
// row. The date goes out without its time.
QList<SaleRows::Column> saleColumns()
{
    using C = SaleRows::Column;
    const auto S = ColumnType::String;
    const auto F = ColumnType::Float;
    return {
        C{QStringLiteral("TT_SNAME"), S, [](const Sale& s) { return QVariant(s.sname); }},
        C{QStringLiteral("TT_TOVAR_ID"), ColumnType::Integer, [](const Sale& s) { return QVariant(s.tovar); }},
        C{QStringLiteral("M_SNAME"), S, [](const Sale& s) { return QVariant(s.myFirm); }},
        C{QStringLiteral("TT_CODE"), S, [](const Sale& s) { return QVariant(s.code); }},
        C{QStringLiteral("TT_LNAME"), S, [](const Sale& s) { return QVariant(s.lname); }},
        C{QStringLiteral("F_SNAME"), S, [](const Sale& s) { return QVariant(s.fSname); }},
        C{QStringLiteral("F_LNAME"), S, [](const Sale& s) { return QVariant(s.fLname); }},
        C{QStringLiteral("TT_INPRICE"), F, [](const Sale& s) { return QVariant(s.inprice); }},
        C{QStringLiteral("INTOTALNET"), F, [](const Sale& s) { return QVariant(s.inTotal); }},
        C{QStringLiteral("TT_INPRICEQNUMBER"), S, [](const Sale& s) { return QVariant(s.text); }},
        C{QStringLiteral("QNUMBER"), S, [](const Sale& s) { return QVariant(s.number); }},
        C{QStringLiteral("QDATE"), ColumnType::Date, [](const Sale& s) { return QVariant(s.date.date()); }},
        C{QStringLiteral("TT_NUMBER"), F, [](const Sale& s) { return QVariant(s.qty); }},
        C{QStringLiteral("TT_PRICE"), F, [](const Sale& s) { return QVariant(s.price); }},
        C{QStringLiteral("TT_VAT"), F, [](const Sale& s) { return QVariant(s.vat); }},
        C{QStringLiteral("TT_TOTAL_NET"), F, [](const Sale& s) { return QVariant(s.totalNet); }},
        C{QStringLiteral("TT_TOTAL"), F, [](const Sale& s) { return QVariant(s.total); }},
    };
}

// The problem rows go to the data export dialog as an in-memory dataset.
void exportProblems(RowSource& rows, const QString& caption, const QStringList& fields, const QStringList& captions,
                    const core::SettingsList& settings)
{
    // The rows are copied into a dataset of their own because the export takes a dataset and not a
    // RowSource.
    data::MemDataSet set;
    QList<data::FieldDef> defs;
    for (const QString& f : fields) {
        // Each requested name must exist among the source's columns: the index is used at once,
        // without a test for -1.
        const int at = rows.fieldIndex(f);
        const ColumnType type = rows.fieldType(at);
        data::FieldDef def;
        def.name = f;
        // What is neither text nor a float is declared as a date and time. That fits the two field
        // lists passed in, whose one other column is QDATE; an integer column would need a case of
        // its own.
        def.kind = type == ColumnType::String ? data::FieldKind::String
                   : type == ColumnType::Float ? data::FieldKind::Float
                                               : data::FieldKind::DateTime;
        def.size = 255;
        defs << def;
    }
    set.setFieldDefs(defs);
    set.createDataSet();
    QList<QVariantList> values;
    for (int r = 0; r < rows.rowCount(); ++r) {
        QVariantList row;
        for (const QString& f : fields) row << rows.value(r, rows.fieldIndex(f));
        values << row;
    }
    set.setRows(values);
    D1->ExportDataSet(set, QStringLiteral("DOC_TOVAR"), caption, settings, QStringLiteral("Склад-помилки"), fields,
                      captions);
}

// Steps 6 to 8: false when the routine is to end.
bool checked(Fifo& fifo, const core::SettingsList& settings)
{
    // Set by either check. Answering yes to "show the rows" exports them and ends the routine;
    // answering no goes on to the next question.
    bool faulty = false;
    // Taken from the figures as matched, before customerReturns() makes the outgoing quantity of
    // returns negative.
    const std::vector<int> negative = fifo.negativeBatches();
    if (!negative.empty()) {
        faulty = true;
        if (core::messageDlg(QStringLiteral("Звіт містить від’ємні кількості. Показати проблемні товари?"),
                             core::MsgKind::Error, core::mbYesNo) == core::mrYes) {
            BatchRows rows(fifo.batches, negative, batchColumns());
            exportProblems(rows, QStringLiteral("Помилки у вхідних"),
                           {QStringLiteral("TT_DOC_TABLE"), QStringLiteral("QDATE"), QStringLiteral("QNUMBER"),
                            QStringLiteral("TT_CODE"), QStringLiteral("TT_SNAME"), QStringLiteral("TT_LNAME"),
                            QStringLiteral("STARTNUMBER"), QStringLiteral("STARTTOTALNET"), QStringLiteral("INNUMBER"),
                            QStringLiteral("INTOTALNET"), QStringLiteral("OUTNUMBER"), QStringLiteral("OUTTOTALNET"),
                            QStringLiteral("ENDNUMBER"), QStringLiteral("ENDTOTALNET")},
                           {QStringLiteral("Документ"), QStringLiteral("Дата документу"), QStringLiteral("Номер документу"),
                            QStringLiteral("Артикул"), QStringLiteral("Товар коротка"), QStringLiteral("Товар повна"),
                            QStringLiteral("Залишок, #"), QStringLiteral("Залишок, грн."),
                            QStringLiteral("Надходження, #"), QStringLiteral("Надходження, грн."),
                            QStringLiteral("Списання, #"), QStringLiteral("Списання, грн."),
                            QStringLiteral("Залишок, #"), QStringLiteral("Залишок, грн.")},
                           settings);
            return false;
        }
    }
    const std::vector<int> uncovered = fifo.uncoveredIssues();
    if (!uncovered.empty()) {
        faulty = true;
        if (core::messageDlg(QStringLiteral("Звіт містить необліковані видаткові. Показати проблемні товари?"),
                             core::MsgKind::Error, core::mbYesNo) == core::mrYes) {
            IssueRows rows(fifo.issues, uncovered, issueColumns());
            exportProblems(rows, QStringLiteral("Помилки у вихідних"),
                           {QStringLiteral("TT_DOC_TABLE"), QStringLiteral("QDATE"), QStringLiteral("QNUMBER"),
                            QStringLiteral("TT_CODE"), QStringLiteral("TT_SNAME"), QStringLiteral("TT_LNAME"),
                            QStringLiteral("TT_NUMBER")},
                           {QStringLiteral("Документ"), QStringLiteral("Дата документу"), QStringLiteral("Номер документу"),
                            QStringLiteral("Артикул"), QStringLiteral("Товар коротка"), QStringLiteral("Товар повна"),
                            QStringLiteral("ЗАЙВА КІЛЬКІСТЬ")},
                           settings);
            return false;
        }
    }
    // Asked once, after both checks, when something was wrong and the user chose not to look at
    // it. Without a yes nothing is exported or written.
    if (faulty && core::messageDlg(QStringLiteral("Звіт містить помилкові значення. Вивести його все одно?"),
                                   core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
        return false;
    // Comes last, so that outgoing lines with no batches at all are first reported as uncovered.
    if (fifo.batches.empty()) {
        core::messageDlg(QStringLiteral("Звіт пустий!"), core::MsgKind::Error, core::mbOK);
        return false;
    }
    return true;
}

// With several own firms chosen the sheet's first column says whose each row is.
void ownFirmFirst(ExcelExportArgs& a, bool severalOwnFirms)
{
    // The middle fields, captions, formats, hidden flags and totals belong together by position.
    // One entry goes to the front of each of them, so they stay in step; the caller must have
    // filled them before this call.
    if (!severalOwnFirms) return;
    a.MiddleFields.prepend(QStringLiteral("M_SNAME"));
    a.MiddleCaptions.prepend(QStringLiteral("Наша фірма"));
    a.Formats.prepend(keCellString);
    a.HiddenColumns.prepend(false);
    a.Totals.prepend(ColumnTotal::None);
}

void exportMovement(Fifo& fifo, const QDate& from, const QDate& to, const core::SettingsList& settings, int shablonId,
                    bool severalOwnFirms)
{
    // Reads the batches through batchOrder after customerReturns() has changed them, so the
    // returns already appear as negative outgoing quantities.
    BatchRows rows(fifo.batches, fifo.batchOrder, batchColumns());
    ExcelExportArgs a;
    const QString f = core::ShortDateText(from), t = core::ShortDateText(to);
    a.Title = QStringLiteral("Склад ") + f;
    a.MiddleFields = {QStringLiteral("TT_SNAME"), QStringLiteral("TT_CODE"), QStringLiteral("TT_LNAME")};
    a.MiddleCaptions = {QStringLiteral("Товар коротка"), QStringLiteral("Артикул"), QStringLiteral("Товар повна")};
    a.ValueFields = {QStringLiteral("STARTNUMBER"), QStringLiteral("STARTTOTALNET"), QStringLiteral("INNUMBER"),
                     QStringLiteral("INTOTALNET"), QStringLiteral("OUTNUMBER"), QStringLiteral("OUTTOTALNET"),
                     QStringLiteral("ENDNUMBER"), QStringLiteral("ENDTOTALNET"), QStringLiteral("TT_INPRICEQNUMBER"),
                     QStringLiteral("TT_P_FULL")};
    a.ValueCaptions = {QStringLiteral("Залишок, #"), QStringLiteral("Залишок, грн."), QStringLiteral("Надходження, #"),
                       QStringLiteral("Надходження, грн."), QStringLiteral("Списання, #"), QStringLiteral("Списання, грн."),
                       QStringLiteral("Залишок, #"), QStringLiteral("Залишок, грн."), QStringLiteral("Документ приходу"),
                       QStringLiteral("Ціна повернення")};
    // One format per column, the middle fields first and then the value fields: 3 + 10 = 13.
    // Totals below is counted the same way, so a new column needs an entry in both at the same
    // place.
    a.Formats = {keCellString, keCellString, keCellString, keCellFloat, keCellFloat, keCellFloat, keCellFloat,
                 keCellFloat,  keCellFloat,  keCellFloat,  keCellFloat, keCellString, keCellString};
    a.SumColumns = {false, false, false, true, true, true, true, true, true, true, true, false, false};
    // Costs add up; a quantity adds up over the rows of one goods item.
    const auto Q = ColumnTotal::Quantity, M = ColumnTotal::Sum, N = ColumnTotal::None;
    a.Totals = {N, N, N, Q, M, Q, M, Q, M, Q, M, N, N};
    a.GoodsField = QStringLiteral("TT_TOVAR_ID");
    // One flag per middle field: the short name is shown, the code and the full name are hidden.
    a.HiddenColumns = {false, true, true};
    ownFirmFirst(a, severalOwnFirms);
    a.FileName = QStringLiteral("Склад ") + f + QLatin1Char('-') + t;
    a.PeriodFrom = f;
    a.PeriodTo = t;
    a.PostsCount = QString::number(fifo.batches.size());
    a.VisibleGroupLevels = 1;
    a.TemplateKey = shablonId;
    // A pointer to the caller's settings, which live until the export call below returns.
    a.Settings = &settings;
    a.AutoFormatIndex = 5;
    ExportDatasetToExcel(rows, a);
}

void exportSales(Fifo& fifo, const QDate& from, const QDate& to, const core::SettingsList& settings, int shablonId,
                 bool severalOwnFirms)
{
    // Sorted here, at the last moment, when customerReturns() has added its rows.
    fifo.sortSales();
    SaleRows rows(fifo.sales, fifo.salesOrder, saleColumns());
    ExcelExportArgs a;
    const QString f = core::ShortDateText(from), t = core::ShortDateText(to);
    a.Title = QStringLiteral("Реалізація ") + f;
    a.MiddleFields = {QStringLiteral("TT_SNAME"), QStringLiteral("TT_CODE"), QStringLiteral("TT_LNAME"),
                      QStringLiteral("F_SNAME"), QStringLiteral("F_LNAME")};
    a.MiddleCaptions = {QStringLiteral("Товар коротка"), QStringLiteral("Артикул"), QStringLiteral("Товар повна"),
                        QStringLiteral("Фірма: коротка"), QStringLiteral("Фірма: повна")};
    a.ValueFields = {QStringLiteral("TT_INPRICE"),   QStringLiteral("INTOTALNET"), QStringLiteral("TT_INPRICEQNUMBER"),
                     QStringLiteral("QNUMBER"),      QStringLiteral("QDATE"),      QStringLiteral("TT_NUMBER"),
                     QStringLiteral("TT_PRICE"),     QStringLiteral("TT_VAT"),     QStringLiteral("TT_TOTAL_NET"),
                     QStringLiteral("TT_TOTAL")};
    a.ValueCaptions = {QStringLiteral("Собівартість: Ціна без ПДВ, грн."),
                       QStringLiteral("Собівартість: Всього без ПДВ, грн."),
                       QStringLiteral("Документ приходу"),
                       QStringLiteral("Видаткова номер"),
                       QStringLiteral("Видаткова дата"),
                       QStringLiteral("Кількість, #"),
                       QStringLiteral("Ціна без ПДВ, грн."),
                       QStringLiteral("ПДВ ціни, грн."),
                       QStringLiteral("Всього без ПДВ, грн."),
                       QStringLiteral("Всього, грн.")};
    // Five middle fields and ten value fields make 15 entries, here and in Totals. The purchase
    // document and the waybill number are text, the waybill date has a date format.
    a.Formats = {keCellString, keCellString, keCellString, keCellString, keCellString,
                 keCellFloat,  keCellFloat,  keCellString, keCellString, keCellDate,
                 keCellFloat,  keCellFloat,  keCellFloat,  keCellFloat,  keCellFloat};
    a.SumColumns = {false, false, false, false, false, false, true, false, false, false, true, false, false, true, true};
    // Costs, nets and gross sums add up, the quantity over the rows of one goods item; the
    // unit cost, the price and the VAT of a unit add up to nothing.
    const auto Q = ColumnTotal::Quantity, M = ColumnTotal::Sum, N = ColumnTotal::None;
    a.Totals = {N, N, N, N, N, N, M, N, N, N, Q, N, N, M, M};
    a.GoodsField = QStringLiteral("TT_TOVAR_ID");
    // Of the five middle fields the short goods name and the short firm name are shown; the code
    // and the two full names are hidden.
    a.HiddenColumns = {false, true, true, false, true};
    ownFirmFirst(a, severalOwnFirms);
    a.FileName = QStringLiteral("Реалізація ") + f + QLatin1Char('-') + t;
    a.PeriodFrom = f;
    a.PeriodTo = t;
    a.PostsCount = QString::number(fifo.sales.size());
    a.VisibleGroupLevels = 1;
    a.TemplateKey = shablonId;
    a.Settings = &settings;
    a.AutoFormatIndex = 4;
    ExportDatasetToExcel(rows, a);
}

// Steps 1 to 5 and the output order.
void run(Fifo& fifo, const QString& myFirmList)
{
    // Each step reads what the one before it wrote, so the order cannot change.
    // BuildTovarFifoReport makes the same calls itself, because it sets the progress maximum
    // between loading and preparing.
    fifo.load(myFirmList);
    fifo.prepare();
    fifo.match();
    fifo.value();
    core::ProgressStep(2);
    fifo.sortForOutput();
}

} // namespace

bool BuildTovarFifoReport(unsigned char mode, const QString& myFirmList, const QString& docTable,
                          const QDate& dateFrom, const QDate& dateTo, const QString& docIdList,
                          const core::SettingsList& settings, int shablonId, bool announce)
{
    if (!D1) throw ProgramError(QStringLiteral("Помилка програми. Немає сесії бази даних!"));
    if (mode > kFifoFillWaybills) throw ProgramError(QStringLiteral("Помилка програми. Невідомий метод звіту FIFO"));
    // A provisional maximum, as the number of lines is known only after loading.
    ProgressScope progress(100);
    Fifo fifo(mode, dateFrom, dateTo);
    // The waybill lines are loaded before the matching, because match() passes each quantity taken
    // straight to apply().
    if (mode == kFifoFillWaybills) {
        core::RequireSqlIdentifier(docTable);
        const QString keys = keyList(docIdList, "документів");
        if (keys.isEmpty()) return false;
        fifo.waybill.load(docTable, keys);
    }
    fifo.load(myFirmList);
    // The cursors in match() add up to at most the number of lines, and the 3 is for the two
    // ProgressStep calls below: 500 batches and 700 issues give 1203.
    core::ProgressStart(int(fifo.batches.size() + fifo.issues.size()) + 3);
    fifo.prepare();
    fifo.match();
    fifo.value();
    core::ProgressStep(2);
    fifo.sortForOutput();
    // Up to here nothing has left the program, so a no from the user ends the run without a
    // workbook and without changed lines.
    if (!checked(fifo, settings)) return false;
    core::ProgressStep(1);
    fifo.customerReturns();
    // Looks for a comma in the cleaned list, so "3," counts as one firm and "3,5" as several.
    const bool severalOwnFirms = keyList(myFirmList, "наших фірм").contains(QLatin1Char(','));
    if (mode == kFifoMovement) exportMovement(fifo, dateFrom, dateTo, settings, shablonId, severalOwnFirms);
    else if (mode == kFifoSales) exportSales(fifo, dateFrom, dateTo, settings, shablonId, severalOwnFirms);
    else {
        if (!fifo.waybill.write()) return false;
        // FillWaybillsByFifo passes false here and shows one message for all its waybills.
        if (announce)
            core::messageDlg(QStringLiteral("Дані про прибутковий документ додані до товарів."),
                             core::MsgKind::Information, core::mbOK);
    }
    return true;
}

bool FillWaybillsByFifo(QList<FifoWaybillRef> waybills, const core::SettingsList& settings)
{
    // Oldest first, and by key within a day. The list is passed by value, so the caller's own
    // order is not changed.
    std::stable_sort(waybills.begin(), waybills.end(), [](const FifoWaybillRef& a, const FifoWaybillRef& b) {
        return a.date != b.date ? a.date < b.date : a.key < b.key;
    });
    for (const FifoWaybillRef& w : waybills) {
        // Each waybill is a full run of its own for its firm, with its date as a period of one
        // day; everything earlier counts as opening stock. Each run also writes on its own, so
        // when one returns false the waybills before it stay filled.
        if (!BuildTovarFifoReport(kFifoFillWaybills, QString::number(w.myFirm), QStringLiteral("RASHOD"), w.date,
                                  w.date, QString::number(w.key), settings, 0, false))
            return false;
    }
    // An empty list gives false without a message, as nothing was filled.
    if (waybills.isEmpty()) return false;
    core::messageDlg(QStringLiteral("Дані про прибутковий документ додані до товарів."), core::MsgKind::Information,
                     core::mbOK);
    return true;
}

QString FifoLoadStatement(bool incoming, const QString& myFirmList)
{
    QString sql = QString::fromLatin1(incoming ? kIncomingSql : kOutgoingSql);
    // The list is checked here again because the function can be called on its own. For the list
    // load() has already cleaned, the result is the same text. The date remains a parameter.
    return sql.replace(QStringLiteral("cMyFirmList"), keyList(myFirmList, "наших фірм"));
}

int FifoMovementRowCount(const QString& myFirmList, const QDate& dateFrom, const QDate& dateTo)
{
    Fifo fifo(kFifoMovement, dateFrom, dateTo);
    // Neither the checks nor the export follow, so this asks no questions and makes no workbook.
    // An empty firm list still throws from load().
    run(fifo, myFirmList);
    fifo.customerReturns();
    BatchRows rows(fifo.batches, fifo.batchOrder, batchColumns());
    // What a workbook would read of every row.
    int filled = 0;
    for (int r = 0; r < rows.rowCount(); ++r)
        for (int f = 0; f < rows.fieldCount(); ++f)
            if (!rows.value(r, f).isNull()) ++filled;
    // Writing the count to a volatile keeps the compiler from dropping the loop above, whose
    // result is not used otherwise.
    [[maybe_unused]] static volatile int sink = 0;
    sink = filled;
    return rows.rowCount();
}

} // namespace reports
