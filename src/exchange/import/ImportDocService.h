#pragma once
// The importer: runs one import profile. It gathers the day's files from the profile's
// folder into a working folder, cuts each text or DBF file into records by the profile's
// layout, collects every record in the numbered targets of the profile's document, writes
// the targets as firms, projects, contracts, invoices and bank statements, and journals
// each file and each record written. One file is one write transaction: a file that fails
// keeps nothing, and only the sources of committed files are removed. The engine shows no
// dialog: it reports through its result and ErrorMessage.
#include "exchange/journal/JournalNotes.h"
#include "platform/text/CodePages.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QVarLengthArray>
#include <QDate>
#include <QDateTime>
#include <functional>
#include <memory>

namespace db { class Database; class Transaction; enum class FieldType; }

namespace exchange {

// One row of a target: the few columns a record sets, kept flat (in place up to four)
// with the lookups of a map.
class ImportRow {
public:
    using Entry = std::pair<QString, QVariant>;
    class const_iterator {
    public:
        explicit const_iterator(const Entry* it) : m_it(it) {}
        const QString& key() const { return m_it->first; }
        const QVariant& value() const { return m_it->second; }
        const QVariant& operator*() const { return m_it->second; }
        const_iterator& operator++() { ++m_it; return *this; }
        bool operator!=(const const_iterator& other) const { return m_it != other.m_it; }
        bool operator==(const const_iterator& other) const { return m_it == other.m_it; }
    private:
        const Entry* m_it;
    };
    QVariant value(const QString& column) const
    {
        for (const Entry& e : m_entries)
            if (e.first == column) return e.second;
        return {};
    }
    bool contains(const QString& column) const
    {
        for (const Entry& e : m_entries)
            if (e.first == column) return true;
        return false;
    }
    QVariant& operator[](const QString& column)
    {
        for (Entry& e : m_entries)
            if (e.first == column) return e.second;
        m_entries.append({column, QVariant()});
        return m_entries.last().second;
    }
    void insert(const QString& column, const QVariant& value) { (*this)[column] = value; }
    void insert(const QString& column, QVariant&& value)
    {
        for (Entry& e : m_entries)
            if (e.first == column) {
                e.second = std::move(value);
                return;
            }
        m_entries.emplace_back(column, std::move(value));
    }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const_iterator begin() const { return const_iterator(m_entries.constData()); }
    const_iterator end() const { return const_iterator(m_entries.constData() + m_entries.size()); }
    QVariantMap toMap() const
    {
        QVariantMap map;
        for (const Entry& e : m_entries) map.insert(e.first, e.second);
        return map;
    }

private:
    QVarLengthArray<Entry, 4> m_entries;
};

// One numbered target of a document: the columns of its list query and the rows of the
// record in hand.
struct ImportTarget {
    QString caption;
    QString sql;
    QString param;
    QStringList columns;
    QHash<QString, db::FieldType> types;
    // Columns the database holds NOT NULL: a blank value of the file is stored there as ''.
    QSet<QString> notNull;
    // The characters a text column holds in the tables written from the target, by column.
    QHash<QString, int> sizes;
    // The columns whose values the record's writers store, or look up what they store by
    // (a country by its name): those of the tables written from this target. The others
    // come from the tables the list query joins for showing (the user's name, the own
    // firm, the counters of subordinate documents) and no writer reads them. Empty when
    // the target was not described from the database.
    QSet<QString> written;
    QList<ImportRow> rows;
    bool has(const QString& column) const { return types.contains(column); }
    // Whether a value for the column reaches the database (any described column when the
    // written ones are unknown).
    bool writes(const QString& column) const { return written.isEmpty() ? has(column) : written.contains(column); }
    ImportRow& current();
};
using ImportTargets = QList<ImportTarget>;

// The target captions of a document key ("DOG", "SCHET", …); empty for an unknown key.
QStringList ImportTargetCaptions(const QString& key);

// A default value of a profile as the value to store in a column of the type: a date as
// dd.MM.yyyy or yyyy-MM-dd, a number with a comma or a point. False when the text does not
// read as the type (an empty one included, text columns aside).
bool ImportDefaultValue(const QString& text, db::FieldType type, QVariant& out);

// A column the import cannot fill: the database builds, stamps or counts it whenever its row
// is written (its triggers), or the importer stamps it with the run, so a value a profile
// brings for it would be thrown away. The text says where the column's value comes from;
// empty for a column a profile may fill.
QString ImportComputedColumnSource(const QString& column);
// A column the program keeps itself in the tables an import writes (a record's key, the mark
// of the bin, the responsible user, the document of a goods line), where a file's value would
// overwrite another record, hide one in the bin or name a user who may not exist. The text
// says what the value would do; empty for a column a profile may fill.
QString ImportOwnedColumnHarm(const QString& column);
// Of the columns, those neither the database nor the program fills itself.
QStringList ImportOfferedColumns(const QStringList& columns);
// The columns a profile editor offers as target fields of the target, in its order: those
// the import writes from it and neither the database nor the program fills itself.
QStringList ImportOfferedColumns(const ImportTarget& target);
// Why a value the profile sends to the column of the target (none: a column of no known
// target) is refused: the database fills the column itself, the program keeps it, the
// target only shows it from a joined table, or the target has no such column (its value
// would be dropped). Empty when the import stores the value; a layout passes over a value
// of the file by naming no field.
QString ImportUnfillableReason(const ImportTarget* target, const QString& column);
// What a row editor says of a target field ("_F_ADDRESS_FULL_") of the target that the
// import cannot fill; empty for one it can (and for no field at all).
QString ImportUnfillableFieldText(const ImportTarget* target, const QString& storedField);
// The same for a field the database fills itself, whatever the target.
QString ImportComputedFieldText(const QString& storedField);
// A target field as a profile names it: the stored field, the number of its target (-1:
// none) and where the profile names it ("стовпчик ADDR").
// A target field as stored (_F_SNAME_) for the field typed in a layout row: the list form as
// it is, a column's own name (F_SNAME, f_sname) in the list form; anything else as typed.
QString ImportStoredFieldName(const ImportTarget* target, const QString& typed);
// A field of a layout as the profile shows it: its place ("поле 3", "стовпчик ADDR"), the
// description the user gave it and the target field as stored ("поле 3 «Назва» (_F_SNAME_)").
QString ImportShownField(const QString& place, const QString& description, const QString& storedField);
// Text as a message shows it: control characters by their names ("(кінець рядка)"), a byte
// its page lacks by its code, cut after limit characters (and said so).
QString ImportShownText(QStringView text, qsizetype limit);
// Whether a character is a control character (C0, DEL, C1), which no text of a name, an address
// or a note holds; every reader of import files judges by this.
bool ImportIsControlChar(char16_t c);
// What a file may hold in place of a character the database cannot keep, where a plain one is
// there ("·" or "x" for DOS's "∙"); empty when none is.
QStringList ImportStandInsFor(char32_t code);

struct ImportNamedField {
    QString stored;
    int source = -1;
    QString place;
};
// Of the fields, those the import cannot fill from the targets, each listed with its place
// and why it is refused; empty when there are none. A field whose target number lies outside
// the targets is left to the run, which stops on the number. harmful tells whether one of
// them is a column the program keeps itself.
QString ImportUnfillableFieldsList(const ImportTargets& targets, const QList<ImportNamedField>& fields,
                                   bool* harmful = nullptr);

// The value rules of a profile (IMP_F_ columns).
struct ImportFormat {
    QString sumSep = QStringLiteral(",");
    double sumMult = 1;
    bool dos = false;   // "Dos": the files are in CP866 or CP1125, else in CP1251
    QString dateFormat = QStringLiteral("dd/mm/yyyy");
    QString dateSep = QStringLiteral(".");
    QString boolTrue = QStringLiteral("-1");
    QString boolFalse = QStringLiteral("0");
    // Positions of day, month and year in the date format (dd/mm/yyyy: 0, 1, 2).
    int dayAt = 0, monthAt = 1, yearAt = 2;
    bool dateOrderKnown = true;
    static ImportFormat FromConf(const QVariantMap& conf);

