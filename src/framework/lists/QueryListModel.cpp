/*
 * Serves the rows of a query or an in-memory dataset to a table view as formatted text.
 * resolveColumns works out the field index, the way of reading and the format of the shown columns
 * in parallel lists, and data looks them up through displayText and cellText. The view knows
 * d->rows rows, a count that moves through reload, syncRows and the dataset's row signals. A
 * query's rows come in chunks as the view scrolls, and models are registered by their query so
 * that a re-open elsewhere reloads them. For sorting, the ORDER BY of a statement is taken apart
 * and rebuilt as text, and requery opens the result with the parameters kept.
 */
#include "framework/lists/QueryListModel.h"

#include "core/data/TableDict.h"
#include "core/session/DisplayFormat.h"
#include "core/session/TD1.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/NameOrder.h"
#include "platform/db/Query.h"

#include <QFont>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// How a column's cells are read: each kind reads the stored value the cheapest way.
enum class QlmCell { None, Text, Integer, Float, Date, DateTime, Time, Boolean, TextBlob, Blob };

// A type without a case of its own becomes None, whose cells cellText shows through asString.
QlmCell qlmCellOf(db::FieldType type)
{
    switch (type) {
    case db::FieldType::String: return QlmCell::Text;
    case db::FieldType::SmallInt: case db::FieldType::Integer: case db::FieldType::BigInt: return QlmCell::Integer;
    case db::FieldType::Float: case db::FieldType::Double: case db::FieldType::Numeric: return QlmCell::Float;
    case db::FieldType::Date: return QlmCell::Date;
    case db::FieldType::DateTime: return QlmCell::DateTime;
    case db::FieldType::Time: return QlmCell::Time;
    case db::FieldType::Boolean: return QlmCell::Boolean;
    case db::FieldType::TextBlob: return QlmCell::TextBlob;
    case db::FieldType::Blob: return QlmCell::Blob;
    default: return QlmCell::None;
    }
}

bool qlmIsFloat(db::FieldType type)
{
    return type == db::FieldType::Float || type == db::FieldType::Double || type == db::FieldType::Numeric;
}

QlmCell qlmCellOf(data::FieldKind kind)
{
    switch (kind) {
    case data::FieldKind::String: return QlmCell::Text;
    case data::FieldKind::Integer: case data::FieldKind::SmallInt: case data::FieldKind::LargeInt:
    case data::FieldKind::AutoInc:
        return QlmCell::Integer;
    case data::FieldKind::Float: return QlmCell::Float;
    case data::FieldKind::Boolean: return QlmCell::Boolean;
    case data::FieldKind::Date: return QlmCell::Date;
    case data::FieldKind::DateTime: return QlmCell::DateTime;
    case data::FieldKind::Memo: return QlmCell::TextBlob;
    case data::FieldKind::Blob: return QlmCell::Blob;
    }
    return QlmCell::None;
}

// An in-memory dataset's field shows under the format the dataset gives it.
TD1::FieldFormat qlmFormatOf(const data::FieldDef& def)
{
    TD1::FieldFormat format;
    format.displayFormat = def.displayFormat;
    format.editFormat = def.editFormat;
    // With no horizontal flag set, align keeps the value a fresh FieldFormat starts with.
    const int h = def.alignment & Qt::AlignHorizontal_Mask;
    if (h & Qt::AlignHCenter) format.align = TD1::FieldFormat::Align::Center;
    else if (h & Qt::AlignRight) format.align = TD1::FieldFormat::Align::Right;
    else if (h & Qt::AlignLeft) format.align = TD1::FieldFormat::Align::Left;
    return format;
}

// A stored value of an in-memory row read the way a query's field is read.
struct QlmValueCell {
    // A reference, not a copy: the variant has to outlive the cell, so callers keep it in a named
    // local.
    const QVariant& v;
    QString asString() const { return v.toString(); }
    qint64 asInt64() const { return v.toLongLong(); }
    double asFloat() const { return v.toDouble(); }
    bool asBoolean() const { return v.toBool(); }
    QDate asDate() const { return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate(); }
    QDateTime asDateTime() const
    {
        return v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
    }
    // Only a QDateTime carries a time here. A plain date reads as midnight, which cellText takes
    // for no time.
    QTime asTime() const { return v.typeId() == QMetaType::QDateTime ? v.toDateTime().time() : QTime(0, 0); }
};

