// The counter list and the counter editor over a real database: what the editor saves is
// what the next number counts from; a refused or failed save keeps the editor open.
#include "core/controls/DBControls.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/DocNumbering.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/numbering/DocNumForms.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QKeyEvent>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// The fixture keeps one database session, one current user and one settings list for each test.
// Tests open the forms with the settings, type into the controls and then read DOC_NUM back
// through stored(), so the checks rest on what reached the table, not on what the form shows.
class DocNumFormsTest : public testsupport::SessionTest {
protected:
    // The base class goes first because it provides td1. The seed gives master 5 two counters and
    // master 6 one, all under MY_FIRM, so a list or save that strayed to the wrong master would
    // show up in the tests. Their starting values (7, 3 and 9) appear again in the expectations
    // below.
    void SetUp() override
    {
        SessionTest::SetUp();
        D1 = td1.get();
        td1->RunWrite([&] {
            const auto add = [&](const char* master, int id, const char* doc, int last, const char* format) {
                td1->InsertRecord(QStringLiteral("DOC_NUM"),
                                  {QStringLiteral("DN_MASTER_TABLE"), QStringLiteral("DN_MASTER_ID"), QStringLiteral("DN_DOC_TABLE"),
                                   QStringLiteral("DN_LAST_NUM"), QStringLiteral("DN_FORMAT")},
                                  {QString::fromLatin1(master), id, QString::fromLatin1(doc), last, QString::fromUtf8(format)}, false);
            };
            add("MY_FIRM", 5, "SCHET", 7, "_номер_");
            add("MY_FIRM", 5, "ACT", 3, "А-_номер_");
            add("MY_FIRM", 6, "ACT", 9, "_номер_");
        });
        // Answers a modal dialog with Rejected at once, so no test waits for a user. A test that
        // needs a dialog to act installs its own runner.
        core::setModalRunner([](QDialog&) { return int(QDialog::Rejected); });
        grant(1, QStringLiteral("Адміністратор"), QStringLiteral("U_ADMIN"));
        // Must name the user just granted: the forms receive these settings, and the current user
        // is looked up by this key.
        settings.setValue(QStringLiteral("U_KEY_ID"), QStringLiteral("1"));
    }
    // A user in a group of his own whose every rights column holds rights; then logged in.
    void grant(int user, const QString& name, const QString& rights)
    {
        // The number is drawn once, before the write, because it ties together the group, the
        // rights row and the membership row below.
        const int group = td1->GetGeneratorValue(QStringLiteral("GRP_KEY_GEN"), true);
        td1->RunWrite([&] {
            td1->InsertRecord(QStringLiteral("GRP"), {QStringLiteral("G_KEY_ID"), QStringLiteral("G_SNAME"), QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_PERIOD_ID")},
                              {group, QStringLiteral("Група %1").arg(group), QStringLiteral("USERS"), 0}, false);
            QStringList columns{QStringLiteral("U_KEY_ID"), QStringLiteral("U_GRP_ID")};
            // The rights sit in a USERS row of their own, not in the user's. With group 12 that
            // row gets key 1012 and U_GRP_ID 12, which keeps it apart from the small user keys 1
            // and 7 used here.
            QVariantList values{1000 + group, group};
            for (const QString& c : core::RightColumns()) {
                columns << c;
                values << rights;
            }
            td1->InsertRecord(QStringLiteral("USERS"), columns, values, false);
            td1->InsertRecord(QStringLiteral("USERS"), {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME")}, {user, name}, false);
            // This link is what joins the user to the group, since his own USERS row holds only
            // key and name.
            td1->InsertRecord(QStringLiteral("TBL_GRP"), {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_GRP_ID")},
                              {QStringLiteral("USERS"), user, group}, false);
        });
        // Comes after the write, so that the rows just inserted are there to be loaded.
        td1->LoadUserRights(user);
    }
    // The runner is cleared as well as the session pointer because a test may have installed one
    // that captures its own local variables by reference, and those are gone by now.
    void TearDown() override
    {
        core::setModalRunner({});
        D1 = nullptr;
        SessionTest::TearDown();
    }
    // The seed rows are inserted without a DN_KEY_ID, so tests find a counter's key through its
    // triple of master table, master id and document table.
    int keyOf(const char* master, int id, const char* doc)
    {
        return td1->SelectValue(QStringLiteral("SELECT DN_KEY_ID FROM DOC_NUM WHERE DN_MASTER_TABLE=:T AND DN_MASTER_ID=:I AND DN_DOC_TABLE=:D"),
                                {QStringLiteral("T"), QStringLiteral("I"), QStringLiteral("D")},
                                {QString::fromLatin1(master), id, QString::fromLatin1(doc)}, QStringLiteral("DN_KEY_ID"),
                                QMetaType::Int)
            .toInt();
    }
    // Reads one column of a counter from the table, past any form or data set. The read
    // transaction is committed first so that the select follows whatever the editor has just
    // written. The column name goes into the SQL text because a name cannot be a parameter, and
    // the value comes back as text: 41 is compared as "41".
    QVariant stored(int key, const char* column)
    {
        td1->ReadTransaction().commitRetaining();
        return td1->SelectValue(QStringLiteral("SELECT %1 FROM DOC_NUM WHERE DN_KEY_ID=:K").arg(QLatin1String(column)),
                                {QStringLiteral("K")}, {key}, QString::fromLatin1(column), QMetaType::QString);
    }
    // Sends real key events instead of setting the text, so that the control's own input handling
    // sees the edit as it would from a user. Ctrl+A and Delete empty the field first; with an
    // empty text the loop does nothing and the field stays empty.
    static void retype(QWidget* edit, const QString& text)
    {
        edit->setFocus();
        QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        QApplication::sendEvent(edit, &all);
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(edit, &del);
        for (const QChar c : text) {
            // The key code is 0 because the character travels in the event's text, which also
            // works for letters that have no Qt key constant.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
    }
    core::SettingsList settings;
};

TEST_F(DocNumFormsTest, ListShowsTheCountersOfOneMaster)
{
    TDocNumListForm list;
    list.OpenList(QStringLiteral("MY_FIRM"), QStringLiteral("Нумерація підлеглих документів -> Наші фірми"),
                  {QStringLiteral("DN_MASTER_TABLE"), QStringLiteral("DN_MASTER_ID")}, {QStringLiteral("MY_FIRM"), QStringLiteral("5")},
                  {QStringLiteral("DN_MASTER_TABLE"), QStringLiteral("DN_MASTER_ID")}, {QStringLiteral("MY_FIRM"), QStringLiteral("5")},
                  settings);
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Нумерація підлеглих документів -> Наші фірми"));
    db::Query& q = *list.ListQuery();
    // The count covers fetched rows only, so everything is fetched before it is checked, and
    // first() then returns to the top.
    q.fetchAll();
    // SCHET and ACT of master 5; the ACT counter of master 6 must stay out.
    ASSERT_EQ(q.fetchedCount(), 2);
    q.first();
    EXPECT_EQ(q.field(QStringLiteral("DN_DOC_TABLE")).asString(), QStringLiteral("ACT"));   // ordered by document table
    EXPECT_TRUE(list.EditAction()->isEnabled());
    EXPECT_TRUE(list.RefreshAction()->isEnabled());
    list.reject();
}

TEST_F(DocNumFormsTest, SavedLastNumberAndFormatRuleTheNextNumber)
{
    const int key = keyOf("MY_FIRM", 5, "ACT");
    TDocNumListForm list;
    list.OpenList(QStringLiteral("MY_FIRM"), QStringLiteral("Нумерація"), {QStringLiteral("DN_MASTER_TABLE"), QStringLiteral("DN_MASTER_ID")},
                  {QStringLiteral("MY_FIRM"), QStringLiteral("5")}, {}, {}, settings);
    TDocNumEditForm editor;
    // The editor gets the list's query along with the key, which lets it bring the list back to
    // the saved row, as checked further down.
    editor.OpenRow(list.ListQuery(), key, settings);
    auto* lastNum = editor.findChild<TDBEdit*>(QStringLiteral("LastNumEdit"));
    auto* format = editor.findChild<TDBComboBox*>(QStringLiteral("FormatCB"));
    auto* masterTable = editor.findChild<TDBEdit*>(QStringLiteral("MasterTableEdit"));
    ASSERT_TRUE(lastNum && format && masterTable);
    EXPECT_EQ(lastNum->text(), QStringLiteral("3"));
    EXPECT_EQ(format->currentText(), QStringLiteral("А-_номер_"));
    EXPECT_EQ(format->count(), TDocNumEditForm::FormatPresets().size());
    EXPECT_TRUE(masterTable->isReadOnly());

    retype(lastNum, QStringLiteral("41"));
    format->setCurrentIndex(TDocNumEditForm::FormatPresets().indexOf(QStringLiteral("_год_/_месяц_/_день_-_номер_")));
    // In Qt setCurrentIndex() does not emit activated(), which stands for a choice made by the
    // user, so the test emits it itself.
    Q_EMIT format->activated(format->currentIndex());
    ASSERT_TRUE(editor.Save());
    // The chosen format contains _номер_, so the question about a missing sequence number must not
    // appear.
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(stored(key, "DN_LAST_NUM").toString(), QStringLiteral("41"));
    EXPECT_EQ(stored(key, "DN_USERNAME").toString(), td1->GetCurrentUserName(settings));
    // The typed 41 plus one gives 42, and the day 5 March 2026 fills the format without leading
    // zeros: 2026/3/5-42. This take also moves the stored last number to 42.
    EXPECT_EQ(framework::NextDocNumber(*td1, QStringLiteral("MY_FIRM"), 5, QStringLiteral("ACT"), QString(), QString(),
                                       QDate(2026, 3, 5)),
              QStringLiteral("2026/3/5-42"));
    // The list came back on the saved row.
    EXPECT_EQ(list.ListQuery()->field(QStringLiteral("DN_KEY_ID")).asInteger(), key);

    // An emptied last number is stored as 0: the next number is 1.
    TDocNumEditForm again;
    // No list is passed this time: the editor must also work without one.
    again.OpenRow(nullptr, key, settings);
    retype(again.findChild<TDBEdit*>(QStringLiteral("LastNumEdit")), QString());
    ASSERT_TRUE(again.Save());
    EXPECT_EQ(stored(key, "DN_LAST_NUM").toString(), QStringLiteral("0"));
    EXPECT_EQ(framework::NextDocNumber(*td1, QStringLiteral("MY_FIRM"), 5, QStringLiteral("ACT"), QString(), QString(),
                                       QDate(2026, 3, 5)),
              QStringLiteral("2026/3/5-1"));
}

TEST_F(DocNumFormsTest, FormatWithoutSequenceNumberAsksFirst)
{
    const int key = keyOf("MY_FIRM", 6, "ACT");
    // Yes comes first because it writes nothing, so the second pass still starts from the seeded
    // _номер_.
    for (const int answer : {int(core::mrYes), int(core::mrNo)}) {
        SCOPED_TRACE(answer);
        messages->clear();
        messages->answer(answer);
        TDocNumEditForm editor;
        editor.OpenRow(nullptr, key, settings);
        // The format is changed in the editor's data set directly, so the check in Save() is
        // tested without the combo box.
        data::MemDataSet& row = *editor.Session()->ClientDataSet(0);
        row.edit();
        row.setValue(QStringLiteral("DN_FORMAT"), QStringLiteral("Договір"));
        row.post();
        const bool saved = editor.Save();
        // Stops the test here if there is no message, since the next line reads the first one.
        ASSERT_EQ(messages->texts().size(), 1);
        EXPECT_EQ(messages->texts().at(0),
                  QStringLiteral("Формат поля не містить послідовного номеру документу: _номер_\r\nБез нього номери не "
                                 "будуть змінюватись, а завжди буде вказаний текст: Договір\r\nПовернутись для виправлення?"));
        if (answer == core::mrYes) {
            EXPECT_FALSE(saved);
            // On Yes the editor appends the missing token to the row for the user to correct,
            // Договір becoming Договір_номер_, while the table keeps the old format.
            EXPECT_EQ(row.asString(QStringLiteral("DN_FORMAT")), QStringLiteral("Договір_номер_"));
            EXPECT_EQ(stored(key, "DN_FORMAT").toString(), QStringLiteral("_номер_"));
        } else {
            EXPECT_TRUE(saved);
            EXPECT_EQ(stored(key, "DN_FORMAT").toString(), QStringLiteral("Договір"));
        }
    }
}

TEST_F(DocNumFormsTest, FailedOrRefusedSaveKeepsTheEditorOpenWithTheEdits)
{
    const int key = keyOf("MY_FIRM", 5, "SCHET");
    td1->RunWrite([&] {
        // The exception gets a write of its own, ahead of the trigger, because the trigger's text
        // refers to it by name.
        td1->Database().executeImmediate(td1->WriteTransaction(), QStringLiteral("CREATE EXCEPTION DN_REFUSED 'лічильник зайнятий'"));
    });
    td1->RunWrite([&] {
        // Only an update to 13 is refused, so the failure comes from the database itself and not
        // from a check in the form.
        td1->Database().executeImmediate(td1->WriteTransaction(),
                                         QStringLiteral("CREATE TRIGGER DN_REFUSE FOR DOC_NUM BEFORE UPDATE AS BEGIN "
                                                        "IF (NEW.DN_LAST_NUM = 13) THEN EXCEPTION DN_REFUSED; END"));
    });
    TDocNumEditForm editor;
    editor.OpenRow(nullptr, key, settings);
    auto* lastNum = editor.findChild<TDBEdit*>(QStringLiteral("LastNumEdit"));
    retype(lastNum, QStringLiteral("13"));
    int result = -1;
    // Stands in for the dialog's event loop: it presses Save once and reports the result the
    // dialog holds after that.
    core::setModalRunner([&](QDialog& d) {
        d.findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
        result = d.result();
        return d.result();
    });
    core::execModal(editor);
    EXPECT_NE(result, int(QDialog::Accepted));   // the editor stays open
    ASSERT_EQ(messages->texts().size(), 1);
    // The message joins a fixed opening with the text raised by the database, so the user learns
    // the actual reason.
    EXPECT_TRUE(messages->texts().at(0).startsWith(QStringLiteral("Помилка запису до бази даних. \r\n")));
    EXPECT_TRUE(messages->texts().at(0).contains(QStringLiteral("лічильник зайнятий")));
    // After the failure 13 must survive both in the control and in the data set, while the table
    // still holds the seeded 7.
    EXPECT_EQ(lastNum->text(), QStringLiteral("13"));
    EXPECT_EQ(editor.Session()->ClientDataSet(0)->asInteger(QStringLiteral("DN_LAST_NUM")), 13);
    EXPECT_EQ(stored(key, "DN_LAST_NUM").toString(), QStringLiteral("7"));

    // A user without the right to save is told so and nothing is written.
    messages->clear();
    // User 7 gets a single token in each rights column instead of the administrator's, and with it
    // the save must be refused.
    grant(7, QStringLiteral("Оксана"), core::RightToken(QStringLiteral("DOC_NUM"), false));
    // Makes user 7 the current one; with the old key the editor would still act for the
    // administrator.
    settings.setValue(QStringLiteral("U_KEY_ID"), QStringLiteral("7"));
    TDocNumEditForm refused;
    refused.OpenRow(nullptr, key, settings);
    // 20 does not set off the trigger, so a refusal here can only come from the rights check.
    retype(refused.findChild<TDBEdit*>(QStringLiteral("LastNumEdit")), QStringLiteral("20"));
    EXPECT_FALSE(refused.Save());
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Користувач \"Оксана\" не має права змінювати цей документ!")});
    EXPECT_EQ(stored(key, "DN_LAST_NUM").toString(), QStringLiteral("7"));
}

} // namespace
