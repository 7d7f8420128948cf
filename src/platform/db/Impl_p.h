#pragma once
// Private state of the database objects; shared by their implementation files only.
#include "platform/db/Database.h"
#include "platform/db/FbApi_p.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QHash>
#include <QVariant>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

namespace db {

struct Database::Impl {
    ConnectParams params;
    Firebird::IAttachment* att = nullptr;
    std::vector<Transaction::Impl*> transactions;
    std::vector<Query::Impl*> queries;
};

struct Transaction::Impl {
    Database::Impl* db = nullptr;
    Database* owner = nullptr;
    QStringList params;
    Firebird::ITransaction* tra = nullptr;
    std::vector<Query::Impl*> cursors;   // queries with an open cursor in this transaction
    std::vector<std::function<void(bool)>> endHandlers;
    fb::Status status;

    void closeCursors();
    void ended(bool committed);
    // Ends the transaction without reporting (the connection is closing or gone).
    void forceEnd();
};

// One column of a statement's message (input or output).
struct FbColumn {
    QString name;       // alias of an output column, parameter name of an input one
    unsigned type = 0;  // SQL_* without the nullable bit
    int subType = 0;
    unsigned length = 0;
    int scale = 0;
    unsigned charset = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
    FieldType fieldType = FieldType::Unknown;
};

// Fetched rows, grown without zero-filling (every byte is written by the fetch).
class RowBuffer {
public:
    RowBuffer() = default;
    ~RowBuffer() { std::free(m_data); }
    RowBuffer(const RowBuffer&) = delete;
    RowBuffer& operator=(const RowBuffer&) = delete;
    size_t size() const { return m_size; }
    unsigned char* data() { return m_data; }
    const unsigned char* data() const { return m_data; }
    void resize(size_t size)
    {
        if (size > m_capacity) {
            void* p = std::realloc(m_data, size);
            if (!p) throw std::bad_alloc();
            m_data = static_cast<unsigned char*>(p);
            m_capacity = size;
        }
        m_size = size;
    }

private:
    unsigned char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

struct ParamSlot {
    QString name;
    std::vector<unsigned> positions;
    QVariant value;
    bool isSet = false;
    bool blobBytes = false;  // setParamBlob: bytes go to a blob as they are
};

struct Query::Impl {
    Database::Impl* db = nullptr;
    Database* dbOwner = nullptr;
    Transaction* tr = nullptr;
    QString sql;
    QString name;
    QByteArray fbSql;  // with "?" in place of the named parameters, in WIN1251

    Firebird::IStatement* stmt = nullptr;
    Firebird::IMessageMetadata* inMeta = nullptr;     // the statement's own
    Firebird::IMessageMetadata* inMetaUsed = nullptr; // possibly coerced for the values given
    Firebird::IMessageMetadata* outMeta = nullptr;
    Firebird::IResultSet* rs = nullptr;
    unsigned stmtType = 0;

    std::vector<ParamSlot> slots;
    QHash<QString, int> slotIndex;   // upper-case name → slot
    std::vector<FbColumn> inNative;  // of inMeta
    std::vector<FbColumn> inCols;    // of inMetaUsed
    std::vector<const ParamSlot*> scratchSlots;
    std::vector<QByteArray> scratchTexts;
    std::vector<std::pair<unsigned, unsigned>> scratchShape;
    std::vector<std::pair<unsigned, unsigned>> inShape;  // per position: coerced type, length (0,0 = native)
    std::vector<unsigned char> inBuf;

    std::vector<FbColumn> cols;
    QHash<QString, int> colIndex;
    unsigned rowLen = 0;
    RowBuffer rows;
    int rowCount = 0;
    int cur = -1;
    bool active = false;
    bool eofFlag = true;
    bool bofFlag = true;
    bool fetchedAll = true;
    qint64 affected = -1;
    std::function<void(Query&)> afterOpen;
    fb::Status status;

    void parseSql(const QString& sql);  // sets sql, slots and fbSql together, or throws and keeps them
    void releaseStatement();
    void closeCursor();
    bool fetchOne();
    void buildInput();
    const unsigned char* row(int r) const { return rows.data() + static_cast<size_t>(r) * rowLen; }
};

} // namespace db
