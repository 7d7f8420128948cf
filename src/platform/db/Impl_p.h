#pragma once
// Private state of the database objects; shared by their implementation files only.
#include "platform/db/AttachmentWatch_p.h"
#include "platform/db/Database.h"
#include "platform/db/FbApi_p.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QHash>
#include <QVariant>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ibase.h>
#include <functional>
#include <memory>
#include <vector>

namespace db {

struct TableUseCache;

struct Database::Impl {
    Impl() { gate->db = this; }
    ConnectParams params;
    Firebird::IAttachment* att = nullptr;
    std::vector<Transaction::Impl*> transactions;
    std::vector<Query::Impl*> queries;
    // What was read on the attachment before it was kept (Database::setNote).
    QHash<QString, QVariant> notes;
    // The server as the client reaches it ("host/port" or "host"); empty for a local file.
    QString server;
    // The server left a call without an answer for the bound and the watch ended the
    // connection: what fails on it from then on fails for that.
    std::atomic<bool> unanswered{false};
    // What TableUse read of the metadata; forgotten with the attachment and after a script.
    std::shared_ptr<TableUseCache> tableUse;
    // The rows written per table id when TakeTablesWritten last asked.
    QHash<int, qint64> toldWrites;
    // The texts' code page when it is not the attachment's (Database::setTextDecoder).
    Database::TextDecoder textDecoder;
    // What failed first as the connection ended; a new one for each attachment.
    std::shared_ptr<ConnectionEnd> end = std::make_shared<ConnectionEnd>();
    std::shared_ptr<AttachmentGate> gate = std::make_shared<AttachmentGate>();
    std::shared_ptr<AttachmentWatch> watch;

    // A new attachment (or one taken over): nothing is known of its end, and no watch asks.
    void attachmentChanged()
    {
        if (watch) watch->stop();
        watch.reset();
        end = std::make_shared<ConnectionEnd>();
    }
};

void forgetTableUse(Database::Impl& database);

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
    // Where a fetched row keeps it (output columns): a VARYING value holds the position of
    // its length and bytes in the row's tail; any other value, and the null flag, in place.
    unsigned packedOffset = 0;
    unsigned packedNullOffset = 0;
};

// Fetched rows, each in one piece, in blocks that stay put (a row's address holds while
// the store is not cleared). Cleared, the store keeps its blocks for the next open.
class RowStore {
public:
    RowStore() = default;
    ~RowStore();
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;
    unsigned char* append(size_t size);   // room for a row of size bytes, not zero-filled
    void clear()
    {
        m_current = 0;
        m_used = 0;
    }

private:
    struct Block {
        unsigned char* data;
        size_t size;
        size_t mapped;   // bytes mapped for it (0: from malloc)
    };
    static Block allocate(size_t size);
    static void release(const Block& block);
    std::vector<Block> m_blocks;
    size_t m_current = 0;   // the block rows go to
    size_t m_used = 0;      // of it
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
    unsigned rowLen = 0;        // of the engine's message
    unsigned packedFixed = 0;   // of a stored row without its text tail
    std::vector<unsigned char> message;   // the engine writes each row here
    // Fetched rows packed one after another: a text column keeps only the characters it
    // has, not the message's room for its declared length (a wide SELECT's row is mostly
    // that room, and storing it made every fetch touch fresh memory).
    RowStore rows;
    std::vector<const unsigned char*> rowStart;
    struct PackedCopy { unsigned from, to, length; };            // message → stored row
    struct PackedText { unsigned offset, nullOffset, slot; };    // a VARYING column
    std::vector<PackedCopy> packedCopies;
    std::vector<PackedText> packedTexts;
    int rowCount = 0;
    int cur = -1;
    bool active = false;
    bool eofFlag = true;
    bool bofFlag = true;
    bool fetchedAll = true;
    qint64 affected = -1;
    // The count of the last statement run is asked of the engine only when someone wants it:
    // the question costs a round of the engine's information call for every row written.
    bool affectedPending = false;
    std::function<void(Query&)> afterOpen;
    fb::Status status;

    void parseSql(const QString& sql);  // sets sql, slots and fbSql together, or throws and keeps them
    void releaseStatement();
    void takeAffected();
    void closeCursor();
    bool fetchOne();
    void buildInput();
    void planPackedRow();
    void storeMessage();   // appends the message as the next row
    void clearRows();
    const unsigned char* row(int r) const { return rowStart[static_cast<size_t>(r)]; }
    // A column's value in a stored row (for VARYING: its length, then its bytes).
    const unsigned char* value(int r, const FbColumn& c) const
    {
        const unsigned char* p = row(r);
        if (c.type != SQL_VARYING) return p + c.packedOffset;
        unsigned at;
        std::memcpy(&at, p + c.packedOffset, sizeof at);
        return p + at;
    }
};

} // namespace db
