// The purchase list frame over a real database, through the incoming act, write-off and
// opening-balance lists: what an own firm's, a counterparty's and an incoming invoice's
// list show, the actions' captions, keys and rights, new documents and copies with and
// without the list's presets, the recycle bin, printing, and the windows the dispatcher
// opens from the menu keys.
#include "PurchaseFixture.h"

#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "documents/purchase/actin/ActInForm.h"
#include "documents/purchase/actin/ListActInForm.h"
#include "documents/purchase/common/KeyLists.h"
#include "documents/purchase/schetin/ListSchetInForm.h"
#include "documents/purchase/stock/ListStockForms.h"
#include "documents/purchase/stock/StockEntryForm.h"
#include "documents/sales/common/SlaveMenuForms.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/ListSideColumn.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>

using purchase::TListActInForm;
using purchase::TListActSpisForm;
using purchase::TListOstatInForm;
using purchase::TListSchetInForm;
using purchase::TPurchaseListForm;

namespace {

// Each list under test is opened through OpenList with the parameter names, parameter values and
// presets a menu key would give it, and its actions are then triggered by object name. Editors run
// inside the modal runner that saveEditorsAs installs, so no test waits for a user.
class PurchaseListTest : public testsupport::PurchaseTest {
protected:
    void TearDown() override
    {
        // The print dialog is a static hook of TD1 and outlasts the test. The printing test
        // installs a lambda that refers to its own local variables, so the hook has to go before
        // another test runs; the rights test also expects Print to be disabled until it sets a
        // hook itself.
        TD1::SetPrintDialog({});
        PurchaseTest::TearDown();
    }
    // A document written straight into the database, own firm 101 unless said.
    int addDoc(const QString& table, const QString& p, const QString& number, int firm, const QDate& date,
               const QString& extraColumns = {}, const QString& extraValues = {})
    {
        // The key is taken before the insert and returned, so a test can link, bin or look up the
        // row without querying for it.
        const int key = ++nextKey;
        // The arg calls fill the lowest free markers in turn: table and prefix, key, number and
        // date, firm, then the two optional tails. For ACTIN with AIN_ the column list begins
        // AIN_KEY_ID, AIN_NUMBER. Values go in as they stand, so text in extraValues must bring
        // its own quotes, as 'Бій' does, and extraColumns and extraValues must have the same
        // number of items. Every row gets the total 10 and own firm 101.
        exec(QStringLiteral("INSERT INTO %1 (%2KEY_ID, %2NUMBER, %2DDATE, %2TOTAL, %2F_ID, %2MF_ID, %2ACTIVE, "
                            "%2IS_DELETED, %2IS_TEMPLATE%7) VALUES (%3, '%4', '%5', 10, %6, 101, -1, 0, 0%8)")
                 .arg(table, p)
                 .arg(key)
                 .arg(number, date.toString(Qt::ISODate))
                 .arg(firm)
                 .arg(extraColumns.isEmpty() ? QString() : QStringLiteral(", ") + extraColumns,
                      extraValues.isEmpty() ? QString() : QStringLiteral(", ") + extraValues));
        return key;
    }
    // The list as the dispatcher opens it for own firm 101 from the start date.
    template <class List>
    std::unique_ptr<List> ownFirmList(const QString& dateParam, const QDate& from = QDate(2025, 1, 1))
    {
        // Parameter names and values are matched by position: M_KEY_ID gets 101 and dateParam gets
        // the start date as dd.MM.yyyy, so 1 January 2025 is passed as 01.01.2025. The two empty
        // lists mean that new documents get no presets.
        auto list = std::make_unique<List>();
        list->OpenList(QStringLiteral("Список: 1"), QStringLiteral("Список"), {QStringLiteral("M_KEY_ID"), dateParam},
                       {QStringLiteral("101"), from.toString(QStringLiteral("dd.MM.yyyy"))}, {}, {}, settings);
        return list;
    }
    // The list of a counterparty, with the dispatcher's preset of the counterparty column.
    template <class List>
    std::unique_ptr<List> firmList(int firm, const QString& firmColumn)
    {
        // The firm is passed twice for two purposes. As the F_KEY_ID parameter it selects the
        // rows; as the preset of firmColumn it is the counterparty handed to documents made from
        // the list.
        auto list = std::make_unique<List>();
        list->OpenList(QStringLiteral("Фірма: 1"), QStringLiteral("Фірма"), {QStringLiteral("F_KEY_ID")},
                       {QString::number(firm)}, {firmColumn}, {QString::number(firm)}, settings);
        return list;
    }
    // Returns the document numbers in the order of the list's query, so comparing the result
    // checks both the selection and the sorting. fetchAll has to come first, because the loop runs
    // only over the rows fetched so far. The column name comes from the list's own document kind,
    // such as AIN_NUMBER for the incoming acts.
    static QStringList numbers(TPurchaseListForm& list)
    {
        QStringList out;
        db::Query* q = list.ListQuery();
        q->fetchAll();
        const QString column = QString::fromLatin1(list.DocKind().prefix) + QStringLiteral("NUMBER");
        for (int r = 0; r < q->fetchedCount(); ++r) out << q->fieldAt(r, q->fieldIndex(column)).asString();
        return out;
    }
    // Refreshes the actions before looking, so the answer reflects the present selection, rights
    // and print hook. The name is built from three parts, for example Delete, ActIn and Action. A
    // missing action is reported with EXPECT, since ASSERT cannot be used in a function that
    // returns a value, and the null check then keeps the return statement from dereferencing it.
    static bool enabled(TPurchaseListForm& list, const QString& verb)
    {
        list.UpdateActions();
        QAction* a = list.FindAction(verb + QString::fromLatin1(list.Kind().word) + QStringLiteral("Action"));
        EXPECT_NE(a, nullptr) << verb.toStdString();
        return a && a->isEnabled();
    }
    // Works the editor the list opens: a line when it has none, the counterparty, then Save.
    void saveEditorsAs(int firm, QList<int>* written = nullptr)
    {
        // The runner stands in for the modal loop and is called for each editor opened afterwards.
        // It keeps the pointer to written, not a copy, so that list must live as long as editors
        // may still open.
        core::setModalRunner([this, firm, written](QDialog& dialog) {
            // A window other than a purchase document editor fails the test but is rejected rather
            // than left open, so the action that opened it can return.
            auto* form = qobject_cast<purchase::TPurchaseDocForm*>(&dialog);
            if (!form) {
                ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            form->show();
            // A copy arrives with the lines of its source and keeps just those; only a document
            // without lines gets one, of quantity 1 at price 10. The copy test relies on this when
            // it expects exactly one line.
            if (form->Goods()->isEmpty()) addLine(*form, goods, 1, 10);
            // When the header already holds a counterparty, from a preset or a copied document, 0
            // is passed instead of firm. Tests therefore call saveEditorsAs with a firm other than
            // the preset: if the preset were lost, the saved row would show the other firm.
            fillHeader(*form, form->Header()->asInteger(form->Col("F_ID")) ? 0 : firm, true);
            form->SaveBtnClick();
            form->hide();
            // The key is known only after SaveBtnClick has written the document, hence its place
            // here. The form's own result is then returned, so the list sees the outcome the
            // editor set.
            if (written) *written << form->WrittenKey();
            return form->result();
        });
    }
};

// Each excluded row differs from an accepted one in a single respect: date, bin flag, template
// flag, missing counterparty or own firm. An unexpected number in the result therefore points at
// the condition that let it through.
TEST_F(PurchaseListTest, TheOwnFirmsListStartsAtTheStartDateAndTheCounterpartysListHasEveryDate)
{
    const QDate start(2025, 1, 1);
    addDoc(QStringLiteral("ACTIN"), QStringLiteral("AIN_"), QStringLiteral("новий"), firmA, QDate(2025, 3, 1));
    addDoc(QStringLiteral("ACTIN"), QStringLiteral("AIN_"), QStringLiteral("давній"), firmA, QDate(2024, 12, 31));
    addDoc(QStringLiteral("ACTIN"), QStringLiteral("AIN_"), QStringLiteral("другого"), firmB, QDate(2025, 2, 1));
    const int binned = addDoc(QStringLiteral("ACTIN"), QStringLiteral("AIN_"), QStringLiteral("стертий"), firmA,
                              QDate(2025, 2, 2));
    // Flags in these tables use -1 for true and 0 for false.
    exec(QStringLiteral("UPDATE ACTIN SET AIN_IS_DELETED=-1 WHERE AIN_KEY_ID=%1").arg(binned));
    const int templ = addDoc(QStringLiteral("ACTIN"), QStringLiteral("AIN_"), QStringLiteral("шаблон"), firmA,
                             QDate(2025, 2, 3));
    exec(QStringLiteral("UPDATE ACTIN SET AIN_IS_TEMPLATE=-1 WHERE AIN_KEY_ID=%1").arg(templ));
    // A counterparty row that is gone takes its document out of every list.
    addDoc(QStringLiteral("ACTIN"), QStringLiteral("AIN_"), QStringLiteral("без фірми"), 9999, QDate(2025, 2, 4));
    // Another own firm's act, of the counterparty.
    exec(QStringLiteral("INSERT INTO ACTIN (AIN_KEY_ID, AIN_NUMBER, AIN_DDATE, AIN_F_ID, AIN_MF_ID, AIN_IS_DELETED, "
                        "AIN_IS_TEMPLATE) VALUES (99, 'чужої фірми', '2025-02-05', %1, 102, 0, 0)")
             .arg(firmA));

    // The rows come newest first: 1 March, then 1 February. The act of 31 December 2024 is one day
    // before the start, and the act with own firm 102 is out although its date fits.
    auto own = ownFirmList<TListActInForm>(QStringLiteral("AIN_DDATE"), start);
    EXPECT_EQ(numbers(*own), (QStringList{QStringLiteral("новий"), QStringLiteral("другого")}));
    // Here the counterparty decides and neither the start date nor the own firm does, so the act
    // of own firm 102 and the one of 31 December both appear, sorted by date as 1 March, 5
    // February, 31 December. The act of firmB is gone.
    auto firm = firmList<TListActInForm>(firmA, QStringLiteral("AIN_F_ID"));
    EXPECT_EQ(numbers(*firm), (QStringList{QStringLiteral("новий"), QStringLiteral("чужої фірми"),
                                           QStringLiteral("давній")}));
    // The same holds for the stock entries.
    addDoc(QStringLiteral("OSTATIN"), QStringLiteral("OIN_"), QStringLiteral("1"), firmA, QDate(2024, 6, 1));
    // The entry is dated 1 June 2024, before the start, so the own firm's list is empty while the
    // counterparty's list still shows it.
    EXPECT_TRUE(numbers(*ownFirmList<TListOstatInForm>(QStringLiteral("OIN_DDATE"), start)).isEmpty());
    EXPECT_EQ(numbers(*firmList<TListOstatInForm>(firmA, QStringLiteral("OIN_F_ID"))), QStringList{QStringLiteral("1")});
    // No start date at all: every date of the own firm.
    auto all = std::make_unique<TListOstatInForm>();
    all->OpenList(QStringLiteral("Список: 1"), QStringLiteral("Список"),
                  {QStringLiteral("M_KEY_ID"), QStringLiteral("OIN_DDATE")}, {QStringLiteral("101"), QString()}, {}, {},
                  settings);
    EXPECT_EQ(numbers(*all), QStringList{QStringLiteral("1")});
}

TEST_F(PurchaseListTest, TheColumnsAndTheQuantityOfTheLines)
{
    const int key = addDoc(QStringLiteral("ACTSPIS"), QStringLiteral("AS_"), QStringLiteral("7"), firmA,
                           QDate(2025, 3, 1), QStringLiteral("AS_REASON"), QStringLiteral("'Бій'"));
    // One goods line and one service line, so the total shows that both kinds are counted.
    addLine(QStringLiteral("ACTSPIS"), key, goods, 2);
    addLine(QStringLiteral("ACTSPIS"), key, service, 3.5);
    auto list = ownFirmList<TListActSpisForm>(QStringLiteral("AS_DDATE"));
    ASSERT_EQ(numbers(*list), QStringList{QStringLiteral("7")});
    // The quantity is summed over the document's lines, 2 + 3.5 = 5.5, and the document still
    // takes a single row of the list. The field is read from the query's current row, which is the
    // only one here.
    EXPECT_DOUBLE_EQ(list->ListQuery()->field(QStringLiteral("ACTSPISTT_NUMBER")).asFloat(), 5.5);
    QStringList captions;
    for (const TDocListGridForm::Column& c : list->Panel()->Columns()) captions << c.title;
    EXPECT_EQ(captions, (QStringList{QStringLiteral("А"), QStringLiteral("Дата"), QStringLiteral("Номер"),
                                     QStringLiteral("Фірма"), QStringLiteral("Сума"), QStringLiteral("Кількість"),
                                     QStringLiteral("Причина"), QStringLiteral("Примітки"),
                                     QStringLiteral("Відповідальний К"), QStringLiteral("Змінив"),
                                     QStringLiteral("Змінено"), QStringLiteral("Створено")}));
    // One column fewer than the twelve of the write-off list.
    auto balance = ownFirmList<TListOstatInForm>(QStringLiteral("OIN_DDATE"));
    EXPECT_EQ(balance->Panel()->Columns().size(), 11);
    auto acts = ownFirmList<TListActInForm>(QStringLiteral("AIN_DDATE"));
    EXPECT_EQ(acts->Panel()->Columns().size(), 11);
    // Index 5 is the sixth column, the place where the write-off list has its quantity.
    EXPECT_EQ(acts->Panel()->Columns().at(5).title, QStringLiteral("Замовлення"));
}

TEST_F(PurchaseListTest, TheActionsCaptionsKeysAndMenusOfEachList)
{
    // Captions vary by list while the shortcut is common to all three, so there is one keys column
    // for three caption columns. The verb is the first part of the action's object name.
    const struct {
        const char* verb;
        const char* act;
        const char* writeOff;
        const char* balance;
        const char* keys;
    } rows[] = {
        {"New", "Новий акт", "Новий акт списання", "Новий ввід залишків", "Ctrl+N"},
        {"Copy", "Копія акту", "Копія акту списання", "Копія вводу залишків", "Ctrl+D"},
        {"Edit", "Редагувати акт", "Редагувати акт списання", "Редагувати ввід залишків", "Ctrl+O"},
        {"Delete", "Стерти акт", "Стерти акт списання", "Стерти ввід залишків", "Ctrl+Del"},
        {"Print", "Друк акту", "Друк акту списання", "Друк вводу залишків", "Ctrl+P"},
        {"Firm", "Картка фірми", "Картка фірми", "Картка фірми", "Ctrl+K"},
        {"Find", "Розширений пошук", "Розширений пошук", "Розширений пошук", "Ctrl+F"},
        {"Refresh", "Обновити", "Обновити", "Обновити", "Ctrl+R"},
        {"History", "Історія", "Історія", "Історія", "Ctrl+H"},
        {"Export", "Експорт списку", "Експорт списку", "Експорт списку", "Ctrl+E"},
    };
    auto act = ownFirmList<TListActInForm>(QStringLiteral("AIN_DDATE"));
    auto writeOff = ownFirmList<TListActSpisForm>(QStringLiteral("AS_DDATE"));
    auto balance = ownFirmList<TListOstatInForm>(QStringLiteral("OIN_DDATE"));
    for (const auto& r : rows) {
        SCOPED_TRACE(r.verb);
        const QString verb = QString::fromLatin1(r.verb);
        // The first pair is written out in full because the type of the braced list is deduced
        // from it; the pointers to the three list classes convert to the common base there.
        for (auto [list, caption] : {std::pair<TPurchaseListForm*, const char*>{act.get(), r.act},
                                     {writeOff.get(), r.writeOff},
                                     {balance.get(), r.balance}}) {
            QAction* a = list->FindAction(verb + QString::fromLatin1(list->Kind().word) + QStringLiteral("Action"));
            // ASSERT leaves the test at once, so the next two lines never use a null action.
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->text(), QString::fromUtf8(caption));
            EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(r.keys)));
        }
    }
    // The tooltip speaks of the selected acts in the plural, as Delete works on several rows,
    // while the caption stays in the singular.
    EXPECT_EQ(act->FindAction(QStringLiteral("DeleteActInAction"))->toolTip(),
              QStringLiteral("Стерти вибрані акти виконаних робіт"));
    // The popup: New, Copy, Edit, Delete | Print | Find, Firm card, Refresh, History | Export.
    QStringList popup;
    // Separators are written as a dash, so the comparison covers the grouping as well as the order
    // of the actions.
    for (QAction* a : act->PopupMenu()->actions()) popup << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    EXPECT_EQ(popup.join(u' '), QStringLiteral("NewActInAction CopyActInAction EditActInAction DeleteActInAction - "
                                               "PrintActInAction - FindActInAction FirmActInAction RefreshActInAction "
                                               "HistoryActInAction - ExportActInAction"));
    EXPECT_EQ(act->WindowMenu()->title(), QStringLiteral("Акти вхідні"));
    EXPECT_EQ(balance->WindowMenu()->title(), QStringLiteral("Ввід залишків"));
}

