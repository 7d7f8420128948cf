/*
 * Writes and reads dBase tables of levels III, IV and VII together with their memo files. The
 * writer lays down a header with a zero record count, appends records at computed places, and puts
 * the true counts into both headers when closed. The reader loads the whole table, checks the
 * header against the file's size, and converts numbers, dates and flags cell by cell. Texts wait
 * as raw bytes until the last record is read, because their encoding is judged over the whole
 * table. Both sides share the layout helpers, so a change of offsets must suit both.
 */
#include "platform/dbf/Dbf.h"

#include "platform/Error.h"
#include "platform/text/DecimalText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace platform::dbf {

namespace {

// A memo link is a block number, and its text starts at that number times this size: block 3
// begins at byte 1536.
constexpr int kMemoBlock = 512;
constexpr int kNumberWidth = 19;   // the most a dBase III number holds
constexpr int kFloatDecimals = 4;

// Stores the low byte first whatever the machine's order: 321 (0x0141) becomes 41 01. The array
// must already reach past the position.
void putU16(QByteArray& b, int at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
void putU32(QByteArray& b, int at, quint32 v)
{
    for (int k = 0; k < 4; ++k) b[at + k] = char((v >> (8 * k)) & 0xFF);
}
quint16 getU16(const QByteArray& b, qsizetype at)
{
    // Without uchar a byte above 0x7F could be sign-extended and spoil the higher bits.
    return quint16(uchar(b[at]) | (uchar(b[at + 1]) << 8));
}
quint32 getU32(const QByteArray& b, qsizetype at)
{
    return quint32(uchar(b[at])) | (quint32(uchar(b[at + 1])) << 8) | (quint32(uchar(b[at + 2])) << 16) |
           (quint32(uchar(b[at + 3])) << 24);
}

// The size of the header part before the field descriptors, which start right after it.
int headerFixed(Level level) { return level == Level::VII ? 68 : 32; }
int descriptorSize(Level level) { return level == Level::VII ? 48 : 32; }

QString cannotWrite(const FieldDef& f, const QString& why)
{
    return QStringLiteral("Поле DBF \"%1\" (%2): %3").arg(f.name, QString(QLatin1Char(f.type)), why);
}

} // namespace

FieldDef StandardField(const QString& name, char type, int characterSize)
{
    FieldDef f;
    f.name = name;
    f.type = type;
    switch (type) {
    // A character size of 0 becomes 1 and one of 300 becomes 254; the other types ignore
    // characterSize.
    case 'C': f.length = qBound(1, characterSize, 254); break;
    case 'N': f.length = kNumberWidth; break;
    case 'F': f.length = kNumberWidth; f.decimals = kFloatDecimals; break;
    case 'D': f.length = 8; break;
    case 'L': f.length = 1; break;
    case 'M': f.length = 10; break;
    default: throw ProgramError(QStringLiteral("Помилка програми. Невідомий тип поля DBF: ") + QLatin1Char(type));
    }
    return f;
}

// Levels III and IV share 0x03 when there is no memo, so ReadDbf reports such a level IV table as
// level III.
unsigned char VersionByte(Level level, bool hasMemo)
{
    switch (level) {
    case Level::III: return hasMemo ? 0x83 : 0x03;
    case Level::IV: return hasMemo ? 0x8B : 0x03;
    case Level::VII: return hasMemo ? 0x8C : 0x04;
    }
    return 0x03;
}

// PageOfLanguageDriver() must keep recognising both codes, or tables written here would be read as
// unmarked.
unsigned char LanguageDriver(CodePage page) { return IsDosPage(page) ? 0x65 : 0xC9; }

// ---------------------------------------------------------------------------- writer

struct DbfWriter::Private {
    QString path;
    Level level = Level::IV;
    QList<FieldDef> fields;
    CodePage page = CodePage::Ansi;
    QFile table;
    QFile memo;
    bool hasMemo = false;
    quint32 records = 0;
    // Block 0 holds the memo file's own header, so texts start at block 1.
    quint32 nextBlock = 1;
    int headerSize = 0;
    // Starts at 1 for the deletion flag that precedes the fields; the constructor adds each
    // field's length.
    int recordSize = 1;
    bool open = false;

