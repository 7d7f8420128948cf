#pragma once
// Bringing the database of the predecessor program ("Ведарій Zuv 4") into the current
// period: one old query after another is copied into one new table, every row gets a new
// key from the table's generator, and references between rows are translated through a
// key map built during the run. The whole run is one write transaction: a failure or a
// killed program leaves the database as it was. A row that cannot be copied whole (its key
// shared by another row, a reference to a row that is not there, a required value missing,
// a control character in a text, a value the new table refuses) is left out and named after
// the run, once; one that comes in without a link or a goods line's amount is named apart. A
// goods line keeps the rate its sums were worked out at. The old tables are each read once a
// step, whatever indexes they have.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace db { class Database; }
namespace core { class SettingsList; }

namespace exchange {

class PredecessorImport {
public:
    explicit PredecessorImport(const core::SettingsList& settings);
    ~PredecessorImport();

    // Refuses, when the current user's group may not add rows to every table the run
    // writes, with the message naming those tables and a silent abort.
    static void CheckRights(bool withDocuments);

    // Opens the old database of path for reading. A gbak backup is restored; any other file
    // is read from a private copy in the user's own temporary folder, so that the user's
    // file is never opened for writing. A file that cannot be read or copied, that the
    // engine cannot open, or that is no database of the predecessor is refused with its
    // cause (OK alone) and a silent abort. The copy goes with Close() or this object. Its texts
    // are judged as the file readers judge a file's: read in the code page they were written in
    // (a database of no character set keeps DOS text as its program wrote it), or, where the
    // database mixes pages, refused with the place of the other page's text, before anything
    // is written.
    void Open(const QString& path);
    // The code page the old database's texts were read in, when it is not CP1251 ("CP866");
    // empty otherwise.
    QString TextPage() const;
    db::Database& OldDatabase();
    void Close();
    // Removes the private copies that runs which ended without closing (a killed or crashed
    // program) left in the user's temporary folder: only folders this program marked as a
    // run's, and only when no running process holds them. How many were removed.
    static int RemoveEndedRunsCopies();
    // The same at the program's start, telling the user, when a run had ended so, that nothing
    // of it is left: what it wrote was one transaction, undone, and its copy is removed.
    static void TellOfEndedRuns();

    // An earlier run of the open database: under the same path, or under another one
    // when the database holds what that run copied (its own firms, firms and goods).
    struct EarlierRun {
        QString when;  // dd.MM.yyyy hh:mm; empty: none
        QString path;  // the file of that run
    };
    EarlierRun FindEarlierRun(const QString& sourceName);

    // Copies the directories (steps 1 to 9) and, with documents, the own firms and the
    // documents (steps 10 to 51) from the old database, brings the payments of the copied
    // contracts and invoices up to date, then records the run under sourceName and commits.
    // Raises on any failure after rolling everything back.
    void Run(bool withDocuments, const QString& sourceName);
    void Run(db::Database& oldDatabase, bool withDocuments, const QString& sourceName);

    // One copy step (1 to 51) in a write transaction of its own, references translated through
    // the key map as the steps run before by this object left it.
    void CopyStep(db::Database& oldDatabase, int step);

    // The new column of an old column, or empty text when it is not copied.
    static QString OldToNewName(const QString& oldColumn);

    // Texts cut to their new column's size, as "TABLE.COLUMN — n" lines.
    QStringList CutValues() const;
    // Values the new column's rule refuses (an MFO with a letter), brought as empty, as
    // "TABLE.COLUMN — n (перше: «value»: why)" lines.
    QStringList ClearedValues() const;
    // The rows of the old database that were not written, by kind with their count, each
    // with its old key, its name and why; empty when every row came in.
    QString LeftOutText() const;
    int LeftOutCount() const;
    // The rows that came in without something the old database holds (a statement without the
    // link to its invoice that was left out, a goods line without its price), by kind with their
    // count, each with its old key, its name and what it lacks; empty when none. They are not to
    // be entered again.
    QString IncompleteText() const;
    int IncompleteCount() const;
    // Keeps the end of a run's report (text: what was cut, the rows left out) where the user
    // reads it after the program has ended: a text file in folder, named after the old file
    // and the time ("Імпорт ved.gdb 2024-05-06 14-30 — пропущені записи.txt"), UTF-8 with CR LF line
    // ends, headed by the old file's path, the time and the user. Never replaces a file.
    // Its path; a VedError with the reason when it cannot be written.
    QString SaveReport(const QString& folder, const QString& sourcePath, const QString& text) const;

    // The progress of a run: called after each of its 43 advances with the position.
    using ProgressHook = std::function<void(int position)>;
    static void SetProgressHook(ProgressHook hook);
    // Called before each copy step with its number (tests stop a run there).
    using StepHook = std::function<void(int step)>;
    static void SetStepHook(StepHook hook);

    // The name the run record carries in INI_TBL.
    static const char* const kRunSection;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace exchange