TEST_F(PurchaseListTest, RowActionsNeedOneRowDeleteTakesManyAndRightsDecide)
{
    addDoc(QStringLiteral("ACTSPIS"), QStringLiteral("AS_"), QStringLiteral("1"), firmA, QDate(2025, 3, 1));
    addDoc(QStringLiteral("ACTSPIS"), QStringLiteral("AS_"), QStringLiteral("2"), firmB, QDate(2025, 3, 2));
    auto list = ownFirmList<TListActSpisForm>(QStringLiteral("AS_DDATE"));
    // With the list just opened it stands on one row, which is enough for the row actions and for
    // Delete.
    list->show();
    for (const char* verb : {"Edit", "Copy", "History", "Delete"}) EXPECT_TRUE(enabled(*list, QString::fromLatin1(verb))) << verb;
    // Printing waits for the print dialog.
    EXPECT_FALSE(enabled(*list, QStringLiteral("Print")));
    // An empty function is sufficient: the action looks at whether a hook is set, and nothing is
    // printed here.
    TD1::SetPrintDialog([](const TD1::PrintRequest&) {});
    EXPECT_TRUE(enabled(*list, QStringLiteral("Print")));
    // Both rows are now selected. Actions that work on one document switch off, the firm card
    // included, while Delete accepts the whole selection.
    list->Panel()->SelectAllRows();
    for (const char* verb : {"Edit", "Copy", "Print", "History", "Firm"})
        EXPECT_FALSE(enabled(*list, QString::fromLatin1(verb))) << verb;
    EXPECT_TRUE(enabled(*list, QStringLiteral("Delete")));
    // The selected keys come as one string joined by commas, so two rows give two parts.
    EXPECT_EQ(list->SelectedKeys().split(u',').size(), 2);
    // A user who may only read the table.
    loginWithRights({core::RightToken(QStringLiteral("ACTSPIS"), true), QString(), QString(), QString(), QString()});
    // The list stays open across the login, and enabled() refreshes the actions, so the new rights
    // apply without reopening it. Delete was enabled just before with the same rows, so its change
    // comes from the rights. Refresh only reads and stays on.
    for (const char* verb : {"New", "Edit", "Copy", "Delete"})
        EXPECT_FALSE(enabled(*list, QString::fromLatin1(verb))) << verb;
    EXPECT_TRUE(enabled(*list, QStringLiteral("Refresh")));
}