    // Built twice: at creation with no records, and in close() with the final count.
    QByteArray header() const
    {
        QByteArray h(headerFixed(level), '\0');
        h[0] = char(VersionByte(level, hasMemo));
        const QDate today = QDate::currentDate();
        // The year is kept in one byte as years since 1900, so 2024 is stored as 124.
        h[1] = char(today.year() - 1900);
        h[2] = char(today.month());
        h[3] = char(today.day());
        putU32(h, 4, records);
        putU16(h, 8, quint16(headerSize));
        putU16(h, 10, quint16(recordSize));
        h[29] = char(LanguageDriver(page));
        if (level == Level::VII) {
            const QByteArray driver = IsDosPage(page) ? QByteArrayLiteral("DB866RU0") : QByteArrayLiteral("ANCYRR");
            h.replace(32, driver.size(), driver);
        }
        return h;
    }

    QByteArray memoHeader() const
    {
        QByteArray h(kMemoBlock, '\0');
        // The next free block is known only after the last text, which is why close() writes this
        // header again.
        putU32(h, 0, nextBlock);
        if (level == Level::III) {
            h[16] = 0x03;
        } else {
            // At most 8 bytes of the name go in, and replacing exactly that many keeps the header
            // at one block.
            const QByteArray base = QFileInfo(path).completeBaseName().toLatin1().left(8);
            h.replace(8, base.size(), base);
            putU16(h, 20, kMemoBlock);
        }
        return h;
    }

