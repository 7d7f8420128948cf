#pragma once
// An in-memory dataset in place of the client dataset: typed fields, a current
// row, edit states, a change log, lookups, and the data-packet XML file format
// (DATAPACKET / METADATA / FIELDS / PARAMS / ROWDATA). Lists and editors of every
// subsystem keep their rows here.
#include "platform/Error.h"
#include "platform/db/dbfwd.h"
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace data {

enum class FieldKind {
    String,    // "string" with WIDTH
    Integer,   // "i4"
    SmallInt,  // "i2"
    LargeInt,  // "i8"
    AutoInc,   // "i4" SUBTYPE "Autoinc", read-only
    Float,     // "r8"
    Boolean,   // "boolean"
    Date,      // "date"
    DateTime,  // "dateTime"
    Memo,      // "bin.hex" SUBTYPE "Text"
    Blob       // "bin.hex" SUBTYPE "Binary"
};

struct FieldDef {
    QString name;
    FieldKind kind = FieldKind::String;
    int size = 0;        // characters of a String field
    QString label;       // display label
    bool readOnly = false;
    bool required = false;
    // How bound controls show and edit the value (the core's number and date notation);
    // empty: by the field's kind. alignment holds Qt::Alignment flags, 0 by kind.
    QString displayFormat;
    QString editFormat;
    int alignment = 0;
};

// A sort order of the rows: fields and the descending ones, each ";"-separated.
struct IndexDef {
    QString name;
    QString fields;
    QString descFields;
    bool caseInsensitive = false;
    bool unique = false;   // no two rows may hold the same values in its fields
};

// A post refused by a unique index: another row holds the same values.
class KeyViolation : public VedError {
public:
    KeyViolation(QString indexName, QString text) : VedError(std::move(text)), m_index(std::move(indexName)) {}
    const QString& indexName() const noexcept { return m_index; }

private:
    QString m_index;
};

class MemDataSet : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum class RowStatus { Unmodified, Inserted, Modified };

    explicit MemDataSet(QObject* parent = nullptr);
    ~MemDataSet() override;

    // --- structure -----------------------------------------------------------
    void setFieldDefs(const QList<FieldDef>& defs);   // only while inactive
    const QList<FieldDef>& fieldDefs() const;
    int fieldCount() const;
    int fieldIndex(const QString& name) const;        // case-insensitive; -1 when absent
    bool hasField(const QString& name) const;
    FieldDef& fieldDef(const QString& name);          // throws VedError when absent
    // Changes a field's read-only flag on an open dataset and tells bound controls.
    void setFieldReadOnly(const QString& name, bool readOnly);
    void createDataSet();                             // opens empty with the field defs
    void close();                                     // drops every row
    bool isActive() const;
    State state() const;

    // --- navigation ------------------------------------------------------------
    int recordCount() const;
    bool isEmpty() const;
    int recNo() const;            // 0-based, -1 when empty
    void setRecNo(int row);
    void first();
    void last();
    void next();
    void prior();
    bool eof() const;
    bool bof() const;

    // --- values of the current row (the edit buffer while editing) -------------
    QVariant value(const QString& field) const;
    QVariant value(int row, int field) const;         // stored value of any row
    QString asString(const QString& field) const;
    int asInteger(const QString& field) const;
    double asFloat(const QString& field) const;
    bool isNull(const QString& field) const;
    // Only in Edit or Insert state; converts to the field's kind, refuses text
    // longer than a String field.
    void setValue(const QString& field, const QVariant& value);

    // --- editing -----------------------------------------------------------------
    void append();    // new row at the end, Insert state; AutoInc gets the next value on post
    void insert();    // new row before the current one
    void edit();      // on an empty dataset: append()
    void post();      // checks required fields; throws VedError naming the field
    void cancel();
    void remove();    // deletes the current row (logged as a deletion)
    void emptyDataSet();   // drops every row and the change log

    // --- indexes --------------------------------------------------------------------------
    // While an index is current the rows are visited in its order (ties in the order the
    // rows came in, the natural order); a posted row moves to its place. No index: the
    // natural order. Text is ordered as the database's queries order names
    // (db::compareNames; a case-insensitive index by the letters alone).
    // A unique index refuses, in post(), a row whose fields (none of them null) equal
    // another row's, whether or not it is the current index: KeyViolation.
    void addIndex(const QString& name, const QString& fields, const QString& descFields = QString(),
                  bool caseInsensitive = false, bool unique = false);
    void deleteIndex(const QString& name);
    const QList<IndexDef>& indexDefs() const;
    void clearIndexDefs();
    QString indexName() const;
    void setIndexName(const QString& name);   // "" natural order; throws for an unknown name

    // --- bound controls ----------------------------------------------------------------
    // While disabled (calls nest), bound controls do not follow the dataset; enabling the
    // last time makes them show the current row again.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const;
    // Bound controls that hold typed text not yet in the dataset write it through an
    // updater; each runs, in order, before a row is posted or left. An updater that
    // throws stops the post.
    int addRecordUpdater(std::function<void()> updater);
    void removeRecordUpdater(int id);
    void runRecordUpdaters();

    // --- lookups -------------------------------------------------------------------
    // Field names may also come as one ";"-separated text; values convert to each field's kind.
    bool locate(const QString& field, const QVariant& value);
    bool locate(const QStringList& fields, const QVariantList& values);
    QVariant lookup(const QStringList& keyFields, const QVariantList& keyValues, const QString& resultField) const;
    // With options: PartialKey matches a text field whose value starts with the wanted
    // text, CaseInsensitive compares text without regard to letter case.
    enum LocateOption { PartialKey = 0x1, CaseInsensitive = 0x2 };
    Q_DECLARE_FLAGS(LocateOptions, LocateOption)
    bool locate(const QStringList& fields, const QVariantList& values, LocateOptions options);
    // Ends Edit or Insert the way moving off the row does: a changed row is posted, an
    // untouched one dropped. Throws as post() does.
    void checkBrowseMode();

    // --- change log ------------------------------------------------------------------
    bool hasChanges() const;
    RowStatus rowStatus(int row) const;
    // The current row counts as changed although no value of its own changed (what it
    // stands for did), so whoever writes changed rows writes it. Not while editing.
    void setRowModified();
    int deletedCount() const;
    QVariant deletedValue(int index, const QString& field) const;  // original values of deleted rows
    QVariant oldValue(int row, const QString& field) const;        // value before this session's edits
    void mergeChangeLog();
    void cancelUpdates();   // back to the state of the last merge

    // --- save points ---------------------------------------------------------------------
    // The rows with their change log and the current row, as they are at savePoint();
    // restoreSavePoint gives all of it back (an edit in progress is dropped), so a dialog
    // that edits several rows can take back everything it did. Only for the same dataset
    // and structure.
    class SavePoint {
    public:
        SavePoint();
        ~SavePoint();
        SavePoint(const SavePoint&);
        SavePoint& operator=(const SavePoint&);
        bool isValid() const;

    private:
        friend class MemDataSet;
        struct Data;
        std::shared_ptr<const Data> d;
    };
    SavePoint savePoint() const;
    void restoreSavePoint(const SavePoint& point);

    // --- data-packet XML ---------------------------------------------------------------
    // The next AutoInc value ("AUTOINCVALUE"); 2147483648 once the largest key is handed
    // out, after which posting a new row raises VedError.
    qint64 autoIncValue() const;
    void setAutoIncValue(qint64 value);
    QVariantMap& properties();         // PARAMS attributes kept by the format (AUTOINCVALUE apart)
    QByteArray toXml() const;          // UTF-8 with an XML declaration naming "UTF-8"
    // Replaces structure and rows; throws VedError with a clear text on a damaged packet.
    void loadFromXml(const QByteArray& xml);
    void saveToFile(const QString& fileName) const;   // throws VedError when it cannot write
    void loadFromFile(const QString& fileName);       // throws VedError when missing or damaged

    // --- database -------------------------------------------------------------------------
    // Replaces structure and rows with every row of an open query (kinds from the field types).
    void loadFromQuery(db::Query& query);
    // The fields an open query's rows would get (opens it when closed).
    static QList<FieldDef> fieldDefsOf(db::Query& query);
    // Replaces the rows, keeping the structure: values by position, converted to each
    // field's kind; the new rows count as unchanged and the change log is empty.
    void loadRowsFromQuery(db::Query& query);
    void setRows(const QList<QVariantList>& rows);

Q_SIGNALS:
    void afterScroll();                       // the current row changed
    void dataChanged(const QString& field);   // a value of the current row changed
    void stateChanged();
    void afterPost();
    void afterDelete();
    void structureChanged();
    void rowsReset();                         // opened, closed, loaded
    void afterEdit();                         // an existing row went into edit mode
    void fieldAttributesChanged();            // read-only flags or formats changed
    void controlsEnabled();                   // the last enableControls()
    // Row-level notices for views, sent right after the change.
    void rowInserted(int row);                // a row entered at this position (append, insert)
    void rowRemoved(int row);                 // the row at this position left (delete, cancelled insert)
    void rowChanged(int row);                 // stored values of this row changed (post, cancelled edit)

private:
    struct Private;
    std::unique_ptr<Private> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(MemDataSet::LocateOptions)

} // namespace data
