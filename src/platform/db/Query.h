#pragma once
// A statement with named ":PARAM" parameters and, for a SELECT, a buffered cursor:
// rows are fetched as the caller moves on, and every fetched row stays available.
#include "platform/db/dbfwd.h"
#include <QDateTime>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace db {

enum class FieldType { Unknown, String, SmallInt, Integer, BigInt, Float, Double, Numeric, Date, Time, DateTime, Blob, TextBlob, Boolean };

// A field of the current row; cheap to copy, valid while the query stays open.
class Field {
public:
    Field() = default;
    Field(const Query* query, int index, int row = -1) : m_query(query), m_index(index), m_row(row) {}

    bool isValid() const { return m_query && m_index >= 0; }
    int index() const { return m_index; }
    QString name() const;
    FieldType type() const;
    int size() const;     // characters of a text field, 0 for others
    int scale() const;    // decimal scale of an exact numeric (negative), 0 for others

    bool isNull() const;
    QString asString() const;
    int asInteger() const;
    qint64 asInt64() const;
    double asFloat() const;
    QDateTime asDateTime() const;
    QDate asDate() const;
    QTime asTime() const;     // the time of day, without building a local date-time
    bool asBoolean() const;
    QByteArray asBytes() const;
    QVariant asVariant() const;   // typed value; null fields give a null QVariant of the field's type

private:
    int row() const;
    const Query* m_query = nullptr;
    int m_index = -1;
    int m_row = -1;  // -1: the query's current row
};

class Query {
public:
    Query(Database& database, Transaction& transaction);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Database& database() const;
    Transaction& transaction() const;
    void setTransaction(Transaction& transaction);

    void setSql(const QString& sql);   // closes and unprepares
    const QString& sql() const;
    QString objectName() const;
    void setObjectName(const QString& name);

    void prepare();
    void unprepare();
    bool isPrepared() const;

    // Parameters (names are case-insensitive; a name used twice binds every occurrence).
    bool hasParam(const QString& name) const;
    QStringList paramNames() const;
    // The value's type decides the binding: null → NULL, integers, floats, dates,
    // booleans (-1/0), byte arrays (binary), anything else as text converted by the server.
    void setParam(const QString& name, const QVariant& value);
    // A named parameter's handle for setParam(int, …), so a statement run row after row
    // finds its parameters once; valid while the statement text stays. -1 when absent.
    int paramIndex(const QString& name) const;
    void setParam(int index, const QVariant& value);
    void setParamNull(const QString& name);
    void setParamBlob(const QString& name, const QByteArray& bytes);
    QVariant param(const QString& name) const;
    void clearParams();

    // Runs a SELECT (or a procedure with results) and positions on the first row.
    void open();
    // Runs any statement; a SELECT is opened as by open().
    void exec();
    void close();
    bool isOpen() const;
    bool isSelect() const;
    qint64 rowsAffected() const;

    // Navigation over the fetched rows (fetching on as needed).
    bool isEmpty() const;
    bool eof() const;
    bool bof() const;
    void first();
    void next();
    void prior();
    void last();              // fetches every row
    int recNo() const;        // 0-based position, -1 when empty
    void setRecNo(int row);
    int fetchedCount() const;
    bool allFetched() const;
    void fetchAll();
    // Fetches up to count more rows; returns how many arrived.
    int fetchMore(int count);

    int fieldCount() const;
    int fieldIndex(const QString& name) const;   // -1 when absent
    Field field(int index) const;
    Field field(const QString& name) const;      // throws DbError when absent
    Field fieldAt(int row, int index) const;     // a field of any fetched row
    QString fieldName(int index) const;
    // The table (or view) and column a prepared statement's output column is read from;
    // empty names for a computed value.
    QPair<QString, QString> fieldSource(int index) const;
    // The engine's explained plan of the prepared statement, every table it reads named
    // (views expanded), sub-queries and every branch of a union included; empty when the
    // statement is not prepared or the engine gives none. A plan too long for the engine
    // to give whole ends in " ...".
    QString plan() const;
    QVariant value(const QString& name) const;

    // Moves to the first row whose field equals value (text comparison of the
    // value's text for mixed types); stays put and returns false when none.
    bool locate(const QString& fieldName, const QVariant& value);
    bool locate(const QStringList& fieldNames, const QVariantList& values);
    // The value of resultField in the first row matching, without moving; null when none.
    QVariant lookup(const QStringList& keyFields, const QVariantList& keyValues, const QString& resultField);

    // Called after every open (display formats and the like).
    void setAfterOpen(std::function<void(Query&)> handler);

    struct Impl;
    Impl* impl() const { return d.get(); }

private:
    friend class Field;
    std::unique_ptr<Impl> d;
};

} // namespace db
