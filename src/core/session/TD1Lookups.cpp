// The shared lookup queries the session opens with the database.
#include "core/session/AttachAhead.h"
#include "core/session/TD1.h"
#include "core/session/TD1_p.h"
#include "core/settings/SettingsList.h"
#include "core/startup/Progress.h"

#include <functional>

namespace {
// Opens the session's shared lookup queries and hands them out by data source name.
// OpenLookupQueries keeps the query objects in d->lookups and opens periods, own firms and users
// at once. The others go through a helper that, when d->deferLookups is set, stores their opening
// in d->pendingLookups. LookupDataSet runs a stored opening at the first request for that name,
// before it returns the query.
const char* const kTd1UsersSql =
    "SELECT US.U_KEY_ID, US.U_SNAME, US.U_LNAME, US.U_LOGIN, US.U_ADMIN, US.U_USERNAME, US.U_CHNG_DDATE, "
    "US.U_CRT_DDATE, (SELECT COUNT(TG.TG_KEY_ID) FROM TBL_GRP TG WHERE TG.TG_MASTER_TABLE='USERS' and "
    "TG.TG_MASTER_ID=US.U_KEY_ID) AS U_GRP_N FROM USERS US  WHERE ((US.U_KEY_ID=:U_KEY_ID)  OR "
    "(US.U_GRP_ID=:U_GRP_ID)  OR (((US.U_GRP_ID is null) and (:FILTER_FU_GRP_ID = -1))  AND (US.U_KEY_ID IN "
    "(SELECT TG.TG_MASTER_ID FROM TBL_GRP TG  WHERE (TG.TG_GRP_ID IN ( SELECT S_ID FROM GET_GRPS(:M_ID)))  AND "
    "(TG.TG_MASTER_TABLE='USERS'))  OR (:FILTER_FM_ID = -1)) ))  ORDER BY U_SNAME COLLATE WIN1251_UA, U_KEY_ID";
const char* const kTd1PeriodsSql =
    "SELECT PD.*,  (select count(VV_KEY_ID) from VARVAL where VV_MASTER_ID=PD_KEY_ID and "
    "VV_MASTER_TABLE='PERIOD') as VarValPeriodCountF FROM PERIOD PD  where (1=1)  ORDER BY "
    "PD_SNAME COLLATE WIN1251_UA, PD_KEY_ID";
// The test for M_KEY_ID stands outside the M_IS_DELETED condition, so the firm asked for by key is
// listed even when it is marked deleted. Other firms must be undeleted and match the period, the
// JUR_FIRM key or the -1 filter.
const char* const kTd1MyFirmsSql =
    " SELECT MF.*, PD.*, JF.*,  (select count(VV_KEY_ID) from VARVAL where "
    "VV_MASTER_ID=M_KEY_ID and VV_MASTER_TABLE='MY_FIRM') as VarValMyFirmCountF FROM "
    "MY_FIRM MF  LEFT JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID)  LEFT JOIN JUR_FIRM "
    "JF ON (MF.M_JUR_ID=JF.JF_KEY_ID)  WHERE ((MF.M_KEY_ID=:M_KEY_ID)  OR "
    "(((M_PERIOD_ID=:PD_KEY_ID)  OR (M_JUR_ID=:JF_KEY_ID) OR (:FILTER_FM_KEY_ID = -1) )  "
    "AND (M_IS_DELETED=0)) )  ORDER BY M_SNAME COLLATE WIN1251_UA, M_KEY_ID";
} // namespace

QStringList core::LookupStatementsOfTheStart()
{
    // Built from the same constants that OpenLookupQueries opens, and in the same order, so the
    // two cannot drift apart.
    return {QString::fromLatin1(kTd1PeriodsSql), QString::fromLatin1(kTd1MyFirmsSql), QString::fromLatin1(kTd1UsersSql)};
}

db::Query* TD1::LookupDataSet(const QString& dataSourceName) const
{
    // A lookup the start-up left for later opens when first asked for.
    if (const auto pending = d->pendingLookups.constFind(dataSourceName); pending != d->pendingLookups.cend()) {
        // The function is copied out and its entry erased before it runs, because erasing destroys
        // the stored one. A request for the same name made during the opening then finds nothing
        // pending and does not start it again. If the opening throws, it is not retried here: the
        // next request returns the query as it stands.
        const std::function<void()> open = pending.value();
        d->pendingLookups.erase(pending);
        open();
    }
    // An unknown name gives null, and so does a known one before OpenLookupQueries has created its
    // query.
    return d->lookups.value(dataSourceName, nullptr);
}

