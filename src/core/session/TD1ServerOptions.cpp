/*
 * Tries to attach to a database and turns a failure into a kind and a message for the user. An
 * attempt runs either on a throwaway connection or, while the session is not connected, on the
 * session's own, which then stays open. Both ways catch db::DbError, pass its text out through
 * serverText and let td1ClassifyAttachError choose the kind. AttachFailureMessage takes that kind
 * and text with the target and words them differently for a local file and for a server.
 */
#include "core/session/TD1.h"
#include "core/session/TD1_p.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/ServerWatch.h"

#include <ibase.h>  // the error codes (iberror.h needs its types)

namespace {

// The codes come in the order the client and the server added them; a login refusal
// or a file the server cannot open says more than the generic text around it.
TD1::AttachFailure td1ClassifyAttachError(const db::DbError& e)
{
    static const long loginCodes[] = {isc_login};
    static const long fileCodes[] = {isc_io_error, isc_io_open_err, isc_bad_db_format, isc_conf_access_denied};
    static const long networkCodes[] = {isc_network_error, isc_net_connect_err, isc_net_connect_listen_err,
                                        isc_net_lookup_err, isc_net_read_err, isc_net_write_err, isc_net_init_error,
                                        isc_conn_lost, isc_lost_db_connection, isc_unavailable, isc_connect_reject,
                                        isc_net_server_shutdown};
    // Generic because the code arrays differ in length; the reference keeps their array type,
    // which the loop needs.
    const auto any = [&e](const auto& codes) {
        for (long c : codes)
            if (e.hasCode(c)) return true;
        return false;
    };
    // The order of these tests is the rule, not the order of codes within the error: one that
    // carries both isc_network_error and isc_login comes out as Login.
    if (e.isUnanswered()) return TD1::AttachFailure::Unanswered;
    if (any(loginCodes)) return TD1::AttachFailure::Login;
    if (any(fileCodes)) return TD1::AttachFailure::DatabaseFile;
    if (any(networkCodes)) return TD1::AttachFailure::Network;
    return TD1::AttachFailure::Other;
}

} // namespace

// Works on a local Database object, so the session's connection is not touched. Only db::DbError
// becomes a result; other exceptions reach the caller. serverText may be null.
TD1::AttachFailure TD1::ProbeDatabaseAttach(const QString& database, const QString& user, const QString& password,
                                            QString* serverText)
{
    db::ConnectParams params;
    params.database = database;
    params.user = user;
    params.password = password;
    params.connectTimeout = 1;
    db::Database probe;
    probe.setParams(params);
    try {
        probe.open();
        probe.close();
        // Cleared on success so that the text of an earlier attempt does not remain.
        if (serverText) serverText->clear();
        return AttachFailure::None;
    } catch (const db::DbError& e) {
        if (serverText) *serverText = e.text();
        return td1ClassifyAttachError(e);
    }
}

// While the session is connected this only probes and leaves the live connection alone. Otherwise
// the session's own database takes these parameters and stays attached on success, which spares a
// second login. After a failure the parameters remain set, but the session is not marked as
// tested.
TD1::AttachFailure TD1::AttachTestedDatabase(const QString& server, const QString& path, int port,
                                             const QString& password, const QString& user, QString* serverText)
{
    if (IsConnected()) return CheckDatabaseAttach(server, path, port, password, user, serverText);
    db::ConnectParams params;
    params.database = DatabaseConnectionString(server, QString::number(port), path);
    params.user = user;
    params.password = password;
    params.connectTimeout = 1;
    // Comes before setParams, so the old connection is closed under the parameters it was opened
    // with.
    CloseConnection();
    d->database.setParams(params);
    try {
        // The database manager's check at the start has just attached this database.
        if (!d->database.adoptKeptAttachment()) d->database.open();
        d->attachTested = true;
        if (serverText) serverText->clear();
        return AttachFailure::None;
    } catch (const db::DbError& e) {
        if (serverText) *serverText = e.text();
        return td1ClassifyAttachError(e);
    }
}

