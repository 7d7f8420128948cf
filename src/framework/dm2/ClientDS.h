#pragma once
// The edit session of one record: the master row and up to nine detail tables are read
// into in-memory datasets, edited there through bound controls, and written back by
// generated statements inside the caller's write transaction.
#include "platform/db/dbfwd.h"
#include <QList>
#include <QObject>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
namespace data { class MemDataSet; }

using TStr1Array = QStringList;
using TStr2Array = QList<QStringList>;

class TClientDS : public QObject {
    Q_OBJECT
public:
    // Sender, the dataset whose row is written, the row's key.
    using TClientNotifyEvent = std::function<void(TClientDS& sender, data::MemDataSet& dataSet, int keyId)>;

    explicit TClientDS(QObject* owner);
    ~TClientDS() override;

    // Detail tables of the open session; -1 while nothing is open.
    int ChildCount() const { return m_childCount; }
    Qt::CursorShape BusyCursor = Qt::BusyCursor;
    TClientNotifyEvent BeforeWrite;
    TClientNotifyEvent AfterWrite;
    // Asks and reports nothing while writing.
    bool SilentMode = false;

    // Table i: 0 the master, 1 … ChildCount the details. Null for a table whose SQL was empty.
    data::MemDataSet* ClientDataSet(int index) const;
    db::Query* TableQuery(int index) const;

    // The master SELECT, then every non-empty detail SELECT in argument order.
    static TStr1Array MakeSqlList(const QString& master, const QString& detail1 = {}, const QString& detail2 = {},
                                  const QString& detail3 = {}, const QString& detail4 = {},
                                  const QString& detail5 = {}, const QString& detail6 = {},
                                  const QString& detail7 = {}, const QString& detail8 = {},
                                  const QString& detail9 = {});
    // One row per table, each a copy of its array (parameter names or their values).
    static TStr2Array MakeRows1(const QStringList& r1);
    static TStr2Array MakeRows2(const QStringList& r1, const QStringList& r2);
    static TStr2Array MakeRows3(const QStringList& r1, const QStringList& r2, const QStringList& r3);
    static TStr2Array MakeRows4(const QStringList& r1, const QStringList& r2, const QStringList& r3,
                                const QStringList& r4);
    static TStr2Array MakeRows5(const QStringList& r1, const QStringList& r2, const QStringList& r3,
                                const QStringList& r4, const QStringList& r5);
    static TStr2Array MakeRows6(const QStringList& r1, const QStringList& r2, const QStringList& r3,
                                const QStringList& r4, const QStringList& r5, const QStringList& r6);
    static TStr2Array MakeRows7(const QStringList& r1, const QStringList& r2, const QStringList& r3,
                                const QStringList& r4, const QStringList& r5, const QStringList& r6,
                                const QStringList& r7);

    // Opens as many tables as the shortest of the three lists gives.
    void OpenTables(db::Database& database, db::Transaction& transaction, const TStr1Array& sqlList,
                    const TStr2Array& paramNames, const TStr2Array& paramValues,
                    const QString& readOnlyListColumn = QString());
    void ReopenTables(const TStr2Array& paramNames, const TStr2Array& paramValues);
    void LoadData();
    // Empties every table, last first: an open session becomes a blank one for a new record.
    void EmptyTables();
    static void CopyStructure(db::Query& query, data::MemDataSet& dataSet);
    // The display and edit formats and alignment the lists give the fields (amounts with two
    // to five decimals, flags as "+"), set on the dataset's field definitions.
    static void ApplyFieldFormats(data::MemDataSet& dataSet);
    // Posts pending edits first, so a half-typed field counts. Raises the field's error when
    // a typed text is no value of its field.
    bool HasChanges();
    // Whether anything is unsaved, asked without failing: a typed text that does not go
    // into its field (a date that does not exist) counts as a change and stays in its
    // control. Closing an editor asks this, so no typed text keeps it from closing.
    bool HasUnsavedChanges();
    // Puts what the controls hold into the sets; false, after the field's message, when a
    // typed text is no value of its field (the text stays in its control to be mended).
    bool CommitTyped();
    // CommitTyped, then whether the database can hold every text of the sets: a character it
    // cannot (past the form in which WIN1251 keeps a character) is told once, the field named
    // by its caption on the form, the one the user typed in before one the program made of
    // it; its control takes the focus and every text stays as typed. Then the dates this
    // session put into the sets: a year outside those of documents is refused, naming its
    // field, and a due date before the record's own date is asked about. Saves ask this.
    bool CommitTypedForSave();
    // Whether every text the user put into a line field since the program last marked the
    // state (all texts without a mark) has its words in one alphabet: the first word that
    // mixes Cyrillic and Latin letters ("купiвлi") is told with its field and letter and
    // the user asked whether it is to be written so; No (false) focuses the field.
    bool ConfirmOneAlphabetWords();
    // A field whose typed text never reaches the database as it is (a password, stored as
    // its hash): any character may be typed in it.
    void AllowAnyCharacterIn(const QString& field) { m_anyCharacter.insert(field); }
    // The record as the program made it ready for the user (a new record's defaults and
    // what the editor derived when it showed it): until the user changes something, the
    // record counts as unchanged, whatever the program filled in.
    void MarkProgramState();
    bool HasProgramState() const;
    // Whether closing has anything of the user's to ask about: unsaved changes that
    // differ from the marked state (typed text included; a text that is no value of its
    // field always counts). Without a mark, HasUnsavedChanges.
    bool HasUserChanges();