// Whether a display format shows the time of day.
bool qlmFormatShowsTime(const QString& format)
{
    // Quoted text is skipped: dd.mm.yyyy "hours" shows no time, dd.mm.yyyy hh:nn does. The letter
    // m alone does not count, since it can be the month. An unclosed quote hides the rest of the
    // format.
    bool quoted = false;
    QChar quote;
    for (const QChar c : format) {
        if (quoted) {
            if (c == quote) quoted = false;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quoted = true;
            quote = c;
            continue;
        }
        const QChar l = c.toLower();
        if (l == u'h' || l == u'n' || l == u's' || l == u'z' || l == u't') return true;
    }
    return false;
}

// Writes the last two digits only: 7 gives "07", 2026 gives "26".
void qlmAppend2(QString& out, int value)
{
    out += QChar(u'0' + value / 10 % 10);
    out += QChar(u'0' + value % 10);
}

// "dd.MM.yyyy" by hand: QDate::toString parses its format on every call.
QString qlmDateText(const QDate& date)
{
    QString s;
    // 19 characters hold "dd.MM.yyyy HH:mm:ss", so cellText can add the time without a new
    // allocation.
    s.reserve(19);
    qlmAppend2(s, date.day());
    s += u'.';
    qlmAppend2(s, date.month());
    s += u'.';
    const int y = date.year();
    // 2026 is written as 20 and 26. Years outside four digits take the slower way, padded on the
    // left: 812 gives "0812".
    if (y >= 1000 && y <= 9999) {
        qlmAppend2(s, y / 100);
        qlmAppend2(s, y % 100);
    } else {
        s += QString::number(y).rightJustified(4, u'0');
    }
    return s;
}

void qlmAppendTime(QString& s, const QTime& time)
{
    qlmAppend2(s, time.hour());
    s += u':';
    qlmAppend2(s, time.minute());
    s += u':';
    qlmAppend2(s, time.second());
}

// Models by the query they show, so that a re-open anywhere reaches them.
QMultiHash<const db::Query*, QueryListModel*>& qlmRegistry()
{
    // A multi-hash because several models may show one query. It owns nothing: the constructor
    // enters a model and the destructor takes it out.
    static QMultiHash<const db::Query*, QueryListModel*> registry;
    return registry;
}

struct QlmSortItem {
    int start = -1;   // where "ORDER BY" starts, -1 when there is none at the top level
    // Position just after "BY", so the text from here starts with the white space before the first
    // item.
    int itemsFrom = -1;
};

// The last ORDER BY outside brackets and quotes.
QlmSortItem qlmFindOrderBy(const QString& sql)
{
    // In "SELECT A FROM (SELECT A FROM T ORDER BY A) ORDER BY B" the inner clause stands at depth
    // 1 and is passed over. A doubled quote inside a literal closes and reopens it at once, so the
    // scan stays in step.
    QlmSortItem found;
    int depth = 0;
    QChar quote;
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            // A stray closing bracket must not take the depth below 0, or an ORDER BY after it
            // would no longer count as top level.
            if (depth > 0) --depth;
        } else if (depth == 0 && (c == u'O' || c == u'o')
                   && sql.mid(i, 5).compare(QLatin1String("ORDER"), Qt::CaseInsensitive) == 0
                   && (i == 0 || !sql.at(i - 1).isLetterOrNumber())) {
            int j = i + 5;
            // Both words have to stand alone: "ORDERS" fails here and "ORDER BYTES" at the check
            // after BY.
            if (j >= n || !sql.at(j).isSpace()) continue;
            while (j < n && sql.at(j).isSpace()) ++j;
            if (sql.mid(j, 2).compare(QLatin1String("BY"), Qt::CaseInsensitive) != 0) continue;
            j += 2;
            if (j < n && !sql.at(j).isSpace()) continue;
            // The scan goes on after a find, so a later ORDER BY at the top level overwrites this
            // one.
            found.start = i;
            found.itemsFrom = j;
        }
    }
    return found;
}

} // namespace

