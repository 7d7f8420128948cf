// The linked-documents viewer and the delete guards that look through it: which documents
// it lists for each filter, its actions by row, and what each guard answers and asks.
#include "BinFixture.h"

#include "core/session/ModalRun.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/docshow/DocHistoryForm.h"
#include "framework/docshow/DocShowForm.h"
#include "framework/docshow/DocShowSql.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/QueryListModel.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>

using testsupport::findAction;

namespace {

// Fixture for all tests of this file. Each test starts from the same small tree: SCHET 10 has
// RASHOD 11, ACT 12 and the binned ACT 13 under it, and RASHOD 11 has ACT 14 under it. The
// expected lists spell these keys out, so a document or link added here changes what several tests
// must see.
class DocShowTest : public testsupport::FrameworkSessionTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first: the add and link helpers, the settings, td1, d2 and messages
        // used below are all inherited.
        FrameworkSessionTest::SetUp();
        addFirm(1, QStringLiteral("Клієнт"));
        addFirm(2, QStringLiteral("Інший"));
        // Invoice 10 with two live slaves (a waybill that has an act under it, an act) and
        // one slave in the bin; invoice 20 of another counterparty without slaves.
        addInvoice(10, 1, QStringLiteral("10"));
        addInvoice(20, 2, QStringLiteral("20"));
        addDocument(QStringLiteral("RASHOD"), 11, 1, QStringLiteral("В-11"));
        addDocument(QStringLiteral("ACT"), 12, 1, QStringLiteral("А-12"));
        // The trailing -1 puts act 13 in the bin. It is linked like the others, so its absence
        // from the live list comes from that mark and not from a missing link.
        addDocument(QStringLiteral("ACT"), 13, 1, QStringLiteral("А-13"), -1);
        addDocument(QStringLiteral("ACT"), 14, 1, QStringLiteral("А-14"));
        link(QStringLiteral("SCHET"), 10, QStringLiteral("RASHOD"), 11);
        link(QStringLiteral("SCHET"), 10, QStringLiteral("ACT"), 12);
        link(QStringLiteral("SCHET"), 10, QStringLiteral("ACT"), 13);
        // Act 14 hangs one level deeper. It gives waybill 11 a slave count of 1, and since it is
        // no direct slave of invoice 10 it must not turn up in that invoice's list.
        link(QStringLiteral("RASHOD"), 11, QStringLiteral("ACT"), 14);
    }
    // Builds a viewer filled for the given master or counterparty but does not run it as a dialog,
    // so a test can read its query and actions directly. The grid is created before ShowDocument
    // fills it. The caller owns the form.
    std::unique_ptr<TDocShowForm> viewer(const QString& master, const QString& keys, bool deleted = false,
                                         const QString& firms = QString())
    {
        auto form = std::make_unique<TDocShowForm>();
        form->CreateGrid(settings);
        form->ShowDocument(master, keys, QString(), QString(), firms, QString(), QString(), true, true, deleted, settings);
        return form;
    }
    // Turns the rows into strings such as "ACT:12", or "ACT:12/0" when an extra field is named.
    // Rows keep the order of the query, so comparing the whole list checks the sorting as well as
    // the contents.
    static QStringList listed(TDocShowForm& form, const QString& extra = QString())
    {
        QStringList rows;
        db::Query* q = form.ListQuery();
        // The loop runs to fetchedCount(), which covers the rows read so far, so all of them are
        // fetched first.
        q->fetchAll();
        for (int r = 0; r < q->fetchedCount(); ++r) {
            QString row = q->fieldAt(r, q->fieldIndex(QStringLiteral("FTABLENAME"))).asString().trimmed() + u':' +
                          q->fieldAt(r, q->fieldIndex(QStringLiteral("QKEY_ID"))).asString();
            if (!extra.isEmpty()) row += u'/' + q->fieldAt(r, q->fieldIndex(extra)).asString();
            rows << row;
        }
        return rows;
    }
    // Puts the viewer on the row with this key and brings its actions up to date. The ASSERT
    // returns from this helper alone: when the key is not found the calling test goes on, with the
    // failure recorded.
    static void locate(TDocShowForm& form, int key)
    {
        ASSERT_TRUE(form.ListQuery()->locate(QStringLiteral("QKEY_ID"), key));
        // The query was moved behind the panel's back, so the panel is told, pending events are
        // let through, and the actions are then worked out for the new row.
        form.Panel()->DataSetChanged();
        QApplication::processEvents();
        form.UpdateActions();
    }
};

