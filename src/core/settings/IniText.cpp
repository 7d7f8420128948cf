/*
 * An INI text is held in memory as an ordered list of sections, each with its "name=value" lines.
 * SetText splits the text for SetStrings, which fills the sections, and Text joins them again
 * through GetStrings. The typed readers and writers convert to and from text and pass through
 * ReadString and WriteString. Section names are kept decoded and escaped on output, while lines
 * are kept escaped and decoded on lookup. The free functions at the end give numbers and dates
 * their text form and parse more forms than they write.
 */
#include "core/settings/IniText.h"

#include "platform/text/DecimalText.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <limits>

MemIniFile::MemIniFile() = default;

MemIniFile::MemIniFile(const QStringList& lines) { SetStrings(lines); }

MemIniFile::~MemIniFile() = default;

// Case is ignored and the first match wins. SetStrings does not merge repeated sections, so a
// second one of the same name is still written out but is not reached by lookups.
int MemIniFile::sectionIndex(const QString& section) const
{
    for (int i = 0; i < m_sections.size(); ++i)
        if (m_sections[i].name.compare(section, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// --- escaped texts ----------------------------------------------------------
//
// A name or value that a plain line cannot hold is written as "…" with "\\" for a
// backslash and "\uXXXX" for any other character that needs it. A text reads as escaped
// only when it is quoted, holds nothing but those escapes and at least one "\u": texts
// written before escaping existed (Windows paths, quoted values) never look like that,
// so they keep their meaning.

namespace {
// Where the text will stand. A name needs more escapes than the others; a section may even hold
// "]", since "[a]b]" is cut at its outer brackets and gives "a]b".
enum class IniPart { Section, Name, Value };

int iniHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Returns false and leaves out untouched unless the whole text is in escaped form.
bool iniUnescape(QStringView text, QString& out)
{
    if (text.size() < 2 || text.front() != u'"' || text.back() != u'"') return false;
    const QStringView body = text.mid(1, text.size() - 2);
    QString result;
    result.reserve(body.size());
    bool coded = false;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c == u'"') return false;
        if (c != u'\\') {
            result += c;
            continue;
        }
        if (i + 1 < body.size() && body[i + 1] == u'\\') {
            result += u'\\';
            ++i;
            continue;
        }
        if (i + 5 >= body.size() || body[i + 1] != u'u') return false;
        char16_t code = 0;
        for (qsizetype k = i + 2; k < i + 6; ++k) {
            const int digit = iniHexDigit(body[k]);
            if (digit < 0) return false;
            code = static_cast<char16_t>(code * 16 + digit);
        }
        result += QChar(code);
        coded = true;
        // Together with the loop's own step this passes all six characters of the escape.
        i += 5;
    }
    if (!coded) return false;
    out = result;
    return true;
}

// Text that is not in escaped form comes back unchanged, so it can be applied to any name or
// value.
QString iniDecode(const QString& text)
{
    QString decoded;
    return iniUnescape(text, decoded) ? decoded : text;
}

// Characters a line cannot carry as they are: line breaks of any reader, other control
// characters and halves of surrogate pairs (which no encoding of the text keeps).
bool iniUnsafeAt(QStringView s, qsizetype i)
{
    const char16_t c = s[i].unicode();
    if (c < 0x20 || c == 0x7F || c == 0x85 || c == 0x2028 || c == 0x2029) return true;
    // A complete pair passes from both sides: the high half looks at the next character, the low
    // half at the previous one.
    if (QChar::isHighSurrogate(c)) return !(i + 1 < s.size() && s[i + 1].isLowSurrogate());
    if (QChar::isLowSurrogate(c)) return !(i > 0 && s[i - 1].isHighSurrogate());
    return false;
}

QString iniEncode(const QString& text, IniPart part)
{
    const qsizetype n = text.size();
    // Blanks at either end would be trimmed on reading.
    qsizetype lead = 0;
    while (lead < n && text[lead].isSpace()) ++lead;
    qsizetype trail = n;
    while (trail > lead && text[trail - 1].isSpace()) --trail;
    const auto unsafe = [&](qsizetype i) {
        const QChar c = text[i];
        if (i < lead || i >= trail || iniUnsafeAt(text, i)) return true;
        if (part != IniPart::Name) return false;
        // A name ends at the first "="; at the start of a line ";" opens a comment and "[" a section.
        return c == u'=' || (i == 0 && (c == u';' || c == u'['));
    };
    QString probe;
    bool needed = iniUnescape(text, probe);   // would otherwise read as escaped
    for (qsizetype i = 0; i < n && !needed; ++i) needed = unsafe(i);
    if (!needed) return text;
    QString out;
    out.reserve(n + 8);
    out += u'"';
    for (qsizetype i = 0; i < n; ++i) {
        if (unsafe(i) || text[i] == u'"')
            out += QLatin1String("\\u") + QString::number(text[i].unicode(), 16).rightJustified(4, u'0').toUpper();
        else if (text[i] == u'\\') out += QLatin1String("\\\\");
        else out += text[i];
    }
    out += u'"';
    return out;
}
} // namespace

// Compares decoded names, so an escaped line is found by its plain ident. Lines without "=" are
// skipped, and the first of several equal names wins.
int MemIniFile::lineIndex(const QStringList& lines, const QString& ident)
{
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && iniDecode(line.left(eq)).compare(ident, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

QString MemIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const
{
    const int s = sectionIndex(section);
    if (s < 0) return defaultValue;
    const QStringList& lines = m_sections[s].lines;
    const int i = lineIndex(lines, ident);
    if (i < 0) return defaultValue;
    // Cut at the first "=", so "a=b=c" gives "b=c" for a. A present but empty value is returned as
    // empty, not as the default.
    return iniDecode(lines[i].mid(lines[i].indexOf(u'=') + 1));
}

void MemIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    int s = sectionIndex(section);
    if (s < 0) {
        m_sections.append(Section{section, {}});
        s = m_sections.size() - 1;
    }
    QStringList& lines = m_sections[s].lines;
    const QString line = iniEncode(ident, IniPart::Name) + u'=' + iniEncode(value, IniPart::Value);
    const int i = lineIndex(lines, ident);
    // Replaced in place to keep the order of the lines; the name takes the caller's spelling,
    // since the match ignores case.
    if (i >= 0) lines[i] = line;
    else lines.append(line);
}

namespace {
// Accepts an optional sign and decimal digits, or hexadecimal after "$" or "0x". On failure value
// is left untouched.
bool iniParseInteger(const QString& text, int& value)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(u'$')) {
        t.remove(0, 1);
        base = 16;
    } else if (t.size() > 2 && t.at(0) == u'0' && (t.at(1) == u'x' || t.at(1) == u'X')) {
        t.remove(0, 2);
        base = 16;
    }
    // toLongLong accepts a sign and blanks of its own, so without this check "--5" would be read
    // as 5.
    if (t.isEmpty() || !t.at(0).isLetterOrNumber()) return false;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, base);
    if (!ok) return false;
    // The sign was removed above, so v is not negative and negating it cannot overflow.
    const qlonglong signedValue = negative ? -v : v;
    // Hexadecimal texts name the 32-bit pattern ("$FFFFFFFF" is -1).
    if (base == 16 && !negative && v <= 0xFFFFFFFFLL) {
        value = static_cast<int>(static_cast<quint32>(v));
        return true;
    }
    // "-2147483648" still fits because the check is made in 64 bits, and "$100000000", too wide
    // for the pattern rule, is refused here.
    if (signedValue < std::numeric_limits<int>::min() || signedValue > std::numeric_limits<int>::max()) return false;
    value = static_cast<int>(signedValue);
    return true;
}
} // namespace

int MemIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const
{
    int v = 0;
    // A missing key gives empty text, which does not parse, so missing, empty and unreadable
    // values all end in the default.
    return iniParseInteger(ReadString(section, ident, QString()), v) ? v : defaultValue;
}

void MemIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

bool MemIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const
{
    // Any non-zero number is true, "-1" included; a word such as "true" is no number and gives the
    // default.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void MemIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double MemIniFile::ReadFloat(const QString& section, const QString& ident, double defaultValue) const
{
    double v = 0;
    return IniParseFloat(ReadString(section, ident, QString()), v) ? v : defaultValue;
}

void MemIniFile::WriteFloat(const QString& section, const QString& ident, double value)
{
    WriteString(section, ident, IniFloatText(value));
}

QDate MemIniFile::ReadDate(const QString& section, const QString& ident, const QDate& defaultValue) const
{
    QDateTime v;
    // A stored time of day is accepted and dropped.
    return IniParseDateTime(ReadString(section, ident, QString()), v) ? v.date() : defaultValue;
}

void MemIniFile::WriteDate(const QString& section, const QString& ident, const QDate& value)
{
    // An invalid date leaves the key with an empty value, which ReadDate answers with its default.
    WriteString(section, ident, value.isValid() ? value.toString(QStringLiteral("dd.MM.yyyy")) : QString());
}

QDateTime MemIniFile::ReadDateTime(const QString& section, const QString& ident, const QDateTime& defaultValue) const
{
    QDateTime v;
    return IniParseDateTime(ReadString(section, ident, QString()), v) ? v : defaultValue;
}

void MemIniFile::WriteDateTime(const QString& section, const QString& ident, const QDateTime& value)
{
    WriteString(section, ident, IniDateTimeText(value));
}

bool MemIniFile::SectionExists(const QString& section) const { return sectionIndex(section) >= 0; }

bool MemIniFile::ValueExists(const QString& section, const QString& ident) const
{
    const int s = sectionIndex(section);
    return s >= 0 && lineIndex(m_sections[s].lines, ident) >= 0;
}

QStringList MemIniFile::ReadSections() const
{
    QStringList names;
    for (const auto& s : m_sections) names << s.name;
    return names;
}

QStringList MemIniFile::ReadSection(const QString& section) const
{
    QStringList names;
    const int s = sectionIndex(section);
    if (s < 0) return names;
    for (const QString& line : m_sections[s].lines) {
        const qsizetype eq = line.indexOf(u'=');
        // Lines without "=" have no name and are left out, though ReadSectionValues returns them.
        if (eq >= 0) names << iniDecode(line.left(eq));
    }
    return names;
}

QStringList MemIniFile::ReadSectionValues(const QString& section) const
{
    const int s = sectionIndex(section);
    // Raw lines: names and values that needed escaping are still escaped here.
    return s < 0 ? QStringList() : m_sections[s].lines;
}

void MemIniFile::EraseSection(const QString& section)
{
    const int s = sectionIndex(section);
    if (s >= 0) m_sections.removeAt(s);
}

void MemIniFile::DeleteKey(const QString& section, const QString& ident)
{
    const int s = sectionIndex(section);
    if (s < 0) return;
    const int i = lineIndex(m_sections[s].lines, ident);
    if (i >= 0) m_sections[s].lines.removeAt(i);
}

void MemIniFile::Clear() { m_sections.clear(); }

QStringList MemIniFile::GetStrings() const
{
    QStringList out;
    for (const auto& s : m_sections) {
        // Only the section name is encoded at this point; the lines were encoded when written or
        // came in as they are, and a second pass would escape the escapes.
        out << u'[' + iniEncode(s.name, IniPart::Section) + u']';
        out << s.lines;
        // The blank line after each section is skipped by SetStrings, so it does not pile up on
        // repeated saving and loading.
        out << QString();
    }
    return out;
}

void MemIniFile::SetStrings(const QStringList& lines)
{
    m_sections.clear();
    // Points into m_sections, whose elements may move on append, so it is taken anew after each
    // one.
    Section* current = nullptr;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        // Comments and blank lines are not kept, so they are gone from the text written back.
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // Trimmed before decoding, so blanks that were escaped survive.
            m_sections.append(Section{iniDecode(line.mid(1, line.size() - 2).trimmed()), {}});
            current = &m_sections.last();
            continue;
        }
        // Lines ahead of the first section header belong nowhere and are dropped.
        if (!current) continue;
        const qsizetype eq = line.indexOf(u'=');
        // "a = b" is kept as "a=b". Escapes stay in place, so escaped blanks are not trimmed.
        if (eq >= 0) current->lines << line.left(eq).trimmed() + u'=' + line.mid(eq + 1).trimmed();
        else current->lines << line;
    }
}

