/*
 * Turns text into hexadecimal digits and back with a running 32-bit key. Text passes through code
 * page 1251 to bytes, and each byte is combined with part of the key and written as two digits.
 * Both directions step the key by the same formula, so they must use the same three numbers. The
 * ScrambleKey overloads just unpack those numbers.
 */
#include "core/settings/Scrambler.h"
#include "platform/Error.h"
#include "platform/db/Codec1251.h"

namespace core {

// "SYSDBA" and "masterkey", the Firebird server's stock account, scrambled with
// ServerCredentialsKey (tests check that they unscramble to 6 and 9 characters).
const char* const DefaultServerLoginHex = "28FB57EC1905";
const char* const DefaultServerPasswordHex = "16776A19E60ADBF7E7";

namespace {
int scramblerHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    return -1;
}
} // namespace

QString ScrambleBytesToHex(const QByteArray& plain, quint32 startValue, quint32 multiplier, quint32 addend)
{
    static const char digits[] = "0123456789ABCDEF";
    quint32 k = startValue;
    QString out;
    out.reserve(plain.size() * 2);
    for (const char ch : plain) {
        // Bits 8 to 15 of the key mask the byte. The result stays below 256, so both digit lookups
        // stay inside the table.
        const quint32 y = (static_cast<quint8>(ch) ^ ((k >> 8) & 0xFFu)) & 0xFFu;
        out.append(QLatin1Char(digits[y >> 4]));
        out.append(QLatin1Char(digits[y & 0xFu]));
        // The key advances by the scrambled byte y, which the reader also has. With start 256,
        // multiplier 3 and addend 5, "A" (0x41) is masked with 1 and gives "40"; the key becomes
        // (64 + 256) * 3 + 5 = 965, so the next mask is 3 and "B" (0x42) gives "41".
        k = (y + k) * multiplier + addend;   // unsigned arithmetic wraps modulo 2^32
    }
    return out;
}

QByteArray UnscrambleHexToBytes(const QString& hex, quint32 startValue, quint32 multiplier, quint32 addend)
{
    quint32 k = startValue;
    // Whole division leaves an unpaired last digit unread: five digits give two bytes.
    const qsizetype pairs = hex.size() / 2;
    QByteArray out;
    out.reserve(pairs);
    for (qsizetype i = 0; i < pairs; ++i) {
        // The error below counts positions from 1 and names the first bad digit of the pair: for i
        // = 1 with a good hi and a bad lo it reports 2 * 1 + 2 = 4.
        const int hi = scramblerHexDigit(hex.at(2 * i));
        const int lo = scramblerHexDigit(hex.at(2 * i + 1));
        // The pair itself is not shown: the text may be a scrambled password.
        if (hi < 0 || lo < 0)
            throw VedError(QStringLiteral("Зашифрований текст пошкоджено: у позиції %1 стоїть не шістнадцяткова "
                                          "цифра.")
                               .arg(2 * i + (hi < 0 ? 1 : 2)));
        const quint32 y = static_cast<quint32>(hi * 16 + lo);
        out.append(static_cast<char>((y ^ ((k >> 8) & 0xFFu)) & 0xFFu));
        // This step must stay identical to the one in ScrambleBytesToHex; any difference would
        // spoil the bytes after the first.
        k = (y + k) * multiplier + addend;
    }
    return out;
}

QString ScrambleToHex(const QString& plain, quint32 startValue, quint32 multiplier, quint32 addend)
{
    return ScrambleBytesToHex(db::toCp1251(plain, QStringLiteral("Текст для шифрування")), startValue, multiplier,
                              addend);
}

QString UnscrambleHex(const QString& hex, quint32 startValue, quint32 multiplier, quint32 addend)
{
    return db::fromCp1251(UnscrambleHexToBytes(hex, startValue, multiplier, addend));
}

QString ScrambleToHex(const QString& plain, const ScrambleKey& key)
{
    return ScrambleToHex(plain, key.startValue, key.multiplier, key.addend);
}

QString UnscrambleHex(const QString& hex, const ScrambleKey& key)
{
    return UnscrambleHex(hex, key.startValue, key.multiplier, key.addend);
}

bool MatchesScrambled(const QString& plain, const QString& scrambled, const ScrambleKey& key)
{
    // Text that code page 1251 cannot hold is answered with false before any conversion is tried.
    // Scrambling has no random part, so equal text and key give equal digits, and comparing them
    // avoids decoding the stored value.
    return db::isCp1251Representable(plain) && ScrambleToHex(plain, key) == scrambled;
}

} // namespace core
