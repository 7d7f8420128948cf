// The list windows of both sides over one database. Open lists follow what is written in
// other windows: every list whose rows are computed from other tables (debts and payments,
// counts of subordinate documents, stock, the counts of a type tree, the recycle bin) shows
// what the database holds while a document it reads is made, changed, deleted and restored
// elsewhere, without "Обновити". "Всі підлеглі документи" (Ctrl+U) of every list shows the
// subordinate documents of the chosen one at once.
#include "SalesDocsFixture.h"

#include "core/data/TableDict.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/startup/VEDMainForm.h"
#include "documents/purchase/Registration.h"
#include "documents/purchase/cash/KasBuilders.h"
#include "documents/purchase/cash/KasForms.h"
#include "documents/purchase/common/PurchaseDocForm.h"
#include "documents/purchase/schetin/SchetInDocs.h"
#include "documents/sales/invoice/SchetForm.h"
#include "documents/sales/waybill/RashodForm.h"
#include "framework/bin/DocDeletedForm.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/docshow/DocShowForm.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "framework/lists/QueryListModel.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QDate>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <functional>

namespace {

// The helpers fall into two groups. shownRow and allCount read what a window displays, and
// storedRow reads the same figures from the database, all as plain text that a test can compare.
// receiptFor, editAndSave, deleteInItsList and restoreInBin change documents through the editors
// and list actions instead of direct SQL, so the commits the lists react to are the program's own.
class OpenListsTest : public testsupport::SalesDocsTest {
protected:
    void SetUp() override
    {
        SalesDocsTest::SetUp();
        // The base fixture is the sales one, so the purchase side is registered on top of it: the
        // cases below open cash orders by table name through OpenEditorOfTable.
        purchase::RegisterPurchaseDocuments();
        // The orders made below are given a print template of their own kind before saving, so one
        // is added here for each purchase table, under the table's caption.
        for (const char* table : {"KASIN", "KASOUT", "SCHETIN"}) {
            const QString t = QString::fromLatin1(table);
            templates.insert(t, addPrintTemplate(t, core::TableCaption(t)));
        }
        // An early first date keeps the documents of April and May 2025 inside the period the
        // lists display. It must be set before a list opens, since openList hands over a copy of
        // these settings.
        settings.setValue(QStringLiteral("Інтерфейс: початкова дата відображення"), QStringLiteral("01.01.2000"));
        td1->ReadTransaction().commitRetaining();
    }
    void TearDown() override
    {
        // The runners set below capture locals by reference. Clearing the runner before the base
        // tear-down means a dialog opened there cannot reach a lambda whose variables are gone.
        core::setModalRunner({});
        SalesDocsTest::TearDown();
    }

