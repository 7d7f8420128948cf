#pragma once
// Private state of the database objects; shared by their implementation files only.
#include "platform/db/Database.h"
#include "platform/db/FbApi_p.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QHash>
#include <QVariant>
#include <functional>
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
    fb::Status status;

    void closeCursors();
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
    std::vector<FbColumn> inCols;    // of inMetaUsed
    std::vector<std::pair<unsigned, unsigned>> inShape;  // per position: coerced type, length (0,0 = native)
    std::vector<unsigned char> inBuf;

    std::vector<FbColumn> cols;
    QHash<QString, int> colIndex;
    unsigned rowLen = 0;
    std::vector<unsigned char> rows;
    int rowCount = 0;
    int cur = -1;
    bool active = false;
    bool eofFlag = true;
    bool bofFlag = true;
    bool fetchedAll = true;
    qint64 affected = -1;
    std::function<void(Query&)> afterOpen;
    fb::Status status;

    void parseSql();
    void releaseStatement();
    void closeCursor();
    bool fetchOne();
    void buildInput();
    const unsigned char* row(int r) const { return rows.data() + static_cast<size_t>(r) * rowLen; }
};

} // namespace db