struct QueryListModel::Private {
    lists::ListDataSet source;
    db::Query* query = nullptr;
    // Turns null when the dataset is destroyed. The code then takes the query branches, finds
    // query null as well and shows nothing.
    QPointer<data::MemDataSet> client;
    QList<Column> given;
    QList<Column> shown;           // given, or every field
    QList<int> fieldIdx;           // per shown column
    QList<QlmCell> cells;
    QList<TD1::FieldFormat> formats;   // per shown column
    QList<bool> dateOnly;          // a DateTime column whose format shows no time
    QList<core::NumberFormat> numbers;    // per shown column with a numeric display format
    // The count the view has been told. It changes only between the model's begin and end calls,
    // otherwise the view's indexes go stale.
    int rows = 0;
    int chunk = 100;
    // Set while requery opens the query, so that the open hook does not reload this model halfway.
    bool inRequery = false;
    QHash<QString, QColor> columnColors;   // upper-case field → background
    QSet<QString> multiline;
    QColor multilineBack, multilineText;
    QHash<QString, bool> sortMarkers;      // upper-case field → descending
    // The keys of sortMarkers in sort order, which the hash does not keep; the header numbers come
    // from it.
    QList<QString> sortOrder;
    QSet<QString> boldTitles;
    QHash<QString, std::function<QString(int, const QString&)>> shownTexts;   // upper-case field

    // What a cell shows: the display format applied (cell reads a query's field or an
    // in-memory value the same way).
    template <class Cell> QString cellText(int column, const Cell& field) const;
};

// Expects a value that is not null and a column inside the per-column lists; displayText checks
// both before calling.
template <class Cell> QString QueryListModel::Private::cellText(int column, const Cell& field) const
{
    const TD1::FieldFormat& format = formats[column];
    switch (cells[column]) {
    case QlmCell::Text:
    case QlmCell::TextBlob:
        return field.asString();
    case QlmCell::Integer:
        if (numbers[column].isValid()) return numbers[column].format(double(field.asInt64()));
        return QString::number(field.asInt64());
    case QlmCell::Float:
        if (numbers[column].isValid()) return numbers[column].format(field.asFloat());
        return TD1::FieldDisplayText(format, QVariant(field.asFloat()));
    case QlmCell::Boolean:
        if (numbers[column].isValid()) return numbers[column].format(field.asBoolean() ? 1.0 : 0.0);
        return TD1::FieldDisplayText(format, QVariant(field.asBoolean()));
    case QlmCell::Date:
    case QlmCell::DateTime: {
        // A column known to show no time never asks for one, so a stored time of day is dropped
        // here.
        if (dateOnly[column]) {
            if (format.displayFormat.isEmpty()) return qlmDateText(field.asDate());
            // A UTC value costs no time-zone look-up; the format reads only its parts.
            return core::FormatDateTimeText(format.displayFormat, QDateTime(field.asDate(), QTime(0, 0), Qt::UTC));
        }
        if (!format.displayFormat.isEmpty()) return TD1::FieldDisplayText(format, QVariant(field.asDateTime()));
        // As the platform shows a date and time: the time only when there is one.
        QString s = qlmDateText(field.asDate());
        const QTime time = field.asTime();
        // Milliseconds count too: half a second past midnight is shown as 00:00:00 and not left
        // out.
        if (time.msecsSinceStartOfDay() != 0) {
            s += u' ';
            qlmAppendTime(s, time);
        }
        return s;
    }
    case QlmCell::Time: {
        QString s;
        qlmAppendTime(s, field.asTime());
        return s;
    }
    case QlmCell::Blob:
        return QStringLiteral("(BLOB)");
    case QlmCell::None:
        break;
    }
    return field.asString();
}

QueryListModel::QueryListModel(db::Query* query, QObject* parent)
    : QueryListModel(lists::ListDataSet(query), parent)
{
}

QueryListModel::QueryListModel(data::MemDataSet* dataSet, QObject* parent)
    : QueryListModel(lists::ListDataSet(dataSet), parent)
{
}

