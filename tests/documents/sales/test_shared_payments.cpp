// Payments made for several invoices at once, through the invoice list and the payment
// editors as a user makes them: a cash receipt and a statement entry made from one invoice,
// another invoice added on their «Основа» page, pay both exactly and the list's debts add up
// to what was paid; the «Основа» page names each invoice by kind and number; with two
// invoices chosen, the documents made from one invoice are off and say why.
#include "InvoiceFixture.h"

#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "documents/purchase/cash/KasBuilders.h"
#include "documents/purchase/common/PurchaseDocForm.h"
#include "documents/purchase/vypiska/StatementBuilders.h"
#include "documents/sales/common/SubordinateDocs.h"
#include "documents/sales/invoice/ListSchetForm.h"
#include "framework/docshow/DocShowForm.h"
#include "framework/docsum/SelectSumDocBasedForm.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/QueryListModel.h"
#include "framework/panels/MasterDocForm.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestOutput.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QTableView>
#include <QToolTip>

using sales::TListSchetForm;

namespace {

class SharedPaymentsTest : public testsupport::InvoiceTest {
protected:
    void SetUp() override
    {
        InvoiceTest::SetUp();
        purchase::RegisterKasBuilders();
        purchase::RegisterStatementBuilders();
        settings.setValue(QStringLiteral("Настройки: документи на основі рахунків"), QStringLiteral("-1"));
    }
    void TearDown() override
    {
        core::setModalRunner({});
        for (const char* master : {"SCHET", "DOG", "RASHOD"})
            for (const char* slave : {"KASIN", "VYPISKA"})
                sales::UnregisterSubordinateBuilder(QString::fromLatin1(master), QString::fromLatin1(slave));
        InvoiceTest::TearDown();
    }
    // An invoice of the first buyer written straight into the database, at 20 %.
    int addInvoice(const QString& number, double total)
    {
        const int key = ++nextKey;
        insert(QStringLiteral("SCHET"),
               {QStringLiteral("S_KEY_ID"), QStringLiteral("S_NUMBER"), QStringLiteral("S_DDATE"), QStringLiteral("S_TOTAL"),
                QStringLiteral("S_F_ID"), QStringLiteral("S_MF_ID"), QStringLiteral("S_MF_ACC_ID"), QStringLiteral("S_ACTIVE"),
                QStringLiteral("S_IS_DELETED"), QStringLiteral("S_IS_TEMPLATE"), QStringLiteral("S_IS_OFFER"),
                QStringLiteral("S_VAT_RATE"), QStringLiteral("S_VAT_VAL"), QStringLiteral("S_NR_VAL"), QStringLiteral("S_KURS")},
               {key, number, QDateTime(QDate(2025, 3, 3), QTime(0, 0)), total, firmA, 101, account, -1, 0, 0, 0,
                QStringLiteral("+"), 20, 0, 1});
        td1->ReadTransaction().commitRetaining();
        return key;
    }
    std::unique_ptr<TListSchetForm> openPeriodList()
    {
        auto list = std::make_unique<TListSchetForm>();
        list->OpenList(QStringLiteral("Рахунки: 1"), QStringLiteral("Рахунки"),
                       {QStringLiteral("M_PERIOD_ID"), QStringLiteral("S_DDATE"), QStringLiteral("TP_PERIOD_ID"),
                        QStringLiteral("TP_CATEGORY")},
                       {QStringLiteral("1"), QStringLiteral("01.01.2000"), QStringLiteral("1"), QStringLiteral("SchetType")},
                       {}, {}, settings);
        return list;
    }
    // What the list shows in the column of field for the invoice of key.
    static QString shown(TListSchetForm& list, int key, const char* field)
    {
        db::Query* q = list.ListQuery();
        q->fetchAll();
        QueryListModel* model = list.Panel()->Model();
        model->syncRows();
        const int keyField = q->fieldIndex(QStringLiteral("S_KEY_ID"));
        for (int row = 0; row < q->fetchedCount(); ++row)
            if (q->fieldAt(row, keyField).asInteger() == key)
                return model->displayText(row, model->columnOfField(QString::fromLatin1(field)));
        return QStringLiteral("<none>");
    }
    static QString dateText() { return QStringLiteral("03.03.2025"); }
};

} // namespace

