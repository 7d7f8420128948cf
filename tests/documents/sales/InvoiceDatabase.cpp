/*
 * Fills a database with the least an invoice needs and then drives the real invoice editor on
 * behalf of one of several users. The rows are inserted under fixed keys, and the user's methods
 * rely on them: the counterparty is 500 and the goods are 1 and 2. Saving or opening an invoice
 * first activates the user, so that the editor created next works in that user's session. Messages
 * are collected by the program object that the users share, and a save clears them before it
 * starts.
 */
#include "InvoiceDatabase.h"

#include "core/session/TD1.h"
#include "directories/Registration.h"
#include "documents/sales/Registration.h"
#include "documents/sales/invoice/SchetForm.h"
#include "framework/Registration.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QDialog>

namespace testsupport {

void PrepareInvoiceDatabase(const QString& database)
{
    PrepareDatabase(database, [](TD1& session) {
        AddPeriodsAndOwnFirms(session);
        // Runs in the session's write transaction, which is neither started nor committed here;
        // that is left to PrepareDatabase, which calls this function.
        const auto exec = [&](const QString& sql) { session.Database().executeImmediate(session.WriteTransaction(), sql); };
        // The order counts. The UPDATE has no WHERE and changes the own firms just added, so it
        // must follow AddPeriodsAndOwnFirms. The active PRIHODIN document 900 comes before its two
        // lines, which bring in 1000 of each goods item, so an invoice has stock to draw on. The
        // texts are Ukrainian, hence fromUtf8 below.
        for (const char* sql :
             {"UPDATE MY_FIRM SET M_LNAME='Альфа', M_CODE='12345678', M_VAT_VAL=20, M_NR_VAL=0, M_VAT_RATE='+', "
              "M_TOVAR_CURRENCY='UAH'",
              "INSERT INTO MY_FIRM_BANK (MFB_KEY_ID, MFB_MF_ID, MFB_SNAME, MFB_CURRENCY, MFB_MAIN_BANK) "
              "VALUES (1, 101, 'Основний', 'UAH', -1)",
              "INSERT INTO SHABLON (SH_KEY_ID, SH_MF_ID, SH_PERIOD_ID, SH_KIND, SH_NAME, SH_IS_DEF, SH_IS_DELETED) "
              "VALUES (1, 101, 1, 'Рахунки', 'Рахунок', 0, 0)",
              "INSERT INTO FIRM (F_KEY_ID, F_SNAME, F_LNAME, F_IS_DELETED, F_PRICEID) VALUES (500, 'Покупець', "
              "'Покупець', 0, 1)",
              "INSERT INTO TOVAR (TV_KEY_ID, TV_SNAME, TV_LNAME, TV_PRICE1, TV_FACTOR, TV_PERIOD_ID, TV_MF_ID, TV_KIND, "
              "TV_UNIT, TV_CURRENCY, TV_IS_DELETED, TV_IS_ZAKAZ) VALUES (1, 'Стіл', 'Стіл', 12.5, 1, 1, 101, 'tovar', "
              "'шт.', 'UAH', 0, 0)",
              "INSERT INTO TOVAR (TV_KEY_ID, TV_SNAME, TV_LNAME, TV_PRICE1, TV_FACTOR, TV_PERIOD_ID, TV_MF_ID, TV_KIND, "
              "TV_UNIT, TV_CURRENCY, TV_IS_DELETED, TV_IS_ZAKAZ) VALUES (2, 'Стілець', 'Стілець', 12.5, 1, 1, 101, "
              "'tovar', 'шт.', 'UAH', 0, 0)",
              "INSERT INTO PRIHODIN (PIN_KEY_ID, PIN_MF_ID, PIN_NUMBER, PIN_ACTIVE) VALUES (900, 101, '1', -1)",
              "INSERT INTO DOC_TOVAR (TT_DOC_TABLE, TT_DOC_ID, TT_TOVAR_ID, TT_NUMBER, TT_SNAME) "
              "VALUES ('PRIHODIN', 900, 1, 1000, 'Стіл')",
              "INSERT INTO DOC_TOVAR (TT_DOC_TABLE, TT_DOC_ID, TT_TOVAR_ID, TT_NUMBER, TT_SNAME) "
              "VALUES ('PRIHODIN', 900, 2, 1000, 'Стілець')"})
            exec(QString::fromUtf8(sql));
        AddUsers(session);
    });
}

// --- the program -------------------------------------------------------------------------

InvoiceProgram::InvoiceProgram()
    : UsersProgram([] {
          framework::RegisterFrameworkWindows();
          directories::RegisterDirectories();
          sales::RegisterSalesDocuments();
      })
{
}

// --- a user ------------------------------------------------------------------------------

void InvoiceUser::addLine(sales::TSchetForm& form, int goods, double quantity, double price)
{
    auto q = session().NewQuery();
    q->setSql(QStringLiteral("SELECT * FROM TOVAR WHERE TV_KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), goods);
    q->open();
    // The two prices are the one after the discount and the one before it; they are equal here
    // because the discount is 0.
    TD1::AddGoodsLine(*q, *form.Goods(), quantity, price, price, 0, QStringLiteral("UAH"));
    // As the goods panel does after every change of the lines.
    form.CalcTotals();
}

int InvoiceUser::saveNewInvoice(const QList<int>& goods, const QList<double>& quantities, QString& told)
{
    // Must come before the form is created, so that the editor belongs to this user and not to the
    // one active before.
    activate();
    // The recorder is shared by the program's users; without clearing it, told would also carry
    // messages of earlier steps.
    program().messages().clear();
    sales::TSchetForm form;
    form.OpenDocument(nullptr, 0, settings());
    if (!form.InitNewDocument(true)) {
        told = QStringLiteral("no new invoice");
        return 0;
    }
    form.show();
    sales::EditRow(*form.Header());
    form.Header()->setValue(QStringLiteral("S_F_ID"), 500);
    // A missing quantity counts as 1: goods {1, 2} with quantities {3} give three of item 1 and
    // one of item 2, each at 12.50.
    for (int i = 0; i < goods.size(); ++i) addLine(form, goods[i], quantities.value(i, 1), 12.5);
    form.SaveBtnClick();
    // Filled after a successful save as well, so the result is told by the returned key and not by
    // an empty text.
    told = program().messages().texts().join(u'\n');
    return form.result() == QDialog::Accepted ? form.WrittenKey() : 0;
}

// The caller owns the editor and can keep it open while other users work, which is how two editors
// come to hold one invoice.
std::unique_ptr<sales::TSchetForm> InvoiceUser::open(int key)
{
    activate();
    auto form = std::make_unique<sales::TSchetForm>();
    form->OpenDocument(nullptr, key, settings());
    form->show();
    return form;
}

} // namespace testsupport