QueryListModel::QueryListModel(const lists::ListDataSet& source, QObject* parent)
    : QAbstractTableModel(parent), d(std::make_unique<Private>())
{
    d->source = source;
    d->query = source.query();
    d->client = source.clientDataSet();
    if (d->query) {
        // The destructor takes this pair out under the same key. The hook set below captures
        // nothing, so it does not depend on this model staying alive.
        qlmRegistry().insert(d->query, this);
        // Every list query the session opens reports here, so the grid follows a re-open
        // the host made without telling the panel.
        if (D1) D1->SetAfterOpenHook([](db::Query& opened) { QueryListModel::notifyQueryOpened(&opened); });
    }
    // QPointers are already null when destroyed is emitted, so the reload it triggers sees no
    // dataset and clears the rows.
    if (data::MemDataSet* ds = d->client) {
        // Its session may re-open its tables: the list is then empty until set up anew.
        connect(ds, &QObject::destroyed, this, &QueryListModel::reload);
        connect(ds, &data::MemDataSet::rowsReset, this, &QueryListModel::reload);
        connect(ds, &data::MemDataSet::structureChanged, this, &QueryListModel::reload);
        connect(ds, &data::MemDataSet::rowInserted, this, [this](int row) {
            // row == d->rows is an append and valid. Anything beyond means the two counts have
            // drifted apart, and only a full reload brings them together.
            if (row < 0 || row > d->rows) return reload();
            beginInsertRows(QModelIndex(), row, row);
            ++d->rows;
            endInsertRows();
        });
        connect(ds, &data::MemDataSet::rowRemoved, this, [this](int row) {
            if (row < 0 || row >= d->rows) return reload();
            beginRemoveRows(QModelIndex(), row, row);
            --d->rows;
            endRemoveRows();
        });
        // Without shown columns there is no cell index to report, hence the check before the
        // signal.
        const auto rowChanged = [this](int row) {
            if (row >= 0 && row < d->rows && !d->shown.isEmpty())
                Q_EMIT dataChanged(index(row, 0), index(row, int(d->shown.size()) - 1));
        };
        connect(ds, &data::MemDataSet::rowChanged, this, rowChanged);
        // What is typed into the current row shows as it is typed.
        connect(ds, &data::MemDataSet::dataChanged, this, [this, rowChanged] { rowChanged(d->client->recNo()); });
    }
    reload();
}

QueryListModel::~QueryListModel()
{
    // Removes this one pair; other models of the same query stay registered.
    if (d->query) qlmRegistry().remove(d->query, this);
}

db::Query* QueryListModel::query() const { return d->query; }
data::MemDataSet* QueryListModel::clientDataSet() const { return d->client; }
const lists::ListDataSet& QueryListModel::source() const { return d->source; }

void QueryListModel::notifyQueryOpened(const db::Query* query)
{
    // A copy of the list, so entries added to the registry during a reload do not disturb the
    // loop. A model in its own requery is left out because it reloads itself once the cursor is
    // set.
    const QList<QueryListModel*> models = qlmRegistry().values(query);
    for (QueryListModel* model : models)
        if (!model->d->inRequery) model->reload();
}

void QueryListModel::setColumns(const QList<Column>& columns)
{
    // The reset has to enclose resolveColumns, which may change the number of columns. An empty
    // list brings back all fields of the source.
    beginResetModel();
    d->given = columns;
    resolveColumns();
    endResetModel();
}

const QList<QueryListModel::Column>& QueryListModel::columns() const { return d->shown; }

int QueryListModel::fieldOfColumn(int column) const
{
    return column >= 0 && column < d->fieldIdx.size() ? d->fieldIdx[column] : -1;
}

