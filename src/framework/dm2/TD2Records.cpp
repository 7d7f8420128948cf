// Record helpers of TD2 that other subsystems call to write small things: the numbering
// rows of a new master record.
#include "framework/dm2/TD2.h"

#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace {

// Adds one DOC_NUM row for each name in docTables that has none yet for this master table and
// master id. A row already there keeps its number, format and user. A name repeated in docTables
// is inserted once, as the second pass finds the row from the first. It neither starts nor commits
// a transaction, so the caller must have one open.
void td2InsertMissingDocNumRows(const QString& masterTable, int masterKey, const QStringList& docTables, int lastNum,
                                const QString& format, const QString& user)
{
    // Read inside the write, so rows written earlier in the same transaction count.
    auto q = D1->NewWriteQuery();
    for (const QString& table : docTables) {
        q->close();
        q->setSql(QStringLiteral("SELECT COUNT(*) FROM DOC_NUM WHERE DN_MASTER_TABLE=:DN_MASTER_TABLE AND "
                                 "DN_MASTER_ID=:DN_MASTER_ID AND DN_DOC_TABLE=:DN_DOC_TABLE"));
        q->setParam(QStringLiteral("DN_MASTER_TABLE"), masterTable);
        q->setParam(QStringLiteral("DN_MASTER_ID"), masterKey);
        q->setParam(QStringLiteral("DN_DOC_TABLE"), table);
        q->open();
        const bool present = q->field(0).asInteger() > 0;
        // One query object serves the SELECT and then the INSERT, so the result is closed before
        // the SQL is replaced.
        q->close();
        if (present) continue;
        q->setSql(QStringLiteral("INSERT INTO DOC_NUM (DN_MASTER_TABLE, DN_MASTER_ID, DN_DOC_TABLE, DN_LAST_NUM, "
                                 "DN_FORMAT, DN_USERNAME) VALUES (:DN_MASTER_TABLE, :DN_MASTER_ID, :DN_DOC_TABLE, "
                                 ":DN_LAST_NUM, :DN_FORMAT, :DN_USERNAME)"));
        q->setParam(QStringLiteral("DN_MASTER_TABLE"), masterTable);
        q->setParam(QStringLiteral("DN_MASTER_ID"), masterKey);
        q->setParam(QStringLiteral("DN_DOC_TABLE"), table);
        q->setParam(QStringLiteral("DN_LAST_NUM"), lastNum);
        q->setParam(QStringLiteral("DN_FORMAT"), format);
        q->setParam(QStringLiteral("DN_USERNAME"), user);
        q->exec();
    }
}

} // namespace

bool TD2::CreateDocNumRows(const QString& masterTable, int masterKey, const QStringList& docTables, int lastNum,
                           const QString& format, const core::SettingsList& settings)
{
    const QString user = D1->GetCurrentUserName(settings);
    // When the caller already has a write open, the rows join it and an exception goes up to him.
    // Committing here would also commit his unfinished work.
    if (D1->WriteTransaction().inTransaction()) {
        td2InsertMissingDocNumRows(masterTable, masterKey, docTables, lastNum, format, user);
        return true;
    }
    // With no write open, this call owns the transaction: all missing rows are committed together,
    // or an exception leads to a rollback and false.
    try {
        D1->StartWrite();
        td2InsertMissingDocNumRows(masterTable, masterKey, docTables, lastNum, format, user);
        D1->CommitWrite();
        return true;
    } catch (const std::exception&) {
        D1->RollbackWrite();
        return false;
    }
}
