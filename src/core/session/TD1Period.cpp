// The current period, own firm and user of the session, the last values kept between
// sessions, the shared counterparty lookup and the check of the directories.
#include "core/session/TD1.h"
#include "core/session/TD1_p.h"
#include "core/session/Messages.h"
#include "core/session/Profiles.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "core/startup/Progress.h"
#include "core/startup/VEDMainForm.h"
#include "core/startup/VedApplication.h"
#include "platform/Error.h"
#include "platform/db/DbError.h"

#include <QLabel>
#include <QSet>

namespace {
// Keeps the session's current period, own firm, user and start date as fields of one in-memory row
// and makes dependent data follow a change. The setters write a field and post the row; the
// dataset's change signal leads to PFilterDSDataChange, which checks the key against its lookup
// and then reloads what depends on it, writes a replacement key into the same row or asks for a
// login. LoadLastValues restores the keys from the profile and SaveLastValues writes them back.
// The directory checks started from a period or user change fill empty directories with defaults.
// The city, firm and country lists are read independently of that row.
const QString kLastValues = QStringLiteral("Останні значення");
const QString kPeriodId = QStringLiteral("PeriodId");
const QString kMyFirmId = QStringLiteral("MyFirmId");
const QString kUserId = QStringLiteral("UserId");
const QString kDateId = QStringLiteral("DateId");

// A row whose key equals :F_KEY_ID is returned whatever the other conditions say, even when it is
// marked deleted. The group, type and master user conditions are each switched off by passing -1
// in their FILTER_ parameter. The deleted mark has no such switch, so F_IS_DELETED has to be bound
// by the caller.
const char* const kTd1FirmListSql =
    "SELECT F.*, U.*, (SELECT FIRMTOTAL FROM GET_FIRM_TOTAL(F.F_KEY_ID)) as FIRMTOTAL FROM FIRM_VIEW F  LEFT JOIN "
    "USERS U ON U.U_KEY_ID=F.F_MASTER_USER WHERE ( (F.F_KEY_ID=:F_KEY_ID)  OR ((F.F_KEY_ID IN (SELECT TG.TG_MASTER_ID "
    "FROM TBL_GRP TG  WHERE (TG.TG_GRP_ID IN ( SELECT S_ID FROM GET_GRPS(:M_ID)))  AND (TG.TG_MASTER_TABLE='FIRM'))  OR "
    "(:FILTER_FM_ID = -1))  AND ((F.F_TYPE=:F_TYPE) OR (:FILTER_FF_TYPE = -1)) AND "
    "((F.F_MASTER_USER=:F_MASTER_USER) OR (:FILTER_FF_MASTER_USER = -1)) AND (F.F_IS_DELETED=:F_IS_DELETED) ) )  "
    "ORDER BY F_SNAME COLLATE WIN1251_UA";

// Ends without an ORDER BY but with trailing spaces, so a caller can append its own order
// directly. A row of the category counts when it belongs to the given user or to the given period,
// and the row with the given key counts in either case.
const char* const kTd1TypesOfCategorySql =
    "SELECT TP.* FROM TYPES TP  WHERE ( (TP.TP_KEY_ID=:TP_KEY_ID) OR  ((TP.TP_CATEGORY=:TP_CATEGORY) AND  "
    "(TP.TP_VALUE_INTEGER<>-1) AND ((TP.TP_USER_ID=:TP_USER_ID) or (TP.TP_PERIOD_ID=:TP_PERIOD_ID))) )  ";
} // namespace

// Builds the dataset on first use and returns the same one afterwards. It is const so that readers
// can call it, although the first call creates state behind d.
data::MemDataSet& TD1::PFilterCDS() const
{
    if (!d->pfilter) {
        d->pfilter = std::make_unique<data::MemDataSet>();
        d->pfilter->setObjectName(QStringLiteral("PFilterCDS"));
        d->pfilter->setFieldDefs({{kPeriodId, data::FieldKind::Integer},
                                  {kMyFirmId, data::FieldKind::Integer},
                                  {kUserId, data::FieldKind::Integer},
                                  {kDateId, data::FieldKind::Date}});
        d->pfilter->createDataSet();
        // The handler changes the session, hence the cast. The connection is made after d->pfilter
        // is set and its fields exist, so the handler's own call to PFilterCDS finds this dataset
        // instead of building another.
        auto* self = const_cast<TD1*>(this);
        connect(d->pfilter.get(), &data::MemDataSet::dataChanged, self,
                [self](const QString& field) { self->PFilterDSDataChange(field); });
    }
    return *d->pfilter;
}