TEST_F(PurchaseListTest, DeleteBinsTheDocumentAndTheListHidesIt)
{
    const int key = addDoc(QStringLiteral("ACTIN"), QStringLiteral("AIN_"), QStringLiteral("А-1"), firmA,
                           QDate(2025, 3, 1));
    addDoc(QStringLiteral("ACTIN"), QStringLiteral("AIN_"), QStringLiteral("А-2"), firmA, QDate(2025, 3, 2));
    auto list = ownFirmList<TListActInForm>(QStringLiteral("AIN_DDATE"));
    list->show();
    // The list runs newest first, so А-1 of 1 March is below А-2 of 2 March. The cursor is put on
    // А-1 by key, as otherwise Delete could take the other act.
    ASSERT_TRUE(list->Panel()->LocateRecord(QStringLiteral("AIN_KEY_ID"), key));
    // The answer has to be prepared before the trigger, because the confirmation is asked while
    // the action runs.
    messages->answer(core::mrYes);
    list->FindAction(QStringLiteral("DeleteActInAction"))->trigger();
    EXPECT_EQ(numbers(*list), QStringList{QStringLiteral("А-2")});
    // Deleting sets the flag and keeps the row, so the document can still be read by its key. The
    // user name is stamped too; addDoc leaves that column unset, so the value can only come from
    // the deletion.
    EXPECT_EQ(docValue(QStringLiteral("ACTIN"), QStringLiteral("AIN_KEY_ID"), key, QStringLiteral("AIN_IS_DELETED")).toInt(), -1);
    EXPECT_EQ(docValue(QStringLiteral("ACTIN"), QStringLiteral("AIN_KEY_ID"), key, QStringLiteral("AIN_USERNAME")).toString(),
              QStringLiteral("Оксана"));
    // In the bin it is still a document of the view of all documents.
    EXPECT_EQ(count(QStringLiteral("ALLDOCS"), QStringLiteral("FTABLENAME='ACTIN' AND QIS_DELETED=-1")), 1);
}

