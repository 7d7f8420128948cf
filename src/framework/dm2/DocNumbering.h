#pragma once
// Document numbering: the counters of table DOC_NUM, one per master table, master record
// and numbered document table.
#include <QString>

class QDate;
class TD1;

namespace framework {

// Takes the next number of the triple in session and returns its text (the counter's
// format expanded for today, at most 30 characters). The counter is taken by an atomic
// update inside the write transaction: the session's own when it is running (the number
// then stays reserved until that transaction ends), otherwise one committed at once, so
// a document prepared and then cancelled leaves a gap. Two numbers taken in one write
// transaction, or by two sessions at once, always differ: a take that meets another
// session's take waits for it or tries again, and fails (with the lock-conflict message
// when it has its own write) only when the counter stays held past the write's lock
// time-out. A new counter is created once, under a key of its triple's own.
QString NextDocNumber(TD1& session, const QString& masterTable, int masterId, const QString& docTable,
                      const QString& masterNumber, const QString& defaultFormat, const QDate& today);

} // namespace framework