    // The code page of the profile's files (for "Dos" the first of the two DOS pages).
    platform::CodePage Page() const { return dos ? platform::CodePage::Oem : platform::CodePage::Ansi; }
    // The value to store for the text (already read in the file's code page) in a column of
    // the type. False: nothing is stored. A text that does not read as the type is refused
    // with a VedError saying what it is not (the caller names the record and the column).
    bool Convert(QStringView text, db::FieldType type, QVariant& out) const;
    // A date read in the format's day, month and year order; an invalid QDate when none.
    QDate ReadDate(QStringView text) const;
};

// The working copy of a remote file: work folder + "ftp_" + name; empty for a name that
// could leave the folder or that no file can carry (a separator, "..", a control character,
// too long), which is then left on the server.
QString FtpWorkingCopy(const QString& workFolder, const QString& remoteName);
// What the run's messages say of such a name.
QString FtpRefusedNameText(const QString& server, const QString& remoteName);

// The note of the journal entry of a run that found no file; its file name is the one the
// mask gave.
inline const QString kJournalNotFoundNote = QStringLiteral("Файл не знайдено");
// Every refusal of a file ends by saying it.
inline const QString kFileKept = QStringLiteral("Файл не імпортовано і не видалено.");
// The start of the note of a refused file's journal entry (and of a run refused before it
// fetched any file, named by the name the mask gave).
inline const QString kJournalRefusedNote = QStringLiteral("Не імпортовано");
// A record's refusal as the run tells it: by its file and record, saying the file was kept.
QString RecordRefusal(const QString& fileName, int record, const QString& reason);
// The whole note: "Не імпортовано: " and the reason on one line, cut with "…" to what the
// note column holds; the run's message gives the reason whole.
QString RefusedJournalNote(const QString& reason);
// The file name a mask gives at the moment: day, month and year (and hour, minute, second)
// from words made of date letters only, "/" the date separator, quoted text and every other
// word as typed; "*" for an empty result.
QString ImportFileNameOfDay(const QString& mask, const QDateTime& now);
// The memo file beside a table in a list of names: the table's name with the extension
// .dbt in any letter case; empty when there is none (or the name is itself a memo file's).
QString MemoFileOf(const QString& tableName, const QStringList& names);

class TImportDocService : public QObject {
    Q_OBJECT
public:
    explicit TImportDocService(QObject* owner = nullptr);
    ~TImportDocService() override;

