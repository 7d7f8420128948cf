// The invoice list over a real database: what the dispatcher opens for a period or a
// counterparty, one row per invoice whatever its projects and orders, the actions'
// captions and rights, new and copied invoices through the list, the bin, the group
// change of the rate, the later subsystems' actions, and its state between openings.
#include "InvoiceFixture.h"

#include "core/session/ModalRun.h"
#include "core/data/TableDict.h"
#include "core/settings/Rights.h"
#include "support/UiDriver.h"
#include "documents/sales/common/SubordinateDocs.h"
#include "documents/sales/invoice/InvoiceRules.h"
#include "documents/sales/invoice/ListSchetForm.h"
#include "documents/sales/invoice/SchetForm.h"
#include "framework/bin/DocDeletedForm.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "framework/lists/QuickSearch.h"
#include "framework/lists/QueryListModel.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QComboBox>
#include <QAbstractButton>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>

using sales::TListSchetForm;
using sales::TSchetForm;

namespace {

// Fixture for the list tests. It takes the database, session, settings and queued message answers
// from InvoiceTest, and adds a way to write invoices straight into SCHET, open the list, read its
// rows, and drive the editor and the recycle bin. Tests usually insert rows first and open the
// list afterwards; rows written by SQL while the list is open need RefreshList before it shows
// them.
class InvoiceListTest : public testsupport::InvoiceTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because addGoods is the base's helper; the key it gives back
        // is kept in goods for saveEditorWithLine.
        InvoiceTest::SetUp();
        goods = addGoods(QStringLiteral("Стіл"), 100);
    }
    // An invoice written straight into the database.
    int addInvoice(const QString& number, int firm, const QDate& date, double total = 100, const QString& extra = {})
    {
        // Keys come from the shared counter, so two invoices in one test differ even when number,
        // firm and date are the same. The key is returned for later checks by S_KEY_ID.
        const int key = ++nextKey;
        // Each arg() fills the lowest marker left, so the calls follow the marker numbers and not
        // the text: %5, the extra column name, is filled before %6, the firm. An extra of
        // "S_KURS=27" is cut at its first "=" and gives "S_MASTER_USER, S_KURS" and "7, 27"; an
        // empty extra leaves both places blank. The fixed values make the row a live invoice of
        // own firm 101, neither template nor offer, in the charge of user 7, which the user filter
        // test relies on.
        exec(QStringLiteral("INSERT INTO SCHET (S_KEY_ID, S_NUMBER, S_DDATE, S_TOTAL, S_F_ID, S_MF_ID, S_ACTIVE, "
                            "S_IS_DELETED, S_IS_TEMPLATE, S_IS_OFFER, S_MASTER_USER%5) VALUES (%1, '%2', '%3', %4, %6, "
                            "101, -1, 0, 0, 0, 7%7)")
                 .arg(key)
                 .arg(number)
                 .arg(date.toString(Qt::ISODate))
                 .arg(total)
                 .arg(extra.isEmpty() ? QString() : QStringLiteral(", ") + extra.section(u'=', 0, 0))
                 .arg(firm)
                 .arg(extra.isEmpty() ? QString() : QStringLiteral(", ") + extra.section(u'=', 1)));
        return key;
    }
    // The list as the dispatcher opens it for a period, own firm 101's documents from date.
    std::unique_ptr<TListSchetForm> openPeriodList(const QDate& from = QDate(2000, 1, 1))
    {
        // The two lists after the titles are names and values paired by position, so an entry
        // added to one needs its partner in the other: S_DDATE goes with the start date, written
        // as dd.MM.yyyy. The default start, 1 January 2000, lies before the dates used in these
        // tests, so it hides none of them. Each call passes the same settings object, which lets a
        // second list pick up what the first one left.
        auto list = std::make_unique<TListSchetForm>();
        list->OpenList(QStringLiteral("Рахунки: 1"), QStringLiteral("Рахунки"),
                       {QStringLiteral("M_PERIOD_ID"), QStringLiteral("S_DDATE"), QStringLiteral("TP_PERIOD_ID"),
                        QStringLiteral("TP_CATEGORY")},
                       {QStringLiteral("1"), from.toString(QStringLiteral("dd.MM.yyyy")), QStringLiteral("1"),
                        QStringLiteral("SchetType")},
                       {}, {}, settings);
        return list;
    }
    QStringList numbers(TListSchetForm& list)
    {
        // Numbers are returned in the order of the query's rows, so comparing the result with a
        // list checks the sorting as well as the content.
        QStringList out;
        db::Query* q = list.ListQuery();
        // fetchedCount covers just the rows already read, so without fetchAll a list read in part
        // would look shorter than it is.
        q->fetchAll();
        for (int r = 0; r < q->fetchedCount(); ++r) out << q->fieldAt(r, q->fieldIndex(QStringLiteral("S_NUMBER"))).asString();
        return out;
    }
    static bool enabled(TListSchetForm& list, const char* name)
    {
        // The enabled state is recalculated here, so a change of selection, rights or registered
        // builders made just before the call is taken into account.
        list.UpdateActions();
        QAction* a = list.FindAction(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        // An unknown name has already failed the expectation above; the null check then yields
        // false, so the test goes on instead of crashing.
        return a && a->isEnabled();
    }
    // Works the editor the list opens: adds a line and saves.
    void saveEditorWithLine()
    {
        // The runner takes the place of the modal loop and stays installed after this method
        // returns, so one call serves several editors, as when a test presses New and then Copy.
        // It must be set before the action that opens the editor.
        core::setModalRunner([this](QDialog& dialog) {
            auto* form = qobject_cast<TSchetForm*>(&dialog);
            // A dialog other than the invoice editor fails the test and is rejected at once, so
            // the run does not hang waiting for a user.
            if (!form) {
                ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            form->show();
            // A copied invoice already brings its line, so one is added to an empty invoice alone.
            // This keeps the line counts predictable: a new invoice and its copy have one line
            // each.
            if (form->Goods()->isEmpty()) addLine(*form, goods, 1, 100);
            // The firm is filled in just when the list gave none. An invoice started from a
            // counterparty's list keeps that counterparty, which is what the test of that list
            // checks.
            if (form->Header()->asInteger(QStringLiteral("S_F_ID")) == 0) {
                sales::EditRow(*form->Header());
                form->Header()->setValue(QStringLiteral("S_F_ID"), firmA);
            }
            form->SaveBtnClick();
            form->hide();
            // The result that saving left in the dialog goes back to the caller as the outcome of
            // the modal run.
            return form->result();
        });
    }
    // The period's invoices and the recycle bin, opened from the menu in the main area.
    void openListAndBin(TListSchetForm*& list, TDocDeletedForm*& bin)
    {
        // Both windows are opened through the dispatcher, so they become children of the main area
        // and live side by side, as the tests of one window following the other need.
        d2->OpenTableList(QStringLiteral("PERIOD>SCHET"), false, &settings);
        d2->OpenTableList(QStringLiteral("Стерті документи"), false, &settings);
        // Cleared before the search, so a window that did not open comes back as null; callers
        // assert on both pointers before using them.
        list = nullptr;
        bin = nullptr;
        if (auto* area = main->findChild<QMdiArea*>())
            for (QMdiSubWindow* sub : area->subWindowList()) {
                if (auto* l = qobject_cast<TListSchetForm*>(sub->widget())) list = l;
                if (auto* b = qobject_cast<TDocDeletedForm*>(sub->widget())) bin = b;
            }
    }
    // The bin's "Відновити" on the document of key, its question answered Yes, and the
    // events it posted: the open lists read what its commit wrote once the click is over.
    void restoreInBin(TDocDeletedForm& bin, int key)
    {
        // A failed ASSERT leaves this helper and not the calling test, so callers check the
        // database afterwards to see that the restore took place.
        ASSERT_TRUE(bin.ListQuery()->locate(QStringLiteral("QKEY_ID"), key));
        // Moving the query does not go through the grid, so the panel is told of the new row and
        // the actions are updated before the click. The order matters because QAction::trigger
        // does nothing on a disabled action.
        bin.Panel()->DataSetChanged();
        bin.UpdateActions();
        // The answer is queued before the trigger, as the question comes up inside it.
        messages->answer(core::mrYes);
        bin.findChild<QAction*>(QStringLiteral("RestoreDocAction"))->trigger();
        QApplication::processEvents();
    }
    // Key of the goods item that SetUp creates; saveEditorWithLine puts it on the line of a new
    // invoice.
    int goods = 0;
};

TEST_F(InvoiceListTest, ThePeriodListShowsTheInvoicesFromTheStartDateNewestFirstWithItsColumns)
{
    // The dates are out of step with the numbers on purpose: newest first gives 2, 3, 1, which
    // sorting by number in either direction would not.
    addInvoice(QStringLiteral("1"), firmA, QDate(2025, 1, 10));
    addInvoice(QStringLiteral("2"), firmB, QDate(2025, 3, 1));
    addInvoice(QStringLiteral("3"), firmA, QDate(2025, 2, 1));
    // Dated one day before the start of the period, so it tests the boundary itself.
    addInvoice(QStringLiteral("старий"), firmA, QDate(2024, 12, 31));
    // The date lies inside the period and the own firm is right, so the template flag set next is
    // the one thing that keeps this row out.
    const int templ = addInvoice(QStringLiteral("шаблон"), firmA, QDate(2025, 2, 2), 1);
    exec(QStringLiteral("UPDATE SCHET SET S_IS_TEMPLATE=-1 WHERE S_KEY_ID=%1").arg(templ));
    // An own firm of another period is not this period's.
    exec(QStringLiteral("INSERT INTO SCHET (S_KEY_ID, S_NUMBER, S_DDATE, S_MF_ID, S_IS_DELETED, S_IS_TEMPLATE, "
                        "S_IS_OFFER) VALUES (99, 'чужий', '2025-02-01', 201, 0, 0, 0)"));
    auto list = openPeriodList(QDate(2025, 1, 1));
    // Invoices of both counterparties are expected, because the period list is not narrowed to one
    // firm.
    EXPECT_EQ(numbers(*list), (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("1")}));
    EXPECT_EQ(list->findChild<QWidget*>(QStringLiteral("SchetFilterGB"))->property("title").toString(),
              QStringLiteral("Фільтр рахунків"));
    QStringList captions;
    for (const TDocListGridForm::Column& c : list->Panel()->Columns()) captions << c.title;
    EXPECT_EQ(captions.size(), 22);
    EXPECT_EQ(captions.mid(0, 5), (QStringList{QStringLiteral("А"), QStringLiteral("Дата"), QStringLiteral("Номер"),
                                               QStringLiteral("Фірма"), QStringLiteral("Фінанси|Сума")}));
    // The type tree counts the context's invoices on its "all" row.
    ASSERT_NE(list->TypeTree(), nullptr);
    EXPECT_EQ(list->TypeTree()->RowCount(), 2);
}

