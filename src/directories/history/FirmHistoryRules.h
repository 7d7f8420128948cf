#pragma once
// The rules of the contact history that need no window: the statements of the journal,
// its trees and the entry, the filters of the journal, the reminder date, the text kept
// of the person spoken to, and the wizard's write of a new firm, its person and the entry
// in one transaction.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace core { class SettingsList; }
namespace db { class Query; }

namespace firmhistory {

// The journal: an entry by FH_KEY_ID, or the base scope (the firm F_KEY_ID, reminders due
// by FH_TERM_DDATE, entries from FH_DDATEFH_DDATE on) narrowed by the filters. A firm's
// journal (FILTER_FF_KEY_ID 0) keeps to that firm: other firms' due reminders stay out.
extern const QString kJournalSql;
// The type tree of the journal with the entries of the base scope per type.
extern const QString kJournalTypeSql;
// The group tree of the journal and the wizard's groups, with the entries per group and
// its subgroups (of the firm F_KEY_ID, or of all firms with FILTER_FF_KEY_ID -1).
extern const QString kGroupSql;
// The types an entry may take (the node standing for all types left out).
extern const QString kEntryTypeSql;
// The persons of a firm, the main one first.
extern const QString kContactsSql;

inline constexpr const char* kTypeCategory = "FirmHistoryName";
inline constexpr int kContactTextSize = 100;   // FH_CONTACT
inline constexpr int kSubjectSize = 255;       // what the wizard takes of the subject

// The reminder as it is kept: a bare date (midnight) takes the hours and minutes of now.
QDateTime ReminderWithTime(const QDateTime& picked, const QTime& now);
// A reminder on a day before today is refused; any time of today is kept.
bool ReminderInPast(const QDateTime& reminder, const QDate& today);
// A reminder at or before the start of today is overdue (drawn white on red).
bool ReminderOverdue(const QDateTime& reminder, const QDate& today);

// What an entry keeps of a new person: name, phone and mobile phone on three lines, cut
// to the size of FH_CONTACT.
QString NewPersonText(const QString& name, const QString& tel, const QString& mobile);

// The contact-history type whose TP_VALUE_INTEGER is value; 0 for none or no number.
int TypeKeyByValue(const QString& value);

// The filters of the journal as their buttons and values stand.
struct JournalFilter {
    bool byGroup = false;
    int group = 0;
    int type = 0;              // 0: no type chosen
    bool typeIsAll = false;    // the chosen node stands for all types
    bool byTerm = false;
    QDate term;
    bool byDate = false;
    QDate date;
    bool byUser = false;
    int user = 0;
};
// Sets the filter parameters of the journal's statement: a filter is on when its button
// is down and it has a value. A reminder filter that is off leaves no reminder date in the
// base scope either; a reminder is due by the end of the filter's day.
void ApplyJournalFilter(db::Query& query, const JournalFilter& filter);

// What the wizard collected.
struct WizardEntry {
    int firmKey = 0;       // 0: a new firm of firmShort, firmLong
    QString firmShort;
    QString firmLong;
    int personKey = 0;     // 0: a new person of the fields below
    QString personName;
    QString position;
    QString tel;
    QString fax;
    QString mobile;
    QString email;
    QDate date;
    int group = 0;         // 0: none chosen (the journal's first group is given)
    QString subject;
    QDateTime term;        // invalid: none
    int masterUser = 0;
    int type = 0;
};
struct WrittenKeys {
    int firm = 0;
    int person = 0;
    int entry = 0;
};
// The name of the group a contact-history entry gets when the journal has none.
inline constexpr const char* kFirstGroupName = "Загальна";
// Inside the caller's write: the first final group of the journal (by name), or a new one
// of kFirstGroupName when the journal has none. An entry without a group cannot be saved
// again, so none is written without one.
int EntryGroupForNone();

// Writes the new firm, the new person and the entry in one write transaction. A person
// added to an existing firm becomes its main contact only when the firm has none. Every
// key comes from its table's generator, the entry's from the one the entry editor uses;
// an entry without a chosen group gets EntryGroupForNone. Any failure rolls everything
// back and is raised again; nothing is shown.
WrittenKeys WriteWizardEntry(const WizardEntry& entry, const core::SettingsList& settings);

} // namespace firmhistory
