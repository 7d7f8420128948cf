#pragma once
// Which of the two DOS pages of Cyrillic a text is in. CP866 and CP1125 differ in the eight bytes
// F2-F9 alone: CP866 reads them "Є є Ї ї Ў ў ° ∙", CP1125 "Ґ ґ Є є І і Ї ї". Each such byte is judged
// by what it is where it stands, one part of the judgement for each thing it can be:
// - CP866's signs (judgeCp866Signs): a "°" or "∙" where CP1125's letter would stand beside no
//   Cyrillic letter (beside a number, a blank, a sign, a Latin letter, a field's end), after a
//   consonant ("кВт∙год") or first right after a digit ("90°х76": a letter right after a digit
//   begins no word) is a sign: no word is the one letter "Ї", "ї" follows no consonant; where
//   CP1125's letter joins letters into a word ("Київ", "її", "Їжак", "сім'ї"), that word is judged
//   as words are, and a lone letter CP866 reads alike after the sign is the scale of a degree
//   ("°С") unless a dictionary knows the word CP1125 makes;
// - a letter alone (judgeLetterAlone): an initial (a capital before a period) tells where one page
//   reads no name's first letter there ("Ў.", "°.", "∙." of CP866 are CP1125's "І.", "Ї.", "ї."),
//   else nothing; a one-letter word tells as its language has it ("є", "і"; the Belarusian "ў"
//   after a vowel);
// - letters of a word of two or more (judgeWordLetters, weighWord): the dictionaries of the piece's
//   language decide (Lexicon.h; two of their words joined, "Євро" and "оптика", count as a word of
//   theirs), a name known in one reading alone weighing less than a common word; then the letters
//   that language has; letter pairs only where no dictionary knows either reading, and they decide
//   no line's page against the rest of the text. The letters alone say that CP866's "ў" or "ї"
//   after a consonant is CP1125's letter, and that a word with a Latin "i" is CP866's;
// - the Latin "i" among Cyrillic letters (latinIMark): CP866 programs typed it for the "і" their page
//   lacked; on any line of the text it is CP866's mark, and weighs more than a name one dictionary
//   knows in the other reading, which leaves its own line in doubt;
// - the language of each piece (pieceLanguage, alphabetsOfAlike): each piece (a line, a table's
//   cell) is judged in its own language, as its words and its letters say ("ы" is no Ukrainian
//   letter): a Belarusian line in a Ukrainian file may hold "ў".
// The text's page is the one more of its pieces (or of their units: a table's records) choose; a
// piece that chooses the other is of the other page. What the letters alone say (a sign, a "ў" or "ї" after a consonant, a Latin "i") is
// certain; what the dictionaries say needs them installed. Where nothing tells, the text is
// undecided: no one's to read as a guess. The conversions are CodePages.h's.
#include "platform/text/CodePages.h"

#include <QByteArrayView>
#include <QList>

namespace platform {

struct DosJudgement {
    // The page of the text: the one more of its pieces that tell choose; where nothing tells, the
    // page the caller names.
    CodePage page = CodePage::Oem;
    bool told = false;   // a piece's words or signs tell the page
    QList<int> other;    // the pieces (from 0) of the other DOS page, in their order
    // The first piece the pages read differently whose page its letters alone do not tell for
    // certain (-1: none): without the dictionaries such a piece is read by no one's guess.
    int untold = -1;
    // Where nothing of the text tells its page (every word the pages read differently is a word in
    // both, or in neither, and no letter tells), the first piece the pages read differently (-1:
    // none, or the text is told): such a text is read in the page the caller names only by the
    // user's word, never as a guess.
    int undecided = -1;
    // The pieces (from 0) whose page only a name one dictionary knows in CP1125's reading alone says
    // is CP1125, in a text a Latin "i" tells is CP866's: a CP866 name no dictionary knows or a line
    // of CP1125 pasted in; the user's word decides which.
    QList<int> doubtful;
    // As many units (lines, records) choose each page: the text has no page of its own. page is the
    // one the first of them chooses, other the pieces of the other page, and own the first piece
    // (from 0) of page's.
    bool even = false;
    int own = -1;
};

// The DOS page of pieces of text. dosText says which pieces are DOS text at all (a line of CP1251
// or UTF-8 pasted into a DOS file is not, and is judged as what it is elsewhere); only pieces that
// hold a byte the pages read differently are judged, the others tell the language of the text and
// its Latin "i". undecided: the page where nothing tells. units: the unit each piece belongs to (a
// table's cells, the record of each): the text's page is the one more units choose, a record of
// many cells that tell weighing no more than one of a single such cell; without units, each piece
// is a unit of its own (the lines of a text file).
DosJudgement JudgeDosPage(const QList<QByteArrayView>& pieces, const QList<bool>& dosText,
                          CodePage undecided = CodePage::Oem, const QList<int>& units = {});

// Whether the two DOS pages read a piece differently: whether it holds a byte F2-F9.
bool DosPagesDiffer(QByteArrayView piece);

// Why a piece of DOS text whose page nothing certain tells is not read without the dictionaries,
// with its two readings; a message puts where it stands before it and
// InstallDictionariesAdvice() (Lexicon.h) after it.
QString UntoldDosPageReason(QByteArrayView piece);

// Why a DOS text nothing of which tells its page (undecided) is not read as a guess, with the two
// readings of its piece; a message puts where it stands before it.
QString UndecidedDosPageReason(QByteArrayView piece);

// Why a piece whose page only a name says is CP1125 in text of CP866 (doubtful) is not read as a
// guess, with its two readings.
QString DoubtfulDosPageReason(QByteArrayView piece);

} // namespace platform
