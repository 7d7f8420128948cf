#pragma once
// Numbers, money sums and dates in words, in Ukrainian and Russian, as printed documents
// state them ("Одна тисяча двісті тридцять чотири гривні 56 копійок").
#include <QDate>
#include <QString>

namespace core {

// A whole number given as decimal digits (at most 12), every word followed by a blank;
// empty for zero. The units of a hryvnia ("UAH") sum are feminine ("одна", "дві"),
// those of other currencies masculine; thousands are always feminine ("дві тисячі").
// Raises VedError for more than 12 digits or a character that is no digit.
QString NumberInWordsUkr(const QString& digits, const QString& currency);
QString NumberInWordsRus(const QString& digits, const QString& currency);

// A sum written with two fraction digits ("1234,56"; a comma or a point separates them)
// in words with its currency units: full forms ("гривні", "копійок") or short ones
// ("грн.", "коп."). Currencies "UAH", "USD", "EUR", "RUR"; any other is the hryvnia.
QString SumInWordsUkr(const QString& sum, const QString& currency, bool fullForms);
QString SumInWordsRus(const QString& sum, const QString& currency, bool fullForms);

// "05 березня 2024 р." / "05 марта 2024 г."
QString DateInWordsUkr(const QDate& date);
QString DateInWordsRus(const QDate& date);

// 0 for Monday up to 6 for Sunday.
int DayOfWeekIndex(const QDate& date);

} // namespace core