int QueryListModel::columnOfField(const QString& field) const
{
    // Of several columns with one name the first is returned.
    for (int i = 0; i < d->shown.size(); ++i)
        if (d->shown[i].field.compare(field, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// At least 1, since a chunk of 0 would have fetchMore ask for nothing while canFetchMore goes on
// promising rows.
void QueryListModel::setFetchChunk(int rows) { d->chunk = qMax(1, rows); }
int QueryListModel::fetchChunk() const { return d->chunk; }

// Call it only inside a model reset, as setColumns and reload do: the column count and the
// per-column lists change together here.
void QueryListModel::resolveColumns()
{
    db::Query* q = d->query;
    const bool open = d->source.isOpen();
    d->shown = d->given;
    // Every field shown is shown by its place: a statement may give two columns one name
    // (two COUNTs, two SUMs), and each keeps its own values.
    const bool everyField = d->shown.isEmpty() && open;
    if (everyField)
        for (int i = 0; i < d->source.fieldCount(); ++i) d->shown.push_back(Column{d->source.fieldName(i), QString(), 0});
    const int n = int(d->shown.size());
    // The lists get their full length and neutral entries first, so a closed source or an unknown
    // field still leaves each column with index -1 and blank cells.
    d->fieldIdx = QList<int>(n, -1);
    d->cells = QList<QlmCell>(n, QlmCell::None);
    d->formats = QList<TD1::FieldFormat>(n);
    d->dateOnly = QList<bool>(n, false);
    d->numbers = QList<core::NumberFormat>(n);
    if (!open) return;
    if (d->client) {
        for (int c = 0; c < n; ++c) {
            const int f = everyField ? c : d->client->fieldIndex(d->shown[c].field);
            d->fieldIdx[c] = f;
            if (f < 0) continue;
            const data::FieldDef& def = d->client->fieldDefs().at(f);
            d->cells[c] = qlmCellOf(def.kind);
            d->formats[c] = qlmFormatOf(def);
            const QString& format = d->formats[c].displayFormat;
            // With the format "dd.mm.yyyy" a DateTime column is date only; with an empty format it
            // is not, and a time other than midnight shows. The flag may also be set for a number
            // with a format, but cellText reads it for dates alone.
            d->dateOnly[c] = def.kind == data::FieldKind::Date || (!format.isEmpty() && !qlmFormatShowsTime(format));
            const QlmCell cell = d->cells[c];
            if (!format.isEmpty() && (cell == QlmCell::Integer || cell == QlmCell::Float || cell == QlmCell::Boolean))
                d->numbers[c] = core::NumberFormat(format);
        }
        return;
    }
    // The source is open and is not an in-memory one, so q cannot be null from here on.
    for (int c = 0; c < n; ++c) {
        const int f = everyField ? c : q->fieldIndex(d->shown[c].field);
        d->fieldIdx[c] = f;
        if (f < 0) continue;
        const db::Field field = q->field(f);
        const db::FieldType type = field.type();
        d->cells[c] = qlmCellOf(type);
        // The format is asked of TD1 by field name, where an in-memory field brings its own.
        d->formats[c] = TD1::FieldFormatOf(field.name(), qlmIsFloat(type));
        const QString& format = d->formats[c].displayFormat;
        d->dateOnly[c] = type == db::FieldType::Date || (!format.isEmpty() && !qlmFormatShowsTime(format));
        const QlmCell cell = d->cells[c];
        if (!format.isEmpty() && (cell == QlmCell::Integer || cell == QlmCell::Float || cell == QlmCell::Boolean))
            d->numbers[c] = core::NumberFormat(format);
    }
}

void QueryListModel::reload()
{
    // Columns and rows change inside one reset, so the view does not see new columns over old
    // rows.
    beginResetModel();
    resolveColumns();
    d->rows = 0;
    db::Query* q = d->query;
    if (d->client) d->rows = d->source.rowCount();
    // The first screen comes with the open; the rest as the view scrolls.
    if (q && q->isOpen()) {
        // Example: with a chunk of 100 and 30 rows fetched, 70 more are asked for; with 250
        // already fetched nothing is, and all 250 show.
        if (q->fetchedCount() < d->chunk && !q->allFetched()) q->fetchMore(d->chunk - q->fetchedCount());
        d->rows = q->fetchedCount();
    }
    endResetModel();
    // Comes after the reset has ended, so listeners may already read the new rows and columns.
    Q_EMIT reloaded();
}

void QueryListModel::syncRows()
{
    const int target = d->source.rowCount();
    // Growth is announced as rows added at the end, which keeps the selection and the scroll
    // position: from 100 to 250 the rows 100 to 249 are inserted. For a smaller count it is not
    // known which rows went, so the model is reset.
    if (target > d->rows) {
        beginInsertRows(QModelIndex(), d->rows, target - 1);
        d->rows = target;
        endInsertRows();
    } else if (target < d->rows) {
        beginResetModel();
        d->rows = target;
        endResetModel();
    }
}

void QueryListModel::fetchAll()
{
    d->source.fetchAll();
    syncRows();
}

bool QueryListModel::canFetchMore(const QModelIndex& parent) const
{
    if (parent.isValid() || !d->query || !d->query->isOpen()) return false;
    // The query may have fetched rows the view has not been told of, for instance when someone
    // else moved through it; these count as more rows too.
    return !d->query->allFetched() || d->query->fetchedCount() > d->rows;
}

void QueryListModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || !d->query || !d->query->isOpen()) return;
    // Rows already fetched but not shown are used first. With 100 shown and 180 fetched, the 80
    // are added without asking the query for more.
    if (d->query->fetchedCount() <= d->rows) d->query->fetchMore(d->chunk);
    syncRows();
}

int QueryListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : d->rows; }
int QueryListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(d->shown.size()); }