QString MemIniFile::Text() const
{
    const QStringList lines = GetStrings();
    return lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n';
}

void MemIniFile::SetText(const QString& text)
{
    // "\r\n" stands first so that it is taken as one break, not two.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    SetStrings(text.split(breaks));
}

// Writes nothing: changes stay in memory until the caller takes Text or GetStrings.
void MemIniFile::UpdateFile() {}

// --- text forms -------------------------------------------------------------

QString IniFloatText(double value)
{
    return platform::ShortestDecimalText(value, platform::SystemDecimalSeparator());
}

bool IniParseFloat(const QString& text, double& value)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    QLocale loc;
    // Where "." groups digits, "1.234" would otherwise be read as 1234; refused here, it falls
    // through to the C locale and gives 1.234.
    loc.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    double v = loc.toDouble(t, &ok);
    if (!ok) v = QLocale::c().toDouble(t, &ok);
    if (!ok) v = QLocale::c().toDouble(QString(t).replace(u',', u'.'), &ok);
    // Qt also parses "inf" and "nan", which are refused here.
    if (!ok || !std::isfinite(v)) return false;
    value = v;
    return true;
}

QString IniDateTimeText(const QDateTime& value)
{
    if (!value.isValid()) return QString();
    // Midnight is written as the date alone, which IniParseDateTime reads back as midnight.
    // Milliseconds are not written.
    if (value.time() == QTime(0, 0)) return value.date().toString(QStringLiteral("dd.MM.yyyy"));
    return value.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

bool IniParseDateTime(const QString& text, QDateTime& value)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    // A format has to fit the whole text, so "5.3.2024 7:05" fails the first one and matches
    // "d.M.yyyy H:mm".
    for (const char* fmt : {"d.M.yyyy H:mm:ss", "d.M.yyyy H:mm", "d.M.yyyy", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(fmt));
        if (dt.isValid()) {
            value = dt;
            return true;
        }
    }
    // Last try, for forms such as "2024-03-05T10:00:00" that the list does not cover.
    const QDateTime iso = QDateTime::fromString(t, Qt::ISODate);
    if (!iso.isValid()) return false;
    value = iso;
    return true;
}
