#pragma once
// The one codec through which database text (WIN1251) crosses into Qt strings.
// Text never loses a character on the way in: what the code page cannot hold is refused,
// but for the characters it holds in another form (below), which are kept in that form.
#include <QByteArray>
#include <QString>
#include <QStringView>

namespace db {
QString fromCp1251(const char* data, qsizetype size);
QString fromCp1251(const QByteArray& bytes);

// The form WIN1251 keeps a character in: the Ukrainian apostrophe «ʼ» (U+02BC, what Ukrainian
// keyboard layouts type) is the code page's «’» (U+2019, byte 0x92), the same mark to a
// reader, and reads back so; any other character is itself. Every writer of WIN1251 (the
// database, DBF tables, text files) keeps text in this form.
QChar cp1251Form(QChar c);
// The text with every character in the form WIN1251 keeps it in.
QString inCp1251Form(QString text);

// The first character of text that WIN1251 cannot hold (a character outside the
// Basic Multilingual Plane whole, both halves of its pair); empty when every one fits.
QString firstUnrepresentable(QStringView text);
bool isCp1251Representable(QStringView text);
// The refusal of such text, in one wording for every place that refuses it:
// subject + " містить символ «c» (U+XXXX), якого не може зберегти база даних."
// The subject names the value, for example "Поле «NAME»".
QString unrepresentableText(const QString& subject, const QString& character);

// WIN1251 bytes of text into out; false, and out untouched, when a character does not fit.
bool tryToCp1251(QStringView text, QByteArray& out);
// WIN1251 bytes of text; DbError (the wording above, naming subject) when the text
// holds a character the code page cannot.
QByteArray toCp1251(QStringView text, const QString& subject);
// The same, with the value named "Текст".
QByteArray toCp1251(QStringView text);
} // namespace db
