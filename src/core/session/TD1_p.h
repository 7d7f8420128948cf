#pragma once
// Private state of the session data module, shared by its implementation files.
#include "core/session/TD1.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

struct TD1::Private {
    db::Database database;
    db::Transaction readTr{database, db::Transaction::readParams()};
    db::Transaction writeTr{database, db::Transaction::writeParams()};
    db::Query writeQuery{database, writeTr};
    db::Query lookupQuery{database, readTr};
    db::Query rq1{database, readTr};
    bool embedded = true;
    bool writeCursor = false;
    QueryCallback afterOpenHook;

    // ===== Each block below belongs to one area; add members only inside your own block. =====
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
};