TEST_F(InvoiceListTest, AnInvoiceWithTwoProjectsOrTwoOrderLinesIsListedOnce)
{
    const int key = addInvoice(QStringLiteral("1"), firmA, QDate(2025, 2, 1));
    exec(QStringLiteral("INSERT INTO PROEKT (PK_KEY_ID, PK_NUMBER, PK_MF_ID) VALUES (801, 'П-1', 101)"));
    exec(QStringLiteral("INSERT INTO PROEKT (PK_KEY_ID, PK_NUMBER, PK_MF_ID) VALUES (802, 'П-2', 101)"));
    // Each project is written as the master and the invoice as its subordinate, so the invoice has
    // two masters of the same kind.
    for (int project : {801, 802})
        exec(QStringLiteral("INSERT INTO TBL_SLAVE (TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) VALUES "
                            "('PROEKT', %1, 'SCHET', %2)")
                 .arg(project)
                 .arg(key));
    // An order line takes two rows: the goods line of the invoice, flagged as an order, and its
    // ZAKAZ record. Together with the two projects, a plain join would give 2 x 2 = 4 rows for
    // this one invoice.
    for (int line : {901, 902}) {
        exec(QStringLiteral("INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_TABLE, TT_DOC_ID, TT_IS_ZAKAZ, TT_SNAME) VALUES "
                            "(%1, 'SCHET', %2, -1, 'Замовлення')")
                 .arg(line)
                 .arg(key));
        exec(QStringLiteral("INSERT INTO ZAKAZ (Z_KEY_ID, Z_MASTER_TABLE, Z_MASTER_ID) VALUES (%1, 'DOC_TOVAR', %1)")
                 .arg(line));
    }
    auto list = openPeriodList();
    EXPECT_EQ(numbers(*list), QStringList{QStringLiteral("1")});
    // The single row still carries a project and an order; of each pair, the one with the lower
    // key is expected: 801 with number П-1, and order 901.
    EXPECT_EQ(list->ListQuery()->field(QStringLiteral("PK_NUMBER")).asString(), QStringLiteral("П-1"));
    EXPECT_EQ(list->ListQuery()->field(QStringLiteral("Z_KEY_ID")).asInteger(), 901);
}