    // Writes the master row (key 0: a new record, whose key comes back in key). False
    // after the unique-value message, or the answer No to the concurrent-change question
    // or to saving again a record another user deleted; database errors are raised.
    // The question about a concurrent change comes whenever the stored row's change time
    // or user is not what this session read or last saved. A record read from the
    // database that is gone is saved, when the user agrees, as a new record under a new
    // key (written back into the master row too); one this session wrote in a save that
    // did not commit is written again under its key. The master row and the detail rows
    // count as unchanged once the write transaction commits.
    bool WriteMaster(const QString& userName, int extraValue, const QString& generator,
                     const QString& extraParam, const QString& userColumn, const QString& keyColumn,
                     const QString& changeDateColumn, const QString& table, const QStringList& uniqueColumns,
                     const QString& uniqueText, db::Query& writeQuery, db::Query& auxQuery,
                     data::MemDataSet& master, int& key);
    // Writes one detail table of the master: the rows the user removed are deleted, the
    // rows added or changed since the last committed save are inserted or updated, and
    // rows not touched here keep what another user may have saved meanwhile. After
    // WriteMaster wrote the record as new every row is written (under new keys when the
    // record got a new key). The keys of inserted rows go back into the dataset.
    bool WriteDetail(int masterKey, const QString& masterTableValue, const QString& masterTableColumn,
                     data::MemDataSet& detail, const QString& masterKeyColumn, const QString& keyColumn,
                     const QString& table, db::Query& auxQuery, db::Query& writeQuery,
                     const QStringList& extraNames, const QStringList& extraValues,
                     const QString& generator = QString());

    // Whether the last WriteMaster found the stored record changed since this session read
    // or last saved it (by another user, or by this one in another window).
    bool RecordChangedMeanwhile() const { return m_changedMeanwhile; }
    // The rows the detail's table holds for the master once WriteDetail has written the
    // detail with the same arguments: what is stored (another user's rows and values
    // included), less the rows this session removed, with the rows it added and changed;
    // in the detail's fields, read through auxQuery (inside the write transaction). Before
    // that write it tells what the write will leave, after it what is there.
    QList<QVariantList> StoredDetailRows(int masterKey, const QString& masterTableValue,
                                         const QString& masterTableColumn, const data::MemDataSet& detail,
                                         const QString& masterKeyColumn, const QString& keyColumn,
                                         const QString& table, db::Query& auxQuery);
    // Inside WriteMaster, from BeforeWrite, when the record changed meanwhile: count runs
    // while the detail holds the rows StoredDetailRows gives (with the same arguments), so
    // what it puts into the master (totals, VAT, texts of the lines) is counted over the
    // lines as the write will store them, another user's with this session's. What count
    // changes in those lines (their amounts at the master's rates) comes back into the
    // detail as changed rows, so WriteDetail stores them too; the detail keeps its own rows
    // and changes otherwise.
    void CountOverStoredDetail(int masterKey, const QString& masterTableValue, const QString& masterTableColumn,
                               data::MemDataSet& detail, const QString& masterKeyColumn, const QString& keyColumn,
                               const QString& table, db::Query& auxQuery, const std::function<void()>& count);
    // After WriteDetail: the detail takes the rows stored for the master as unchanged rows,
    // so it shows what was written with what another user saved; when the write
    // transaction rolls back, the detail gets its own rows and changes back.
    void AdoptStoredDetail(int masterKey, const QString& masterTableValue, const QString& masterTableColumn,
                           data::MemDataSet& detail, const QString& masterKeyColumn, const QString& keyColumn,
                           const QString& table, db::Query& auxQuery);

private:
    // The dates part of CommitTypedForSave.
    bool DatesAccepted(QWidget* window);
    // A column's name as the window shows it (the caption of its control, else of the
    // column), with the control that edits it.
    QString FieldCaptionOn(QWidget* window, const QString& column, QWidget** control) const;
    // StoredDetailRows; origins, when given, gets for each row the detail's row it stands
    // for, or -1 for a row only the table holds.
    QList<QVariantList> StoredRowsOf(int masterKey, const QString& masterTableValue, const QString& masterTableColumn,
                                     const data::MemDataSet& detail, const QString& masterKeyColumn,
                                     const QString& keyColumn, const QString& table, db::Query& auxQuery,
                                     QList<int>* origins);
    void FreeTables();
    // The values of every row of every table, the row in edit as edited, and the count of
    // deleted rows of each.
    QList<QList<QVariantList>> ProgramStateRows() const;
    void ApplyReadOnlyColumns(data::MemDataSet& dataSet);
    void SetEditLengthLimits();
    void RememberLoadedKeys();
    void RememberLoadedMaster();
    // Once the write transaction commits, the dataset counts as unchanged and after()
    // runs; nothing happens after a rollback or when the session was loaded again.
    void WhenCommitted(db::Transaction& transaction, data::MemDataSet& dataSet, std::function<void()> after = {});

