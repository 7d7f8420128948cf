#include "reports/taxxml/TaxXmlText.h"

#include "core/data/Rounding.h"
#include "core/settings/ShortDate.h"
#include "platform/Error.h"
#include "platform/text/CodePages.h"

#include <QDate>
#include <QSaveFile>
#include <QStringList>
#include <cmath>

namespace reports {

namespace taxxml_text_detail {
const QString txCrLf = QStringLiteral("\r\n");

// Fixed notation with exactly digits decimals, the value rounded half away from zero.
QString txFixed(double value, int digits)
{
    // Past some 17 significant digits a double holds no more decimals; the rounding
    // routine also stops at 2^63 scaled.
    const double magnitude = std::fabs(value);
    const int whole = magnitude >= 1 ? int(std::floor(std::log10(magnitude))) + 1 : 0;
    const int kept = std::max(0, std::min(digits, 17 - whole));
    // A value of 18 whole digits or more is whole already.
    double rounded = whole >= 18 ? value : core::RoundAmount(value, -kept, core::drHalfAwayFromZero);
    if (rounded == 0) rounded = 0;  // no "-0.00"
    QString text = QString::number(rounded, 'f', kept);
    if (kept < digits) text += (kept == 0 ? QStringLiteral(".") : QString()) + QString(digits - kept, u'0');
    return text;
}
} // namespace taxxml_text_detail


QString XmlEscape(const QString& text)
{
    QString result = text;
    result.replace(u'&', QStringLiteral("&amp;"));
    result.replace(u'"', QStringLiteral("&quot;"));
    result.replace(u'>', QStringLiteral("&gt;"));
    result.replace(u'<', QStringLiteral("&lt;"));
    result.replace(u'\'', QStringLiteral("&apos;"));
    return result;
}

QString PadLeftZeros(const QString& text, int width)
{
    return text.size() >= width ? text : QString(width - text.size(), u'0') + text;
}

QString DeclarDate(const QDate& date) { return date.toString(QStringLiteral("ddMMyyyy")); }

bool IsNoDate(const QDate& date) { return core::IsEmptyDate(date); }

QString DeclarNumber(double value, int decimals)
{
    using namespace taxxml_text_detail;
    if (decimals > 12) return ShortestNumber(value);
    if (decimals <= 0) return txFixed(value, 0);
    QString text = txFixed(value, decimals);
    // Decimals past the second are shown only where they are not zero.
    const int minimum = std::min(decimals, 2);
    const qsizetype point = text.indexOf(u'.');
    qsizetype end = text.size();
    while (end > point + 1 + minimum && text.at(end - 1) == u'0') --end;
    text.truncate(end);
    return text;
}

QString ShortestNumber(double value)
{
    if (value == 0) return QStringLiteral("0");
    return QString::number(value, 'g', 15);
}

QString NilLine(const QString& tag)
{
    using namespace taxxml_text_detail;
    return QStringLiteral("    <") + tag + QStringLiteral(" xsi:nil=\"true\"></") + tag + QStringLiteral(">") + txCrLf;
}

QString ElementLine(const QString& tag, const QString& value)
{
    using namespace taxxml_text_detail;
    return QStringLiteral("    <") + tag + QStringLiteral(">") + value + QStringLiteral("</") + tag + QStringLiteral(">") +
           txCrLf;
}

QString RowLine(const QString& tag, int row, const QString& value)
{
    using namespace taxxml_text_detail;
    return QStringLiteral("    <") + tag + QStringLiteral(" ROWNUM=\"") + QString::number(row) + QStringLiteral("\">") +
           value + QStringLiteral("</") + tag + QStringLiteral(">") + txCrLf;
}

QString RowNilLine(const QString& tag, int row)
{
    using namespace taxxml_text_detail;
    return QStringLiteral("    <") + tag + QStringLiteral(" ROWNUM=\"") + QString::number(row) +
           QStringLiteral("\" xsi:nil=\"true\"></") + tag + QStringLiteral(">") + txCrLf;
}

void WriteCp1251Lines(const QString& fileName, const QString& text)
{
    using namespace taxxml_text_detail;
    QString normal = text;
    normal.replace(txCrLf, QStringLiteral("\n"));
    normal.replace(u'\r', u'\n');
    QStringList lines = normal.split(u'\n');
    // A text ending in a line break has no empty line after it.
    if (!lines.isEmpty() && lines.constLast().isEmpty()) lines.removeLast();
    QString joined;
    for (const QString& line : std::as_const(lines)) joined += line + txCrLf;
    const QByteArray bytes = platform::EncodeText(joined, platform::CodePage::Ansi);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw VedError(QStringLiteral("Не вдалося записати файл ") + fileName + QStringLiteral(": ") + file.errorString());
}

} // namespace reports
