/*
 * Reads a DXF drawing into a flat list of records, lets callers search and edit it, and writes it
 * back as ASCII DXF. Parse splits the bytes into groups, cuts them into records at group 0, checks
 * the frame of sections and then settles the text encoding from the header. Values stay raw bytes,
 * with Decode and Encode converting at the edges, so untouched text goes through no code page.
 * Lookups return positions in the list, which insertions and removals shift: find them again after
 * a change. New records draw their handles from $HANDSEED, kept in the HEADER section.
 */
#include "platform/cad/DxfDrawing.h"

#include "platform/text/CodePages.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iconv.h>
#include <iterator>
#include <optional>
#include <unordered_map>

namespace cad {

namespace {

// The included text must expand to string literals, since it stands between the equals sign and
// the semicolon. CreateNew parses it like any file, so it has to pass the same checks.
const char kTemplate[] =
#include "platform/cad/DxfTemplate.inc"
    ;

// The array is 22 bytes long with its closing NUL, and that NUL is part of the file's signature.
// Parse compares the 21 visible bytes, while parseBinary skips all 22 to reach the first group
// code.
const char kBinarySentinel[] = "AutoCAD Binary DXF\r\n\x1a";

QString damaged(const QString& why) { return QStringLiteral("Файл креслення пошкоджено: ") + why; }

// A code page of $DWGCODEPAGE as 128 characters for the bytes 0x80..0xFF; CP1251 goes
// through the program's code-page routine, others through iconv.
struct CodePageTable {
    // Indexed by the byte less 0x80. U+FFFD marks a byte the page does not define.
    QChar high[128];
    // The reverse of high, for Encode. Undefined bytes are left out, so U+FFFD has no byte here
    // and is written as an escape.
    QHash<ushort, char> back;
};

// The 128 characters of a code page iconv knows; none when it does not know it.
std::optional<QString> iconvHighHalf(int number)
{
    const QByteArray name = "CP" + QByteArray::number(number);
    // The byte order is named explicitly so that iconv writes no byte order mark, which would take
    // up the two bytes expected for the character.
    const iconv_t cd = iconv_open("UTF-16LE", name.constData());
    if (cd == iconv_t(-1)) return std::nullopt;
    QString decoded;
    for (int b = 0; b < 128; ++b) {
        char in = char(0x80 + b);
        char out[8];
        char* src = &in;
        size_t srcLeft = 1;
        char* dst = out;
        size_t dstLeft = sizeof out;
        // Each byte is converted alone and must give exactly one UTF-16 unit. A lead byte of a
        // double-byte page is incomplete by itself, so it fails here and becomes U+FFFD.
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1) && dst - out == 2)
            decoded.append(QChar(ushort(uchar(out[0]) | (uchar(out[1]) << 8))));
        else
            decoded.append(QChar(0xFFFD));
        // Puts the converter back into its initial state, so that a byte that failed cannot affect
        // the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return decoded;
}

QString cp1251HighHalf()
{
    // Byte by byte: a byte the code page leaves undefined stays unknown.
    QString decoded;
    for (int b = 0x80; b < 0x100; ++b) {
        try {
            const QString c = platform::DecodeText(QByteArray(1, char(b)), platform::CodePage::Ansi);
            decoded.append(c.size() == 1 ? c.at(0) : QChar(0xFFFD));
        } catch (const VedError&) {
            decoded.append(QChar(0xFFFD));
        }
    }
    return decoded;
}

// Made once per code page and kept by value for the process (a node map: the references
// handed out stay valid as other pages are added). A page iconv does not know reads as
// CP1251, and is remembered so, without asking iconv again.
const CodePageTable& codePageTable(int number)
{
    static std::unordered_map<int, CodePageTable> tables;
    if (auto it = tables.find(number); it != tables.end()) return it->second;
    std::optional<QString> decoded = number == 1251 ? cp1251HighHalf() : iconvHighHalf(number);
    // The inner call takes the 1251 branch, which yields a string in every case, so the recursion
    // is one level deep. Its table is copied under the unknown number, and the next lookup of that
    // number ends at the find above.
    if (!decoded) return tables.emplace(number, codePageTable(1251)).first->second;
    CodePageTable& table = tables[number];
    for (int i = 0; i < 128; ++i) {
        table.high[i] = i < decoded->size() ? decoded->at(i) : QChar(0xFFFD);
        // In CP1251 the byte 0xC0 is U+0410: i is 64, high[64] holds U+0410 and back maps 0x0410
        // to 0xC0.
        if (table.high[i] != QChar(0xFFFD)) table.back.insert(table.high[i].unicode(), char(0x80 + i));
    }
    return table;
}

// Returns -1 for a character that is no hexadecimal digit; both letter cases are accepted.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "\U+XXXX" as the character.
QString unescapeUnicode(const QString& text)
{
    // Most strings hold no escape and are returned without being rebuilt.
    if (!text.contains(QLatin1String("\\U+"))) return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The escape is seven characters long, so its last one, at i + 6, must still lie inside
        // the text. An escape cut short by the end of the text is copied as it stands.
        if (text.at(i) == u'\\' && i + 6 < text.size() + 0 && text.at(i + 1) == u'U' && text.at(i + 2) == u'+') {
            int value = 0;
            bool ok = true;
            for (int k = 3; k < 7; ++k) {
                // The range is checked before the cast to char, which would drop the upper byte:
                // the Cyrillic letter U+0441 would turn into 0x41 and pass for the digit A.
                const int h = text.at(i + k).unicode() < 128 ? hexValue(char(text.at(i + k).unicode())) : -1;
                if (h < 0) {
                    ok = false;
                    break;
                }
                value = value * 16 + h;
            }
            if (ok) {
                out.append(QChar(ushort(value)));
                // The loop's own step adds the seventh character. When a digit is wrong this is
                // not reached, and the backslash is copied as plain text with the rest following
                // it.
                i += 6;
                continue;
            }
        }
        out.append(text.at(i));
    }
    return out;
}

enum class BinKind { String, Double, Int16, Int32, Int64, Bool, Chunk };

// Binary DXF stores no type beside a value; the group code alone tells how many bytes follow. A
// wrong answer here would make the reader lose its place for the rest of the file. Codes outside
// the listed ranges, such as 100, 105 or 330, are zero-terminated strings.
BinKind binaryKind(int code)
{
    if (code >= 0 && code <= 9) return BinKind::String;
    if (code >= 10 && code <= 59) return BinKind::Double;
    if (code >= 60 && code <= 79) return BinKind::Int16;
    if (code >= 90 && code <= 99) return BinKind::Int32;
    if (code >= 110 && code <= 149) return BinKind::Double;
    if (code >= 160 && code <= 169) return BinKind::Int64;
    if (code >= 170 && code <= 179) return BinKind::Int16;
    if (code >= 210 && code <= 239) return BinKind::Double;
    if (code >= 270 && code <= 289) return BinKind::Int16;
    if (code >= 290 && code <= 299) return BinKind::Bool;
    if (code >= 310 && code <= 319) return BinKind::Chunk;
    if (code >= 370 && code <= 389) return BinKind::Int16;
    if (code >= 400 && code <= 409) return BinKind::Int16;
    if (code >= 420 && code <= 429) return BinKind::Int32;
    if (code >= 440 && code <= 459) return BinKind::Int32;
    if (code >= 460 && code <= 469) return BinKind::Double;
    if (code == 1004) return BinKind::Chunk;
    if (code >= 1010 && code <= 1059) return BinKind::Double;
    if (code >= 1060 && code <= 1070) return BinKind::Int16;
    if (code == 1071) return BinKind::Int32;
    return BinKind::String;
}