    QObject* m_owner;
    int m_childCount = -1;
    QString m_readOnlyListColumn;
    std::vector<std::unique_ptr<db::Query>> m_queries;
    QList<data::MemDataSet*> m_dataSets;
    QSet<QString> m_anyCharacter;
    // What the database holds of this session: per detail dataset and integer column
    // (upper case), the values loaded or written; the key column's set tells which rows
    // the user removed.
    QHash<const data::MemDataSet*, QHash<QString, QSet<int>>> m_storedKeys;
    // Per detail dataset read by a statement of every column of one table and nothing
    // else: that table (upper case) and its columns, so a save need not ask again.
    QHash<const data::MemDataSet*, QPair<QString, QStringList>> m_tableColumns;
    // What the database holds of the master record as this session knows it: the row as
    // read, then the key, change time and user of each save that committed (upper-case
    // column names). Empty while the record is not in the database.
    QHash<QString, QVariant> m_storedMaster;
    // The record WriteMaster last wrote whole (inserted): its details are written whole
    // too, as new rows when it got a new key. 0 after an ordinary update.
    int m_wholeRecordKey = 0;
    bool m_detailsAsNew = false;
    bool m_changedMeanwhile = false;
    // Details whose lines CountOverStoredDetail counted in the running write; it gives
    // their rows back when the write does not commit.
    QSet<const data::MemDataSet*> m_countedInWrite;
    // The values of every row of every table when MarkProgramState ran, and the deletions
    // then; valid for the load it was taken in.
    QList<QList<QVariantList>> m_programState;
    quint64 m_programStateGeneration = 0;
    bool m_programStateMarked = false;
    // Grows with every load, so a commit that ends after the session changed records
    // touches nothing.
    quint64 m_generation = 0;
};

// The table a "SELECT * FROM table …" or "SELECT alias.* FROM table alias …" reads every
// column of, and nothing else (upper case); empty for any other statement.
QString WholeTableOfSelect(const QString& sql);

// A document's goods lines (DOC_TOVAR rows of its table and key) in the session's write,
// as CountOverStoredDetail and AdoptStoredDetail do them, through a query of their own on
// the write transaction.
void CountOverStoredGoods(TClientDS& session, int key, const QString& docTable, data::MemDataSet& goods,
                          const std::function<void()>& count);
void AdoptStoredGoods(TClientDS& session, int key, const QString& docTable, data::MemDataSet& goods);

// Empties the dataset and drops its structure.
void ClearClientDataSet(data::MemDataSet& dataSet);
// Replaces the target's rows by the source's, by position; the copy counts as unchanged.
void CopyDataSetRows(db::Query& source, data::MemDataSet& target);
void CopyDataSetRows(const data::MemDataSet& source, data::MemDataSet& target);
// Gives the target the source's fields (none required, none read-only) and opens it empty.
void CopyDataSetStructure(db::Query& source, data::MemDataSet& target);
void CopyDataSetStructure(const data::MemDataSet& source, data::MemDataSet& target);
