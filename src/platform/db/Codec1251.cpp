/*
 * Converts text between UTF-16 and Windows-1251, one byte per character. Reading goes through a
 * table of the upper 128 bytes; writing uses its reverse, built once from that table. Writing is
 * strict: text is scanned for a character without a byte first, and the throwing form names that
 * character in its message.
 */
#include "platform/db/Codec1251.h"
#include "platform/db/DbError.h"

#include <array>

namespace db {
namespace {
// Windows-1251, bytes 0x80..0xFF; 0x98 has no character.
constexpr char16_t kCp1251High[128] = {0x0402,0x0403,0x201A,0x0453,0x201E,0x2026,0x2020,0x2021,0x20AC,0x2030,0x0409,0x2039,0x040A,0x040C,0x040B,0x040F,0x0452,0x2018,0x2019,0x201C,0x201D,0x2022,0x2013,0x2014,0xFFFD,0x2122,0x0459,0x203A,0x045A,0x045C,0x045B,0x045F,0x00A0,0x040E,0x045E,0x0408,0x00A4,0x0490,0x00A6,0x00A7,0x0401,0x00A9,0x0404,0x00AB,0x00AC,0x00AD,0x00AE,0x0407,0x00B0,0x00B1,0x0406,0x0456,0x0491,0x00B5,0x00B6,0x00B7,0x0451,0x2116,0x0454,0x00BB,0x0458,0x0405,0x0455,0x0457,0x0410,0x0411,0x0412,0x0413,0x0414,0x0415,0x0416,0x0417,0x0418,0x0419,0x041A,0x041B,0x041C,0x041D,0x041E,0x041F,0x0420,0x0421,0x0422,0x0423,0x0424,0x0425,0x0426,0x0427,0x0428,0x0429,0x042A,0x042B,0x042C,0x042D,0x042E,0x042F,0x0430,0x0431,0x0432,0x0433,0x0434,0x0435,0x0436,0x0437,0x0438,0x0439,0x043A,0x043B,0x043C,0x043D,0x043E,0x043F,0x0440,0x0441,0x0442,0x0443,0x0444,0x0445,0x0446,0x0447,0x0448,0x0449,0x044A,0x044B,0x044C,0x044D,0x044E,0x044F};

// Characters the code page holds in another form, and that form.
constexpr struct {
    char16_t typed, kept;
} kCp1251Forms[] = {{0x02BC, 0x2019}};

// Indexed by character, giving its byte. 0 means the code page lacks it, which is unambiguous
// because characters below 0x80 are not looked up here. The size covers the highest character in
// the table, 0x2122.
struct Cp1251Reverse {
    std::array<unsigned char, 0x2200> map{};
    Cp1251Reverse()
    {
        for (int i = 0; i < 128; ++i) {
            char16_t u = kCp1251High[i];
            if (u != 0xFFFD && u < map.size())
                map[u] = static_cast<unsigned char>(0x80 + i);
        }
        // Has to follow the loop, since it copies bytes the loop has set: 0x02BC gets the byte of
        // 0x2019, which is 0x92. Such a character therefore reads back as 0x2019.
        for (const auto& f : kCp1251Forms) map[f.typed] = map[f.kept];
    }
};
const Cp1251Reverse& cp1251Reverse()
{
    static const Cp1251Reverse r;
    return r;
}
} // namespace

// Byte 0x98 becomes U+FFFD, which cannot be written back.
QString fromCp1251(const char* data, qsizetype size)
{
    QString result(size, Qt::Uninitialized);
    QChar* out = result.data();
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    for (qsizetype i = 0; i < size; ++i) {
        unsigned char c = in[i];
        out[i] = c < 0x80 ? QChar(c) : QChar(kCp1251High[c - 0x80]);
    }
    return result;
}

QString fromCp1251(const QByteArray& bytes) { return fromCp1251(bytes.constData(), bytes.size()); }

// Gives the character as it would read back after being stored, so typed text can be compared with
// stored text.
QChar cp1251Form(QChar c)
{
    for (const auto& f : kCp1251Forms)
        if (c.unicode() == f.typed) return QChar(f.kept);
    return c;
}

QString inCp1251Form(QString text)
{
    for (const auto& f : kCp1251Forms) text.replace(QChar(f.typed), QChar(f.kept));
    return text;
}

namespace {
// The index of the first character WIN1251 cannot hold, -1 when none.
qsizetype firstUnrepresentableIndex(QStringView text)
{
    const auto& rev = cp1251Reverse();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // The size test comes first, as it keeps characters from 0x2200 up, surrogates included,
        // from indexing past the map.
        if (u >= 0x80 && !(u < rev.map.size() && rev.map[u])) return i;
    }
    return -1;
}
} // namespace

QString firstUnrepresentable(QStringView text)
{
    const qsizetype i = firstUnrepresentableIndex(text);
    if (i < 0) return {};
    // A character outside the basic plane takes two units and is returned whole, so the message
    // can show it; a lone surrogate comes back as one.
    const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    return text.mid(i, pair ? 2 : 1).toString();
}

bool isCp1251Representable(QStringView text) { return firstUnrepresentableIndex(text) < 0; }

QString unrepresentableText(const QString& subject, const QString& character)
{
    const char32_t code = character.size() == 2 && character[0].isHighSurrogate()
        ? QChar::surrogateToUcs4(character[0], character[1])
        : (character.isEmpty() ? 0 : character[0].unicode());
    // The three texts are put in together, so a percent mark in the subject is not taken for a
    // place to fill. The code has at least four digits: é gives U+00E9, while a surrogate pair can
    // give five.
    return QStringLiteral("%1 містить символ «%2» (U+%3), якого не може зберегти база даних.")
        .arg(subject, character, QStringLiteral("%1").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper());
}

// On false, out keeps its former content. On success its size equals the number of UTF-16 units.
bool tryToCp1251(QStringView text, QByteArray& out)
{
    // Checked first, then written into out's own room: a statement run row after row
    // converts its values into the same buffers.
    if (firstUnrepresentableIndex(text) >= 0) return false;
    out.resize(text.size());
    char* bytes = out.data();
    const auto& rev = cp1251Reverse();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        bytes[i] = static_cast<char>(u < 0x80 ? u : rev.map[u]);
    }
    return true;
}

// The subject opens the error text, so it should name what the user entered, such as a field.
QByteArray toCp1251(QStringView text, const QString& subject)
{
    QByteArray bytes;
    if (!tryToCp1251(text, bytes)) throw DbError(unrepresentableText(subject, firstUnrepresentable(text)));
    return bytes;
}

QByteArray toCp1251(QStringView text) { return toCp1251(text, QStringLiteral("Текст")); }

} // namespace db