TEST_F(DocShowTest, TheViewerListsTheLiveSlavesOfTheMasterWithTheirOwnSlaveCounts)
{
    auto form = viewer(QStringLiteral("SCHET"), QStringLiteral("10"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Підлеглі документи"));
    // The part after the slash is the row's own slave count: act 12 has none, waybill 11 has act
    // 14. Binned act 13 and the deeper act 14 are both absent.
    EXPECT_EQ(listed(*form, QStringLiteral("SLAVE_ID")), (QStringList{QStringLiteral("ACT:12/0"), QStringLiteral("RASHOD:11/1")}));
    EXPECT_EQ(form->DocumentCount(), 2);
    // The "Документ" column names each table by its caption.
    QueryListModel* model = form->Panel()->Model();
    const int tableColumn = model->columnOfField(QStringLiteral("FTABLENAME"));
    // Fatal on purpose: with a negative column the index() calls below would yield no cell to
    // compare.
    ASSERT_GE(tableColumn, 0);
    EXPECT_EQ(model->index(0, tableColumn).data().toString(), QStringLiteral("Акти"));
    EXPECT_EQ(model->index(1, tableColumn).data().toString(), QStringLiteral("Видаткові"));

    // The table box: every table that may hang under an invoice, "+ Всі" first.
    QComboBox* box = form->TableBox();
    ASSERT_GT(box->count(), 2);
    EXPECT_EQ(box->itemText(0), QStringLiteral("+ Всі"));
    // findText() gives -1 for a missing text, so "at least 1" requires the caption to be there and
    // to stand after the "+ Всі" entry at 0.
    EXPECT_GE(box->findText(QStringLiteral("Видаткові")), 1);
    // Choosing an entry is enough to narrow the list; no other call is made before the rows are
    // read again. Index 0 lifts the filter, and the count goes back to 2.
    box->setCurrentIndex(box->findText(QStringLiteral("Видаткові")));
    EXPECT_EQ(listed(*form), QStringList{QStringLiteral("RASHOD:11")});
    box->setCurrentIndex(0);
    EXPECT_EQ(form->DocumentCount(), 2);

    // The bin's view of the same master.
    auto deleted = viewer(QStringLiteral("SCHET"), QStringLiteral("10"), true);
    // The deleted view turns the choice round: act 13 appears, and the live 11 and 12 do not.
    EXPECT_EQ(listed(*deleted), QStringList{QStringLiteral("ACT:13")});
    // Without a master every document of the counterparty, linked or not.
    auto byFirm = viewer(QString(), QString(), false, QStringLiteral("2"));
    // Invoice 20 takes part in no link, so it can be found by its counterparty but not through a
    // master.
    EXPECT_EQ(listed(*byFirm), QStringList{QStringLiteral("SCHET:20")});
}

// Documents of a table the user may not open are not listed, to be seen or picked.
TEST_F(DocShowTest, TheViewerListsOnlyTheDocumentsOfTablesTheUserMayOpen)
{
    // The entries ending in -1 let the user see a table's documents, and the one ending in 0 keeps
    // the waybills out. The same string goes in all five places, so the result does not depend on
    // which of them the viewer consults.
    const QString rights = QStringLiteral("'SCHET-1''ACT-1''RASHOD0'");
    loginWithRights({rights, rights, rights, rights, rights});
    auto form = viewer(QStringLiteral("SCHET"), QStringLiteral("10"));
    // Waybill 11 is linked to the invoice just as act 12 is, so the rights alone take it out.
    EXPECT_EQ(listed(*form), QStringList{QStringLiteral("ACT:12")});
    auto byFirm = viewer(QString(), QString(), false, QStringLiteral("1"));
    // Act 14 is listed although its master, waybill 11, is hidden: the right to the document's own
    // table decides. Act 13 stays out because it is in the bin.
    EXPECT_EQ(listed(*byFirm), (QStringList{QStringLiteral("ACT:12"), QStringLiteral("ACT:14"), QStringLiteral("SCHET:10")}));
}

TEST_F(DocShowTest, ActionsFollowTheRowsTableTheEditorsAndTheSlaveCount)
{
    auto form = viewer(QStringLiteral("SCHET"), QStringLiteral("10"));
    QAction* open = findAction(form.get(), QStringLiteral("OpenDocAction"));
    QAction* slaves = findAction(form.get(), QStringLiteral("SlaveDocsAction"));
    QAction* select = findAction(form.get(), QStringLiteral("SelectDocAction"));
    // Picking makes sense when a caller waits for a key. A viewer opened just to look hides the
    // action; the picker test below finds it visible.
    EXPECT_FALSE(select->isVisible());
    EXPECT_EQ(open->shortcut().toString(), QStringLiteral("Ctrl+O"));
    EXPECT_EQ(findAction(form.get(), QStringLiteral("DeleteDocAction"))->shortcut().toString(), QStringLiteral("Ctrl+Del"));
    EXPECT_EQ(findAction(form.get(), QStringLiteral("HistoryDocAction"))->shortcut().toString(), QStringLiteral("Ctrl+H"));

    locate(*form, 12);
    EXPECT_FALSE(slaves->isEnabled()) << "the act has no documents under it";
    EXPECT_FALSE(open->isEnabled()) << "no act editor is registered";
    locate(*form, 11);
    EXPECT_TRUE(slaves->isEnabled());

    int opened = 0;
    // The editor is registered for the RASHOD table while the viewer stands on waybill 11. The
    // callback checks that it receives that row's key and the viewer's list, and counts its calls.
    framework::RegisterEditor(QStringLiteral("TRashodForm"), QStringLiteral("RASHOD"),
                              [&](db::Query* list, int key, const core::SettingsList&) {
                                  EXPECT_EQ(key, 11);
                                  EXPECT_NE(list, nullptr);
                                  ++opened;
                                  return 1;
                              });
    // The actions were last worked out in locate(), before the editor was registered, so they are
    // refreshed here.
    form->UpdateActions();
    ASSERT_TRUE(open->isEnabled());
    TD1::ExecuteAction(open);
    // The callback holds references to locals of this test, so it is taken out of the registry as
    // soon as it has served.
    framework::UnregisterEditor(QStringLiteral("TRashodForm"));
    EXPECT_EQ(opened, 1);

    // The nested viewer of the waybill's own slaves.
    QStringList nested;
    // Stands in for the modal run of the dialog that the action opens. The rows are copied inside
    // the callback, while the inner viewer is sure to exist.
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* inner = qobject_cast<TDocShowForm*>(&dialog)) nested = listed(*inner);
        return int(QDialog::Rejected);
    });
    TD1::ExecuteAction(slaves);
    EXPECT_EQ(nested, QStringList{QStringLiteral("ACT:14")});
}

