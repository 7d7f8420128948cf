/*
 * Builds the texts a payment order prints and the SQL text that picks, reads and sorts orders for
 * a batch; no query is run here. On the text side, the string from TaxLine is meant as the taxLine
 * of SplitPurpose, whose PurposeLines result PurposeNote turns into one message. On the SQL side,
 * BatchSql selects the orders, and BatchOrderBy produces the orderBy of BatchReadSql. Those two
 * must change together, because the sort names table aliases that only the joins of the batch read
 * define.
 */
#include "documents/purchase/pdraft/PDraftRules.h"

#include "core/session/DisplayFormat.h"
#include "platform/text/DecimalText.h"

#include <utility>

namespace purchase::pdraft {

namespace {
QString pdraftMoney(double v) { return platform::DecimalText(v, 2, 2); }
constexpr int kPurposeLine = 80;
constexpr int kPrintColumn = 500;   // P_USAGE_PRINT
} // namespace

// The code is compared exactly after trimming, so "1" or an empty rate counts as no VAT.
bool VatApplies(const QString& vatRate)
{
    const QString r = vatRate.trimmed();
    return r == QLatin1String("+") || r == QLatin1String("01") || r == QLatin1String("02");
}

// With VAT 200 and nr 5 the result is "ПДВ=200.00. ПзР=5.00"; with nr 0 it keeps the trailing ".
// ". An empty prefix text for the no-VAT case leaves the nr part alone, without a leading
// separator.
QString TaxLine(const QString& vatRate, double vat, double nr, bool budget, const PurposeSettings& s)
{
    if (budget) return QString();
    const QString vatPart = VatApplies(vatRate) ? s.vatPrefix + pdraftMoney(vat) : s.noVatText;
    const QString nrPart = nr > 0 ? QStringLiteral("ПзР=") + pdraftMoney(nr) : QString();
    if (!vatPart.isEmpty()) return vatPart + QStringLiteral(". ") + nrPart;
    return nrPart;
}

PurposeLines SplitPurpose(const QString& purpose, bool appendTax, const QString& taxLine, const PurposeSettings& s)
{
    PurposeLines out;
    QStringList lost;
    if (s.wrap80) {
        QString text = purpose;
        // The pair goes first: replaced one by one, its two characters would give two spaces and
        // shift every later cut.
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        // A text of 200 characters gives lines of 80, 80, 40 and 0, since mid past the end returns
        // an empty string.
        for (int i = 0; i < 4; ++i) out.lines[i] = text.mid(i * kPurposeLine, kPurposeLine);
        if (text.size() > 4 * kPurposeLine) lost << text.mid(4 * kPurposeLine);
    } else {
        QString text = purpose;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            if (i >= 4) {
                lost << lines[i];
                continue;
            }
            // A printed line holds 80 characters; the rest of a longer line is not printed.
            out.lines[i] = lines[i].left(kPurposeLine);
            if (lines[i].size() > kPurposeLine) lost << lines[i].mid(kPurposeLine);
        }
    }
    // Starts from the untouched purpose, not from the wrapped text, so the user's line breaks
    // reach the print.
    out.print = purpose;
    // The line break counts towards the limit too: a purpose of 490 characters with the 12 of
    // "ПДВ=200.00. " makes 504, and the last 4 go to unprinted.
    if (appendTax) out.print += QStringLiteral("\r\n") + taxLine;
    if (out.print.size() > kPrintColumn) {
        // The tail must be taken before print is shortened.
        out.unprinted = out.print.mid(kPrintColumn);
        out.print = out.print.left(kPrintColumn);
    }
    // Blank lines after the fourth lose nothing, so they must not raise a note.
    lost.removeAll(QString());
    out.lost = lost.join(QStringLiteral(" … "));
    return out;
}

QString PurposeNote(const PurposeLines& p)
{
    // Tested before lost, because the second message states that the purpose is printed whole.
    if (!p.unprinted.isEmpty())
        return QStringLiteral("Не буде надруковано (друкується %1 символів призначення з рядком податків): ")
                   .arg(kPrintColumn) +
               p.unprinted;
    if (!p.lost.isEmpty())
        return QStringLiteral("Друкується повністю; у чотири рядки по %1 символів (ПлатежкаНазначение1–4, для "
                              "шаблонів, що друкують призначення рядками) не вміщується: ")
                   .arg(kPurposeLine) +
               p.lost;
    return QString();
}

bool IsBudgetPurpose(const QString& purpose, const PurposeSettings& s)
{
    // The size test also guards at(0) against an empty purpose; "*1" is a budget purpose, "*"
    // alone is not.
    return purpose.size() >= 2 && s.budgetSymbols.contains(purpose.at(0));
}

QString AmountRefusal(const QVariant& total)
{
    // Null counts as zero, and so does text that does not convert to a number; both get the plain
    // message without a sum.
    const double value = total.isNull() ? 0 : total.toDouble();
    if (value > 0) return QString();
    const QString text = QStringLiteral("Сума платежу має бути більшою за нуль");
    if (value == 0) return text + QLatin1Char('.');
    return text + QStringLiteral(", а не ") + core::FormatFloat(QStringLiteral("#,##0.00"), value) + QLatin1Char('.');
}

QString PaymentRef(const QString& number, const QDate& date)
{
    return number + QStringLiteral(", ") + date.toString(QStringLiteral("dd.MM.yyyy"));
}

