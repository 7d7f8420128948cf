#pragma once
// The Windows code pages files are exchanged in: "ANSI" is CP1251 and "OEM" is CP866
// here, chosen in this one place and converted through iconv.
#include "platform/Error.h"
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace platform {

enum class CodePage { Ansi, Oem };

// The iconv name of the code page ("CP1251", "CP866").
const char* CodePageName(CodePage page);

// The text in the code page. A character the code page cannot hold is refused with a
// VedError that names it; nothing is replaced silently.
QByteArray EncodeText(const QString& text, CodePage page);
// The text in the code page, the letters it lacks written as Windows wrote them by best
// fit (for CP866: І/і → I/i, Ґ/ґ → Г/г, typographic quotes, dashes
// and "…" → plain ones); one table serves every writer of OEM files. Any other character
// the code page cannot hold is refused with a VedError naming it.
QByteArray EncodeTextBestFit(const QString& text, CodePage page);
// The best-fit stand-in of one character; the character itself when there is none.
QString BestFitChar(QChar c, CodePage page);
// Bytes of the code page as text (every byte has a character in both pages).
QString DecodeText(const QByteArray& bytes, CodePage page);
// The first character the code page cannot hold; a null QChar when there is none.
QString FirstUnencodable(const QString& text, CodePage page);

// How bytes read as UTF-8: ASCII alone (every code page reads it alike), UTF-8 that holds
// characters beyond ASCII (what most programs write today), or no UTF-8 at all. Text of
// CP1251 or CP866 with letters is hardly ever valid UTF-8: a capital letter, or two small
// ones side by side, break it.
enum class Utf8Shape { Ascii, Utf8, Other };
Utf8Shape Utf8ShapeOf(QByteArrayView bytes);

} // namespace platform
