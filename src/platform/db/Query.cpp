/*
 * Runs statements on the Firebird client and gives their rows as typed values. Named parameters
 * become slots when the text is set; prepare() reads the statement's input and output layout, and
 * exec() fills the input message from the slots and opens a cursor or executes. Each fetched row
 * is packed from the engine's message into a row store, where it stays until the query is closed,
 * so moving back needs no server. A Field holds only a query, a column and perhaps a row, and
 * decodes the stored bytes when asked; blob contents are the exception and are read from the
 * server then.
 */
#include "platform/db/Query.h"
#include "platform/db/Codec1251.h"
#include "platform/db/ColumnCaption.h"
#include "platform/db/Impl_p.h"
#include "platform/db/ServerWatch_p.h"
#include "platform/text/DecimalText.h"

#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ibase.h>
#include <new>
#include <sys/mman.h>

namespace db {

namespace {

constexpr unsigned kOctets = 1;  // character set of binary text

// Firebird dates count days from 17 Nov 1858; times count 1/10000 s.
const qint64 kFbEpochJd = QDate(1858, 11, 17).toJulianDay();

// Day 0 is the epoch itself and day 15018 is 30 Dec 1899; days before the epoch are negative.
QDate fbDecodeDate(ISC_DATE d) { return QDate::fromJulianDay(kFbEpochJd + d); }
// Ten engine units make a millisecond, so 36000000 is 01:00; what is finer than a millisecond is
// dropped.
QTime fbDecodeTime(ISC_TIME t) { return QTime::fromMSecsSinceStartOfDay(static_cast<int>(t / 10)); }
ISC_DATE fbEncodeDate(const QDate& d) { return static_cast<ISC_DATE>(d.toJulianDay() - kFbEpochJd); }
ISC_TIME fbEncodeTime(const QTime& t) { return static_cast<ISC_TIME>(t.msecsSinceStartOfDay()) * 10; }

// A whole-number type with a scale is a decimal: a NUMERIC(9,2) arrives as SQL_LONG with scale -2
// and becomes Numeric, not Integer.
FieldType fbFieldType(unsigned type, int subType, int scale)
{
    switch (type) {
    case SQL_TEXT: case SQL_VARYING: return FieldType::String;
    case SQL_SHORT: return scale ? FieldType::Numeric : FieldType::SmallInt;
    case SQL_LONG: return scale ? FieldType::Numeric : FieldType::Integer;
    case SQL_INT64: return scale ? FieldType::Numeric : FieldType::BigInt;
    case SQL_FLOAT: return FieldType::Float;
    case SQL_DOUBLE: case SQL_D_FLOAT: return FieldType::Double;
    case SQL_TIMESTAMP: return FieldType::DateTime;
    case SQL_TYPE_DATE: return FieldType::Date;
    case SQL_TYPE_TIME: return FieldType::Time;
    case SQL_BLOB: return subType == 1 ? FieldType::TextBlob : FieldType::Blob;
    case SQL_BOOLEAN: return FieldType::Boolean;
    default: return FieldType::Unknown;
    }
}

// Reads the layout of an input or an output message alike. The packed offsets stay 0 here;
// planPackedRow sets them for output columns.
std::vector<FbColumn> fbColumns(Firebird::IMessageMetadata* meta, fb::Status& st)
{
    std::vector<FbColumn> cols;
    const unsigned n = meta->getCount(&st);
    cols.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        FbColumn c;
        // Names are kept in upper case, and fieldIndex raises the name it is asked for, so letter
        // case does not matter.
        c.name = QString::fromUtf8(meta->getAlias(&st, i)).toUpper();
        // The lowest bit only says that the value may be null. Cleared, 449 becomes 448,
        // SQL_VARYING, and the type can be compared with the constants.
        c.type = meta->getType(&st, i) & ~1u;
        c.subType = meta->getSubType(&st, i);
        c.length = meta->getLength(&st, i);
        c.scale = meta->getScale(&st, i);
        c.charset = meta->getCharSet(&st, i);
        c.offset = meta->getOffset(&st, i);
        c.nullOffset = meta->getNullOffset(&st, i);
        c.fieldType = fbFieldType(c.type, c.subType, c.scale);
        cols.push_back(c);
    }
    return cols;
}

// Callers pass the negated scale, so a scale of -2 gives 100. The table spares the usual scales a
// call of std::pow.
double pow10(int n)
{
    static const double t[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    return (n >= 0 && n <= 18) ? t[n] : std::pow(10.0, n);
}

// Tells whether a value must be handed over as text: whatever is not a number, a boolean, a date,
// a time or bytes counts as text, so a type not listed goes the way of a string.
bool isTextVariant(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::SChar:
    case QMetaType::UChar: case QMetaType::Long: case QMetaType::ULong: case QMetaType::Double:
    case QMetaType::Float: case QMetaType::Bool: case QMetaType::QDate: case QMetaType::QDateTime:
    case QMetaType::QTime: case QMetaType::QByteArray:
        return false;
    default:
        return true;
    }
}

QString formatNumber(double v) { return platform::ShortestDecimalText(v); }

// A time of midnight is left out, so 5 March 2024 00:00:00 reads "05.03.2024". Text parameters and
// Field::asString both use this form.
QString formatDateTime(const QDateTime& dt)
{
    if (dt.time() == QTime(0, 0))
        return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
    return dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

[[noreturn]] void conversionError(const QString& text, const QString& what)
{
    throw DbError(QStringLiteral("'%1' не є правильним значенням (%2)").arg(text, what));
}

// The longest text the engine takes in one value (VARCHAR of one-byte characters).
constexpr unsigned kMaxTextBytes = 32765;

// A parameter as the user's messages name it: by the caption of the column it carries
// (the statements of the program name their parameters after their columns), else by
// its place.
QString paramSubject(const ParamSlot& s, unsigned position)
{
    return s.name.isEmpty() ? QStringLiteral("Параметр №%1").arg(position + 1)
                            : QStringLiteral("Поле «%1»").arg(ColumnCaption(s.name));
}

// Length and limit are counted in bytes, which are characters in WIN1251. The statement goes along
// in the error; its callers run before the statement is sent.
[[noreturn]] void textTooLong(const ParamSlot& s, unsigned position, qsizetype length, unsigned limit, const QString& sql)
{
    const QString whose = s.name.isEmpty() ? QStringLiteral("параметра №%1").arg(position + 1)
                                           : QStringLiteral("поля «%1»").arg(ColumnCaption(s.name));
    throw DbError(QStringLiteral("Текст для %1 задовгий: довжина %2, а вміщується не більше %3 символів.")
                      .arg(whose).arg(length).arg(limit),
                  {}, 0, sql);
}

// The text's length without the blanks at its end.
qsizetype lengthWithoutTrailingBlanks(const QByteArray& text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    return n;
}

} // namespace

// ---------------------------------------------------------------------------
// Statement text: ":NAME" parameters become "?" outside strings and comments.

void Query::Impl::parseSql(const QString& sql)
{
    // Built aside: a text the database cannot take leaves the statement as it was.
    std::vector<ParamSlot> slots;
    QHash<QString, int> slotIndex;
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    // Counts the question marks in their order in the text; that number is the parameter's index
    // in the engine's input message.
    unsigned position = 0;
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // A doubled quote stands for one quote inside the literal, so 'it''s :X' is copied
            // whole and :X in it is no parameter.
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            // For a literal that is not closed j reaches n; the minimum keeps the copy within the
            // text, and i then ends the loop.
            out += QStringView(sql).mid(i, std::min(j + 1, n) - i);
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // The line break itself is left to the next turn of the loop, which copies it as a
            // plain character.
            qsizetype j = sql.indexOf(u'\n', i);
            if (j < 0) j = n;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u':' && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == u'_')) {
            qsizetype j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_' || sql[j] == u'$')) ++j;
            // One name in any letter case is one slot: "A = :ID or B = :id" becomes "A = ? or B =
            // ?", with a single slot ID at positions 0 and 1.
            const QString name = sql.mid(i + 1, j - i - 1).toUpper();
            auto it = slotIndex.find(name);
            int s;
            if (it == slotIndex.end()) {
                s = static_cast<int>(slots.size());
                slots.push_back(ParamSlot{name, {}, {}, false, false});
                slotIndex.insert(name, s);
            } else {
                s = it.value();
            }
            slots[s].positions.push_back(position++);
            out += u'?';
            i = j;
        } else if (c == u'?') {
            // A positional parameter keeps its own unnamed slot.
            slots.push_back(ParamSlot{QString(), {position++}, {}, false, false});
            // The slot has no entry in slotIndex, so no name finds it, and setParam by index
            // refuses it too.
            out += c;
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    // The conversion can throw, so it stands before the first member is changed; the text, the
    // slots and the converted text must belong together.
    fbSql = toCp1251(out, QStringLiteral("Текст запиту"));
    this->sql = sql;
    this->slots = std::move(slots);
    this->slotIndex = std::move(slotIndex);
}