TEST_F(InvoiceListTest, ACounterpartysListShowsOnlyItsInvoicesAndNewInvoicesTakeIt)
{
    addInvoice(QStringLiteral("A1"), firmA, QDate(2025, 2, 1));
    addInvoice(QStringLiteral("B1"), firmB, QDate(2025, 2, 1));
    TListSchetForm list;
    // Besides the opening context, this call fills the second pair of lists, S_F_ID with firmB,
    // which openPeriodList leaves empty.
    list.OpenList(QStringLiteral("Фірми>Рахунки: 1"), QStringLiteral("Рахунки"),
                  {QStringLiteral("F_KEY_ID"), QStringLiteral("TP_PERIOD_ID"), QStringLiteral("TP_CATEGORY")},
                  {QString::number(firmB), QStringLiteral("1"), QStringLiteral("SchetType")}, {QStringLiteral("S_F_ID")},
                  {QString::number(firmB)}, settings);
    EXPECT_EQ(numbers(list), QStringList{QStringLiteral("B1")});
    saveEditorWithLine();
    // The runner sets a firm just when the header has none, and then it would be firmA, so finding
    // firmB below shows that the value came from the list.
    TD1::ExecuteAction(list.FindAction(QStringLiteral("NewSchetAction")));
    // The new invoice is looked up by the number it is given, 1; the existing A1 and B1 do not
    // take that number.
    EXPECT_EQ(value(QStringLiteral("SELECT S_F_ID FROM SCHET WHERE S_NUMBER='1'")).toInt(), firmB);
    EXPECT_EQ(numbers(list).size(), 2);
}

