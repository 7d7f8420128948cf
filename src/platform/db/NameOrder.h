#pragma once
// Names in the order of the database's Ukrainian collation of WIN1251 text, WIN1251_UA,
// as its ORDER BY sorts them: the queries that list names sort with
// "ORDER BY <name> COLLATE WIN1251_UA", and in-memory indexes sort text with the same
// comparison, so a list, its printout, an editor and a document made from another show
// names in one order.
//
// The order, as the engine (Firebird 3) sorts:
// - signs and digits first (control characters, the blank, ! " # $ % & ' ( ) * + , - . /,
//   0 to 9, : ; < = > ? @), then the Latin letters, then the Ukrainian and Russian
//   alphabet а б в г ґ д е ё є ж з и і ї й к … ю я, then _ ` { | } ~ and the rest of the
//   code page (typographic signs, the Serbian and Macedonian letters, [ \ ] and ^ among
//   them);
// - a small letter and its capital are one letter: the letters decide first, over the
//   whole text, and only texts of the same letters are ordered by case, small before
//   capital from the left ("аб" < "аБ" < "Аб" < "АБ" < "абв");
// - ґ, є, і and ї count only when capital in that last step, so texts of the same letters
//   that hold as many of these capitals tie ("Її" and "їЇ"), and the next sort key decides;
// - blanks at the end do not count; a shorter text goes before a longer one it begins.
// A character the code page cannot hold (never stored by the database) goes after all the
// others, by its code.
#include <QLatin1StringView>
#include <QStringView>

namespace db {

// The collation named in ORDER BY clauses of names.
inline constexpr QLatin1StringView kNameCollation{"WIN1251_UA"};

// Negative, zero or positive as a sorts before, with or after b.
int compareNames(QStringView a, QStringView b);
// The same by the letters alone: a small letter equals its capital.
int compareNamesIgnoringCase(QStringView a, QStringView b);

} // namespace db