// Closes the cursor on the server and takes the query off its transaction's list. Errors of the
// close are swallowed, as this runs on clean-up paths as well. Rows already stored stay readable.
void Query::Impl::closeCursor()
{
    // Set even without a cursor, so that every fetching loop stops.
    fetchedAll = true;
    if (!rs) return;
    try {
        const ServerCall call(db);
        rs->close(&status);
    } catch (const Firebird::FbException&) {
        // A close that succeeds gives up the result set itself; after one that fails the reference
        // is still held here and has to be released.
        rs->release();
    }
    rs = nullptr;
    // Only an open cursor is registered with its transaction (which may be gone otherwise).
    auto& v = tr->impl()->cursors;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

// Asks the engine for the count put off by exec(). Once taken, the count stays in affected until
// the next exec().
void Query::Impl::takeAffected()
{
    if (!affectedPending) return;
    // Cleared before the call, so a question that fails is not asked again; affected then stays
    // -1.
    affectedPending = false;
    if (!stmt) return;
    const ServerCall call(db);
    try {
        affected = static_cast<qint64>(stmt->getAffectedRecords(&status));
    } catch (const Firebird::FbException& e) {
        throw call.error(e, sql);
    }
}

// Frees what prepare() and buildInput() obtained and can be called on a half-prepared statement.
// The slots and their values are kept, so the same text can be prepared again with its parameters.
void Query::Impl::releaseStatement()
{
    try {
        // The count has to be asked while the statement exists; this way rowsAffected() still
        // answers after unprepare().
        takeAffected();
    } catch (const DbError&) {
        // The statement goes all the same; its count is unknown.
    }
    closeCursor();
    active = false;
    // Without coerced parameters both pointers are the same object, which must be released only
    // once, as inMeta below.
    if (inMetaUsed && inMetaUsed != inMeta) inMetaUsed->release();
    inMetaUsed = nullptr;
    if (inMeta) inMeta->release();
    inMeta = nullptr;
    inNative.clear();
    if (outMeta) outMeta->release();
    outMeta = nullptr;
    if (stmt) {
        try {
            const ServerCall call(db);
            // As with the cursor, a successful free gives up the object, and a failed one leaves
            // the reference to be released.
            stmt->free(&status);
        } catch (const Firebird::FbException&) {
            stmt->release();
        }
        stmt = nullptr;
    }
    inShape.clear();
    inCols.clear();
}

// ---------------------------------------------------------------------------
// Row store. A long list's rows take hundreds of megabytes: past the first few blocks they
// go to blocks of whole huge pages, since faulting in that much memory page by page costs
// more than the engine's fetch itself.

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
// The size of the first block. Sizes then double: 16 KB, 32 KB and on to 1 MB come from malloc,
// and the eighth block, 2 MB, is the first one mapped.
constexpr size_t kFirstBlock = 16 * 1024;
} // namespace

RowStore::~RowStore()
{
    for (const Block& b : m_blocks) release(b);
}

// Returns a block of at least the given size or throws std::bad_alloc. The mapped field records
// how the block was made, which release() needs to give it back the same way.
RowStore::Block RowStore::allocate(size_t size)
{
    if (size < kHugePage) {
        void* p = std::malloc(size);
        if (!p) throw std::bad_alloc();
        return {static_cast<unsigned char*>(p), size, 0};
    }
    // Rounds up to whole huge pages: 2 MB stays 2 MB, one byte more becomes 4 MB. The block's size
    // is the rounded one, so rows can use all of it.
    size = (size + kHugePage - 1) & ~(kHugePage - 1);
    // Mapped with room to start on a huge page boundary; the rest is given back.
    const size_t mapped = size + kHugePage;
    void* m = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    auto* base = static_cast<unsigned char*>(m);
    // If the mapping starts 1 MB past a boundary, the aligned start is 1 MB further on; that
    // megabyte is unmapped before the block and the other one after it.
    auto* aligned = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(base) + kHugePage - 1) & ~(kHugePage - 1));
    if (aligned > base) ::munmap(base, static_cast<size_t>(aligned - base));
    const size_t after = mapped - static_cast<size_t>(aligned - base) - size;
    if (after) ::munmap(aligned + size, after);
    ::madvise(aligned, size, MADV_HUGEPAGE);   // a hint: without it the block is still good
    // Only the aligned piece is still mapped, so its size, not the size first asked of mmap, is
    // what release() unmaps.
    return {aligned, size, size};
}

void RowStore::release(const Block& block)
{
    if (block.mapped) ::munmap(block.data, block.mapped);
    else std::free(block.data);
}

// Hands out room from the current block by moving m_used on. Rows are not aligned, so their values
// have to be read and written by memcpy.
unsigned char* RowStore::append(size_t size)
{
    // A row is never split: one that does not fit in the rest of the block goes to the next. After
    // clear() both counters are 0, so the first block is filled again instead of being stepped
    // over.
    if (!m_blocks.empty() && m_used + size <= m_blocks[m_current].size) {
        unsigned char* p = m_blocks[m_current].data + m_used;
        m_used += size;
        return p;
    }
    // The next block: one kept from an earlier open, else a new one twice the last (up to
    // a huge page, then huge pages), and never smaller than the row.
    if (!m_blocks.empty() && m_used > 0) ++m_current;
    // A kept block at this point holds no row of the present open, so one too small can be
    // exchanged. The new block is made first: if that throws, the old one is still in place.
    if (m_current < m_blocks.size() && m_blocks[m_current].size < size) {
        const Block b = allocate(std::max(size, m_blocks[m_current].size));
        release(m_blocks[m_current]);
        m_blocks[m_current] = b;
    } else if (m_current >= m_blocks.size()) {
        // Half the first size stands in for a last block when there is none, so doubling it gives
        // kFirstBlock. A row wider than the doubled size gets a block of its own size.
        const size_t last = m_blocks.empty() ? kFirstBlock / 2 : m_blocks.back().size;
        m_blocks.push_back(allocate(std::max(size, std::min(last * 2, kHugePage))));
        m_current = m_blocks.size() - 1;
    }
    m_used = size;
    return m_blocks[m_current].data;
}

