/*
 * Builds the WHERE fragments of the sales lists as text: values stay named parameters for the
 * caller to bind, while aliases, prefixes and table names are pasted in as given. The first two
 * functions look at which parameter names are present, ignoring case; the third passes a key list
 * on only when the whole text matches its pattern.
 */
#include "documents/sales/common/SalesListSql.h"

#include "platform/Error.h"

#include <QRegularExpression>

namespace sales {

QString SalesContextCondition(const QStringList& paramNames, const QString& alias, const QString& table,
                              const QString& prefix)
{
    const auto has = [&paramNames](const char* name) {
        return paramNames.contains(QString::fromLatin1(name), Qt::CaseInsensitive);
    };
    const QString a = alias + QLatin1Char('.');
    const QString date = a + prefix + QStringLiteral("DDATE");
    const bool from = paramNames.contains(prefix + QStringLiteral("DDATE"), Qt::CaseInsensitive);
    // With alias T and prefix S_ this is " AND T.S_DDATE>=:S_DDATE". It narrows the two own-firm
    // conditions below, not the others.
    const QString fromDate = from ? QStringLiteral(" AND %1>=:%2DDATE").arg(date, prefix) : QString();
    QStringList parts;
    if (has("M_KEY_ID")) parts << QStringLiteral("(%1%2MF_ID=:M_KEY_ID%3)").arg(a, prefix, fromDate);
    if (has("M_PERIOD_ID"))
        parts << QStringLiteral("(%1%2MF_ID IN (SELECT M_KEY_ID FROM MY_FIRM WHERE M_PERIOD_ID=:M_PERIOD_ID)%3)")
                     .arg(a, prefix, fromDate);
    if (has("F_KEY_ID")) parts << QStringLiteral("(%1%2F_ID=:F_KEY_ID)").arg(a, prefix);
    struct Master {
        const char* param;
        const char* table;
    };
    for (const Master& m : {Master{"PK_KEY_ID", "PROEKT"}, Master{"D_KEY_ID", "DOG"}, Master{"S_KEY_ID", "SCHET"},
                            Master{"R_KEY_ID", "RASHOD"}}) {
        if (!has(m.param) || table == QLatin1String(m.table)) continue;
        // For a SCHET list opened with D_KEY_ID this asks GET_SLAVE('DOG', :D_KEY_ID, 'SCHET').
        parts << QStringLiteral("(%1%2KEY_ID IN (SELECT SLAVE_ID FROM GET_SLAVE('%3', :%4, '%5')))")
                     .arg(a, prefix, QString::fromLatin1(m.table), QString::fromLatin1(m.param), table);
    }
    // OR means that a second context widens the list; the outer brackets keep it whole when the
    // caller adds AND.
    return parts.isEmpty() ? QStringLiteral("(1=0)")
                           : QStringLiteral("(") + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

QString SalesOneOrRest(const QStringList& paramNames, const QString& alias, const QString& prefix, const QString& rest)
{
    const QString key = prefix + QStringLiteral("KEY_ID");
    // Here rest comes back without added brackets, so one that holds OR must bring its own.
    if (!paramNames.contains(key, Qt::CaseInsensitive)) return rest;
    return QStringLiteral("((%1.%2=:%2) OR (%3))").arg(alias, key, rest);
}

const QString& RequireKeyList(const QString& keys)
{
    static const QRegularExpression keyList(QStringLiteral("^\\s*-?\\d+(\\s*,\\s*-?\\d+)*\\s*$"));
    // An empty text fails too, as one number is required.
    if (!keyList.match(keys).hasMatch())
        throw ProgramError(QStringLiteral("Помилка програми. Невірний список ключів: ") + keys);
    return keys;
}

} // namespace sales