QString QueryListModel::displayText(int row, int column) const
{
    if (column < 0 || column >= d->fieldIdx.size() || row < 0) return {};
    const int f = d->fieldIdx[column];
    QString text;
    if (d->client) {
        // An unknown field (f is -1) or a row past the end gives an invalid variant, so neither
        // needs a check of its own here.
        const QVariant value = d->source.value(row, f);
        if (!value.isValid() || value.isNull()) return {};
        text = d->cellText(column, QlmValueCell{value});
    } else {
        db::Query* q = d->query;
        // A query closed or re-opened behind the model's back has fewer rows.
        if (!q || f < 0 || !q->isOpen() || row >= q->fetchedCount() || f >= q->fieldCount()) return {};
        const db::Field field = q->fieldAt(row, f);
        if (field.isNull()) return {};
        text = d->cellText(column, field);
    }
    // Null cells have returned before this point, so the replacement is called only for cells with
    // a value, and it gets the formatted text, not the stored value.
    if (!d->shownTexts.isEmpty())
        if (const auto it = d->shownTexts.constFind(d->shown[column].field.toUpper()); it != d->shownTexts.cend())
            return it.value()(row, text);
    return text;
}

void QueryListModel::setShownText(const QString& field, std::function<QString(const QString&)> shown)
{
    // An empty function has to be passed on as empty. Wrapped in the lambda below it would count
    // as set and throw std::bad_function_call when a cell is drawn.
    if (!shown) {
        setShownText(field, std::function<QString(int, const QString&)>());
        return;
    }
    setShownText(field, std::function<QString(int, const QString&)>(
                            [shown = std::move(shown)](int, const QString& text) { return shown(text); }));
}

void QueryListModel::setShownText(const QString& field, std::function<QString(int row, const QString&)> shown)
{
    if (shown) d->shownTexts.insert(field.toUpper(), std::move(shown));
    else d->shownTexts.remove(field.toUpper());
    // The field is not looked up among the columns; the whole table is reported as changed.
    if (rowCount() > 0) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void QueryListModel::showTableCaptions(const QString& field)
{
    setShownText(field, [](const QString& table) { return core::TableCaption(table.trimmed()); });
}

QStringList QueryListModel::valueSamples(int column) const
{
    if (column < 0 || column >= d->cells.size()) return {};
    QStringList samples;
    switch (d->cells[column]) {
    case QlmCell::Date:
    case QlmCell::DateTime:
    case QlmCell::Time: {
        // A date as wide as dates get (two-digit day and month); a time of day where the
        // column's format always shows one.
        const QVariant sample(QDateTime(QDate(2026, 12, 28), QTime(0, 0)));
        // Midnight adds no time to a date without a format, so this sample is then "28.12.2026";
        // rows that do have a time make their own, longer sample below. A Time column gives
        // "00:00:00".
        samples << d->cellText(column, QlmValueCell{sample});
        break;
    }
    case QlmCell::Integer:
    case QlmCell::Float:
    case QlmCell::Text:
        break;
    // Booleans, memos and blobs give no samples at all, so the caller gets an empty list for them.
    default:
        return {};
    }
    // Numbers differ by their digits, dates by a time of day: the longest text of the first
    // rows stands for the column. A short text (a user's name, a code, a state) is shown
    // whole; a longer one is a name or a note that the column's own width cuts by design.
    constexpr int kSampleRows = 200;
    // Applies to text columns alone: 24 characters still count as short and 25 do not. Numbers and
    // dates are measured at any length.
    constexpr int kShortText = 24;
    const bool text = d->cells[column] == QlmCell::Text;
    QString widest;
    for (int row = 0; row < qMin(d->rows, kSampleRows); ++row) {
        const QString shown = displayText(row, column);
        if (text && shown.size() > kShortText) continue;
        // Length is counted in characters, not pixels, and of equally long texts the first one
        // stays.
        if (shown.size() > widest.size()) widest = shown;
    }
    if (!widest.isEmpty()) samples << widest;
    return samples;
}

QVariant QueryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= d->rows || index.column() >= d->shown.size()) return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    // The hint repeats the cell's text, so a value cut by its column can still be read whole.
    case Qt::ToolTipRole:
        return displayText(index.row(), column);
    case Qt::TextAlignmentRole: {
        Qt::Alignment h = Qt::AlignLeft;
        switch (d->formats[column].align) {
        case TD1::FieldFormat::Align::Left: h = Qt::AlignLeft; break;
        case TD1::FieldFormat::Align::Right: h = Qt::AlignRight; break;
        case TD1::FieldFormat::Align::Center: h = Qt::AlignHCenter; break;
        // Where the format leaves the alignment open, integers and floats go right and the rest
        // stays left.
        case TD1::FieldFormat::Align::Unchanged:
            if (d->cells[column] == QlmCell::Integer || d->cells[column] == QlmCell::Float) h = Qt::AlignRight;
            break;
        }
        return QVariant::fromValue(h | (isMultiline(column) ? Qt::AlignTop : Qt::AlignVCenter));
    }
    case Qt::BackgroundRole: {
        // A colour set for the column itself wins over the common background of the multiline
        // columns.
        const QString key = d->shown[column].field.toUpper();
        const auto it = d->columnColors.constFind(key);
        if (it != d->columnColors.cend()) return it.value();
        if (d->multiline.contains(key) && d->multilineBack.isValid()) return d->multilineBack;
        return {};
    }
    case Qt::ForegroundRole:
        if (isMultiline(column) && d->multilineText.isValid()) return d->multilineText;
        return {};
    default:
        return {};
    }
}

