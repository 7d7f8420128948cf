#pragma once
// Character sets through iconv: bytes of a named set (CP1251, KOI8-U, UTF-7 …) as text.
#include <QByteArray>
#include <QString>

namespace text {

// The bytes read in the character set; false (result untouched) when the set is unknown
// or the bytes are no valid text in it.
bool Decode(const QByteArray& bytes, const char* charset, QString& result);

} // namespace text