TEST_F(SharedPaymentsTest, APaymentMadeFromOneInvoiceAndLinkedToAnotherPaysBothExactly)
{
    const struct {
        const char* action;
        const char* table;
        const char* first;
        double firstTotal;
        const char* second;
        double secondTotal;
    } cases[] = {
        {"NewKasInSchetAction", "KASIN", "4", 488.67, "5", 148.14},
        {"NewVypiskaSchetAction", "VYPISKA", "6", 300.00, "7", 342.88},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const int first = addInvoice(QString::fromUtf8(c.first), c.firstTotal);
        const int second = addInvoice(QString::fromUtf8(c.second), c.secondTotal);
        const double paid = c.firstTotal + c.secondTotal;
        auto list = openPeriodList();
        ASSERT_TRUE(list->LocateRecord(QStringLiteral("S_KEY_ID"), first));
        QStringList names, shownNames, unexpected;
        int written = 0;
        core::setModalRunner([&](QDialog& dialog) -> int {
            if (auto* sum = qobject_cast<TSelectSumDocBasedForm*>(&dialog)) {
                // «Своя сума»: what both invoices come to.
                sum->CustomSumEdit()->setText(QLocale().toString(paid, 'f', 2));
                return sum->Choose() ? int(QDialog::Accepted) : int(QDialog::Rejected);
            }
            if (auto* viewer = qobject_cast<TDocShowForm*>(&dialog)) {
                // The second invoice chosen among the documents offered.
                if (!viewer->ListQuery()->locate(QStringList{QStringLiteral("FTABLENAME"), QStringLiteral("QKEY_ID")},
                                                 QVariantList{QStringLiteral("SCHET"), second}))
                    return int(QDialog::Rejected);
                viewer->Panel()->DataSetChanged();
                viewer->UpdateActions();
                QAction* choose = viewer->findChild<QAction*>(QStringLiteral("SelectDocAction"));
                if (!choose) return int(QDialog::Rejected);
                choose->trigger();
                return viewer->result();
            }
            if (auto* editor = dynamic_cast<purchase::TPurchaseDocForm*>(&dialog)) {
                editor->show();
                TMasterDocForm* basis = editor->MasterPanel();
                if (!basis) return int(QDialog::Rejected);
                // Tab «Основа» → «Додати».
                basis->UpdateActions();
                basis->AddMasterAction->trigger();
                QApplication::processEvents();
                for (int row = 0; row < editor->Links()->recordCount(); ++row) {
                    names << basis->LinkText(row);
                    QueryListModel* model = basis->ListPanel()->Model();
                    shownNames << model->displayText(row, model->columnOfField(QStringLiteral("TS_MASTER_TABLE")));
                }
                editor->SaveBtnClick();
                written = editor->WrittenKey();
                return editor->result();
            }
            unexpected << dialog.objectName();
            return int(QDialog::Rejected);
        });
        QAction* make = list->FindAction(QString::fromLatin1(c.action));
        ASSERT_NE(make, nullptr);
        list->UpdateActions();
        ASSERT_TRUE(make->isEnabled());
        make->trigger();
        core::setModalRunner({});
        EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(u' ').toStdString();
        ASSERT_GT(written, 0) << messages->texts().join(u'\n').toStdString();
        // Each linked invoice named by its kind and number, not by its table's code.
        const QStringList expected{QStringLiteral("Рахунки: № %1 від %2").arg(QString::fromUtf8(c.first), dateText()),
                                   QStringLiteral("Рахунки: № %1 від %2").arg(QString::fromUtf8(c.second), dateText())};
        EXPECT_EQ(names, expected);
        EXPECT_EQ(shownNames, expected);
        // Both paid exactly: no debt, no overpayment, and what they count adds up to the payment.
        td1->ReadTransaction().commitRetaining();
        EXPECT_EQ(invoiceValue(first, QStringLiteral("S_TOTAL_DEBT")).toDouble(), 0.0);
        EXPECT_EQ(invoiceValue(second, QStringLiteral("S_TOTAL_DEBT")).toDouble(), 0.0);
        EXPECT_DOUBLE_EQ(invoiceValue(first, QStringLiteral("S_TOTAL_PAID")).toDouble(), c.firstTotal);
        EXPECT_DOUBLE_EQ(invoiceValue(second, QStringLiteral("S_TOTAL_PAID")).toDouble(), c.secondTotal);
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TBL_SLAVE WHERE TS_SLAVE_TABLE=:P1 AND TS_SLAVE_ID=:P2"),
                        {QString::fromLatin1(c.table), written})
                      .toInt(),
                  2);
        // The cash receipt's «Підстава» names both invoices it is linked to.
        if (QByteArray(c.table) == "KASIN")
            EXPECT_EQ(value(QStringLiteral("SELECT KI_USAGE FROM KASIN WHERE KI_KEY_ID=:P1"), {written}).toString(),
                      QStringLiteral("Рах. %1 від %2; Рах. %3 від %2")
                          .arg(QString::fromUtf8(c.first), dateText(), QString::fromUtf8(c.second)));
        // The list re-read after the save shows them paid.
        const QString zero = QueryListModel::formatNumber(QStringLiteral("#,##0.00"), 0);
        EXPECT_EQ(shown(*list, first, "S_TOTAL_DEBT"), zero);
        EXPECT_EQ(shown(*list, second, "S_TOTAL_DEBT"), zero);
        EXPECT_EQ(shown(*list, first, "S_PAID"), shown(*list, second, "S_PAID"));
    }
    // The database after the month's payments, for a look: copied with the connection closed.
    td1->CloseConnection();
    testsupport::KeepTestOutput(dbPath, QStringLiteral("payments-two-invoices.fdb"));
}

