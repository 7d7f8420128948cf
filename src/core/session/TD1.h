#pragma once
// The session data module: the database connection with its one read and one
// write transaction, and the shared SQL, transaction and record helpers every
// window uses. One global instance, D1.
#include "platform/db/dbfwd.h"
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QIODevice;

namespace db {
struct ConnectParams;
}

class TD1 : public QObject {
    Q_OBJECT
public:
    explicit TD1(QObject* parent = nullptr);
    ~TD1() override;

    // --- connection ---------------------------------------------------------
    // Attaches the session's database and starts its read transaction.
    void OpenConnection(const db::ConnectParams& params);
    void CloseConnection();
    bool IsConnected() const;
    // False when the connection was lost (the server answered no more).
    bool ConnectionAlive();
    db::Database& Database() const;
    db::Transaction& ReadTransaction() const;
    db::Transaction& WriteTransaction() const;
    db::Query& WriteQuery() const;   // the shared write query, for one-off statements
    bool IsEmbeddedServer() const;
    void SetEmbeddedServer(bool embedded);

    // --- write transaction ----------------------------------------------------
    void StartWrite();
    void CommitWrite();
    void RollbackWrite();
    // Start, execute the query, commit; on a failure roll back, report and rethrow.
    void ExecWrite(db::Query& query);
    // The multi-statement write: start, run the statements, commit; on a failure
    // roll back, report and rethrow.
    void RunWrite(const std::function<void()>& statements);
    void ReportDbWriteError(const std::exception& e);
    void ReportUnknownError(const std::exception& e);

    // --- queries ------------------------------------------------------------
    // A new query on the session's database and read transaction.
    std::unique_ptr<db::Query> NewQuery() const;
    std::unique_ptr<db::Query> NewWriteQuery() const;
    // A query owned by owner, named owner's name + "_Q_" + data source name (or
    // the first free number).
    db::Query* CreateQuery(QObject* owner, const QString& dataSourceName = QString());
    void ResetQuery(db::Query& query);
    void BindQuery(db::Query& query);
    using QueryCallback = std::function<void(db::Query&)>;
    void OpenQuerySql(db::Query& query, const QString& sql, bool open, const QueryCallback& afterOpen,
                      const QueryCallback& beforeOpen, int locateKey, const QString& locateField,
                      const QStringList& values, const QStringList& names);
    void OpenQuerySqlVar(db::Query& query, const QString& sql, bool open, const QueryCallback& afterOpen,
                         const QueryCallback& beforeOpen, int locateKey, const QString& locateField,
                         const QVariantList& values, const QStringList& names);
    void SetFilterParams(db::Query& query, const QStringList& names, const QList<bool>& active,
                         const QVariantList& values);
    bool DeleteRecord(const QString& table, const QStringList& fields, const QVariantList& values,
                      bool ownTransaction, bool quoteValues);
    QVariant LocateByFields(db::Query& query, const QStringList& keyFields, const QVariantList& keyValues,
                            const QString& resultFields);
    int GetGeneratorValue(const QString& generator, bool increment);
    void SetTriggerActive(const QString& trigger, int state, bool ownTransaction);
    void RecalcStock(int periodKey, int myFirmKey);
    void TouchContractTotals();
    void TouchInvoiceTotals();
    QString DatabaseConnectionString(const QString& server, const QString& port, const QString& path) const;
    bool TestDatabaseAttach(const QString& server, const QString& path, int port, const QString& password,
                            const QString& user, QString* errorText = nullptr) const;
    // Refreshes a list: close and open again with the same parameters.
    void RefreshDataSet(db::Query& query);

    // --- record SQL builders and lookups -------------------------------------
    void SetParamValue(db::Query& query, const QString& name, const QVariant& value);
    bool UpdateRecord(const QString& table, const QStringList& keyFields, const QVariantList& keyValues,
                      const QStringList& setFields, const QVariantList& setValues, bool ownTransaction,
                      bool quoteValues, const QString& blobParam = QString(), const QString& blobFile = QString());
    bool InsertRecord(const QString& table, const QStringList& fields, const QVariantList& values,
                      bool ownTransaction, const QString& blobParam = QString(), QIODevice* blobStream = nullptr);
    bool ExecSqlParams(const QString& sql, const QStringList& names, const QVariantList& values,
                       bool ownTransaction);
    QString RecordSelectSql(const QString& table, bool joinFirm) const;
    QString BuildLookupSql(const QString& table, const QStringList& keyFields, const QVariantList& keyValues,
                           const QString& resultField, bool quoteValues, const QString& expression = QString()) const;
    QString LookupField(const QString& table, const QStringList& keyFields, const QVariantList& keyValues,
                        const QString& resultField, bool quoteValues, const QString& expression = QString());
    // The value of resultField in the first row, converted to wantedType; the empty
    // value of that type when there is no row. Database errors are raised.
    QVariant SelectValue(const QString& sql, const QStringList& names, const QVariantList& values,
                         const QString& resultField, QMetaType::Type wantedType);
    bool LookupFields(const QString& table, const QStringList& keyFields, const QVariantList& keyValues,
                      const QStringList& resultFields, QStringList& output);
    double SumLinkedDocs(const QString& masterTable, const QString& slaveTable, const QString& slaveKeyColumn,
                         const QString& masterSumColumn, const QString& slaveSumColumn, int masterKey,
                         const QString& masterKeyColumn, const QString& slaveDeleteColumn, bool remainder);
    QVariant TextToFieldValue(const db::Query& dataset, const QString& fieldName, const QString& text,
                              int maxLength) const;

    // Report queries (the master one doubles as SumLinkedDocs' scratch query).
    db::Query& RQ1() const;
    db::Query& LookupQuery() const;

    // Called after every open of a bound query (field display formats).
    void SetAfterOpenHook(QueryCallback hook);

    // ===== Each block below belongs to one area; add declarations only inside your own block. =====
    // --- [profiles, start-up and shut-down] ---
    // --- [end profiles, start-up and shut-down] ---
    // --- [settings stores] ---
    // --- [end settings stores] ---
    // --- [settings list and computer settings] ---
    // --- [end settings list and computer settings] ---
    // --- [session data helpers] ---
    // --- [end session data helpers] ---
    // --- [window, file-security and service helpers] ---
    // --- [end window, file-security and service helpers] ---
    // --- [server options and connection test] ---
    // --- [end server options and connection test] ---

private:
    void ExecStatement(db::Query& query, bool ownTransaction);
    struct Private;
    std::unique_ptr<Private> d;
};

// The session data module of the running program (null before it exists).
extern TD1* D1;