// Copies through memcpy because values in the file lie at arbitrary addresses, where a direct
// typed read may be misaligned. The bytes are taken in the host's order, so this relies on a
// little-endian machine.
template <typename T> T readLe(const char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The groups of a binary DXF, values as the ASCII file would hold them.
std::vector<DxfGroup> parseBinary(const QByteArray& bytes)
{
    std::vector<DxfGroup> groups;
    const char* p = bytes.constData() + sizeof kBinarySentinel;
    // The first group is code 0 with a text value. With two-byte codes the file goes on with 00
    // 00; with one-byte codes a letter of the value follows the first 00, so the second byte
    // decides.
    const char* end = bytes.constData() + bytes.size();
    // DXF 13 and later have two-byte group codes; older ones one byte with 255 escaping.
    const bool wide = end - p >= 2 && p[0] == 0 && p[1] == 0;
    // Must be called before each fixed-size read. It compares the bytes left rather than forming p
    // + n, which could point beyond the buffer.
    auto need = [&](qsizetype n) {
        if (end - p < n) throw DxfError{damaged(QStringLiteral("двійковий файл обірваний"))};
    };
    while (p < end) {
        int code;
        if (wide) {
            need(2);
            code = readLe<quint16>(p);
            p += 2;
        } else {
            need(1);
            code = uchar(*p++);
            if (code == 255) {
                need(2);
                // In the one-byte form 255 is no code itself: it announces that the real code
                // follows in two bytes, as needed for codes such as 1001.
                code = readLe<qint16>(p);
                p += 2;
            }
        }
        QByteArray value;
        switch (binaryKind(code)) {
        case BinKind::String: {
            // The terminator is searched for only within the buffer, so a string cut off by the
            // end of the file is refused instead of being read past it.
            const char* z = static_cast<const char*>(std::memchr(p, 0, size_t(end - p)));
            if (!z) throw DxfError{damaged(QStringLiteral("двійковий файл обірваний"))};
            value = QByteArray(p, z - p);
            p = z + 1;
            break;
        }
        case BinKind::Double:
            need(8);
            value = DxfRecord::FormatNumber(readLe<double>(p));
            p += 8;
            break;
        case BinKind::Int16:
            need(2);
            value = QByteArray::number(readLe<qint16>(p));
            p += 2;
            break;
        case BinKind::Int32:
            need(4);
            value = QByteArray::number(readLe<qint32>(p));
            p += 4;
            break;
        case BinKind::Int64:
            need(8);
            value = QByteArray::number(readLe<qint64>(p));
            p += 8;
            break;
        case BinKind::Bool:
            need(1);
            value = QByteArray::number(int(uchar(*p++)));
            break;
        case BinKind::Chunk: {
            need(1);
            const int n = uchar(*p++);
            need(n);
            // The ASCII form of a chunk is a string of hexadecimal digits, so the bytes 0A FF
            // become "0AFF". The length byte limits a chunk to 255 bytes.
            value = QByteArray(p, n).toHex().toUpper();
            p += n;
            break;
        }
        }
        groups.push_back({code, value});
        // Reading stops at the end marker, so bytes after it are not taken for groups.
        if (code == 0 && value == "EOF") break;
    }
    return groups;
}

// The groups of an ASCII DXF.
std::vector<DxfGroup> parseAscii(const QByteArray& bytes, bool& crlf)
{
    std::vector<DxfGroup> groups;
    // A guess at the number of groups to save reallocations; the list still grows when the file
    // holds more.
    groups.reserve(size_t(bytes.size() / 16));
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    crlf = false;
    qsizetype line = 0;
    // Gives the next line without its line end, as a pointer into the buffer rather than a copy.
    // The last line needs no line feed. Returns false when no data is left.
    auto nextLine = [&](const char*& s, qsizetype& n) {
        if (p >= end) return false;
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* e = nl ? nl : end;
        s = p;
        n = e - p;
        if (n > 0 && s[n - 1] == '\r') {
            --n;
            crlf = true;
        }
        p = nl ? nl + 1 : end;
        ++line;
        return true;
    };
    const char* s;
    qsizetype n;
    while (nextLine(s, n)) {
        while (n > 0 && (*s == ' ' || *s == '\t')) ++s, --n;
        while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
        // A blank line at the very end is no missing code. Whether the file was cut is left to
        // Parse, which requires EOF as the last record.
        if (n == 0 && p >= end) break;
        int code = 0;
        // from_chars accepts no leading blanks, which is why the code line was trimmed first. The
        // whole line must be consumed, so "10x" is refused, as are codes outside 0 to 1071. The
        // counter covers code and value lines, so the message names the line as a text editor
        // shows it.
        const auto [ptr, ec] = std::from_chars(s, s + n, code);
        if (ec != std::errc() || ptr != s + n || n == 0 || code < 0 || code > 1071)
            throw DxfError{damaged(QStringLiteral("рядок %1 не є кодом групи").arg(line))};
        const char* v;
        qsizetype vn;
        if (!nextLine(v, vn)) throw DxfError{damaged(QStringLiteral("файл обірваний"))};
        // The value keeps its blanks, unlike the code line, since they may belong to a text.
        groups.push_back({code, QByteArray(v, vn)});
        if (code == 0 && vn == 3 && std::memcmp(v, "EOF", 3) == 0) break;
    }
    return groups;
}

// Records that follow a parent entity, such as the vertices of a POLYLINE. EntitiesOf leaves them
// out and EraseRecord removes them together with the parent.
bool isSubEntity(const QByteArray& type) { return type == "VERTEX" || type == "ATTRIB" || type == "SEQEND"; }

// Whether a group of the code holds a real number an entity is drawn by (coordinates,
// distances, angles, directions); the numbers of applications' data (XDATA) are theirs.
bool isRealCode(int code)
{
    return (code >= 10 && code <= 59) || (code >= 110 && code <= 149) || (code >= 210 && code <= 239);
}

// False for a value that is no number (nan, text) or has no end (inf, 1e999).
bool finiteValue(const QByteArray& value)
{
    bool plain = false;
    for (char c : value) {
        if (c >= '0' && c <= '9') plain = true;
        else if (c != '.' && c != '-' && c != '+' && c != ' ' && c != '\t') {
            plain = false;
            break;
        }
    }
    if (plain) return true;
    bool ok = false;
    const double v = value.trimmed().toDouble(&ok);
    return ok && std::isfinite(v);
}

// Entities whose coordinates, sizes or angles are no numbers cannot be drawn or measured: the
// file is refused with the entity named.
void checkCoordinates(const std::vector<DxfRecord>& records)
{
    bool entities = false;
    for (const DxfRecord& r : records) {
        const QByteArray& type = r.groups.front().value;
        if (type == "SECTION") {
            const QByteArray name = r.raw(2).trimmed();
            // Only these two sections hold entities. The flag is set anew at each SECTION record,
            // so numbers in the header, tables and objects are not looked at.
            entities = name == "ENTITIES" || name == "BLOCKS";
            continue;
        }
        if (!entities || type == "ENDSEC") continue;
        for (const DxfGroup& g : r.groups) {
            if (!isRealCode(g.code) || finiteValue(g.value)) continue;
            const QByteArray handle = r.raw(5).trimmed();
            // The value is cut to 40 characters to keep the message short. The handle is added
            // when the entity has one, so that it can be found in the file.
            throw DxfError{damaged(QStringLiteral("об’єкт %1%2 має нечислове значення (група %3: %4)")
                                       .arg(QString::fromLatin1(type.trimmed()),
                                            handle.isEmpty() ? QString() : QStringLiteral(" ") + QString::fromLatin1(handle))
                                       .arg(g.code)
                                       .arg(QString::fromLatin1(g.value.trimmed().left(40))))};
        }
    }
}

// Position of the first subclass marker (group 100) with this text, or -1. The same group code can
// mean different things in different subclasses, so callers use it to search or insert within the
// right one.
int markerIndex(const DxfRecord& r, const char* marker)
{
    for (size_t i = 0; i < r.groups.size(); ++i)
        if (r.groups[i].code == 100 && r.groups[i].value == marker) return int(i);
    return -1;
}

} // namespace