TEST_F(InvoiceListTest, NewAndCopyThroughTheListGiveNumberedInvoicesAndTheListStandsOnThem)
{
    auto list = openPeriodList();
    saveEditorWithLine();
    // The table is empty at this point, so numbering starts at 1. This list gives no counterparty,
    // so the runner fills in firmA, whose name is expected in the row below.
    ASSERT_TRUE(TD1::ExecuteAction(list->FindAction(QStringLiteral("NewSchetAction"))));
    ASSERT_EQ(numbers(*list), QStringList{QStringLiteral("1")});
    EXPECT_EQ(list->ListQuery()->field(QStringLiteral("F_SNAME")).asString(), QStringLiteral("Покупець"));
    // Nothing is located before the copy: the action works on the current row, so it also depends
    // on the list standing on the invoice just created.
    ASSERT_TRUE(TD1::ExecuteAction(list->FindAction(QStringLiteral("CopySchetAction"))));
    EXPECT_EQ(count(QStringLiteral("SCHET")), 2);
    // Reading the field without a locate checks that the list has moved to the copy, not merely
    // that the copy exists.
    EXPECT_EQ(list->ListQuery()->field(QStringLiteral("S_NUMBER")).asString(), QStringLiteral("2"));
    // One line for each invoice: the first was added by the runner, the second came with the copy.
    EXPECT_EQ(count(QStringLiteral("DOC_TOVAR"), QStringLiteral("TT_DOC_TABLE='SCHET'")), 2);
}

TEST_F(InvoiceListTest, QuickSearchAndSortingWorkOverEveryColumnOfTheList)
{
    addInvoice(QStringLiteral("Р-101"), firmA, QDate(2025, 2, 1));
    addInvoice(QStringLiteral("Р-102"), firmB, QDate(2025, 2, 2));
    addInvoice(QStringLiteral("Р-201"), firmB, QDate(2025, 2, 3));
    // One and the same state is given to all three invoices, so a search for its name has to hit
    // three rows.
    exec(QStringLiteral("UPDATE SCHET SET S_STATE=(SELECT FIRST 1 TP_KEY_ID FROM TYPES WHERE TP_CATEGORY='SchetState')"));
    auto list = openPeriodList();
    TQuickSearchBar* bar = TQuickSearchBar::Of(list->Panel());
    ASSERT_NE(bar, nullptr);
    // The computed columns (type and state names, counts) are searched by their expressions.
    bar->SearchCB()->setEditText(QStringLiteral("другий"));
    bar->Search();
    // No invoice number contains the text searched for, so the two hits have to come from another
    // column.
    EXPECT_EQ(bar->HitCount(), 2);
    // Typed in lower case to check that case is ignored: it is part of Р-101 and Р-102 but not of
    // Р-201, hence two hits.
    bar->SearchCB()->setEditText(QStringLiteral("р-10"));
    bar->Search();
    EXPECT_EQ(bar->HitCount(), 2);
    bar->SearchCB()->setEditText(QStringLiteral("Нове"));
    bar->Search();
    EXPECT_EQ(bar->HitCount(), 3);
    // Sorting is tried on each column in turn, computed ones included. The order is not checked,
    // just that the query still runs and keeps its three rows; the trace names the field when one
    // fails.
    for (int column = 0; column < list->Panel()->Columns().size(); ++column) {
        SCOPED_TRACE(list->Panel()->Columns().at(column).field.toStdString());
        list->Panel()->SortByColumn(column, false);
        EXPECT_EQ(numbers(*list).size(), 3);
    }
}

TEST_F(InvoiceListTest, SelectionAndRightsDecideTheActions)
{
    addInvoice(QStringLiteral("1"), firmA, QDate(2025, 2, 1));
    addInvoice(QStringLiteral("2"), firmA, QDate(2025, 2, 2));
    auto list = openPeriodList();
    EXPECT_TRUE(enabled(*list, "EditSchetAction"));
    EXPECT_TRUE(enabled(*list, "HistorySchetAction"));
    // With two rows selected, the actions that need one particular invoice go off, while deletion
    // and the group rate change stay on because they work on the whole selection.
    list->Panel()->SelectAllRows();
    EXPECT_EQ(list->SelectedCount(), 2);
    EXPECT_FALSE(enabled(*list, "EditSchetAction"));
    EXPECT_FALSE(enabled(*list, "CopySchetAction"));
    EXPECT_FALSE(enabled(*list, "SlaveSchetAction"));
    EXPECT_TRUE(enabled(*list, "DeleteSchetAction"));
    EXPECT_TRUE(enabled(*list, "GSetKursSchetAction"));
    // A user who may only read the invoices.
    loginWithRights({core::RightToken(QStringLiteral("SCHET"), true), QString(), QString(), QString(), QString()});
    // Deletion was allowed a moment ago for this very selection, so it is the change of rights
    // that turns it off here.
    EXPECT_FALSE(enabled(*list, "NewSchetAction"));
    EXPECT_FALSE(enabled(*list, "DeleteSchetAction"));
    EXPECT_TRUE(enabled(*list, "RefreshSchetAction"));
}