    void SetConnection(db::Database& database, db::Transaction& read, db::Transaction& write);

    QString ErrorMessage;
    // What went wrong after the records were imported and committed (a source that could
    // not be removed): told to the user, but the run still counts as done.
    QString WarningMessage;
    // A run that found no file to import: where it looked and for which name. The run itself
    // counts as done (nothing failed), but it is no import, and its journal entry says so.
    QString NotFoundMessage;
    QString UserName;
    // Why the user the run writes for may not run a statement that writes (empty: he may);
    // unset, every statement may run (the scheduled runs of the database manager). The
    // run's own journal is written regardless. A refused statement refuses its file whole.
    std::function<QString(const QString& sql)> WriteRefusal;
    // Why that user may not read a table the run looks rows up in (the documents, firms and
    // goods it matches by their keys or codes); empty: he may. Unset, every table may be
    // read. A refused look-up refuses the file whole.
    std::function<QString(const QString& table)> ReadRefusal;
    // The working folder (the program's temporary folder + "import/" when empty): each run
    // makes a folder of its own in it for its fetched copies and removes that folder when it
    // ends; nothing else in the working folder is touched.
    QString WorkFolder;

    // Fills the targets of a document key with their columns (rows empty).
    void BuildSources(const QString& key, ImportTargets& targets);
    // Runs a profile; true when ErrorMessage stayed empty. An unknown profile raises the
    // silent abort after its message.
    bool Import(int profileId);

    // Cuts a text into the targets by a layout, calling onRecord after every record (the
    // engine writes the record there). Exposed for the reader's measurements and tests.
    static void ReadText(const QString& text, const QVariantMap& conf, const QList<QVariantMap>& layout,
                         ImportTargets& targets, const std::function<void(int record)>& onRecord,
                         const QString& fileName = QString());
    // The DBF counterpart: one DBF record is one record; columns by IMPD_NAME (case
    // ignored) into IMPD_TEXT of target IMPD_SOURCE_ID, a row started by IMPD_ROW_TABLE_ID.
    // A blank text cell stores nothing (NULL) unless its column must hold a value. Texts are
    // read in the page the table's header names, else in the profile's; a table whose texts
    // are UTF-8 is refused (VedError naming the file and both code pages), nothing read.
    static void ReadDbfFile(const QString& path, const QVariantMap& conf, const QList<QVariantMap>& layout,
                            ImportTargets& targets, const std::function<void(int record)>& onRecord,
                            const QString& shownName = QString());
    // The file's lines joined again with CR LF after each (line ends CR, LF or CR LF).
    static QString JoinLines(const QString& text);
    // The bytes of a text file read in the profile's code page ("Dos" CP866, else CP1251);
    // bytes the page does not hold, and UTF-8 text with letters beyond ASCII (which either
    // page would read as other letters), are refused with a VedError naming the file and the
    // code pages.
    static QString FileText(const QByteArray& bytes, const QVariantMap& conf, const QString& fileName = QString());

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace exchange
