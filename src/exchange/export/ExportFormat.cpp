// Value formatting of the exporter: numbers, flags, dates, texts under a profile's options,
// and the layout texts filled with them.
#include "exchange/export/ExportDocService.h"

#include "core/data/ConstUnit.h"
#include "core/data/Rounding.h"
#include "platform/Error.h"
#include "platform/db/Query.h"
#include "platform/text/CodePages.h"
#include "platform/text/DecimalText.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace exchange {

namespace {

// The system's decimal separator: the Ukrainian comma.
const QChar kSystemDecimal = u',';

// The export's own transliteration: 72 letter pairs; every other character, ґ and Ґ
// among them, stays as it is.
QString exportTransliterate(const QString& text)
{
    // The table is built once, on the first call, by the lambda that follows, and later calls
    // share it read-only.
    static const QHash<QChar, QString> table = [] {
        const char16_t* pairs[][2] = {
            {u"а", u"a"}, {u"б", u"b"}, {u"в", u"v"}, {u"г", u"g"}, {u"д", u"d"}, {u"е", u"e"}, {u"ё", u"yo"},
            {u"ж", u"zh"}, {u"з", u"z"}, {u"и", u"i"}, {u"й", u"y"}, {u"к", u"k"}, {u"л", u"l"}, {u"м", u"m"},
            {u"н", u"n"}, {u"о", u"o"}, {u"п", u"p"}, {u"р", u"r"}, {u"с", u"s"}, {u"т", u"t"}, {u"у", u"u"},
            {u"ф", u"f"}, {u"х", u"kh"}, {u"ц", u"ts"}, {u"ч", u"ch"}, {u"ш", u"sh"}, {u"щ", u"sch"}, {u"ъ", u"'"},
            {u"ы", u"y"}, {u"ь", u"'"}, {u"э", u"e"}, {u"ю", u"yu"}, {u"я", u"ya"}, {u"А", u"A"}, {u"Б", u"B"},
            {u"В", u"V"}, {u"Г", u"G"}, {u"Д", u"D"}, {u"Е", u"E"}, {u"Ё", u"YO"}, {u"Ж", u"ZH"}, {u"З", u"Z"},
            {u"И", u"I"}, {u"Й", u"Y"}, {u"К", u"K"}, {u"Л", u"L"}, {u"М", u"M"}, {u"Н", u"N"}, {u"О", u"O"},
            {u"П", u"P"}, {u"Р", u"R"}, {u"С", u"S"}, {u"Т", u"T"}, {u"У", u"U"}, {u"Ф", u"F"}, {u"Х", u"KH"},
            {u"Ц", u"TS"}, {u"Ч", u"CH"}, {u"Ш", u"SH"}, {u"Щ", u"SCH"}, {u"Ъ", u"'"}, {u"Ы", u"Y"}, {u"Ь", u"'"},
            {u"Э", u"E"}, {u"Ю", u"YU"}, {u"Я", u"YA"}, {u"і", u"i"}, {u"І", u"I"}, {u"ї", u"yi"}, {u"Ї", u"YI"},
            {u"є", u"ye"}, {u"Є", u"YE"}};
        QHash<QChar, QString> t;
        // A key is one UTF-16 unit while its replacement may be several letters, so "щ" becomes
        // "sch" and "Щ" becomes "SCH" whatever the case of its neighbours.
        for (const auto& p : pairs) t.insert(QChar(p[0][0]), QString::fromUtf16(p[1]));
        return t;
    }();
    QString out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        const auto it = table.constFind(c);
        if (it == table.constEnd()) out += c;
        else out += *it;
    }
    return out;
}

} // namespace

// Reads a profile column as text. A null or absent column gives an empty string, so callers cannot
// tell "not set" from "set to empty". Doubles go through ShortestDecimalText because the text is
// later compared with literals such as "1" and "100".
QString ExportProfile::value(const char* column) const
{
    const QVariant v = conf.value(QString::fromLatin1(column));
    if (v.isNull()) return QString();
    if (v.typeId() == QMetaType::Double) return platform::ShortestDecimalText(v.toDouble());
    return v.toString();
}

// Takes the options over as text without checking them; a bad multiplier or a missing date
// separator shows up only when FormatValue meets a sum or a date that needs it.
ExportFormat ExportFormat::FromProfile(const ExportProfile& profile)
{
    ExportFormat f;
    f.sumSep = profile.value("EXP_F_SUM_SEP");
    f.sumMult = profile.value("EXP_F_SUM_MULT");
    f.codePage = profile.value("EXP_F_CODEPAGE");
    // Only the exact text "-1" switches transliteration on; "1" leaves it off.
    f.translit = profile.value("EXP_F_TRANSLIT") == QLatin1String("-1");
    f.dateFormat = profile.value("EXP_F_DATE_FORMAT");
    f.dateSep = profile.value("EXP_F_DATE_SEP");
    f.boolTrue = profile.value("EXP_F_BOOL_TRUE");
    f.boolFalse = profile.value("EXP_F_BOOL_FALSE");
    return f;
}