// A stored row is the message with each VARYING column's room replaced by the position of
// its text in the row's tail: the stretches between those rooms are copied as they are.
void Query::Impl::planPackedRow()
{
    // An INTEGER at 0, its null flag at 4, a VARCHAR(10) at 6 and its flag at 18 make a message of
    // 20 bytes. Bytes 0 to 5 stay, the text's position goes to 6, and the flag moves to 10:
    // packedFixed is 12. With the text "abc" the stored row takes 12 + 2 + 3 = 17 bytes.
    std::vector<FbColumn*> texts;
    for (FbColumn& c : cols)
        if (c.type == SQL_VARYING) texts.push_back(&c);
    // The stretches are found in one pass from left to right, which needs the texts by their place
    // in the message, not by their order in the SELECT.
    std::sort(texts.begin(), texts.end(), [](const FbColumn* a, const FbColumn* b) { return a->offset < b->offset; });
    packedCopies.clear();
    packedTexts.clear();
    unsigned from = 0, to = 0;
    for (FbColumn* t : texts) {
        if (t->offset > from) packedCopies.push_back({from, to, t->offset - from});
        to += t->offset - from;
        // The column's own slot in the fixed part; storeMessage writes there where the text
        // begins, and Impl::value follows it.
        t->packedOffset = to;
        packedTexts.push_back({t->offset, t->nullOffset, to});
        to += sizeof(unsigned);
        // Steps over the text's room in the message: its two-byte length and its full declared
        // length.
        from = t->offset + sizeof(unsigned short) + t->length;
    }
    if (rowLen > from) packedCopies.push_back({from, to, rowLen - from});
    packedFixed = to + (rowLen > from ? rowLen - from : 0);
    // Every other value and every null flag moves with the stretch it lies in.
    const auto packed = [this](unsigned offset) {
        // Finds the stretch an offset lies in and shifts the offset with it: in a stretch moved
        // from 18 to 10, offset 19 becomes 11.
        for (const PackedCopy& c : packedCopies)
            if (offset >= c.from && offset < c.from + c.length) return c.to + (offset - c.from);
        return 0u;
    };
    for (FbColumn& c : cols) {
        c.packedNullOffset = packed(c.nullOffset);
        if (c.type != SQL_VARYING) c.packedOffset = packed(c.offset);
    }
    // The engine writes a whole message on each fetch, so the buffer must be as long as the
    // engine's layout, not the packed one.
    message.assign(rowLen, 0);
}

// Measures the texts first, as the store needs the row's full size at once, then copies the fixed
// stretches and lays the texts one after another behind them.
void Query::Impl::storeMessage()
{
    const unsigned char* m = message.data();
    const auto textLength = [m](const PackedText& t) -> unsigned short {
        short null;
        std::memcpy(&null, m + t.nullOffset, sizeof null);
        // A null text is stored with length 0, as its room in the message carries no value. The
        // flag itself is copied with the fixed part.
        if (null) return 0;
        unsigned short n;
        std::memcpy(&n, m + t.offset, sizeof n);
        return n;
    };
    size_t size = packedFixed;
    for (const PackedText& t : packedTexts) size += sizeof(unsigned short) + textLength(t);
    unsigned char* p = rows.append(size);
    for (const PackedCopy& c : packedCopies) std::memcpy(p + c.to, m + c.from, c.length);
    unsigned tail = packedFixed;
    for (const PackedText& t : packedTexts) {
        // The position is counted from the row's own start, and the text's length stands before
        // its bytes there.
        std::memcpy(p + t.slot, &tail, sizeof tail);
        const unsigned short n = textLength(t);
        std::memcpy(p + tail, &n, sizeof n);
        std::memcpy(p + tail + sizeof n, m + t.offset + sizeof n, n);
        tail += sizeof n + n;
    }
    // rowStart and rowCount grow together; a row's number is its index here.
    rowStart.push_back(p);
    ++rowCount;
}

// The stored addresses go together with the rows: the store hands the same memory out again on the
// next append.
void Query::Impl::clearRows()
{
    rowCount = 0;
    rows.clear();
    rowStart.clear();
}

// Brings one more row from the server into the store without moving the current position. False
// means that there are no more rows, and the cursor is closed by then; a failure throws.
bool Query::Impl::fetchOne()
{
    if (!rs) {
        fetchedAll = true;
        return false;
    }
    {
        const ServerCall call(db);
        try {
            if (rs->fetchNext(&status, message.data()) == Firebird::IStatus::RESULT_OK) {
                storeMessage();
                return true;
            }
        } catch (const Firebird::FbException& e) {
            throw call.error(e, sql);
        }
    }
    // The cursor is closed as soon as the rows end, not when the query is closed, so a query read
    // to its end holds nothing open on the server.
    closeCursor();
    return false;
}

// ---------------------------------------------------------------------------

Query::Query(Database& database, Transaction& transaction) : d(std::make_unique<Impl>())
{
    // The query is entered in the database's list by its private part and takes itself off in the
    // destructor. The database and the transaction are only pointed at, not owned.
    d->db = database.impl();
    d->dbOwner = &database;
    d->tr = &transaction;
    d->db->queries.push_back(d.get());
}

Query::~Query()
{
    // With db null there is no database to release the statement on or to be taken off from.
    if (d->db) {
        d->releaseStatement();
        auto& v = d->db->queries;
        v.erase(std::remove(v.begin(), v.end(), d.get()), v.end());
    }
}

Database& Query::database() const { return *d->dbOwner; }
Transaction& Query::transaction() const { return *d->tr; }

void Query::setTransaction(Transaction& transaction)
{
    // Closing comes first, because closeCursor() looks for the query in the list of the
    // transaction it still points to. The prepared statement is kept.
    close();
    d->tr = &transaction;
}

void Query::setSql(const QString& sql)
{
    // The same text that is already prepared keeps its statement and its parameter values; only
    // the rows go.
    if (sql == d->sql && d->stmt) {
        close();
        return;
    }
    // The old statement is freed before the new text is parsed. If parsing throws, the old text
    // and slots remain, no longer prepared, and the next exec() prepares them again.
    unprepare();
    d->parseSql(sql);
}

const QString& Query::sql() const { return d->sql; }
QString Query::objectName() const { return d->name; }
void Query::setObjectName(const QString& name) { d->name = name; }
bool Query::isPrepared() const { return d->stmt != nullptr; }

