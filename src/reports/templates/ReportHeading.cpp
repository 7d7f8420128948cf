/*
 * Keeps one process-wide heading that report outputs read while a report is built. StateOwnFirms
 * fills a heading's firm texts from MY_FIRM, a ReportHeadingScope puts the heading in place and
 * later restores the previous one, and ReportHeadingValue answers template placeholders from it.
 */
#include "reports/templates/ReportHeading.h"

#include "core/data/ReportVariables.h"
#include "core/session/TD1.h"
#include "platform/db/Query.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <utility>

namespace reports {

namespace {
// Returned by reference so that the scope can swap the content in place. It starts as an empty
// heading on first use.
ReportHeading& current()
{
    static ReportHeading heading;
    return heading;
}
} // namespace

QString ReportHeading::PeriodText() const
{
    if (periodFrom.isEmpty() && periodTo.isEmpty()) return QString();
    return QStringLiteral("Період: з ") + periodFrom + QStringLiteral(" по ") + periodTo;
}

void StateOwnFirms(ReportHeading& heading, const QString& keys)
{
    // Cleared before the early return, so bad keys or a missing session leave no firms from an
    // earlier call.
    heading.ownFirms.clear();
    heading.ownFirmNames.clear();
    QStringList list;
    // Each key is parsed and printed anew, so the SQL list below holds only whole numbers: "
    // 7,x,,03" gives 7 and 3.
    for (const QString& key : keys.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (bool ok = false; key.trimmed().toInt(&ok), ok) list << QString::number(key.trimmed().toInt());
    if (list.isEmpty() || !D1) return;
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT M_KEY_ID, M_SNAME, M_LNAME, M_CODE, M_NALOG FROM MY_FIRM WHERE M_KEY_ID IN (") +
              list.join(QLatin1Char(',')) + QLatin1Char(')'));
    q->open();
    // The query promises no row order, so the rows are gathered by key and then read in the order
    // of the list.
    QHash<int, std::pair<QString, QString>> firms;   // the full text, the short name
    for (q->first(); !q->eof(); q->next()) {
        const QString shortName = q->field(QStringLiteral("M_SNAME")).asString().trimmed();
        QString name = q->field(QStringLiteral("M_LNAME")).asString().trimmed();
        if (name.isEmpty()) name = shortName;
        QStringList codes;
        if (const QString code = q->field(QStringLiteral("M_CODE")).asString().trimmed(); !code.isEmpty())
            codes << QStringLiteral("код ЄДРПОУ ") + code;
        if (const QString tax = q->field(QStringLiteral("M_NALOG")).asString().trimmed(); !tax.isEmpty())
            codes << QStringLiteral("ІПН ") + tax;
        // With both codes the text reads "Name (код ЄДРПОУ 123, ІПН 456)"; without codes there are
        // no brackets.
        if (!codes.isEmpty()) name += QStringLiteral(" (") + codes.join(QStringLiteral(", ")) + QLatin1Char(')');
        firms.insert(q->field(QStringLiteral("M_KEY_ID")).asInteger(), {name, shortName});
    }
    QStringList full, names;
    for (const QString& key : list) {
        const auto it = firms.constFind(key.toInt());
        // Keys without a row are skipped. Repeats are recognised by the full text, so firms whose
        // name and codes are identical appear once in both lists.
        if (it == firms.constEnd() || full.contains(it->first)) continue;
        full << it->first;
        names << it->second;
    }
    heading.ownFirms = full.join(QStringLiteral("; "));
    heading.ownFirmNames = names.join(QStringLiteral(", "));
}

const ReportHeading& CurrentReportHeading() { return current(); }

// The old heading is moved into m_previous as the new one takes its place, so nested scopes must
// end in reverse order.
ReportHeadingScope::ReportHeadingScope(ReportHeading heading) : m_previous(std::exchange(current(), std::move(heading))) {}

ReportHeadingScope::~ReportHeadingScope() { current() = std::move(m_previous); }

// A known name returns true even when its text is empty, so its placeholder is blanked instead of
// being left in the document. For other names value is untouched.
bool ReportHeadingValue(const QString& name, QString& value)
{
    if (name.compare(core::ReportPeriodVariable(), Qt::CaseInsensitive) == 0) {
        value = current().PeriodText();
        return true;
    }
    if (name.compare(core::ReportOwnFirmsVariable(), Qt::CaseInsensitive) == 0) {
        value = current().ownFirms;
        return true;
    }
    return false;
}

} // namespace reports
