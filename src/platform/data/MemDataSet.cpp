/*
 * Keeps typed rows in memory with a cursor, one edit buffer, optional sorting and a record of
 * changes since the last merge. An edit goes from edit, insert or append through setValue, which
 * writes to the buffer, to post, which checks the buffer and copies it into the row, or to cancel.
 * Moving the cursor settles an open edit first. The current rows point back into the merged rows,
 * so old and deleted values stay readable and changes can be undone. Rows come from XML packets,
 * queries or plain lists, and are converted before the stored ones are replaced.
 */
#include "platform/data/MemDataSet.h"
#include "platform/Error.h"
#include "platform/db/Codec1251.h"
#include "platform/db/ColumnCaption.h"
#include "platform/db/NameOrder.h"
#include "platform/db/Query.h"
#include "platform/text/DecimalText.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <numeric>
#include <limits>

namespace data {

// Helpers of the dataset and its file format; a named namespace keeps them
// apart from other files of a unity build.
namespace memds {

// The user's words for a field: its label, else the caption the program shows for a
// column of that name.
QString caption(const FieldDef& f) { return f.label.isEmpty() ? db::ColumnCaption(f.name) : f.label; }

bool isEditing(MemDataSet::State s) { return s == MemDataSet::State::Edit || s == MemDataSet::State::Insert; }

// Well-formed multi-byte UTF-8 sequences and bytes that start none.
void countUtf8(const QByteArray& bytes, qsizetype& sequences, qsizetype& strays)
{
    sequences = strays = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = p[i];
        // Number of continuation bytes the lead byte asks for. Bytes 80 to BF, C0, C1 and F5 to FF
        // cannot start a sequence and give -1.
        const int follow = b < 0x80 ? 0 : (b >= 0xC2 && b <= 0xDF) ? 1 : (b >= 0xE0 && b <= 0xEF) ? 2
                                                          : (b >= 0xF0 && b <= 0xF4) ? 3 : -1;
        // The last continuation byte must lie inside the buffer, so a sequence cut off at the end
        // counts as stray.
        bool ok = follow >= 0 && i + follow < n;
        for (int k = 1; ok && k <= follow; ++k) ok = (p[i + k] & 0xC0) == 0x80;
        // After a failure the scan moves on by one byte only, so the rest of a broken sequence is
        // judged anew: E2 82 41 gives two strays, E2 and 82, and then a plain letter.
        if (!ok) {
            ++strays;
            ++i;
            continue;
        }
        // ASCII bytes count for neither side, since they look the same in both encodings.
        if (follow > 0) ++sequences;
        i += 1 + follow;
    }
}

// Text of a memo stored as bytes: UTF-8 when it is UTF-8, else the old Windows-1251
// bytes of packets written before. Windows-1251 letters hardly ever pair up into UTF-8
// sequences, while UTF-8 with a damaged byte is still mostly well-formed: such a text
// loses only the damaged characters rather than every letter of it.
QString decodeMemoBytes(const QByteArray& bytes)
{
    // The stateless flag makes an incomplete sequence at the end an error instead of something
    // held back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError()) return text;
    qsizetype sequences = 0, strays = 0;
    countUtf8(bytes, sequences, strays);
    // With 10 good sequences and 3 strays the text stays UTF-8, as 10 is more than 6. With 1
    // chance pair and 5 strays it is read as Windows-1251.
    if (sequences > 2 * strays) return text;
    return db::fromCp1251(bytes);
}

QString trimmedText(const QVariant& v)
{
    QString s = v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
    return s.trimmed();
}

[[noreturn]] void throwBadValue(const FieldDef& f, const QVariant& v)
{
    throw VedError(QStringLiteral("Значення «%1» не підходить для поля «%2»").arg(v.toString(), caption(f)));
}

QDateTime parseUserDateTime(const QString& s)
{
    // Tried in order, and the first format that fits wins: "5.3.2024 7:05" fails the two-digit
    // forms and is taken by "d.M.yyyy H:mm". Formats without a time give midnight. The ISO attempt
    // after the loop may return an invalid value, so callers must check the result.
    static const char* const formats[] = {"dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm", "d.M.yyyy H:mm:ss", "d.M.yyyy H:mm",
                                          "dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd"};
    for (const char* f : formats) {
        const QDateTime dt = QDateTime::fromString(s, QLatin1String(f));
        if (dt.isValid()) return dt;
    }
    QDateTime iso = QDateTime::fromString(s, Qt::ISODateWithMs);
    return iso;
}

// Converts a value to the stored type of a field's kind; empty text means null.
QVariant toFieldValue(const FieldDef& f, const QVariant& v)
{
    // An invalid QVariant is the stored form of null. Comparisons, isNull and the XML writer test
    // isValid(), so empty input has to end up as this and not as an empty string or array.
    if (!v.isValid() || v.isNull()) return {};
    const int t = v.typeId();
    switch (f.kind) {
    case FieldKind::String: {
        const QString s = t == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
        // Text is not trimmed here: a string of blanks is a value, and just the empty string is
        // null.
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    case FieldKind::Memo: {
        // Memo bytes may come in the old Windows-1251 form, so they go through the guessing
        // decoder, while bytes for a String field are taken as UTF-8.
        const QString s = t == QMetaType::QByteArray ? decodeMemoBytes(v.toByteArray()) : v.toString();
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    case FieldKind::Blob: {
        const QByteArray b = t == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
        return b.isEmpty() ? QVariant() : QVariant(b);
    }
    case FieldKind::Integer: case FieldKind::SmallInt: case FieldKind::LargeInt: case FieldKind::AutoInc: {
        qint64 x = 0;
        bool ok = true;
        switch (t) {
        case QMetaType::Bool: x = v.toBool() ? -1 : 0; break;   // flag columns keep -1 for true
        case QMetaType::Double: case QMetaType::Float: {
            const double dv = v.toDouble();
            // The test is negated so that NaN is refused too, and the limits keep the rounding
            // below within 64 bits.
            if (!(dv > -9.2e18 && dv < 9.2e18)) throwBadValue(f, v);
            x = qRound64(dv);
            break;
        }
        case QMetaType::QString: case QMetaType::QByteArray: {
            const QString s = trimmedText(v);
            if (s.isEmpty()) return {};
            x = s.toLongLong(&ok);
            break;
        }
        default:
            // Dates are refused by type, before a conversion to a number could be tried on them.
            if (!v.canConvert<qlonglong>() || t == QMetaType::QDate || t == QMetaType::QDateTime) throwBadValue(f, v);
            x = v.toLongLong(&ok);
        }
        if (!ok) throwBadValue(f, v);
        if (f.kind == FieldKind::LargeInt) return QVariant(static_cast<qlonglong>(x));
        // SmallInt shares the int storage of Integer and differs in its limits: 40000 is accepted
        // for an Integer field and refused for a SmallInt one. LargeInt has already returned,
        // since a qint64 needs no narrowing.
        const qint64 lo = f.kind == FieldKind::SmallInt ? -32768 : std::numeric_limits<int>::min();
        const qint64 hi = f.kind == FieldKind::SmallInt ? 32767 : std::numeric_limits<int>::max();
        if (x < lo || x > hi)
            throw VedError(QStringLiteral("Значення %1 поза межами поля «%2»").arg(x).arg(caption(f)));
        return QVariant(static_cast<int>(x));
    }
    case FieldKind::Float: {
        if (t == QMetaType::QString || t == QMetaType::QByteArray) {
            QString s = trimmedText(v);
            // Spaces and no-break spaces may group the digits and a comma may mark the decimals,
            // so "1 234,5" becomes 1234.5.
            s.remove(QLatin1Char(' ')).remove(QChar(0x00A0));
            if (s.isEmpty()) return {};
            s.replace(QLatin1Char(','), QLatin1Char('.'));
            bool ok = false;
            const double x = s.toDouble(&ok);
            if (!ok) throwBadValue(f, v);
            return QVariant(x);
        }
        // Keeps -1 for true, like the integer kinds, so a flag reads the same from either kind of
        // column.
        if (t == QMetaType::Bool) return QVariant(v.toBool() ? -1.0 : 0.0);
        bool ok = false;
        const double x = v.toDouble(&ok);
        if (!ok || t == QMetaType::QDate || t == QMetaType::QDateTime) throwBadValue(f, v);
        return QVariant(x);
    }
    case FieldKind::Boolean: {
        if (t == QMetaType::Bool) return v;
        if (t == QMetaType::QString || t == QMetaType::QByteArray) {
            const QString s = trimmedText(v).toLower();
            if (s.isEmpty()) return {};
            // "-1" counts as true because flag columns keep that value. Words outside the two
            // lists are an error rather than false.
            if (s == u"true" || s == u"t" || s == u"1" || s == u"-1" || s == u"yes") return QVariant(true);
            if (s == u"false" || s == u"f" || s == u"0" || s == u"no") return QVariant(false);
            throwBadValue(f, v);
        }
        bool ok = false;
        const qint64 x = v.toLongLong(&ok);
        if (!ok) throwBadValue(f, v);
        return QVariant(x != 0);
    }
    case FieldKind::Date: {
        QDate d;
        if (t == QMetaType::QDate) d = v.toDate();
        else if (t == QMetaType::QDateTime) d = v.toDateTime().date();
        else if (t == QMetaType::QString || t == QMetaType::QByteArray) {
            const QString s = trimmedText(v);
            if (s.isEmpty()) return {};
            d = parseUserDateTime(s).date();
            if (!d.isValid()) throwBadValue(f, v);
        } else throwBadValue(f, v);
        // An invalid QDate passed as a date becomes null, while text that cannot be parsed has
        // already thrown above.
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case FieldKind::DateTime: {
        QDateTime dt;
        if (t == QMetaType::QDateTime) dt = v.toDateTime();
        else if (t == QMetaType::QDate) dt = v.toDate().isValid() ? QDateTime(v.toDate(), QTime(0, 0)) : QDateTime();
        else if (t == QMetaType::QTime) dt = v.toTime().isValid() ? QDateTime(QDate(1899, 12, 30), v.toTime()) : QDateTime();
        else if (t == QMetaType::QString || t == QMetaType::QByteArray) {
            const QString s = trimmedText(v);
            if (s.isEmpty()) return {};
            dt = parseUserDateTime(s);
            if (!dt.isValid()) throwBadValue(f, v);
        } else throwBadValue(f, v);
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    }
    return {};
}

// Stored values compare by kind; a search value that does not convert matches nothing.
bool valueMatches(const FieldDef& f, const QVariant& stored, const QVariant& wanted)
{
    // The wanted value is converted first, so the text "5" finds the number 5 in an Integer field.
    // "abc" does not convert, and the row is simply not a match instead of an error.
    QVariant w;
    try {
        w = toFieldValue(f, wanted);
    } catch (const VedError&) {
        return false;
    }
    // Null matches null and nothing else.
    if (!w.isValid() || !stored.isValid()) return w.isValid() == stored.isValid();
    return stored == w;
}

// Orders two stored values of a field kind; null first. Text goes by compareText.
template <typename TextCompare>
int compareValues(FieldKind kind, const QVariant& a, const QVariant& b, const TextCompare& compareText)
{
    // With a null and b set this gives 0 - 1 = -1, so null sorts first; two nulls are equal.
    if (!a.isValid() || !b.isValid()) return int(a.isValid()) - int(b.isValid());
    switch (kind) {
    case FieldKind::String: case FieldKind::Memo:
        return compareText(a.toString(), b.toString());
    case FieldKind::Float: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case FieldKind::Date: {
        const QDate x = a.toDate(), y = b.toDate();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case FieldKind::DateTime: {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case FieldKind::Blob: {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // The integer kinds and Boolean compare as 64-bit numbers, which puts false before true.
    default: {
        const qlonglong x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    }
}

// --- the data-packet format ------------------------------------------------------

// The counter once the largest key has been handed out: nothing more can be.
constexpr qint64 kAutoIncUsedUp = qint64(std::numeric_limits<int>::max()) + 1;

// The parsed content of a packet. The values of a row stand in the order of defs, one for each
// field.
struct Packet {
    QList<FieldDef> defs;
    QList<QVariantList> rows;
    qint64 autoInc = 0;     // 0: the packet names none
    QVariantMap props;
};

// Carries the reason out of the packet parser. loadFromXml catches it and rethrows it as a
// VedError with a general introduction, so the detail is just the second half of a sentence.
struct PacketError {
    QString detail;
};

// Gives the field name when it can serve as an attribute name, else an empty string that toXml
// replaces. "RowState" is refused because that attribute already carries the change flags of a
// ROW.
QString xmlName(const FieldDef& f)
{
    // A field name that is not an XML name travels as "fieldname" beside a safe attribute name.
    const QString& n = f.name;
    bool ok = !n.isEmpty() && (n.at(0).isLetter() || n.at(0) == u'_') && n.compare(QLatin1String("RowState"), Qt::CaseInsensitive) != 0;
    for (qsizetype i = 1; ok && i < n.size(); ++i) {
        const QChar c = n.at(i);
        ok = c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.';
    }
    return ok ? n : QString();
}

// Integer and AutoInc share one type text, and so do Memo and Blob. The SUBTYPE attribute that
// toXml writes beside it tells them apart again in kindOf.
QString fieldTypeText(FieldKind k)
{
    switch (k) {
    case FieldKind::String: return QStringLiteral("string");
    case FieldKind::Integer: case FieldKind::AutoInc: return QStringLiteral("i4");
    case FieldKind::SmallInt: return QStringLiteral("i2");
    case FieldKind::LargeInt: return QStringLiteral("i8");
    case FieldKind::Float: return QStringLiteral("r8");
    case FieldKind::Boolean: return QStringLiteral("boolean");
    case FieldKind::Date: return QStringLiteral("date");
    case FieldKind::DateTime: return QStringLiteral("dateTime");
    case FieldKind::Memo: case FieldKind::Blob: return QStringLiteral("bin.hex");
    }
    return {};
}

// Expects a value that is not null, since null is written by leaving the attribute out. The
// milliseconds follow the seconds without a dot, the form parsePacketDateTime reads back. Memo
// text is written as the hex of its UTF-8 bytes.
QString packetValueText(FieldKind k, const QVariant& v)
{
    switch (k) {
    case FieldKind::String: return v.toString();
    case FieldKind::Integer: case FieldKind::SmallInt: case FieldKind::LargeInt: case FieldKind::AutoInc:
        return QString::number(v.toLongLong());
    case FieldKind::Float: return platform::ShortestDecimalText(v.toDouble());
    case FieldKind::Boolean: return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case FieldKind::Date: return v.toDate().toString(QStringLiteral("yyyyMMdd"));
    case FieldKind::DateTime: return v.toDateTime().toString(QStringLiteral("yyyyMMdd'T'HH:mm:sszzz"));
    case FieldKind::Memo: return QString::fromLatin1(v.toString().toUtf8().toHex().toUpper());
    case FieldKind::Blob: return QString::fromLatin1(v.toByteArray().toHex().toUpper());
    }
    return {};
}

// Checks the digits itself because QByteArray::fromHex skips characters it does not know, which
// would hide a damaged value. White space is allowed; an odd number of digits is refused. Empty
// text succeeds with no bytes.
bool parseHex(QStringView text, QByteArray& out)
{
    QByteArray digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (c.isSpace()) continue;
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'))) return false;
        digits.append(static_cast<char>(u));
    }
    if (digits.size() % 2) return false;
    out = QByteArray::fromHex(digits);
    return true;
}

// "20240229", "20240229T13:45:10000" (seconds followed by milliseconds), "13:45:10000".
QDateTime parsePacketDateTime(QStringView s)
{
    // The day a text with a time alone is placed on.
    QDate date(1899, 12, 30);
    QStringView timePart;
    const qsizetype t = s.indexOf(u'T');
    const bool timeOnly = t < 0 && s.contains(u':');
    if (!timeOnly) {
        const QStringView datePart = t < 0 ? s : s.left(t);
        // A date is exactly eight digits; the check refuses other lengths before the format is
        // applied.
        if (datePart.size() != 8) return {};
        date = QDate::fromString(datePart.toString(), QStringLiteral("yyyyMMdd"));
        if (!date.isValid()) return {};
        if (t >= 0) timePart = s.mid(t + 1);
    } else {
        timePart = s;
    }
    QTime time(0, 0);
    if (!timePart.isEmpty()) {
        const auto parts = timePart.split(u':');
        if (parts.size() != 3 || parts[2].size() < 2) return {};
        bool okH = false, okM = false, okS = false, okMs = true;
        const int h = parts[0].toInt(&okH), m = parts[1].toInt(&okM), sec = parts[2].left(2).toInt(&okS);
        int ms = 0;
        QStringView msText = parts[2].mid(2);
        // Digits after the seconds are a fraction, with or without a dot. They are padded on the
        // right to three places, so "10.5" means 500 ms, and cut beyond that, so "10.123456" means
        // 123 ms.
        if (msText.startsWith(u'.')) msText = msText.mid(1);
        if (!msText.isEmpty()) {
            QString three = msText.left(3).toString();
            while (three.size() < 3) three.append(u'0');
            ms = three.toInt(&okMs);
        }
        if (!okH || !okM || !okS || !okMs) return {};
        time = QTime(h, m, sec, ms);
        // QTime refuses parts out of range, such as hour 25, so they need no checks of their own.
        if (!time.isValid()) return {};
    }
    return QDateTime(date, time);
}

QVariant parsePacketValue(const FieldDef& f, const QString& subType, const QString& text, int rowNo)
{
    // Builds the error for the field and row at hand. The value is cut to 40 characters so that a
    // long memo does not fill the message.
    const auto bad = [&]() -> PacketError {
        return {QStringLiteral("неправильне значення «%1» поля «%2» у рядку %3").arg(text.left(40), f.name).arg(rowNo)};
    };
    bool ok = true;
    switch (f.kind) {
    case FieldKind::String:
        return text.isEmpty() ? QVariant() : QVariant(text);
    case FieldKind::Integer: case FieldKind::SmallInt: case FieldKind::AutoInc: {
        // Blank text counts as null here, as it does in toFieldValue.
        if (text.trimmed().isEmpty()) return {};
        const qint64 x = text.trimmed().toLongLong(&ok);
        if (!ok || x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max()) throw bad();
        return QVariant(static_cast<int>(x));
    }
    case FieldKind::LargeInt: {
        if (text.trimmed().isEmpty()) return {};
        const qlonglong x = text.trimmed().toLongLong(&ok);
        if (!ok) throw bad();
        return QVariant(x);
    }
    case FieldKind::Float: {
        if (text.trimmed().isEmpty()) return {};
        QString s = text.trimmed();
        s.replace(u',', u'.');
        const double x = s.toDouble(&ok);
        if (!ok) throw bad();
        return QVariant(x);
    }
    case FieldKind::Boolean: {
        const QString s = text.trimmed().toLower();
        if (s.isEmpty()) return {};
        if (s == u"true" || s == u"1" || s == u"-1") return QVariant(true);
        if (s == u"false" || s == u"0") return QVariant(false);
        throw bad();
    }
    case FieldKind::Date: case FieldKind::DateTime: {
        if (text.trimmed().isEmpty()) return {};
        // Either form is accepted for both kinds: a Date field drops the time of a full date and
        // time, and a DateTime field gets midnight for a date alone.
        const QDateTime dt = parsePacketDateTime(QStringView(text).trimmed());
        if (!dt.isValid()) throw bad();
        return f.kind == FieldKind::Date ? QVariant(dt.date()) : QVariant(dt);
    }
    case FieldKind::Memo: case FieldKind::Blob: {
        QByteArray bytes;
        if (!parseHex(text, bytes)) throw bad();
        if (bytes.isEmpty()) return {};
        if (f.kind == FieldKind::Blob) return QVariant(bytes);
        // WideText is stored as UTF-16 little endian. Other text subtypes go through
        // decodeMemoBytes, which settles between UTF-8 and Windows-1251.
        if (subType.compare(QLatin1String("WideText"), Qt::CaseInsensitive) == 0) {
            QStringDecoder utf16(QStringDecoder::Utf16LE);
            const QString s = utf16(bytes);
            return s.isEmpty() ? QVariant() : QVariant(s);
        }
        return QVariant(decodeMemoBytes(bytes));
    }
    }
    return {};
}

bool attrTrue(const QXmlStreamAttributes& a, QLatin1String name)
{
    const auto v = a.value(name);
    return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || v == u"1";
}

// The kind of a FIELD element, with the variations other writers use.
bool kindOf(const QString& type, const QString& subType, FieldKind& kind)
{
    const auto is = [&](const char* s) { return type.compare(QLatin1String(s), Qt::CaseInsensitive) == 0; };
    // The subtype matters just for i4 and ui2; on the other number types it is ignored.
    const bool autoinc = subType.compare(QLatin1String("Autoinc"), Qt::CaseInsensitive) == 0;
    // The smaller unsigned types go to a wider signed kind so that their largest values fit: ui4
    // reaches 4294967295, which an int cannot hold, and becomes LargeInt.
    if (is("string") || is("string.uni")) kind = FieldKind::String;
    else if (is("i4") || is("ui2")) kind = autoinc ? FieldKind::AutoInc : FieldKind::Integer;
    else if (is("i2") || is("i1") || is("ui1")) kind = FieldKind::SmallInt;
    else if (is("i8") || is("ui4") || is("ui8")) kind = FieldKind::LargeInt;
    else if (is("r8") || is("r4") || is("fixed") || is("fixedFMT")) kind = FieldKind::Float;
    else if (is("boolean")) kind = FieldKind::Boolean;
    else if (is("date")) kind = FieldKind::Date;
    else if (is("dateTime") || is("SQLdateTime") || is("time")) kind = FieldKind::DateTime;
    else if (is("bin.hex")) {
        // A bin.hex field with another subtype, or with none, is treated as plain bytes.
        const bool text = subType.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0
            || subType.compare(QLatin1String("WideText"), Qt::CaseInsensitive) == 0
            || subType.compare(QLatin1String("Formatted"), Qt::CaseInsensitive) == 0;
        kind = text ? FieldKind::Memo : FieldKind::Blob;
    } else return false;
    return true;
}

// Reads a packet completely before anything of the dataset is touched.
Packet parsePacket(const QByteArray& xml)
{
    if (xml.trimmed().isEmpty()) throw PacketError{QStringLiteral("дані порожні")};
    QXmlStreamReader r;
    // A packet declared in Windows-1251 is decoded here: the reader knows only Unicode encodings.
    const QByteArray head = xml.left(256).toLower();
    // The encoding is looked for in the XML declaration alone, within the first 256 bytes, so
    // "1251" somewhere in the data does not switch the decoding.
    const qsizetype declEnd = head.indexOf("?>");
    if (head.startsWith("<?xml") && declEnd > 0 && head.left(declEnd).contains("1251"))
        r.addData(db::fromCp1251(xml));
    else
        r.addData(xml);

    Packet p;
    // Both lists run parallel to p.defs. Rows carry their values under attrname, which can differ
    // from the field's real name, so it has to be remembered for the row loop.
    QStringList attrNames;
    QStringList subTypes;
    const auto xmlError = [&r]() {
        return PacketError{QStringLiteral("помилка XML у рядку %1: %2").arg(r.lineNumber()).arg(r.errorString())};
    };
    // No start element can mean broken XML or a document without a root, and the two get different
    // messages.
    if (!r.readNextStartElement()) throw r.hasError() ? xmlError() : PacketError{QStringLiteral("немає кореневого елемента")};
    if (r.name() != u"DATAPACKET")
        throw PacketError{QStringLiteral("кореневий елемент «%1», очікувався «DATAPACKET»").arg(r.name().toString())};

    // Rows can be read only once the fields are known, so these flags enforce that the METADATA
    // with its FIELDS comes before ROWDATA.
    bool haveMeta = false, haveFields = false;
    while (r.readNextStartElement()) {
        if (r.name() == u"METADATA") {
            haveMeta = true;
            while (r.readNextStartElement()) {
                if (r.name() == u"FIELDS") {
                    haveFields = true;
                    while (r.readNextStartElement()) {
                        // Elements that are not understood are skipped whole. The skip also keeps
                        // the reader at this nesting level, without which the loop would go on
                        // inside the child.
                        if (r.name() != u"FIELD") { r.skipCurrentElement(); continue; }
                        const QXmlStreamAttributes a = r.attributes();
                        FieldDef f;
                        const QString attr = a.value(QLatin1String("attrname")).toString();
                        const QString fieldName = a.value(QLatin1String("fieldname")).toString();
                        // The real name travels in fieldname when it could not be an attribute
                        // name. The attrname is still required, because rows are keyed by it.
                        f.name = fieldName.isEmpty() ? attr : fieldName;
                        if (attr.isEmpty()) throw PacketError{QStringLiteral("поле без назви (attrname)")};
                        const QString type = a.value(QLatin1String("fieldtype")).toString();
                        const QString subType = a.value(QLatin1String("SUBTYPE")).toString();
                        if (!kindOf(type, subType, f.kind))
                            throw PacketError{QStringLiteral("невідомий тип «%1» поля «%2»").arg(type, f.name)};
                        // A missing WIDTH gives 0, which setValue takes as no length limit.
                        if (f.kind == FieldKind::String) f.size = a.value(QLatin1String("WIDTH")).toInt();
                        f.readOnly = attrTrue(a, QLatin1String("readonly")) || f.kind == FieldKind::AutoInc;
                        f.required = attrTrue(a, QLatin1String("required"));
                        // Names are compared without regard to letter case because lookups by name
                        // fall back to that. Two such names would leave one field out of reach.
                        for (const FieldDef& other : std::as_const(p.defs))
                            if (other.name.compare(f.name, Qt::CaseInsensitive) == 0)
                                throw PacketError{QStringLiteral("поле «%1» описане двічі").arg(f.name)};
                        p.defs.append(f);
                        attrNames.append(attr);
                        subTypes.append(subType);
                        r.skipCurrentElement();
                    }
                } else if (r.name() == u"PARAMS") {
                    for (const QXmlStreamAttribute& a : r.attributes()) {
                        if (a.name() == u"AUTOINCVALUE") {
                            bool ok = false;
                            const qint64 v = a.value().trimmed().toLongLong(&ok);
                            // Past the last key there is only "every key used"; more is no counter of ours.
                            if (ok && v > kAutoIncUsedUp)
                                throw PacketError{QStringLiteral("неправильне значення AUTOINCVALUE «%1»").arg(a.value().left(40))};
                            // Text that is not a number, or a negative value, becomes 0, meaning
                            // the packet names no counter; loadFromXml then starts from 1.
                            p.autoInc = ok ? qMax<qint64>(0, v) : 0;
                        } else {
                            // Other parameters are kept as they are and written back by toXml.
                            p.props.insert(a.name().toString(), a.value().toString());
                        }
                    }
                    r.skipCurrentElement();
                } else {
                    r.skipCurrentElement();
                }
            }
        } else if (r.name() == u"ROWDATA") {
            if (!haveMeta || !haveFields) throw PacketError{QStringLiteral("рядки даних стоять перед описом полів")};
            int rowNo = 0;
            // Holds just for the row directly after the original values, so a modified row cannot
            // merge into an unrelated earlier one.
            bool lastWasOriginal = false;
            while (r.readNextStartElement()) {
                if (r.name() != u"ROW") { r.skipCurrentElement(); continue; }
                ++rowNo;
                const QXmlStreamAttributes a = r.attributes();
                int state = 0;
                if (a.hasAttribute(QLatin1String("RowState"))) {
                    bool ok = false;
                    state = a.value(QLatin1String("RowState")).toInt(&ok);
                    if (!ok) throw PacketError{QStringLiteral("неправильний стан рядка %1").arg(rowNo)};
                }
                // Change-log flags: 1 original values, 2 deleted, 4 inserted, 8 modified
                // (only the changed values follow the original row).
                const bool deleted = state & 2;
                // For example, a row with state 1 holds A = x and B = 5, and the next with state 8
                // holds B = 7. The first is taken back off the list and the result is one row with
                // x and 7.
                const bool mergesIntoOriginal = (state & 8) && lastWasOriginal;
                lastWasOriginal = false;
                // Deleted rows are dropped altogether, so a loaded packet starts with no record of
                // earlier deletions.
                if (deleted) {
                    r.skipCurrentElement();
                    continue;
                }
                QVariantList values;
                if (mergesIntoOriginal) values = p.rows.takeLast();
                else values.resize(p.defs.size());
                for (int i = 0; i < p.defs.size(); ++i) {
                    // A missing attribute leaves what is there: null in a new row, the original
                    // value in a merged one. An attribute that is present but empty sets the value
                    // to null.
                    if (!a.hasAttribute(attrNames[i])) continue;
                    values[i] = parsePacketValue(p.defs[i], subTypes[i], a.value(attrNames[i]).toString(), rowNo);
                }
                p.rows.append(values);
                // A row that carries both flags is already complete and does not wait for a
                // successor.
                lastWasOriginal = (state & 1) && !(state & 8);
                r.skipCurrentElement();
            }
        } else {
            r.skipCurrentElement();
        }
    }
    while (!r.atEnd() && !r.hasError()) r.readNext();
    // The reader has been driven to the end of the document first, so damage after the last row is
    // reported as well.
    if (r.hasError()) throw xmlError();
    if (!haveMeta) throw PacketError{QStringLiteral("немає опису структури (METADATA)")};
    if (!haveFields) throw PacketError{QStringLiteral("немає опису полів (FIELDS)")};
    return p;
}

// Times become DateTime since there is no kind for a time alone, and an unknown type is treated as
// text. A String column whose values arrive as bytes becomes Blob, which keeps them undecoded.
FieldKind kindOfDbType(db::FieldType t, bool octets)
{
    switch (t) {
    case db::FieldType::String: return octets ? FieldKind::Blob : FieldKind::String;
    case db::FieldType::SmallInt: return FieldKind::SmallInt;
    case db::FieldType::Integer: return FieldKind::Integer;
    case db::FieldType::BigInt: return FieldKind::LargeInt;
    case db::FieldType::Float: case db::FieldType::Double: case db::FieldType::Numeric: return FieldKind::Float;
    case db::FieldType::Date: return FieldKind::Date;
    case db::FieldType::Time: case db::FieldType::DateTime: return FieldKind::DateTime;
    case db::FieldType::Blob: return FieldKind::Blob;
    case db::FieldType::TextBlob: return FieldKind::Memo;
    case db::FieldType::Boolean: return FieldKind::Boolean;
    case db::FieldType::Unknown: break;
    }
    return FieldKind::String;
}

// Empty text and empty bytes become null, the same rule toFieldValue keeps, so rows from a query
// compare like rows entered by hand.
QVariant dbValue(FieldKind kind, const db::Field& f)
{
    if (f.isNull()) return {};
    switch (kind) {
    case FieldKind::String: case FieldKind::Memo: {
        const QString s = f.asString();
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    case FieldKind::Blob: {
        const QByteArray b = f.asBytes();
        return b.isEmpty() ? QVariant() : QVariant(b);
    }
    case FieldKind::SmallInt: case FieldKind::Integer: case FieldKind::AutoInc: return QVariant(f.asInteger());
    case FieldKind::LargeInt: return QVariant(static_cast<qlonglong>(f.asInt64()));
    case FieldKind::Float: return QVariant(f.asFloat());
    case FieldKind::Boolean: return QVariant(f.asBoolean());
    case FieldKind::Date: return QVariant(f.asDate());
    case FieldKind::DateTime: return QVariant(f.asDateTime());
    }
    return {};
}

} // namespace memds

// ==================================================================================

struct MemDataSetRow {
    // One value for each field, in the order of the definitions.
    QVariantList values;
    MemDataSet::RowStatus status = MemDataSet::RowStatus::Unmodified;
    int origin = -1;   // index into the merged rows; -1 for a row added since
    double seq = 0;    // place in the natural order
};

// The state behind the dataset. The rows stand in display order and cur indexes them, or is -1
// when there are none. Positions in that list change with sorting, inserting and deleting, so a
// row is recognised by its seq and linked to its merged values by origin. Methods here send no
// signals; the public methods do that once the state is consistent.
struct MemDataSet::Private {
    QList<FieldDef> defs;
    bool active = false;
    State state = State::Inactive;
    QList<MemDataSetRow> rows;
    // The baseline of the change log. origin and deleted are indices into this list, so it may
    // only be replaced together with them.
    QList<QVariantList> merged;   // rows as of the last merge (shares data with rows)
    QList<int> deleted;           // merged indices of the rows deleted since
    int cur = -1;
    bool eof = true;
    bool bof = true;
    QVariantList buffer;          // the edit buffer of the current row
    bool bufferModified = false;
    int insertReturn = -1;        // the current row before an insert, back after a cancel
    qint64 autoInc = 1;     // kAutoIncUsedUp when every key is used
    int controlsDisabled = 0;
    QList<IndexDef> indexes;
    QString indexName;
    QList<int> sortFields;     // of the current index; empty: natural order
    QList<bool> sortDesc;
    bool sortCaseInsensitive = false;
    // Given to the next row added. It is fractional because insert places a row between two
    // neighbours by taking the middle of their numbers.
    double nextSeq = 1;
    QList<std::pair<int, std::function<void()>>> updaters;
    int nextUpdater = 1;
    bool updating = false;
    // Lets registered callbacks bring pending input into the buffer. A callback that leads back
    // here, for instance by posting, finds the flag set and returns at once, so it cannot recurse.
    // The flag is cleared by a destructor, so it is also reset when a callback throws.
    void runUpdaters()
    {
        if (updating || updaters.isEmpty()) return;
        updating = true;
        struct Reset { bool& flag; ~Reset() { flag = false; } } reset{updating};
        const auto list = updaters;   // an updater may remove itself
        for (const auto& u : list) u.second();
    }
    QVariantMap props;

    // Field names as the structure spells them: callers name fields that way almost
    // always, and no two names differ only in letter case, so a hit is the field.
    QHash<QString, int> fieldByName;
    // Replaces the definitions together with the name map. Assigning defs directly would leave the
    // map pointing at old positions.
    void setDefs(QList<FieldDef> list)
    {
        defs = std::move(list);
        fieldByName.clear();
        fieldByName.reserve(defs.size());
        for (int i = 0; i < defs.size(); ++i) fieldByName.insert(defs[i].name, i);
    }
    // An exact spelling is answered from the map; another letter case costs a walk through the
    // definitions. Returns -1 for an unknown name.
    int field(const QString& name) const
    {
        const auto it = fieldByName.constFind(name);
        if (it != fieldByName.cend()) return it.value();
        for (int i = 0; i < defs.size(); ++i)
            if (defs[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
        return -1;
    }
    int requireField(const QString& name) const
    {
        const int i = field(name);
        if (i < 0) throw VedError(QStringLiteral("Поле «%1» не знайдено").arg(name));
        return i;
    }
    // True for the placeholder row of an insert that is not posted. Its values are still empty,
    // because what the user enters stands in the buffer.
    bool pendingInsert(int row) const { return state == State::Insert && row == cur; }
    QVariantList emptyValues() const
    {
        QVariantList v;
        v.resize(defs.size());
        return v;
    }
    // The first row, in the current order, whose fields all match. It reads the stored rows and
    // not the edit buffer.
    int findRow(const QList<int>& idx, const QVariantList& values) const
    {
        if (idx.size() != values.size())
            throw ProgramError(QStringLiteral("Кількість полів пошуку не збігається з кількістю значень"));
        for (int r = 0; r < rows.size(); ++r) {
            bool all = true;
            for (int k = 0; k < idx.size() && all; ++k)
                all = memds::valueMatches(defs[idx[k]], rows[r].values[idx[k]], values[k]);
            if (all) return r;
        }
        return -1;
    }
    // Orders the rows by the current index (natural order without one); ties keep the
    // natural order. Returns whether any row moved.
    bool sortRows()
    {
        // A copy is sorted so that the rows are replaced only if the order really differs, which
        // spares callers a needless reset.
        QList<MemDataSetRow> sorted = rows;
        if (sortFields.isEmpty()) {
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const MemDataSetRow& a, const MemDataSetRow& b) { return a.seq < b.seq; });
        } else {
            // Text in the order the database's queries list names in.
            const auto compareText = [this](const QString& x, const QString& y) {
                return sortCaseInsensitive ? db::compareNamesIgnoringCase(x, y) : db::compareNames(x, y);
            };
            const auto compare = [&](int field, const QVariant& x, const QVariant& y) {
                return memds::compareValues(defs[field].kind, x, y, compareText);
            };
            std::stable_sort(sorted.begin(), sorted.end(), [&](const MemDataSetRow& a, const MemDataSetRow& b) {
                // The first field that differs decides. A descending field reverses the result,
                // which also moves its nulls to the end.
                for (int k = 0; k < sortFields.size(); ++k) {
                    const int c = compare(sortFields[k], a.values.value(sortFields[k]), b.values.value(sortFields[k]));
                    if (c != 0) return sortDesc[k] ? c > 0 : c < 0;
                }
                // Equal keys fall back to the natural order, so the result does not depend on how
                // the rows stood before the sort.
                return a.seq < b.seq;
            });
        }
        bool moved = false;
        // seq stands for the row itself here: a different number at the same place means that a
        // row moved.
        for (int i = 0; i < rows.size() && !moved; ++i) moved = rows[i].seq != sorted[i].seq;
        if (moved) rows = std::move(sorted);
        return moved;
    }
    // The current index's fields after the structure changed; an index whose fields are
    // gone is no longer current.
    void resolveIndex()
    {
        sortFields.clear();
        sortDesc.clear();
        if (indexName.isEmpty()) return;
        const auto it = std::find_if(indexes.cbegin(), indexes.cend(), [&](const IndexDef& i) {
            return i.name.compare(indexName, Qt::CaseInsensitive) == 0;
        });
        // An index name that is no longer defined gives no fields, which leaves the natural order.
        const QStringList names = it == indexes.cend() ? QStringList() : it->fields.split(u';', Qt::SkipEmptyParts);
        const QStringList descNames = it == indexes.cend() ? QStringList() : it->descFields.split(u';', Qt::SkipEmptyParts);
        for (const QString& n : names) {
            const int f = field(n.trimmed());
            // Clearing the name as well signals the failure: setIndexName sees the empty name and
            // throws.
            if (f < 0) {
                sortFields.clear();
                sortDesc.clear();
                indexName.clear();
                return;
            }
            sortFields << f;
            sortDesc << std::any_of(descNames.cbegin(), descNames.cend(), [&](const QString& x) {
                return x.trimmed().compare(n.trimmed(), Qt::CaseInsensitive) == 0;
            });
        }
        if (it != indexes.cend()) sortCaseInsensitive = it->caseInsensitive;
    }
    // Sorts and keeps the current row current.
    bool sortKeepingCurrent()
    {
        // The row is remembered by seq because its position is what the sort changes.
        const double current = cur >= 0 && cur < rows.size() ? rows[cur].seq : -1;
        if (!sortRows()) return false;
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].seq == current) cur = i;
        return true;
    }
    // Rows that count as unchanged; any edit in progress is dropped.
    void replaceRows(QList<QVariantList> rows)
    {
        // The parameter hides the member of the same name, which is why the code below writes
        // this->rows for the stored rows.
        merged = std::move(rows);
        rebuildFromMerged();
        buffer.clear();
        bufferModified = false;
        state = State::Browse;
        // The counter is raised past the largest key among the new rows and not lowered: with the
        // counter at 10 and a largest key of 41 it becomes 42, while with the counter at 50 it
        // stays.
        qint64 maxAuto = 0;
        for (int i = 0; i < defs.size(); ++i)
            if (defs[i].kind == FieldKind::AutoInc)
                for (const QVariantList& r : std::as_const(merged)) maxAuto = qMax<qint64>(maxAuto, r.value(i).toInt());
        if (maxAuto >= autoInc) autoInc = maxAuto + 1;
        cur = this->rows.isEmpty() ? -1 : 0;
        bof = true;
        eof = this->rows.isEmpty();
    }
    // Makes the current rows a fresh copy of the merged ones, numbered 1, 2, 3 in natural order,
    // with nextSeq following. It forgets the deletions but leaves cur, the flags and the buffer to
    // the caller, which has to set them afterwards.
    void rebuildFromMerged()
    {
        rows.clear();
        rows.reserve(merged.size());
        for (int i = 0; i < merged.size(); ++i)
            rows.append(MemDataSetRow{merged[i], RowStatus::Unmodified, i, double(i + 1)});
        nextSeq = double(merged.size() + 1);
        // Built in natural order: only an index moves them.
        if (!sortFields.isEmpty()) sortRows();
        deleted.clear();
    }
};

MemDataSet::MemDataSet(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {}
MemDataSet::~MemDataSet() = default;

// --- structure -------------------------------------------------------------------

void MemDataSet::setFieldDefs(const QList<FieldDef>& defs)
{
    // Stored rows hold their values by field position, so the structure may only change while
    // there are none.
    if (d->active) throw ProgramError(QStringLiteral("Структуру відкритого набору даних змінювати не можна"));
    QList<FieldDef> list = defs;
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].name.isEmpty()) throw ProgramError(QStringLiteral("Поле набору даних без назви"));
        for (int j = 0; j < i; ++j)
            if (list[j].name.compare(list[i].name, Qt::CaseInsensitive) == 0)
                throw ProgramError(QStringLiteral("Поле «%1» описане двічі").arg(list[i].name));
        if (list[i].kind == FieldKind::AutoInc) list[i].readOnly = true;
    }
    d->setDefs(list);
    // The index refers to fields by position, and the same names may now stand elsewhere.
    d->resolveIndex();
    Q_EMIT structureChanged();
}

const QList<FieldDef>& MemDataSet::fieldDefs() const { return d->defs; }
int MemDataSet::fieldCount() const { return d->defs.size(); }
int MemDataSet::fieldIndex(const QString& name) const { return d->field(name); }
bool MemDataSet::hasField(const QString& name) const { return d->field(name) >= 0; }
// Gives direct access to the live definition and sends no signal, unlike setFieldReadOnly. The
// name must not be changed through it, because the name map would keep the old one. The reference
// lasts until the definitions are replaced.
FieldDef& MemDataSet::fieldDef(const QString& name) { return d->defs[d->requireField(name)]; }

void MemDataSet::setFieldReadOnly(const QString& name, bool readOnly)
{
    FieldDef& f = d->defs[d->requireField(name)];
    // Keys come from the counter, so an AutoInc field stays read-only whatever is asked.
    if (f.kind == FieldKind::AutoInc) readOnly = true;
    if (f.readOnly == readOnly) return;
    f.readOnly = readOnly;
    Q_EMIT fieldAttributesChanged();
}

void MemDataSet::disableControls() { ++d->controlsDisabled; }

void MemDataSet::enableControls()
{
    // Calls nest, and the signal comes with the last matching call. A surplus call is ignored, so
    // the count cannot go below zero.
    if (d->controlsDisabled == 0) return;
    if (--d->controlsDisabled == 0) Q_EMIT controlsEnabled();
}

bool MemDataSet::controlsDisabled() const { return d->controlsDisabled > 0; }

namespace memds {
void leaveEditing(MemDataSet& ds, bool& modified);
} // namespace memds

// Replaces an index of the same name. If that one was current, the dataset returns to the natural
// order and the new index still has to be selected. The fields are not checked here but in
// setIndexName and, for a unique index, in post.
void MemDataSet::addIndex(const QString& name, const QString& fields, const QString& descFields, bool caseInsensitive,
                          bool unique)
{
    if (name.isEmpty()) throw ProgramError(QStringLiteral("Індекс без назви"));
    deleteIndex(name);
    d->indexes.append(IndexDef{name, fields, descFields, caseInsensitive, unique});
}

void MemDataSet::deleteIndex(const QString& name)
{
    // The current index is given up first, so the rows return to the natural order before its
    // definition goes.
    if (d->indexName.compare(name, Qt::CaseInsensitive) == 0) setIndexName(QString());
    d->indexes.removeIf([&](const IndexDef& i) { return i.name.compare(name, Qt::CaseInsensitive) == 0; });
}

const QList<IndexDef>& MemDataSet::indexDefs() const { return d->indexes; }

void MemDataSet::clearIndexDefs()
{
    setIndexName(QString());
    d->indexes.clear();
}

QString MemDataSet::indexName() const { return d->indexName; }

void MemDataSet::setIndexName(const QString& name)
{
    // Checked before the edit is settled, so an unknown name leaves both the edit and the order as
    // they were.
    if (!name.isEmpty()
        && std::none_of(d->indexes.cbegin(), d->indexes.cend(),
                        [&](const IndexDef& i) { return i.name.compare(name, Qt::CaseInsensitive) == 0; }))
        throw ProgramError(QStringLiteral("Індекс «%1» не знайдено").arg(name));
    // The open edit is posted or dropped before the sort, because a placeholder row has no values
    // to sort by.
    if (d->active) memds::leaveEditing(*this, d->bufferModified);
    d->indexName = name;
    d->resolveIndex();
    // resolveIndex cleared the name because one of the fields is gone; the dataset is then left
    // without an index.
    if (!name.isEmpty() && d->indexName.isEmpty())
        throw ProgramError(QStringLiteral("Поле індексу «%1» не знайдено").arg(name));
    // Listeners are told only when a row moved. The cursor stays on its row, though its number may
    // have changed.
    if (d->active && d->sortKeepingCurrent()) {
        Q_EMIT rowsReset();
        Q_EMIT afterScroll();
    }
}

// The returned id is what removeRecordUpdater needs, since function objects cannot be compared.
// Updaters run in the order they were added.
int MemDataSet::addRecordUpdater(std::function<void()> updater)
{
    const int id = d->nextUpdater++;
    d->updaters.append({id, std::move(updater)});
    return id;
}

void MemDataSet::removeRecordUpdater(int id)
{
    d->updaters.removeIf([id](const auto& u) { return u.first == id; });
}

// Opens the dataset empty with the fields already defined. Rows, change log and an open edit are
// dropped without posting, and the key counter starts again at 1. The index definitions stay.
void MemDataSet::createDataSet()
{
    if (d->defs.isEmpty()) throw ProgramError(QStringLiteral("Набір даних не має полів"));
    const State old = d->state;
    d->rows.clear();
    d->merged.clear();
    d->deleted.clear();
    d->buffer.clear();
    d->active = true;
    d->state = State::Browse;
    d->cur = -1;
    d->eof = d->bof = true;
    d->autoInc = 1;
    if (old != d->state) Q_EMIT stateChanged();
    Q_EMIT rowsReset();
    Q_EMIT afterScroll();
}

// Drops the rows and an open edit without posting; a caller that wants the edit kept must settle
// it first, for example with checkBrowseMode. Definitions and indexes remain for a later opening.
// Closing twice does nothing.
void MemDataSet::close()
{
    if (!d->active) return;
    d->rows.clear();
    d->merged.clear();
    d->deleted.clear();
    d->buffer.clear();
    d->active = false;
    d->state = State::Inactive;
    d->cur = -1;
    d->eof = d->bof = true;
    Q_EMIT stateChanged();
    Q_EMIT rowsReset();
    Q_EMIT afterScroll();
}

bool MemDataSet::isActive() const { return d->active; }
MemDataSet::State MemDataSet::state() const { return d->state; }

// --- navigation ------------------------------------------------------------------------

namespace memds {
// Moving off a row posts a changed edit and drops an untouched one, as data-aware
// controls expect.
void leaveEditing(MemDataSet& ds, bool& modified)
{
    if (!isEditing(ds.state())) return;
    // The updaters may still write into the buffer and so set the modified flag. It is therefore
    // passed by reference and read only after they have run. If post throws, the caller's move is
    // abandoned and the row stays in editing.
    ds.runRecordUpdaters();
    if (modified) ds.post();
    else ds.cancel();
}
} // namespace memds

int MemDataSet::recordCount() const { return d->rows.size(); }
bool MemDataSet::isEmpty() const { return d->rows.isEmpty(); }
int MemDataSet::recNo() const { return d->cur; }

void MemDataSet::setRecNo(int row)
{
    if (!d->active || d->rows.isEmpty()) return;
    if (memds::isEditing(d->state)) {
        // Going to the row already being edited keeps the edit open.
        if (row == d->cur) return;
        // Remembered before the edit is settled, because the cancel changes cur. If an untouched
        // row inserted at 2 is dropped, a request for row 5 means row 4 afterwards.
        const int insertedAt = d->state == State::Insert && !d->bufferModified ? d->cur : -1;
        memds::leaveEditing(*this, d->bufferModified);
        if (insertedAt >= 0 && row > insertedAt) --row;   // the dropped row's followers moved up
        if (d->rows.isEmpty()) return;
    }
    // A row out of range goes to the nearest end instead of failing.
    row = qBound(0, row, int(d->rows.size()) - 1);
    d->eof = d->bof = false;
    if (row == d->cur) return;
    d->cur = row;
    Q_EMIT afterScroll();
}

// Settles an open edit, then sets the flag for the beginning even if the cursor already stands on
// the first row. The scroll signal comes only when the row changes.
void MemDataSet::first()
{
    if (!d->active) return;
    memds::leaveEditing(*this, d->bufferModified);
    d->bof = true;
    d->eof = d->rows.isEmpty();
    if (d->rows.isEmpty() || d->cur == 0) return;
    d->cur = 0;
    Q_EMIT afterScroll();
}

// The mirror of first: eof becomes true at once, so a forward walk started from here ends without
// visiting a row.
void MemDataSet::last()
{
    if (!d->active) return;
    memds::leaveEditing(*this, d->bufferModified);
    d->eof = true;
    d->bof = d->rows.isEmpty();
    const int lastRow = int(d->rows.size()) - 1;
    if (d->rows.isEmpty() || d->cur == lastRow) return;
    d->cur = lastRow;
    Q_EMIT afterScroll();
}

void MemDataSet::next()
{
    if (!d->active) return;
    memds::leaveEditing(*this, d->bufferModified);
    // The end flag is set by the attempt to step past the last row, not by arriving on it. A loop
    // that runs until eof() therefore still visits the last row. The cursor stays there and no
    // scroll is signalled.
    if (d->cur >= int(d->rows.size()) - 1) {
        d->eof = true;
        return;
    }
    ++d->cur;
    d->eof = d->bof = false;
    Q_EMIT afterScroll();
}

void MemDataSet::prior()
{
    if (!d->active) return;
    memds::leaveEditing(*this, d->bufferModified);
    // Likewise bof is set by a step before the first row, so a backward loop visits row 0 before
    // it ends.
    if (d->cur <= 0) {
        d->bof = true;
        return;
    }
    --d->cur;
    d->eof = d->bof = false;
    Q_EMIT afterScroll();
}

// A closed or empty dataset is at both ends at once, so a walk in either direction does not start.
bool MemDataSet::eof() const { return !d->active || d->rows.isEmpty() || d->eof; }
bool MemDataSet::bof() const { return !d->active || d->rows.isEmpty() || d->bof; }

// --- values ----------------------------------------------------------------------------

QVariant MemDataSet::value(const QString& field) const
{
    const int f = d->requireField(field);
    // While editing, values come from the buffer, so a caller sees what was just entered. The
    // access by row number below reads the stored values instead and shows the old ones until the
    // post.
    if (memds::isEditing(d->state)) return d->buffer.value(f);
    if (d->cur < 0 || d->cur >= d->rows.size()) return {};
    return d->rows[d->cur].values.value(f);
}

QVariant MemDataSet::value(int row, int field) const
{
    // A row or field out of range gives null rather than an error.
    if (row < 0 || row >= d->rows.size() || field < 0 || field >= d->defs.size()) return {};
    return d->rows[row].values.value(field);
}

QString MemDataSet::asString(const QString& field) const
{
    const int f = d->requireField(field);
    const QVariant v = value(field);
    if (!v.isValid()) return {};
    switch (d->defs[f].kind) {
    case FieldKind::Float: return platform::ShortestDecimalText(v.toDouble());
    case FieldKind::Boolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldKind::Date: return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case FieldKind::DateTime: {
        const QDateTime dt = v.toDateTime();
        // A time of exactly midnight is taken as no time, so 05.03.2024 00:00:00 is shown as
        // 05.03.2024.
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd.MM.yyyy"))
                                        : dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    case FieldKind::Blob: return QString::fromUtf8(v.toByteArray());
    default: return v.toString();
    }
}

int MemDataSet::asInteger(const QString& field) const
{
    const QVariant v = value(field);
    if (!v.isValid()) return 0;
    // A Float value is rounded and not cut, so 2.7 gives 3. Null and text that is not a number
    // give 0.
    if (v.typeId() == QMetaType::Double) return static_cast<int>(qRound64(v.toDouble()));
    if (v.typeId() == QMetaType::QString) return v.toString().trimmed().toInt();
    return v.toInt();
}

double MemDataSet::asFloat(const QString& field) const
{
    const QVariant v = value(field);
    if (!v.isValid()) return 0;
    // Text may have a decimal comma, so "2,5" gives 2.5; text that cannot be read gives 0.
    if (v.typeId() == QMetaType::QString) return v.toString().trimmed().replace(u',', u'.').toDouble();
    return v.toDouble();
}

bool MemDataSet::isNull(const QString& field) const { return !value(field).isValid(); }

void MemDataSet::setValue(const QString& field, const QVariant& value)
{
    const int f = d->requireField(field);
    const FieldDef& def = d->defs[f];
    if (!memds::isEditing(d->state))
        throw VedError(QStringLiteral("Набір даних не в режимі редагування: поле «%1» змінити не можна").arg(memds::caption(def)));
    if (def.readOnly) throw VedError(QStringLiteral("Поле «%1» лише для читання").arg(memds::caption(def)));
    // Conversion comes before the length check and may throw. The buffer is written only after
    // both, so a refused value leaves the old one in place.
    const QVariant v = memds::toFieldValue(def, value);
    // The length counts UTF-16 units and applies to String fields alone; size 0 means no limit.
    if (def.kind == FieldKind::String && def.size > 0 && v.toString().size() > def.size)
        throw VedError(QStringLiteral("Текст поля «%1» довший за %2 символів").arg(memds::caption(def)).arg(def.size));
    // Setting the same value again neither marks the buffer as modified nor sends a signal, so an
    // edit that changes nothing is still dropped on leaving the row. Validity is compared as well,
    // to keep null apart from a value.
    if (d->buffer[f] == v && d->buffer[f].isValid() == v.isValid()) return;
    d->buffer[f] = v;
    d->bufferModified = true;
    // A slot may change field attributes, which detaches the definitions: later slots must
    // not be handed a name inside the array that goes away.
    const QString name = def.name;
    Q_EMIT dataChanged(name);
}

// --- editing ---------------------------------------------------------------------------

namespace memds {
void requireActive(bool active)
{
    if (!active) throw VedError(QStringLiteral("Набір даних закритий"));
}
} // namespace memds

void MemDataSet::append()
{
    memds::requireActive(d->active);
    memds::leaveEditing(*this, d->bufferModified);
    // Taken after the previous edit is settled, since that may have moved or removed the current
    // row.
    d->insertReturn = d->cur;
    // The row enters the list at once as an empty placeholder so that views can show it. The
    // entered values stay in the buffer until post copies them, and cancel takes the placeholder
    // out again.
    d->rows.append(MemDataSetRow{d->emptyValues(), RowStatus::Inserted, -1, d->nextSeq++});
    d->cur = int(d->rows.size()) - 1;
    d->buffer = d->emptyValues();
    d->bufferModified = false;
    d->state = State::Insert;
    d->eof = d->bof = false;
    // Signals come after the state is complete, because a slot may read the dataset straight away.
    Q_EMIT rowInserted(d->cur);
    Q_EMIT stateChanged();
    Q_EMIT afterScroll();
}

void MemDataSet::insert()
{
    memds::requireActive(d->active);
    memds::leaveEditing(*this, d->bufferModified);
    const int at = d->cur < 0 ? 0 : d->cur;
    d->insertReturn = d->cur;
    // In natural order the new row comes before the current one; under an index it
    // finds its place when posted.
    double seq = d->nextSeq++;
    // Inserting between rows numbered 1 and 2 gives 1.5. Before a first row numbered 1 the missing
    // neighbour counts as 0, which gives 0.5.
    if (d->sortFields.isEmpty() && at < d->rows.size()) {
        const double after = d->rows[at].seq;
        const double before = at > 0 ? d->rows[at - 1].seq : after - 1;
        seq = (before + after) / 2;
    }
    d->rows.insert(at, MemDataSetRow{d->emptyValues(), RowStatus::Inserted, -1, seq});
    d->cur = at;
    d->buffer = d->emptyValues();
    d->bufferModified = false;
    d->state = State::Insert;
    d->eof = d->bof = false;
    Q_EMIT rowInserted(at);
    Q_EMIT stateChanged();
    Q_EMIT afterScroll();
}

void MemDataSet::edit()
{
    memds::requireActive(d->active);
    if (memds::isEditing(d->state)) return;
    // Editing an empty dataset starts a new row, as data-aware controls expect.
    if (d->rows.isEmpty()) {
        append();
        return;
    }
    // The row keeps its values while the copy is edited; that is what lets cancel merely drop the
    // buffer.
    d->buffer = d->rows[d->cur].values;
    d->bufferModified = false;
    d->state = State::Edit;
    Q_EMIT afterEdit();
    Q_EMIT stateChanged();
}

void MemDataSet::runRecordUpdaters() { d->runUpdaters(); }

void MemDataSet::post()
{
    if (!memds::isEditing(d->state)) return;
    // Runs before the checks, so that input still waiting in the controls is checked and stored
    // with the rest. When leaveEditing called this method, the updaters run a second time.
    d->runUpdaters();
    const bool inserting = d->state == State::Insert;
    // A missing required value throws while the buffer and the state are untouched, so the user
    // can fill it in and post again.
    for (int i = 0; i < d->defs.size(); ++i) {
        const FieldDef& f = d->defs[i];
        if (!f.required || d->buffer[i].isValid()) continue;
        if (inserting && f.kind == FieldKind::AutoInc) continue;   // gets its key below
        throw VedError(QStringLiteral("Поле «%1» повинно мати значення").arg(memds::caption(f)));
    }
    if (inserting) {
        // Refused before anything changes: the row stays in the edit buffer.
        for (int i = 0; i < d->defs.size(); ++i) {
            if (d->defs[i].kind == FieldKind::AutoInc && !d->buffer[i].isValid() && d->autoInc > std::numeric_limits<int>::max())
                throw VedError(QStringLiteral("Значення ключа поля «%1» вичерпано: найбільше (%2) вже видане, новий запис додати не можна")
                                   .arg(memds::caption(d->defs[i]))
                                   .arg(std::numeric_limits<int>::max()));
        }
        // AutoInc fields left empty in one row share the same number, and the counter moves on by
        // one for the row. A key already set moves the counter past itself: with the counter at 7,
        // a key of 50 makes it 51.
        bool used = false;
        for (int i = 0; i < d->defs.size(); ++i) {
            if (d->defs[i].kind != FieldKind::AutoInc) continue;
            if (!d->buffer[i].isValid()) {
                d->buffer[i] = static_cast<int>(d->autoInc);
                used = true;
            } else if (d->buffer[i].toInt() >= d->autoInc) {
                d->autoInc = qint64(d->buffer[i].toInt()) + 1;   // a key set by hand is never handed out again
            }
        }
        if (used) ++d->autoInc;
    }
    // Refused before anything changes, like a missing required value.
    for (const IndexDef& index : std::as_const(d->indexes)) {
        if (!index.unique) continue;
        QList<int> fields;
        bool complete = true;
        for (const QString& n : index.fields.split(u';', Qt::SkipEmptyParts)) {
            const int f = d->requireField(n.trimmed());
            fields << f;
            // A key with a null part is not checked, so several rows may leave a unique field
            // empty.
            complete = complete && d->buffer[f].isValid() && !d->buffer[f].isNull();
        }
        if (!complete || fields.isEmpty()) continue;
        // Equality of text follows Ukrainian collation and the letter case rule of the index, so
        // values can clash without having the same characters.
        QCollator collator{QLocale(QLocale::Ukrainian, QLocale::Ukraine)};
        collator.setCaseSensitivity(index.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        for (int r = 0; r < d->rows.size(); ++r) {
            // The row being posted would match its own stored values.
            if (r == d->cur) continue;
            bool same = true;
            for (int k = 0; k < fields.size() && same; ++k)
                same = memds::compareValues(d->defs[fields[k]].kind, d->rows[r].values.value(fields[k]),
                                            d->buffer[fields[k]],
                                            [&collator](const QString& x, const QString& y) {
                                                return collator.compare(x, y);
                                            }) == 0;
            if (!same) continue;
            QStringList names;
            for (const int f : std::as_const(fields)) names << memds::caption(d->defs[f]);
            throw KeyViolation(index.name, QStringLiteral("Запис із таким значенням «%1» вже є").arg(names.join(QStringLiteral(", "))));
        }
    }
    MemDataSetRow& row = d->rows[d->cur];
    bool changed = inserting;
    if (!inserting) {
        // An edit that ends with the old values leaves the row's status alone, so it does not show
        // up in hasChanges.
        for (int i = 0; i < d->defs.size() && !changed; ++i)
            changed = row.values[i] != d->buffer[i] || row.values[i].isValid() != d->buffer[i].isValid();
    }
    if (changed) {
        row.values = d->buffer;
        // A row added since the last merge keeps its Inserted status through later edits.
        if (row.status == RowStatus::Unmodified) row.status = RowStatus::Modified;
    }
    d->buffer.clear();
    d->bufferModified = false;
    d->state = State::Browse;
    // Sorting waits until the values are in the row and the state is Browse. A changed order is
    // reported as a reset, since more rows than this one may stand elsewhere, and the scroll
    // follows because the current row may have a new number.
    const bool moved = !d->sortFields.isEmpty() && d->sortKeepingCurrent();
    if (moved) Q_EMIT rowsReset();
    else Q_EMIT rowChanged(d->cur);
    Q_EMIT stateChanged();
    Q_EMIT afterPost();
    if (moved) Q_EMIT afterScroll();
}

void MemDataSet::cancel()
{
    if (d->state == State::Insert) {
        const int removed = d->cur;
        d->rows.removeAt(removed);
        d->buffer.clear();
        d->bufferModified = false;
        d->state = State::Browse;
        // The cursor returns to the row that was current before the insert. For insert that row
        // has moved back to the same number, and for append it had not moved. The bounds cover a
        // dataset that was empty before.
        d->cur = d->rows.isEmpty() ? -1 : qBound(0, d->insertReturn < 0 ? 0 : d->insertReturn, int(d->rows.size()) - 1);
        d->eof = d->bof = d->rows.isEmpty();
        Q_EMIT rowRemoved(removed);
        Q_EMIT stateChanged();
        Q_EMIT afterScroll();
    } else if (d->state == State::Edit) {
        // The stored row was not touched, so dropping the buffer brings the old values back.
        d->buffer.clear();
        d->bufferModified = false;
        d->state = State::Browse;
        Q_EMIT rowChanged(d->cur);
        Q_EMIT dataChanged(QString());
        Q_EMIT stateChanged();
    }
}

void MemDataSet::remove()
{
    memds::requireActive(d->active);
    // The placeholder was not part of the data, so removing it is a cancel: nothing enters the
    // change log and afterDelete is not sent.
    if (d->state == State::Insert) {
        cancel();
        return;
    }
    if (d->rows.isEmpty()) throw VedError(QStringLiteral("Набір даних порожній: вилучати нічого"));
    const bool wasEditing = d->state == State::Edit;
    d->buffer.clear();
    d->bufferModified = false;
    d->state = State::Browse;
    const int at = d->cur;
    const MemDataSetRow row = d->rows.takeAt(at);
    // Only a row with a place in the merged rows is logged as deleted. One added since the last
    // merge disappears without a trace.
    if (row.origin >= 0) d->deleted.append(row.origin);
    const int count = int(d->rows.size());
    d->cur = count == 0 ? -1 : qMin(at, count - 1);
    // Deleting the last row ends a walk through the rows.
    d->eof = at >= count;
    d->bof = count == 0;
    Q_EMIT rowRemoved(at);
    if (wasEditing) Q_EMIT stateChanged();
    Q_EMIT afterDelete();
    Q_EMIT afterScroll();
}

// Removes the rows along with the merged baseline, so they do not count as deleted and cannot be
// brought back by cancelUpdates. Unlike createDataSet it keeps the key counter, so keys already
// used are not given out again.
void MemDataSet::emptyDataSet()
{
    memds::requireActive(d->active);
    const bool wasEditing = memds::isEditing(d->state);
    d->buffer.clear();
    d->bufferModified = false;
    d->state = State::Browse;
    d->rows.clear();
    d->merged.clear();
    d->deleted.clear();
    d->cur = -1;
    d->eof = d->bof = true;
    if (wasEditing) Q_EMIT stateChanged();
    Q_EMIT rowsReset();
    Q_EMIT afterScroll();
}

// --- lookups -----------------------------------------------------------------------------

namespace memds {
// Field names may come as one ";"-separated text, the way Locate callers write them.
QList<int> lookupFields(const MemDataSet& ds, const QStringList& names)
{
    // The list {"A;B"} and the list {"A", "B"} lead to the same fields. An unknown name throws and
    // is not skipped, since skipping would shift the pairing with the values.
    QStringList list;
    for (const QString& n : names) {
        for (const QString& part : n.split(u';', Qt::SkipEmptyParts)) list.append(part.trimmed());
    }
    QList<int> idx;
    for (const QString& n : list) {
        const int i = ds.fieldIndex(n);
        if (i < 0) throw VedError(QStringLiteral("Поле «%1» не знайдено").arg(n));
        idx.append(i);
    }
    return idx;
}

} // namespace memds

bool MemDataSet::locate(const QString& field, const QVariant& value)
{
    return locate(QStringList{field}, QVariantList{value});
}

bool MemDataSet::locate(const QStringList& fields, const QVariantList& values)
{
    if (!d->active) return false;
    // Names are resolved before the edit is settled, so a wrong name leaves the edit open.
    const QList<int> idx = memds::lookupFields(*this, fields);
    // The edit is settled before the search so that the values just entered can be found. That
    // happens even when no row matches; the search itself then leaves the cursor where it is.
    memds::leaveEditing(*this, d->bufferModified);
    const int row = d->findRow(idx, values);
    if (row < 0) return false;
    setRecNo(row);
    return true;
}

// Finds a row without moving the cursor or ending an edit, and so compares stored values and not
// the buffer. No match gives null, the same answer as a match whose result field is null.
QVariant MemDataSet::lookup(const QStringList& keyFields, const QVariantList& keyValues, const QString& resultField) const
{
    if (!d->active) return {};
    const QList<int> idx = memds::lookupFields(*this, keyFields);
    const int result = d->requireField(resultField);
    const int row = d->findRow(idx, keyValues);
    return row < 0 ? QVariant() : value(row, result);
}

namespace memds {
// Text fields under locate options: a prefix or the whole text, in the letter case asked;
// every other kind as an exact locate compares it.
bool valueMatchesWith(const FieldDef& f, const QVariant& stored, const QVariant& wanted, bool partial,
                      Qt::CaseSensitivity cs)
{
    if (f.kind != FieldKind::String && f.kind != FieldKind::Memo) return valueMatches(f, stored, wanted);
    const QString w = wanted.isNull() ? QString() : wanted.toString();
    // An empty wanted text matches empty fields only. Without this line a partial search would
    // accept every row, as any text starts with the empty one.
    if (w.isEmpty()) return !stored.isValid() || stored.toString().isEmpty();
    const QString s = stored.isValid() ? stored.toString() : QString();
    return partial ? s.startsWith(w, cs) : s.compare(w, cs) == 0;
}
} // namespace memds

bool MemDataSet::locate(const QStringList& fields, const QVariantList& values, LocateOptions options)
{
    if (!d->active) return false;
    const QList<int> idx = memds::lookupFields(*this, fields);
    // A mismatch throws before the edit is settled.
    if (idx.size() != values.size())
        throw ProgramError(QStringLiteral("Кількість полів пошуку не збігається з кількістю значень"));
    memds::leaveEditing(*this, d->bufferModified);
    const bool partial = options.testFlag(PartialKey);
    const Qt::CaseSensitivity cs = options.testFlag(CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Rows are tried in the current order, so the index decides which of several matches is found.
    for (int r = 0; r < d->rows.size(); ++r) {
        bool all = true;
        for (int k = 0; k < idx.size() && all; ++k)
            all = memds::valueMatchesWith(d->defs[idx[k]], d->rows[r].values[idx[k]], values[k], partial, cs);
        if (all) {
            setRecNo(r);
            return true;
        }
    }
    return false;
}

// Settles an open edit in the way a cursor move does: a changed buffer is posted, an untouched one
// is dropped. A refused post throws from here.
void MemDataSet::checkBrowseMode()
{
    if (d->active) memds::leaveEditing(*this, d->bufferModified);
}

// --- change log ---------------------------------------------------------------------------

bool MemDataSet::hasChanges() const
{
    // Deletions are counted separately because a deleted row no longer has a status to look at. An
    // insert that is not yet posted does not count as a change.
    if (!d->deleted.isEmpty()) return true;
    for (int i = 0; i < d->rows.size(); ++i)
        if (d->rows[i].status != RowStatus::Unmodified && !d->pendingInsert(i)) return true;
    return false;
}

MemDataSet::RowStatus MemDataSet::rowStatus(int row) const
{
    if (row < 0 || row >= d->rows.size()) return RowStatus::Unmodified;
    return d->rows[row].status;
}

// Marks the current row as changed although its values are the same. It does nothing during an
// edit, and a row that is already Inserted or Modified keeps its status.
void MemDataSet::setRowModified()
{
    memds::requireActive(d->active);
    if (memds::isEditing(d->state) || d->cur < 0 || d->cur >= d->rows.size()) return;
    MemDataSetRow& row = d->rows[d->cur];
    if (row.status != RowStatus::Unmodified) return;
    row.status = RowStatus::Modified;
    Q_EMIT rowChanged(d->cur);
}

int MemDataSet::deletedCount() const { return d->deleted.size(); }

// The index counts deletions in the order they were made. The values are those of the last merge,
// so edits made before the deletion do not show.
QVariant MemDataSet::deletedValue(int index, const QString& field) const
{
    const int f = d->requireField(field);
    if (index < 0 || index >= d->deleted.size()) return {};
    return d->merged[d->deleted[index]].value(f);
}

// The value as of the last merge. A row added since then has no origin and gives null, which looks
// the same as a field that was null.
QVariant MemDataSet::oldValue(int row, const QString& field) const
{
    const int f = d->requireField(field);
    if (row < 0 || row >= d->rows.size() || d->rows[row].origin < 0) return {};
    return d->merged[d->rows[row].origin].value(f);
}

void MemDataSet::mergeChangeLog()
{
    QList<QVariantList> merged;
    merged.reserve(d->rows.size());
    // The merged rows keep the natural order, whatever index is current.
    QList<int> natural(d->rows.size());
    // The positions are sorted by seq and not the rows themselves, so the display order and the
    // cursor stay as they are.
    std::iota(natural.begin(), natural.end(), 0);
    std::stable_sort(natural.begin(), natural.end(), [&](int a, int b) { return d->rows[a].seq < d->rows[b].seq; });
    for (const int i : std::as_const(natural)) {
        MemDataSetRow& row = d->rows[i];
        if (d->pendingInsert(i)) continue;   // not posted yet: stays a new row
        // origin is the place the row is about to take in the new list, so it has to be read
        // before the append.
        row.origin = int(merged.size());
        row.status = RowStatus::Unmodified;
        merged.append(row.values);
    }
    d->merged = merged;
    // The old deletions pointed into the list just replaced and would now name other rows.
    d->deleted.clear();
}

// Returns to the rows of the last merge: added rows vanish, deleted ones come back and an open
// edit is dropped. The key counter is not turned back. The cursor keeps its number and not its
// row, within the new count.
void MemDataSet::cancelUpdates()
{
    if (!d->active) return;
    const bool wasEditing = memds::isEditing(d->state);
    d->buffer.clear();
    d->bufferModified = false;
    d->state = State::Browse;
    d->rebuildFromMerged();
    const int count = int(d->rows.size());
    d->cur = count == 0 ? -1 : qBound(0, d->cur, count - 1);
    d->eof = d->bof = count == 0;
    if (wasEditing) Q_EMIT stateChanged();
    Q_EMIT rowsReset();
    Q_EMIT afterScroll();
}

// --- save points ---------------------------------------------------------------------------

struct MemDataSet::SavePoint::Data {
    // Compared to recognise the dataset the snapshot came from.
    const MemDataSet* owner = nullptr;
    int fieldCount = 0;
    // Qt lists share their data until one side changes, so taking a snapshot costs little and
    // later edits do not reach into it.
    QList<MemDataSetRow> rows;
    QList<QVariantList> merged;
    QList<int> deleted;
    int cur = -1;
    qint64 autoInc = 1;
    double nextSeq = 1;
};

MemDataSet::SavePoint::SavePoint() = default;
MemDataSet::SavePoint::~SavePoint() = default;
// Copies refer to one and the same snapshot, which restoring reads without changing.
MemDataSet::SavePoint::SavePoint(const SavePoint&) = default;
MemDataSet::SavePoint& MemDataSet::SavePoint::operator=(const SavePoint&) = default;
bool MemDataSet::SavePoint::isValid() const { return d != nullptr; }

MemDataSet::SavePoint MemDataSet::savePoint() const
{
    memds::requireActive(d->active);
    auto data = std::make_shared<SavePoint::Data>();
    data->owner = this;
    data->fieldCount = int(d->defs.size());
    data->rows = d->rows;
    // A row being inserted is not part of the dataset yet.
    if (d->state == State::Insert && d->cur >= 0 && d->cur < data->rows.size()) data->rows.removeAt(d->cur);
    data->merged = d->merged;
    data->deleted = d->deleted;
    // The placeholder of an insert was left out above, so the saved cursor is the row the insert
    // would return to.
    data->cur = d->state == State::Insert ? d->insertReturn : d->cur;
    data->autoInc = d->autoInc;
    data->nextSeq = d->nextSeq;
    SavePoint point;
    point.d = std::move(data);
    return point;
}

void MemDataSet::restoreSavePoint(const SavePoint& point)
{
    // Saved rows hold their values by position and their origins refer to the saved baseline, so
    // they fit only the dataset they came from, while it is open and has the same number of
    // fields.
    if (!point.d || point.d->owner != this || point.d->fieldCount != int(d->defs.size()) || !d->active)
        throw ProgramError(QStringLiteral("Точка повернення не належить цьому набору даних"));
    const bool wasEditing = memds::isEditing(d->state);
    d->buffer.clear();
    d->bufferModified = false;
    d->state = State::Browse;
    d->rows = point.d->rows;
    d->merged = point.d->merged;
    d->deleted = point.d->deleted;
    d->autoInc = point.d->autoInc;
    d->nextSeq = point.d->nextSeq;
    // The saved rows stand in the order of that moment, and another index may have been chosen
    // since. The saved cursor is a row number, so after a change of order it can fall on a
    // different row.
    d->sortRows();
    const int count = int(d->rows.size());
    d->cur = count == 0 ? -1 : qBound(0, point.d->cur, count - 1);
    d->eof = d->bof = count == 0;
    if (wasEditing) Q_EMIT stateChanged();
    Q_EMIT rowsReset();
    Q_EMIT afterScroll();
    Q_EMIT dataChanged(QString());
}

// --- data-packet XML -------------------------------------------------------------------------

qint64 MemDataSet::autoIncValue() const { return d->autoInc; }
// Larger values are cut to the mark that means every key is used, at which post refuses new keys.
void MemDataSet::setAutoIncValue(qint64 value) { d->autoInc = qMin(value, memds::kAutoIncUsedUp); }
QVariantMap& MemDataSet::properties() { return d->props; }

QByteArray MemDataSet::toXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("DATAPACKET"));
    w.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
    w.writeStartElement(QStringLiteral("METADATA"));
    w.writeStartElement(QStringLiteral("FIELDS"));
    QStringList names;
    // Parallel to the definitions, with an empty entry for a name that cannot be an attribute.
    for (const FieldDef& f : std::as_const(d->defs)) names.append(memds::xmlName(f));
    for (int i = 0; i < names.size(); ++i) {
        // The search starts at the field's own number and skips names in use: if the second field
        // needs a name and another is already called F2, it becomes F3. The loop ends once the
        // entry is filled.
        for (int n = i + 1; names[i].isEmpty(); ++n) {
            const QString candidate = QStringLiteral("F%1").arg(n);
            if (!names.contains(candidate, Qt::CaseInsensitive)) names[i] = candidate;
        }
    }
    for (int i = 0; i < d->defs.size(); ++i) {
        const FieldDef& f = d->defs[i];
        const QString& attr = names[i];
        w.writeEmptyElement(QStringLiteral("FIELD"));
        w.writeAttribute(QStringLiteral("attrname"), attr);
        // Written only beside a substitute name, so that parsePacket can restore the real one.
        if (attr != f.name) w.writeAttribute(QStringLiteral("fieldname"), f.name);
        w.writeAttribute(QStringLiteral("fieldtype"), memds::fieldTypeText(f.kind));
        if (f.required) w.writeAttribute(QStringLiteral("required"), QStringLiteral("true"));
        if (f.readOnly) w.writeAttribute(QStringLiteral("readonly"), QStringLiteral("true"));
        if (f.kind == FieldKind::AutoInc) w.writeAttribute(QStringLiteral("SUBTYPE"), QStringLiteral("Autoinc"));
        if (f.kind == FieldKind::Memo) w.writeAttribute(QStringLiteral("SUBTYPE"), QStringLiteral("Text"));
        if (f.kind == FieldKind::Blob) w.writeAttribute(QStringLiteral("SUBTYPE"), QStringLiteral("Binary"));
        if (f.kind == FieldKind::String) w.writeAttribute(QStringLiteral("WIDTH"), QString::number(f.size));
    }
    w.writeEndElement();   // FIELDS
    w.writeEmptyElement(QStringLiteral("PARAMS"));
    // The counter comes from the dataset itself. A property with the same name is left out below,
    // because an attribute given twice would make the XML invalid.
    w.writeAttribute(QStringLiteral("AUTOINCVALUE"), QString::number(d->autoInc));
    for (auto it = d->props.cbegin(); it != d->props.cend(); ++it)
        if (it.key() != QLatin1String("AUTOINCVALUE") && !it.key().isEmpty()) w.writeAttribute(it.key(), it.value().toString());
    w.writeEndElement();   // METADATA
    w.writeStartElement(QStringLiteral("ROWDATA"));
    // The rows as they stand, the change log applied; a row still being inserted is not stored.
    for (int r = 0; r < d->rows.size(); ++r) {
        if (d->pendingInsert(r)) continue;
        w.writeEmptyElement(QStringLiteral("ROW"));
        // The stored values are written, so changes still in the edit buffer are not part of the
        // packet.
        const QVariantList& values = d->rows[r].values;
        for (int i = 0; i < d->defs.size(); ++i) {
            const QVariant& v = values[i];
            // Null is expressed by the missing attribute, which the parser reads back as null.
            if (!v.isValid()) continue;
            w.writeAttribute(names[i], memds::packetValueText(d->defs[i].kind, v));
        }
    }
    w.writeEndElement();   // ROWDATA
    w.writeEndElement();   // DATAPACKET
    w.writeEndDocument();
    if (w.hasError()) throw VedError(QStringLiteral("Не вдалося скласти XML набору даних"));
    return out;
}

namespace memds {
// Labels of fields that keep their name survive a reload: the packet carries none.
void keepLabels(QList<FieldDef>& defs, const QList<FieldDef>& old)
{
    for (FieldDef& f : defs) {
        // A label that came with the new definitions takes precedence over the old one.
        if (!f.label.isEmpty()) continue;
        for (const FieldDef& o : old)
            if (o.name.compare(f.name, Qt::CaseInsensitive) == 0) f.label = o.label;
    }
}
} // namespace memds

void MemDataSet::loadFromXml(const QByteArray& xml)
{
    memds::Packet p;
    try {
        // The packet is read completely into a separate object, so a damaged one leaves the
        // dataset and an open edit as they were. After that the edit is dropped without posting.
        p = memds::parsePacket(xml);
    } catch (const memds::PacketError& e) {
        throw VedError(QStringLiteral("Файл даних пошкоджено: ") + e.detail);
    }
    memds::keepLabels(p.defs, d->defs);
    // Keys never repeat: the counter goes on after the largest key present.
    qint64 next = p.autoInc > 0 ? p.autoInc : 1;
    // A counter in the packet can lag behind its rows: with AUTOINCVALUE 5 and a row holding key
    // 9, the next key is 10.
    for (int i = 0; i < p.defs.size(); ++i) {
        if (p.defs[i].kind != FieldKind::AutoInc) continue;
        for (const QVariantList& row : std::as_const(p.rows))
            if (row[i].isValid() && row[i].toInt() >= next) next = qint64(row[i].toInt()) + 1;
    }
    const State old = d->state;
    // The order matters: the index is resolved against the new definitions, and rebuilding the
    // rows sorts them by that index, comparing by the new field kinds.
    d->setDefs(p.defs);
    d->resolveIndex();
    d->merged = p.rows;
    d->rebuildFromMerged();
    d->buffer.clear();
    d->bufferModified = false;
    d->active = true;
    d->state = State::Browse;
    d->autoInc = next;
    d->props = p.props;
    d->cur = d->rows.isEmpty() ? -1 : 0;
    d->bof = true;
    d->eof = d->rows.isEmpty();
    // The structure is announced before the rows, so listeners know the new fields by the time
    // they read values.
    Q_EMIT structureChanged();
    if (old != d->state) Q_EMIT stateChanged();
    Q_EMIT rowsReset();
    Q_EMIT afterScroll();
}

void MemDataSet::saveToFile(const QString& fileName) const
{
    const QByteArray xml = toXml();
    const QString shown = QDir::toNativeSeparators(fileName);
    // Written beside the target and renamed over it: a failure leaves the old file whole.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw VedError(QStringLiteral("Не вдалося записати файл «%1»: %2").arg(shown, file.errorString()));
    // A short write or a failed commit both count as failure. Without a successful commit
    // QSaveFile discards its temporary file.
    if (file.write(xml) != xml.size() || !file.commit())
        throw VedError(QStringLiteral("Не вдалося записати файл «%1»: %2").arg(shown, file.errorString()));
}

void MemDataSet::loadFromFile(const QString& fileName)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    QFile file(fileName);
    if (!file.exists()) throw VedError(QStringLiteral("Файл «%1» не знайдено").arg(shown));
    if (!file.open(QIODevice::ReadOnly))
        throw VedError(QStringLiteral("Не вдалося прочитати файл «%1»: %2").arg(shown, file.errorString()));
    const QByteArray xml = file.readAll();
    try {
        loadFromXml(xml);
    } catch (const VedError& e) {
        // The message from the parser does not know the file, so its name is added here.
        throw VedError(e.text() + QStringLiteral(" (") + shown + QLatin1Char(')'));
    }
}

// --- database ------------------------------------------------------------------------------

QList<FieldDef> MemDataSet::fieldDefsOf(db::Query& query)
{
    // Opens a query that is not open yet and leaves it open, which lets loadFromQuery go on to
    // read its rows.
    if (!query.isOpen()) query.open();
    const int fields = query.fieldCount();
    QList<FieldDef> defs;
    defs.reserve(fields);
    for (int i = 0; i < fields; ++i) {
        const db::Field f = query.field(i);
        FieldDef def;
        // Three columns called ID become ID, ID_1 and ID_2. Letter case is ignored, as in the
        // lookups by name.
        def.name = query.fieldName(i);
        // Columns of one name (joins) get a suffix so each stays reachable.
        for (int n = 1; std::any_of(defs.cbegin(), defs.cend(), [&](const FieldDef& o) {
                 return o.name.compare(def.name, Qt::CaseInsensitive) == 0;
             }); ++n)
            def.name = query.fieldName(i) + QLatin1Char('_') + QString::number(n);
        // Whether a text column really holds bytes is judged by the value in the first fetched
        // row. With no row fetched the column counts as text.
        const bool octets = f.type() == db::FieldType::String && query.fetchedCount() > 0
            && query.fieldAt(0, i).asVariant().typeId() == QMetaType::QByteArray;
        def.kind = memds::kindOfDbType(f.type(), octets);
        if (def.kind == FieldKind::String) def.size = f.size();
        defs.append(def);
    }
    return defs;
}

namespace memds {
QList<QVariantList> queryRows(db::Query& query, const QList<FieldDef>& defs)
{
    query.fetchAll();
    // Columns beyond the definitions are ignored, and definitions beyond the columns stay null in
    // each row.
    const int fields = qMin(query.fieldCount(), int(defs.size()));
    QList<QVariantList> rows;
    const int count = query.fetchedCount();
    rows.reserve(count);
    for (int r = 0; r < count; ++r) {
        QVariantList values(defs.size());
        // The pointer is taken once for the row, which spares a check for shared data at each
        // assignment.
        QVariant* out = values.data();
        for (int i = 0; i < fields; ++i) {
            const db::Field f(&query, i, r);   // both within the fetched rows and the fields
            if (!f.isNull()) out[i] = dbValue(defs[i].kind, f);
        }
        rows.append(std::move(values));
    }
    return rows;
}
} // namespace memds

void MemDataSet::loadFromQuery(db::Query& query)
{
    // Fields and rows are read before the dataset is touched, so an error in the query leaves it
    // as it was. An open edit is then dropped without posting.
    QList<FieldDef> defs = fieldDefsOf(query);
    QList<QVariantList> rows = memds::queryRows(query, defs);
    memds::keepLabels(defs, d->defs);
    const State old = d->state;
    d->setDefs(defs);
    d->resolveIndex();
    d->merged = rows;
    d->rebuildFromMerged();
    d->buffer.clear();
    d->bufferModified = false;
    d->active = true;
    d->state = State::Browse;
    // No database type maps to AutoInc, so there are no keys to continue from. The properties of
    // an earlier packet are dropped as well.
    d->autoInc = 1;
    d->props.clear();
    d->cur = d->rows.isEmpty() ? -1 : 0;
    d->bof = true;
    d->eof = d->rows.isEmpty();
    Q_EMIT structureChanged();
    if (old != d->state) Q_EMIT stateChanged();
    Q_EMIT rowsReset();
    Q_EMIT afterScroll();
}

// Refills the rows and keeps the structure, the index and the properties, unlike loadFromQuery.
// Columns are matched by position and not by name, so the query must deliver them in the order of
// the definitions.
void MemDataSet::loadRowsFromQuery(db::Query& query)
{
    memds::requireActive(d->active);
    if (!query.isOpen()) query.open();
    QList<QVariantList> rows = memds::queryRows(query, d->defs);
    // By position, converted to each field's kind, as setRows does. The query's values
    // come in the kind's type already; only what may not fit the kind goes through the
    // conversion (a small integer out of range, a date that is not valid).
    QList<int> check;
    for (int i = 0; i < d->defs.size(); ++i) {
        const FieldKind k = d->defs[i].kind;
        if (k == FieldKind::SmallInt || k == FieldKind::Date || k == FieldKind::DateTime) check << i;
    }
    // A value that does not fit throws here, before replaceRows, and the old rows stay.
    if (!check.isEmpty())
        for (QVariantList& row : rows)
            for (const int i : std::as_const(check))
                if (!row[i].isNull()) row[i] = memds::toFieldValue(d->defs[i], row[i]);
    d->replaceRows(std::move(rows));
    Q_EMIT rowsReset();
    Q_EMIT afterScroll();
}

// Replaces the rows with plain values given in field order. Short rows are filled with null and
// surplus values are ignored. The new rows count as unchanged, and an open edit is dropped.
void MemDataSet::setRows(const QList<QVariantList>& values)
{
    memds::requireActive(d->active);
    QList<QVariantList> rows;
    rows.reserve(values.size());
    for (const QVariantList& v : values) {
        QVariantList row;
        row.resize(d->defs.size());
        // Conversion works on a separate list, so a value that is refused leaves the dataset
        // untouched.
        for (int i = 0; i < d->defs.size() && i < v.size(); ++i) row[i] = memds::toFieldValue(d->defs[i], v[i]);
        rows.append(row);
    }
    d->replaceRows(std::move(rows));
    Q_EMIT rowsReset();
    Q_EMIT afterScroll();
}

} // namespace data
