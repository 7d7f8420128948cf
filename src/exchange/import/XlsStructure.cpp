#include "exchange/import/XlsStructure.h"

#include "platform/text/Charset.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace exchange {

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFEu;
constexpr int kMaxRecord = 8224;   // the longest record body a BIFF8 writer makes
constexpr quint16 kBof = 0x0809;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kBoundSheet = 0x0085;
constexpr quint16 kFormat = 0x041E;
constexpr quint16 kLabel = 0x0204;
constexpr quint16 kSharedTexts = 0x00FC;
constexpr quint16 kSharedText = 0x00FD;
constexpr quint16 kContinue = 0x003C;
constexpr quint16 kRichText = 0x00D6;
constexpr quint16 kCodePage = 0x0042;

quint16 U16(const QByteArray& b, qsizetype at) { return quint16(uchar(b[at]) | (uchar(b[at + 1]) << 8)); }
quint32 U32(const QByteArray& b, qsizetype at) { return quint32(U16(b, at)) | (quint32(U16(b, at + 2)) << 16); }

QString Damaged(const QString& why) { return QStringLiteral("робоча книга пошкоджена: ") + why; }

// The compound file's sectors, read only within the file.
class CompoundFile {
public:
    explicit CompoundFile(const QByteArray& bytes) : b(bytes) {}

    // Empty when the header and the allocation table are sound.
    QString open()
    {
        static const char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
        if (b.size() < 512 || !b.startsWith(QByteArray::fromRawData(kSignature, 8)))
            return QStringLiteral("це не робоча книга Excel (.xls), яку програма може прочитати");
        if (U16(b, 0x1C) != 0xFFFE) return Damaged(QStringLiteral("невірний заголовок файлу"));
        const int shift = U16(b, 0x1E);
        const int miniShift = U16(b, 0x20);
        if ((shift != 9 && shift != 12) || miniShift != 6) return Damaged(QStringLiteral("невірний розмір сектора"));
        sectorSize = 1 << shift;
        if (b.size() < sectorSize) return Damaged(QStringLiteral("файл обрізаний"));
        sectorCount = quint32((b.size() - sectorSize) / sectorSize);
        const quint32 fatSectors = U32(b, 0x2C);
        if (fatSectors == 0 || fatSectors > sectorCount) return Damaged(QStringLiteral("невірна таблиця секторів"));
        QList<quint32> fatList;
        for (quint32 i = 0; i < fatSectors && i < 109; ++i) fatList << U32(b, 0x4C + 4 * i);
        quint32 difat = U32(b, 0x44);
        QSet<quint32> seen;
        const int perDifat = sectorSize / 4 - 1;
        while (quint32(fatList.size()) < fatSectors) {
            if (difat >= sectorCount || seen.contains(difat)) return Damaged(QStringLiteral("невірна таблиця секторів"));
            seen.insert(difat);
            const qsizetype at = offset(difat);
            for (int i = 0; i < perDifat && quint32(fatList.size()) < fatSectors; ++i) fatList << U32(b, at + 4 * i);
            difat = U32(b, at + 4 * perDifat);
        }
        for (const quint32 s : fatList) {
            if (s >= sectorCount) return Damaged(QStringLiteral("невірна таблиця секторів"));
            const qsizetype at = offset(s);
            for (int i = 0; i < sectorSize / 4; ++i) fat << U32(b, at + 4 * i);
        }
        return {};
    }

    // The sectors of a chain, in order; false when the chain leaves the file or loops.
    bool chain(quint32 start, const QList<quint32>& table, quint32 limit, QList<quint32>& out) const
    {
        QSet<quint32> seen;
        for (quint32 s = start; s != kEndOfChain;) {
            if (s >= limit || s >= quint32(table.size()) || seen.contains(s)) return false;
            seen.insert(s);
            out << s;
            s = table[s];
        }
        return true;
    }

    // A stream of the given size from the sector (or, below the cut-off, mini-sector) chain.
    bool read(quint32 start, quint32 size, bool mini, QByteArray& out) const
    {
        QList<quint32> sectors;
        if (mini) {
            const quint32 unit = 64;
            if (!chain(start, miniFat, quint32(miniStream.size() / unit), sectors)) return false;
            for (const quint32 s : sectors) out += miniStream.mid(qsizetype(s) * unit, unit);
        } else {
            if (!chain(start, fat, sectorCount, sectors)) return false;
            out.reserve(qsizetype(sectors.size()) * sectorSize);
            for (const quint32 s : sectors) out += b.mid(offset(s), sectorSize);
        }
        if (quint32(out.size()) < size) return false;
        out.truncate(size);
        return true;
    }

