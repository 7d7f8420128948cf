#pragma once
// Users' passwords as the database keeps them: one way only, a salted and deliberately
// slow Argon2id hash (libsodium's string form, "$argon2id$…"), so that a stored value
// gives no way back to the password. An empty password is kept empty. Values written
// by earlier versions (the scrambled hexadecimal text) are still recognised, so that
// their users can log in until the value is converted, and never written again.
#include <QString>

namespace core {

// The stored form of a password: empty for an empty password, else a new hash with a
// salt of its own (two hashes of one password differ).
QString HashUserPassword(const QString& plain);

// Whether the typed password is the one the stored value was made of (a hash, an old
// scrambled text, or empty for an empty password).
bool UserPasswordMatches(const QString& plain, const QString& stored);

// Whether the stored value is of the old, reversible kind (to be converted).
bool IsOldUserPassword(const QString& stored);

// The hash of the password an old scrambled value holds; a hash or an empty value comes
// back as it is. A value that is neither is taken for no password anyone can type and
// comes back as it is.
QString ConvertOldUserPassword(const QString& stored);

} // namespace core
