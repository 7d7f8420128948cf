#pragma once
// An INI-style store (section, ident, typed value with a default) over a database
// table with one row per value: read by one query per value (rmServer) or from all
// rows of one period loaded at once (rmClientCash); each write runs in a short
// write transaction of its own.
#include "platform/db/dbfwd.h"
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QIODevice;

class TIniIBQuery : public QObject {
    Q_OBJECT
public:
    enum TReadMethod { rmServer = 0, rmClientCash = 1 };
    using NotifyEvent = std::function<void(TIniIBQuery&)>;

    explicit TIniIBQuery(QObject* owner = nullptr);
    ~TIniIBQuery() override;

    // --- connection: setting any of them rebinds both internal queries ---------
    db::Database* IbDatabase() const;
    void SetIbDatabase(db::Database* database);
    db::Transaction* IBReadTransaction() const;
    void SetIBReadTransaction(db::Transaction* transaction);
    db::Transaction* IBWriteTransaction() const;
    void SetIBWriteTransaction(db::Transaction* transaction);

    TReadMethod ReadMethod() const;
    // rmClientCash loads every row of PeriodIdValue now; rmServer prepares the lookup.
    void SetReadMethod(TReadMethod method);

    // --- table and columns ---------------------------------------------------------
    QString TableName;          // "INI_TBL" in the session
    QString PeriodIdFieldName;  // "INI_PERIOD_ID"
    QString SectionFieldName;   // "INI_SECTION"
    QString IdentFieldName;     // "INI_NAME"
    QString IntegerFieldName;   // "INI_VAL_INTEGER" (integers and Booleans)
    QString FloatFieldName;     // "INI_VAL_NUMERIC"
    QString DateTimeFieldName;  // "INI_VAL_DDATE"
    QString StringFieldName;    // "INI_VAL_STRING"
    QString BlobFieldName;      // "INI_VAL_BLOB"
    QString UserFieldName;      // "INI_USERNAME"
    int BoolTrue = -1;
    int BoolFalse = 0;
    int PeriodIdValue = 0;      // the period key of every read and write
    QString UserValue;          // written into the user column by every write

    // Fired around each lookup and each write.
    NotifyEvent BeforeRead, AfterRead, BeforeWrite, AfterWrite;
    // Shown while an internal query opens (only where there is a screen).
    Qt::CursorShape BusyCursor = Qt::WaitCursor;

    // --- reads: Default when the row is missing -----------------------------------
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue);
    QDateTime ReadDateTime(const QString& section, const QString& ident, const QDateTime& defaultValue);
    int ReadInteger(const QString& section, const QString& ident, int defaultValue);
    // The stored text without its "_" wrapping.
    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue);

    // --- writes: update the row of (PeriodIdValue, section, ident) or insert it.
    // A failure is rolled back, reported through the message service and raised.
    void WriteBool(const QString& section, const QString& ident, bool value);
    void WriteDateTime(const QString& section, const QString& ident, const QDateTime& value);
    void WriteFloat(const QString& section, const QString& ident, double value);
    void WriteInteger(const QString& section, const QString& ident, int value);
    void WriteString(const QString& section, const QString& ident, const QString& value);
    // The common write: value into column (one of the value columns); for the blob
    // column the bytes come from stream (read from its current position).
    void WriteValue(const QString& section, const QString& ident, QIODevice* stream, const QString& column,
                    const QVariant& value);

    // Appends "ident=value" (list separator) for every non-null value of every row of
    // the period: integer, date-time, float, then unwrapped text. Sections are not part.
    void ReadPeriodValues(int periodKey, QStringList& list, QChar separator = u'=');

    // Whether (PeriodIdValue, section, ident) is stored (the read method's view).
    bool FindValue(const QString& section, const QString& ident);

private:
    struct Private;
    std::unique_ptr<Private> d;
    void BindQueries();
    bool FindOnServer(const QString& section, const QString& ident);
    bool FindInCache(const QString& section, const QString& ident);
    bool RowExistsOnServer(const QString& section, const QString& ident);
    void ExecuteWrite();
};

// The text stored in the string column for a value, and the value of a stored text.
QString IniWrapText(const QString& value);
QString IniUnwrapText(const QString& stored);
