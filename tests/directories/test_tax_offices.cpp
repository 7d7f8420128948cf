// The tax offices of a new database: none are delivered, so a user with the right adds
// the own firm's office from the chooser the own firm's card opens, with the codes the
// tax XML needs; the list's actions follow the rights, and an office an own firm names
// is not deleted.
#include "OwnFirmFixture.h"

#include "core/controls/DBControls.h"
#include "core/session/ModalRun.h"
#include "core/settings/Rights.h"
#include "directories/dpi/Dpi.h"
#include "directories/dpi/DpiRules.h"
#include "directories/ownfirms/MyFirmForm.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

using testsupport::findAction;
using testsupport::retypeText;

namespace {

// Runs the tax office list and editor, and the own firm's card that opens the list as a chooser,
// against rows in D_DPI. Offices get in two ways: addDpi inserts a row directly, past the editor's
// checks, while fill types into an open editor, whose save then judges the codes. Results are read
// back from the table, the recorded messages and the state of the actions. Tests that cut the
// rights log in first and open a fresh list afterwards.
class TaxOfficeTest : public testsupport::OwnFirmTest {
protected:
    std::unique_ptr<TListDpiForm> openList()
    {
        auto list = std::make_unique<TListDpiForm>();
        list->OpenList(QStringLiteral("ДПІ: 1"), QStringLiteral("ДПІ"), {}, {}, {}, {}, settings);
        return list;
    }
    void addDpi(int key, const char* name, const char* reg, const char* raj, const char* sti)
    {
        insert(QStringLiteral("D_DPI"),
               {QStringLiteral("DD_KEY_ID"), QStringLiteral("DD_NAME_REG"), QStringLiteral("DD_NAME_STI"),
                QStringLiteral("DD_C_REG"), QStringLiteral("DD_C_RAJ"), QStringLiteral("DD_C_STI")},
               {key, QStringLiteral("Київ"), QString::fromUtf8(name), QString::fromLatin1(reg), QString::fromLatin1(raj),
                QString::fromLatin1(sti)});
    }
    // Fills the editor's fields by their object names.
    static void fill(TDpiForm& form, const QList<std::pair<const char*, QString>>& fields)
    {
        for (const auto& [name, text] : fields) retypeText(form.findChild<TDBEdit*>(QString::fromLatin1(name)), text);
    }
    // One complete office with its codes in range: 26 lies within 1 to 27, 10 within 1 to 99, and
    // 2610 has four digits. Because this set can be saved as it is, a case that changes one field
    // tests that field alone.
    static QList<std::pair<const char*, QString>> pechersk()
    {
        return {{"RegNameDBEdit", QStringLiteral("м. Київ")},
                {"RajNameDBEdit", QStringLiteral("Печерський")},
                {"StiNameDBEdit", QStringLiteral("ДПІ у Печерському районі")},
                {"CRegDBEdit", QStringLiteral("26")},
                {"CRajDBEdit", QStringLiteral("10")},
                {"CStiDBEdit", QStringLiteral("2610")},
                {"TStiDBEdit", QStringLiteral("1")}};
    }
};

} // namespace

TEST_F(TaxOfficeTest, TheListOffersItsActionsByTheUsersRights)
{
    struct Row {
        const char* name;
        const char* caption;
        const char* shortcut;
        // Whether the action is enabled on a list without rows: adding needs no current row,
        // editing and deleting do.
        bool emptyList;
    };
    const Row rows[] = {
        {"NewDpiAction", "Новий", "Ctrl+N", true},
        {"EditDpiAction", "Редагувати", "Ctrl+O", false},
        {"DeleteDpiAction", "Стерти", "Ctrl+Del", false},
    };
    auto empty = openList();
    for (const Row& r : rows) {
        QAction* a = findAction(empty.get(), QString::fromLatin1(r.name));
        EXPECT_EQ(a->text(), QString::fromUtf8(r.caption)) << r.name;
        EXPECT_EQ(a->shortcut().toString(), QString::fromLatin1(r.shortcut)) << r.name;
        EXPECT_EQ(a->isEnabled(), r.emptyList) << r.name;
    }

    // Read alone: the list is there to choose from, nothing to change it.
    addDpi(5, "ДПІ у Печерському районі", "26", "10", "2610");
    // The office is added before this login, so the list has a row to act on and the disabled Edit
    // and Delete come from the rights, not from an empty list.
    loginWithRights({core::RightToken(QStringLiteral("D_DPI"), true)});
    auto readOnly = openList();
    for (const Row& r : rows) EXPECT_FALSE(findAction(readOnly.get(), QString::fromLatin1(r.name))->isEnabled()) << r.name;
}