TEST_F(DocShowTest, ThePickerHandsBackTheChosenDocumentAndAPowerOfAttorneyOpensOnlyAMessage)
{
    // A fourth slave of invoice 10, added here and not in the fixture so that the other tests'
    // lists stay as they are.
    addDocument(QStringLiteral("DOV"), 15, 1, QStringLiteral("Д-15"));
    link(QStringLiteral("SCHET"), 10, QStringLiteral("DOV"), 15);
    // Plays the user inside the picker: finds row 15, tries to open it, then selects it. A dialog
    // of another kind is turned away as rejected.
    core::setModalRunner([&](QDialog& dialog) {
        auto* form = qobject_cast<TDocShowForm*>(&dialog);
        if (!form) return int(QDialog::Rejected);
        QAction* select = findAction(form, QStringLiteral("SelectDocAction"));
        EXPECT_TRUE(select->isVisible());
        locate(*form, 15);
        QAction* open = findAction(form, QStringLiteral("OpenDocAction"));
        // No editor is registered for DOV in this test, yet opening is enabled, unlike for act 12
        // above: such a row answers with a message.
        EXPECT_TRUE(open->isEnabled());
        TD1::ExecuteAction(open);
        TD1::ExecuteAction(select);
        // The result is taken from the form, so SelectSlaveDocs succeeds because the select action
        // accepted the dialog and not because the runner said so.
        return form->result();
    });
    // Cleared first, so that the 15 read back below can come from this pick alone.
    td1->SetSelectedKey(0);
    EXPECT_TRUE(d2->SelectSlaveDocs(QStringLiteral("SCHET"), QStringLiteral("10"), QString(), QString(), QString(),
                                    QString(), QString(), true, true, false, settings));
    EXPECT_EQ(td1->SelectedKey(), 15);
    // The key alone does not say which table it belongs to; the table name comes back as the
    // selected text.
    EXPECT_EQ(td1->SelectedText(), QStringLiteral("DOV"));
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Для редагування документу необхідно його відновити та "
                                                            "редагувати як звичайний документ")});
}