TD1::AttachFailure TD1::CheckDatabaseAttach(const QString& server, const QString& path, int port,
                                            const QString& password, const QString& user, QString* serverText) const
{
    return ProbeDatabaseAttach(DatabaseConnectionString(server, QString::number(port), path), user, password,
                               serverText);
}

// The phrase begins a sentence that the caller finishes. A port is set off by commas on both
// sides, as in "Сервер бази даних «SRV», порт 3050,"; without a port there is no comma and the
// verb follows directly.
QString TD1::ServerPhrase(const QString& server, const QString& port)
{
    return QStringLiteral("Сервер бази даних «") + server + QStringLiteral("»") +
           (port.isEmpty() ? QString() : QStringLiteral(", порт ") + port + QStringLiteral(","));
}

// An empty server name means a local file, and the message then speaks of the file only. None
// gives an empty string.
QString TD1::AttachFailureMessage(AttachFailure failure, const QString& serverText, const AttachTarget& target)
{
    const QString file = QStringLiteral("«") + target.path + QStringLiteral("»");
    // The engine's own words (English) are no reason the user can read; they follow only a
    // failure the program cannot name.
    if (target.server.isEmpty()) {
        switch (failure) {
        case AttachFailure::None:
            return {};
        case AttachFailure::DatabaseFile:
            return QStringLiteral("Не вдалося відкрити файл бази даних ") + file +
                   QStringLiteral(": файлу немає, він пошкоджений або до нього немає доступу.");
        case AttachFailure::Unanswered:
            return QStringLiteral("База даних ") + file + QStringLiteral(" не відкрилась за ") +
                   db::boundText(db::serverAnswerBound()) +
                   QStringLiteral(": її тримає інша програма цього комп’ютера, що не відповідає (зависла або "
                                  "зупинена). Закрийте ту програму або перезавантажте комп’ютер і спробуйте ще раз.");
        // Without a server, network and login failures have no wording of their own and share the
        // general sentence, followed by the engine's text if there is one.
        case AttachFailure::Network:
        case AttachFailure::Login:
        case AttachFailure::Other:
            break;
        }
        const QString text = QStringLiteral("Не вдалося підключитися до бази даних ") + file + QStringLiteral(".");
        return serverText.isEmpty() ? text : text + QStringLiteral("\r\n") + serverText;
    }
    const QString server = ServerPhrase(target.server, target.port);
    // There is no default branch, so a kind without a case here ends in the general sentence after
    // the switch.
    switch (failure) {
    case AttachFailure::None:
        return {};
    case AttachFailure::Network:
        return server + QStringLiteral(" не знайдено або він не відповідає.");
    case AttachFailure::Unanswered:
        // The waiting time comes from serverAnswerBound, so the message follows that limit if it
        // changes.
        return server + QStringLiteral(" не відповідає: вхід до бази даних не завершився за ") +
               db::boundText(db::serverAnswerBound()) +
               QStringLiteral(". Сервер завис або чекає на іншу програму; його треба перезапустити на комп’ютері-сервері.");
    case AttachFailure::Login:
        // Names the user if the target holds a login; otherwise either the login or the password
        // may be at fault, and the text says so.
        return server + (target.login.isEmpty()
                             ? QStringLiteral(" не прийняв логін або пароль.")
                             : QStringLiteral(" не прийняв пароль користувача ") + target.login + QStringLiteral("."));
    case AttachFailure::DatabaseFile:
        return server + QStringLiteral(" не зміг відкрити файл бази даних ") + file +
               QStringLiteral(": файлу немає, він пошкоджений або до нього немає доступу.");
    case AttachFailure::Other:
        break;
    }
    const QString text = server + QStringLiteral(" не відкрив базу даних ") + file + QStringLiteral(".");
    return serverText.isEmpty() ? text : text + QStringLiteral("\r\n") + serverText;
}