TEST_F(PurchaseListTest, NewAndCopyThroughTheListsWithTheirPresets)
{
    // The write-off list of a counterparty gives its new documents that counterparty.
    QList<int> written;
    // firmB is deliberately not the counterparty of the list below, which is opened for firmA. A
    // saved document with firmA proves that the preset reached the editor before the header was
    // filled in.
    saveEditorsAs(firmB, &written);
    auto writeOff = firmList<TListActSpisForm>(firmA, QStringLiteral("AS_F_ID"));
    writeOff->show();
    writeOff->FindAction(QStringLiteral("NewActSpisAction"))->trigger();
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(docValue(QStringLiteral("ACTSPIS"), QStringLiteral("AS_KEY_ID"), written[0], QStringLiteral("AS_F_ID")).toInt(),
              firmA);
    // The list found the new document and stands on it.
    EXPECT_EQ(writeOff->CurrentKey(), written[0]);

    // A copy of another counterparty's document, made from the lists of counterparty A
    // (the list's own document parameter shows it there): the write-off list hands its
    // preset on, the opening-balance list does not.
    const struct {
        // The presets flag holds the expected behaviour of each list: true where a copy takes the
        // counterparty of the list, false where it keeps that of its source.
        const char* table;
        const char* prefix;
        bool presets;
    } cases[] = {{"ACTSPIS", "AS_", true}, {"OSTATIN", "OIN_", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const QString table = QString::fromLatin1(c.table), p = QString::fromLatin1(c.prefix);
        // The source belongs to firmB while both lists are opened for firmA, so the counterparty
        // of the copy tells which of the two was used.
        const int source = addDoc(table, p, QStringLiteral("З-1"), firmB, QDate(2025, 3, 1));
        addLine(table, source, goods, 2, {QStringLiteral("TT_PRICE"), QStringLiteral("TT_PRICE0")}, {10, 10});
        std::unique_ptr<TPurchaseListForm> list;
        if (c.presets) list = std::make_unique<TListActSpisForm>();
        else list = std::make_unique<TListOstatInForm>();
        // The document's own key is passed next to F_KEY_ID. Without it the list of firmA would
        // not contain a document of firmB, and LocateRecord below would fail.
        list->OpenList(QStringLiteral("Фірма: 1"), QStringLiteral("Фірма"),
                       {QStringLiteral("F_KEY_ID"), p + QStringLiteral("KEY_ID")},
                       {QString::number(firmA), QString::number(source)}, {p + QStringLiteral("F_ID")},
                       {QString::number(firmA)}, settings);
        list->show();
        ASSERT_TRUE(list->Panel()->LocateRecord(p + QStringLiteral("KEY_ID"), source));
        // written already holds the key of the new write-off, and later also that of the first
        // copy, so the check counts from the present size: 1 to 2, then 2 to 3.
        const int before = written.size();
        list->FindAction(QStringLiteral("Copy") + QString::fromLatin1(list->Kind().word) + QStringLiteral("Action"))
            ->trigger();
        ASSERT_EQ(written.size(), before + 1);
        const int copy = written.last();
        // The write-off copy is saved with firmA from the preset, the opening-balance copy with
        // firmB from its source.
        EXPECT_EQ(docValue(table, p + QStringLiteral("KEY_ID"), copy, p + QStringLiteral("F_ID")).toInt(),
                  c.presets ? firmA : firmB);
        // The copied line is the only one, as the runner adds a line only to a document that has
        // none. The next check makes sure that the preset changed the copy and not the source.
        EXPECT_EQ(lines(table, copy).size(), 1);
        EXPECT_EQ(docValue(table, p + QStringLiteral("KEY_ID"), source, p + QStringLiteral("F_ID")).toInt(), firmB);
    }
}

TEST_F(PurchaseListTest, ANewActFromAnIncomingInvoicesListIsLinkedToTheInvoiceAndTakesItsSupplier)
{
    const int invoice = addDoc(QStringLiteral("SCHETIN"), QStringLiteral("SIN_"), QStringLiteral("Р-5"), firmB,
                               QDate(2025, 3, 1));
    const int linked = addDoc(QStringLiteral("ACTIN"), QStringLiteral("AIN_"), QStringLiteral("А-1"), firmB,
                              QDate(2025, 3, 2));
    link(QStringLiteral("SCHETIN"), invoice, QStringLiteral("ACTIN"), linked);
    // This act has the same supplier as the invoice but no link to it. Its absence from the list
    // shows that rows are chosen by the link and not by the counterparty.
    addDoc(QStringLiteral("ACTIN"), QStringLiteral("AIN_"), QStringLiteral("інший"), firmB, QDate(2025, 3, 3));
    // As the dispatcher opens SCHETIN>ACTIN.
    auto list = std::make_unique<TListActInForm>();
    // The single parameter selects the acts of the invoice. The presets do two jobs for new acts:
    // AIN_F_ID gives the supplier, and the TS_MASTER pair names the invoice that the act will be
    // linked to.
    list->OpenList(QStringLiteral("Рахунок: 1"), QStringLiteral("Рахунок"), {QStringLiteral("SIN_KEY_ID")},
                   {QString::number(invoice)},
                   {QStringLiteral("AIN_F_ID"), QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID")},
                   {QString::number(firmB), QStringLiteral("SCHETIN"), QString::number(invoice)}, settings);
    EXPECT_EQ(numbers(*list), QStringList{QStringLiteral("А-1")});
    list->show();
    QList<int> written;
    // The runner offers firmA, so finding firmB in the saved act means the supplier came from the
    // preset.
    saveEditorsAs(firmA, &written);
    list->FindAction(QStringLiteral("NewActInAction"))->trigger();
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(docValue(QStringLiteral("ACTIN"), QStringLiteral("AIN_KEY_ID"), written[0], QStringLiteral("AIN_F_ID")).toInt(),
              firmB);
    // Exactly one link row must join the invoice as master and the new act as slave; a count of 2
    // would mean the link was written twice.
    EXPECT_EQ(count(QStringLiteral("TBL_SLAVE"), QStringLiteral("TS_MASTER_TABLE='SCHETIN' AND TS_MASTER_ID=%1 AND "
                                                                "TS_SLAVE_TABLE='ACTIN' AND TS_SLAVE_ID=%2")
                                                     .arg(invoice)
                                                     .arg(written[0])),
              1);
    // The list was read again after the save: it has А-1 and the new act, and still not the
    // unlinked one.
    EXPECT_EQ(numbers(*list).size(), 2);
}

// "Пов’язані документи" of the incoming invoices: the side menu docks at the top left of the
// list, where the list had no column before; a second one replaces the first, and the
// column goes again with the menu.
TEST_F(PurchaseListTest, TheIncomingInvoicesSideMenuDocksAtTheLeftOfTheListOneAtATime)
{
    const int first = addDoc(QStringLiteral("SCHETIN"), QStringLiteral("SIN_"), QStringLiteral("Р-1"), firmA,
                             QDate(2025, 3, 1));
    const int second = addDoc(QStringLiteral("SCHETIN"), QStringLiteral("SIN_"), QStringLiteral("Р-2"), firmB,
                              QDate(2025, 3, 2));
    auto list = ownFirmList<TListSchetInForm>(QStringLiteral("SIN_DDATE"));
    // A fixed size and one round of events let the layout settle before positions are compared.
    list->resize(1000, 600);
    list->show();
    QApplication::processEvents();
    auto* column = framework::ListSideColumn::Of(list.get());
    ASSERT_NE(column, nullptr);
    EXPECT_FALSE(column->isVisible()) << "no column before a menu";
    // The second pass opens a menu while the first is still docked, which is the case where one
    // must replace the other.
    for (int key : {first, second}) {
        ASSERT_TRUE(list->Panel()->LocateRecord(QStringLiteral("SIN_KEY_ID"), key));
        list->UpdateActions();
        ASSERT_TRUE(TD1::ExecuteAction(list->FindAction(QStringLiteral("OpenDocSchetInAction"))));
        QApplication::processEvents();
        // processEvents does not carry out deferred deletions, so they are sent explicitly.
        // Without this the replaced menu could still be among the list's children and the count
        // below would be 2.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const QList<sales::TSlaveMenuForm*> menus = list->findChildren<sales::TSlaveMenuForm*>();
    ASSERT_EQ(menus.size(), 1);
    // The QPointer turns null when the menu is destroyed, which allows the check after closing
    // without touching a deleted object.
    QPointer<sales::TSlaveMenuForm> menu = menus.first();
    EXPECT_TRUE(menu->windowTitle().startsWith(QStringLiteral("Р-2, "))) << menu->windowTitle().toStdString();
    EXPECT_EQ(column->Menu(), menu.data());
    EXPECT_TRUE(column->isVisible());
    // Menu, column and panel have different parents, so their positions are first mapped to the
    // coordinates of the list.
    const QRect inList(menu->mapTo(list.get(), QPoint(0, 0)), menu->size());
    EXPECT_TRUE(list->rect().contains(inList));
    // The menu must end where the grid begins. QRect::right() is left + width - 1, so a menu 200
    // wide at x 0 ends at 199.
    EXPECT_LE(inList.right(), list->Panel()->mapTo(list.get(), QPoint(0, 0)).x());
    // Docked at the top of its column, as the other lists dock theirs.
    EXPECT_EQ(menu->mapTo(column, QPoint(0, 0)).y(), 0);
    EXPECT_EQ(inList.top(), column->mapTo(list.get(), QPoint(0, 0)).y());
    // Closing has to destroy the menu and not just hide it; the deletion is again deferred and
    // must be sent before the pointer is checked.
    menu->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull());
    EXPECT_FALSE(column->isVisible()) << "the column goes with its menu";
    list->hide();
}

TEST_F(PurchaseListTest, PrintingHandsTheDocumentAndTheFileNameOfItsSettingsToThePrintDialog)
{
    // The print template is stored in the document itself through the extra column, and the
    // request is later expected to carry the same key.
    const int key = addDoc(QStringLiteral("ACTSPIS"), QStringLiteral("AS_"), QStringLiteral("12"), firmA,
                           QDate(2025, 3, 1), QStringLiteral("AS_SHABLON_ID"),
                           QString::number(templateOf(QStringLiteral("ACTSPIS"))));
    addLine(QStringLiteral("ACTSPIS"), key, goods, 2);
    QList<TD1::PrintRequest> requests;
    int printedRows = 0;
    TD1::SetPrintDialog([&](const TD1::PrintRequest& r) {
        requests << r;
        // The row count is taken inside the hook, while the data prepared for printing is at hand.
        // The comma operator fetches everything before counting, and -1 marks a query that was not
        // open, to tell it from an open one without rows.
        printedRows = td1->RQ1().isOpen() ? (td1->RQ1().fetchAll(), td1->RQ1().fetchedCount()) : -1;
    });
    // The setting is written before the list is opened, and after it changes further down a new
    // list is opened with the changed settings.
    settings.setValue(QStringLiteral("Акт списання: зберігати до файлу"), QStringLiteral("-1"));
    auto list = ownFirmList<TListActSpisForm>(QStringLiteral("AS_DDATE"));
    list->show();
    list->FindAction(QStringLiteral("PrintActSpisAction"))->trigger();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].table, QStringLiteral("ACTSPIS"));
    EXPECT_EQ(requests[0].keyField, QStringLiteral("AS_KEY_ID"));
    EXPECT_EQ(requests[0].templateKey, templateOf(QStringLiteral("ACTSPIS")));
    EXPECT_EQ(requests[0].myFirmKey, 101);
    // Only the beginning is compared: the file name starts with the document number 12 after its
    // fixed word, and what follows is left open.
    EXPECT_TRUE(requests[0].caption.startsWith(QStringLiteral("АктСпис_12"))) << requests[0].caption.toStdString();
    EXPECT_EQ(printedRows, 1);   // one row per goods line
    // Without the setting no file is named; the act never names one.
    settings.setValue(QStringLiteral("Акт списання: зберігати до файлу"), QStringLiteral("0"));
    auto again = ownFirmList<TListActSpisForm>(QStringLiteral("AS_DDATE"));
    again->show();
    again->FindAction(QStringLiteral("PrintActSpisAction"))->trigger();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(requests[1].caption.isEmpty());
}

