/*
 * Formats values and element lines for the tax XML files and writes finished text to disk. The
 * line functions insert the value they are given unchanged, so callers escape text with XmlEscape
 * first. WriteCp1251Lines comes last: it evens out line breaks, encodes the whole text and then
 * replaces the target file in one step, throwing VedError when that fails.
 */
#include "reports/taxxml/TaxXmlText.h"

#include "core/settings/ShortDate.h"
#include "platform/Error.h"
#include "platform/text/CodePages.h"
#include "platform/text/DecimalText.h"

#include <QDate>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>

namespace reports {

namespace taxxml_text_detail {
const QString txCrLf = QStringLiteral("\r\n");
} // namespace taxxml_text_detail


QString XmlEscape(const QString& text)
{
    QString result = text;
    // The ampersand must go first; replaced later, it would turn an already written "&lt;" into
    // "&amp;lt;".
    result.replace(u'&', QStringLiteral("&amp;"));
    result.replace(u'"', QStringLiteral("&quot;"));
    result.replace(u'>', QStringLiteral("&gt;"));
    result.replace(u'<', QStringLiteral("&lt;"));
    result.replace(u'\'', QStringLiteral("&apos;"));
    return result;
}

QString PadLeftZeros(const QString& text, int width)
{
    // "45" at width 5 becomes "00045".
    return text.size() >= width ? text : QString(width - text.size(), u'0') + text;
}

QString DeclarDate(const QDate& date) { return date.toString(QStringLiteral("ddMMyyyy")); }

bool IsNoDate(const QDate& date) { return core::IsEmptyDate(date); }

QString DeclarNumber(double value, int decimals)
{
    if (decimals > 12) return ShortestNumber(value);
    // Zero or fewer decimals give a whole number; this also keeps a negative count away from the
    // call below.
    if (decimals <= 0) return platform::DecimalText(value, 0, 0);
    // Decimals past the second are shown only where they are not zero.
    return platform::DecimalText(value, std::min(decimals, 2), decimals);
}

QString ShortestNumber(double value) { return platform::ShortestDecimalText(value); }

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
    // The pair is replaced before the single CR, otherwise each CR LF would count as two line
    // breaks.
    normal.replace(txCrLf, QStringLiteral("\n"));
    normal.replace(u'\r', u'\n');
    QStringList lines = normal.split(u'\n');
    // A text ending in a line break has no empty line after it.
    if (!lines.isEmpty() && lines.constLast().isEmpty()) lines.removeLast();
    QString joined;
    for (const QString& line : std::as_const(lines)) joined += line + txCrLf;
    // Encoding comes before the file is opened, so a character that does not fit stops the export
    // with the old file untouched.
    const QByteArray bytes = platform::EncodeText(joined, platform::CodePage::Ansi);
    QSaveFile file(fileName);
    // QSaveFile writes to a temporary file, and commit puts it in place of the target. When
    // opening, writing or committing fails, the existing file remains as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw VedError(QStringLiteral("Не вдалося записати файл ") + fileName + QStringLiteral(": ") + file.errorString());
}

} // namespace reports