// The key getters read d->pfilter directly and do not create it. Before the dataset exists they
// give 0, which SaveLastValues treats as no key.
int TD1::CurrentPeriodKey() const { return d->pfilter ? d->pfilter->asInteger(kPeriodId) : 0; }
int TD1::CurrentMyFirmKey() const { return d->pfilter ? d->pfilter->asInteger(kMyFirmId) : 0; }
int TD1::CurrentUserKey() const { return d->pfilter ? d->pfilter->asInteger(kUserId) : 0; }
// Gives an invalid date until the dataset exists, so a caller has to check isValid().
QDate TD1::CurrentStartDate() const { return d->pfilter ? d->pfilter->value(kDateId).toDate() : QDate(); }

namespace {
// Writes one field and leaves the row open for td1PostFilter. When the row is already being
// edited, as during LoadLastValues, the value joins that edit, so several fields can be stored by
// one post.
void td1SetFilterValue(data::MemDataSet& ds, const QString& field, const QVariant& value)
{
    if (ds.state() == data::MemDataSet::State::Browse) {
        // The dataset is meant to hold one row: it is appended on the first write and edited from
        // then on.
        if (ds.isEmpty()) ds.append();
        else ds.edit();
    }
    ds.setValue(field, value);
}
void td1PostFilter(data::MemDataSet& ds)
{
    // Does nothing in Browse state, so it may be called when no edit is open.
    if (ds.state() != data::MemDataSet::State::Browse) ds.post();
}
} // namespace

// A key missing from the open period lookup does not stay if PERIOD has a row: the change handler
// replaces it with an existing one. Whatever the handler has written into the open row by the time
// of the post, such as the firm of the new period, is stored together with the period.
void TD1::SetCurrentPeriod(int periodKey)
{
    td1SetFilterValue(PFilterCDS(), kPeriodId, periodKey);
    td1PostFilter(PFilterCDS());
}

// The firm is checked against the firms loaded for the current period, so set the period first
// when both change.
void TD1::SetCurrentMyFirm(int myFirmKey)
{
    td1SetFilterValue(PFilterCDS(), kMyFirmId, myFirmKey);
    td1PostFilter(PFilterCDS());
}

// An unknown user key leads the change handler to the login, and a refused login ends the program.
void TD1::SetCurrentUser(int userKey)
{
    td1SetFilterValue(PFilterCDS(), kUserId, userKey);
    td1PostFilter(PFilterCDS());
}

// LoadLastValues calls select with the restored key and SaveLastValues calls get. Both test for an
// empty function, so the session also works with no menu registered. Register before
// LoadLastValues if the restored key is to reach the menu.
void TD1::SetMenuKeyAccess(MenuKeyAccess get, MenuKeySelect select)
{
    d->menuKeyGet = std::move(get);
    d->menuKeySelect = std::move(select);
}

