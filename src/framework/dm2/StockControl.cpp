#include "framework/dm2/StockControl.h"

#include "core/session/DisplayFormat.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QStringList>

namespace framework::stock {

namespace {

constexpr double kStockEpsilon = 0.00001;

QString stockNumber(double value) { return core::FormatFloat(QStringLiteral("0.##########"), value); }

bool stockKept(const QString& kind)
{
    const QString k = kind.trimmed().toLower();
    return k != QLatin1String("service") && k != QLatin1String("transport");
}

} // namespace

const char* const kBanSetting = "Товари: заборонити видачу склад 0";

bool TakesStock(const QString& table)
{
    static const QStringList tables{QStringLiteral("RASHOD"), QStringLiteral("ACT"),  QStringLiteral("ACTSPIS"),
                                    QStringLiteral("VOZVRATP"), QStringLiteral("SCHET"), QStringLiteral("DOG")};
    const QString t = table.trimmed().toUpper();
    return t.isEmpty() || tables.contains(t);
}

bool GeneralControlOn(const core::SettingsList& settings, int myFirmKey)
{
    if (!D1 || settings.value(QString::fromUtf8(kBanSetting)).trimmed() != QLatin1String("-1")) return false;
    // Without an own firm the general stock is controlled, as the goods picker does.
    if (myFirmKey == 0) return true;
    return D1->LookupField(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")}, {myFirmKey},
                           QStringLiteral("M_SKLADALL_CONTROL"), false)
               .trimmed() == QLatin1String("-1");
}

QString ShortageLine(const Shortage& shortage)
{
    // Both figures: what is on hand and what the reservations of other documents leave of it,
    // so a user who sees 7 on the shelf is not told 2 without a word why.
    return QStringLiteral("«") + shortage.name + QStringLiteral("»: на складі ") + stockNumber(shortage.onHand) +
           QStringLiteral(", вільно від резервів ") + stockNumber(shortage.available) + QStringLiteral(", не вистачає ") +
           stockNumber(shortage.missing) + QLatin1Char('.');
}

Shortage LinesShortage(const data::MemDataSet& lines, int goodsKey, double extra)
{
    Shortage s;
    s.goodsKey = goodsKey;
    if (!D1 || goodsKey == 0) return s;
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT TV_SNAME, TV_KIND, TV_SKLAD_PRESENT, TV_SKLAD_NUMBER FROM TOVAR WHERE TV_KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), goodsKey);
    q->open();
    if (q->isEmpty() || !stockKept(q->field(QStringLiteral("TV_KIND")).asString())) return s;
    s.name = q->field(QStringLiteral("TV_SNAME")).asString().trimmed();
    double available = q->field(QStringLiteral("TV_SKLAD_PRESENT")).asFloat();
    double onHand = q->field(QStringLiteral("TV_SKLAD_NUMBER")).asFloat();
    q->close();
    // What the lines hold of the item now, and the stored document they belong to.
    double wanted = extra;
    QString docTable;
    int docKey = 0;
    const int goodsField = lines.fieldIndex(QStringLiteral("TT_TOVAR_ID"));
    const int numberField = lines.fieldIndex(QStringLiteral("TT_NUMBER"));
    const int tableField = lines.fieldIndex(QStringLiteral("TT_DOC_TABLE"));
    const int keyField = lines.fieldIndex(QStringLiteral("TT_DOC_ID"));
    if (goodsField >= 0 && numberField >= 0)
        for (int r = 0; r < lines.recordCount(); ++r) {
            if (lines.value(r, goodsField).toInt() != goodsKey) continue;
            wanted += lines.value(r, numberField).toDouble();
            if (docKey == 0 && tableField >= 0 && keyField >= 0 && lines.value(r, keyField).toInt() != 0) {
                docTable = lines.value(r, tableField).toString().trimmed();
                docKey = lines.value(r, keyField).toInt();
            }
        }
    if (docKey != 0) {
        // The stored document's share already lowered the available stock: it is the
        // document's own to take again.
        q->setSql(QStringLiteral("SELECT SD_NUMBER, SD_RESERV FROM SKLAD_DOC WHERE SD_DOC_TABLE=:T AND SD_DOC_ID=:D "
                                 "AND SD_TOVAR_ID=:K"));
        q->setParam(QStringLiteral("T"), docTable);
        q->setParam(QStringLiteral("D"), docKey);
        q->setParam(QStringLiteral("K"), goodsKey);
        q->open();
        if (!q->isEmpty()) {
            available += q->field(QStringLiteral("SD_RESERV")).asFloat() - q->field(QStringLiteral("SD_NUMBER")).asFloat();
            onHand -= q->field(QStringLiteral("SD_NUMBER")).asFloat();
        }
        q->close();
    }
    s.onHand = onHand;
    s.available = available;
    if (wanted - kStockEpsilon > available) s.missing = wanted - available;
    return s;
}

QList<Shortage> ShortagesOfWrite()
{
    QList<Shortage> out;
    if (!D1) return out;
    auto q = D1->NewWriteQuery();
    // The changes this write made, waiting for its commit, against the committed stock.
    q->setSql(QStringLiteral(
        "SELECT P.SP_TOVAR_ID, SUM(P.SP_NUMBER) AS DN, SUM(P.SP_RESERV) AS DR, MAX(T.TV_SNAME) AS TV_SNAME, "
        "MAX(COALESCE(T.TV_SKLAD_NUMBER, 0)) AS N0, MAX(COALESCE(T.TV_SKLAD_RESERV, 0)) AS R0 "
        "FROM SKLAD_PENDING P JOIN TOVAR T ON T.TV_KEY_ID=P.SP_TOVAR_ID GROUP BY P.SP_TOVAR_ID ORDER BY 4"));
    q->open();
    for (; !q->eof(); q->next()) {
        const double dn = q->field(QStringLiteral("DN")).asFloat();
        const double dr = q->field(QStringLiteral("DR")).asFloat();
        const double n0 = q->field(QStringLiteral("N0")).asFloat();
        const double p0 = n0 - q->field(QStringLiteral("R0")).asFloat();
        Shortage s;
        s.onHand = n0;
        s.goodsKey = q->field(QStringLiteral("SP_TOVAR_ID")).asInteger();
        s.name = q->field(QStringLiteral("TV_SNAME")).asString().trimmed();
        // Both limits hold; the one the write passes further is the one to name, so the
        // figure told is the one a corrected quantity must keep within (and the one the
        // goods picker shows as available).
        if (dn < -kStockEpsilon && n0 + dn < -kStockEpsilon) {
            // Issued beyond what is on hand (a waybill of an invoice frees its reservation,
            // but not the goods it never had).
            s.available = p0;
            s.missing = -(n0 + dn);
        }
        if (dn - dr < -kStockEpsilon && p0 + dn - dr < -kStockEpsilon && -(p0 + dn - dr) > s.missing) {
            // Taken or reserved beyond what the reservations of others leave.
            s.available = p0;
            s.missing = -(p0 + dn - dr);
        }
        if (s.short_()) out << s;
    }
    return out;
}

QString WriteRefusal(const core::SettingsList& settings, int myFirmKey)
{
    if (!GeneralControlOn(settings, myFirmKey)) return QString();
    const QList<Shortage> shortages = ShortagesOfWrite();
    if (shortages.isEmpty()) return QString();
    QStringList lines;
    for (const Shortage& s : shortages) lines << ShortageLine(s);
    return QStringLiteral("Товару не вистачає на загальному складі:\r\n") + lines.join(QStringLiteral("\r\n")) +
           QStringLiteral("\r\nДокумент не записано.");
}

} // namespace framework::stock