TEST_F(TaxOfficeTest, CodesTheTaxXmlCannotCarryAreRefusedWithTheRequirement)
{
    struct Case {
        const char* field;
        const char* text;
        const char* requirement;   // empty: saved
    } cases[] = {
        {"CRegDBEdit", "28", "код області (C_REG): число від 1 до 27"},
        {"CRegDBEdit", "0", "код області (C_REG): число від 1 до 27"},
        {"CRajDBEdit", "100", "код району (C_RAJ): число від 1 до 99"},
        {"CRajDBEdit", "00", "код району (C_RAJ): число від 1 до 99"},
        {"CStiDBEdit", "26100", "код інспекції (C_STI): від 1 до 4 цифр, не нуль"},
        {"CStiDBEdit", "0000", "код інспекції (C_STI): від 1 до 4 цифр, не нуль"},
        {"TStiDBEdit", "", ""},
        {"CRegDBEdit", "9", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = \"" + c.text + "\"");
        messages->clear();
        // Every case starts from an empty table; an office saved by an earlier case would spoil
        // the counts of 0 and 1 below.
        td1->RunWrite([&] { td1->ExecSqlParams(QStringLiteral("DELETE FROM D_DPI"), {}, {}, false); });
        TDpiForm form;
        form.OpenDpi(nullptr, 0, settings);
        form.show();
        fill(form, pechersk());
        auto* edit = form.findChild<TDBEdit*>(QString::fromLatin1(c.field));
        // The valid set goes in first and a single field is then overwritten, so a refusal can be
        // traced to this code. In the first case region 28 is one above the limit of 27, with the
        // other codes still in order.
        retypeText(edit, QString::fromUtf8(c.text));
        if (!*c.text) testsupport::pressKey(edit, Qt::Key_Delete);   // the selected text goes
        const bool saved = form.SaveDpi();
        if (*c.requirement) {
            EXPECT_FALSE(saved);
            EXPECT_EQ(messages->texts(),
                      QStringList{QStringLiteral("Код не підходить для податкових документів XML. Потрібно: ") +
                                  QString::fromUtf8(c.requirement) + QLatin1Char('.')});
            // A refusal leaves the focus in the field at fault with its text as typed, and writes
            // no row.
            EXPECT_EQ(form.focusWidget(), edit);
            EXPECT_EQ(edit->text(), QString::fromUtf8(c.text));
            EXPECT_EQ(count(QStringLiteral("D_DPI")), 0);
        } else {
            EXPECT_TRUE(saved) << messages->texts().join(u'\n').toStdString();
            EXPECT_EQ(count(QStringLiteral("D_DPI")), 1);
            // Stored as the XML takes them: no blanks around a code.
            const QString column = QString::fromLatin1(c.field) == QLatin1String("CRegDBEdit") ? QStringLiteral("DD_C_REG")
                                                                                                 : QStringLiteral("DD_T_STI");
            EXPECT_EQ(value(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM D_DPI")).toString(),
                      QString::fromUtf8(c.text).trimmed());
        }
    }
    // The codes a DECLAR file needs are judged by the same rule.
    EXPECT_TRUE(directories::DpiOfficeCodesFit(QStringLiteral("27"), QStringLiteral("99"), QStringLiteral("1")));
    // A missing inspection code fails although region and district are in range, while the line
    // above passes at the upper limits 27 and 99.
    EXPECT_FALSE(directories::DpiOfficeCodesFit(QStringLiteral("26"), QStringLiteral("10"), QString()));
}

// On a new database the own firm's card opens the chooser on an empty list; "Новий" in its
// menu adds the office, the chooser stands on it, and "ВИБРАТИ" gives it to the firm,
// whose box shows its name at once.
TEST_F(TaxOfficeTest, TheOwnFirmsOfficeIsAddedFromItsChooser)
{
    ASSERT_EQ(count(QStringLiteral("D_DPI")), 0);
    td1->OpenLookupQueries();
    bool editorShown = false;
    // One runner serves both windows and is entered twice, one call inside the other: the firm's
    // card opens the list, and the list's New action opens the editor, which arrives here while
    // the list's call is still running. Each branch returns the dialog's own result, so the caller
    // sees what the buttons set.
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* editor = dynamic_cast<TDpiForm*>(&dialog)) {
            editorShown = true;
            fill(*editor, pechersk());
            editor->SaveBtnClick();
            return editor->result();
        }
        auto* list = dynamic_cast<TListDpiForm*>(&dialog);
        if (!list) {
            // An unknown window is reported and rejected, so the test goes on without waiting for
            // a user. An ASSERT cannot stand here, as the lambda returns an int.
            ADD_FAILURE() << "unexpected modal window " << dialog.objectName().toStdString();
            return int(QDialog::Rejected);
        }
        // The chooser carries the list's menu, "Новий" in it.
        auto* bar = list->findChild<QMenuBar*>(QStringLiteral("PickerMenuBar"));
        EXPECT_NE(bar, nullptr);
        if (bar) EXPECT_TRUE(bar->actions().value(0) && bar->actions().value(0)->menu()->actions().contains(list->NewDpiAction));
        // Called by hand before enabled states are read, here and again after the office is added,
        // so that they reflect the rows present. Selecting is off while the list is empty.
        list->UpdateActions();
        EXPECT_TRUE(list->NewDpiAction->isEnabled());
        EXPECT_FALSE(list->SelectDpiAction->isEnabled());
        list->NewDpiAction->trigger();
        EXPECT_NE(list->CurrentKey(), 0);
        list->UpdateActions();
        EXPECT_TRUE(list->SelectDpiAction->isEnabled());
        list->SelectDpiAction->trigger();
        return dialog.result();
    });
    TMyFirmForm form;
    form.OpenMyFirm(nullptr, 101, settings);
    form.InitMyFirm(false, 1);
    // This one call runs the whole chain: chooser, editor, save and selection are finished when
    // trigger returns.
    form.SelectDpiAction->trigger();
    EXPECT_TRUE(editorShown);
    // The test does not choose the key, so it is read back from the table. Without a row toInt
    // gives 0, which the assertion below catches.
    const int added = value(QStringLiteral("SELECT DD_KEY_ID FROM D_DPI")).toInt();
    ASSERT_GT(added, 0);
    EXPECT_EQ(form.Record()->asInteger(QStringLiteral("M_DPI_ID")), added);
    EXPECT_EQ(form.findChild<TDBLookupComboBox*>(QStringLiteral("DpiCB"))->currentText(),
              QStringLiteral("ДПІ у Печерському районі"));
    EXPECT_EQ(value(QStringLiteral("SELECT DD_C_STI FROM D_DPI")).toString(), QStringLiteral("2610"));
}

