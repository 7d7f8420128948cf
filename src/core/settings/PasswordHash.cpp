/*
 * Makes and checks the stored form of user passwords, with libsodium for hashes and the scrambler
 * for the older hexadecimal form. The prefix and shape of the stored text decide which check
 * UserPasswordMatches uses. ConvertOldUserPassword joins the two forms by unscrambling the old
 * text and hashing the result.
 */
#include "core/settings/PasswordHash.h"

#include "core/settings/Scrambler.h"
#include "platform/Error.h"

#include <sodium.h>

#include <QByteArray>

namespace core {

namespace {

// The library is made ready once; it may be asked from any thread.
void sodiumReady()
{
    // A local static is initialised once even when threads race. sodium_init returns 1 when the
    // library was already set up, so only a negative result is a failure.
    static const int ready = sodium_init();
    if (ready < 0) throw VedError(QStringLiteral("Бібліотека шифрування паролів (libsodium) не запустилась"));
}

bool isHash(const QString& stored) { return stored.startsWith(QLatin1String("$argon2")); }

} // namespace

QString HashUserPassword(const QString& plain)
{
    if (plain.isEmpty()) return QString();
    sodiumReady();
    const QByteArray bytes = plain.toUtf8();
    // crypto_pwhash_STRBYTES includes the closing zero byte, which is where fromLatin1 stops
    // reading.
    char out[crypto_pwhash_STRBYTES];
    // The interactive limits: a login waits a fraction of a second, a guess costs as much.
    if (crypto_pwhash_str(out, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw VedError(QStringLiteral("Недостатньо пам’яті, щоб зашифрувати пароль"));
    return QString::fromLatin1(out);
}

bool IsOldUserPassword(const QString& stored)
{
    // Scrambled text has two hexadecimal digits for each byte, so an odd length rules it out.
    if (stored.isEmpty() || isHash(stored) || stored.size() % 2 != 0) return false;
    for (const QChar c : stored)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'))) return false;
    return true;
}

bool UserPasswordMatches(const QString& plain, const QString& stored)
{
    // An empty stored value matches just an empty entry, and an empty entry matches nothing else,
    // so neither reaches the hash or the scrambler.
    if (stored.isEmpty()) return plain.isEmpty();
    if (plain.isEmpty()) return false;
    if (isHash(stored)) {
        sodiumReady();
        const QByteArray hash = stored.toLatin1();
        const QByteArray bytes = plain.toUtf8();
        // The salt and cost limits are read from the hash string itself, so hashes made with other
        // limits can still be verified.
        return crypto_pwhash_str_verify(hash.constData(), bytes.constData(),
                                        static_cast<unsigned long long>(bytes.size())) == 0;
    }
    if (IsOldUserPassword(stored)) return MatchesScrambled(plain, stored, UserPasswordKey);
    return false;
}

QString ConvertOldUserPassword(const QString& stored)
{
    if (!IsOldUserPassword(stored)) return stored;
    return HashUserPassword(UnscrambleHex(stored, UserPasswordKey));
}

} // namespace core