QVariant QueryListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) {
        // The base class would put row numbers here; the list shows none.
        if (role == Qt::DisplayRole) return {};
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (section < 0 || section >= d->shown.size()) return {};
    const Column& c = d->shown[section];
    const QString key = c.field.toUpper();
    switch (role) {
    case Qt::DisplayRole: {
        QString title = c.title.isEmpty() ? c.field : c.title;
        // A "|" in a title is a line break in the header; the hint below puts a blank there.
        title.replace(u'|', u'\n');
        const auto it = d->sortMarkers.constFind(key);
        if (it != d->sortMarkers.cend()) {
            title += it.value() ? QStringLiteral(" ▼") : QStringLiteral(" ▲");
            // Place numbers appear only with two or more sort fields. NAME descending then SUM
            // ascending show as "NAME ▼1" and "SUM ▲2"; NAME alone shows as "NAME ▼".
            if (d->sortMarkers.size() > 1) title += QString::number(d->sortOrder.indexOf(key) + 1);
        }
        return title;
    }
    case Qt::ToolTipRole:
        return c.title.isEmpty() ? c.field : QString(c.title).replace(u'|', u' ');
    case Qt::FontRole:
        if (d->boldTitles.contains(key)) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags QueryListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    // There is no editable flag, so a view cannot start editing a cell through this model.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QString QueryListModel::formatNumber(const QString& format, double value)
{
    // Builds a NumberFormat from the text on each call; the cells use the ones resolveColumns
    // keeps in d->numbers.
    return core::NumberFormat(format).format(value);
}

// --- looks ---------------------------------------------------------------------------------

void QueryListModel::setColumnsColor(const QStringList& fields, const QColor& color)
{
    // Colours add up over several calls: a field named again takes the new colour, the others keep
    // theirs.
    for (const QString& f : fields) d->columnColors.insert(f.toUpper(), color);
    if (!d->shown.isEmpty() && d->rows > 0) Q_EMIT dataChanged(index(0, 0), index(d->rows - 1, int(d->shown.size()) - 1));
}

void QueryListModel::setMultilineColumns(const QStringList& fields, const QColor& background, const QColor& text)
{
    // The fields add up over calls, but the two colours are shared by all multiline columns and
    // are replaced each time.
    for (const QString& f : fields) d->multiline.insert(f.toUpper());
    d->multilineBack = background;
    d->multilineText = text;
    if (!d->shown.isEmpty() && d->rows > 0) Q_EMIT dataChanged(index(0, 0), index(d->rows - 1, int(d->shown.size()) - 1));
}

bool QueryListModel::isMultiline(int column) const
{
    return column >= 0 && column < d->shown.size() && d->multiline.contains(d->shown[column].field.toUpper());
}

void QueryListModel::setSortMarkers(const QList<QPair<QString, bool>>& markers)
{
    d->sortMarkers.clear();
    d->sortOrder.clear();
    for (const auto& [field, descending] : markers) {
        const QString key = field.toUpper();
        // A field named twice keeps its first place and direction, so the numbers in the header
        // have no gaps.
        if (d->sortMarkers.contains(key)) continue;
        d->sortMarkers.insert(key, descending);
        d->sortOrder.push_back(key);
    }
    if (!d->shown.isEmpty()) Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(d->shown.size()) - 1);
}

void QueryListModel::setBoldTitles(const QStringList& fields)
{
    // Unlike the colours, the bold titles are replaced as a whole by each call.
    d->boldTitles.clear();
    for (const QString& f : fields) d->boldTitles.insert(f.toUpper());
    if (!d->shown.isEmpty()) Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(d->shown.size()) - 1);
}