TEST_F(InvoiceListTest, ActionsOfPartsNotBuiltOrOfLaterSubsystemsStayDisabledUntilRegistered)
{
    addInvoice(QStringLiteral("1"), firmA, QDate(2025, 2, 1));
    auto list = openPeriodList();
    // No builder is registered for these in this test, and the list shows them as disabled
    // although an invoice is selected.
    for (const char* name : {"NewVypiskaSchetAction", "NewKasInSchetAction", "GMessageSchetAction",
                             "SvcAlarmSchetAction", "PrintSchetAction", "PrintSchetZakazAction"})
        EXPECT_FALSE(enabled(*list, name)) << name;
    // The waybill, the act and the tax invoice are made by the sales documents themselves,
    // which also give the side menu and the document tasks.
    for (const char* name : {"NewRashodSchetAction", "NewNalogSchetAction", "NewActSchetAction", "OpenDocSchetAction",
                             "TaskSchetAction"})
        EXPECT_TRUE(enabled(*list, name)) << name;
    int built = 0;
    // The registration lives outside the list and the builder holds a reference to the local
    // built, so it has to be removed again before the test ends.
    sales::RegisterSubordinateBuilder(QStringLiteral("SCHET"), QStringLiteral("VYPISKA"),
                                      [&built](db::Query*, int key, const core::SettingsList&) { built = key; });
    EXPECT_TRUE(enabled(*list, "NewVypiskaSchetAction"));
    TD1::ExecuteAction(list->FindAction(QStringLiteral("NewVypiskaSchetAction")));
    // Compares the key handed to the builder with the list's current row, so the new document
    // would be made from the invoice the user stands on.
    EXPECT_EQ(built, list->CurrentKey());
    sales::UnregisterSubordinateBuilder(QStringLiteral("SCHET"), QStringLiteral("VYPISKA"));
    // The same open list follows the removal, since the enabled state is worked out anew and not
    // remembered from the opening.
    EXPECT_FALSE(enabled(*list, "NewVypiskaSchetAction"));
}

TEST_F(InvoiceListTest, TheGroupRateChangeWritesOnlyANumberOtherThanZero)
{
    const int a = addInvoice(QStringLiteral("1"), firmA, QDate(2025, 2, 1));
    const int b = addInvoice(QStringLiteral("2"), firmA, QDate(2025, 2, 2));
    auto list = openPeriodList();
    list->Panel()->SelectAllRows();
    const auto answer = [](const QString& text, bool ok) {
        // Text and ok are captured by value because the answerer is called after this helper has
        // returned. An ok of false plays the part of a cancelled input box, whatever text it
        // holds.
        core::setQueryAnswerer([text, ok](const QString&, const QString&, QString& value) {
            value = text;
            return ok;
        });
    };
    // Two answers that must write nothing: a confirmed zero and a usable number that was
    // cancelled. addInvoice leaves S_KURS out, so a null afterwards shows that neither one reached
    // the table.
    answer(QStringLiteral("0"), true);
    list->GroupSetRate();
    answer(QStringLiteral("3,5"), false);
    list->GroupSetRate();
    EXPECT_TRUE(invoiceValue(a, QStringLiteral("S_KURS")).isNull());
    answer(QStringLiteral("курс"), true);
    list->GroupSetRate();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Невірне число!"));
    // The decimal comma is read as the user types it, so 27,5 is stored as 27.5, and in both
    // selected invoices.
    answer(QStringLiteral("27,5"), true);
    list->GroupSetRate();
    EXPECT_DOUBLE_EQ(invoiceValue(a, QStringLiteral("S_KURS")).toDouble(), 27.5);
    EXPECT_DOUBLE_EQ(invoiceValue(b, QStringLiteral("S_KURS")).toDouble(), 27.5);
    // The answerer is shared by the whole program, so it is cleared to keep this test's answer out
    // of later ones.
    core::setQueryAnswerer({});
    // The text would close a bracket and add a condition that is true for any row, so the call has
    // to throw instead of returning SQL.
    EXPECT_THROW(sales::invoice::GroupRateSql(QStringLiteral("1) OR (1=1")), ProgramError);
}

TEST_F(InvoiceListTest, ADeletedInvoiceGoesToTheBinAndAfterItsQuestionLeavesTheList)
{
    const int key = addInvoice(QStringLiteral("1"), firmA, QDate(2025, 2, 1));
    auto list = openPeriodList();
    messages->answer(core::mrYes);
    ASSERT_TRUE(TD1::ExecuteAction(list->FindAction(QStringLiteral("DeleteSchetAction"))));
    // Deletion sets the flag to -1 and leaves the row in SCHET; the list is empty because its
    // query leaves flagged invoices out.
    EXPECT_EQ(invoiceValue(key, QStringLiteral("S_IS_DELETED")).toInt(), -1);
    EXPECT_TRUE(numbers(*list).isEmpty());
    // An invoice with subordinates asks first; No keeps it.
    const int other = addInvoice(QStringLiteral("2"), firmA, QDate(2025, 2, 2));
    exec(QStringLiteral("INSERT INTO RASHOD (R_KEY_ID, R_MF_ID, R_IS_DELETED) VALUES (61, 101, 0)"));
    exec(QStringLiteral("INSERT INTO TBL_SLAVE (TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) VALUES "
                        "('SCHET', %1, 'RASHOD', 61)")
             .arg(other));
    // The second invoice and its link were written past the open list, so it is read again before
    // the action can work on them.
    list->RefreshList();
    // Drops what the first deletion said, so that first() below is the question of this one.
    messages->clear();
    messages->answer(core::mrNo);
    TD1::ExecuteAction(list->FindAction(QStringLiteral("DeleteSchetAction")));
    EXPECT_TRUE(messages->texts().first().startsWith(QStringLiteral("Вибрані документи мають підлеглі документи")));
    EXPECT_EQ(invoiceValue(other, QStringLiteral("S_IS_DELETED")).toInt(), 0);
}

