/*
 * Holds the statements of the contact history and the steps that fill and write them. The
 * statements share one convention: a FILTER_ parameter of -1 switches its condition off and 0
 * leaves it in force, and ApplyJournalFilter sets these switches from the state of the buttons.
 * The reminder and text functions work on their arguments alone, while the type lookup, the group
 * choice and the wizard's write go through the shared D1. WriteWizardEntry opens the write
 * transaction, and EntryGroupForNone runs inside it, so a group created there belongs to the same
 * write as the entry.
 */
#include "directories/history/FirmHistoryRules.h"

#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/db/Query.h"

#include <QTime>
#include <QVariant>

namespace firmhistory {

// The FH_KEY_ID branch stands outside the filters, so the entry of that key is returned whatever
// they say. FH_DDATEFH_DDATE is the start date of the base scope and FH_DDATE that of the date
// filter; they are separate parameters and may differ. The left joins keep entries that have no
// firm, person, user, type or group.
const QString kJournalSql = QStringLiteral(
    "SELECT FH.*, F.*, FC.*, U.*, G.*, TP1.TP_SNAME AS FH_TYPETP_SNAME FROM FIRM_HIS FH  LEFT JOIN FIRM F ON "
    "(F.F_KEY_ID=FH.FH_F_ID)  LEFT JOIN FIRM_CONTACT FC ON (FC.FC_KEY_ID=FH.FH_CONTACT_ID)  LEFT JOIN USERS U ON "
    "(U.U_KEY_ID=FH.FH_MASTER_USER)  LEFT JOIN TYPES TP1 ON (TP1.TP_KEY_ID=FH.FH_TYPE)  LEFT JOIN GRP G ON "
    "(G.G_KEY_ID=FH.FH_GRP_ID)  WHERE  (FH_KEY_ID=:FH_KEY_ID)  OR ( ((FH_F_ID=:F_KEY_ID) or  "
    "(FH_TERM_DDATE<=:FH_TERM_DDATE) or  (FH_DDATE>=:FH_DDATEFH_DDATE))  and ((FH_F_ID=:F_KEY_ID) OR "
    "(:FILTER_FF_KEY_ID = -1))  and ((FH_GRP_ID IN (SELECT S_ID FROM GET_GRPS(:M_ID)))  OR (:FILTER_FM_ID = -1)) AND "
    "((FH_TYPE=:FH_TYPE) OR (:FILTER_FFH_TYPE = -1)) AND ((FH_DDATE>=:FH_DDATE) OR (:FILTER_FFH_DDATE = -1)) AND "
    "((FH_TERM_DDATE<=:FH_TERM_DDATE) OR (:FILTER_FFH_TERM_DDATE = -1)) AND ((FH_MASTER_USER=:FH_MASTER_USER) OR "
    "(:FILTER_FFH_MASTER_USER = -1)) )  ORDER BY FH_DDATE DESC , FH_KEY_ID DESC ");

// A type with TP_VALUE_INTEGER -1 counts the entries of every type in the scope. The counts follow
// the base scope and the firm switch, not the group, user or date filters, so they can exceed the
// rows the journal shows.
const QString kJournalTypeSql = QStringLiteral(
    "SELECT TP.* , (SELECT COUNT(PK.FH_KEY_ID) FROM FIRM_HIS PK  WHERE ((PK.FH_TYPE=TP.TP_KEY_ID) or "
    "(TP.TP_VALUE_INTEGER=-1))  AND  ((FH_F_ID=:F_KEY_ID) or  (FH_TERM_DDATE<=:FH_TERM_DDATE) or  "
    "(FH_DDATE>=:FH_DDATEFH_DDATE)) AND ((FH_F_ID=:F_KEY_ID) OR (:FILTER_FF_KEY_ID = -1)) ) AS TP_FIRM_HISTORY_TYPE_N "
    "FROM TYPES TP  WHERE (TP.TP_KEY_ID=:TP_KEY_ID)  OR  ((TP.TP_CATEGORY=:TP_CATEGORY) AND  "
    "(TP.TP_PERIOD_ID=:TP_PERIOD_ID))  ORDER BY TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID");

// COUNT takes FH_KEY_ID and not *, because the left join gives a row of nulls for a group without
// entries, and such a group must count 0.
const QString kGroupSql = QStringLiteral(
    " SELECT G.*, TG.*, (SELECT COUNT(FH.FH_KEY_ID) FROM GET_GRPS (G.G_KEY_ID) GS  LEFT JOIN FIRM_HIS FH ON "
    "(FH.FH_GRP_ID= GS.S_ID) WHERE  ((FH_F_ID=:F_KEY_ID) OR (:FILTER_FF_KEY_ID = -1))) AS TG_FIRM_HISTORY_GRP_N FROM "
    "GRP G  LEFT JOIN TBL_GRP TG  ON TG.TG_GRP_ID=G.G_KEY_ID and TG.TG_MASTER_TABLE='GRP' WHERE "
    "(((G.G_PERIOD_ID=:G_PERIOD_ID) OR (G.G_MF_ID=:G_MF_ID))  AND (G.G_MASTER_TABLE=:G_MASTER_TABLE))  ORDER BY "
    "G_SNAME COLLATE WIN1251_UA, G_KEY_ID");

// The TP_KEY_ID branch keeps a type already chosen in the list even when its category, user or
// period would leave it out.
const QString kEntryTypeSql = QStringLiteral(
    "SELECT TP.* FROM TYPES TP  WHERE ( (TP.TP_KEY_ID=:TP_KEY_ID) OR  ((TP.TP_CATEGORY=:TP_CATEGORY) AND  "
    "(TP.TP_VALUE_INTEGER<>-1) AND ((TP.TP_USER_ID=:TP_USER_ID) or (TP.TP_PERIOD_ID=:TP_PERIOD_ID))) )  ORDER BY "
    "TP_PARENT_ID, TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID");

// The main person is marked -1 and the others 0, so the ascending order puts the main one first.
const QString kContactsSql = QStringLiteral(
    "SELECT * FROM FIRM_CONTACT WHERE (FC_KEY_ID=:FC_KEY_ID)  or (FC_F_ID=:F_KEY_ID)  ORDER BY FC_MAIN_CONTACT, "
    "FC_CONTACT COLLATE WIN1251_UA, FC_KEY_ID");

QDateTime ReminderWithTime(const QDateTime& picked, const QTime& now)
{
    // Midnight is read as "no time picked", so a reminder meant for 00:00 gets the current time
    // too. An invalid date comes back unchanged.
    if (!picked.isValid() || picked.time() != QTime(0, 0)) return picked;
    // Seconds are dropped: a bare 5 March picked at 14:37:52 becomes 5 March 14:37.
    return QDateTime(picked.date(), QTime(now.hour(), now.minute()));
}

bool ReminderInPast(const QDateTime& reminder, const QDate& today)
{
    // Days are compared, not times: at 15:00 a reminder for 09:00 of the same day is still
    // accepted.
    return reminder.isValid() && reminder.date() < today;
}

bool ReminderOverdue(const QDateTime& reminder, const QDate& today)
{
    // Today at 00:00 counts as overdue although ReminderInPast accepts it; today at 00:01 does
    // not.
    return reminder.isValid() && reminder <= today.startOfDay();
}

QString NewPersonText(const QString& name, const QString& tel, const QString& mobile)
{
    // Empty parts keep their line breaks, and each break takes two of the 100 characters: after a
    // name of 90, only 8 characters of the phone remain.
    return (name + QStringLiteral("\r\n") + tel + QStringLiteral("\r\n") + mobile).left(kContactTextSize);
}

int TypeKeyByValue(const QString& value)
{
    bool number = false;
    const int wanted = value.trimmed().toInt(&number);
    // Text that is empty or not a whole number ends here, as does a call before D1 is set.
    if (!number || !D1) return 0;
    // Several types may share a value; the lowest period, then the lowest key, decides.
    return D1->SelectValue(QStringLiteral("SELECT FIRST 1 TP_KEY_ID FROM TYPES WHERE TP_CATEGORY=:C AND "
                                          "TP_VALUE_INTEGER=:V ORDER BY TP_PERIOD_ID, TP_KEY_ID"),
                           {QStringLiteral("C"), QStringLiteral("V")}, {QString::fromLatin1(kTypeCategory), wanted},
                           QStringLiteral("TP_KEY_ID"), QMetaType::Int)
        .toInt();
}

void ApplyJournalFilter(db::Query& query, const JournalFilter& f)
{
    // Names the statement lacks are skipped, so one filter can be applied to statements with
    // different parameters.
    const auto set = [&query](const char* name, const QVariant& value) {
        const QString n = QString::fromLatin1(name);
        if (!query.hasParam(n)) return;
        if (value.isNull()) query.setParamNull(n);
        else query.setParam(n, value);
    };
    const auto filter = [&](const char* sw, const char* name, bool on, const QVariant& value) {
        set(sw, on ? 0 : -1);
        // A filter that is off leaves its old value in place; the switch of -1 already makes the
        // condition true.
        if (on) set(name, value);
    };
    filter("FILTER_FM_ID", "M_ID", f.byGroup && f.group > 0, f.group);
    // The test is for non-zero, not for above zero, because type keys can be negative.
    filter("FILTER_FFH_TYPE", "FH_TYPE", f.type != 0 && !f.typeIsAll, f.type);
    filter("FILTER_FFH_DDATE", "FH_DDATE", f.byDate && f.date.isValid(), f.date.startOfDay());
    filter("FILTER_FFH_MASTER_USER", "FH_MASTER_USER", f.byUser && f.user > 0, f.user);
    // The reminder filter bypasses the helper because its value must be cleared when off: a
    // comparison with null is not true, so the base scope then gains no rows from it. F_KEY_ID is
    // read back from the query below, so the caller must set it before this call.
    const bool byTerm = f.byTerm && f.term.isValid();
    set("FILTER_FFH_TERM_DDATE", byTerm ? 0 : -1);
    // The reminder date also widens the base scope: switched off, it widens nothing.
    set("FH_TERM_DDATE", byTerm ? QVariant(QDateTime(f.term, QTime(23, 59, 59, 999))) : QVariant());
    // A firm's journal keeps to that firm.
    const int firm = query.hasParam(QStringLiteral("F_KEY_ID")) ? query.param(QStringLiteral("F_KEY_ID")).toInt() : 0;
    set("FILTER_FF_KEY_ID", firm > 0 ? 0 : -1);
}

int EntryGroupForNone()
{
    auto q = D1->NewWriteQuery();
    // Groups that stand as TG_MASTER_ID of another are passed over, which leaves those without
    // subgroups.
    q->setSql(QStringLiteral("SELECT FIRST 1 G.G_KEY_ID FROM GRP G WHERE G.G_MASTER_TABLE='FIRM_HIS' AND "
                             "G.G_PERIOD_ID=0 AND NOT EXISTS (SELECT 1 FROM TBL_GRP TG WHERE TG.TG_MASTER_TABLE='GRP' "
                             "AND TG.TG_MASTER_ID=G.G_KEY_ID) ORDER BY G.G_SNAME COLLATE WIN1251_UA, G.G_KEY_ID"));
    q->open();
    const int found = q->isEmpty() ? 0 : q->field(0).asInteger();
    q->close();
    if (found > 0) return found;
    const int group = D1->GetGeneratorValue(QStringLiteral("GRP_KEY_GEN"), true);
    // The new row meets the conditions of the search above, so the next call finds it and adds no
    // second group.
    D1->InsertRecord(QStringLiteral("GRP"),
                     {QStringLiteral("G_KEY_ID"), QStringLiteral("G_PERIOD_ID"), QStringLiteral("G_MASTER_TABLE"),
                      QStringLiteral("G_SNAME")},
                     {group, 0, QStringLiteral("FIRM_HIS"), QString::fromUtf8(kFirstGroupName)}, false);
    return group;
}

WrittenKeys WriteWizardEntry(const WizardEntry& e, const core::SettingsList& settings)
{
    WrittenKeys keys;
    keys.firm = e.firmKey;
    keys.person = e.personKey;
    const QString userName = D1->GetCurrentUserName(settings);
    QString personText;
    if (keys.person > 0)
        personText = D1->LookupField(QStringLiteral("FIRM_CONTACT"), {QStringLiteral("FC_KEY_ID")}, {keys.person},
                                     QStringLiteral("FC_FULL"), false);
    const auto orNull = [](int key) { return key > 0 ? QVariant(key) : QVariant(); };
    // Supplied types carry negative keys.
    const QVariant type = e.type != 0 ? QVariant(e.type) : QVariant();
    D1->StartWrite();
    try {
        // Remembered now, because keys.firm is overwritten below and both the main contact check
        // and the firm list reset depend on it.
        const bool newFirm = keys.firm <= 0;
        if (newFirm) {
            keys.firm = D1->GetGeneratorValue(QStringLiteral("FIRM_KEY_GEN"), true);
            D1->InsertRecord(QStringLiteral("FIRM"),
                             {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_LNAME"),
                              QStringLiteral("F_MASTER_USER")},
                             {keys.firm, e.firmShort, e.firmLong, orNull(e.masterUser)}, false);
        }
        if (keys.person <= 0) {
            // A firm keeps one main contact: the new person is it only where there is none.
            int mainContacts = 0;
            // A firm created a moment ago has no persons, so the count stays 0 and its first
            // person becomes the main one.
            if (!newFirm) {
                auto q = D1->NewWriteQuery();
                q->setSql(QStringLiteral("SELECT COUNT(*) FROM FIRM_CONTACT WHERE FC_F_ID=:F AND FC_MAIN_CONTACT=-1"));
                q->setParam(QStringLiteral("F"), keys.firm);
                q->open();
                mainContacts = q->isEmpty() ? 0 : q->field(0).asInteger();
                q->close();
            }
            keys.person = D1->GetGeneratorValue(QStringLiteral("FCONTACT_KEY_GEN"), true);
            D1->InsertRecord(QStringLiteral("FIRM_CONTACT"),
                             {QStringLiteral("FC_KEY_ID"), QStringLiteral("FC_F_ID"), QStringLiteral("FC_CONTACT"),
                              QStringLiteral("FC_TEL"), QStringLiteral("FC_FAX"), QStringLiteral("FC_MOBILE"),
                              QStringLiteral("FC_EMAIL"), QStringLiteral("FC_POSITION"), QStringLiteral("FC_MAIN_CONTACT")},
                             {keys.person, keys.firm, e.personName, e.tel, e.fax, e.mobile, e.email, e.position,
                              mainContacts == 0 ? -1 : 0},
                             false);
            personText = NewPersonText(e.personName, e.tel, e.mobile);
        }
        // Settled before the entry's insert, which needs the key, and inside the transaction, so a
        // failed entry takes a newly made group back with it.
        const int group = e.group > 0 ? e.group : EntryGroupForNone();
        // The same generator as the entry editor's save, so both ways share one sequence.
        keys.entry = D1->GetGeneratorValue(QStringLiteral("FHIS_KEY_GEN"), true);
        // The person and user are stored as text beside their keys. The text of an existing person
        // comes from FC_FULL and may be longer than the column, hence the cut here.
        D1->InsertRecord(QStringLiteral("FIRM_HIS"),
                         {QStringLiteral("FH_KEY_ID"), QStringLiteral("FH_TYPE"), QStringLiteral("FH_MASTER_USER"),
                          QStringLiteral("FH_F_ID"), QStringLiteral("FH_CONTACT_ID"), QStringLiteral("FH_GRP_ID"),
                          QStringLiteral("FH_DDATE"), QStringLiteral("FH_TERM_DDATE"), QStringLiteral("FH_SUBJECT"),
                          QStringLiteral("FH_TEXT"), QStringLiteral("FH_CONTACT"), QStringLiteral("FH_USERNAME")},
                         {keys.entry, type, orNull(e.masterUser), keys.firm, keys.person, group,
                          e.date.isValid() ? QVariant(e.date.startOfDay()) : QVariant(),
                          e.term.isValid() ? QVariant(e.term) : QVariant(), e.subject, QString(),
                          personText.left(kContactTextSize), userName},
                         false);
        D1->CommitWrite();
        // The shared counterparty lookup learns of the new firm at its next use.
        if (newFirm) D1->SetFirmListLoadTime(QDateTime());
    } catch (...) {
        D1->RollbackWrite();
        // Raised again after the rollback, so the caller receives the error and no keys of rows
        // that were not kept.
        throw;
    }
    return keys;
}

} // namespace firmhistory
