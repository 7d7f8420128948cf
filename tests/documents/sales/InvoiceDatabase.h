#pragma once
// Users of one database in the invoice editor, each with a session of his own: a database
// (a fresh embedded file or one on the test server) ready for invoices, the program with
// the sales windows, and one user's session that makes and saves invoices the way the
// editor is used.
#include "support/UsersOfOneDatabase.h"

#include <QList>
#include <QString>
#include <memory>

namespace sales { class TSchetForm; }
namespace testsupport {

// Goods items of the database (each with 1000 come in).
constexpr int kTable = 1;
constexpr int kChair = 2;

// Own firm 101 of period 1 ready for invoices (one account, one invoice template), their
// counterparty (500), the users, the goods items with their incoming 1000 each.
void PrepareInvoiceDatabase(const QString& database);

// The program with the framework's, the directories' and the sales windows registered.
class InvoiceProgram : public UsersProgram {
public:
    InvoiceProgram();
};

// One user's session in the invoice editor.
class InvoiceUser : public DatabaseUser {
public:
    using DatabaseUser::DatabaseUser;
    // A new invoice of the counterparty with a line of each goods item (its quantity,
    // price 12.50), saved: its key, or 0 and what the user was told.
    int saveNewInvoice(const QList<int>& goods, const QList<double>& quantities, QString& told);
    // The editor of a stored invoice, shown.
    std::unique_ptr<sales::TSchetForm> open(int key);
    // A goods line as the goods picker adds it.
    void addLine(sales::TSchetForm& form, int goods, double quantity, double price);
};

} // namespace testsupport
