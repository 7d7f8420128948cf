#pragma once
#include "platform/Error.h"
#include <QList>

namespace db {

// A failure reported by the database (or by this layer about the database).
class DbError : public VedError {
public:
    DbError(QString text, QList<long> codes = {}, int sqlCode = 0, QString sql = {})
        : VedError(std::move(text)), m_codes(std::move(codes)), m_sqlCode(sqlCode), m_sql(std::move(sql)) {}

    // The engine's error codes in the order reported (first is the main one).
    const QList<long>& codes() const noexcept { return m_codes; }
    long code() const noexcept { return m_codes.isEmpty() ? 0 : m_codes.first(); }
    bool hasCode(long code) const noexcept { return m_codes.contains(code); }
    int sqlCode() const noexcept { return m_sqlCode; }
    const QString& sql() const noexcept { return m_sql; }
    // The engine's own text of the failure. The text above tells it in the program's words
    // where the engine's code is one a user's statement or value meets (a column, a table, a
    // word of the statement, a value that does not fit); else the two are one.
    const QString& engineText() const noexcept { return m_engineText.isEmpty() ? text() : m_engineText; }
    void setEngineText(QString text) { m_engineText = std::move(text); }
    // The connection to the database is gone (network error, shutdown, server stopped, a
    // server that did not answer).
    bool isConnectionLost() const noexcept;
    // Of those, the server left the program without an answer for the bound, so its
    // connection was ended (its process stopped or hung, the network to it gone); or, at an
    // attach, the server or the engine of this computer did not complete it within the bound
    // (the engine waits on a lock that another process holds and does not give up).
    bool isUnanswered() const noexcept { return m_unanswered; }
    void setUnanswered() noexcept { m_unanswered = true; }
    // The connection was lost while a commit was on its way: the server may have written the
    // transaction or not, and only a new look at the database tells.
    bool isOutcomeUnknown() const noexcept { return m_outcomeUnknown; }
    void setOutcomeUnknown() noexcept { m_outcomeUnknown = true; }
    // Of those, the server ended the attachment itself (it stops, or the database was shut
    // down): the server was reachable.
    bool isShutdown() const noexcept;
    // Another transaction holds the row or changed it meanwhile: a lock conflict, the end
    // of the lock time-out, a read or update conflict, a deadlock. Trying later can succeed.
    bool isLockConflict() const noexcept;
    // A primary or unique key already holds the value.
    bool isDuplicateKey() const noexcept;
    // A change of the database's structure (a trigger switched on or off) was refused
    // because another attachment uses the object.
    bool isObjectInUse() const noexcept;
    // The operation needs the database to itself (a validation) while others are attached.
    bool isRefusedForOtherUsers() const noexcept;

private:
    QList<long> m_codes;
    int m_sqlCode;
    QString m_sql;
    QString m_engineText;
    bool m_unanswered = false;
    bool m_outcomeUnknown = false;
};

} // namespace db