    // The list window of a dispatcher key, open as an MDI child as the menu opens it.
    QMdiSubWindow* openList(const QString& key, const core::SettingsList& with)
    {
        // The dispatcher takes the settings by pointer, so it gets a local copy and the caller's
        // list stays as it was for the next opening.
        core::SettingsList s = with;
        d2->OpenTableList(key, false, &s);
        // The result is whichever subwindow is active after the call, so it relies on the opened
        // list becoming the active one. It is null when there is none, and the callers assert on
        // that.
        return main->MdiArea()->activeSubWindow();
    }
    QMdiSubWindow* openList(const QString& key) { return openList(key, settings); }
    static TDocListGridForm* panelOf(QMdiSubWindow* frame)
    {
        // Null for a null frame and also for a window without such a panel, so callers can test
        // the panel alone.
        return frame ? frame->widget()->findChild<TDocListGridForm*>() : nullptr;
    }
    // The row of the list whose keyColumn is key, its columns as text joined by "|"; "-"
    // when the list does not show it.
    static QString shownRow(QMdiSubWindow* frame, const QString& keyColumn, int key, const QStringList& columns)
    {
        TDocListGridForm* panel = panelOf(frame);
        db::Query* q = panel ? panel->GetDataSet() : nullptr;
        // A text of its own for a missing panel or a closed query: it differs from the "-" of an
        // absent row, so a failed comparison shows which of the two happened.
        if (!q || !q->isOpen()) return QStringLiteral("(closed)");
        // The loop below runs to fetchedCount, which covers the rows fetched so far. Without
        // fetching the rest, a row further down would be reported as absent.
        q->fetchAll();
        const int k = q->fieldIndex(keyColumn);
        for (int r = 0; r < q->fetchedCount(); ++r) {
            // Rows are read by index, so the search does not ask the query to move its current
            // row.
            if (q->fieldAt(r, k).asInteger() != key) continue;
            QStringList values;
            for (const QString& c : columns) values << q->fieldAt(r, q->fieldIndex(c)).asString();
            return values.join(u'|');
        }
        return QStringLiteral("-");
    }
    // The same columns as the database holds them now, read by sql with the key as :K.
    QString storedRow(const QString& sql, int key)
    {
        // The editors commit their writes apart from this transaction. It is committed before the
        // query runs so that the figures are not read from a view older than those writes.
        td1->ReadTransaction().commitRetaining();
        auto q = td1->NewQuery();
        q->setSql(sql);
        // The two counts over a whole table have no :K; their callers pass 0 as the key and it is
        // not bound.
        if (q->hasParam(QStringLiteral("K"))) q->setParam(QStringLiteral("K"), key);
        q->open();
        // The same mark as in shownRow, so a row missing both in the list and in the database
        // compares as equal.
        if (q->isEmpty()) return QStringLiteral("-");
        QStringList values;
        // The values are joined in the order of the SELECT, so that order must match the columns
        // given to shownRow: S_TOTAL_PAID first and S_TOTAL_DEBT second in both. Just the first
        // row of the result is read.
        for (int i = 0; i < q->fieldCount(); ++i) values << q->field(i).asString();
        return values.join(u'|');
    }
    static void setPurchase(purchase::TPurchaseDocForm& form, const QString& field, const QVariant& v)
    {
        // The row is put into edit state before the value is set. Each call does this itself, so
        // calls may follow one another in any order.
        purchase::EditCurrentRow(*form.Header());
        form.Header()->setValue(field, v);
    }
    int savedPurchase(purchase::TPurchaseDocForm& form)
    {
        form.SaveBtnClick();
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After a refused save the key is still returned, and the main test stops
        // on a key that is not positive.
        EXPECT_EQ(form.result(), QDialog::Accepted) << messages->texts().join(u'\n').toStdString();
        return form.WrittenKey();
    }
    // A cash receipt of amount paying masterTable's document, made in its editor.
    int receiptFor(const QString& masterTable, int masterKey, double amount)
    {
        // The order is built in the sequence a user would follow: a new one, then filled from the
        // paid document with the amount, then given its template, then saved. The dialog is not
        // run modally; its save handler is called directly.
        auto order = purchase::NewKasOrder(QStringLiteral("KASIN"), settings);
        EXPECT_TRUE(purchase::FillKasInFromMaster(*order, masterTable, masterKey, amount, settings));
        setPurchase(*order, QStringLiteral("KI_SHABLON_ID"), templateOf(QStringLiteral("KASIN")));
        return savedPurchase(*order);
    }
    // The document of table opened in its editor as "Редагувати" opens it, changed by edit
    // and saved with "Зберегти".
    void editAndSave(const QString& table, int key, const std::function<void(QDialog&)>& edit)
    {
        // Stays false if no editor opens at all, since only the runner sets it; the check at the
        // end then fails instead of passing unnoticed.
        bool saved = false;
        // Stands in for the modal loop: the dialog is edited and saved at once, and its own result
        // is returned, as a real modal run would return it to the code that opened it.
        core::setModalRunner([&](QDialog& dialog) {
            edit(dialog);
            // Purchase and sales editors are cast separately, each to its own base with its own
            // save handler. A dialog of another type is not saved, so its result stays Rejected
            // and the final check reports it.
            if (auto* p = qobject_cast<purchase::TPurchaseDocForm*>(&dialog)) p->SaveBtnClick();
            else if (auto* s = qobject_cast<sales::TSalesDocForm*>(&dialog)) s->SaveBtnClick();
            saved = dialog.result() == QDialog::Accepted;
            return dialog.result();
        });
        framework::OpenEditorOfTable(table, nullptr, key, settings);
        // The lambda holds references to saved and edit, which end with this function, so it must
        // not stay installed.
        core::setModalRunner({});
        EXPECT_TRUE(saved) << table.toStdString() << ' ' << messages->texts().join(u'\n').toStdString();
    }
    // Deletes the document in the own firm's list of its table, as "Стерти" does there.
    void deleteInItsList(const QString& table, int key)
    {
        // The deletion goes through a list window of its own, opened beside the one being watched,
        // so the watched list has to learn of the change from outside.
        QMdiSubWindow* frame = openList(QStringLiteral("MY_FIRM>") + table);
        ASSERT_TRUE(frame);
        // The delete action works on the current row, so the document must be located before the
        // action runs.
        ASSERT_TRUE(panelOf(frame) && panelOf(frame)->LocateRecord(core::TableKeyColumn(table), key)) << table.toStdString();
        QAction* remove = nullptr;
        // The action is found by its shortcut, not by an object name, which lets one helper serve
        // the lists of different tables.
        for (QAction* a : frame->widget()->findChildren<QAction*>())
            if (a->shortcut() == QKeySequence(QStringLiteral("Ctrl+Del"))) remove = a;
        ASSERT_TRUE(remove) << table.toStdString();
        // The answer is queued before the action runs, because the confirmation is asked inside
        // it.
        messages->answer(core::mrYes);
        TD1::ExecuteAction(remove);
        // Deleting marks the row with -1 and keeps it in its table, which is what lets
        // restoreInBin bring the same key back. A failed assertion here leaves just this helper;
        // the calling test goes on to its own comparison.
        ASSERT_EQ(column(table, core::TableDeletedColumn(table), key).toInt(), -1) << table.toStdString();
    }
    // Restores the document in the recycle bin's window, as "Відновити" does there.
    void restoreInBin(const QString& table, int key)
    {
        QMdiSubWindow* frame = openList(QStringLiteral("Стерті документи"));
        auto* bin = frame ? qobject_cast<TDocDeletedForm*>(frame->widget()) : nullptr;
        ASSERT_TRUE(bin);
        // The bin holds documents of several tables whose keys may coincide, so a row is
        // identified by table and key together.
        ASSERT_TRUE(bin->Panel()->LocateRecord(QStringLiteral("FTABLENAME;QKEY_ID"), QVariantList{table, key}));
        // The actions are brought up to date for the row just located before one of them is looked
        // up and run.
        bin->UpdateActions();
        messages->answer(core::mrYes);
        QAction* restore = bin->findChild<QAction*>(QStringLiteral("RestoreDocAction"));
        ASSERT_TRUE(restore);
        TD1::ExecuteAction(restore);
        // Restoring sets the same mark back to 0, the value the counting queries below test for.
        ASSERT_EQ(column(table, core::TableDeletedColumn(table), key).toInt(), 0) << table.toStdString();
    }
    // The "#" of the «Всі» row of the list window's type tree.
    static QString allCount(QMdiSubWindow* frame)
    {
        // The texts returned for a missing tree or a missing row can't equal a number, so either
        // makes the comparison with the stored count fail and says why.
        auto* tree = frame ? frame->widget()->findChild<TGrpListTreeForm*>() : nullptr;
        if (!tree) return QStringLiteral("(no tree)");
        data::MemDataSet* rows = tree->TreeDataSet();
        const int name = rows->fieldIndex(QStringLiteral("List"));
        const int n = rows->fieldIndex(QStringLiteral("ListAdd"));
        // The caption is trimmed before it is compared, so spaces around it do not hide the row.
        // The count comes back as text, ready to compare with storedRow.
        for (int r = 0; r < rows->recordCount(); ++r)
            if (rows->value(r, name).toString().trimmed() == QStringLiteral("Всі")) return rows->value(r, n).toString();
        return QStringLiteral("(no row «Всі»)");
    }
};

// One table over the lists with computed columns: each open as an MDI list while a document
// it reads is made, changed and deleted in other windows and restored in the recycle bin;
// after each step (and the events it posted) the list shows what the database holds.
TEST_F(OpenListsTest, EveryListWithComputedColumnsShowsWhatTheDatabaseHoldsAfterAChangeElsewhere)
{
    // This document and the three after it are the rows being watched. The steps make, change,
    // delete and restore other documents that refer to them, so these rows stay in place
    // throughout.
    const int invoice = addDocument(QStringLiteral("SCHET"), QStringLiteral("S_"),
                                    {QStringLiteral("S_DDATE"), QStringLiteral("S_F_ID"), QStringLiteral("S_MF_ACC_ID"),
                                     QStringLiteral("S_TOTAL"), QStringLiteral("S_IS_OFFER")},
                                    {QDate(2025, 4, 7), firmA, account, 488.67, 0});
    const int contract = addDocument(QStringLiteral("DOG"), QStringLiteral("D_"),
                                     {QStringLiteral("D_DDATE"), QStringLiteral("D_F_ID"), QStringLiteral("D_MF_ACC_ID"),
                                      QStringLiteral("D_TOTAL")},
                                     {QDate(2025, 4, 2), firmA, account, 1000.0});
    const int waybill = addDocument(QStringLiteral("RASHOD"), QStringLiteral("R_"),
                                    {QStringLiteral("R_DDATE"), QStringLiteral("R_F_ID"), QStringLiteral("R_MF_ACC_ID")},
                                    {QDate(2025, 4, 3), firmA, account});
    const int incoming = addDocument(QStringLiteral("SCHETIN"), QStringLiteral("SIN_"),
                                     {QStringLiteral("SIN_DDATE"), QStringLiteral("SIN_F_ID"), QStringLiteral("SIN_TOTAL"),
                                      QStringLiteral("SIN_IS_DELETED"), QStringLiteral("SIN_IS_TEMPLATE")},
                                     {QDate(2025, 4, 4), firmB, 120.0, 0, 0});
    // The line agrees with the header: 100 net and 20 VAT make the 120 of SIN_TOTAL, so the cash
    // order prepared from this invoice starts from matching figures.
    GoodsTest::addLine(QStringLiteral("SCHETIN"), incoming, goods, 1,
            {QStringLiteral("TT_TOTAL"), QStringLiteral("TT_TOTAL_NET"), QStringLiteral("TT_VAT")}, {120.0, 100.0, 20.0});
    td1->ReadTransaction().commitRetaining();

    // Returns a function to be run later, inside editAndSave, and so captures the quantity by
    // value. It changes the first goods line of whichever sales document is opened, invoice or
    // waybill.
    const auto lineQuantity = [](double quantity) {
        return [quantity](QDialog& dialog) {
            auto* form = qobject_cast<sales::TSalesDocForm*>(&dialog);
            // A failed assertion leaves just this lambda; editAndSave still goes on to its save
            // attempt.
            ASSERT_TRUE(form);
            data::MemDataSet& lines = *form->Goods();
            lines.first();
            lines.edit();
            lines.setValue(QStringLiteral("TT_NUMBER"), quantity);
            lines.post();
            // The totals are calculated again after the line is posted, so that they follow the
            // new quantity before the document is saved.
            form->CalcTotals();
        };
    };
    // The column is asked of the form by its common part, TOTAL, because receipts and payments
    // carry different prefixes (KI_ and KO_). One function therefore serves both kinds.
    const auto cashAmount = [](double amount) {
        return [amount](QDialog& dialog) {
            auto* form = qobject_cast<purchase::TKasForm*>(&dialog);
            ASSERT_TRUE(form);
            setPurchase(*form, form->Col("TOTAL"), amount);
            form->CalcTotals();
        };
    };

    // shown and stored must produce text of the same shape for the same figures. The table is that
    // of the document the steps act on, which is often not the table of the watched list: a KASIN
    // order is made while SCHET is on display.
    struct Case {
        const char* title;
        QString listKey;
        std::function<QString(QMdiSubWindow*)> shown;
        std::function<QString()> stored;
        QString table;                        // the document made, changed, deleted and restored
        std::function<int()> make;
        std::function<void(QDialog&)> change;
    };
    const Case cases[] = {
        {"the invoices' paid and debt by a cash receipt", QStringLiteral("PERIOD>SCHET"),
         [&](QMdiSubWindow* f) {
             return shownRow(f, QStringLiteral("S_KEY_ID"), invoice, {QStringLiteral("S_TOTAL_PAID"), QStringLiteral("S_TOTAL_DEBT")});
         },
         [&] { return storedRow(QStringLiteral("SELECT S_TOTAL_PAID, S_TOTAL_DEBT FROM SCHET WHERE S_KEY_ID=:K"), invoice); },
         QStringLiteral("KASIN"), [&] { return receiptFor(QStringLiteral("SCHET"), invoice, 200); }, cashAmount(300)},
        {"the contracts' paid and debt by a cash receipt", QStringLiteral("PERIOD>DOG"),
         [&](QMdiSubWindow* f) {
             return shownRow(f, QStringLiteral("D_KEY_ID"), contract, {QStringLiteral("D_TOTAL_PAID"), QStringLiteral("D_TOTAL_DEBT")});
         },
         [&] { return storedRow(QStringLiteral("SELECT D_TOTAL_PAID, D_TOTAL_DEBT FROM DOG WHERE D_KEY_ID=:K"), contract); },
         QStringLiteral("KASIN"), [&] { return receiptFor(QStringLiteral("DOG"), contract, 400); }, cashAmount(250)},
        {"the waybills' count of invoices made from them", QStringLiteral("MY_FIRM>RASHOD"),
         [&](QMdiSubWindow* f) { return shownRow(f, QStringLiteral("R_KEY_ID"), waybill, {QStringLiteral("R_SCHET_N")}); },
         [&] {
             return storedRow(QStringLiteral("SELECT SLAVE_NUM FROM GET_SLAVE_COUNT('RASHOD', :K, 'SCHET')"), waybill);
         },
         QStringLiteral("SCHET"),
         [&] {
             // The presets name the waybill as the master of the new invoice. They are applied
             // before the save, so the link is there when GET_SLAVE_COUNT counts the waybill's
             // invoices.
             auto form = newInvoice(firmA);
             form->ApplyPresets({QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID")},
                                {QStringLiteral("RASHOD"), QString::number(waybill)});
             set(*form, QStringLiteral("S_SHABLON_ID"), templateKey);
             addGoodsLine(*form, goods, 1, 100);
             EXPECT_TRUE(save(*form)) << messages->texts().join(u'\n').toStdString();
             return form->WrittenKey();
         },
         lineQuantity(2)},
        {"the incoming invoices' count of cash orders («Кас.-»)", QStringLiteral("MY_FIRM>SCHETIN"),
         [&](QMdiSubWindow* f) {
             return shownRow(f, QStringLiteral("SIN_KEY_ID"), incoming, {QStringLiteral("SIN_KASOUT_N")});
         },
         [&] {
             // The join leaves out orders marked as deleted. With one order the count goes 0
             // before, 1 when made, still 1 when its amount changes, 0 when deleted and 1 when
             // restored.
             return storedRow(QStringLiteral("SELECT COUNT(*) FROM TBL_SLAVE TS JOIN KASOUT K ON K.KO_KEY_ID=TS.TS_SLAVE_ID "
                                             "WHERE TS.TS_MASTER_TABLE='SCHETIN' AND TS.TS_MASTER_ID=:K AND "
                                             "TS.TS_SLAVE_TABLE='KASOUT' AND K.KO_IS_DELETED=0"),
                              incoming);
         },
         QStringLiteral("KASOUT"),
         [&] {
             std::unique_ptr<QDialog> editor =
                 purchase::PrepareFromInvoices(QStringLiteral("KASOUT"), {QString::number(incoming), incoming}, settings);
             auto* order = qobject_cast<purchase::TKasForm*>(editor.get());
             EXPECT_TRUE(order);
             // The null check is needed because EXPECT does not stop the lambda. The 0 returned
             // fails the test's check for a positive key.
             if (!order) return 0;
             setPurchase(*order, QStringLiteral("KO_SHABLON_ID"), templateOf(QStringLiteral("KASOUT")));
             return savedPurchase(*order);
         },
         cashAmount(60)},
        {"the goods' stock by a waybill", QStringLiteral("PERIOD>TOVAR"),
         [&](QMdiSubWindow* f) {
             return shownRow(f, QStringLiteral("TV_KEY_ID"), goods,
                             {QStringLiteral("TV_SKLAD_NUMBER"), QStringLiteral("TV_SKLAD_PRESENT")});
         },
         [&] {
             return storedRow(QStringLiteral("SELECT TV_SKLAD_NUMBER, TV_SKLAD_PRESENT FROM TOVAR WHERE TV_KEY_ID=:K"), goods);
         },
         QStringLiteral("RASHOD"),
         [&] {
             // The waybill ships 3 units of the goods and is then changed to 5, so the stock
             // figures are compared after two different quantities.
             auto form = newRashod(firmA);
             set(*form, QStringLiteral("R_SHABLON_ID"), templateOf(QStringLiteral("RASHOD")));
             addGoodsLine(*form, goods, 3, 100);
             EXPECT_TRUE(save(*form)) << messages->texts().join(u'\n').toStdString();
             return form->WrittenKey();
         },
         lineQuantity(5)},
        {"the count of the invoices' type tree", QStringLiteral("PERIOD>SCHET"), [](QMdiSubWindow* f) { return allCount(f); },
         [&] {
             // Deleted invoices, templates and offers are left out of the count. It covers the
             // whole table, including invoices that earlier cases left behind.
             return storedRow(QStringLiteral("SELECT COUNT(*) FROM SCHET WHERE S_IS_DELETED=0 AND S_IS_TEMPLATE=0 AND "
                                             "S_IS_OFFER=0"),
                              0);
         },
         QStringLiteral("SCHET"),
         [&] {
             auto form = newInvoice(firmB);
             set(*form, QStringLiteral("S_SHABLON_ID"), templateKey);
             addGoodsLine(*form, service, 1, 50);
             EXPECT_TRUE(save(*form)) << messages->texts().join(u'\n').toStdString();
             return form->WrittenKey();
         },
         lineQuantity(4)},
        {"the recycle bin", QStringLiteral("Стерті документи"),
         [](QMdiSubWindow* f) {
             TDocListGridForm* panel = panelOf(f);
             return panel ? QString::number(panel->Model()->rowCount()) : QStringLiteral("(no panel)");
         },
         [&] {
             // A missing deletion mark counts as not deleted, and any mark other than 0, such as
             // the -1 set by the lists, counts as deleted. Own firm 101 is the one whose bin is
             // opened.
             return storedRow(QStringLiteral("SELECT COUNT(*) FROM ALLDOCS WHERE COALESCE(QIS_DELETED, 0)<>0 AND M_KEY_ID=101"),
                              0);
         },
         QStringLiteral("SCHET"),
         [&] {
             auto form = newInvoice(firmA);
             set(*form, QStringLiteral("S_SHABLON_ID"), templateKey);
             addGoodsLine(*form, goods, 1, 70);
             EXPECT_TRUE(save(*form)) << messages->texts().join(u'\n').toStdString();
             return form->WrittenKey();
         },
         lineQuantity(3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The steps open other windows and the watched one might be destroyed meanwhile. A
        // QPointer turns null in that case, so the later assertion fails cleanly instead of using
        // a dangling pointer.
        QPointer<QMdiSubWindow> frame = openList(c.listKey);
        ASSERT_TRUE(frame);
        // The expected text is read from the database and not written out, since documents
        // restored at the end of one case remain for the next. List and database must agree before
        // the first step, or later agreement would say nothing about refreshing.
        const QString before = c.stored();
        ASSERT_EQ(c.shown(frame), before);
        QStringList seen{before};
        int key = 0;
        // The order is fixed: "made" sets the key that the other three capture by reference, and a
        // document must be deleted before the bin can restore it.
        const std::pair<const char*, std::function<void()>> steps[] = {
            {"made", [&] { key = c.make(); }},
            {"changed", [&] { editAndSave(c.table, key, c.change); }},
            {"deleted", [&] { deleteInItsList(c.table, key); }},
            {"restored", [&] { restoreInBin(c.table, key); }},
        };
        for (const auto& [step, run] : steps) {
            SCOPED_TRACE(step);
            // The list the user looks at stays in front of the other windows' work.
            main->MdiArea()->setActiveSubWindow(frame);
            run();
            // Stops the test when nothing was made, since the remaining steps would then work on
            // key 0.
            ASSERT_GT(key, 0) << messages->texts().join(u'\n').toStdString();
            // The list is refreshed by posted events, so the loop must run once before the list is
            // compared.
            QApplication::processEvents();
            ASSERT_TRUE(frame);
            const QString stored = c.stored();
            EXPECT_EQ(c.shown(frame), stored) << "without «Обновити»";
            seen << stored;
        }
        // Guards against a case that passes because nothing moved. The counts 0, 1, 1, 0, 1 shrink
        // to two distinct values and pass; five equal texts would shrink to one and fail.
        seen.removeDuplicates();
        EXPECT_GT(seen.size(), 1) << "the steps changed what the list shows";
        // Closes the windows of this case, the helpers' included, so the next case starts from an
        // empty area.
        main->MdiArea()->closeAllSubWindows();
        QApplication::processEvents();
    }
}

// A commit tells only the lists that read what it wrote: a cash receipt leaves the open
// goods list unread, while the invoice list it pays reads its rows again once, and keeps
// its current row.
TEST_F(OpenListsTest, ACommitReReadsOnlyTheListsThatReadWhatItWroteOnceAndOnTheirRow)
{
    const int first = addDocument(QStringLiteral("SCHET"), QStringLiteral("S_"),
                                  {QStringLiteral("S_DDATE"), QStringLiteral("S_F_ID"), QStringLiteral("S_MF_ACC_ID"),
                                   QStringLiteral("S_TOTAL"), QStringLiteral("S_IS_OFFER")},
                                  {QDate(2025, 4, 7), firmA, account, 100.0, 0});
    // The second invoice gives the list another row to land on; with one row, staying on the first
    // would prove nothing.
    const int second = addDocument(QStringLiteral("SCHET"), QStringLiteral("S_"),
                                   {QStringLiteral("S_DDATE"), QStringLiteral("S_F_ID"), QStringLiteral("S_MF_ACC_ID"),
                                    QStringLiteral("S_TOTAL"), QStringLiteral("S_IS_OFFER")},
                                   {QDate(2025, 4, 8), firmA, account, 200.0, 0});
    td1->ReadTransaction().commitRetaining();
    QMdiSubWindow* goodsList = openList(QStringLiteral("PERIOD>TOVAR"));
    QMdiSubWindow* invoices = openList(QStringLiteral("PERIOD>SCHET"));
    ASSERT_TRUE(panelOf(goodsList) && panelOf(invoices));
    // The row is chosen before the counters are connected, so neither the opening of the lists nor
    // this search is counted as a reread.
    ASSERT_TRUE(panelOf(invoices)->LocateRecord(QStringLiteral("S_KEY_ID"), first));
    int goodsReads = 0, invoiceReads = 0;
    QObject::connect(panelOf(goodsList), &TDocListGridForm::listReread, [&] { ++goodsReads; });
    QObject::connect(panelOf(invoices), &TDocListGridForm::listReread, [&] { ++invoiceReads; });

    receiptFor(QStringLiteral("SCHET"), first, 40);
    QApplication::processEvents();
    EXPECT_EQ(goodsReads, 0) << "the goods list reads nothing a cash receipt writes";
    // Exactly one: saving a receipt may write several tables the invoice list depends on, and
    // these must lead to a single reread.
    EXPECT_EQ(invoiceReads, 1);
    // The query is asked of the panel after the refresh. The key shows that the row was kept, and
    // the 40 paid shows that its figures were really read again.
    db::Query* q = panelOf(invoices)->GetDataSet();
    EXPECT_EQ(q->field(QStringLiteral("S_KEY_ID")).asInteger(), first) << "the list stays on its row";
    EXPECT_EQ(q->field(QStringLiteral("S_TOTAL_PAID")).asFloat(), 40);
    EXPECT_NE(first, second);
}

// "Всі підлеглі документи" (Ctrl+U) of every list that has it: the window of subordinate
// documents opens on «+ Всі» and lists the chosen document's subordinate at once.
TEST_F(OpenListsTest, EveryListsAllSubordinateDocumentsShowsThemAtOnce)
{
    // Builds the table's column names from its prefix, so "KI_" gives KI_DDATE, KI_F_ID,
    // KI_IS_DELETED and KI_IS_TEMPLATE. The AVANS document is added separately below because it is
    // given no counterparty.
    const auto doc = [&](const char* table, const char* prefix, int firm, const QDate& date) {
        const QString p = QString::fromLatin1(prefix);
        return addDocument(QString::fromLatin1(table), p,
                           {p + QStringLiteral("DDATE"), p + QStringLiteral("F_ID"), p + QStringLiteral("IS_DELETED"),
                            p + QStringLiteral("IS_TEMPLATE")},
                           {date, firm, 0, 0});
    };
    const int invoice = doc("SCHET", "S_", firmA, QDate(2025, 5, 5));
    const int contract = doc("DOG", "D_", firmA, QDate(2025, 5, 1));
    const int project = doc("PROEKT", "PK_", firmA, QDate(2025, 5, 2));
    const int incoming = doc("SCHETIN", "SIN_", firmB, QDate(2025, 5, 3));
    const int report = addDocument(QStringLiteral("AVANS"), QStringLiteral("AV_"),
                                   {QStringLiteral("AV_DDATE"), QStringLiteral("AV_IS_DELETED"),
                                    QStringLiteral("AV_IS_TEMPLATE")},
                                   {QDate(2025, 5, 4), 0, 0});
    const int receipt = doc("KASIN", "KI_", firmA, QDate(2025, 5, 6));
    const int payout = doc("KASOUT", "KO_", firmB, QDate(2025, 5, 7));
    const int payout2 = doc("KASOUT", "KO_", firmB, QDate(2025, 5, 8));
    const int waybill = doc("RASHOD", "R_", firmA, QDate(2025, 5, 9));
    // Each call names the master first and the subordinate second. The invoice is both, under the
    // contract and above the receipt, yet the contract's case expects the invoice alone: the
    // window goes one level down.
    link(QStringLiteral("SCHET"), invoice, QStringLiteral("KASIN"), receipt);
    link(QStringLiteral("DOG"), contract, QStringLiteral("SCHET"), invoice);
    link(QStringLiteral("PROEKT"), project, QStringLiteral("RASHOD"), waybill);
    link(QStringLiteral("SCHETIN"), incoming, QStringLiteral("KASOUT"), payout);
    link(QStringLiteral("AVANS"), report, QStringLiteral("KASOUT"), payout2);
    // A copy, so that the counterparty's key is added for these openings and the fixture's
    // settings stay unchanged.
    core::SettingsList ofFirm = settings;
    TD1::SetSettingValue(QStringLiteral("F_KEY_ID"), QString::number(firmB), ofFirm);

    // The expected entries must stand in text order, because the collected ones are sorted as text
    // before comparing: KASOUT before SCHETIN. The counterparty's row expects both payments and
    // the incoming invoice, the documents given firmB above.
    const struct {
        const char* listKey;
        const char* keyColumn;
        int key;
        QStringList shown;   // "table:key" of the documents the window lists
    } cases[] = {
        {"PERIOD>SCHET", "S_KEY_ID", invoice, {QStringLiteral("KASIN:%1").arg(receipt)}},
        {"PERIOD>DOG", "D_KEY_ID", contract, {QStringLiteral("SCHET:%1").arg(invoice)}},
        {"PERIOD>PROEKT", "PK_KEY_ID", project, {QStringLiteral("RASHOD:%1").arg(waybill)}},
        {"MY_FIRM>SCHETIN", "SIN_KEY_ID", incoming, {QStringLiteral("KASOUT:%1").arg(payout)}},
        {"MY_FIRM>AVANS", "AV_KEY_ID", report, {QStringLiteral("KASOUT:%1").arg(payout2)}},
        // A counterparty's: every document of his.
        {"FIRM", "F_KEY_ID", firmB,
         {QStringLiteral("KASOUT:%1").arg(payout), QStringLiteral("KASOUT:%1").arg(payout2),
          QStringLiteral("SCHETIN:%1").arg(incoming)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listKey);
        QMdiSubWindow* frame = openList(QString::fromLatin1(c.listKey), ofFirm);
        ASSERT_TRUE(frame);
        ASSERT_TRUE(panelOf(frame) && panelOf(frame)->LocateRecord(QString::fromLatin1(c.keyColumn), c.key));
        QAction* slaves = nullptr;
        for (QAction* a : frame->widget()->findChildren<QAction*>())
            if (a->shortcut() == QKeySequence(QStringLiteral("Ctrl+U"))) slaves = a;
        ASSERT_TRUE(slaves);
        QStringList listed;
        QString kind;
        int shownWindows = 0;
        // Reads the viewer in place of showing it. Another dialog is reported and rejected, so the
        // action can finish instead of waiting for a user.
        core::setModalRunner([&](QDialog& dialog) {
            auto* viewer = qobject_cast<TDocShowForm*>(&dialog);
            if (!viewer) {
                ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            ++shownWindows;
            kind = viewer->TableBox()->currentText();
            db::Query* q = viewer->ListQuery();
            // All rows are fetched first, since the loop below counts the fetched ones.
            q->fetchAll();
            for (int r = 0; r < q->fetchedCount(); ++r)
                listed << q->fieldAt(r, q->fieldIndex(QStringLiteral("FTABLENAME"))).asString().trimmed() + u':' +
                              q->fieldAt(r, q->fieldIndex(QStringLiteral("QKEY_ID"))).asString();
            return int(QDialog::Rejected);
        });
        TD1::ExecuteAction(slaves);
        core::setModalRunner({});
        // Catches both a window that did not open, which would leave the list empty, and one that
        // opened twice, which would double its entries.
        EXPECT_EQ(shownWindows, 1);
        EXPECT_EQ(kind, QStringLiteral("+ Всі"));
        listed.sort();
        EXPECT_EQ(listed, c.shown);
    }
    // A caption handed over for the kind is taken for its table; «+ Всі» for every kind.
    EXPECT_EQ(TDocShowForm::KindTable(QStringLiteral("+ Всі")), QString());
    EXPECT_EQ(TDocShowForm::KindTable(core::TableCaption(QStringLiteral("KASOUT"))), QStringLiteral("KASOUT"));
    // A table name is accepted as it is, so a caller may pass either the caption or the table.
    EXPECT_EQ(TDocShowForm::KindTable(QStringLiteral("KASOUT")), QStringLiteral("KASOUT"));
}

} // namespace