// --- sorting ---------------------------------------------------------------------------------

QString QueryListModel::sqlWithoutOrderBy(const QString& sql)
{
    const QlmSortItem found = qlmFindOrderBy(sql);
    if (found.start < 0) return sql;
    // Cuts from ORDER BY to the end of the text, then the white space before it: "SELECT A FROM T
    // ORDER BY A" gives "SELECT A FROM T".
    QString head = sql.left(found.start);
    while (!head.isEmpty() && head.back().isSpace()) head.chop(1);
    return head;
}

QStringList QueryListModel::orderByItems(const QString& sql)
{
    const QlmSortItem found = qlmFindOrderBy(sql);
    if (found.start < 0) return {};
    const QString tail = sql.mid(found.itemsFrom);
    QStringList items;
    int depth = 0;
    int from = 0;
    QChar quote;
    // Runs one step past the end, where a made-up comma closes the last item. " NAME, COALESCE(A,
    // B) DESC" gives "NAME" and "COALESCE(A, B) DESC", because the comma inside the brackets
    // stands at depth 1.
    for (int i = 0; i <= tail.size(); ++i) {
        const QChar c = i < tail.size() ? tail.at(i) : QChar(u',');
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') quote = c;
        else if (c == u'(') ++depth;
        else if (c == u')') --depth;
        else if (c == u',' && depth == 0) {
            const QString item = tail.mid(from, i - from).trimmed();
            if (!item.isEmpty()) items << item;
            from = i + 1;
        }
    }
    return items;
}

QString QueryListModel::orderItemColumn(const QString& item)
{
    // Strips an optional collation and then an optional direction, short or long: "T.NAME COLLATE
    // X DESC" and "T.NAME DESCENDING" both give "T.NAME".
    static const QRegularExpression tail(QStringLiteral("(\\s+COLLATE\\s+\\w+)?(\\s+(ASC|DESC)(ENDING)?)?\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString column = item;
    column.remove(tail);
    return column.trimmed();
}

QString QueryListModel::sqlWithOrderBy(const QString& sql, const QStringList& keys, const QList<bool>& descending,
                                       const QList<bool>& byName)
{
    QString text = sqlWithoutOrderBy(sql);
    // No keys means no sort: the statement comes back without the ORDER BY it had.
    if (keys.isEmpty()) return text;
    text += QStringLiteral(" ORDER BY ");
    for (int i = 0; i < keys.size(); ++i) {
        if (i) text += QStringLiteral(", ");
        text += TD1::ColumnSqlExpression(keys[i]);
        // SQL wants the collation before the direction, so the order of these two lines matters.
        // Either list may be shorter than keys; the missing entries mean no collation and
        // ascending.
        if (i < byName.size() && byName[i]) text += QStringLiteral(" COLLATE ") + db::kNameCollation;
        if (i < descending.size() && descending[i]) text += QStringLiteral(" DESC");
    }
    return text;
}

void QueryListModel::requery(const QString& sql)
{
    db::Query* q = d->query;
    if (!q) return;
    if (!D1) throw std::logic_error("QueryListModel::requery without a session");
    QStringList names;
    QVariantList values;
    // The parameters are read out before the query is opened with the new text. Those that are
    // null are left out and not passed on.
    for (const QString& name : q->paramNames()) {
        const QVariant value = q->param(name);
        if (value.isNull()) continue;
        names << name;
        values << value;
    }
    // Opening reports back through notifyQueryOpened. The flag keeps this model out of that round,
    // while other models of the same query still reload there.
    d->inRequery = true;
    try {
        D1->OpenQuerySqlVar(*q, sql, true, {}, {}, 0, QString(), values, names);
    } catch (...) {
        d->inRequery = false;
        // The view has to follow whatever state the failed open left the query in, so the model is
        // reloaded before the error goes on to the caller.
        reload();
        throw;
    }
    d->inRequery = false;
    // The cursor is put on the first row before reload, so listeners of reloaded find it there.
    if (q->isOpen()) q->first();
    reload();
}
