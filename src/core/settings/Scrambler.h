#pragma once
// Keyed scrambling of stored passwords and credentials into upper-case hexadecimal
// text. A byte stream with feedback from the scrambled bytes: it hides values from
// casual reading and is no cryptographic protection.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace core {

// One key set per kind of stored value; the same set writes and reads a kind.
struct ScrambleKey {
    quint32 startValue;
    quint32 multiplier;
    quint32 addend;
};

// Passwords of USERS.U_PASSWORD (login, the other-responsible prompt, the user editor).
inline constexpr ScrambleKey UserPasswordKey{0x5A3C96E1u, 0x0019660Du, 0x3C6EF35Fu};
// Server login and password of the database profiles and the built-in defaults.
inline constexpr ScrambleKey ServerCredentialsKey{0x2D4F7B13u, 0x41C64E6Du, 0x00003039u};

// The built-in default server login (6 characters) and password (9 characters),
// kept only scrambled with ServerCredentialsKey.
extern const char* const DefaultServerLoginHex;
extern const char* const DefaultServerPasswordHex;

// Bytes to two upper-case hexadecimal digits per byte.
QString ScrambleBytesToHex(const QByteArray& plain, quint32 startValue, quint32 multiplier, quint32 addend);
// Pairs of hexadecimal digits (either case) back to bytes; an odd last digit is
// ignored. A pair that is not hexadecimal raises VedError.
QByteArray UnscrambleHexToBytes(const QString& hex, quint32 startValue, quint32 multiplier, quint32 addend);

// Text forms: the plain text crosses as WIN1251 bytes, as the database keeps it; a
// character outside WIN1251 raises db::DbError naming it (never a stand-in byte, which
// would make two texts scramble alike).
QString ScrambleToHex(const QString& plain, quint32 startValue, quint32 multiplier, quint32 addend);
QString UnscrambleHex(const QString& hex, quint32 startValue, quint32 multiplier, quint32 addend);
QString ScrambleToHex(const QString& plain, const ScrambleKey& key);
QString UnscrambleHex(const QString& hex, const ScrambleKey& key);
// A typed password against a stored scrambled one. A character outside WIN1251 is in
// no stored password: such a text matches none.
bool MatchesScrambled(const QString& plain, const QString& scrambled, const ScrambleKey& key);

} // namespace core