    // The workbook stream ("Workbook", or "Book" of Excel 95).
    QString workbook(QByteArray& out)
    {
        QByteArray directory;
        QList<quint32> dirSectors;
        if (!chain(U32(b, 0x30), fat, sectorCount, dirSectors)) return Damaged(QStringLiteral("невірний каталог файлу"));
        for (const quint32 s : dirSectors) directory += b.mid(offset(s), sectorSize);
        if (directory.size() < 128 || uchar(directory[66]) != 5) return Damaged(QStringLiteral("невірний каталог файлу"));
        const quint32 cutoff = U32(b, 0x38);
        int found = -1;
        for (qsizetype at = 0; at + 128 <= directory.size(); at += 128) {
            const int nameBytes = U16(directory, at + 64);
            const int kind = uchar(directory[at + 66]);
            if (kind == 0) continue;   // an unused entry
            if (kind > 5 || nameBytes < 2 || nameBytes > 64 || nameBytes % 2)
                return Damaged(QStringLiteral("невірний каталог файлу"));
            if (kind != 2) continue;
            const QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(directory.constData() + at),
                                                    nameBytes / 2 - 1);
            if (name.compare(QLatin1String("Workbook"), Qt::CaseInsensitive) == 0
                || (found < 0 && name.compare(QLatin1String("Book"), Qt::CaseInsensitive) == 0))
                found = int(at);
        }
        if (found < 0) return QStringLiteral("у файлі немає робочої книги Excel");
        const quint32 start = U32(directory, found + 0x74);
        const quint32 size = U32(directory, found + 0x78);
        const bool mini = size < cutoff;
        if (mini) {
            // The mini stream lives in the root entry's sectors, its table in the mini table's.
            QList<quint32> miniFatSectors;
            if (!chain(U32(b, 0x3C), fat, sectorCount, miniFatSectors))
                return Damaged(QStringLiteral("невірна таблиця малих секторів"));
            for (const quint32 s : miniFatSectors)
                for (int i = 0; i < sectorSize / 4; ++i) miniFat << U32(b, offset(s) + 4 * i);
            if (!read(U32(directory, 0x74), U32(directory, 0x78), false, miniStream))
                return Damaged(QStringLiteral("невірна таблиця малих секторів"));
        }
        if (!read(start, size, mini, out)) return Damaged(QStringLiteral("потік робочої книги обрізаний"));
        return {};
    }

private:
    qsizetype offset(quint32 sector) const { return qsizetype(sector + 1) * sectorSize; }

    const QByteArray& b;
    int sectorSize = 512;
    quint32 sectorCount = 0;
    QList<quint32> fat;
    QList<quint32> miniFat;
    QByteArray miniStream;
};

// Whether a text of the record (its length in one or two bytes, then, in BIFF8, its flags)
// ends within the record.
bool TextFits(const QByteArray& s, qsizetype at, qsizetype end, int countBytes, bool biff8)
{
    if (at + countBytes > end) return false;
    const qsizetype count = countBytes == 2 ? U16(s, at) : uchar(s[at]);
    at += countBytes;
    if (!biff8) return at + count <= end;
    if (at + 1 > end) return false;
    const uchar flags = uchar(s[at++]);
    if (flags & 0x08) at += 2;   // the count of its formatting runs
    if (flags & 0x04) at += 4;   // the size of its phonetic part
    return at + count * (flags & 0x01 ? 2 : 1) <= end;
}

// Characters of a text as the record holds them: two bytes each, or one byte each of the
// first 256 (BIFF8), or of the book's code page (earlier books).
QString Characters(const QByteArray& s, qsizetype at, qsizetype count, int width, const QByteArray& charset)
{
    // A copy: the characters of a record need not stand at an even place of the stream.
    const QByteArray bytes = s.mid(at, count * width);
    if (width == 2) return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), count);
    QString out;
    if (!charset.isEmpty() && text::Decode(bytes, charset.constData(), out)) return out;
    return QString::fromLatin1(bytes);
}