// Walks the format by runs of one letter, ignoring case, and lets the run's length choose the
// padding. With separator ".", "dd/mm/yyyy" gives "05.03.2024" for 5 March 2024, while "d/m/yy"
// gives "5.3.24". Minutes are "n", because "m" is always the month.
QString ExportFormat::FormatDateTime(const QString& format, const QDateTime& value, const QString& separator)
{
    QString out;
    const QDate date = value.date();
    const QTime time = value.time();
    const int n = int(format.size());
    for (int i = 0; i < n;) {
        const QChar c = format.at(i);
        // Quoted text is copied without its quotes and its letters are not read as date parts.
        // When the closing quote is absent, the rest of the format is taken literally and the loop
        // ends.
        if (c == u'"' || c == u'\'') {
            const int close = int(format.indexOf(c, i + 1));
            const int end = close < 0 ? n : close;
            out += format.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        int run = 1;
        while (i + run < n && format.at(i + run).toLower() == c.toLower()) ++run;
        switch (c.toLower().unicode()) {
        case u'd':
            out += run >= 2 ? QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0')) : QString::number(date.day());
            break;
        case u'm':
            out += run >= 2 ? QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')) : QString::number(date.month());
            break;
        case u'y':
            // Three or more letters give the four-digit year; one or two give the last two digits,
            // so 2005 becomes "05".
            out += run >= 3 ? QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'))
                            : QStringLiteral("%1").arg(date.year() % 100, 2, 10, QLatin1Char('0'));
            break;
        case u'h':
            out += run >= 2 ? QStringLiteral("%1").arg(time.hour(), 2, 10, QLatin1Char('0')) : QString::number(time.hour());
            break;
        case u'n':
            out += run >= 2 ? QStringLiteral("%1").arg(time.minute(), 2, 10, QLatin1Char('0')) : QString::number(time.minute());
            break;
        case u's':
            out += run >= 2 ? QStringLiteral("%1").arg(time.second(), 2, 10, QLatin1Char('0')) : QString::number(time.second());
            break;
        case u'/':
            // Each slash yields the separator once, so "//" writes it twice.
            for (int r = 0; r < run; ++r) out += separator;
            break;
        // Other characters keep the case and number they have in the format.
        default: out += format.mid(i, run);
        }
        i += run;
    }
    return out;
}

QString ExportFormat::FormatValue(char kind, const QVariant& value) const
{
    QString text;
    switch (kind) {
    case 'S':
        text = value.toString();
        // A double quote becomes an apostrophe and a CR LF pair becomes one blank; a lone LF or CR
        // stays.
        text.replace(u'"', u'\'');
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        break;
    case 'I': text = value.isNull() ? QStringLiteral("0") : QString::number(value.toLongLong()); break;
    // Flags follow the -1 convention: only -1 is true, so 1 gives the false word just as 0 and
    // null do.
    case 'B': text = !value.isNull() && value.toInt() == -1 ? boolTrue : boolFalse; break;
    case 'F': {
        const double x = value.isNull() ? 0.0 : value.toDouble();
        // The multiplier is matched as text, so "1", "100" and "0" choose fixed layouts; any other
        // spelling, "1,0" for example, goes to the general branch. Here 12.5 becomes "12,50".
        if (sumMult == QLatin1String("1")) {
            text = platform::DecimalText(x, 2, 2, kSystemDecimal, platform::DecimalRounding::HalfEven);
        } else if (sumMult == QLatin1String("100")) {
            // Whole hundredths without a decimal part: 12.34 becomes "1234".
            text = platform::DecimalText(x * 100.0, 0, 0, kSystemDecimal, platform::DecimalRounding::HalfEven);
        } else if (sumMult == QLatin1String("0")) {
            // The value's own decimals, at least two and at most fifteen.
            text = platform::DecimalText(x, 2, 15, kSystemDecimal);
        } else {
            // The factor may be written with a comma or a dot: "0,5" is read as 0.5, and a value
            // of 3 then gives "1,5". An empty multiplier throws, as any non-numeric one does.
            QString m = sumMult;
            bool ok = false;
            const double factor = m.replace(kSystemDecimal, u'.').trimmed().toDouble(&ok);
            if (!ok || sumMult.trimmed().isEmpty())
                throw VedError(QStringLiteral("Множник для сум \"%1\" у профілі експорту не є числом.").arg(sumMult));
            text = platform::ShortestDecimalText(x * factor, kSystemDecimal);
        }
        // Every branch above writes the comma, so one replacement here serves them all. Only the
        // first character of the profile's separator counts; an empty one keeps the comma.
        text.replace(kSystemDecimal, sumSep.isEmpty() ? QString(kSystemDecimal) : sumSep.left(1));
        break;
    }
    case 'D': {
        // Null leaves before the separator check, so a profile without a date separator fails only
        // on a real date.
        if (value.isNull()) break;
        if (dateSep.isEmpty())
            throw VedError(QStringLiteral("Не заданий розділювач дати (\"Розділювач дати\") у профілі експорту."));
        // A pure date is given midnight, which keeps the time suffix below from being added.
        const QDateTime dt = value.typeId() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0))
                                                                : value.toDateTime();
        text = FormatDateTime(dateFormat.isEmpty() ? QStringLiteral("dd/mm/yyyy") : dateFormat, dt, dateSep.left(1));
        // A time other than midnight follows after one blank, as in "05.03.2024 14:30:00".
        // DbfValue relies on that blank to cut the time off again.
        if (dt.time() != QTime(0, 0)) text += QLatin1Char(' ') + dt.time().toString(QStringLiteral("HH:mm:ss"));
        break;
    }
    default: text = value.toString();
    }
    // Runs on the finished text, so it also changes the profile's flag words and any literal
    // letters in the date format.
    if (translit) text = exportTransliterate(text);
    return text;
}