// Reacts to the period, firm and user fields; a change of the start date falls through with no
// effect. A replacement key is written back to the field, which brings control here again with a
// key taken from the database.
void TD1::PFilterDSDataChange(const QString& field)
{
    data::MemDataSet& f = PFilterCDS();
    if (field == kPeriodId) {
        db::Query* periods = LookupDataSet(QStringLiteral("PeriodDS"));
        // With the lookup closed there is nothing to check the key against, so it is left as
        // written.
        if (!periods || !periods->isOpen()) return;
        const int key = f.asInteger(kPeriodId);
        // Looks up the key column by itself, so a null result means that no such period is loaded.
        if (!periods->lookup({QStringLiteral("PD_KEY_ID")}, {key}, QStringLiteral("PD_KEY_ID")).isNull()) {
            // Must come before the firm is read: the reload leaves MyFirmDS on the firm that suits
            // the new period, and the next lines take the key from that row.
            ReloadPeriodData();
            db::Query* firms = LookupDataSet(QStringLiteral("MyFirmDS"));
            if (firms && !firms->isEmpty()) td1SetFilterValue(f, kMyFirmId, firms->field(QStringLiteral("M_KEY_ID")).asInteger());
        } else {
            const int first = SelectValue(QStringLiteral("SELECT FIRST 1 PD_KEY_ID FROM PERIOD"), {}, {},
                                          QStringLiteral("PD_KEY_ID"), QMetaType::Int)
                                  .toInt();
            // With key 7 missing and 3 found first, 3 is written and handled in its turn. An empty
            // PERIOD table gives 0 and the key stays. The comparison with key prevents rewriting
            // the same value again and again.
            if (first != 0 && first != key) td1SetFilterValue(f, kPeriodId, first);
        }
    } else if (field == kMyFirmId) {
        db::Query* firms = LookupDataSet(QStringLiteral("MyFirmDS"));
        if (!firms || !firms->isOpen()) return;
        const int key = f.asInteger(kMyFirmId);
        if (!firms->lookup({QStringLiteral("M_KEY_ID")}, {key}, QStringLiteral("M_KEY_ID")).isNull()) {
            // Moves the shared lookup to the chosen firm, because ReloadPeriodData later reads the
            // legal entity from its current row.
            firms->locate(QStringLiteral("M_KEY_ID"), key);
            ShowPeriodInStatusBar();
        } else {
            // The search is limited to the current period, so the replacement cannot be a firm of
            // another one.
            const int first = SelectValue(QStringLiteral("SELECT FIRST 1 M_KEY_ID FROM MY_FIRM WHERE M_PERIOD_ID = :PD_KEY_ID"),
                                          {QStringLiteral("PD_KEY_ID")}, {f.asInteger(kPeriodId)},
                                          QStringLiteral("M_KEY_ID"), QMetaType::Int)
                                  .toInt();
            // A replacement refreshes the status bar through its own change. Without one the bar
            // is refreshed here, so that it reflects the key now held.
            if (first != 0 && first != key) td1SetFilterValue(f, kMyFirmId, first);
            else ShowPeriodInStatusBar();
        }
    } else if (field == kUserId) {
        db::Query* users = LookupDataSet(QStringLiteral("UsersDS"));
        if (!users || !users->isOpen()) return;
        const int key = f.asInteger(kUserId);
        if (!users->lookup({QStringLiteral("U_KEY_ID")}, {key}, QStringLiteral("U_KEY_ID")).isNull()) {
            ApplyUserStartDate();
        } else if (SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM USERS"), {}, {}, QStringLiteral("N"),
                               QMetaType::Int)
                       .toInt() > 0) {
            // Users exist but not this one, so somebody has to log in before the session can go
            // on.
            core::SettingsList empty;
            if (!LoginUser(empty)) TVedApplication::Terminate();
        } else {
            core::messageDlg(QStringLiteral("Жодного користувача не знайдено. Створено адміністратора за умовчанням. "
                                            "Перезапустіть програму"),
                             core::MsgKind::Error, core::mbOK);
        }
    }
}

// Expects the new period to be in the filter row already. Reopens the own firms for it, places the
// lookup on a fitting firm and has the directories of the period checked.
void TD1::ReloadPeriodData()
{
    db::Query* firms = LookupDataSet(QStringLiteral("MyFirmDS"));
    const int period = PFilterCDS().asInteger(kPeriodId);
    if (firms) {
        // Read before the reopen replaces the rows. With legal entity 12 current in period 3, a
        // change to period 4 looks for entity 12 in period 4 and, failing that, for the first
        // loaded firm of period 4. With no current firm the entity is 0.
        const int jur = firms->isOpen() && !firms->isEmpty() ? firms->field(QStringLiteral("M_JUR_ID")).asInteger() : 0;
        SetParamValue(*firms, QStringLiteral("PD_KEY_ID"), period);
        ReopenAndLocate(QStringLiteral("M_JUR_ID"), jur, true, firms);
        firms->fetchAll();
        // The own firm of the same legal entity, else the first of the period.
        if (!firms->locate({QStringLiteral("M_JUR_ID"), QStringLiteral("M_PERIOD_ID")}, {jur, period}))
            firms->locate(QStringLiteral("M_PERIOD_ID"), period);
    }
    // During startup the check is queued under a name that carries the period. The period is
    // captured by value, because the current one may have changed by the time the check runs.
    if (d->deferStartChecks)
        d->deferStartCheck(QStringLiteral("directories ") + QString::number(period),
                           [this, period] { CheckDirectoryTables(period); });
    else
        CheckDirectoryTables(period);
}