TEST_F(TaxOfficeTest, AnOfficeAnOwnFirmNamesStays)
{
    addDpi(5, "ДПІ у Печерському районі", "26", "10", "2610");
    addDpi(6, "ДПІ у Подільському районі", "26", "20", "2620");
    td1->RunWrite([&] { td1->ExecSqlParams(QStringLiteral("UPDATE MY_FIRM SET M_DPI_ID=5 WHERE M_KEY_ID=101"), {}, {}, false); });
    auto list = openList();
    ASSERT_TRUE(list->LocateRecord(QStringLiteral("DD_KEY_ID"), 5));
    list->UpdateActions();
    list->DeleteDpiAction->trigger();
    // The refusal is the only message: no question comes before it, and so no answer is prepared.
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Вибрана інспекція вказана в «Наших фірмах». Стерти неможливо!")});
    EXPECT_EQ(count(QStringLiteral("D_DPI")), 2);

    messages->clear();
    // Firm 101 names office 5, so office 6 can go. The answer has to be ready before the trigger,
    // because the deletion runs to its end within that call.
    messages->answer(core::mrYes);
    ASSERT_TRUE(list->LocateRecord(QStringLiteral("DD_KEY_ID"), 6));
    list->UpdateActions();
    list->DeleteDpiAction->trigger();
    EXPECT_EQ(count(QStringLiteral("D_DPI")), 1);
    // A total of 1 would also fit if the wrong office had gone; this checks that the one left is
    // office 5.
    EXPECT_EQ(count(QStringLiteral("D_DPI"), QStringLiteral("DD_KEY_ID=5")), 1);
}

// A new database has no tax inspection: the empty chooser says where they are made.
TEST_F(TaxOfficeTest, AnEmptyListOfTaxInspectionsSaysWhereTheyAreMade)
{
    td1->RunWrite([&] { td1->ExecSqlParams(QStringLiteral("DELETE FROM D_DPI"), {}, {}, false); });
    TListDpiForm list;
    list.OpenList(QStringLiteral("ДПІ"), QStringLiteral("Вибір ДПІ"), {}, {}, {}, {}, settings);
    list.show();
    EXPECT_TRUE(list.Panel()->EmptyText().startsWith(QStringLiteral("Податкових інспекцій ще немає. Додайте інспекцію тут: "
                                                                     "«Новий» (Ctrl+N)")))
        << list.Panel()->EmptyText().toStdString();
    insert(QStringLiteral("D_DPI"),
           {QStringLiteral("DD_KEY_ID"), QStringLiteral("DD_NAME_REG"), QStringLiteral("DD_NAME_STI"), QStringLiteral("DD_C_REG"),
            QStringLiteral("DD_C_RAJ"), QStringLiteral("DD_C_STI")},
           {1, QStringLiteral("Київ"), QStringLiteral("ДПІ у Печерському районі"), QStringLiteral("26"), QStringLiteral("10"),
            QStringLiteral("2610")});
    // The row was inserted behind the list's back, so the query is reopened to bring it in.
    // Pending events are then handled before the panel's text is read.
    td1->ReopenAndLocate(QStringLiteral("DD_KEY_ID"), 1, true, list.ListQuery());
    QApplication::processEvents();
    EXPECT_EQ(list.Panel()->EmptyText(), QString());
    // Whoever may not add one is told who may.
    td1->RunWrite([&] { td1->ExecSqlParams(QStringLiteral("DELETE FROM D_DPI"), {}, {}, false); });
    // With the table empty again and the rights cut to reading, a second list has to show the
    // other text.
    loginWithRights({core::RightToken(QStringLiteral("D_DPI"), true)});
    TListDpiForm reader;
    reader.OpenList(QStringLiteral("ДПІ"), QStringLiteral("Вибір ДПІ"), {}, {}, {}, {}, settings);
    reader.show();
    EXPECT_TRUE(reader.Panel()->EmptyText().contains(QStringLiteral("з правом додавати до нього записи")))
        << reader.Panel()->EmptyText().toStdString();
}
