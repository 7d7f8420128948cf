#pragma once
// Bringing the database of the predecessor program ("Ведарій Zuv 4") into the current
// period: one old query after another is copied into one new table, every row gets a new
// key from the table's generator, and references between rows are translated through a
// key map built during the run. The whole run is one write transaction: a failure or a
// killed program leaves the database as it was.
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

    // Copies the directories (steps 1 to 9) and, with documents, the own firms and the
    // documents (steps 10 to 51) from the attached old database, then records the run
    // under sourceName and commits. Raises on any failure after rolling everything back.
    void Run(db::Database& oldDatabase, bool withDocuments, const QString& sourceName);

    // One copy step (1 to 51) in a write transaction of its own, references translated through
    // the key map as the steps run before by this object left it.
    void CopyStep(db::Database& oldDatabase, int step);

    // The new column of an old column, or empty text when it is not copied.
    static QString OldToNewName(const QString& oldColumn);

    // Texts cut to their new column's size, as "TABLE.COLUMN — n" lines.
    QStringList CutValues() const;

    // When the file was imported before: the date and time of the last run as
    // dd.MM.yyyy hh:mm; empty when never.
    static QString PreviousRun(const QString& sourceName);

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