// The shared texts of the book: each whole within the table and the records that continue it
// (a text cut at a record's end goes on after a byte of its own flags). texts, when given,
// receives them in order.
QString SharedTextDamage(const QByteArray& s, const QList<std::pair<qsizetype, qsizetype>>& parts, quint32& unique,
                         QStringList* texts = nullptr)
{
    const QString bad = Damaged(QStringLiteral("невірна таблиця текстів"));
    int part = 0;
    qsizetype at = parts[0].first;
    auto room = [&] { return parts[part].second - at; };
    auto next = [&] {
        if (++part >= parts.size()) return false;
        at = parts[part].first;
        return true;
    };
    // Bytes of a text's header or tail, which may run on into the next record.
    auto skip = [&](qsizetype n) {
        while (n > 0) {
            if (room() == 0 && !next()) return false;
            const qsizetype step = std::min(n, room());
            at += step;
            n -= step;
        }
        return true;
    };
    auto take = [&](int n, quint32& value) {
        value = 0;
        for (int i = 0; i < n; ++i) {
            if (room() == 0 && !next()) return false;
            value |= quint32(uchar(s[at++])) << (8 * i);
        }
        return true;
    };
    if (parts[0].second - at < 8) return bad;
    unique = U32(s, at + 4);
    at += 8;
    for (quint32 i = 0; i < unique; ++i) {
        quint32 count = 0, flags = 0, runs = 0, phonetic = 0;
        if (!take(2, count) || !take(1, flags)) return bad;
        if ((flags & 0x08) && !take(2, runs)) return bad;
        if ((flags & 0x04) && !take(4, phonetic)) return bad;
        int width = flags & 0x01 ? 2 : 1;
        QString text;
        while (count > 0) {
            if (room() == 0) {
                quint32 more = 0;
                if (!next() || !take(1, more)) return bad;
                width = more & 0x01 ? 2 : 1;
                continue;
            }
            const quint32 fit = quint32(room() / width);
            if (fit == 0) return bad;
            const quint32 step = std::min(fit, count);
            if (texts) text += Characters(s, at, step, width, {});
            at += qsizetype(step) * width;
            count -= step;
        }
        if (!skip(qsizetype(runs) * 4 + phonetic)) return bad;
        if (texts) *texts << text;
    }
    return {};
}

// The text of a cell record (its length in two bytes, then, in BIFF8, its flags), whole;
// false when it does not end within the record.
bool CellText(const QByteArray& s, qsizetype at, qsizetype end, bool biff8, const QByteArray& charset, QString& out)
{
    if (!TextFits(s, at, end, 2, biff8)) return false;
    const qsizetype count = U16(s, at);
    at += 2;
    int width = 1;
    if (biff8) {
        const uchar flags = uchar(s[at++]);
        if (flags & 0x08) at += 2;
        if (flags & 0x04) at += 4;
        width = flags & 0x01 ? 2 : 1;
    }
    out = Characters(s, at, count, width, biff8 ? QByteArray() : charset);
    return true;
}

// The text cells of the sheet whose part begins at start (its charts' parts left out), by
// their row and column.
void SheetTexts(const QByteArray& s, qsizetype start, bool biff8, const QByteArray& charset, const QStringList& shared,
                QHash<quint32, QString>& texts)
{
    int depth = 0;
    for (qsizetype at = start; at + 4 <= s.size();) {
        const quint16 type = U16(s, at);
        const qsizetype body = at + 4;
        const qsizetype end = body + U16(s, at + 2);
        at = end;
        if (type == kBof) ++depth;
        else if (type == kEof && --depth == 0) break;
        if (depth != 1 || end - body < 6) continue;
        const quint32 key = XlsCellKey(U16(s, body), U16(s, body + 2));
        QString text;
        if (type == kSharedText && end - body >= 10) {
            const quint32 index = U32(s, body + 6);
            if (index < quint32(shared.size())) texts.insert(key, shared.at(index));
        } else if ((type == kLabel || type == kRichText) && CellText(s, body + 6, end, biff8, charset, text)) {
            texts.insert(key, text);
        }
    }
}