// --- DxfRecord ---

QByteArray DxfRecord::FormatNumber(double value)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    QByteArray out(buf, res.ptr - buf);
    if (!out.contains('.') && !out.contains('e') && !out.contains('n') && !out.contains('i')) out += ".0";
    return out;
}

// A negative start counts as 0. Returns -1 when no group with the code is found from there on.
int DxfRecord::indexOf(int code, int from) const
{
    for (size_t i = size_t(std::max(from, 0)); i < groups.size(); ++i)
        if (groups[i].code == code) return int(i);
    return -1;
}

QByteArray DxfRecord::raw(int code, const QByteArray& fallback) const
{
    const int i = indexOf(code);
    return i < 0 ? fallback : groups[size_t(i)].value;
}

// The fallback serves both a missing group and one whose text is no number, so a caller cannot
// tell the two apart.
double DxfRecord::number(int code, double fallback) const
{
    const int i = indexOf(code);
    if (i < 0) return fallback;
    bool ok = false;
    const double v = groups[size_t(i)].value.trimmed().toDouble(&ok);
    return ok ? v : fallback;
}

int DxfRecord::integer(int code, int fallback) const
{
    const int i = indexOf(code);
    if (i < 0) return fallback;
    bool ok = false;
    const int v = groups[size_t(i)].value.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// Changes the first group with the code; when there is none, the new group goes to the end of the
// record. Where position matters, as inside a subclass, use insert.
void DxfRecord::setRaw(int code, const QByteArray& value)
{
    const int i = indexOf(code);
    if (i < 0)
        groups.push_back({code, value});
    else
        groups[size_t(i)].value = value;
}

void DxfRecord::insert(int at, int code, const QByteArray& value)
{
    // Positions out of range are drawn to the nearest end. Position 0 would put the group before
    // the record's type, so callers start at 1.
    at = std::clamp(at, 0, int(groups.size()));
    groups.insert(groups.begin() + at, DxfGroup{code, value});
}

QByteArray DxfRecord::handle() const
{
    if (groups.size() < 2) return {};
    // DIMSTYLE records carry their handle in group 105 instead of 5.
    return raw(isType("DIMSTYLE") ? 105 : 5).trimmed();
}

// Finds the group 330 that names the owner among the groups ahead of the first subclass marker. A
// 330 between "102 {" and "102 }" points to something else and is skipped: after 102
// {ACAD_REACTORS, 330 1F, 102 }, 330 2A the owner is 2A. Later 330 groups belong to the subclasses
// or to extended data, so the walk stops there.
QByteArray DxfRecord::owner() const
{
    int depth = 0;
    for (size_t i = 1; i < groups.size(); ++i) {
        const DxfGroup& g = groups[i];
        if (g.code == 102) {
            if (g.value.startsWith('{')) ++depth;
            else if (g.value.startsWith('}') && depth > 0) --depth;
        } else if (g.code == 330 && depth == 0) {
            return g.value.trimmed();
        } else if (g.code == 100 || g.code >= 1000) {
            break;
        }
    }
    return {};
}

// Walks the record as owner() does, so that the group changed is the one owner() reads. Without
// such a group, one is inserted after the handle and after bracketed 102 groups, yet before the
// first subclass marker. A record with neither gets it right behind its type.
void DxfRecord::setOwner(const QByteArray& handle)
{
    int depth = 0;
    int afterHandle = 1;
    for (size_t i = 1; i < groups.size(); ++i) {
        DxfGroup& g = groups[i];
        if (g.code == 5 || g.code == 105) afterHandle = int(i) + 1;
        if (g.code == 102) {
            if (g.value.startsWith('{')) ++depth;
            else if (g.value.startsWith('}') && depth > 0) --depth;
            afterHandle = int(i) + 1;
        } else if (g.code == 330 && depth == 0) {
            g.value = handle;
            return;
        } else if (g.code == 100 || g.code >= 1000) {
            break;
        }
    }
    insert(afterHandle, 330, handle);
}

// --- DxfDrawing ---

std::unique_ptr<DxfDrawing> DxfDrawing::Load(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw DxfError{QStringLiteral("Файл креслення %1 не відкривається: %2").arg(fileName, file.errorString())};
    return Parse(file.readAll());
}

std::unique_ptr<DxfDrawing> DxfDrawing::Parse(const QByteArray& bytes)
{
    auto drawing = std::make_unique<DxfDrawing>();
    std::vector<DxfGroup> groups;
    bool crlf = true;
    // The formats are told apart by their first bytes, not by a file name. Binary data leaves crlf
    // at its initial true, which has no effect on output because IsWritable refuses such a
    // drawing.
    if (bytes.startsWith(QByteArray(kBinarySentinel, sizeof kBinarySentinel - 1))) {
        drawing->m_binary = true;
        groups = parseBinary(bytes);
    } else {
        // DWG files begin with their version, such as AC1015. Caught here, they get a clear
        // message instead of a complaint about the first group code.
        if (bytes.startsWith("AC10")) throw DxfError{QStringLiteral("Файли DWG програма не читає: збережіть креслення у форматі DXF")};
        groups = parseAscii(bytes, crlf);
    }
    drawing->m_eol = crlf ? QByteArray("\r\n") : QByteArray("\n");
    // Records: from each group 0 to the next; comments before the first one are kept with it.
    std::vector<DxfRecord>& records = drawing->records;
    records.reserve(groups.size() / 8 + 4);
    std::vector<DxfGroup> leading;
    for (DxfGroup& g : groups) {
        if (g.code == 0) {
            records.emplace_back();
            records.back().groups.push_back(std::move(g));
        } else if (records.empty()) {
            leading.push_back(std::move(g));
        } else {
            records.back().groups.push_back(std::move(g));
        }
    }
    // The frame of sections must be whole: a cut or shuffled file is refused, not guessed at.
    bool inSection = false;
    int sections = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const QByteArray& t = records[i].groups.front().value;
        if (t == "SECTION") {
            if (inSection) throw DxfError{damaged(QStringLiteral("розділ без кінця"))};
            // The name must be the very next group, since SectionStart looks for it at position 1.
            if (records[i].indexOf(2) != 1) throw DxfError{damaged(QStringLiteral("розділ без назви"))};
            inSection = true;
            ++sections;
        } else if (t == "ENDSEC") {
            if (!inSection) throw DxfError{damaged(QStringLiteral("зайвий кінець розділу"))};
            inSection = false;
        } else if (t == "EOF") {
            if (inSection || i + 1 != records.size()) throw DxfError{damaged(QStringLiteral("файл обірваний"))};
        } else if (!inSection) {
            throw DxfError{damaged(QStringLiteral("запис поза розділом"))};
        }
    }
    if (sections == 0) throw DxfError{QStringLiteral("Файл не є кресленням DXF")};
    if (inSection) throw DxfError{damaged(QStringLiteral("файл обірваний"))};
    // A file cut right after a section's end is cut all the same: what followed is lost.
    if (records.back().type() != "EOF") throw DxfError{damaged(QStringLiteral("файл обірваний"))};
    checkCoordinates(records);
    drawing->m_leading = std::move(leading);
    // Needs the filled record list, because the version is read from the HEADER section.
    drawing->readCodePage();
    return drawing;
}