void TD1::OpenLookupQueries()
{
    const auto query = [this](const char* dataSource) {
        const QString name = QString::fromLatin1(dataSource);
        // An existing query is used again, so after a second OpenLookupQueries the pointers handed
        // out earlier still lead to the same objects.
        db::Query* q = d->lookups.value(name, nullptr);
        if (!q) {
            q = CreateQuery(this, name);
            d->lookups.insert(name, q);
        }
        return q;
    };
    // The order has to match the values {0, 0, 0, -1, -1} passed with it. With both filters at -1
    // the statement lists the users whose U_GRP_ID is null.
    const QStringList userParams{QStringLiteral("U_KEY_ID"), QStringLiteral("U_GRP_ID"), QStringLiteral("M_ID"),
                                 QStringLiteral("FILTER_FM_ID"), QStringLiteral("FILTER_FU_GRP_ID")};
    // The lookups the start-up itself does not read (the login, the last values and the
    // menu form read the periods, own firms and users) may wait for the main window: each
    // opens when first asked for, or with the others once the window is up.
    d->pendingLookups.clear();
    // The stored function may run long after this method has returned, so it holds the query
    // pointer and the opening by value. The query object itself is created right away, even when
    // its opening waits.
    const auto later = [this, &query](const char* dataSource, std::function<void(db::Query&)> open) {
        db::Query* q = query(dataSource);
        auto run = [q, open = std::move(open)] { open(*q); };
        if (d->deferLookups) d->pendingLookups.insert(QString::fromLatin1(dataSource), std::move(run));
        else run();
    };
    later("JurFirmDS", [this](db::Query& q) {
        OpenQuerySql(q, QStringLiteral("SELECT * FROM JUR_FIRM where (1=1)  ORDER BY JF_SNAME COLLATE WIN1251_UA, JF_KEY_ID"), true, {}, {},
                     0, QString(), {}, {});
    });
    later("UsersLookupDS", [this, userParams](db::Query& q) {
        OpenQuerySqlVar(q, QString::fromLatin1(kTd1UsersSql), true, {}, {}, 0, QString(), {0, 0, 0, -1, -1}, userParams);
    });
    later("FirmLookupDS", [this](db::Query& q) {
        SetFirmListLoadTime(QDateTime());
        OpenFirmList(q, core::SettingsList());
    });
    later("DicCountryDS", [this](db::Query& q) {
        OpenQuerySql(q, QStringLiteral("SELECT DC.* FROM DIC_COUNTRY DC  ORDER BY DICC_COUNTRY_UKR COLLATE WIN1251_UA"), true, {}, {}, 0,
                     QString(), {}, {});
        q.fetchAll();
    });
    later("DocKindTovar0VatArticlesDS", [this](db::Query& q) {
        // Takes the rows of DK_GRP 5 and also the row with key 10, which is thus listed whatever
        // its group.
        OpenQuerySqlVar(q,
                        QStringLiteral("SELECT DK.* FROM DOC_KIND DK  WHERE DK.DK_GRP=:DK_GRP OR DK.DK_KEY_ID=:DK_KEY_ID "
                                       "ORDER BY DK_SNAME COLLATE WIN1251_UA, DK_KEY_ID"),
                        true, {}, {}, 10, QStringLiteral("DK_KEY_ID"), {5, 10},
                        {QStringLiteral("DK_GRP"), QStringLiteral("DK_KEY_ID")});
    });
    later("TovarKindDS", [this](db::Query& q) {
        OpenQuerySql(q, QStringLiteral("SELECT TK.* FROM TOVAR_KIND TK  ORDER BY TK_SNAME COLLATE WIN1251_UA, TK_KEY_ID"), true, {}, {}, 0,
                     QString(), {}, {});
    });
    later("TaxDS", [this](db::Query& q) {
        OpenQuerySql(q, QStringLiteral("SELECT * FROM TAX ORDER BY TX_SNAME COLLATE WIN1251_UA, TX_KEY_ID"), true, {}, {}, 0, QString(), {},
                     {});
    });
    later("DpiDS", [this](db::Query& q) {
        OpenQuerySql(q, QStringLiteral("SELECT * FROM D_DPI WHERE (1=1)  ORDER BY DD_NAME_REG COLLATE WIN1251_UA, DD_NAME_RAJ COLLATE WIN1251_UA, DD_NAME_STI COLLATE WIN1251_UA"),
                     true, {}, {}, 0, QString(), {}, {});
    });
    core::ShowStartupStatus(QStringLiteral("Загрузка таблиць: ПЕРІОД"));
    db::Query* periods = query("PeriodDS");
    OpenQuerySql(*periods, QString::fromLatin1(kTd1PeriodsSql), true, {}, {}, CurrentPeriodKey(), QStringLiteral("PD_KEY_ID"), {}, {});
    periods->fetchAll();
    // With the last two parameters at 0 the list is the current own firm plus the undeleted firms
    // of the current period; a change of either key does not reach this list until it is opened
    // again.
    OpenQuerySqlVar(*query("MyFirmDS"), QString::fromLatin1(kTd1MyFirmsSql), true, {}, {}, CurrentMyFirmKey(), QStringLiteral("M_KEY_ID"),
                    {CurrentMyFirmKey(), CurrentPeriodKey(), 0, 0},
                    {QStringLiteral("M_KEY_ID"), QStringLiteral("PD_KEY_ID"), QStringLiteral("JF_KEY_ID"),
                     QStringLiteral("FILTER_FM_KEY_ID")});
    db::Query* users = query("UsersDS");
    OpenQuerySqlVar(*users, QString::fromLatin1(kTd1UsersSql), true, {}, {}, CurrentUserKey(), QStringLiteral("U_KEY_ID"),
                    {0, 0, 0, -1, -1}, userParams);
    users->fetchAll();
}

// Setting an empty handler takes the after-scroll reaction off RQ1, so the handler of the closed
// query is not run for whatever is opened in it next.
void TD1::RQ1AfterClose() { SetAfterScroll(RQ1(), {}); }
