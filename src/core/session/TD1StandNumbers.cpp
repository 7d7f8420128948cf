// The stand numbers inside a stand's outline: the labels of the layout's drawing whose
// position falls inside the outline, one per prefix.
#include "core/session/TD1.h"

#include "core/data/ReportVariables.h"
#include "core/data/Rounding.h"
#include "core/data/StandOutline.h"
#include "core/settings/SettingsList.h"
#include "platform/db/Query.h"

#include <QSet>

namespace {

const char* const kTd1snSelect =
    "select * from STAND_NUM where SN_LAYOUT_ID=:SN_LAYOUT_ID and SN_X>=:SN_X1 and SN_X<=:SN_X2 and SN_Y>=:SN_Y1 and "
    "SN_Y<=:SN_Y2 ORDER BY ";

// The row's values in place of their variables ("_СтендНомерТекст_"); a field the
// dictionary has no variable for, and any other text, stay as they are.
QString td1snFillVariables(const QString& text, const db::Query& row)
{
    if (text.size() <= 5) return text;
    QString result = text;
    for (int i = 0; i < row.fieldCount(); ++i) {
        const QString variable = core::VariableByColumn(row.fieldName(i), true);
        if (variable.isEmpty() || !result.contains(variable)) continue;
        const db::Field f = row.field(i);
        result.replace(variable, f.isNull() ? QString() : f.asString());
    }
    return result;
}

// A coordinate as points hold it: the nearest integer, halves to the even neighbour.
double td1snRound(double value) { return core::RoundAmount(value, 0, core::drHalfEven); }

} // namespace

void TD1::FindStandNumbers(int layoutKey, const QString& outline, QString& result, const core::SettingsList& settings,
                           const QString& separator, const QString& format, double offsetY, double offsetX)
{
    result.clear();
    const double x2 = offsetX + core::MaxCoordinate(outline, 0);
    const double y2 = offsetY + core::MaxCoordinate(outline, 1);
    QString fmt = format;
    if (fmt.isEmpty())
        fmt = core::VariableByColumn(QStringLiteral("SN_PREFIX"), true) + QLatin1Char('-') +
              core::VariableByColumn(QStringLiteral("SN_TEXT"), true) + QLatin1Char('-') +
              core::VariableByColumn(QStringLiteral("SN_SUFFIX"), true);
    const QString sep = separator.isEmpty() ? QStringLiteral(", ") : separator;
    core::TPointArr points;
    core::ParsePoints(outline, points);

    QSet<QString> prefixes;
    QList<int> keys;
    auto q = NewQuery();
    for (const char* order : {"SN_X, SN_Y", "SN_Y, SN_X"}) {
        q->setSql(QString::fromLatin1(kTd1snSelect) + QString::fromLatin1(order));
        q->setParam(QStringLiteral("SN_LAYOUT_ID"), layoutKey);
        q->setParam(QStringLiteral("SN_X1"), offsetX);
        q->setParam(QStringLiteral("SN_X2"), x2);
        q->setParam(QStringLiteral("SN_Y1"), offsetY);
        q->setParam(QStringLiteral("SN_Y2"), y2);
        q->open();
        for (; !q->eof(); q->next()) {
            const db::Field prefixField = q->field(QStringLiteral("SN_PREFIX"));
            const QString prefix = prefixField.isNull() ? QString() : prefixField.asString();
            if (prefixes.contains(prefix)) continue;
            // The label's position is read as integers, then taken relative to the stand.
            const QPoint p(int(td1snRound(td1snRound(q->field(QStringLiteral("SN_X")).asFloat()) - offsetX)),
                           int(td1snRound(td1snRound(q->field(QStringLiteral("SN_Y")).asFloat()) - offsetY)));
            if (!core::PointInPolygon(points, p)) continue;
            prefixes.insert(prefix);
            keys << q->field(QStringLiteral("SN_KEY_ID")).asInteger();
        }
        q->close();
    }
    if (keys.isEmpty()) return;

    QStringList keyTexts;
    for (const int k : keys) keyTexts << QString::number(k);
    q->setSql(QStringLiteral("select * from STAND_NUM where SN_KEY_ID in (") + keyTexts.join(QLatin1Char(',')) +
              QStringLiteral(") ORDER BY SN_PREFIX, SN_TEXT, SN_SUFFIX"));
    q->open();
    const bool all = settings.isTrue(QStringLiteral("Стенд: список номерів"));
    QStringList numbers;
    for (; !q->eof(); q->next()) {
        numbers << td1snFillVariables(fmt, *q);
        if (!all) break;
    }
    q->close();
    result = numbers.join(sep);
}