// Del and Ctrl+Del in the list, as the window system delivers them: with the right they
// delete (after the question), without it they say why and delete nothing.
TEST_F(InvoiceListTest, TheDeleteKeysDeleteOrSayWhyNot)
{
    const int key = addInvoice(QStringLiteral("1"), firmA, QDate(2025, 2, 1));
    auto list = openPeriodList();
    list->show();
    // Keys are sent to the table view inside the panel, where the focus is when a user works in
    // the list.
    QWidget* grid = list->Panel()->findChild<QTableView*>();
    ASSERT_NE(grid, nullptr);
    // The rights list has one entry for each kind of right, placed by its RightKind value. It
    // starts with the right granted in all of them, then the Delete entry alone is replaced by a
    // refusal.
    QStringList rights(core::kRightKindCount, core::RightToken(QStringLiteral("SCHET"), true));
    rights[int(core::RightKind::Delete)] = core::RightToken(QStringLiteral("SCHET"), false);
    loginWithRights(rights);
    list->UpdateActions();
    for (const Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        SCOPED_TRACE(int(mods));
        // Clearing on each pass lets the comparison below demand exactly one message for this key
        // press; a second message or none would fail.
        messages->clear();
        grid->setFocus();
        testsupport::pressKey(grid, Qt::Key_Delete, mods);
        EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("У Вас недостатньо прав стирати записи таблиці «Рахунки»")});
        EXPECT_EQ(invoiceValue(key, QStringLiteral("S_IS_DELETED")).toInt(), 0);
    }
    // With all rights back, the same key deletes the same invoice, so the refusals above were due
    // to the missing right and not to a key that fails to arrive.
    loginWithRights(QStringList(core::kRightKindCount, core::RightToken(QStringLiteral("SCHET"), true)));
    list->UpdateActions();
    messages->clear();
    messages->answer(core::mrYes);
    grid->setFocus();
    testsupport::pressKey(grid, Qt::Key_Delete);
    EXPECT_EQ(invoiceValue(key, QStringLiteral("S_IS_DELETED")).toInt(), -1);
}