// Maps the column type to a FormatValue kind. SmallInt counts as a flag, not a number, so a
// SmallInt column comes out as one of the two flag words.
QString ExportFormat::FormatFieldValue(const db::Field& field) const
{
    char kind = 'S';
    switch (field.type()) {
    case db::FieldType::String:
    case db::FieldType::TextBlob: kind = 'S'; break;
    case db::FieldType::Integer:
    case db::FieldType::BigInt: kind = 'I'; break;
    case db::FieldType::SmallInt:
    case db::FieldType::Boolean: kind = 'B'; break;
    case db::FieldType::Float:
    case db::FieldType::Double:
    case db::FieldType::Numeric: kind = 'F'; break;
    case db::FieldType::Date:
    case db::FieldType::DateTime: kind = 'D'; break;
    default: kind = 'O';
    }
    // A real Boolean is handled apart from FormatValue, whose -1 test would fail on it: Qt
    // converts true to 1. Transliteration is repeated here because this path returns early.
    if (kind == 'B' && field.type() == db::FieldType::Boolean) {
        const QString text = field.isNull() || !field.asBoolean() ? boolFalse : boolTrue;
        return translit ? exportTransliterate(text) : text;
    }
    return FormatValue(kind, field.isNull() ? QVariant() : field.asVariant());
}

// Converts exported text back to a typed value for a DBF field of the given type, using the same
// profile options. Blank text gives a null value for numbers and dates; text that does not parse
// throws, naming the column and the type.
QVariant ExportFormat::DbfValue(char type, const QString& column, const QString& text) const
{
    const auto refuse = [&] {
        return VedError(QStringLiteral("Значення \"%1\" не можна записати в поле DBF %2 типу %3.")
                            .arg(text, column, QString(QLatin1Char(type))));
    };
    switch (type) {
    case 'C':
    case 'M': return text;
    case 'N':
    case 'F': {
        if (text.trimmed().isEmpty()) return QVariant();
        QString s = text.trimmed();
        if (!sumSep.isEmpty()) s.replace(sumSep.left(1), QStringLiteral("."));
        bool ok = false;
        const double x = s.toDouble(&ok);
        if (!ok) throw refuse();
        // Type N receives whole numbers: RoundAmount does the rounding and llround only changes
        // the type. Type F keeps its decimals.
        if (type == 'N') return QVariant(qint64(std::llround(core::RoundAmount(x, 0))));
        return QVariant(x);
    }
    case 'D': {
        if (text.trimmed().isEmpty()) return QVariant(QMetaType::fromType<QDate>());
        // The date part in the profile's format; a time after a blank is not kept.
        const QString datePart = text.trimmed().section(u' ', 0, 0);
        // Rewrites the profile's format in Qt's notation, where the month is a capital M and small
        // m means minutes. With separator ".", "dd/mm/yyyy" becomes "dd.MM.yyyy".
        QString qtFormat;
        const QString fmt = dateFormat.isEmpty() ? QStringLiteral("dd/mm/yyyy") : dateFormat;
        for (int i = 0; i < fmt.size(); ++i) {
            const QChar c = fmt.at(i).toLower();
            if (c == u'm') qtFormat += u'M';
            else if (c == u'/') qtFormat += dateSep.left(1);
            else qtFormat += fmt.at(i).toLower();
        }
        QDate date = QDate::fromString(datePart, qtFormat);
        // Qt places two-digit years in the 1900s, so those before 1950 move a century on: "24" is
        // read as 1924 and becomes 2024, while "75" stays 1975.
        if (date.isValid() && !qtFormat.contains(QStringLiteral("yyyy")) && date.year() < 1950) date = date.addYears(100);
        if (!date.isValid()) throw refuse();
        return date;
    }
    case 'L':
        // Empty text is null even if one of the profile's flag words is empty too. If both words
        // are equal, the true test comes first and wins.
        if (text.isEmpty()) return QVariant(QMetaType::fromType<bool>());
        if (text == boolTrue) return true;
        if (text == boolFalse) return false;
        throw refuse();
    default: return text;
    }
}