TEST_F(DocShowTest, FilterKeysAreCheckedAndTableNamesTravelAsParameters)
{
    TD1::LinkedDocsFilter filter;
    // The name carries quotes and a condition of its own. It must travel as a parameter value, so
    // the text of the statement may not contain any part of that condition.
    filter.masterTable = QStringLiteral("SCHET') OR ('1'='1");
    filter.masterKeys = QStringLiteral("10");
    const docshow::Statement s = docshow::ShowDocumentsStatement(filter, QStringLiteral("ACT"));
    EXPECT_FALSE(s.sql.contains(QStringLiteral("'1'='1")));
    // Two parameters for two names: the master table from the filter and the slave table "ACT"
    // passed as the second argument.
    EXPECT_EQ(s.names, (QStringList{QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("FTABLENAME")}));
    // None of these is a comma-separated list of whole numbers: a closed bracket, a bare condition
    // and a wrong separator. Both the statement builder and the guard must raise before a query is
    // run with them.
    for (const char* keys : {"10) OR (1=1", "10 OR 1=1", "1;2"}) {
        SCOPED_TRACE(keys);
        // A fresh filter with the counterparty keys alone, so the exception can be blamed on
        // nothing else.
        TD1::LinkedDocsFilter bad;
        bad.firmKeys = QString::fromLatin1(keys);
        EXPECT_THROW(docshow::ShowDocumentsStatement(bad, QString()), ProgramError);
        EXPECT_THROW(td1->CheckFirmsUnused(QString::fromLatin1(keys), settings), ProgramError);
    }
    // A master name that is no table lists nothing, and fails nothing.
    auto form = std::make_unique<TDocShowForm>();
    form->CreateGrid(settings);
    form->ShowDocument(filter, QString(), settings);
    EXPECT_EQ(form->DocumentCount(), 0);
}

// --- the guards ---------------------------------------------------------------------------

TEST_F(DocShowTest, SlaveGuardWithOverrideRetryShowsYesDeletesNoStops)
{
    // Counts the dialogs run during a guard call. It is reset for each case, since the runner
    // below stays the same throughout.
    int shown = 0;
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* form = qobject_cast<TDocShowForm*>(&dialog)) {
            // The guard was asked about "10,20", but invoice 20 has no slaves, so the rows are
            // those of invoice 10.
            EXPECT_EQ(listed(*form), (QStringList{QStringLiteral("ACT:12"), QStringLiteral("RASHOD:11")}));
        }
        ++shown;
        return int(QDialog::Rejected);
    });
    const QString question = QStringLiteral("Вибрані документи мають підлеглі документи в програмі.\r\nСтерти все одно?");
    struct Case {
        int answer;
        bool result;
        int shown;
    };
    // With the override on, Yes lets the deletion through without showing anything, and No stops
    // it. Retry opens the viewer once and still answers false, without asking again, so the user
    // who has looked must start the deletion anew.
    for (const Case& c : {Case{core::mrRetry, false, 1}, Case{core::mrYes, true, 0}, Case{core::mrNo, false, 0}}) {
        SCOPED_TRACE(c.answer);
        shown = 0;
        messages->clear();
        messages->answer(c.answer);
        EXPECT_EQ(td1->CheckNoSlaveDocs(QStringLiteral("SCHET"), QStringLiteral("10,20"), settings, true), c.result);
        EXPECT_EQ(messages->texts(), QStringList{question});
        EXPECT_EQ(messages->messages().at(0).buttons, core::mbYes | core::mbNo | core::mbRetry);
        EXPECT_EQ(shown, c.shown);
    }

    // Without the override the answer only decides whether they are shown.
    messages->clear();
    // The same Yes that allowed the deletion above now means "show them": the viewer opens and the
    // guard still answers false.
    messages->answer(core::mrYes);
    shown = 0;
    EXPECT_FALSE(td1->CheckNoSlaveDocs(QStringLiteral("SCHET"), QStringLiteral("10"), settings, false));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Вибрані документи мають підлеглі документи в програмі. Стерти "
                                                            "неможливо! Видаліть спочатку підлеглі документи. Показати їх?")});

    // Only slaves in the bin, or none at all: no question.
    messages->clear();
    // Neither invoice 20 nor act 13 is the master in any link, so the guard passes at once even
    // with the override off.
    EXPECT_TRUE(td1->CheckNoSlaveDocs(QStringLiteral("SCHET"), QStringLiteral("20"), settings, false));
    EXPECT_TRUE(td1->CheckNoSlaveDocs(QStringLiteral("ACT"), QStringLiteral("13"), settings, false));
    EXPECT_TRUE(messages->texts().isEmpty());
}

