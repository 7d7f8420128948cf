#pragma once
// Document numbering: the counters of table DOC_NUM, one per master table, master record
// and numbered document table.
#include <QDate>
#include <QString>
#include <optional>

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

// Where the number of a document being saved must not repeat: among the live documents
// (neither deleted nor templates) of its table and of its own firm, which lies in one
// accounting period.
struct NumberScope {
    // Own firm alone; every own firm of its legal entity in its period (the counter of the
    // legal entity numbers them all); every own firm of its period.
    enum class Range { OwnFirm, LegalEntity, Period };
    QString table;             // "SCHET"
    QString kindCaption;       // the kind as the user knows it: "Рахунок"
    QString number;            // as it is to be saved
    int ownKey = 0;            // the document's own key, left out; 0 while it is new
    int myFirm = 0;
    Range range = Range::OwnFirm;
    QDate month;               // valid: only documents dated in its month (numbers begin anew monthly)
    QString condition;         // more of the kind: an SQL condition over the table, or empty
    QString lawNote;           // a sentence on why the law wants the number unique, or empty
    // Rows of the table that are of another kind (a tax invoice's adjustments): an SQL
    // condition over the table and the caption such a row is named by.
    QString otherKindCondition;
    QString otherKindCaption;
};

// A stored document that carries the number.
struct TakenNumber {
    int key = 0;
    QString kindCaption;
    QString number;
    QDate date;
};

// The first document of the scope (by date) that carries the number, trimmed, besides the
// document itself.
std::optional<TakenNumber> FindTakenNumber(TD1& session, const NumberScope& scope);
// Tells which document carries the number (kind, number, date) and asks whether to keep it
// (No is the default); true when the user keeps it.
bool ConfirmTakenNumber(const NumberScope& scope, const TakenNumber& taken);

} // namespace framework