    // The memo's text in blocks; returns its first block.
    quint32 writeMemo(const QByteArray& bytes)
    {
        QByteArray block;
        if (level == Level::III) {
            // Level III stores no length: the text runs up to its first 0x1A.
            block = bytes + QByteArrayLiteral("\x1A\x1A");
        } else {
            block = QByteArray("\xFF\xFF\x08\x00", 4) + QByteArray(4, '\0');
            // The stored length counts the 8 bytes before the text but not the two end marks: a
            // text of 100 bytes gives 108.
            putU32(block, 4, quint32(bytes.size() + 8));
            block += bytes + QByteArrayLiteral("\x1F\x1F");
        }
        // Rounds up to whole blocks: 1000 bytes of text at level III make 1002 with the end marks,
        // hence 2 blocks, padded to 1024 bytes.
        const int blocks = int((block.size() + kMemoBlock - 1) / kMemoBlock);
        block.resize(qsizetype(blocks) * kMemoBlock, '\0');
        const quint32 first = nextBlock;
        memo.seek(qint64(first) * kMemoBlock);
        if (memo.write(block) != block.size())
            throw VedError(QStringLiteral("Помилка запису файлу ") + memo.fileName());
        // Advanced after a successful write, so a failed text's blocks are used again by the next
        // one.
        nextBlock += quint32(blocks);
        return first;
    }
};

DbfWriter::DbfWriter(const QString& path, Level level, const QList<FieldDef>& fields, CodePage page)
    : d(std::make_unique<Private>())
{
    d->path = path;
    d->level = level;
    d->fields = fields;
    d->page = page;
    if (fields.isEmpty()) throw VedError(QStringLiteral("Таблиця DBF без жодного поля не може бути створена."));
    QByteArray descriptors;
    for (const FieldDef& f : fields) {
        const QByteArray name = f.name.toLatin1();
        // One byte less than the name's slot of 32 or 11, so that a NUL always ends the name.
        const int nameRoom = level == Level::VII ? 31 : 10;
        // A letter outside Latin-1 does not survive the round trip, so a Cyrillic name is refused
        // rather than stored altered.
        if (f.name.isEmpty() || name.size() > nameRoom || QString::fromLatin1(name) != f.name)
            throw VedError(QStringLiteral("Невірна назва поля DBF: \"%1\"").arg(f.name));
        if (f.length < 1 || f.length > 254) throw VedError(cannotWrite(f, QStringLiteral("невірний розмір")));
        // Bytes not set below stay zero.
        QByteArray desc(descriptorSize(level), '\0');
        desc.replace(0, name.size(), name);
        if (level == Level::VII) {
            desc[32] = f.type;
            desc[33] = char(f.length);
            desc[34] = char(f.decimals);
        } else {
            desc[11] = f.type;
            desc[16] = char(f.length);
            desc[17] = char(f.decimals);
        }
        descriptors += desc;
        d->recordSize += f.length;
        if (f.type == 'M') d->hasMemo = true;
    }
    // The last byte is the 0x0D after the descriptors: three fields at level IV give 32 + 96 + 1 =
    // 129.
    d->headerSize = headerFixed(level) + int(descriptors.size()) + 1;
    // A memo left by an earlier table of the same name must not stay beside a new one that may
    // have no memo field.
    QFile::remove(memoPath(path));
    d->table.setFileName(path);
    if (!d->table.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw VedError(QStringLiteral("Не вдалося створити файл ") + path + QStringLiteral(": ") + d->table.errorString());
    d->table.write(d->header() + descriptors + QByteArray(1, '\x0D'));
    if (d->hasMemo) {
        d->memo.setFileName(memoPath(path));
        if (!d->memo.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw VedError(QStringLiteral("Не вдалося створити файл ") + d->memo.fileName());
        d->memo.write(d->memoHeader());
    }
    // Set last, since appendRecord() and close() act only on a fully prepared writer.
    d->open = true;
}

DbfWriter::~DbfWriter()
{
    // A destructor must not throw, so a caller that needs to learn of a failed write has to call
    // close() itself.
    try {
        close();
    } catch (...) {
    }
}

const QList<FieldDef>& DbfWriter::fields() const { return d->fields; }

QString DbfWriter::memoPath(const QString& path)
{
    const QFileInfo info(path);
    // Only the last suffix is replaced: "a.b.dbf" gets "a.b.dbt".
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".dbt"));
}

// Builds the whole record in memory before writing it, so a refused cell leaves the table as it
// was. Memo texts of earlier cells in that record are already in the memo file by then, with no
// record pointing to them.
void DbfWriter::appendRecord(const QVariantList& values)
{
    if (!d->open) throw ProgramError(QStringLiteral("Помилка програми. Таблиця DBF закрита."));
    // The leading blank is the flag of a record that is not deleted.
    QByteArray record(1, ' ');
    for (int k = 0; k < d->fields.size(); ++k) {
        const FieldDef& f = d->fields[k];
        // Fields beyond the given values are written as having none; surplus values are ignored.
        const QVariant v = k < values.size() ? values[k] : QVariant();
        QByteArray cell;
        const bool blank = v.isNull() || !v.isValid();
        switch (f.type) {
        case 'C': {
            if (!blank) {
                try {
                    cell = EncodeTextBestFit(v.toString(), d->page);
                } catch (const VedError& e) {
                    throw VedError(cannotWrite(f, e.text()));
                }
            }
            // Measured in bytes after encoding. A text that is too long is refused, never cut.
            if (cell.size() > f.length)
                throw VedError(cannotWrite(f, QStringLiteral("значення \"%1\" довше за %2 символів")
                                                  .arg(v.toString()).arg(f.length)));
            cell = cell.leftJustified(f.length, ' ');
            break;
        }
        case 'M': {
            QByteArray bytes;
            if (!blank) {
                try {
                    bytes = EncodeTextBestFit(v.toString(), d->page);
                } catch (const VedError& e) {
                    throw VedError(cannotWrite(f, e.text()));
                }
            }
            // An empty text takes no block and leaves the link blank, just like a null, so ReadDbf
            // returns null for both.
            cell = bytes.isEmpty() ? QByteArray(f.length, ' ')
                                   : QByteArray::number(d->writeMemo(bytes)).rightJustified(f.length, ' ');
            break;
        }
        case 'N':
        case 'F': {
            if (!blank) {
                const double x = v.toDouble();
                // Whole numbers bypass double, which is exact only up to 2^53, while this field
                // may hold up to 19 digits.
                cell = f.type == 'N' && f.decimals == 0 ? QByteArray::number(v.toLongLong())
                                                         : DecimalText(x, f.decimals, f.decimals).toLatin1();
                if (!std::isfinite(x) || cell.size() > f.length)
                    throw VedError(cannotWrite(f, QStringLiteral("число %1 не вміщується у %2 знаків")
                                                      .arg(QString::fromLatin1(cell)).arg(f.length)));
            }
            cell = cell.rightJustified(f.length, ' ');
            break;
        }
        case 'D':
            // An invalid date is stored as blanks, the same as no date.
            cell = blank || !v.toDate().isValid() ? QByteArray(8, ' ') : v.toDate().toString(QStringLiteral("yyyyMMdd")).toLatin1();
            break;
        case 'L': cell = blank ? QByteArray("?") : QByteArray(v.toBool() ? "T" : "F"); break;
        default: cell = QByteArray(f.length, ' ');
        }
        record += cell;
    }
    // The place follows from the count of completed records, so a retry after a failed write
    // overwrites what that write left.
    d->table.seek(qint64(d->headerSize) + qint64(d->records) * d->recordSize);
    if (d->table.write(record) != record.size())
        throw VedError(QStringLiteral("Помилка запису файлу ") + d->table.fileName());
    ++d->records;
}

void DbfWriter::close()
{
    if (!d->open) return;
    // Cleared first, so the destructor does not repeat a close() that threw.
    d->open = false;
    d->table.seek(qint64(d->headerSize) + qint64(d->records) * d->recordSize);
    d->table.write(QByteArray(1, '\x1A'));
    // Only the fixed part is rewritten, now with the final record count; the descriptors behind it
    // stay untouched.
    d->table.seek(0);
    d->table.write(d->header());
    const bool tableOk = d->table.error() == QFileDevice::NoError;
    d->table.close();
    bool memoOk = true;
    if (d->hasMemo) {
        d->memo.seek(0);
        d->memo.write(d->memoHeader().left(kMemoBlock));
        memoOk = d->memo.error() == QFileDevice::NoError;
        d->memo.close();
    }
    // Thrown after both files are closed, so neither stays open on failure.
    if (!tableOk || !memoOk) throw VedError(QStringLiteral("Помилка запису файлу ") + d->path);
}

// ---------------------------------------------------------------------------- reader

bool PageOfLanguageDriver(unsigned char driver, CodePage& page)
{
    // An unknown code returns false and leaves page as it was, which lets the caller choose its
    // own default.
    switch (driver) {
    case 0x26:
    case 0x65: page = CodePage::Oem; return true;
    case 0xC9: page = CodePage::Ansi; return true;
    default: return false;
    }
}

// Reads the whole file, validates the header, then walks the records. Any damage throws, so the
// caller gets a complete table or none.
DbfTable ReadDbf(const QString& path, CodePage unmarked, const QString& shownName, Utf8Texts utf8Texts)
{
    const QString shown = shownName.isEmpty() ? QFileInfo(path).fileName() : shownName;
    // Makes the error but does not throw it; each use writes "throw refuse(...)".
    const auto refuse = [&shown](const QString& why) {
        return VedError(QStringLiteral("Файл \"%1\" не є правильною таблицею dBASE (DBF рівня III, IV або VII): %2")
                            .arg(shown, why));
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VedError(QStringLiteral("Не вдалося відкрити файл ") + (shownName.isEmpty() ? path : shownName) +
                       QStringLiteral(": ") + file.errorString());
    const QByteArray b = file.readAll();
    // The 32-byte fixed header and at least one more byte must be there before the offsets below
    // may be read.
    if (b.size() < 33) throw refuse(QStringLiteral("файл закороткий"));
    DbfTable t;
    t.version = uchar(b[0]);
    switch (t.version) {
    case 0x03:
    case 0x83: t.level = Level::III; break;
    case 0x8B: t.level = Level::IV; break;
    case 0x04:
    case 0x8C: t.level = Level::VII; break;
    default: throw refuse(QStringLiteral("невідомий байт версії 0x%1").arg(t.version, 2, 16, QLatin1Char('0')));
    }
    t.languageDriver = uchar(b[29]);
    t.pageMarked = PageOfLanguageDriver(t.languageDriver, t.page);
    // The caller's page serves only when the header's code is not recognised.
    if (!t.pageMarked) t.page = unmarked;
    const quint32 count = getU32(b, 4);
    const int headerSize = getU16(b, 8);
    const int recordSize = getU16(b, 10);
    const int fixed = headerFixed(t.level);
    const int descSize = descriptorSize(t.level);
    // There must be room for the 0x0D, and the header must lie within the file, so the descriptor
    // loop cannot read past the data.
    if (headerSize < fixed + 1 || headerSize > b.size()) throw refuse(QStringLiteral("невірний розмір заголовка"));
    int used = 1;
    qsizetype at = fixed;
    while (at < headerSize && uchar(b[at]) != 0x0D) {
        if (at + descSize > headerSize) throw refuse(QStringLiteral("пошкоджений опис полів"));
        const QByteArray desc = b.mid(at, descSize);
        const int nameRoom = t.level == Level::VII ? 32 : 11;
        QByteArray name = desc.left(nameRoom);
        // The name ends at its first NUL; bytes after it are ignored, and a slot without one is
        // taken whole.
        name.truncate(name.indexOf('\0') < 0 ? name.size() : name.indexOf('\0'));
        FieldDef f;
        f.name = QString::fromLatin1(name).trimmed();
        const int typeAt = t.level == Level::VII ? 32 : 11;
        f.type = desc[typeAt];
        // Type, length and decimals sit at 11, 16 and 17, or at 32, 33 and 34 in level VII. The
        // uchar keeps lengths above 127 positive.
        f.length = uchar(desc[typeAt + (t.level == Level::VII ? 1 : 5)]);
        f.decimals = uchar(desc[typeAt + (t.level == Level::VII ? 2 : 6)]);
        if (f.name.isEmpty() || f.length == 0) throw refuse(QStringLiteral("поле без назви або розміру"));
        // A flag and a date have one width each: a wider cell holds something else, of which
        // a flag would keep one letter and drop the rest.
        const int typeWidth = f.type == 'L' ? 1 : f.type == 'D' ? 8 : 0;
        // Other types have a typeWidth of 0 and skip this check.
        if (typeWidth > 0 && f.length != typeWidth)
            throw refuse(QStringLiteral("поле %1 типу %2 (%3) має ширину %4 символів, а поле цього типу має ширину %5")
                             .arg(f.name, QChar::fromLatin1(f.type),
                                  f.type == 'L' ? QStringLiteral("логічне") : QStringLiteral("дата"))
                             .arg(f.length)
                             .arg(typeWidth));
        used += f.length;
        t.fields << f;
        at += descSize;
    }
    // Reaching headerSize here means that the loop found no 0x0D.
    if (at >= headerSize || t.fields.isEmpty()) throw refuse(QStringLiteral("немає кінця опису полів"));
    // The sum includes the deletion flag: fields of 20 and 10 need a record size of 31. A mismatch
    // would shift the cells of later records.
    if (used != recordSize) throw refuse(QStringLiteral("розмір запису не відповідає полям"));
    // Computed in 64 bits, as a large count times the record size can exceed 32. Once this holds,
    // the cells below lie within the file.
    if (qint64(headerSize) + qint64(count) * recordSize > b.size()) throw refuse(QStringLiteral("файл обрізаний"));

    // A cell without the blanks (and the NULs some writers leave) that fill it; any other byte,
    // a control byte too, is the cell's own, and is read or refused as such.
    const auto withoutPadding = [](const QByteArray& cell) {
        qsizetype from = 0, to = cell.size();
        while (from < to && (cell.at(from) == ' ' || cell.at(from) == '\0')) ++from;
        while (to > from && (cell.at(to - 1) == ' ' || cell.at(to - 1) == '\0')) --to;
        return cell.mid(from, to - from);
    };
    // What fills a text cell after its text, and the control bytes no text of a cell ends in
    // unseen among them.
    const auto isFill = [](char c) { return c == ' ' || c == '\0'; };
    const auto isFillOrControl = [](char c) { return c == ' ' || uchar(c) < 0x20 || c == 0x7f; };
    // The bytes of a cell as a message shows them: letters in the table's page, other bytes
    // by their codes.
    const auto shownBytes = [&t](const QByteArray& bytes) {
        QString shown;
        for (const char c : bytes) {
            const auto u = static_cast<unsigned char>(c);
            QString letter;
            if (u >= 0x20 && u != 0x7f) {
                try {
                    letter = DecodeText(QByteArray(1, c), t.page);
                } catch (const VedError&) {
                }
            }
            // Bytes that are control codes or do not decode appear by code: a line feed shows as
            // "(байт 0x0a)".
            shown += letter.isEmpty() ? QStringLiteral("(байт 0x%1)").arg(u, 2, 16, QLatin1Char('0')) : letter;
        }
        return shown;
    };
    // A text the table's code page does not hold is named by its place.
    const auto decode = [&](const QByteArray& bytes, quint32 record, const FieldDef& f, bool asUtf8) {
        try {
            if (!asUtf8) return DecodeText(bytes, t.page);
            return QString::fromUtf8(bytes);   // checked whole before
        } catch (const VedError& e) {
            throw VedError(QStringLiteral("Файл \"%1\", запис %2, поле %3: %4")
                               .arg(shown)
                               .arg(record + 1)
                               .arg(f.name, e.text()));
        }
    };
    // Texts are read once every one of them has been seen: whether they are UTF-8 is a
    // matter of the whole table, not of a cell.
    struct PendingText {
        // An index into t.records, while number is the record's place in the file; they part after
        // the first deleted record, and messages use the latter.
        qsizetype record;
        qsizetype column;
        quint32 number;
        // Points into t.fields, which must not change while texts are pending.
        const FieldDef* field;
    };
    QList<PendingText> pending;
    bool utf8Seen = false, otherSeen = false;
    const auto rawText = [&](const QByteArray& bytes, quint32 record, const FieldDef& f, qsizetype column) {
        // Plain ASCII reads alike either way, so it speaks neither for nor against UTF-8.
        switch (Utf8ShapeOf(bytes)) {
        case Utf8Shape::Utf8: utf8Seen = true; break;
        case Utf8Shape::Other: otherSeen = true; break;
        case Utf8Shape::Ascii: break;
        }
        // The record is appended after its last cell, so the current size is the index it will
        // get; column likewise is taken before the value is added.
        pending.append({t.records.size(), column, record, &f});
        return QVariant(bytes);
    };
    QByteArray memo;
    bool memoRead = false;
    const auto memoText = [&](const QByteArray& cell, quint32 record, const FieldDef& f, qsizetype column) -> QVariant {
        const QByteArray digits = withoutPadding(cell);
        if (digits.isEmpty()) return QVariant(QMetaType::fromType<QString>());
        bool ok = false;
        const qint64 block = digits.toLongLong(&ok);
        // Block 0 is the memo's header, so no text can be there.
        if (!ok || block <= 0) throw refuse(QStringLiteral("невірне посилання на текст поля"));
        // The memo is loaded at the first filled link and kept, so a table whose memo cells are
        // blank needs no memo file.
        if (!memoRead) {
            QFile m(DbfWriter::memoPath(path));
            if (!m.open(QIODevice::ReadOnly)) {
                // ".DBT" beside an upper-case table.
                const QFileInfo info(path);
                m.setFileName(info.dir().filePath(info.completeBaseName() + QStringLiteral(".DBT")));
                if (!m.open(QIODevice::ReadOnly)) {
                    // Named as the user would look for it beside the table: FIRMS.DBF needs FIRMS.DBT.
                    const QFileInfo table(shown);
                    const bool upper = !table.suffix().isEmpty() && table.suffix() == table.suffix().toUpper();
                    throw refuse(QStringLiteral("немає файлу текстових полів «%1»")
                                     .arg(table.completeBaseName() + (upper ? QStringLiteral(".DBT") : QStringLiteral(".dbt"))));
                }
            }
            memo = m.readAll();
            memoRead = true;
        }
        // Compared as blocks: a number past the file would overflow as a place in it.
        if (block >= (memo.size() + kMemoBlock - 1) / kMemoBlock) throw refuse(QStringLiteral("текст поля поза файлом .dbt"));
        const qint64 start = block * kMemoBlock;
        if (start >= memo.size()) throw refuse(QStringLiteral("текст поля поза файлом .dbt"));
        QByteArray bytes;
        if (t.version == 0x83) {
            const qsizetype end = memo.indexOf('\x1A', start);
            if (end < 0) throw refuse(QStringLiteral("текст поля без кінця"));
            bytes = memo.mid(start, end - start);
        } else {
            if (start + 8 > memo.size()) throw refuse(QStringLiteral("пошкоджений блок тексту"));
            const quint32 length = getU32(memo, start + 4);
            // The length includes its own 8-byte prefix, so less than 8 is damage; 108 gives 100
            // bytes of text. The sum is 64-bit so that a huge length cannot wrap.
            if (length < 8 || start + qint64(length) > memo.size()) throw refuse(QStringLiteral("пошкоджений блок тексту"));
            bytes = memo.mid(start + 8, length - 8);
            // Drops end marks that the stored length may have counted in.
            const qsizetype end = bytes.indexOf('\x1F');
            if (end >= 0) bytes.truncate(end);
        }
        return rawText(bytes, record, f, column);
    };

    for (quint32 r = 0; r < count; ++r) {
        const qsizetype rec = headerSize + qsizetype(r) * recordSize;
        // Deleted records are skipped before their cells are looked at, so damage inside them does
        // not refuse the table.
        if (b[rec] == '*') continue;
        if (b[rec] != ' ') throw refuse(QStringLiteral("невірна ознака запису %1").arg(r + 1));
        QVariantList values;
        qsizetype pos = rec + 1;
        for (const FieldDef& f : t.fields) {
            const QByteArray cell = b.mid(pos, f.length);
            pos += f.length;
            switch (f.type) {
            case 'M': values << memoText(cell, r, f, values.size()); break;
            case 'N':
            case 'F': {
                const QByteArray s = withoutPadding(cell);
                if (s.isEmpty()) {
                    values << QVariant();
                    break;
                }
                // The conversions pass over white space, a line end too: a number is its digits.
                bool ok = std::none_of(s.cbegin(), s.cend(), [](char c) { return uchar(c) < 0x20 || c == 0x7f; });
                // Read as an integer to keep long numbers exact. A fraction such as "1.5" in a
                // field without decimals fails, as does a number beyond 64 bits.
                if (ok && f.type == 'N' && f.decimals == 0) {
                    const qint64 n = s.toLongLong(&ok);
                    if (ok) values << QVariant(n);
                } else if (ok) {
                    const double x = s.toDouble(&ok);
                    if (ok) values << QVariant(x);
                }
                if (!ok)
                    throw refuse(QStringLiteral("невірне число «%1» у полі %2 запису %3")
                                     .arg(shownBytes(s), f.name)
                                     .arg(r + 1));
                break;
            }
            case 'D': {
                const QByteArray s = withoutPadding(cell);
                if (s.isEmpty()) {
                    values << QVariant(QMetaType::fromType<QDate>());
                    break;
                }
                // A day that does not exist, such as 20240230, gives an invalid date and is
                // refused.
                const QDate date = QDate::fromString(QString::fromLatin1(s), QStringLiteral("yyyyMMdd"));
                if (!date.isValid())
                    throw refuse(QStringLiteral("невірна дата «%1» у полі %2 запису %3")
                                     .arg(shownBytes(s), f.name)
                                     .arg(r + 1));
                values << date;
                break;
            }
            case 'L': {
                // "?", a blank (and the NUL some writers leave) stand for no value; any other
                // byte is no flag.
                const char c = cell.isEmpty() ? '?' : cell[0];
                if (QByteArrayLiteral("TtYy").contains(c)) values << true;
                else if (QByteArrayLiteral("FfNn").contains(c)) values << false;
                else if (c == '?' || c == ' ' || c == '\0') values << QVariant(QMetaType::fromType<bool>());
                else
                    throw refuse(QStringLiteral("невірне логічне значення «%1» у полі %2 запису %3")
                                     .arg(shownBytes(cell.left(1)), f.name)
                                     .arg(r + 1));
                break;
            }
            default: {
                // The blanks that fill the cell are no part of the text, nor the NULs some writers
                // leave among them; a control byte right at the text's end is the text's own,
                // refused or kept by the caller as one inside it would be. The filling itself
                // holds nothing else: a line end among the blanks is no text, and no blank of
                // the filling is to be taken for text with it.
                qsizetype used = cell.size();
                while (used > 0 && (cell.at(used - 1) == ' ' || cell.at(used - 1) == '\0')) --used;
                // For "AB", a line feed and blanks, used is 3; text drops to 2 and climbs back to
                // 3, so the line feed is kept. With a blank between "AB" and the line feed, text
                // stays at 2 and the cell is refused.
                qsizetype text = used;
                while (text > 0 && isFillOrControl(cell.at(text - 1))) --text;
                while (text < used && !isFill(cell.at(text))) ++text;   // the control bytes the text ends in
                if (text < used) {
                    QByteArray foreign;
                    for (qsizetype i = text; i < used; ++i)
                        if (!isFill(cell.at(i))) foreign += cell.at(i);
                    // With text at 0 the cell held nothing but filling and stray control bytes, so
                    // the message has no text to quote.
                    const QString after = text > 0 ? QStringLiteral("після тексту «%1» ").arg(shownBytes(cell.left(text)))
                                                   : QStringLiteral("порожню ");
                    throw refuse(QStringLiteral("у полі %1 запису %2 клітинку %3заповнюють не лише пробіли чи NUL: серед "
                                                "них стоїть %4")
                                     .arg(f.name)
                                     .arg(r + 1)
                                     .arg(after, shownBytes(foreign)));
                }
                // Leading blanks stay part of the text, and a blank cell gives an empty byte
                // string, not a null.
                values << rawText(cell.left(used), r, f, values.size());
            }
            }
        }
        t.records << values;
    }
    // Texts of a page are seldom valid UTF-8 ("Ні" of CP1251 is): the table is UTF-8 when every
    // text is, and UTF-8 reads them no worse than the page.
    QList<QByteArray> texts;   // shared with the cells, not copied
    // Collects the raw texts once, in the order of pending, and returns views into them. The texts
    // list must therefore outlive the views and stay unchanged.
    const auto allTexts = [&] {
        if (texts.isEmpty() && !pending.isEmpty()) {
            texts.reserve(pending.size());
            for (const PendingText& p : pending) texts << t.records.at(p.record).at(p.column).toByteArray();
        }
        return QList<QByteArrayView>(texts.cbegin(), texts.cend());
    };
    // A single text that is not UTF-8 settles the matter without the full check.
    if (utf8Seen && !otherSeen) t.utf8 = ReadsAsUtf8(allTexts());
    // t.utf8 reports what was found even when the caller did not ask for such decoding; the texts
    // are then decoded by t.page.
    const bool asUtf8 = t.utf8 && utf8Texts == Utf8Texts::AsUtf8;
    // A table of DOS Cyrillic may be of the Ukrainian DOS page, whatever its header names: no
    // language driver stands for it.
    if (!t.utf8 && IsDosPage(t.page)) {
        // Judged by records, as the import judges a table.
        QList<int> records;
        // One entry per text, in the same order as allTexts(), so the two lists must stay
        // parallel.
        records.reserve(pending.size());
        for (const PendingText& p : pending) records << p.record;
        t.page = DosPageOf(allTexts(), t.page, records);
    }
    // Comes last because decode() uses t.page, which may have just changed. Each cell's raw bytes
    // are replaced in place by the final string.
    for (const PendingText& p : pending) {
        QVariant& value = t.records[p.record][p.column];
        value = decode(value.toByteArray(), p.number, *p.field, asUtf8);
    }
    return t;
}

} // namespace platform::dbf
