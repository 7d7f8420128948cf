#include "platform/office/SheetName.h"

namespace office {

namespace {

// Ends of a cut name that would read as cut off in the middle of a phrase.
bool danglingEnd(QChar c)
{
    return c.isSpace() || c == u',' || c == u';' || c == u'-' || c == u'(' || c == u'\u2013' || c == u'\u2014';
}

QString cutTo(const QString& name, int limit)
{
    if (name.size() <= limit) return name;
    QString cut = name.left(limit);
    // At a word's end when the word boundary keeps most of the name.
    const qsizetype blank = cut.lastIndexOf(u' ');
    if (name.at(limit) != u' ' && blank >= limit / 2) cut.truncate(blank);
    // A bracket the cut leaves open goes with what it opened.
    if (cut.count(u'(') > cut.count(u')') && cut.lastIndexOf(u'(') >= limit / 2) cut.truncate(cut.lastIndexOf(u'('));
    while (!cut.isEmpty() && danglingEnd(cut.back())) cut.chop(1);
    return cut.isEmpty() ? name.left(limit) : cut;
}

bool isTaken(const QString& name, const QStringList& taken)
{
    for (const QString& t : taken)
        if (t.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

} // namespace

QString FitSheetName(const QString& wanted, const QStringList& taken, int number)
{
    QString name = wanted;
    for (QChar& c : name) {
        if (QStringLiteral("[]:*?/\\").contains(c)) c = u'_';
        else if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    name = name.simplified();
    if (name.startsWith(u'\'')) name[0] = u'_';
    if (name.isEmpty()) name = QStringLiteral("Аркуш%1").arg(number);
    name = cutTo(name, kSheetNameLimit);
    if (name.endsWith(u'\'')) name[name.size() - 1] = u'_';
    if (!isTaken(name, taken)) return name;
    for (int k = 2;; ++k) {
        const QString suffix = QStringLiteral(" (%1)").arg(k);
        QString base = cutTo(name, kSheetNameLimit - int(suffix.size()));
        if (base.endsWith(u'\'')) base[base.size() - 1] = u'_';
        if (!isTaken(base + suffix, taken)) return base + suffix;
    }
}

} // namespace office