// The caller's bindings depend on the choice: 1 has no :P_MF_ID, 2 adds :P_DDATE1 and :P_DDATE2,
// and withAccount adds :P_MF_ACC_ID to each.
QString BatchSql(bool print, int choice, const QString& selectedKeys, bool withAccount)
{
    const QString flag = print ? QStringLiteral("P_IS_PRINTED") : QStringLiteral("P_IS_EXPORTED");
    const QString account = withAccount ? QStringLiteral("(P_MF_ACC_ID=:P_MF_ACC_ID) AND ") : QString();
    const QString base = QStringLiteral("SELECT P.* FROM PDRAFT P WHERE ");
    switch (choice) {
    case 1:
        // The keys go into the text itself, not through a parameter. Without any, "0" keeps the IN
        // list valid SQL.
        return base + QStringLiteral("(%1=0) AND (P_IS_TEMPLATE=0) AND (P_IS_DELETED=0) AND %2(P_KEY_ID IN (%3))")
                          .arg(flag, account, selectedKeys.isEmpty() ? QStringLiteral("0") : selectedKeys);
    case 2:
        return base + QStringLiteral("(P_DDATE>=:P_DDATE1) AND (P_DDATE<=:P_DDATE2) AND (%1=0) AND (P_IS_TEMPLATE=0) "
                                     "AND (P_IS_DELETED=0) AND %2(P_MF_ID=:P_MF_ID) ")
                          .arg(flag, account);
    default:
        return base + QStringLiteral("(%1=0) AND (P_IS_TEMPLATE=0) AND (P_IS_DELETED=0) AND %2(P_MF_ID=:P_MF_ID) ")
                          .arg(flag, account);
    }
}

QString BatchReadSql(const QString& orderBy)
{
    // The %1 stays in the returned text for the caller to fill with keys. The inner joins drop an
    // order that lacks its own firm, account, period or payee row; the left joins only serve
    // sorting and drop nothing.
    return QStringLiteral("SELECT P.*, MF.*, MFB.*, PD.*, F.*  FROM PDRAFT P  INNER JOIN MY_FIRM MF ON "
                          "(P.P_MF_ID=MF.M_KEY_ID)  INNER JOIN MY_FIRM_BANK MFB ON (P.P_MF_ACC_ID=MFB.MFB_KEY_ID)  "
                          "INNER JOIN PERIOD PD ON (M_PERIOD_ID=PD_KEY_ID)  INNER JOIN FIRM_VIEW F ON "
                          "(P.P_F_ID=F.F_KEY_ID)  LEFT JOIN USERS U ON (U.U_KEY_ID=P.P_MASTER_USER)  LEFT JOIN "
                          "TYPES TP1 ON (TP1.TP_KEY_ID=P.P_TYPE)  LEFT JOIN TYPES TP2 ON (TP2.TP_KEY_ID=P.P_STATE)  "
                          "LEFT JOIN SHABLON SH ON (SH.SH_KEY_ID=P.P_SHABLON_ID)  WHERE P.P_KEY_ID IN (%1) ORDER BY ") +
           (orderBy.trimmed().isEmpty() ? QStringLiteral("P_DDATE, P_KEY_ID") : orderBy);
}

// With F_NAME third in listFields, "P_DDATE DESC,3" becomes "P.P_DDATE DESC, F.F_NAME". If no item
// survives, the result is empty and BatchReadSql falls back to its default order.
QString BatchOrderBy(const QString& listSort, const QStringList& listFields)
{
    // The tables of the batch read by the prefixes of their columns, longest first.
    static const std::pair<const char*, const char*> kAliases[] = {
        {"MFB_", "MFB"}, {"PD_", "PD"}, {"SH_", "SH"}, {"P_", "P"}, {"M_", "MF"}, {"U_", "U"}, {"F_", "F"}};
    QStringList out;
    for (const QString& raw : listSort.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString item = raw.trimmed();
        if (item.isEmpty()) continue;
        const int space = item.indexOf(QLatin1Char(' '));
        QString key = space < 0 ? item : item.left(space);
        const QString rest = space < 0 ? QString() : item.mid(space).trimmed();
        bool isNumber = false;
        const int position = key.toInt(&isNumber);
        if (isNumber) {
            if (position < 1 || position > listFields.size()) continue;   // no such column of the list
            key = listFields.at(position - 1);
        }
        const QString upper = key.toUpper();
        QString column;
        // The computed names are tested before the prefixes, since they also start with P_ and
        // would be taken for columns of PDRAFT.
        if (upper == QLatin1String("P_TYPETP_SNAME")) column = QStringLiteral("TP1.TP_SNAME");
        else if (upper == QLatin1String("P_STATETP_SNAME")) column = QStringLiteral("TP2.TP_SNAME");
        else if (upper == QLatin1String("P_OPLATA_N"))
            column = QStringLiteral("(SELECT COUNT(TS.TS_KEY_ID) FROM TBL_SLAVE TS WHERE (TS.TS_MASTER_TABLE='PDRAFT' AND "
                                    "TS.TS_MASTER_ID= P.P_KEY_ID AND TS.TS_SLAVE_TABLE='OPLATA' AND EXISTS (SELECT "
                                    "OP2.OP_KEY_ID FROM OPLATA OP2 WHERE OP2.OP_IS_DELETED=0 AND "
                                    "OP2.OP_KEY_ID=TS.TS_SLAVE_ID)))");
        else if (key.contains(QLatin1Char('.')) || key.contains(QLatin1Char('('))) column = key;
        else {
            // A name with no known prefix passes through unqualified.
            column = key;
            for (const auto& [prefix, alias] : kAliases)
                if (upper.startsWith(QLatin1String(prefix))) {
                    column = QLatin1String(alias) + QLatin1Char('.') + key;
                    break;
                }
        }
        out << (rest.isEmpty() ? column : column + QLatin1Char(' ') + rest);
    }
    return out.join(QStringLiteral(", "));
}

} // namespace purchase::pdraft