std::unique_ptr<DxfDrawing> DxfDrawing::CreateNew()
{
    auto drawing = Parse(QByteArray(kTemplate));
    // New drawings are saved with CR LF, whatever line ends the built-in template was compiled
    // with.
    drawing->m_eol = "\r\n";
    // DXF keeps times as Julian dates, in days. The Unix epoch is 2440587.5, and milliseconds
    // divided by 86400000 are the days since then: half a day after the epoch gives 2440588.0.
    const QByteArray now = DxfRecord::FormatNumber(2440587.5 + double(QDateTime::currentMSecsSinceEpoch()) / 86400000.0);
    drawing->SetHeaderValue("$TDCREATE", 40, now);
    drawing->SetHeaderValue("$TDUPDATE", 40, now);
    return drawing;
}

void DxfDrawing::readCodePage()
{
    // From AC1021 on, text in DXF is UTF-8; before that it is in the code page of $DWGCODEPAGE.
    // Versions have the same form and length, so comparing them as strings orders them properly.
    m_utf8 = Version() >= "AC1021";
}

QByteArray DxfDrawing::Version() const
{
    const QByteArray v = HeaderValue("$ACADVER", 1).trimmed();
    // A file that names no version counts as AC1009, which reads but is not writable.
    return v.isEmpty() ? QByteArray("AC1009") : v;
}

// Save and Serialize refuse a drawing for which this is false; reading and editing in memory do
// not check it.
bool DxfDrawing::IsWritable() const { return !m_binary && Version() >= "AC1015"; }

QString DxfDrawing::Decode(const QByteArray& raw) const
{
    // Plain ASCII is the same in each of these encodings, so the header lookup is spared for it.
    bool ascii = true;
    for (char c : raw)
        if (uchar(c) >= 0x80) {
            ascii = false;
            break;
        }
    QString text;
    if (ascii) {
        text = QString::fromLatin1(raw);
    } else if (m_utf8) {
        text = QString::fromUtf8(raw);
    } else {
        bool ok = false;
        // "ANSI_1251" leaves "1251" here. A missing value, or one that is not ANSI_ followed by a
        // number, falls back to 1251. Encode picks its page in the same way, and the two must
        // agree for text to survive a round trip.
        int page = HeaderValue("$DWGCODEPAGE", 3).trimmed().toUpper().replace("ANSI_", "").toInt(&ok);
        if (!ok || page <= 0) page = 1251;
        const CodePageTable& table = codePageTable(page);
        text.reserve(raw.size());
        for (char c : raw) text.append(uchar(c) < 0x80 ? QChar(uchar(c)) : table.high[uchar(c) - 0x80]);
    }
    // Escapes are resolved last and in every encoding: "\U+0416" in a UTF-8 file is read as the
    // letter too.
    return unescapeUnicode(text);
}

QByteArray DxfDrawing::Encode(const QString& text) const
{
    if (m_utf8) return text.toUtf8();
    bool ok = false;
    int page = HeaderValue("$DWGCODEPAGE", 3).trimmed().toUpper().replace("ANSI_", "").toInt(&ok);
    if (!ok || page <= 0) page = 1251;
    const CodePageTable& table = codePageTable(page);
    QByteArray out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        if (u < 0x80) {
            out.append(char(u));
        } else if (auto it = table.back.constFind(u); it != table.back.constEnd()) {
            out.append(*it);
        } else {
            // A character the page lacks becomes an escape of at least four digits, so U+00D8 may
            // be written as \U+00D8. One beyond the basic plane is two QChars and gives two
            // escapes, which Decode joins again.
            out.append("\\U+");
            out.append(QByteArray::number(u, 16).toUpper().rightJustified(4, '0'));
        }
    }
    return out;
}

int DxfDrawing::UnitsCode() const
{
    bool ok = false;
    const int code = HeaderValue("$INSUNITS", 70).trimmed().toInt(&ok);
    // Code 0, unitless, also stands for a missing or unreadable $INSUNITS.
    return ok ? code : 0;
}

// The code is the index into the table, so the order of the rows must not change. Returns 0 for
// unitless drawings and for codes outside 0 to 24; MillimetresPerUnit turns that into 1.
double DxfDrawing::MillimetresPerUnitOf(int code)
{
    // The units of the DXF reference, by their code; the US survey units are those of the
    // survey foot, 1200/3937 of a metre.
    static const double mm[] = {0,
                                25.4,                   // 1 inches
                                304.8,                  // 2 feet
                                1609344.0,              // 3 miles
                                1.0,                    // 4 millimetres
                                10.0,                   // 5 centimetres
                                1000.0,                 // 6 metres
                                1.0e6,                  // 7 kilometres
                                25.4e-6,                // 8 microinches
                                0.0254,                 // 9 mils
                                914.4,                  // 10 yards
                                1.0e-7,                 // 11 angstroms
                                1.0e-6,                 // 12 nanometres
                                1.0e-3,                 // 13 microns
                                100.0,                  // 14 decimetres
                                1.0e4,                  // 15 decametres
                                1.0e5,                  // 16 hectometres
                                1.0e12,                 // 17 gigametres
                                1.495978707e14,         // 18 astronomical units
                                9.4607304725808e18,     // 19 light years
                                3.0856775814913673e19,  // 20 parsecs
                                1200.0e3 / 3937,        // 21 US survey feet
                                100.0e3 / 3937,         // 22 US survey inches
                                3600.0e3 / 3937,        // 23 US survey yards
                                6336000.0e3 / 3937};    // 24 US survey miles
    return code >= 0 && code < int(std::size(mm)) ? mm[code] : 0;
}

double DxfDrawing::MillimetresPerUnit() const
{
    const double mm = MillimetresPerUnitOf(UnitsCode());
    // Without a known unit, one drawing unit is taken as one millimetre, so callers can multiply
    // by the result without testing for zero.
    return mm > 0 ? mm : 1.0;
}