TEST_F(PurchaseListTest, TheMenuKeysOpenTheListWindowsAndTheEditorsAreRegistered)
{
    const int invoice = addDoc(QStringLiteral("SCHETIN"), QStringLiteral("SIN_"), QStringLiteral("Р-5"), firmB,
                               QDate(2025, 3, 1));
    addDoc(QStringLiteral("ACTIN"), QStringLiteral("AIN_"), QStringLiteral("А-1"), firmA, QDate(2025, 3, 2));
    // The FIRM branch takes its counterparty from this setting. It has to be in place before the
    // windows are opened.
    TD1::SetSettingValue(QStringLiteral("F_KEY_ID"), QString::number(firmA), settings);
    for (const char* key : {"MY_FIRM>ACTIN", "MY_FIRM>ACTSPIS", "MY_FIRM>OSTATIN", "FIRM>ACTIN"}) {
        SCOPED_TRACE(key);
        d2->OpenTableList(QString::fromLatin1(key), false, &settings);
    }
    // Under an incoming invoice: no act of it yet.
    core::SettingsList underInvoice = settings;
    // The invoice key goes into a copy of the settings, so it does not reach the settings the
    // other lists are opened with.
    TD1::SetSettingValue(QStringLiteral("SIN_KEY_ID"), QString::number(invoice), underInvoice);
    d2->OpenTableList(QStringLiteral("SCHETIN>ACTIN"), false, &underInvoice);
    // A counterparty without a key passed: its branch selects nothing.
    auto noFirm = std::make_unique<TListActInForm>();
    // This list is held by the test and never put into the MDI area, so it does not count among
    // the windows below.
    noFirm->OpenList(QStringLiteral("Фірма: 1"), QStringLiteral("Фірма"), {QStringLiteral("F_KEY_ID")}, {QString()}, {},
                     {}, settings);
    EXPECT_TRUE(numbers(*noFirm).isEmpty());
    QStringList classes;
    for (QMdiSubWindow* sub : main->MdiArea()->subWindowList())
        classes << QString::fromLatin1(sub->widget()->metaObject()->className());
    // Three windows of the same class, from MY_FIRM, FIRM and SCHETIN: each menu key opens its own
    // window instead of reusing the one already there.
    EXPECT_EQ(classes.count(QStringLiteral("purchase::TListActInForm")), 3);
    // Each with its own rows: the own firm's and the counterparty's act, none under the invoice.
    QList<int> rowCounts;
    // subWindowList returns the windows in order of creation by default, so the counts follow the
    // order of the OpenTableList calls. The act А-1 belongs to own firm and counterparty alike and
    // is seen in the first two lists, and the invoice has no linked act.
    for (QMdiSubWindow* sub : main->MdiArea()->subWindowList())
        if (auto* list = qobject_cast<TListActInForm*>(sub->widget())) {
            list->ListQuery()->fetchAll();
            rowCounts << list->ListQuery()->fetchedCount();
        }
    EXPECT_EQ(rowCounts, (QList<int>{1, 1, 0}));
    EXPECT_EQ(classes.count(QStringLiteral("purchase::TListActSpisForm")), 1);
    EXPECT_EQ(classes.count(QStringLiteral("purchase::TListOstatInForm")), 1);
    // A list can open an editor only for a table that has one registered, so each of the three
    // must return a name.
    for (const char* table : {"ACTIN", "ACTSPIS", "OSTATIN"})
        EXPECT_FALSE(framework::EditorOfTable(QString::fromLatin1(table)).isEmpty()) << table;
}

