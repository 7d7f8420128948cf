// Formulas as Excel users write them, turned into what Calc's API reads.
#include "platform/office/TKExcel.h"

#include <QHash>
#include <QRegularExpression>

namespace office {

namespace {

// Russian Excel's function names and their English ones.
const QHash<QString, QString>& russianFunctionNames()
{
    // Keys are in capitals because callers look names up after toUpper. Names with "Ё" are entered
    // with "Е" as well, since users type both. A name missing here is left as written and does not
    // mark the formula as Russian.
    static const QHash<QString, QString> names{
        {QStringLiteral("СУММ"), QStringLiteral("SUM")},
        {QStringLiteral("СУММЕСЛИ"), QStringLiteral("SUMIF")},
        {QStringLiteral("СУММПРОИЗВ"), QStringLiteral("SUMPRODUCT")},
        {QStringLiteral("СРЗНАЧ"), QStringLiteral("AVERAGE")},
        {QStringLiteral("МИН"), QStringLiteral("MIN")},
        {QStringLiteral("МАКС"), QStringLiteral("MAX")},
        {QStringLiteral("СЧЁТ"), QStringLiteral("COUNT")},
        {QStringLiteral("СЧЕТ"), QStringLiteral("COUNT")},
        {QStringLiteral("СЧЁТЗ"), QStringLiteral("COUNTA")},
        {QStringLiteral("СЧЕТЗ"), QStringLiteral("COUNTA")},
        {QStringLiteral("СЧЁТЕСЛИ"), QStringLiteral("COUNTIF")},
        {QStringLiteral("СЧЕТЕСЛИ"), QStringLiteral("COUNTIF")},
        {QStringLiteral("ПРОИЗВЕД"), QStringLiteral("PRODUCT")},
        {QStringLiteral("ОКРУГЛ"), QStringLiteral("ROUND")},
        {QStringLiteral("ОКРУГЛВВЕРХ"), QStringLiteral("ROUNDUP")},
        {QStringLiteral("ОКРУГЛВНИЗ"), QStringLiteral("ROUNDDOWN")},
        {QStringLiteral("ЦЕЛОЕ"), QStringLiteral("INT")},
        {QStringLiteral("ОСТАТ"), QStringLiteral("MOD")},
        {QStringLiteral("ЕСЛИ"), QStringLiteral("IF")},
        {QStringLiteral("И"), QStringLiteral("AND")},
        {QStringLiteral("ИЛИ"), QStringLiteral("OR")},
        {QStringLiteral("НЕ"), QStringLiteral("NOT")},
        {QStringLiteral("СЕГОДНЯ"), QStringLiteral("TODAY")},
        {QStringLiteral("ТДАТА"), QStringLiteral("NOW")},
        {QStringLiteral("ДЕНЬ"), QStringLiteral("DAY")},
        {QStringLiteral("МЕСЯЦ"), QStringLiteral("MONTH")},
        {QStringLiteral("ГОД"), QStringLiteral("YEAR")},
        {QStringLiteral("ДАТА"), QStringLiteral("DATE")},
        {QStringLiteral("СЦЕПИТЬ"), QStringLiteral("CONCATENATE")},
        {QStringLiteral("ТЕКСТ"), QStringLiteral("TEXT")},
        {QStringLiteral("ЛЕВСИМВ"), QStringLiteral("LEFT")},
        {QStringLiteral("ПРАВСИМВ"), QStringLiteral("RIGHT")},
        {QStringLiteral("ПСТР"), QStringLiteral("MID")},
        {QStringLiteral("ДЛСТР"), QStringLiteral("LEN")},
        {QStringLiteral("ВПР"), QStringLiteral("VLOOKUP")},
        {QStringLiteral("ГПР"), QStringLiteral("HLOOKUP")},
        {QStringLiteral("ПРОМЕЖУТОЧНЫЕ.ИТОГИ"), QStringLiteral("SUBTOTAL")},
    };
    return names;
}

// One R1C1 part: empty (this row or column), "[n]" (relative) or "n" (absolute).
QString calcReferencePart(const QString& part, int base, bool& bad, bool column)
{
    // With base 5, an empty part gives "5", "[-2]" gives "3" and "7" gives "$7".
    bool absolute = !part.isEmpty() && part[0] != u'[';
    int value = base;
    if (part.startsWith(u'['))
        value = base + part.mid(1, part.size() - 2).toInt();
    else if (!part.isEmpty())
        value = part.toInt();
    // Rows and columns count from 1, so "[-5]" from base 5 gives 0 and is bad. The flag is only
    // ever raised, which lets one flag serve both parts of a reference.
    if (value < 1) bad = true;
    const QString text = column ? TKExcel::ColumnLetters(value) : QString::number(value);
    return absolute ? QStringLiteral("$") + text : text;
}

// The formula text outside string literals, piece by piece.
template <typename Fn> QString calcOutsideStrings(const QString& formula, Fn convert)
{
    // Quoted text is copied unchanged, and convert gets each stretch between quotes separately. A
    // doubled quote inside a string closes and reopens it, so convert must accept an empty piece.
    QString out;
    QString piece;
    bool inString = false;
    for (QChar c : formula) {
        if (c == u'"') {
            if (!inString) {
                out += convert(piece);
                piece.clear();
            }
            inString = !inString;
            out += c;
            continue;
        }
        if (inString)
            out += c;
        else
            piece += c;
    }
    out += convert(piece);
    return out;
}

} // namespace

// Translates function names, then commas, then R1C1 references, leaving string literals alone. In
// row 5, column 3, "=СУММ(R[-2]C;R[-1]C)" becomes "=SUM(C3;C4)". Text without a leading "=" is no
// formula and is returned as it is.
QString CalcFormulaText(const QString& formula, int row, int column)
{
    if (!formula.startsWith(u'=')) return formula;
    // The checks on both sides keep an "RC" inside a longer name or before "(" from being read as
    // a reference. Digits are barred after the match too, so "R1C12" cannot be cut down to "R1C1".
    static const QRegularExpression r1c1(
        QStringLiteral("(?<![A-Za-z0-9_$.\\x{0400}-\\x{04FF}])R(\\[-?\\d+\\]|\\d+)?C(\\[-?\\d+\\]|\\d+)?(?![A-Za-z0-9_(\\x{0400}-\\x{04FF}])"));
    // A name counts as a function only when "(" follows, with blanks allowed between. Only the
    // name is captured, so the blanks and the bracket stay in the text.
    static const QRegularExpression function(QStringLiteral("([A-Za-z\\x{0400}-\\x{04FF}][A-Za-z0-9.\\x{0400}-\\x{04FF}]*)\\s*\\("));
    static const QRegularExpression decimalComma(QStringLiteral("(\\d),(\\d)"));

    // A Russian function name anywhere makes every comma a decimal one.
    bool russian = false;
    // This first pass only sets the flag, and its result is dropped. The whole formula must be
    // seen before any comma is changed, because a Russian name may stand after a string literal,
    // in a later piece.
    calcOutsideStrings(formula, [&](const QString& piece) {
        for (auto it = function.globalMatch(piece); it.hasNext();) {
            // Every match is taken, also after the first Russian name.
            const QString name = it.next().captured(1).toUpper();
            russian = russian || russianFunctionNames().contains(name);
        }
        return piece;
    });
    return calcOutsideStrings(formula, [&](const QString& piece) {
        QString text = piece;
        QString named;
        qsizetype at = 0;
        for (auto it = function.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            named += text.mid(at, m.capturedStart(1) - at);
            const QString name = m.captured(1).toUpper();
            const auto found = russianFunctionNames().constFind(name);
            // An unknown name keeps the letter case it was typed in; capitals serve the lookup
            // only.
            named += found != russianFunctionNames().cend() ? found.value() : m.captured(1);
            at = m.capturedEnd(1);
        }
        named += text.mid(at);
        text = named;
        // "=СУММ(1,5;2)" becomes "=SUM(1.5;2)", while "=SUM(1,5)" has two arguments and becomes
        // "=SUM(1;5)". Calc's API separates arguments with semicolons.
        if (russian)
            text.replace(decimalComma, QStringLiteral("\\1.\\2"));
        else
            text.replace(u',', u';');

        QString out;
        at = 0;
        for (auto it = r1c1.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            out += text.mid(at, m.capturedStart() - at);
            bool bad = false;
            // R1C1 names the row first and A1 the column first, so the second group is read as the
            // column and written in front.
            const QString col = calcReferencePart(m.captured(2), column, bad, true);
            const QString rowText = calcReferencePart(m.captured(1), row, bad, false);
            // One part out of range spoils the whole reference: "R[-1]C" in row 1 points at row 0
            // and becomes "#REF!".
            out += bad ? QStringLiteral("#REF!") : col + rowText;
            at = m.capturedEnd();
        }
        out += text.mid(at);
        return out;
    });
}

// Starts from the Calc form and changes its separators to the commas of xlsx files: "=ЕСЛИ(A1 > 2;
// 1,5; 0)" becomes "=IF(A1>2,1.5,0)".
QString XlsxFormulaText(const QString& formula, int row, int column)
{
    if (!formula.startsWith(u'=')) return formula;
    // Blanks go only beside an operator, bracket or separator. A blank between two ranges stays,
    // as it is Excel's intersection operator.
    static const QRegularExpression spaced(QStringLiteral("\\s*([-+*/^&=<>(),;:])\\s*"));
    return calcOutsideStrings(CalcFormulaText(formula, row, column), [](const QString& piece) {
        QString text = piece;
        text.replace(spaced, QStringLiteral("\\1"));
        // Has to follow CalcFormulaText, where decimal commas between digits have become points;
        // otherwise they would mix with these separators.
        text.replace(u';', u',');
        return text;
    });
}

} // namespace office