// The variables of the header have no group 0 of their own, so they all sit inside the SECTION
// record: a group 9 with the name, then its values up to the next group 9. An empty result means
// either a missing variable or an empty value.
QByteArray DxfDrawing::HeaderValue(const char* name, int code) const
{
    const int section = SectionStart("HEADER");
    if (section < 0) return {};
    const auto& g = records[size_t(section)].groups;
    for (size_t i = 0; i < g.size(); ++i) {
        if (g[i].code != 9 || g[i].value.trimmed() != name) continue;
        for (size_t k = i + 1; k < g.size() && g[k].code != 9; ++k)
            if (g[k].code == code) return g[k].value;
        // The first variable of that name decides; a missing code is not searched for further on.
        return {};
    }
    return {};
}

// Changes the value in place, adds it to a variable that lacks the code, or appends the whole
// variable at the end of the header. A drawing without a HEADER section is left unchanged. Record
// positions do not move, so callers may keep theirs.
void DxfDrawing::SetHeaderValue(const char* name, int code, const QByteArray& value)
{
    const int section = SectionStart("HEADER");
    if (section < 0) return;
    auto& g = records[size_t(section)].groups;
    for (size_t i = 0; i < g.size(); ++i) {
        if (g[i].code != 9 || g[i].value.trimmed() != name) continue;
        size_t k = i + 1;
        for (; k < g.size() && g[k].code != 9; ++k)
            if (g[k].code == code) {
                g[k].value = value;
                return;
            }
        // k has stopped at the next variable's group 9 or at the end, so the new group still
        // belongs to this variable.
        g.insert(g.begin() + qsizetype(k), DxfGroup{code, value});
        return;
    }
    g.push_back({9, QByteArray(name)});
    g.push_back({code, value});
}

void DxfDrawing::buildHandles() const
{
    // An empty map means it has to be built, so the work is done at the first lookup after a
    // change.
    if (!m_handles.isEmpty()) return;
    m_handles.reserve(qsizetype(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        const QByteArray h = records[i].handle();
        // Keys are in upper case because handles are hexadecimal numbers and "2f" and "2F" are the
        // same one. If two records share a handle, the later one is found.
        if (!h.isEmpty()) m_handles.insert(h.toUpper(), int(i));
    }
}

int DxfDrawing::FindHandle(const QByteArray& handle) const
{
    if (handle.isEmpty()) return -1;
    buildHandles();
    return m_handles.value(handle.trimmed().toUpper(), -1);
}

// Hands out $HANDSEED as the new handle and stores the number after it. A record under
// construction is not yet in the handle map, so it is the advanced seed that keeps the next call
// from giving out the same handle.
QByteArray DxfDrawing::NewHandle()
{
    bool ok = false;
    quint64 seed = HeaderValue("$HANDSEED", 5).trimmed().toULongLong(&ok, 16);
    if (!ok || seed == 0) {
        // Without a usable seed the search starts one past the highest handle: if that is 2F, the
        // seed becomes 30 in hexadecimal.
        seed = 1;
        for (const DxfRecord& r : records) {
            const quint64 h = r.handle().toULongLong(&ok, 16);
            if (ok) seed = std::max(seed, h + 1);
        }
    }
    QByteArray handle = QByteArray::number(seed, 16).toUpper();
    while (FindHandle(handle) >= 0) handle = QByteArray::number(++seed, 16).toUpper();
    SetHeaderValue("$HANDSEED", 5, QByteArray::number(seed + 1, 16).toUpper());
    return handle;
}

// Returns the position of the SECTION record, or -1. Its content begins at the next record and
// ends before SectionEnd.
int DxfDrawing::SectionStart(const char* name) const
{
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].isType("SECTION") && records[i].groups.size() > 1 && records[i].groups[1].value.trimmed() == name)
            return int(i);
    return -1;
}

int DxfDrawing::SectionEnd(const char* name) const
{
    const int start = SectionStart(name);
    if (start < 0) return -1;
    // The first ENDSEC after the start is the right one, since Parse refuses nested sections. New
    // records are inserted at this position, which puts them last in the section.
    for (size_t i = size_t(start) + 1; i < records.size(); ++i)
        if (records[i].isType("ENDSEC")) return int(i);
    return -1;
}

int DxfDrawing::TableStart(const char* table) const
{
    const int start = SectionStart("TABLES");
    const int end = SectionEnd("TABLES");
    // The test of start keeps a drawing without a TABLES section from being searched from record
    // 0.
    for (int i = start + 1; start >= 0 && i < end; ++i)
        if (records[size_t(i)].isType("TABLE") && records[size_t(i)].raw(2).trimmed() == table) return i;
    return -1;
}

QList<int> DxfDrawing::TableEntries(const char* table) const
{
    QList<int> out;
    const int start = TableStart(table);
    if (start < 0) return out;
    for (size_t i = size_t(start) + 1; i < records.size() && !records[i].isType("ENDTAB") && !records[i].isType("ENDSEC");
         ++i)
        if (records[i].isType(table)) out << int(i);
    return out;
}

