#pragma once
// Users of one database in the invoice editor, each with a session of his own: a database
// (a fresh embedded file or one on the test server) ready for invoices, the program's
// shared parts for a process, and one user's session that makes and saves invoices the
// way the editor is used.
#include "core/settings/SettingsList.h"

#include <QList>
#include <QString>
#include <memory>

class TD1;
class TD2;
class TVEDMainForm;
namespace sales { class TSchetForm; }
namespace testsupport {

class MessageRecorder;

// Goods items of the database (each with 1000 come in) and the first of its users.
constexpr int kTable = 1;
constexpr int kChair = 2;
constexpr int kFirstUser = 7;
constexpr int kUserCount = 4;

// A fresh database on the test server ("host/port:path"); empty without a test server.
QString ServerDatabase(const QString& fileName);
void DropServerDatabase(const QString& database);
// Attaches the session to a database file (embedded) or to one on a server.
void ConnectTo(TD1& session, const QString& database);
// Own firm 101 of period 1 ready for invoices (one account, one invoice template), their
// counterparty (500), the users, the goods items with their incoming 1000 each.
void PrepareInvoiceDatabase(const QString& database);

// What every user of a process shares: the main window, the framework's data module, the
// registered windows, a recorder that answers every message.
class InvoiceProgram {
public:
    InvoiceProgram();
    ~InvoiceProgram();
    MessageRecorder& messages() const;

private:
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<TVEDMainForm> m_main;
    std::unique_ptr<TD2> m_d2;
};

// One user's session; the program's session data module is his while he works.
class InvoiceUser {
public:
    InvoiceUser(InvoiceProgram& program, const QString& database, int user);
    ~InvoiceUser();
    TD1& session() const;
    void activate();
    // A new invoice of the counterparty with a line of each goods item (its quantity,
    // price 12.50), saved: its key, or 0 and what the user was told.
    int saveNewInvoice(const QList<int>& goods, const QList<double>& quantities, QString& told);
    // The editor of a stored invoice, shown.
    std::unique_ptr<sales::TSchetForm> open(int key);
    // A goods line as the goods picker adds it.
    void addLine(sales::TSchetForm& form, int goods, double quantity, double price);

private:
    InvoiceProgram& m_program;
    std::unique_ptr<TD1> m_session;
    core::SettingsList m_settings;
    int m_user;
};

} // namespace testsupport