// The keys of the documents made from an invoice, as the window system delivers them, say why
// when the rights on the document to be made keep them off: each names that table.
TEST_F(InvoiceListTest, TheKeysOfADocumentMadeFromAnInvoiceSayWhichRightIsMissing)
{
    addInvoice(QStringLiteral("1"), firmA, QDate(2025, 2, 1));
    auto list = openPeriodList();
    list->show();
    QWidget* grid = list->Panel()->findChild<QTableView*>();
    ASSERT_NE(grid, nullptr);
    // For each document: its table, the letter pressed with Ctrl+Alt, and the caption the refusal
    // must name.
    const struct {
        const char* table;
        Qt::Key key;
        const char* caption;
    } cases[] = {{"RASHOD", Qt::Key_R, "Видаткові"}, {"ACT", Qt::Key_A, "Акти"}, {"NALOG", Qt::Key_N, "Податкові"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // Everything on the invoices; the document to be made may be read, not added.
        QStringList rights(core::kRightKindCount, core::RightToken(QStringLiteral("SCHET"), true));
        // Tokens are appended, not assigned, so each entry keeps the invoice right and gains one
        // for the other table. That leaves the missing right to add the new document as the reason
        // for the refusal.
        rights[int(core::RightKind::Read)] += core::RightToken(QString::fromLatin1(c.table), true);
        rights[int(core::RightKind::Insert)] += core::RightToken(QString::fromLatin1(c.table), false);
        loginWithRights(rights);
        list->UpdateActions();
        messages->clear();
        grid->setFocus();
        testsupport::pressKey(grid, c.key, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_EQ(messages->texts(),
                  QStringList{QStringLiteral("У Вас недостатньо прав додавати записи до таблиці «%1»")
                                  .arg(core::TableCaption(QString::fromLatin1(c.table)))});
        // The expected message above is built with TableCaption itself, so a wrong caption would
        // pass there; comparing with the literal pins it down.
        EXPECT_EQ(core::TableCaption(QString::fromLatin1(c.table)), QString::fromUtf8(c.caption));
    }
}

TEST_F(InvoiceListTest, AnInvoiceRestoredFromTheBinShowsAtOnceInTheOpenList)
{
    // Dated today because the menu key opens the list without a start date given by the test,
    // unlike openPeriodList.
    addInvoice(QStringLiteral("1"), firmA, QDate::currentDate());
    const int binned = addInvoice(QStringLiteral("2"), firmA, QDate::currentDate());
    // Flagged before the windows open, so the list starts without this invoice and the bin starts
    // with it.
    exec(QStringLiteral("UPDATE SCHET SET S_IS_DELETED=-1 WHERE S_KEY_ID=%1").arg(binned));
    auto* area = main->findChild<QMdiArea*>();
    ASSERT_NE(area, nullptr);
    TListSchetForm* list = nullptr;
    TDocDeletedForm* bin = nullptr;
    openListAndBin(list, bin);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(bin, nullptr);
    // What the user sees in the list's grid.
    const auto shown = [list] {
        // Reads the grid's model and not the query, because a query that was refreshed while the
        // grid was not would still look wrong to the user. The numbers are sorted since both
        // invoices have the same date and their order is not the point.
        QueryListModel* model = list->findChild<TDocListGridForm*>()->Model();
        const int column = model->columnOfField(QStringLiteral("S_NUMBER"));
        QStringList numbers;
        for (int row = 0; row < model->rowCount(); ++row) numbers << model->index(row, column).data().toString().trimmed();
        numbers.sort();
        return numbers;
    };
    EXPECT_EQ(shown(), QStringList{QStringLiteral("1")});

    restoreInBin(*bin, binned);
    EXPECT_EQ(invoiceValue(binned, QStringLiteral("S_IS_DELETED")).toInt(), 0);
    // No refresh is called here: the open list has to pick up the restored invoice by itself.
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    for (QMdiSubWindow* sub : area->subWindowList()) sub->close();
}

// The counts beside the list follow its rows: the type tree after a restore in the bin,
// the quick search's counter after its hit is deleted.
TEST_F(InvoiceListTest, TheTreeCountsAndTheSearchCounterFollowTheRows)
{
    addInvoice(QStringLiteral("1"), firmA, QDate::currentDate());
    const int binned = addInvoice(QStringLiteral("2"), firmA, QDate::currentDate());
    const int found = addInvoice(QStringLiteral("Х-77"), firmA, QDate::currentDate());
    exec(QStringLiteral("UPDATE SCHET SET S_IS_DELETED=-1 WHERE S_KEY_ID=%1").arg(binned));
    auto* area = main->findChild<QMdiArea*>();
    ASSERT_NE(area, nullptr);
    TListSchetForm* list = nullptr;
    TDocDeletedForm* bin = nullptr;
    openListAndBin(list, bin);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(bin, nullptr);
    ASSERT_NE(list->TypeTree(), nullptr);
    // The "#" of the tree's all-invoices row, as the user reads it.
    const auto allCount = [list] {
        // The row is found by its caption, not its position. When it is absent a readable text is
        // returned, so the comparison fails with an explanation.
        data::MemDataSet* rows = list->TypeTree()->TreeDataSet();
        const int name = rows->fieldIndex(QStringLiteral("List"));
        const int count = rows->fieldIndex(QStringLiteral("ListAdd"));
        for (int r = 0; r < rows->recordCount(); ++r)
            if (rows->value(r, name).toString().trimmed() == QStringLiteral("Всі")) return rows->value(r, count).toString();
        return QStringLiteral("(no row «Всі»)");
    };
    // Three invoices exist, but the one in the bin is not counted.
    EXPECT_EQ(allCount(), QStringLiteral("2"));

    restoreInBin(*bin, binned);
    ASSERT_EQ(invoiceValue(binned, QStringLiteral("S_IS_DELETED")).toInt(), 0);
    EXPECT_EQ(numbers(*list).size(), 3);
    EXPECT_EQ(allCount(), QStringLiteral("3"));

    TQuickSearchBar* bar = TQuickSearchBar::Of(list->Panel());
    ASSERT_NE(bar, nullptr);
    bar->SearchCB()->setEditText(QStringLiteral("х-77"));
    bar->Search();
    EXPECT_EQ(bar->CountAction()->text(), QStringLiteral("1 - 1"));
    // Deletion works on the current row, so the test stops here unless the search has put the list
    // on the invoice it found.
    ASSERT_EQ(list->ListQuery()->field(QStringLiteral("S_KEY_ID")).asInteger(), found);
    messages->clear();
    messages->answer(core::mrYes);
    ASSERT_TRUE(TD1::ExecuteAction(list->FindAction(QStringLiteral("DeleteSchetAction"))));
    ASSERT_EQ(invoiceValue(found, QStringLiteral("S_IS_DELETED")).toInt(), -1);
    // The counter and the tree are checked after the pending events have run, as the list may
    // follow the commit through events it posted.
    QApplication::processEvents();
    // The search text is still in the box, but its one hit is gone, so the counter has to go back
    // to its empty, disabled state; the tree falls from 3 to 2.
    EXPECT_EQ(bar->HitCount(), 0);
    EXPECT_EQ(bar->CountAction()->text(), QStringLiteral("пусто"));
    EXPECT_FALSE(bar->CountAction()->isEnabled());
    EXPECT_EQ(allCount(), QStringLiteral("2"));
    // Back from the bin, it is a hit again, and the counter says so.
    bin->LoadDocuments();
    // The bin was read before this invoice was deleted, so it has to be loaded again first;
    // otherwise the locate inside the helper would not find the key.
    restoreInBin(*bin, found);
    QApplication::processEvents();
    // Search is not called again: the earlier search text still applies, and the returning row has
    // to be counted by itself.
    EXPECT_EQ(bar->HitCount(), 1);
    EXPECT_EQ(bar->CountAction()->text(), QStringLiteral("1 - 1"));
    EXPECT_EQ(allCount(), QStringLiteral("3"));
    for (QMdiSubWindow* sub : area->subWindowList()) sub->close();
}

TEST_F(InvoiceListTest, TheDispatcherOpensTheListOfTheMenuKeyAsAWindowOfTheMainArea)
{
    addInvoice(QStringLiteral("1"), firmA, QDate::currentDate());
    d2->OpenTableList(QStringLiteral("PERIOD>SCHET"), false, &settings);
    auto* area = main->findChild<QMdiArea*>();
    ASSERT_NE(area, nullptr);
    TListSchetForm* list = nullptr;
    for (QMdiSubWindow* sub : area->subWindowList())
        if (auto* l = qobject_cast<TListSchetForm*>(sub->widget())) list = l;
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->windowTitle().contains(QStringLiteral("Рахунки")));
    EXPECT_EQ(numbers(*list), QStringList{QStringLiteral("1")});
    // Esc closes the whole child window; it never leaves a window behind whose list is gone.
    QPointer<TListSchetForm> alive = list;
    // The key press goes straight to the list widget, so the result does not depend on which
    // window has the focus.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(list, &esc);
    QApplication::processEvents();
    // processEvents does not carry out deferred deletions, so they are sent explicitly; without
    // this a list closed through deleteLater would still seem to exist.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Both outcomes are accepted: the list destroyed, or kept but hidden. If it is kept, the area
    // must have no child window left.
    EXPECT_TRUE(alive.isNull() || !alive->isVisible());
    if (alive) {
        EXPECT_TRUE(area->subWindowList().isEmpty());
    }
    for (QMdiSubWindow* sub : area->subWindowList()) sub->close();
}

TEST_F(InvoiceListTest, ClosingAndReopeningKeepsTheFiltersAndTheCurrentRow)
{
    addInvoice(QStringLiteral("1"), firmA, QDate(2025, 2, 1));
    const int second = addInvoice(QStringLiteral("2"), firmA, QDate(2025, 2, 2));
    addInvoice(QStringLiteral("3"), firmA, QDate(2025, 2, 3));
    {
        // The inner block destroys the first form before the second is opened, so what the second
        // one shows comes from the stored state and not from a live form.
        auto list = openPeriodList();
        // The middle one of three rows is chosen, so a reopened list that simply stood on its
        // first or last row would not pass.
        ASSERT_TRUE(list->LocateRecord(QStringLiteral("S_KEY_ID"), second));
        list->findChild<QToolButton*>(QStringLiteral("FUserBtn"))->defaultAction()->trigger();
        EXPECT_TRUE(list->findChild<QAbstractButton*>(QStringLiteral("FUserBtn"))->isChecked());
        list->close();
    }
    auto again = openPeriodList();
    EXPECT_EQ(again->CurrentKey(), second);
    EXPECT_TRUE(again->findChild<QAbstractButton*>(QStringLiteral("FUserBtn"))->isChecked());
    // The user filter keeps only the invoices of which the current user is in charge.
    exec(QStringLiteral("UPDATE SCHET SET S_MASTER_USER=8 WHERE S_NUMBER='3'"));
    // The list is already open when invoice 3 goes to user 8, so it has to be read again; 1 and 2
    // still belong to user 7 and appear newest first.
    again->RefreshList();
    EXPECT_EQ(numbers(*again), (QStringList{QStringLiteral("2"), QStringLiteral("1")}));
}

} // namespace

// The responsible user of the filter panel is read whole, however long the name.
TEST_F(InvoiceListTest, TheUserFilterShowsTheWholeName)
{
    // Renames user 7, the one the session works under, to a long name whose width the box then has
    // to hold.
    exec(QStringLiteral("UPDATE USERS SET U_SNAME='Адміністратор бухгалтерії' WHERE U_KEY_ID=7"));
    auto list = openPeriodList();
    list->resize(1200, 700);
    list->show();
    // Lets the layout settle at the new size, since the box's width is measured below.
    QApplication::processEvents();
    auto* box = list->findChild<QComboBox*>(QStringLiteral("SchetMasterUserFilterCB"));
    ASSERT_NE(box, nullptr);
    QStyleOptionComboBox option;
    // Fills in the general part of the option, such as the rectangle, font and state, from which
    // the style works out the edit field.
    option.initFrom(box);
    const int text = box->fontMetrics().horizontalAdvance(QStringLiteral("Адміністратор бухгалтерії"));
    // The edit field is measured and not the whole box, because the arrow and the frame take part
    // of the width and the name has to fit in what remains.
    const int field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width();
    EXPECT_GE(field, text) << "box " << box->width() << ", text " << text;
}