TEST_F(DocShowTest, TemplateAndUserGuardsLookForTheDocumentsThatNameThem)
{
    // Makes invoice 20 the one document that names template 77 and user 7; the keys 78 and 8 below
    // stay unused.
    exec(QStringLiteral("UPDATE SCHET SET S_SHABLON_ID=77, S_MASTER_USER=7 WHERE S_KEY_ID=20"));
    // The question offers to show the documents, so No merely declines the viewer. The false
    // results below come from the use that was found.
    messages->answer(core::mrNo);
    // An empty list of keys does not count as "nothing uses them": the guard answers false, and
    // does so without a question.
    EXPECT_FALSE(td1->CheckTemplatesUnused(QString(), QString(), settings)) << "an empty list";
    EXPECT_TRUE(messages->texts().isEmpty());
    EXPECT_TRUE(td1->CheckTemplatesUnused(QString(), QStringLiteral("78"), settings));
    // One used key in the list is enough to refuse the whole list, here 77 next to the unused 78.
    EXPECT_FALSE(td1->CheckTemplatesUnused(QString(), QStringLiteral("77,78"), settings));
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Стирання неможливе, так як вибрані шаблони використовуються "
                                                            "документами в програмі.\r\nПоказати документи?")});

    messages->clear();
    EXPECT_TRUE(td1->CheckUsersUnused(QStringLiteral("8"), settings));
    // The used key stands second this time, so the guard must look beyond the first one.
    EXPECT_FALSE(td1->CheckUsersUnused(QStringLiteral("8,7"), settings));
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("На вибраних користувачів посилаються документи в програмі.\r\n"
                                                            "Показати документи?")});
}

TEST_F(DocShowTest, GuardsWithoutTheViewerRefuseInsteadOfPassing)
{
    // Takes away the view that the guards ask for linked documents.
    TD1::SetLinkedDocsView({});
    // Invoice 20 has no slaves and would pass with the view in place. Without it the guard cannot
    // know that, so it raises instead of answering true.
    EXPECT_THROW(td1->CheckNoSlaveDocs(QStringLiteral("SCHET"), QStringLiteral("20"), settings, true), ProgramError);
    // Yes to any question on the way, so that the deletion is stopped by the guard's exception and
    // not by the user's answer.
    messages->answer(core::mrYes);
    EXPECT_THROW(d2->DeleteFirms(QStringLiteral("2"), nullptr, settings), ProgramError);
    // Both counterparties are still live: the exception came before anything was marked as
    // deleted.
    EXPECT_EQ(count(QStringLiteral("FIRM"), QStringLiteral("F_IS_DELETED=0")), 2);
}

// --- projects and history -----------------------------------------------------------------

TEST_F(DocShowTest, ADocumentWithoutMasterIsRefusedWhenProjectsAreRequiredAndNoneIsChosen)
{
    // An empty set of links stands for a new document that has no master yet. It has the three
    // fields that name the master and the slave table.
    data::MemDataSet links;
    links.setFieldDefs({{QStringLiteral("TS_MASTER_TABLE"), data::FieldKind::String, 50},
                        {QStringLiteral("TS_SLAVE_TABLE"), data::FieldKind::String, 50},
                        {QStringLiteral("TS_MASTER_ID"), data::FieldKind::Integer}});
    links.createDataSet();
    // As long as the setting is not turned on, a document without a master is accepted silently.
    EXPECT_TRUE(d2->AttachNewDocToProject(&links, QStringLiteral("SCHET"), 1, nullptr, settings));
    EXPECT_TRUE(messages->texts().isEmpty());

    settings.setValue(QStringLiteral("Настройки: вихідні документи в проектах"), QStringLiteral("-1"));
    // No project list is registered: nothing can be chosen.
    EXPECT_FALSE(d2->AttachNewDocToProject(&links, QStringLiteral("SCHET"), 1, nullptr, settings));
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("В настройках програми задано, що документи \"Рахунки\"\r\nобов’язково повинні "
                                         "бути підпорядковані документу \"Проекти\".\r\nВиберіть відповідний документ основи!")});
    // A refusal must leave no half-made link behind in the caller's data set.
    EXPECT_TRUE(links.isEmpty());

    // A document under any master already is never refused.
    links.append();
    links.setValue(QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("DOG"));
    links.setValue(QStringLiteral("TS_MASTER_ID"), 3);
    messages->clear();
    EXPECT_TRUE(d2->AttachNewDocToProject(&links, QStringLiteral("SCHET"), 1, nullptr, settings));
    EXPECT_TRUE(messages->texts().isEmpty());
}