// The records of the workbook stream: each within the stream, the sheets' parts opened and
// closed in turn, every sheet starting where the book's list of sheets says. texts: as
// XlsStructureDamage's.
QString RecordDamage(const QByteArray& s, QHash<quint32, QString>* texts)
{
    if (s.size() < 4 || U16(s, 0) != kBof) return QStringLiteral("це не робоча книга Excel (.xls), яку програма може прочитати");
    const bool biff8 = s.size() >= 6 && U16(s, 4) == 0x0600;
    QList<std::pair<qsizetype, qsizetype>> shared;   // the table of texts and its continuations
    QList<quint32> textRefs;
    QSet<quint32> bofs;
    QList<quint32> sheets;
    QByteArray charset;   // of the texts of a book before BIFF8
    int depth = 0;
    qsizetype at = 0;
    while (at + 4 <= s.size()) {
        const quint16 type = U16(s, at);
        const int length = U16(s, at + 2);
        if (type == 0 && length == 0 && depth == 0) {
            // What follows the last part is only padding.
            for (qsizetype i = at; i < s.size(); ++i)
                if (s[i] != 0) return Damaged(QStringLiteral("зайві дані після кінця книги"));
            at = s.size();
            break;
        }
        if (length > kMaxRecord || at + 4 + length > s.size())
            return Damaged(QStringLiteral("запис на позиції %1 виходить за межі книги").arg(at));
        if (type == kBof) {
            bofs.insert(quint32(at));
            ++depth;
        } else if (type == kEof) {
            if (--depth < 0) return Damaged(QStringLiteral("зайвий кінець аркуша на позиції %1").arg(at));
        } else if (depth == 0) return Damaged(QStringLiteral("запис поза аркушем на позиції %1").arg(at));
        const qsizetype body = at + 4;
        const qsizetype end = body + length;
        if (type == kContinue && !shared.isEmpty() && shared.last().second == at) shared << std::pair(body, end);
        if (type == kSharedTexts) {
            if (!shared.isEmpty()) return Damaged(QStringLiteral("друга таблиця текстів на позиції %1").arg(at));
            shared << std::pair(body, end);
        } else if (type == kSharedText) {
            if (length < 10) return Damaged(QStringLiteral("невірна клітинка на позиції %1").arg(at));
            textRefs << U32(s, body + 6);
        } else if (type == kCodePage && length >= 2 && charset.isEmpty()) {
            const int page = U16(s, body);
            if (page != 1200 && page != 367) charset = "CP" + QByteArray::number(page);
        } else if (type == kBoundSheet) {
            if (!TextFits(s, body + 6, end, 1, biff8)) return Damaged(QStringLiteral("невірний опис аркуша"));
            sheets << U32(s, body);
        } else if (type == kFormat) {
            if (!TextFits(s, body + 2, end, biff8 ? 2 : 1, biff8))
                return Damaged(QStringLiteral("невірний формат на позиції %1").arg(at));
        } else if (type == kLabel) {
            if (!TextFits(s, body + 6, end, 2, biff8))
                return Damaged(QStringLiteral("невірний текст клітинки на позиції %1").arg(at));
        }
        at += 4 + length;
    }
    if (at != s.size()) return Damaged(QStringLiteral("останній запис обрізаний"));
    if (depth != 0) return Damaged(QStringLiteral("аркуш без кінця"));
    if (sheets.isEmpty()) return Damaged(QStringLiteral("у книзі немає аркушів"));
    quint32 unique = 0;
    QStringList sharedTexts;
    if (!shared.isEmpty()) {
        const QString why = SharedTextDamage(s, shared, unique, texts ? &sharedTexts : nullptr);
        if (!why.isEmpty()) return why;
    }
    for (const quint32 ref : textRefs)
        if (ref >= unique) return Damaged(QStringLiteral("клітинка посилається на текст, якого немає"));
    for (const quint32 sheet : sheets)
        if (!bofs.contains(sheet)) return Damaged(QStringLiteral("аркуш не починається там, де вказує книга"));
    if (texts) SheetTexts(s, sheets.first(), biff8, charset, sharedTexts, *texts);
    return {};
}

} // namespace

QString XlsStructureDamage(const QByteArray& file, QHash<quint32, QString>* texts)
{
    CompoundFile cf(file);
    QString why = cf.open();
    if (!why.isEmpty()) return why;
    QByteArray stream;
    why = cf.workbook(stream);
    if (!why.isEmpty()) return why;
    return RecordDamage(stream, texts);
}

} // namespace exchange