// With two invoices chosen no document is made from them, and each action on their basis
// says why in its tip, the cash receipt and the statement how one payment covers both; with
// one chosen they are on again and say nothing of it.
TEST_F(SharedPaymentsTest, WithTwoInvoicesChosenTheDocumentsMadeFromOneSayWhyTheyAreOff)
{
    addInvoice(QStringLiteral("4"), 488.67);
    addInvoice(QStringLiteral("5"), 148.14);
    auto list = openPeriodList();
    list->show();
    list->Panel()->SelectAllRows();
    ASSERT_EQ(list->SelectedCount(), 2);
    Q_EMIT list->PopupMenu()->aboutToShow();
    QMenu* basis = nullptr;
    for (QAction* item : list->PopupMenu()->actions())
        if (item->menu() && item->text() == QStringLiteral("Документ на основі")) basis = item->menu();
    ASSERT_NE(basis, nullptr);
    EXPECT_TRUE(basis->toolTipsVisible());
    const struct {
        const char* action;
        const char* table;
        bool howToCoverBoth;
    } cases[] = {
        {"NewKasInSchetAction", "KASIN", true},
        {"NewVypiskaSchetAction", "VYPISKA", true},
        {"NewRashodSchetAction", "RASHOD", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        QAction* a = list->FindAction(QString::fromLatin1(c.action));
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->isEnabled());
        EXPECT_EQ(a->toolTip(), TListSchetForm::SeveralInvoicesText(QString::fromLatin1(c.table)));
        EXPECT_TRUE(a->toolTip().startsWith(QStringLiteral("Документ на основі робиться з одного рахунку")));
        EXPECT_EQ(a->toolTip().contains(QStringLiteral("«Основа»")), c.howToCoverBoth);
    }
    // Pointed at in the open submenu, the disabled action shows its tip.
    QAction* receipt = list->FindAction(QStringLiteral("NewKasInSchetAction"));
    basis->popup(QPoint(10, 10));
    QApplication::processEvents();
    const QRect at = basis->actionGeometry(receipt);
    ASSERT_TRUE(at.isValid());
    QHelpEvent help(QEvent::ToolTip, at.center(), basis->mapToGlobal(at.center()));
    QApplication::sendEvent(basis, &help);
    EXPECT_EQ(QToolTip::text(), TListSchetForm::SeveralInvoicesText(QStringLiteral("KASIN")));
    QToolTip::hideText();
    basis->hide();

    // One invoice chosen: on, and no such tip.
    ASSERT_TRUE(list->LocateRecord(QStringLiteral("S_KEY_ID"), nextKey));
    list->Panel()->SelectByKeys(QStringLiteral("S_KEY_ID"), QString::number(nextKey));
    ASSERT_EQ(list->SelectedCount(), 1);
    Q_EMIT list->PopupMenu()->aboutToShow();
    EXPECT_TRUE(receipt->isEnabled());
    EXPECT_FALSE(receipt->toolTip().startsWith(QStringLiteral("Документ на основі робиться")));
}