TEST_F(DocShowTest, HistoryIsListedNewestFirstUnderTheTablesCaption)
{
    // Starts from an empty history, so that the rows inserted below are the whole of what can be
    // listed.
    exec(QStringLiteral("DELETE FROM HISTORY"));
    // The dates follow neither the keys nor the order of insertion: 901 is of 1 April, 902 of the
    // 3rd, 903 of the 2nd. Newest first therefore gives 902, 903, 901, which no other sorting
    // would give by chance.
    for (const auto& [key, day, action] : {std::tuple{901, 1, "I"}, std::tuple{902, 3, "U"}, std::tuple{903, 2, "D"}})
        insert(QStringLiteral("HISTORY"),
               {QStringLiteral("HY_KEY_ID"), QStringLiteral("HY_TABLE_NAME"), QStringLiteral("HY_TABLE_ID"),
                QStringLiteral("HY_DDATE"), QStringLiteral("HY_ACTION")},
               {key, QStringLiteral("SCHET"), 10, QDateTime(QDate(2025, 4, day), QTime(9, 0)), QString::fromLatin1(action)});
    TDocHistoryForm form;
    form.OpenHistory(QStringLiteral("SCHET"), 10, settings);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Рахунки - історія змін документу"));
    db::Query* q = form.HistoryQuery();
    QStringList keys;
    for (q->first(); !q->eof(); q->next()) keys << q->field(QStringLiteral("HY_KEY_ID")).asString();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("902"), QStringLiteral("903"), QStringLiteral("901")}));

    TDocHistoryForm unknown;
    // A table the program has no caption for is titled by its name as passed. It has no events
    // either, and with no row to act on the delete action is disabled.
    unknown.OpenHistory(QStringLiteral("NO_SUCH"), 1, settings);
    EXPECT_EQ(unknown.windowTitle(), QStringLiteral("NO_SUCH - історія змін документу"));
    EXPECT_FALSE(findAction(&unknown, QStringLiteral("DeleteHistoryAction"))->isEnabled());
}

// The grid names each event by its caption, as the bin and the contact-history rules do,
// and a code the program does not know as it stands.
TEST_F(DocShowTest, HistoryShowsTheEventsByTheirCaptions)
{
    exec(QStringLiteral("DELETE FROM HISTORY"));
    // Four codes with captions, and X, which has none and must be shown as it is.
    const QStringList codes{QStringLiteral("I"), QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("R"),
                            QStringLiteral("X")};
    for (int day = 1; day <= codes.size(); ++day)
        insert(QStringLiteral("HISTORY"),
               {QStringLiteral("HY_KEY_ID"), QStringLiteral("HY_TABLE_NAME"), QStringLiteral("HY_TABLE_ID"),
                QStringLiteral("HY_DDATE"), QStringLiteral("HY_ACTION")},
               {900 + day, QStringLiteral("SCHET"), 11, QDateTime(QDate(2025, 4, day), QTime(9, 0)), codes.at(day - 1)});
    TDocHistoryForm form;
    form.OpenHistory(QStringLiteral("SCHET"), 11, settings);
    // The text is read through the grid's model, since the captions replace the codes there; the
    // query itself would give the stored letters.
    QueryListModel* model = form.Panel()->Model();
    ASSERT_NE(model, nullptr);
    const int column = model->columnOfField(QStringLiteral("HY_ACTION"));
    ASSERT_GE(column, 0);
    EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString(), QStringLiteral("Подія"));
    QStringList shown;
    for (int row = 0; row < model->rowCount(); ++row) shown << model->index(row, column).data().toString();
    // Newest first.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("X"), QStringLiteral("Відновлення"), QStringLiteral("Стирання"),
                                  QStringLiteral("Зміна"), QStringLiteral("Вставка")}));
}

} // namespace