int DxfDrawing::TableEntry(const char* table, const QString& name) const
{
    // Names are compared as decoded text and without regard to case, so "Continuous" finds
    // "CONTINUOUS".
    for (int i : TableEntries(table))
        if (Text(records[size_t(i)], 2).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Appends the entry to its table, creating the table if needed, and returns the entry's position,
// or -1 when there is no TABLES section. Fills in a missing handle and sets the owner to the
// table.
int DxfDrawing::AddTableEntry(const char* table, DxfRecord entry)
{
    int start = TableStart(table);
    if (start < 0) {
        // A table the drawing lacks goes at the end of TABLES.
        int end = SectionEnd("TABLES");
        if (end < 0) return -1;
        DxfRecord head(QByteArray("TABLE"));
        head.add(2, table);
        head.add(5, NewHandle());
        head.add(330, "0");
        head.add(100, "AcDbSymbolTable");
        head.add(70, "0");
        records.insert(records.begin() + end, head);
        records.insert(records.begin() + end + 1, DxfRecord(QByteArray("ENDTAB")));
        Invalidate();
        // The head was inserted where ENDSEC stood, so that position is now the new table's start,
        // directly followed by its ENDTAB.
        start = end;
    }
    int at = start + 1;
    while (size_t(at) < records.size() && !records[size_t(at)].isType("ENDTAB")) ++at;
    // The handle goes right behind the type and before setOwner runs, which places the owner after
    // the handle.
    if (entry.handle().isEmpty()) entry.insert(1, entry.isType("DIMSTYLE") ? 105 : 5, NewHandle());
    entry.setOwner(records[size_t(start)].handle());
    records.insert(records.begin() + at, std::move(entry));
    Invalidate();
    // Group 70 of the head holds the number of entries. It is counted afresh rather than raised by
    // one, which also corrects a count that was off in the file.
    records[size_t(start)].setInteger(70, int(TableEntries(table).size()));
    return at;
}

QByteArray DxfDrawing::BlockRecordHandle(const QString& blockName) const
{
    const int i = TableEntry("BLOCK_RECORD", blockName);
    return i < 0 ? QByteArray() : records[size_t(i)].handle();
}

// A block is two things that must agree: a BLOCK_RECORD entry in TABLES and a BLOCK with its
// ENDBLK in BLOCKS. Creates both, empty and with base point 0,0,0, and returns the handle of the
// record, which AddEntity takes to fill the block. An existing block is returned as it is.
QByteArray DxfDrawing::AddBlockDefinition(const QString& blockName)
{
    const QByteArray existing = BlockRecordHandle(blockName);
    if (!existing.isEmpty()) return existing;
    // Tested before anything is added, so that no table entry is left without its definition.
    if (SectionEnd("BLOCKS") < 0) return QByteArray();
    const QByteArray name = Encode(blockName);
    DxfRecord br{QByteArray("BLOCK_RECORD")};
    br.add(100, "AcDbSymbolTableRecord");
    br.add(100, "AcDbBlockTableRecord");
    br.add(2, name);
    br.add(340, "0");
    const int brAt = AddTableEntry("BLOCK_RECORD", std::move(br));
    // AddTableEntry gives the handle, so it can be read only after the entry is in the list. It is
    // held by value, as the insertion below moves the records.
    const QByteArray brHandle = records[size_t(brAt)].handle();
    DxfRecord block{QByteArray("BLOCK")};
    block.add(5, NewHandle());
    block.add(330, brHandle);
    block.add(100, "AcDbEntity");
    block.add(8, "0");
    block.add(100, "AcDbBlockBegin");
    block.add(2, name);
    block.add(70, "0");
    block.addNumber(10, 0);
    block.addNumber(20, 0);
    block.addNumber(30, 0);
    block.add(3, name);
    block.add(1, "");
    DxfRecord end{QByteArray("ENDBLK")};
    end.add(5, NewHandle());
    end.add(330, brHandle);
    end.add(100, "AcDbEntity");
    end.add(8, "0");
    end.add(100, "AcDbBlockEnd");
    // Found again: the table entry above may have moved the section.
    const int blocksEnd = SectionEnd("BLOCKS");
    records.insert(records.begin() + blocksEnd, {std::move(block), std::move(end)});
    Invalidate();
    return brHandle;
}

// Positions of the entities a block record owns, in file order. Both sections are searched,
// because the contents of model space and of the current paper space are in ENTITIES and those of
// other blocks in BLOCKS.
QList<int> DxfDrawing::EntitiesOf(const QByteArray& blockRecord) const
{
    QList<int> out;
    if (blockRecord.isEmpty()) return out;
    const QByteArray want = blockRecord.toUpper();
    for (const char* section : {"ENTITIES", "BLOCKS"}) {
        const int start = SectionStart(section);
        const int end = SectionEnd(section);
        for (int i = start + 1; start >= 0 && i < end; ++i) {
            const DxfRecord& r = records[size_t(i)];
            const QByteArray t = r.type();
            // BLOCK and ENDBLK have the same owner as the contents but are only their frame.
            // Sub-entities are reached through their parent.
            if (t == "BLOCK" || t == "ENDBLK" || isSubEntity(t)) continue;
            if (r.owner().toUpper() == want) out << i;
        }
    }
    return out;
}

// Puts the entity last in the given block, its sub-entities right behind it, and returns the
// entity's position. Returns -1 with the drawing unchanged when the block record or the place for
// the entity is not found.
int DxfDrawing::AddEntity(DxfRecord entity, const QByteArray& blockRecord, std::vector<DxfRecord> subEntities)
{
    const int br = FindHandle(blockRecord);
    if (br < 0) return -1;
    const QString blockName = Text(records[size_t(br)], 2);
    int at = -1;
    // The whole name must match: a block named *Paper_Space0 is another sheet, whose entities are
    // stored in BLOCKS.
    const bool paper = blockName.compare(QStringLiteral("*Paper_Space"), Qt::CaseInsensitive) == 0;
    if (paper || blockName.compare(QStringLiteral("*Model_Space"), Qt::CaseInsensitive) == 0) {
        at = SectionEnd("ENTITIES");
    } else {
        const int start = SectionStart("BLOCKS");
        const int end = SectionEnd("BLOCKS");
        bool inBlock = false;
        for (int i = start + 1; start >= 0 && i < end; ++i) {
            const DxfRecord& r = records[size_t(i)];
            // Either the owner or the name identifies the block, so a BLOCK without a group 330 is
            // found as well.
            if (r.isType("BLOCK")) inBlock = r.owner().toUpper() == blockRecord.toUpper() ||
                                              Text(r, 2).compare(blockName, Qt::CaseInsensitive) == 0;
            else if (r.isType("ENDBLK") && inBlock) {
                at = i;
                break;
            }
        }
    }
    if (at < 0) return -1;
    if (entity.handle().isEmpty()) entity.insert(1, 5, NewHandle());
    entity.setOwner(blockRecord);
    // Group 67 set to 1 marks an entity of paper space within ENTITIES. It belongs to the
    // AcDbEntity subclass, so it is put right after that marker, and left out when the marker is
    // missing.
    if (paper && entity.indexOf(67) < 0) {
        const int m = markerIndex(entity, "AcDbEntity");
        if (m >= 0) entity.insert(m + 1, 67, "1");
    }
    // Read before the entity is moved into the list; the sub-entities name the entity, not the
    // block, as their owner.
    const QByteArray handle = entity.handle();
    std::vector<DxfRecord> all;
    all.push_back(std::move(entity));
    for (DxfRecord& sub : subEntities) {
        if (sub.handle().isEmpty()) sub.insert(1, 5, NewHandle());
        sub.setOwner(handle);
        if (paper && sub.indexOf(67) < 0) {
            const int m = markerIndex(sub, "AcDbEntity");
            if (m >= 0) sub.insert(m + 1, 67, "1");
        }
        all.push_back(std::move(sub));
    }
    // The place found above is still right: NewHandle changes groups inside the header but adds no
    // records.
    records.insert(records.begin() + at, std::make_move_iterator(all.begin()), std::make_move_iterator(all.end()));
    Invalidate();
    return at;
}

// Adds many entities to the ENTITIES section in one insertion, with the seed read and written once
// instead of for each entity. They must come without a handle, since each is given one, and
// blockRecord is used as passed, without a lookup.
void DxfDrawing::AddEntities(std::vector<DxfRecord> entities, const QByteArray& blockRecord)
{
    if (entities.empty()) return;
    const int at = SectionEnd("ENTITIES");
    if (at < 0) return;
    // The loop below asks the map directly, not through FindHandle, so it has to be built
    // beforehand.
    buildHandles();
    bool ok = false;
    quint64 seed = HeaderValue("$HANDSEED", 5).trimmed().toULongLong(&ok, 16);
    if (!ok || seed == 0) {
        // Called for its effect on the header: it works out a seed from the handles in use and
        // stores it. The handle returned is not used.
        NewHandle();
        seed = HeaderValue("$HANDSEED", 5).trimmed().toULongLong(&ok, 16);
    }
    for (DxfRecord& e : entities) {
        QByteArray handle = QByteArray::number(seed, 16).toUpper();
        while (m_handles.contains(handle)) handle = QByteArray::number(++seed, 16).toUpper();
        // Moves past the handle just given, so entities of this batch differ from each other
        // although the map does not know them yet. After the loop the seed is the next one to try
        // and is stored without adding one.
        ++seed;
        e.insert(1, 5, handle);
        e.setOwner(blockRecord);
    }
    SetHeaderValue("$HANDSEED", 5, QByteArray::number(seed, 16).toUpper());
    records.insert(records.begin() + at, std::make_move_iterator(entities.begin()), std::make_move_iterator(entities.end()));
    Invalidate();
}

// Only the record itself is added. For a dictionary to list the object, AddDictionaryEntry must be
// called as well.
int DxfDrawing::AddObject(DxfRecord object, const QByteArray& owner)
{
    const int at = SectionEnd("OBJECTS");
    if (at < 0) return -1;
    if (object.handle().isEmpty()) object.insert(1, 5, NewHandle());
    object.setOwner(owner);
    records.insert(records.begin() + at, std::move(object));
    Invalidate();
    return at;
}

// Removes the record with the sub-entities that belong to it; left behind, they would have no
// parent. A POLYLINE at 10 with vertices at 11 to 13 and SEQEND at 14 ends with last at 14, and
// five records go. An index out of range does nothing.
void DxfDrawing::EraseRecord(int index)
{
    if (index < 0 || size_t(index) >= records.size()) return;
    int last = index;
    // Group 66 set to 1 says that sub-entities follow, as for an INSERT with attributes.
    if (records[size_t(index)].integer(66) == 1 || records[size_t(index)].isType("POLYLINE")) {
        while (size_t(last + 1) < records.size() && isSubEntity(records[size_t(last + 1)].type())) {
            ++last;
            if (records[size_t(last)].isType("SEQEND")) break;
        }
    }
    records.erase(records.begin() + index, records.begin() + last + 1);
    Invalidate();
}

int DxfDrawing::RootDictionary() const
{
    const int start = SectionStart("OBJECTS");
    const int end = SectionEnd("OBJECTS");
    // The root is the first dictionary of the OBJECTS section; the others hang from it.
    for (int i = start + 1; start >= 0 && i < end; ++i)
        if (records[size_t(i)].isType("DICTIONARY")) return i;
    return -1;
}

QString DxfDrawing::TitleProperty() const
{
    // No step needs a check of its own: a missing root gives no entries, a missing entry gives an
    // empty handle, and FindHandle answers that with -1.
    const int props = FindHandle(DictionaryEntry(RootDictionary(), QStringLiteral("DWGPROPS")));
    if (props < 0) return QString();
    const DxfRecord& r = records[size_t(props)];
    const int cookie = r.indexOf(1);
    // The title is looked for from the first group 1 onward, so an earlier group 2 is not taken
    // for it.
    const int title = r.indexOf(2, std::max(cookie, 0));
    return title < 0 ? QString() : Decode(r.groups[size_t(title)].value);
}

// Replaces the Title fields of a text with the given title. With the title Plan, "Sheet %<\AcVar
// Title>% A" becomes "Sheet Plan A". An optional \f format is accepted but not applied, and other
// fields stay as they are.
QString FillTitleFields(const QString& text, const QString& title)
{
    if (!text.contains(QLatin1String("%<"))) return text;
    static const QRegularExpression field(QStringLiteral("%<\\\\AcVar\\s+Title(\\s+\\\\f\\s+\"[^\"]*\")?\\s*>%"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = field.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(from, m.capturedStart() - from);
        // The title is added as it is and not searched again, so a field inside it is not
        // expanded.
        out += title;
        from = m.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
}

QList<QPair<QString, QByteArray>> DxfDrawing::DictionaryEntries(int dictionary) const
{
    QList<QPair<QString, QByteArray>> out;
    if (dictionary < 0) return out;
    const auto& g = records[size_t(dictionary)].groups;
    // An entry is a name in group 3 directly followed by a handle in group 350 or 360; the two
    // codes differ in the kind of ownership. A group 3 followed by something else is skipped.
    for (size_t i = 0; i + 1 < g.size(); ++i)
        if (g[i].code == 3 && (g[i + 1].code == 350 || g[i + 1].code == 360))
            out.append({Decode(g[i].value), g[i + 1].value.trimmed()});
    return out;
}

QByteArray DxfDrawing::DictionaryEntry(int dictionary, const QString& name) const
{
    for (const auto& [key, handle] : DictionaryEntries(dictionary))
        if (key == name) return handle;
    return {};
}

// Does not look whether the name is already there; callers who need it unique ask DictionaryEntry
// first. No records are added, so positions and the handle map stay valid.
void DxfDrawing::AddDictionaryEntry(int dictionary, const QString& name, const QByteArray& handle)
{
    if (dictionary < 0) return;
    DxfRecord& d = records[size_t(dictionary)];
    // Entries follow the dictionary's own groups; a default-value dictionary keeps its tail.
    int at = int(d.groups.size());
    const int tail = markerIndex(d, "AcDbDictionaryWithDefault");
    if (tail >= 0) at = tail;
    d.insert(at, 3, Encode(name));
    d.insert(at + 1, 350, handle);
}

// Positions of the layouts in the order of their tabs, group 71. With 2, 0 and 1 in records 40, 41
// and 42 the result is 41, 42, 40. The stable sort keeps file order among equal numbers.
QList<int> DxfDrawing::Layouts() const
{
    QList<QPair<int, int>> found;
    const int start = SectionStart("OBJECTS");
    const int end = SectionEnd("OBJECTS");
    for (int i = start + 1; start >= 0 && i < end; ++i) {
        const DxfRecord& r = records[size_t(i)];
        if (!r.isType("LAYOUT")) continue;
        found.append({r.integer(71), i});
    }
    std::stable_sort(found.begin(), found.end(), [](auto a, auto b) { return a.first < b.first; });
    QList<int> out;
    for (const auto& f : found) out << f.second;
    return out;
}

QString DxfDrawing::LayoutName(int index) const
{
    const DxfRecord& r = records[size_t(index)];
    // The plot settings ahead of this marker have a group 1 of their own, so the search for the
    // name starts at the marker. The index must be that of an existing record.
    const int m = markerIndex(r, "AcDbLayout");
    const int name = r.indexOf(1, std::max(m, 0));
    return name < 0 ? QString() : Decode(r.groups[size_t(name)].value);
}

int DxfDrawing::FindLayout(const QString& name) const
{
    for (int i : Layouts())
        if (LayoutName(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

namespace {

// A positive length is a dash, a negative one a gap and 0 a dot. No lengths at all make a solid
// line.
struct StandardLineType {
    const char* name;
    const char* description;
    std::initializer_list<double> dashes;
};

const StandardLineType kStandardLineTypes[] = {
    {"CONTINUOUS", "Solid line", {}},
    {"BORDER", "Border __ __ . __ __ . __ __ . __ __ . __ __ .", {12.7, -6.35, 12.7, -6.35, 0.0, -6.35}},
    {"CENTER", "Center ____ _ ____ _ ____ _ ____ _ ____ _ ____", {31.75, -6.35, 6.35, -6.35}},
    {"DASHDOT", "Dash dot __ . __ . __ . __ . __ . __ . __ . __", {12.7, -6.35, 0.0, -6.35}},
    {"DASHED", "Dashed __ __ __ __ __ __ __ __ __ __ __ __ __ _", {12.7, -6.35}},
    {"DIVIDE", "Divide ____ . . ____ . . ____ . . ____ . . ____", {12.7, -6.35, 0.0, -6.35, 0.0, -6.35}},
    {"DOT", "Dot . . . . . . . . . . . . . . . . . . . . . . . .", {0.0, -6.35}},
    {"HIDDEN", "Hidden __ __ __ __ __ __ __ __ __ __ __ __ __ __", {6.35, -3.175}},
    {"PHANTOM", "Phantom ______  __  __  ______  __  __  ______", {31.75, -6.35, 6.35, -6.35, 6.35, -6.35}},
    {"ISO dash", "ISO dash __ __ __ __ __ __ __ __ __ __ __ __ __", {12.0, -3.0}},
    {"ISO dash space", "ISO dash space __    __    __    __    __    __", {12.0, -18.0}},
    {"ISO long-dash dot", "ISO long-dash dot ____ . ____ . ____ . ____ .", {24.0, -3.0, 0.5, -3.0}},
    {"ISO long-dash double-dot", "ISO long-dash double-dot ____ .. ____ .. ____", {24.0, -3.0, 0.5, -3.0, 0.5, -3.0}},
    {"ISO dot", "ISO dot . . . . . . . . . . . . . . . . . . . .", {0.5, -3.0}},
    {"ISO dash dot", "ISO dash dot __ . __ . __ . __ . __ . __ . __ .", {12.0, -3.0, 0.5, -3.0}},
};

} // namespace

void DxfDrawing::AddStandardLineTypes()
{
    for (const StandardLineType& lt : kStandardLineTypes) {
        // A line type the drawing already has under this name, in whatever case, is kept with its
        // own pattern, so calling this again adds nothing.
        if (TableEntry("LTYPE", QString::fromLatin1(lt.name)) >= 0) continue;
        DxfRecord r(QByteArray("LTYPE"));
        r.add(100, "AcDbSymbolTableRecord");
        r.add(100, "AcDbLinetypeTableRecord");
        r.add(2, lt.name);
        r.add(70, "0");
        r.add(3, lt.description);
        r.add(72, "65");
        r.addInteger(73, int(lt.dashes.size()));
        double total = 0;
        // Group 40 is the length of one repeat, gaps included: DASHDOT has 12.7 + 6.35 + 0 + 6.35
        // = 25.4. Group 73 must match the number of 49 groups that follow, here 4.
        for (double d : lt.dashes) total += std::abs(d);
        r.addNumber(40, total);
        for (double d : lt.dashes) {
            r.addNumber(49, d);
            r.add(74, "0");
        }
        AddTableEntry("LTYPE", std::move(r));
    }
}

// Returns the position of the layer, adding it with colour 7 when it is missing. Returns -1 if it
// cannot be added. The position holds until records are next inserted or removed.
int DxfDrawing::EnsureLayer(const QString& name)
{
    const int found = TableEntry("LAYER", name);
    if (found >= 0) return found;
    DxfRecord r(QByteArray("LAYER"));
    r.add(100, "AcDbSymbolTableRecord");
    r.add(100, "AcDbLayerTableRecord");
    r.add(2, Encode(name));
    r.add(70, "0");
    r.add(62, "7");
    // Takes the name in the spelling the drawing uses, as tables may hold "Continuous" or
    // "CONTINUOUS".
    r.add(6, TableEntry("LTYPE", QStringLiteral("Continuous")) >= 0
                 ? records[size_t(TableEntry("LTYPE", QStringLiteral("Continuous")))].raw(2)
                 : QByteArray("CONTINUOUS"));
    r.add(370, "-3");
    const int zero = TableEntry("LAYER", QStringLiteral("0"));
    // Group 390 is a handle to a plot style object of this very drawing, so no constant would do;
    // layer 0 supplies one that fits.
    if (zero >= 0 && records[size_t(zero)].has(390)) r.add(390, records[size_t(zero)].raw(390));
    return AddTableEntry("LAYER", std::move(r));
}

namespace {

bool hasLineEnd(const QByteArray& value) { return value.contains('\n') || value.contains('\r'); }

// A line end inside a value would end the value early and make the rest of it a group code:
// no reader opens such a file. The text of a multiline text takes its paragraph break (\P),
// CR LF counting as one; any other value keeps the character in the caret notation CAD
// programs write (^M, ^J).
QByteArray withoutLineEnds(const DxfRecord& record, const DxfGroup& group)
{
    const bool paragraphs = (group.code == 1 || group.code == 3) && record.isType("MTEXT");
    QByteArray out;
    out.reserve(group.value.size() + 8);
    const QByteArray& v = group.value;
    for (qsizetype i = 0; i < v.size(); ++i) {
        const char c = v.at(i);
        if (c != '\r' && c != '\n') {
            out.append(c);
        } else if (paragraphs) {
            out.append("\\P");
            if (c == '\r' && i + 1 < v.size() && v.at(i + 1) == '\n') ++i;
        } else {
            out.append(c == '\r' ? "^M" : "^J");
        }
    }
    return out;
}

} // namespace

// Writes the groups in the order they are held, so the layout of the file read is kept. Throws for
// a drawing that is not writable.
QByteArray DxfDrawing::Serialize() const
{
    if (!IsWritable())
        throw DxfError{QStringLiteral("Креслення у двійковому DXF або у версії DXF раніше 2000 програма не записує: "
                                      "збережіть його у форматі DXF 2000 або новішому")};
    QByteArray out;
    size_t estimate = 0;
    for (const DxfRecord& r : records)
        for (const DxfGroup& g : r.groups) estimate += size_t(g.value.size()) + 8;
    out.reserve(qsizetype(estimate));
    char code[16];
    const auto put = [&](const DxfRecord& record, const DxfGroup& g) {
        // Codes are padded to three characters, as in "  0"; parseAscii trims these blanks again.
        const int n = std::snprintf(code, sizeof code, "%3d", g.code);
        out.append(code, n);
        out.append(m_eol);
        if (hasLineEnd(g.value)) out.append(withoutLineEnds(record, g));
        else out.append(g.value);
        out.append(m_eol);
    };
    // The groups kept from before the first record belong to none, so an empty record is passed
    // with them.
    const DxfRecord comments;
    for (const DxfGroup& g : m_leading) put(comments, g);
    for (const DxfRecord& r : records)
        for (const DxfGroup& g : r.groups) put(r, g);
    return out;
}

void DxfDrawing::Save(const QString& fileName)
{
    // Comes before the header is touched, so a refused save leaves the time stamps as they were.
    if (!IsWritable()) Serialize(); // raises the refusal
    const QByteArray now = DxfRecord::FormatNumber(2440587.5 + double(QDateTime::currentMSecsSinceEpoch()) / 86400000.0);
    // Stamps are renewed only where the header already has them; none are added. They must be set
    // before the drawing is turned into bytes.
    if (!HeaderValue("$TDUPDATE", 40).isEmpty()) SetHeaderValue("$TDUPDATE", 40, now);
    if (!HeaderValue("$TDUUPDATE", 40).isEmpty()) SetHeaderValue("$TDUUPDATE", 40, now);
    const QByteArray bytes = Serialize();
    // QSaveFile writes to a temporary file and replaces the target at commit. If opening, writing
    // or committing fails, the earlier drawing stays whole.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw DxfError{QStringLiteral("Файл креслення %1 не записано: %2").arg(fileName, file.errorString())};
}

} // namespace cad