// Shows the names as "period -> firm". A lookup dataset that is not there leaves its side empty,
// and without a main form nothing is done.
void TD1::ShowPeriodInStatusBar()
{
    if (!VEDMainForm) return;
    QString period, firm;
    if (db::Query* p = LookupDataSet(QStringLiteral("PeriodDS")))
        period = p->lookup({QStringLiteral("PD_KEY_ID")}, {CurrentPeriodKey()}, QStringLiteral("PD_SNAME")).toString();
    if (db::Query* m = LookupDataSet(QStringLiteral("MyFirmDS")))
        firm = m->lookup({QStringLiteral("M_KEY_ID")}, {CurrentMyFirmKey()}, QStringLiteral("M_SNAME")).toString();
    if (QLabel* panel = VEDMainForm->StatusPanel(0)) panel->setText(period + QStringLiteral(" -> ") + firm);
}

// Writes the start date into the filter row without posting it; the post belongs to whoever
// changed the user.
void TD1::ApplyUserStartDate()
{
    core::SettingsList settings;
    const int user = CurrentUserKey();
    LoadUserInterfaceSettings(user, settings);
    QDate start = core::ShortDateFromText(settings.value(QStringLiteral("Інтерфейс: початкова дата відображення")));
    // A missing or unreadable setting becomes day zero of OLE date counting, so that the field
    // still holds a valid date.
    if (!start.isValid()) start = QDate(1899, 12, 30);
    td1SetFilterValue(PFilterCDS(), kDateId, start);
    if (d->deferStartChecks)
        d->deferStartCheck(QStringLiteral("report types ") + QString::number(user), [this, user] { EnsureReportTypes(user); });
    else
        EnsureReportTypes(user);
}

// For callers that need the session restored but not the list of values.
void TD1::LoadLastValues()
{
    core::SettingsList settings;
    LoadLastValues(settings);
}

// Restores the keys in the order period, user, firm. The firm has to follow the period, both
// because its default is searched within that period and because the period's change handler may
// choose a firm itself, which would overwrite a saved one written earlier.
void TD1::LoadLastValues(core::SettingsList& settings)
{
    TDBMemIniFile* ini = ProfileIni();
    const QString menuKey = ini ? ini->ReadString(kLastValues, QStringLiteral("Останній: відкрите меню"), QString()) : QString();
    if (d->menuKeySelect) d->menuKeySelect(menuKey);

    // Zero marks a key that was not reached because of a failure; the settings below then take the
    // current key instead.
    int period = 0, user = 0, firm = 0;
    try {
        data::MemDataSet& f = PFilterCDS();
        // The row is opened once for the three keys, and writes made by the change handler join
        // the same edit.
        if (f.isEmpty()) f.append();
        else f.edit();
        const int firstPeriod = SelectValue(QStringLiteral("SELECT FIRST 1 PD_KEY_ID FROM PERIOD"), {}, {},
                                            QStringLiteral("PD_KEY_ID"), QMetaType::Int)
                                    .toInt();
        // The order of preference is the saved key, the first key in the table, then 1. With
        // nothing saved and 3 found first the result is 3; with an empty table it is 1.
        period = ini ? ini->ReadInteger(kLastValues, QStringLiteral("Останній: період"), firstPeriod ? firstPeriod : 1)
                     : (firstPeriod ? firstPeriod : 1);
        f.setValue(kPeriodId, period);
        const int firstAdmin = SelectValue(QStringLiteral("SELECT FIRST 1 U_KEY_ID FROM USERS WHERE U_ADMIN = -1"), {}, {},
                                           QStringLiteral("U_KEY_ID"), QMetaType::Int)
                                   .toInt();
        user = ini ? ini->ReadInteger(kLastValues, QStringLiteral("Останній: користувач"), firstAdmin ? firstAdmin : 1)
                   : (firstAdmin ? firstAdmin : 1);
        f.setValue(kUserId, user);
        // The period is read back from the row instead of from the local variable, so a
        // replacement made by the change handler is the one that counts.
        const int firstFirm = SelectValue(QStringLiteral("SELECT FIRST 1 M_KEY_ID FROM MY_FIRM WHERE M_PERIOD_ID = :P"),
                                          {QStringLiteral("P")}, {f.asInteger(kPeriodId)}, QStringLiteral("M_KEY_ID"),
                                          QMetaType::Int)
                                  .toInt();
        firm = ini ? ini->ReadInteger(kLastValues, QStringLiteral("Останній: наша фірма"), firstFirm ? firstFirm : 1)
                   : (firstFirm ? firstFirm : 1);
        f.setValue(kMyFirmId, firm);
        f.post();
    } catch (const std::exception&) {
        // The keys keep what was set before the failure.
        if (PFilterCDS().state() != data::MemDataSet::State::Browse) PFilterCDS().post();
    }
    // The caller gets the values as read from the profile. A replacement made by the change
    // handler shows up here only for a key whose local value is 0.
    SetSettingValue(QStringLiteral("Останній: відкрите меню"), menuKey, settings);
    SetSettingValue(QStringLiteral("Останній: період"), QString::number(period ? period : CurrentPeriodKey()), settings);
    SetSettingValue(QStringLiteral("Останній: наша фірма"), QString::number(firm ? firm : CurrentMyFirmKey()), settings);
    SetSettingValue(QStringLiteral("Останній: користувач"), QString::number(user ? user : CurrentUserKey()), settings);
    SetSettingValue(QStringLiteral("Останній: поради показувати"),
                    core::boolSettingText(ini ? ini->ReadBool(kLastValues, QStringLiteral("Останній: поради показувати"), true)
                                              : true),
                    settings);
    SetSettingValue(QStringLiteral("Останній: поради номер"),
                    QString::number(ini ? ini->ReadInteger(kLastValues, QStringLiteral("Останній: поради номер"), 0) : 0),
                    settings);
}

