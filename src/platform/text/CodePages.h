#pragma once
// The Windows code pages files are exchanged in: "ANSI" is CP1251 and "OEM" is CP866
// here, chosen in this one place and converted through iconv. Ukrainian DOS programs wrote
// their files in CP1125 as well, which differs from CP866 in the bytes F2-F9 only (Ґ ґ Є є
// І і Ї ї where CP866 has Є є Ї ї Ў ў ° ∙): files are read in it, never written.
#include "platform/Error.h"
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <utility>

namespace platform {

enum class CodePage { Ansi, Oem, OemUkrainian };

// The iconv name of the code page ("CP1251", "CP866", "CP1125").
const char* CodePageName(CodePage page);
// Whether DOS programs wrote in the page (CP866, CP1125).
bool IsDosPage(CodePage page);

// The text in the code page. A character the code page cannot hold is refused with a
// VedError that names it; nothing is replaced silently, but CP1251 keeps a character in the
// form the database keeps it in (db::cp1251Form: «ʼ» as «’»).
QByteArray EncodeText(const QString& text, CodePage page);
// The text in the code page, the letters it lacks written as Windows wrote them by best
// fit (for CP866: І/і → I/i, Ґ/ґ → Г/г, typographic quotes, dashes
// and "…" → plain ones, «ʼ» as «’» is); one table serves every writer of OEM files. Any other character
// the code page cannot hold is refused with a VedError naming it.
QByteArray EncodeTextBestFit(const QString& text, CodePage page);
// The best-fit stand-in of one character; the character itself when there is none.
QString BestFitChar(QChar c, CodePage page);
// The characters of text that EncodeTextBestFit writes as others, each once in the order met,
// with what it writes for them: what a file of the page cannot give back as it was.
QList<std::pair<QChar, QString>> BestFitReplacements(const QString& text, CodePage page);
// Bytes of the code page as text; a byte the page has no character for (0x98 of CP1251) is
// refused with a VedError naming it.
QString DecodeText(const QByteArray& bytes, CodePage page);
// Bytes of the code page as text, a byte the page has no character for kept as a mark of its
// own (a private-use character) that LackedByteOf tells, so that a reader can name the value
// that holds it.
QString DecodeTextMarkingLacked(QByteArrayView bytes, CodePage page);
// The byte a mark of DecodeTextMarkingLacked stands for; -1 for any other character.
int LackedByteOf(QChar c);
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

// Which page a text is in, decided as people read it: by the shape of its words in each
// reading. Plain Ukrainian or Russian text has letter pairs its language has, capitals at the
// start of words, and no capital, sign or letter of another alphabet inside a word; a text read
// in the wrong page breaks these in nearly every word. A sign is part of ordinary text: "Intel®",
// "§ 5", "100 ‰". A text reads in another page only when that page reads it clearly better;
// where nothing tells the pages apart (Latin text with a few signs) it reads in its own.

// Whether pieces of text (lines of a file, cells of a table), every one of them valid UTF-8 and
// one at least beyond ASCII, are UTF-8 rather than text of a page: the letters of a page are
// seldom valid UTF-8 ("Ні" of CP1251 is), and then UTF-8 reads them as letters of other languages;
// UTF-8 is taken only where it reads them no worse than every page does.
bool ReadsAsUtf8(const QList<QByteArrayView>& pieces);

// The DOS page pieces of text are in, for a DOS page given, as DosJudgement.h judges it (CP866
// where nothing tells); a page not of DOS as it is.
CodePage DosPageOf(const QList<QByteArrayView>& pieces, CodePage page, const QList<int>& units = {});

// The first piece (from 1) of a text read in a page where the text is another page's, and the
// name of that page ("CP866", "CP1125", "CP1251", "UTF-8"); piece 0 when it is all the page's.
// A DOS page is first taken as DosJudgement.h judges it (readIn), and the text judged in that. The
// whole text is judged first, then each group of pieces (a column of a table, by the group numbers
// given one per piece), then each piece alone, so that a line of another page pasted into a file
// is found too; the piece named is the first that reads better in the other page, or a UTF-8 one
// before it (UTF-8 is certain: no page's text is valid UTF-8 that reads better so).
// Found with it, from the same readings: whether the pieces are UTF-8 together, as ReadsAsUtf8
// judges them.
// The pieces (from 0) the verdict is about: every piece where the whole text is another page's,
// a group's where the group is, every piece of the other DOS page in text of one, else the one
// piece where it alone is.
// Text of a DOS page whose words do not tell its two pages apart is read in the page undecided
// names (CP866 unless told). A piece of DOS text of the other DOS page than the whole text makes
// the text one that mixes them, and is named with that page. Where the dictionaries are not
// installed and a piece the DOS pages read differently has words whose page its letters alone do
// not tell for certain, dictionariesNeeded says so and untold names the first such piece (from 1):
// such a text is no one's to read as a guess. Where nothing of a DOS text tells its page, not even
// with the dictionaries (its words the pages read differently are words in both readings, or in
// neither, and no letter tells: "ТОВ Моє" of CP1125 reads "ТОВ Мої" in CP866), undecided names the
// first piece the pages read differently (from 1): such a text is read in the page undecided gives
// only by the user's word. doubtful: the pieces (from 0) that only a name one dictionary knows in
// CP1125's reading says are CP1125's in text a Latin "i" tells is CP866's (DosJudgement.h): read in
// CP866 only by the user's word.
// units: the unit (a table's record) of each piece, as DosJudgement.h counts the DOS pages by them.
// even: the pieces named are of the other DOS page, and as many units are of that page as of the page
// the text was read in: neither is the rest of the text. own names the first piece (from 1) of the
// page read in.
struct ForeignText {
    int piece = 0;
    QString page;
    bool utf8 = false;
    CodePage readIn = CodePage::Ansi;
    QList<int> pieces;
    bool dictionariesNeeded = false;
    int untold = 0;
    int undecided = 0;
    QList<int> doubtful;
    bool even = false;
    int own = 0;
};
ForeignText FindForeignText(const QList<QByteArrayView>& pieces, CodePage page, const QList<int>& groups = {},
                            CodePage undecided = CodePage::Oem, const QList<int>& units = {});

// The lines of a text: each ends at LF (its CR, if any, is kept); a last LF adds no line.
QList<QByteArrayView> LinesOf(QByteArrayView bytes);

// CP866's text as Windows' OEM-to-ANSI conversion gives it to CP1251: its "∙" (0xF9), which
// CP1251 lacks, as "·" (0xB7). Every other character of CP866 that CP1251 lacks stays as it is.
QString DosSignsAsWindows(QString text);

// The same over the lines of a text (LinesOf; from 1); utf8 as ReadsAsUtf8 judges the
// whole text as one piece.
struct ForeignLine {
    int line = 0;
    QString page;
    bool utf8 = false;
    CodePage readIn = CodePage::Ansi;
    QList<int> lines;
    bool dictionariesNeeded = false;
    int untold = 0;
    int undecided = 0;
    QList<int> doubtful;
    bool even = false;
    int own = 0;
};
ForeignLine FindForeignLine(QByteArrayView bytes, CodePage page);

} // namespace platform
