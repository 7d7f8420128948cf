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

// Text saved as UTF-16 ("Unicode text" of spreadsheets): by its byte-order mark, or without
// one by the NUL that every other byte of Latin letters, digits, blanks and line ends holds.
enum class Utf16Shape { None, LittleEndian, BigEndian };
Utf16Shape Utf16ShapeOf(QByteArrayView bytes);

// The first line of a text (lines end at LF; from 1) whose letters are another code page's
// than the page it is read in, and the name of that page ("UTF-8", "CP866", "CP1251"); line 0
// when every line reads as plain text in the page. A line counts as UTF-8 when it is valid
// UTF-8 holding Cyrillic letters; as the other Windows or DOS page when, read in the page, it
// gives signs and letters Ukrainian text does not have (CP866 read as CP1251: "’Ћ‚";
// CP1251 read as CP866: pseudographics) or bytes the page lacks, while the other page reads
// it as plain Cyrillic letters.
struct ForeignLine {
    int line = 0;
    QString page;
};
ForeignLine FindForeignLine(QByteArrayView bytes, CodePage page);

} // namespace platform