// Writes the current keys and the open menu to the profile, then saves the profiles dataset.
void TD1::SaveLastValues()
{
    TDBMemIniFile* ini = ProfileIni();
    // Tests d->pfilter itself, since PFilterCDS() would create an empty dataset just to find
    // nothing to save.
    if (ini && d->pfilter && !d->pfilter->isEmpty()) {
        // A zero key is skipped, so the value stored earlier survives a session in which none was
        // set.
        if (CurrentPeriodKey()) ini->WriteInteger(kLastValues, QStringLiteral("Останній: період"), CurrentPeriodKey());
        if (CurrentMyFirmKey()) ini->WriteInteger(kLastValues, QStringLiteral("Останній: наша фірма"), CurrentMyFirmKey());
        if (CurrentUserKey()) ini->WriteInteger(kLastValues, QStringLiteral("Останній: користувач"), CurrentUserKey());
        if (d->menuKeyGet) ini->WriteString(kLastValues, QStringLiteral("Останній: відкрите меню"), d->menuKeyGet());
        ini->UpdateFile();
    }
    // Stands outside the condition above, so active profiles are saved even when there are no
    // current keys to write.
    if (d->profiles && d->profiles->isActive()) core::SaveProfiles(*d->profiles);
}

void TD1::LoadCityList()
{
    auto q = NewQuery();
    OpenQuerySql(*q, QStringLiteral("SELECT DISTINCT F_ADDR_CITY FROM FIRM WHERE F_IS_DELETED = 0"), true, {}, {}, 0,
                 QString(), {}, {});
    // Cleared after the query has opened, so a statement that throws leaves the previous list in
    // place.
    d->cityList.clear();
    for (; !q->eof(); q->next())
        if (!q->field(0).isNull()) d->cityList << q->field(0).asString();
}

// Hands out what LoadCityList read last, without a query; the list is empty until then.
void TD1::GetCityList(QStringList& list) const { list = d->cityList; }

// An invalid time makes the next OpenFirmList read the shared lookup again; the current time puts
// that off by ten minutes.
void TD1::SetFirmListLoadTime(const QDateTime& time) { d->firmListLoadTime = time; }

// The time limit applies to the shared FirmLookupDS alone; a caller's own dataset gets the
// statement on each call.
void TD1::OpenFirmList(db::Query& dataset, const core::SettingsList&)
{
    const bool shared = &dataset == LookupDataSet(QStringLiteral("FirmLookupDS"));
    // One moment is used for both the comparison and the new load time. After a load at 10:00:00 a
    // call at 10:10:00 still returns at once, and one at 10:10:01 reads again.
    const QDateTime now = QDateTime::currentDateTime();
    // The largest lookup: read again at most every ten minutes unless asked.
    if (shared && d->firmListLoadTime.isValid() && d->firmListLoadTime.secsTo(now) <= 600) return;
    if (shared) d->firmListLoadTime = now;
    OpenQuerySql(dataset, QString::fromLatin1(kTd1FirmListSql), false, {}, {}, 0, QString(), {}, {});
    SetParamValue(dataset, QStringLiteral("F_IS_DELETED"), 0);
    // Group, type and master user are passed as not filtered, which leaves the list of firms that
    // are not deleted.
    SetFilterParams(dataset, {QStringLiteral("M_ID"), QStringLiteral("F_TYPE"), QStringLiteral("F_MASTER_USER")},
                    {false, false, false}, {QVariant(), QVariant(), QVariant()});
}