namespace {
// ASCII letters alike in either case; every other character only itself.
bool placeholderAt(const QString& text, qsizetype at, const QString& placeholder)
{
    // Keeps the loop below from reading past the end of the text.
    if (text.size() - at < placeholder.size()) return false;
    for (qsizetype i = 0; i < placeholder.size(); ++i) {
        const QChar a = text.at(at + i), b = placeholder.at(i);
        if (a == b) continue;
        if (a.unicode() >= 0x80 || b.unicode() >= 0x80 || !a.isLetter() || a.toLower() != b.toLower()) return false;
    }
    return true;
}
} // namespace

// Replaces each _FIELD_ placeholder in a layout text with the formatted value of that field in the
// current row. A source that is not open leaves the text unchanged; an open source without a
// current row turns the placeholders into empty strings. Placeholders that match no field stay as
// written.
QString FillLayoutText(const QString& text, const db::Query& source, const ExportFormat& format)
{
    if (!source.isOpen() || !text.contains(u'_')) return text;
    const bool onRow = !source.isEmpty() && !source.eof();
    // The placeholders the text holds as given, longest first: a field whose name begins
    // with another's ("_P_TOTAL_WRD_" and "_P_TOTAL_") is replaced whole, never the
    // shorter one inside it; of two fields of one name the first counts.
    struct Candidate {
        QString placeholder;
        int field;
    };
    QList<Candidate> candidates;
    const int count = source.fieldCount();
    for (int k = 0; k < count; ++k) {
        const QString placeholder = QLatin1Char('_') + source.fieldName(k) + QLatin1Char('_');
        // This test is case-sensitive while placeholderAt is not: a field qualifies once its exact
        // spelling occurs, and then its other spellings in the text are replaced too.
        if (!text.contains(placeholder)) continue;
        bool known = false;
        for (const Candidate& c : candidates) known = known || c.placeholder.compare(placeholder, Qt::CaseInsensitive) == 0;
        if (!known) candidates.append({placeholder, k});
    }
    if (candidates.isEmpty()) return text;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.placeholder.size() > b.placeholder.size(); });
    // Each field is formatted and checked at most once, however often its placeholder occurs, and
    // fields not met in the pass are not formatted at all.
    QHash<int, QString> values;
    const auto valueOf = [&](int k) {
        if (auto it = values.constFind(k); it != values.cend()) return *it;
        const QString value = onRow ? format.FormatFieldValue(source.field(k)) : format.FormatValue('S', QVariant());
        // A value an OEM file cannot hold stops the export here, naming the field.
        if (format.codePage == QLatin1String("Dos")) {
            // The best-fit copy serves only for the test; the value itself goes into the text
            // unfitted.
            QString fitted;
            for (QChar c : value) fitted += platform::BestFitChar(c, platform::CodePage::Oem);
            const QString bad = platform::FirstUnencodable(fitted, platform::CodePage::Oem);
            if (!bad.isEmpty())
                throw VedError(QStringLiteral("поле %1: символ «%2» не можна записати в кодуванні DOS (CP866).")
                                   .arg(source.fieldName(k), bad));
        }
        values.insert(k, value);
        return value;
    };
    // One pass over the layout: a value put in is never read again as a placeholder.
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const Candidate* found = nullptr;
        if (text.at(i) == u'_')
            for (const Candidate& c : candidates)
                if (placeholderAt(text, i, c.placeholder)) {
                    // Candidates are sorted longest first, so the first match is the longest one.
                    found = &c;
                    break;
                }
        if (!found) {
            result += text.at(i++);
            continue;
        }
        result += valueOf(found->field);
        // Skips the closing underscore as well, so neighbours cannot share one: in "_A_B_" with
        // fields A and B, only "_A_" is replaced and "B_" stays literal.
        i += found->placeholder.size();
    }
    return result;
}

// Collects the field names of all sources in placeholder form, sorted. Names differing only in
// case remain separate entries, because removeDuplicates compares exactly.
QStringList ListAllFields(const TDataSetArray& sources)
{
    QStringList all;
    for (const TDataSetSource& s : sources)
        for (const QString& name : s.FieldNames.split(u',', Qt::SkipEmptyParts))
            all << QLatin1Char('_') + name.trimmed() + QLatin1Char('_');
    all.removeDuplicates();
    all.sort();
    return all;
}

} // namespace exchange
