#pragma once
// The reports window over a real database: the print session of PrintTest with the
// delivered report templates installed, the user's report types, the program's clock held
// on Friday 15.03.2024, and the hints at controls written down.
#include "PrintFixture.h"

#include <QDate>
#include <QStringList>
#include <memory>

class TReportsForm;

namespace testsupport {

class ReportsWindowTest : public PrintTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The window on a REPORT row (0: none), as the saved-report list opens it.
    std::unique_ptr<TReportsForm> openWindow(int reportKey = 0);
    // A REPORT row of the user's type; its key.
    int addReport(const QString& name, int typeKey, const QString& settingsText);
    // The key of the user's report type of that name.
    int reportType(const QString& name);
    // Logs user 7 in as a plain user with exactly these rights strings (read, write, …).
    void loginWithRights(const QStringList& rightsByKind);
    static void setClock(const QDate& today);
    static QString dayNumber(const QDate& date);
    // A counterparty; its key.
    int addFirm(int key, const QString& shortName, const QString& fullName = QString(), const QString& code = QString());
    void addWaybill(int firm, int myFirm, const QDate& date, double total, int active = -1, int isTemplate = 0,
                    int deleted = 0);
    // A bank statement entry of the counterparty's payment; its key.
    int addPayment(int firm, int myFirm, const QDate& date, double total);
    // A cash receipt order from the counterparty; its key.
    int addCashReceipt(int firm, int myFirm, const QDate& date, double total, int active = -1, int isTemplate = 0);
    void addReturn(int firm, int myFirm, const QDate& date, double total);
    // Keeps a file the program wrote under this test's folder of the test output (in a
    // subfolder for one case of the test when named).
    static void keep(const QString& file, const QString& caseName = QString());

    QStringList hints;   // "object name: text" of every hint shown at a control
};

} // namespace testsupport