// Needs neither database nor fixture: both functions work on plain strings and an in-memory data
// set.
TEST(PurchaseKeyLists, RowsAndItemsWithoutAKeyAreLeftOut)
{
    EXPECT_EQ(purchase::CleanKeyList(QStringLiteral(",5")), QStringLiteral("5"));
    // Items are trimmed, then blanks, zero, text that is no number and repeats are dropped. The
    // first occurrence fixes the order, so 7 stays ahead of 5.
    EXPECT_EQ(purchase::CleanKeyList(QStringLiteral(" 7, ,5,7,0,x")), QStringLiteral("7,5"));
    // The second argument is returned when no key is left.
    EXPECT_EQ(purchase::CleanKeyList(QString(), QStringLiteral("0")), QStringLiteral("0"));
    data::MemDataSet ds;
    ds.setFieldDefs({{QStringLiteral("SIN_KEY_ID"), data::FieldKind::Integer}});
    ds.createDataSet();
    // Two rows without a key and a repeated 5 surround the useful values, so 5 and 8 remain, in
    // row order.
    for (const QVariant& v : {QVariant(), QVariant(5), QVariant(), QVariant(8), QVariant(5)}) {
        ds.append();
        ds.setValue(QStringLiteral("SIN_KEY_ID"), v);
        ds.post();
    }
    ds.first();
    EXPECT_EQ(purchase::RowKeyList(ds, QStringLiteral("SIN_KEY_ID")), QStringLiteral("5,8"));
    // The function walks through the rows but must leave the cursor where it was; record numbers
    // start at 0, the row set by first().
    EXPECT_EQ(ds.recNo(), 0);
    ds.emptyDataSet();
    // An emptied data set behaves like a list without keys and gives the fallback.
    EXPECT_EQ(purchase::RowKeyList(ds, QStringLiteral("SIN_KEY_ID"), QStringLiteral("0")), QStringLiteral("0"));
}

} // namespace