void TD1::OpenCountries(db::Query& dataset, const core::SettingsList&)
{
    OpenQuerySql(dataset, QStringLiteral("SELECT DC.* FROM DIC_COUNTRY DC  ORDER BY DICC_COUNTRY_UKR COLLATE WIN1251_UA"), true, {}, {}, 0,
                 QString(), {}, {});
    // Reads the list to its end now instead of row by row while it is being shown.
    dataset.fetchAll();
}

// Fills the directories that hold no rows with defaults, first the general ones, then the type
// categories of period 0 and of the given period. A directory with at least one matching row is
// left as it is.
void TD1::CheckDirectoryTables(int periodKey)
{
    core::SettingsList local;
    ReadLocalSettings(local);
    // The quick-load setting turns the whole check off before any directory is queried.
    if (local.value(QStringLiteral("База даних: швидка загрузка")) == QLatin1String("-1")) return;
    core::ShowStartupStatus(QStringLiteral("Перевірка таблиць: ДОВІДНИКИ"));
    auto q = NewQuery();
    // Which directories hold rows, asked in one statement: each fill below writes only the
    // rows its own check looks at, so the answers read first stay true until their turn.
    // Each condition is the one of the directory's own list query.
    OpenQuerySqlVar(
        *q,
        QStringLiteral(
            "SELECT "
            "(SELECT COUNT(*) FROM RDB$DATABASE WHERE EXISTS (SELECT 1 FROM FIELDS)) AS C_FIELDS, "
            "(SELECT COUNT(*) FROM RDB$DATABASE WHERE EXISTS (SELECT 1 FROM TOVAR_KIND)) AS C_TOVAR_KIND, "
            "(SELECT COUNT(*) FROM RDB$DATABASE WHERE EXISTS (SELECT 1 FROM TAX)) AS C_TAX, "
            "(SELECT COUNT(*) FROM RDB$DATABASE WHERE EXISTS (SELECT 1 FROM DOC_KIND WHERE DK_GRP=5 OR DK_KEY_ID=0)) AS C_DK5, "
            "(SELECT COUNT(*) FROM RDB$DATABASE WHERE EXISTS (SELECT 1 FROM DOC_KIND WHERE DK_GRP=1 OR DK_KEY_ID=0)) AS C_DK1, "
            "(SELECT COUNT(*) FROM RDB$DATABASE WHERE EXISTS (SELECT 1 FROM DOC_KIND WHERE DK_GRP=2 OR DK_KEY_ID=0)) AS C_DK2, "
            "(SELECT COUNT(*) FROM RDB$DATABASE WHERE EXISTS (SELECT 1 FROM DOC_KIND WHERE DK_GRP=3 OR DK_KEY_ID=0)) AS C_DK3, "
            "(SELECT COUNT(*) FROM RDB$DATABASE WHERE EXISTS (SELECT 1 FROM DOC_KIND WHERE DK_GRP=4 OR DK_KEY_ID=0)) AS C_DK4, "
            "(SELECT COUNT(*) FROM RDB$DATABASE WHERE EXISTS (SELECT 1 FROM CAD_ZONE WHERE CZ_KEY_ID=0 OR CZ_LAYOUT_ID=0 "
            "OR CZ_LAYOUT_ID=-1)) AS C_CAD_ZONE, "
            "(SELECT COUNT(*) FROM RDB$DATABASE WHERE EXISTS (SELECT 1 FROM CAD_CONFIG WHERE CC_KEY_ID=0 OR CC_LAYOUT_ID=0 "
            "OR CC_LAYOUT_ID=-1)) AS C_CAD_CONFIG, "
            "(SELECT COUNT(*) FROM RDB$DATABASE WHERE EXISTS (SELECT 1 FROM TYPES TP WHERE TP.TP_KEY_ID=0 OR "
            "(TP.TP_CATEGORY='AccountCard' AND TP.TP_VALUE_INTEGER<>-1 AND (TP.TP_USER_ID=0 OR TP.TP_PERIOD_ID=0)))) "
            "AS C_ACCOUNTS "
            "FROM RDB$DATABASE"),
        true, {}, {}, 0, QString(), {}, {});
    // RDB$DATABASE holds one row, so each count is 1 or 0. The answers are kept by position.
    QList<bool> held;
    for (int i = 0; i < q->fieldCount(); ++i) held << (q->field(i).asInteger() > 0);
    q->close();
    int at = 0;
    // The calls below must follow the column order of the statement: position 0 is FIELDS, 3 to 7
    // are the document kinds, 10 is the accounts. A column added in the middle needs its line at
    // the same place here.
    if (!held.value(at++)) RewriteFieldsTable(local);
    if (!held.value(at++)) FillDefaultTovarKinds();
    if (!held.value(at++)) FillDefaultTaxes();
    // The groups run 5, 1, 2, 3, 4 because the columns C_DK5 to C_DK4 stand in that order.
    for (int group : {5, 1, 2, 3, 4})
        if (!held.value(at++)) FillDefaultDocKinds(group);
    if (!held.value(at++)) FillDefaultCadZones();
    if (!held.value(at++)) FillDefaultCadConfig();
    if (!held.value(at++)) FillDefaultAccounts();
    // These categories are looked for and filled under period 0, whatever the period being
    // checked; those in kOfPeriod are filled for periodKey.
    static const char* const kPeriodZero[] = {"FirmType", "FirmHistoryName", "TaskType", "TaskId", "ZakazReduce", "ActionType"};
    static const char* const kOfPeriod[] = {
        "FormaType", "FormaState", "OfferType", "OfferState", "DogType", "DogState", "PDraftType", "PDraftState",
        "PDraftPrinted", "PDraftExported", "StandType", "StandState", "CadStandType", "CadStandState", "CadIslandType",
        "CadIslandState", "SchetType", "SchetState", "RashodType", "RashodState", "ProektType", "ProektState",
        "ProektCancel", "ProektPriority", "EventType"};
    // The categories that hold rows in period 0 and in this period, read at once.
    OpenQuerySqlVar(*q, QStringLiteral("select TP_CATEGORY, TP_PERIOD_ID from TYPES where TP_PERIOD_ID=0 or "
                                       "TP_PERIOD_ID=:TP_PERIOD_ID group by TP_CATEGORY, TP_PERIOD_ID"),
                    true, {}, {}, 0, QString(), {periodKey}, {QStringLiteral("TP_PERIOD_ID")});
    // Holds pairs of category and period. For period 4, a DogType row under period 0 does not
    // count as DogType of period 4, so that category would still be filled.
    QSet<QPair<QString, int>> present;
    for (; !q->eof(); q->next()) present.insert({q->field(0).asString(), q->field(1).asInteger()});
    q->close();
    const auto fillCategory = [&](const char* category, int period) {
        const QString cat = QString::fromLatin1(category);
        if (!present.contains({cat, period})) FillDefaultTypesOfPeriod(cat, period);
    };
    for (const char* c : kPeriodZero) fillCategory(c, 0);
    for (const char* c : kOfPeriod) fillCategory(c, periodKey);
}

// Gives a user the default report types when the query finds none that apply. Report types kept
// under period 0 also count as found.
void TD1::EnsureReportTypes(int userKey)
{
    core::SettingsList local;
    ReadLocalSettings(local);
    if (local.value(QStringLiteral("База даних: швидка загрузка")) == QLatin1String("-1")) return;
    core::ShowStartupStatus(QStringLiteral("Перевірка таблиць: ДОВІДНИКИ"));
    auto q = NewQuery();
    // Values and names are matched by position: key 0, category ReportType, the user, period 0.
    OpenQuerySqlVar(*q, QString::fromLatin1(kTd1TypesOfCategorySql) + QStringLiteral("ORDER BY TP_PARENT_ID, TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID"),
                    true, {}, {}, 0, QString(), {0, QStringLiteral("ReportType"), userKey, 0},
                    {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_USER_ID"),
                     QStringLiteral("TP_PERIOD_ID")});
    if (q->isEmpty()) FillDefaultTypesOfUser(QStringLiteral("ReportType"), userKey);
}