// Prepares the text and reads both layouts; exec() calls it, so a caller needs it only to see the
// columns beforehand. It starts the transaction if none runs, as the engine prepares within one.
void Query::prepare()
{
    if (d->stmt) return;
    if (!d->db || !d->db->att) throw DbError(QStringLiteral("База даних не відкрита"), {}, 0, d->sql);
    if (!d->tr->inTransaction()) d->tr->start();
    const ServerCall call(d->db);
    try {
        // The flag has the metadata brought along with the prepare, so the calls below need not
        // each go to the server for it.
        d->stmt = d->db->att->prepare(&d->status, d->tr->impl()->tra, d->fbSql.size(), d->fbSql.constData(), 1,
                                      Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        d->stmtType = d->stmt->getType(&d->status);
        d->inMeta = d->stmt->getInputMetadata(&d->status);
        d->inNative = fbColumns(d->inMeta, d->status);
        d->outMeta = d->stmt->getOutputMetadata(&d->status);
        d->cols = fbColumns(d->outMeta, d->status);
        d->rowLen = d->outMeta->getMessageLength(&d->status);
        d->planPackedRow();
    } catch (const Firebird::FbException& e) {
        // Drops what was obtained before the failure, so isPrepared() is false afterwards and a
        // later try begins anew.
        d->releaseStatement();
        throw call.error(e, d->sql);
    }
    // When two columns share a name, the first one has it: in a join that selects two columns ID,
    // field("ID") is the first, and the second is reached by its index.
    d->colIndex.clear();
    for (int i = 0; i < static_cast<int>(d->cols.size()); ++i)
        if (!d->colIndex.contains(d->cols[i].name)) d->colIndex.insert(d->cols[i].name, i);
}

void Query::unprepare()
{
    close();
    d->releaseStatement();
}

// Gives the slot's index or -1. The upper-case copy is made only when the name as written is not
// found.
static int queryFindSlot(const QHash<QString, int>& index, const QString& name)
{
    auto it = index.find(name);  // names are usually written in upper case already
    if (it == index.end()) it = index.find(name.toUpper());
    return it == index.end() ? -1 : it.value();
}

bool Query::hasParam(const QString& name) const { return queryFindSlot(d->slotIndex, name) >= 0; }

QStringList Query::paramNames() const
{
    // Names come in the order of their first appearance, one per slot however often the text
    // repeats it; the unnamed question marks are left out.
    QStringList names;
    for (const auto& s : d->slots)
        if (!s.name.isEmpty()) names << s.name;
    return names;
}

// Stores the value for every place where the name stands; it is converted and checked only by
// buildInput(). An unknown name throws.
void Query::setParam(const QString& name, const QVariant& value)
{
    const int i = queryFindSlot(d->slotIndex, name);
    if (i < 0) throw DbError(QStringLiteral("Параметр ") + name + QStringLiteral(" не знайдено"), {}, 0, d->sql);
    auto& s = d->slots[i];
    s.value = value;
    s.isSet = true;
    // Undoes an earlier setParamBlob, so that a text set now is converted as text again.
    s.blobBytes = false;
}

// The index can be kept and used with setParam(int) to save the search; it holds until another
// text is set.
int Query::paramIndex(const QString& name) const { return queryFindSlot(d->slotIndex, name); }

void Query::setParam(int index, const QVariant& value)
{
    // Besides an index out of range this refuses the slot of a plain question mark, which has no
    // name.
    if (index < 0 || index >= static_cast<int>(d->slots.size()) || d->slots[index].name.isEmpty())
        throw DbError(QStringLiteral("Параметр №") + QString::number(index + 1) + QStringLiteral(" не знайдено"), {}, 0, d->sql);
    auto& s = d->slots[index];
    s.value = value;
    s.isSet = true;
    s.blobBytes = false;
}

void Query::setParamNull(const QString& name) { setParam(name, QVariant()); }

void Query::setParamBlob(const QString& name, const QByteArray& bytes)
{
    // In this order, because setParam clears the flag set after it. It also throws for an unknown
    // name, so the second search finds its slot.
    setParam(name, bytes);
    d->slots[queryFindSlot(d->slotIndex, name)].blobBytes = true;
}

QVariant Query::param(const QString& name) const
{
    // Unlike setParam, an unknown name is no error here and gives an invalid value.
    const int i = queryFindSlot(d->slotIndex, name);
    return i < 0 ? QVariant() : d->slots[i].value;
}

// Cleared parameters go to the server as null, since buildInput() treats a value that was not set
// and a null alike.
void Query::clearParams()
{
    for (auto& s : d->slots) {
        s.value = QVariant();
        s.isSet = false;
        s.blobBytes = false;
    }
}

// Builds the input message. Every text is converted and measured before anything is
// sent (a blob included), so a value the database cannot take stops the statement
// before it writes: a character outside WIN1251, or text longer than the parameter
// (the server describes a parameter by the column it is stored in or compared with,
// and would refuse it too). A position whose value the native type cannot take as it
// is (text for a number or a date) is coerced to VARCHAR so that the server converts
// or reports it.
void Query::Impl::buildInput()
{
    if (!inMeta) return;
    const auto count = static_cast<unsigned>(inNative.size());
    if (count == 0) return;
    const std::vector<FbColumn>& native = inNative;
    std::vector<const ParamSlot*>& bySlot = scratchSlots;
    // Turns the slots round into a list by position: a name used twice appears at both of its
    // positions. A position left without a slot is sent as null.
    bySlot.assign(count, nullptr);
    for (const auto& s : slots)
        for (unsigned p : s.positions)
            if (p < count) bySlot[p] = &s;

    // Each position's text goes into the room its value had on the statement's last run.
    std::vector<QByteArray>& texts = scratchTexts;
    texts.resize(count);
    std::vector<std::pair<unsigned, unsigned>>& shape = scratchShape;
    // For each position the type and length it is coerced to; {0, 0} leaves the native type.
    shape.assign(count, {0u, 0u});
    for (unsigned i = 0; i < count; ++i) {
        const ParamSlot* s = bySlot[i];
        // A null has no text to measure. The text kept from an earlier run stays in place, but the
        // second pass skips nulls and does not read it.
        if (!s || s->value.isNull()) continue;
        const FbColumn& c = native[i];
        const QVariant& v = s->value;
        const bool textual = isTextVariant(v);
        // Converts into the position's own buffer or throws, naming the parameter and the first
        // character that WIN1251 lacks.
        const auto text = [&](QStringView t) -> QByteArray& {
            if (!tryToCp1251(t, texts[i]))
                throw DbError(unrepresentableText(paramSubject(*s, i), firstUnrepresentable(t)), {}, 0, sql);
            return texts[i];
        };
        // Text that the engine converts to the native type; it takes no longer text.
        const auto coerceText = [&](const QString& t) {
            text(t);
            if (static_cast<unsigned>(texts[i].size()) > kMaxTextBytes) textTooLong(*s, i, texts[i].size(), kMaxTextBytes, sql);
            // The declared length is that of the value itself, so "12.5" for a number becomes a
            // VARCHAR of 4. An empty text is still declared with length 1.
            shape[i] = {SQL_VARYING, static_cast<unsigned>(std::max<qsizetype>(texts[i].size(), 1))};
        };
        switch (c.type) {
        // A text column takes values of other types in the program's own written forms: dates day
        // first, true as "-1" and false as "0".
        case SQL_TEXT: case SQL_VARYING: {
            switch (v.typeId()) {
            // Bytes go in as they are, without a check against WIN1251.
            case QMetaType::QByteArray: texts[i] = v.toByteArray(); break;
            case QMetaType::QDateTime: text(formatDateTime(v.toDateTime())); break;
            case QMetaType::QDate: text(v.toDate().toString(QStringLiteral("dd.MM.yyyy"))); break;
            case QMetaType::Bool: texts[i] = QByteArray(v.toBool() ? "-1" : "0"); break;
            case QMetaType::Double: text(formatNumber(v.toDouble())); break;
            // Read in place: most values are text.
            case QMetaType::QString: text(*static_cast<const QString*>(v.constData())); break;
            default: text(v.toString()); break;
            }
            // With room for 4, "abc" and two blanks is cut to "abc" and one blank, while "abcde"
            // is refused. Binary text is refused even for blanks, which are data there.
            if (static_cast<unsigned>(texts[i].size()) > c.length) {
                // Blanks past the end are dropped, as the server drops them; anything else is refused.
                if (c.charset == kOctets || lengthWithoutTrailingBlanks(texts[i]) > c.length)
                    textTooLong(*s, i, texts[i].size(), c.length, sql);
                texts[i].truncate(c.length);
            }
            break;
        }
        case SQL_BLOB:
            // Only the bytes are made ready here; the blob itself is created in the second pass,
            // when all texts have been checked.
            if (s->blobBytes || v.typeId() == QMetaType::QByteArray) texts[i] = v.toByteArray();
            else text(v.toString());
            break;
        // The engine gives this type to a parameter that is only tested for null ("? IS NULL"). It
        // has no type of its own to fill, so the value goes as text.
        case SQL_NULL:
            coerceText(v.toString());
            break;
        default:
            // Numbers and dates that match the native type are written by the second pass. Blanks
            // around a text are taken off before the server converts it.
            if (textual) coerceText(v.toString().trimmed());
            break;
        }
    }

    // The message layout is kept from run to run while the shape is the same, which saves this
    // work for a statement repeated in a loop. A coerced text of another length changes the shape.
    if (!inMetaUsed || shape != inShape) {
        if (inMetaUsed && inMetaUsed != inMeta) inMetaUsed->release();
        // Emptied before the builder's calls, which may throw: no released pointer is left behind,
        // and a null one makes the next run build the layout again.
        inMetaUsed = nullptr;
        const bool coerced = std::any_of(shape.begin(), shape.end(), [](const auto& p) { return p.first != 0; });
        if (!coerced) {
            inMetaUsed = inMeta;
        } else {
            Firebird::IMetadataBuilder* b = inMeta->getBuilder(&status);
            for (unsigned i = 0; i < count; ++i) {
                if (!shape[i].first) continue;
                b->setType(&status, i, SQL_VARYING);
                b->setLength(&status, i, shape[i].second);
                if (native[i].type != SQL_TEXT && native[i].type != SQL_VARYING) b->setCharSet(&status, i, 0);
            }
            inMetaUsed = b->getMetadata(&status);
            b->release();
        }
        inShape = shape;
        // Coercion moves the offsets, so the columns and the buffer are taken from the new layout;
        // the columns of inNative no longer fit this message.
        inCols = fbColumns(inMetaUsed, status);
        inBuf.assign(inMetaUsed->getMessageLength(&status), 0);
    }

    unsigned char* buf = inBuf.data();
    // Second pass: writes every position of the buffer anew, either a null flag or a value, so
    // nothing of an earlier run is sent.
    for (unsigned i = 0; i < count; ++i) {
        const FbColumn& c = inCols[i];
        const ParamSlot* s = bySlot[i];
        auto* nullFlag = reinterpret_cast<short*>(buf + c.nullOffset);
        if (!s || s->value.isNull()) {
            *nullFlag = -1;
            continue;
        }
        *nullFlag = 0;
        unsigned char* p = buf + c.offset;
        const QVariant& v = s->value;
        // Text for these types was coerced to VARCHAR above, so the values seen here are not text.
        // An invalid QDate goes as null, while the number 5 is refused.
        if (c.type == SQL_TIMESTAMP || c.type == SQL_TYPE_DATE || c.type == SQL_TYPE_TIME) {
            // An empty date is no date; a value that is none at all is refused rather than
            // stored as some day far off.
            const int type = v.typeId();
            const bool empty = (type == QMetaType::QDate && !v.toDate().isValid())
                || (type == QMetaType::QDateTime && !v.toDateTime().isValid())
                || (type == QMetaType::QTime && !v.toTime().isValid());
            if (empty) {
                *nullFlag = -1;
                continue;
            }
            const bool temporal = type == QMetaType::QDate || type == QMetaType::QDateTime || type == QMetaType::QTime;
            if (!temporal)
                throw DbError(paramSubject(*s, i) + QStringLiteral(": значення «%1» не є датою").arg(v.toString()), {}, 0, sql);
        }
        switch (c.type) {
        case SQL_TEXT: {
            const QByteArray& t = texts[i];
            // The buffer was laid out for this length, so the copy below must not pass it.
            if (static_cast<unsigned>(t.size()) > c.length) textTooLong(*s, i, t.size(), c.length, sql);
            // A CHAR value has a fixed length; the rest of it is filled with blanks.
            std::memset(p, ' ', c.length);
            std::memcpy(p, t.constData(), static_cast<size_t>(t.size()));
            break;
        }
        case SQL_VARYING: {
            const QByteArray& t = texts[i];
            if (static_cast<unsigned>(t.size()) > c.length) textTooLong(*s, i, t.size(), c.length, sql);
            // A VARCHAR begins with its length in two bytes. The column's length bounds the text,
            // so it fits there.
            const auto len = static_cast<unsigned short>(t.size());
            std::memcpy(p, &len, sizeof len);
            std::memcpy(p + sizeof len, t.constData(), len);
            break;
        }
        // The column keeps a whole number of its smallest units: 12.5 at scale -2 is stored as
        // 1250. True is -1 here as in text columns, times the scale.
        case SQL_SHORT: case SQL_LONG: case SQL_INT64: {
            qint64 n;
            if (v.typeId() == QMetaType::Bool) {
                n = v.toBool() ? -1 : 0;
                n *= static_cast<qint64>(pow10(-c.scale));
            } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
                const double x = v.toDouble() * pow10(-c.scale);
                // The bound lies a little below 2^63, about 9.22e18, so llround gets a value that
                // fits in 64 bits. Infinities and NaN are refused as well.
                if (!std::isfinite(x) || std::fabs(x) > 9.2e18)
                    throw DbError(QStringLiteral("Число завелике для поля: ") + platform::ShortestDecimalText(v.toDouble()), {}, 0, sql);
                n = std::llround(x);
            } else {
                // Whole numbers are scaled without going through a double, so 5 at scale -2
                // becomes exactly 500.
                n = v.toLongLong() * static_cast<qint64>(pow10(-c.scale));
            }
            if (c.type == SQL_SHORT) {
                // The scaled value has to fit, not the one given: 400 at scale -2 is 40000, which
                // is more than 32767 and is refused.
                if (n < -32768 || n > 32767) throw DbError(QStringLiteral("Число завелике для поля: ") + v.toString(), {}, 0, sql);
                const auto x = static_cast<short>(n);
                std::memcpy(p, &x, sizeof x);
            } else if (c.type == SQL_LONG) {
                if (n < INT32_MIN || n > INT32_MAX) throw DbError(QStringLiteral("Число завелике для поля: ") + v.toString(), {}, 0, sql);
                const auto x = static_cast<qint32>(n);
                std::memcpy(p, &x, sizeof x);
            } else {
                std::memcpy(p, &n, sizeof n);
            }
            break;
        }
        case SQL_FLOAT: {
            const float x = v.typeId() == QMetaType::Bool ? (v.toBool() ? -1.f : 0.f) : v.toFloat();
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case SQL_DOUBLE: case SQL_D_FLOAT: {
            const double x = v.typeId() == QMetaType::Bool ? (v.toBool() ? -1.0 : 0.0) : v.toDouble();
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case SQL_TIMESTAMP: {
            // Starts as zeros, so a plain date gets the time 00:00.
            ISC_TIMESTAMP ts{};
            if (v.typeId() == QMetaType::QDate) {
                ts.timestamp_date = fbEncodeDate(v.toDate());
            } else if (v.typeId() == QMetaType::QTime) {
                // A time without a date gets the day 30 Dec 1899, the same one that
                // Field::asDateTime gives a time column.
                ts.timestamp_date = fbEncodeDate(QDate(1899, 12, 30));
                ts.timestamp_time = fbEncodeTime(v.toTime());
            } else {
                const QDateTime dt = v.toDateTime();
                ts.timestamp_date = fbEncodeDate(dt.date());
                ts.timestamp_time = fbEncodeTime(dt.time());
            }
            std::memcpy(p, &ts, sizeof ts);
            break;
        }
        case SQL_TYPE_DATE: {
            // Of a date with a time only the day is kept.
            const ISC_DATE x = fbEncodeDate(v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate());
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case SQL_TYPE_TIME: {
            const ISC_TIME x = fbEncodeTime(v.typeId() == QMetaType::QDateTime ? v.toDateTime().time() : v.toTime());
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case SQL_BOOLEAN: {
            const FB_BOOLEAN x = v.toBool() ? FB_TRUE : FB_FALSE;
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case SQL_BLOB: {
            const QByteArray& bytes = texts[i];
            // The message carries only the blob's identifier; the contents go to the server first,
            // within the transaction that runs the statement.
            ISC_QUAD id{};
            const ServerCall call(db);
            try {
                Firebird::IBlob* blob = db->att->createBlob(&status, tr->impl()->tra, &id, 0, nullptr);
                try {
                    // Written in pieces of at most 32768 bytes: 70000 bytes go as 32768, 32768 and
                    // 4464. Empty bytes make a blob without segments, which is not null.
                    for (qsizetype off = 0; off < bytes.size(); off += 32768) {
                        const auto len = static_cast<unsigned>(std::min<qsizetype>(32768, bytes.size() - off));
                        blob->putSegment(&status, len, bytes.constData() + off);
                    }
                    blob->close(&status);
                } catch (...) {
                    // A blob that could not be filled or closed is still referred to from here; it
                    // is released, and the error goes on to the handler outside.
                    blob->release();
                    throw;
                }
            } catch (const Firebird::FbException& e) {
                throw call.error(e, sql);
            }
            std::memcpy(p, &id, sizeof id);
            break;
        }
        default:
            throw DbError(QStringLiteral("Непідтримуваний тип параметра ") + s->name, {}, 0, sql);
        }
    }
}

// The same as exec(), which sees from the statement's kind whether there are rows to open.
void Query::open()
{
    exec();
}

// Runs the statement with the present parameter values, whatever its kind. A value refused by
// buildInput() throws before the statement runs and leaves the query closed.
void Query::exec()
{
    close();
    prepare();
    // A statement prepared earlier makes prepare() return at once, and its transaction may have
    // ended since; the handle is read only after this.
    if (!d->tr->inTransaction()) d->tr->start();
    Firebird::ITransaction* tra = d->tr->impl()->tra;
    const ServerCall call(d->db);
    try {
        d->buildInput();
        unsigned char* in = d->inBuf.empty() ? nullptr : d->inBuf.data();
        d->clearRows();
        d->affected = -1;
        d->affectedPending = false;
        // A SELECT opens a cursor and fetches one row at once, so that isEmpty() and eof() are
        // right from the start; the others come as they are asked for.
        if (d->stmtType == isc_info_sql_stmt_select || d->stmtType == isc_info_sql_stmt_select_for_upd) {
            d->rs = d->stmt->openCursor(&d->status, tra, d->inMetaUsed, in, d->outMeta, 0);
            // Entered after the cursor is open, so that the transaction can close it when it ends;
            // closeCursor() takes it off again.
            d->tr->impl()->cursors.push_back(d.get());
            d->fetchedAll = false;
            d->active = true;
            d->fetchOne();
        } else if (!d->cols.empty()) {
            // A procedure with results gives one row.
            d->stmt->execute(&d->status, tra, d->inMetaUsed, in, d->outMeta, d->message.data());
            // The row went straight into the message buffer and is stored like a fetched one.
            // There is no cursor, so nothing is left to fetch.
            d->storeMessage();
            d->fetchedAll = true;
            d->active = true;
        } else {
            d->stmt->execute(&d->status, tra, d->inMetaUsed, in, nullptr, nullptr);
            // Without result columns the query does not become open and the afterOpen handler is
            // not called; only the count remains to be asked for.
            d->affectedPending = true;
            return;
        }
    } catch (const Firebird::FbException& e) {
        d->closeCursor();
        d->active = false;
        throw call.error(e, d->sql);
    }
    // Both ends are told by flags: a set with rows starts on row 0 with bof true and eof false, an
    // empty one has both true and no current row.
    d->cur = d->rowCount > 0 ? 0 : -1;
    d->eofFlag = d->rowCount == 0;
    d->bofFlag = true;
    // Called last, when the position is settled, so the handler can read fields and move about.
    if (d->afterOpen) d->afterOpen(*this);
}

// Drops the cursor and the rows but keeps the statement and its parameters, so another exec() need
// not prepare. The row memory stays for the next open.
void Query::close()
{
    d->closeCursor();
    d->active = false;
    d->clearRows();
    d->cur = -1;
    d->eofFlag = d->bofFlag = true;
}

bool Query::isOpen() const { return d->active; }

bool Query::isSelect() const
{
    return d->stmtType == isc_info_sql_stmt_select || d->stmtType == isc_info_sql_stmt_select_for_upd;
}

qint64 Query::rowsAffected() const
{
    // The server is asked at the first call after a run only. The answer is -1 when there is no
    // count, as after a SELECT.
    d->takeAffected();
    return d->affected;
}

bool Query::isEmpty() const { return d->rowCount == 0; }
bool Query::eof() const { return d->eofFlag; }
bool Query::bof() const { return d->bofFlag; }

// Goes back over the rows already stored; the statement is not run again.
void Query::first()
{
    d->cur = d->rowCount > 0 ? 0 : -1;
    d->eofFlag = d->rowCount == 0;
    d->bofFlag = true;
}

void Query::next()
{
    if (d->eofFlag) return;
    d->bofFlag = false;
    // Fetches only when the stored rows are used up. At the end cur stays on the last row and eof
    // alone tells it: with two rows cur goes 0, 1 and then remains 1.
    if (d->cur + 1 < d->rowCount || (!d->fetchedAll && d->fetchOne()))
        ++d->cur;
    else
        d->eofFlag = true;
}

void Query::prior()
{
    // Moving back leaves the end of a set that has rows. On row 0 the position stays, and bof is
    // set instead.
    d->eofFlag = d->rowCount == 0;
    if (d->cur > 0) {
        --d->cur;
        d->bofFlag = false;
    } else {
        d->bofFlag = true;
    }
}

void Query::last()
{
    // The last row is known only when every row has been fetched, so this can take time and memory
    // on a long list.
    fetchAll();
    d->cur = d->rowCount - 1;
    d->eofFlag = true;
    d->bofFlag = d->rowCount == 0;
}

int Query::recNo() const { return d->cur; }

void Query::setRecNo(int row)
{
    // Fetches up to the wanted row. If the rows end before it, or the number is negative, the
    // position stays as it was, though the rows fetched meanwhile are kept.
    while (row >= d->rowCount && !d->fetchedAll && d->fetchOne()) {}
    if (row < 0 || row >= d->rowCount) return;
    d->cur = row;
    d->eofFlag = false;
    d->bofFlag = row == 0;
}

// Counts the rows stored so far; it is the size of the whole set only when allFetched() is true.
int Query::fetchedCount() const { return d->rowCount; }
bool Query::allFetched() const { return d->fetchedAll; }

void Query::fetchAll()
{
    // Fills the store without moving the current row or its flags.
    while (!d->fetchedAll && d->fetchOne()) {}
}

// Fetches up to count rows ahead of the reader and tells how many came; fewer than asked means
// that the rows have ended.
int Query::fetchMore(int count)
{
    int got = 0;
    while (got < count && !d->fetchedAll && d->fetchOne()) ++got;
    // If the position was at the end and rows now follow the current one, it is at the end no
    // longer.
    if (got && d->eofFlag && d->cur >= 0 && d->cur + 1 < d->rowCount) d->eofFlag = false;
    return got;
}

int Query::fieldCount() const { return static_cast<int>(d->cols.size()); }

int Query::fieldIndex(const QString& name) const
{
    auto it = d->colIndex.find(name.toUpper());
    return it == d->colIndex.end() ? -1 : it.value();
}

Field Query::field(int index) const
{
    if (index < 0 || index >= fieldCount()) throw DbError(QStringLiteral("Поле з номером ") + QString::number(index) + QStringLiteral(" не знайдено"), {}, 0, d->sql);
    // Made without a row, the field follows the query: it reads whichever row is current when it
    // is asked.
    return Field(this, index);
}

Field Query::field(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0) throw DbError(QStringLiteral("Поле ") + name + QStringLiteral(" не знайдено"), {}, 0, d->sql);
    return Field(this, i);
}

QString Query::fieldName(int index) const { return d->cols.at(index).name; }

// The table and the column a result column is taken from, both empty for an index out of range or
// when the engine cannot tell; an error is not passed on.
QPair<QString, QString> Query::fieldSource(int index) const
{
    if (!d->outMeta || index < 0 || index >= static_cast<int>(d->cols.size())) return {};
    try {
        const auto i = static_cast<unsigned>(index);
        return {QString::fromUtf8(d->outMeta->getRelation(&d->status, i)).trimmed(),
                QString::fromUtf8(d->outMeta->getField(&d->status, i)).trimmed()};
    } catch (const Firebird::FbException&) {
        return {};
    }
}
QString Query::plan() const
{
    if (!d->stmt) return {};
    // The largest answer the engine gives: a two-byte length and its text.
    const unsigned char items[] = {isc_info_sql_explain_plan};
    // Room for the answer's head and a text of the greatest length that two bytes can tell.
    std::vector<unsigned char> buffer(65535 + 16);
    const ServerCall call(d->db);
    try {
        d->stmt->getInfo(&d->status, sizeof items, items, static_cast<unsigned>(buffer.size()), buffer.data());
    } catch (const Firebird::FbException& e) {
        throw call.error(e, d->sql);
    }
    if (buffer[0] != isc_info_sql_explain_plan) return {};
    // The answer is the item's byte, the length with its low byte first, then the text: length
    // bytes 0x2C and 0x01 are 44 + 256 = 300.
    const unsigned length = unsigned(buffer[1]) | (unsigned(buffer[2]) << 8);
    // The text must lie within the buffer before it is read; otherwise the plan is empty.
    if (3 + length > buffer.size()) return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(buffer.data()) + 3, int(length));
}

QVariant Query::value(const QString& name) const { return field(name).asVariant(); }

// A field bound to one row: it reads that row wherever the query stands. The row must have been
// fetched already, as nothing is fetched here.
Field Query::fieldAt(int row, int index) const
{
    if (row < 0 || row >= d->rowCount) throw DbError(QStringLiteral("Рядок поза межами набору"), {}, 0, d->sql);
    if (index < 0 || index >= fieldCount()) throw DbError(QStringLiteral("Поле з номером ") + QString::number(index) + QStringLiteral(" не знайдено"), {}, 0, d->sql);
    return Field(this, index, row);
}

namespace {
// Compares by the column's type, not the value's. A null matches a null only, and not an empty
// text or 0.
bool fieldEquals(const Field& f, const QVariant& v)
{
    if (v.isNull()) return f.isNull();
    if (f.isNull()) return false;
    switch (f.type()) {
    case FieldType::SmallInt: case FieldType::Integer: case FieldType::BigInt: {
        bool ok = false;
        const qint64 x = v.toLongLong(&ok);
        // The second test keeps 2.5 from matching: it is rounded on the way to a whole number, and
        // only a double equal to that number is let through.
        return ok && x == f.asInt64() && (v.typeId() != QMetaType::Double || v.toDouble() == static_cast<double>(x));
    }
    case FieldType::Numeric: case FieldType::Float: case FieldType::Double: {
        bool ok = false;
        const double x = v.toDouble(&ok);
        return ok && x == f.asFloat();
    }
    default:
        // Whatever is left is compared as text, exactly: letter case counts.
        return f.asString() == v.toString();
    }
}
} // namespace

bool Query::locate(const QString& fieldName, const QVariant& value)
{
    return locate(QStringList{fieldName}, QVariantList{value});
}

bool Query::locate(const QStringList& fieldNames, const QVariantList& values)
{
    std::vector<int> idx;
    // Unknown field names throw here, before the position is touched.
    for (const auto& n : fieldNames) idx.push_back(field(n).index());
    const int saved = d->cur;
    // Searches from the first row, whatever the current one is, and fetches more rows as it gets
    // to them.
    for (int r = 0;; ++r) {
        if (r >= d->rowCount && !(!d->fetchedAll && d->fetchOne())) break;
        // The fields below read the current row, so cur has to move along with the search.
        d->cur = r;
        bool all = true;
        // Stops at the first field that differs. A field without a value of its own is compared
        // with null.
        for (size_t k = 0; k < idx.size() && all; ++k)
            all = fieldEquals(Field(this, idx[k]), k < static_cast<size_t>(values.size()) ? values[k] : QVariant());
        if (all) {
            d->eofFlag = false;
            d->bofFlag = r == 0;
            return true;
        }
    }
    // Without a match the position is as before, its flags untouched; but all rows have been
    // fetched by now.
    d->cur = saved;
    return false;
}

// Reads one value from the first matching row and puts the position back. No match gives an
// invalid value; a matching row whose field is null gives a typed null.
QVariant Query::lookup(const QStringList& keyFields, const QVariantList& keyValues, const QString& resultField)
{
    const int saved = d->cur;
    const bool savedEof = d->eofFlag, savedBof = d->bofFlag;
    QVariant result;
    if (locate(keyFields, keyValues)) result = value(resultField);
    d->cur = saved;
    d->eofFlag = savedEof;
    d->bofFlag = savedBof;
    return result;
}

void Query::setAfterOpen(std::function<void(Query&)> handler) { d->afterOpen = std::move(handler); }

// ---------------------------------------------------------------------------
// Field

namespace {
// The index is not checked here; Query's field() and fieldAt() check it when they make the Field.
const FbColumn& fbCol(const Query* q, int i) { return q->impl()->cols[static_cast<size_t>(i)]; }
const unsigned char* fbData(const Query* q, int i, int row)
{
    auto* d = q->impl();
    // The getters ask isNull() first, which answers true for the same rows, so they do not go on
    // with this null pointer.
    if (row < 0 || row >= d->rowCount) return nullptr;
    return d->value(row, d->cols[static_cast<size_t>(i)]);
}

// The row keeps only the blob's identifier, so each call reads the contents from the server again,
// and it works only while the query's transaction runs.
QByteArray fbReadBlob(const Query* q, const unsigned char* p)
{
    auto* d = q->impl();
    ISC_QUAD id;
    std::memcpy(&id, p, sizeof id);
    QByteArray out;
    if (!d->tr || !d->tr->inTransaction())
        throw DbError(QStringLiteral("Транзакція запиту завершена: поле BLOB недоступне"), {}, 0, d->sql);
    const ServerCall call(d->db);
    try {
        Firebird::IBlob* blob = d->db->att->openBlob(&d->status, d->tr->impl()->tra, &id, 0, nullptr);
        char buf[32768];
        for (;;) {
            unsigned len = 0;
            const int rc = blob->getSegment(&d->status, sizeof buf, buf, &len);
            // The second code means that a segment was longer than the buffer and goes on in the
            // next call; its bytes count just the same. Any other code ends the reading.
            if (rc == Firebird::IStatus::RESULT_OK || rc == Firebird::IStatus::RESULT_SEGMENT)
                out.append(buf, len);
            else
                break;
        }
        blob->close(&d->status);
    } catch (const Firebird::FbException& e) {
        throw call.error(e, d->sql);
    }
    return out;
}

// Copies the value out, because packed rows put values at addresses that are not aligned for their
// type.
template <typename T> T fbGet(const unsigned char* p)
{
    T x;
    std::memcpy(&x, p, sizeof x);
    return x;
}
} // namespace

QString Field::name() const { return fbCol(m_query, m_index).name; }
FieldType Field::type() const { return fbCol(m_query, m_index).fieldType; }
int Field::scale() const { return fbCol(m_query, m_index).scale; }

int Field::size() const
{
    // The declared length in bytes for text columns, not the length of the present value; 0 for
    // the other types.
    const FbColumn& c = fbCol(m_query, m_index);
    return (c.type == SQL_TEXT || c.type == SQL_VARYING) ? static_cast<int>(c.length) : 0;
}

// A field bound to a row keeps it; otherwise it is the query's current row, which is -1 when there
// is none.
int Field::row() const { return m_row >= 0 ? m_row : m_query->impl()->cur; }

bool Field::isNull() const
{
    auto* d = m_query->impl();
    const int r = row();
    // With no such row the field counts as null, so on an empty set the getters give 0 or an empty
    // value instead of failing.
    if (r < 0 || r >= d->rowCount) return true;
    return fbGet<short>(d->row(r) + fbCol(m_query, m_index).packedNullOffset) != 0;
}

// A stored 1250 at scale -2 gives 12.5. True is -1, in keeping with how buildInput() writes
// booleans.
double Field::asFloat() const
{
    if (isNull()) return 0.0;
    const FbColumn& c = fbCol(m_query, m_index);
    const unsigned char* p = fbData(m_query, m_index, row());
    switch (c.type) {
    case SQL_SHORT: return fbGet<short>(p) / pow10(-c.scale);
    case SQL_LONG: return fbGet<qint32>(p) / pow10(-c.scale);
    case SQL_INT64: return static_cast<double>(fbGet<qint64>(p)) / pow10(-c.scale);
    case SQL_FLOAT: return fbGet<float>(p);
    case SQL_DOUBLE: case SQL_D_FLOAT: return fbGet<double>(p);
    case SQL_BOOLEAN: return fbGet<FB_BOOLEAN>(p) ? -1.0 : 0.0;
    default: {
        const QString s = asString().trimmed();
        if (s.isEmpty()) return 0.0;
        bool ok = false;
        double v = s.toDouble(&ok);
        // A decimal comma is taken only when the text is no number as it stands: "12,5" fails
        // first and is then read as 12.5.
        if (!ok) v = QString(s).replace(u',', u'.').toDouble(&ok);
        if (!ok) conversionError(s, QStringLiteral("число"));
        return v;
    }
    }
}

// Null and blank text give 0. A column with a scale goes on to the end and is rounded: 1250 at
// scale -2 is 12.5, which gives 13.
qint64 Field::asInt64() const
{
    if (isNull()) return 0;
    const FbColumn& c = fbCol(m_query, m_index);
    const unsigned char* p = fbData(m_query, m_index, row());
    switch (c.type) {
    case SQL_SHORT: if (!c.scale) return fbGet<short>(p); break;
    case SQL_LONG: if (!c.scale) return fbGet<qint32>(p); break;
    case SQL_INT64: if (!c.scale) return fbGet<qint64>(p); break;
    case SQL_BOOLEAN: return fbGet<FB_BOOLEAN>(p) ? -1 : 0;
    case SQL_TEXT: case SQL_VARYING: case SQL_BLOB: {
        const QString s = asString().trimmed();
        if (s.isEmpty()) return 0;
        bool ok = false;
        const qint64 v = s.toLongLong(&ok);
        // Text has to be a whole number: "12.5" is refused, not rounded as a decimal column would
        // be.
        if (!ok) conversionError(s, QStringLiteral("ціле число"));
        return v;
    }
    default: break;
    }
    return std::llround(asFloat());
}

int Field::asInteger() const { return static_cast<int>(asInt64()); }
// Anything that is not 0 as a whole number is true, so -1 and 1 alike; a decimal 0.4 is rounded to
// 0 first and is false.
bool Field::asBoolean() const { return asInt64() != 0; }

// A date column gets the time 00:00, and a time column the day 30 Dec 1899. Other types are read
// from their text.
QDateTime Field::asDateTime() const
{
    if (isNull()) return {};
    const FbColumn& c = fbCol(m_query, m_index);
    const unsigned char* p = fbData(m_query, m_index, row());
    switch (c.type) {
    case SQL_TIMESTAMP: {
        const auto ts = fbGet<ISC_TIMESTAMP>(p);
        return QDateTime(fbDecodeDate(ts.timestamp_date), fbDecodeTime(ts.timestamp_time));
    }
    case SQL_TYPE_DATE: return QDateTime(fbDecodeDate(fbGet<ISC_DATE>(p)), QTime(0, 0));
    case SQL_TYPE_TIME: return QDateTime(QDate(1899, 12, 30), fbDecodeTime(fbGet<ISC_TIME>(p)));
    default: {
        const QString s = asString().trimmed();
        // The whole text must match a form, so "05.03.2024" passes over the first two and matches
        // the third. Blank text matches none and is refused.
        for (const char* f : {"dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy hh:mm", "dd.MM.yyyy", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd"}) {
            const QDateTime dt = QDateTime::fromString(s, QLatin1String(f));
            if (dt.isValid()) return dt;
        }
        conversionError(s, QStringLiteral("дата"));
    }
    }
}

QDate Field::asDate() const
{
    if (isNull()) return {};
    const FbColumn& c = fbCol(m_query, m_index);
    const unsigned char* p = fbData(m_query, m_index, row());
    // Straight from the stored day number: a local QDateTime is costly to build.
    if (c.type == SQL_TIMESTAMP) return fbDecodeDate(fbGet<ISC_TIMESTAMP>(p).timestamp_date);
    if (c.type == SQL_TYPE_DATE) return fbDecodeDate(fbGet<ISC_DATE>(p));
    // The remaining types, texts among them, go the longer way and can be refused there.
    return asDateTime().date();
}

QTime Field::asTime() const
{
    if (isNull()) return {};
    const FbColumn& c = fbCol(m_query, m_index);
    const unsigned char* p = fbData(m_query, m_index, row());
    if (c.type == SQL_TIMESTAMP) return fbDecodeTime(fbGet<ISC_TIMESTAMP>(p).timestamp_time);
    if (c.type == SQL_TYPE_TIME) return fbDecodeTime(fbGet<ISC_TIME>(p));
    // A day without a time is midnight, which is a valid time and not an empty one.
    if (c.type == SQL_TYPE_DATE) return QTime(0, 0);
    return asDateTime().time();
}

// Text columns give their stored bytes without conversion, a CHAR with the blanks that fill it.
// Numbers and dates give their written form.
QByteArray Field::asBytes() const
{
    if (isNull()) return {};
    const FbColumn& c = fbCol(m_query, m_index);
    const unsigned char* p = fbData(m_query, m_index, row());
    switch (c.type) {
    case SQL_TEXT: return QByteArray(reinterpret_cast<const char*>(p), c.length);
    // The first two bytes are the length; the text follows them.
    case SQL_VARYING: return QByteArray(reinterpret_cast<const char*>(p) + 2, fbGet<unsigned short>(p));
    case SQL_BLOB: return fbReadBlob(m_query, p);
    default: return asString().toUtf8();
    }
}

namespace {
// A text column's bytes as text: CP1251, or the page the database's decoder reads (binary
// columns are no text of any page).
QString fromDatabaseText(const Query* query, const FbColumn& c, const char* data, qsizetype size)
{
    const Database::TextDecoder& decode = query->database().textDecoder();
    // Without a decoder, and for binary columns even with one, the bytes are read as CP1251.
    return decode && c.charset != kOctets ? decode(data, size) : fromCp1251(data, size);
}
} // namespace

QString Field::asString() const
{
    if (isNull()) return {};
    const FbColumn& c = fbCol(m_query, m_index);
    const unsigned char* p = fbData(m_query, m_index, row());
    switch (c.type) {
    case SQL_TEXT: {
        const char* s = reinterpret_cast<const char*>(p);
        // A CHAR comes filled up to its length, so its trailing blanks are cut. A VARCHAR keeps
        // its own, and binary text keeps all its bytes.
        qsizetype n = c.length;
        if (c.charset != kOctets)
            while (n > 0 && s[n - 1] == ' ') --n;
        return fromDatabaseText(m_query, c, s, n);
    }
    case SQL_VARYING:
        return fromDatabaseText(m_query, c, reinterpret_cast<const char*>(p) + 2, fbGet<unsigned short>(p));
    case SQL_SHORT: case SQL_LONG: case SQL_INT64:
        // Whole numbers are written without going through a double, which would lose digits beyond
        // 2^53.
        if (!c.scale) return QString::number(asInt64());
        return formatNumber(asFloat());
    case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT:
        return formatNumber(asFloat());
    case SQL_TIMESTAMP: case SQL_TYPE_DATE:
        return formatDateTime(asDateTime());
    case SQL_TYPE_TIME:
        return asDateTime().time().toString(QStringLiteral("hh:mm:ss"));
    case SQL_BOOLEAN:
        return fbGet<FB_BOOLEAN>(p) ? QStringLiteral("True") : QStringLiteral("False");
    case SQL_BLOB: {
        const QByteArray bytes = fbReadBlob(m_query, p);
        // Only a text blob goes through the database's decoder; the bytes of another blob are
        // shown as CP1251.
        return c.subType == 1 ? fromDatabaseText(m_query, c, bytes.constData(), bytes.size()) : fromCp1251(bytes);
    }
    default:
        return {};
    }
}

// A null keeps its column's type: it is a QVariant of that type without a value. Passed on to
// setParam, it is sent as null.
QVariant Field::asVariant() const
{
    const FbColumn& c = fbCol(m_query, m_index);
    const bool null = isNull();
    switch (c.fieldType) {
    case FieldType::String:
        // Binary text is given as bytes, so that no conversion between code pages changes it.
        if (c.charset == kOctets) return null ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(asBytes());
        return null ? QVariant(QMetaType(QMetaType::QString)) : QVariant(asString());
    case FieldType::SmallInt: case FieldType::Integer:
        return null ? QVariant(QMetaType(QMetaType::Int)) : QVariant(asInteger());
    case FieldType::BigInt:
        return null ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(asInt64());
    case FieldType::Numeric: case FieldType::Float: case FieldType::Double:
        return null ? QVariant(QMetaType(QMetaType::Double)) : QVariant(asFloat());
    case FieldType::Date:
        return null ? QVariant(QMetaType(QMetaType::QDate)) : QVariant(asDate());
    case FieldType::Time:
        return null ? QVariant(QMetaType(QMetaType::QTime)) : QVariant(asDateTime().time());
    case FieldType::DateTime:
        return null ? QVariant(QMetaType(QMetaType::QDateTime)) : QVariant(asDateTime());
    case FieldType::TextBlob:
        return null ? QVariant(QMetaType(QMetaType::QString)) : QVariant(asString());
    case FieldType::Blob:
        return null ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(asBytes());
    case FieldType::Boolean:
        return null ? QVariant(QMetaType(QMetaType::Bool)) : QVariant(asBoolean());
    default:
        return {};
    }
}

} // namespace db
