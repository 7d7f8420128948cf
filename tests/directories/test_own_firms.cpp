// The own-firm editor and list over a real database: a new firm with its defaults,
// template set and numbering rows; the checks of the save, which no settings list skips;
// the requisites text; a tax-system change that replaces the template set; the period-wide
// templates of other firms; copy, edit, delete and the move to another period.
#include "OwnFirmFixture.h"

#include "core/controls/DBControls.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/settings/Rights.h"
#include "core/startup/KeptClicks.h"
#include "directories/ownfirms/ListMyFirm.h"
#include "directories/ownfirms/MyFirmForm.h"
#include "directories/ownfirms/OwnFirmRules.h"
#include "directories/varval/VarVal.h"
#include "framework/dm2/ChoosableList.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/TempDir.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QFileDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using testsupport::findAction;
using testsupport::typeText;

namespace {

// A period list in choose mode that picks the period the test names.
class PeriodChooser : public QDialog, public framework::ChoosableListWindow {
public:
    // The test writes the wanted period here before it starts a move. The modal runner reads it
    // back, since this dialog itself is not executed and offers no rows to pick from.
    static inline int chosen = 0;
    // The parameter list follows the way list windows are opened, but nothing is loaded. The
    // opener registered in the list test is empty too, so the chooser stays a bare dialog whose
    // type alone is recognised by the modal runner.
    void OpenList(const QString&, const QString&, const QStringList&, const QStringList&, const QStringList&,
                  const QStringList&, const core::SettingsList&)
    {
    }
    void ShowSelectAction() override {}
    // False means no row was found, which is the plain truth for a window without rows.
    bool LocateRecord(const QString&, int) override { return false; }
};

// Adds to the base fixture a firm that passes the save checks, and two readers for comparing
// results. field reads MY_FIRM in the database, while rowNames reads a form's dataset in memory.
// Many tests use both, because an edit on a page reaches the database with the save of the form.
class OwnFirmEditorTest : public testsupport::OwnFirmTest {
protected:
    void TearDown() override
    {
        // The list test registers a factory for PeriodChooser under this name. It is dropped
        // before the base teardown so that a later test doesn't find a period list it didn't ask
        // for.
        framework::UnregisterListWindow(QStringLiteral("TListPeriodForm"));
        OwnFirmTest::TearDown();
    }
    // Firm 101 made complete: names, code, currency, an account, a director, an own template.
    void completeFirm101()
    {
        // The three statements run in one write call, so the firm gets its requisites, account and
        // director together. The tests that need a firm ready to save start here and then spoil
        // the one thing they check.
        td1->RunWrite([&] {
            // VAT 20 with the rate "+" puts the firm in the tax system whose template set is "10".
            // The tax test starts from these values and goes to "00" by setting the VAT to 0.
            td1->ExecSqlParams(QStringLiteral("UPDATE MY_FIRM SET M_LNAME='ТОВ Альфа', M_CODE='32855961', "
                                              "M_TOVAR_CURRENCY='UAH', M_VAT_VAL=20, M_NR_VAL=0, M_VAT_RATE='+' "
                                              "WHERE M_KEY_ID=101"),
                               {}, {}, false);
            // Flags are stored as -1 for yes and 0 for no, so this account is the main one.
            td1->ExecSqlParams(QStringLiteral("INSERT INTO MY_FIRM_BANK (MFB_MF_ID, MFB_ACCOUNT, MFB_MFO, MFB_BANK, "
                                              "MFB_MAIN_BANK) VALUES (101, '2600', '300001', 'ПриватБанк', -1)"),
                               {}, {}, false);
            // Position type 1 is the director. It is the firm's one employee, so removing this row
            // leaves the employees page empty, which the completeness test relies on.
            td1->ExecSqlParams(QStringLiteral("INSERT INTO MY_FIRM_CONTACT (MFC_MF_ID, MFC_CONTACT, MFC_POSITION, "
                                              "MFC_POSITION_TYPE) VALUES (101, 'Коваль', 'Директор', 1)"),
                               {}, {}, false);
        });
        // The second argument is the template's period: 0 keeps it the firm's own, while 1 would
        // show it to the other firms of period 1 as well.
        addTemplate(101, 0, QStringLiteral("Власний"));
    }
    // Reads one column of one firm straight from the database, past any open form. The key is
    // bound, but a column name can't be a parameter and is joined into the text, so pass literals
    // here. The answer is a string whatever the column type: period 2 compares as "2", and a NULL
    // comes back empty.
    QString field(int key, const char* column)
    {
        return value(QStringLiteral("SELECT ") + QString::fromLatin1(column) + QStringLiteral(" FROM MY_FIRM WHERE M_KEY_ID=:P1"),
                     {key})
            .toString();
    }
    // Collects one column over all rows, addressed by row number and in dataset order, so a
    // comparison checks the sorting as well as the content. Numbers come back as text, for example
    // "-1" and "0" for the main-account flag.
    QStringList rowNames(data::MemDataSet& ds, const char* column)
    {
        QStringList names;
        for (int r = 0; r < ds.recordCount(); ++r) names << ds.value(r, ds.fieldIndex(QString::fromLatin1(column))).toString();
        return names;
    }
};

// A plain TEST without the fixture: the text is built from a dataset made in memory, so no
// database or login is needed.
TEST(OwnFirmRules, RequisitesTextLinesWithUnderscoresForWhatIsMissing)
{
    data::MemDataSet firm;
    // Just the five firm fields that the text takes from the record. The account, bank and MFO
    // lines don't come from here.
    firm.setFieldDefs({{QStringLiteral("M_CODE"), data::FieldKind::String, 50},
                       {QStringLiteral("M_ADDRESS"), data::FieldKind::String, 500},
                       {QStringLiteral("M_NALOG"), data::FieldKind::String, 50},
                       {QStringLiteral("M_SVID_NO"), data::FieldKind::String, 50},
                       {QStringLiteral("M_TEL"), data::FieldKind::String, 100}});
    firm.createDataSet();
    firm.append();
    firm.setValue(QStringLiteral("M_CODE"), QStringLiteral("32855961"));
    // Two spaces, not an empty value: a field with nothing but blanks has to count as missing and
    // give underscores. M_ADDRESS, M_NALOG and M_SVID_NO are left unset, so both kinds of missing
    // value are covered.
    firm.setValue(QStringLiteral("M_TEL"), QStringLiteral("  "));
    firm.post();
    const QString blank = QStringLiteral("____________________________");
    // Guards the expected value itself. A miscounted run of underscores in the literal would
    // otherwise look like an error in the text builder.
    ASSERT_EQ(blank.size(), 28);
    // Eight lines parted by CR LF, with no break after the last. The null second argument stands
    // for no account data, and the last three lines must still appear, with blanks.
    EXPECT_EQ(ownfirms::RequisitesText(firm, nullptr),
              QStringLiteral("ЄДРПОУ: 32855961\r\nАдреса: ") + blank + QStringLiteral("\r\nІнд.номер: ") + blank +
                  QStringLiteral("\r\nCвід.плат. ПДВ: ") + blank + QStringLiteral("\r\nТел.: ") + blank +
                  QStringLiteral("\r\nР/р: ") + blank + QStringLiteral("\r\nБанк: ") + blank + QStringLiteral("\r\nМФО: ") +
                  blank);
    // The fourth line begins with the Latin C.
    EXPECT_EQ(ownfirms::RequisitesText(firm, nullptr).split(QStringLiteral("\r\n")).at(3).at(0), QLatin1Char('C'));
}

TEST_F(OwnFirmEditorTest, NewFirmFromTheListGetsItsDefaultsAndPresets)
{
    // The set has to be in the database before InitMyFirm, because a new firm takes its template
    // rows from it while it is being initialised. Three rows give the names 10-1 to 10-3 checked
    // below.
    addDefaultSet(QStringLiteral("10"), 3);
    TMyFirmForm form;
    // Key 0 means there is no firm to load. InitMyFirm then gets true for a new firm and 1 for its
    // period, which comes back as M_PERIOD_ID.
    form.OpenMyFirm(nullptr, 0, settings);
    form.InitMyFirm(true, 1);
    // A reference into the form's own dataset. Nothing has been saved at this point, so the checks
    // below see the defaults as the editor would show them.
    data::MemDataSet& r = *form.Record();
    EXPECT_EQ(r.asString(QStringLiteral("M_SNAME")),
              QStringLiteral("ФІРМА... ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(r.asString(QStringLiteral("M_TOVAR_CURRENCY")), QStringLiteral("UAH"));
    EXPECT_EQ(r.asString(QStringLiteral("M_VAT_RATE")), QStringLiteral("+"));
    EXPECT_EQ(r.asFloat(QStringLiteral("M_VAT_VAL")), 20);
    EXPECT_EQ(r.asInteger(QStringLiteral("M_SKLADALL_CONTROL")), -1);
    EXPECT_EQ(r.asInteger(QStringLiteral("M_PERIOD_ID")), 1);
    // The set name follows from the default tax values, VAT 20 with "+". The same name is the last
    // folder of M_TPL_DIR below, so the two have to agree.
    EXPECT_EQ(r.asString(QStringLiteral("M_SHABLON_DEF_NAME")), QStringLiteral("10"));
    // Only the end of the path is compared, as what stands before it depends on the machine the
    // test runs on.
    EXPECT_TRUE(r.asString(QStringLiteral("M_DOC_DIR")).endsWith(QStringLiteral("Norvo/DIR Uriv/")));
    EXPECT_TRUE(r.asString(QStringLiteral("M_TPL_DIR")).endsWith(QStringLiteral("files/10/")));
    EXPECT_EQ(rowNames(*form.Templates(), "SH_NAME"),
              (QStringList{QStringLiteral("10-1"), QStringLiteral("10-2"), QStringLiteral("10-3")}));
    // The record holds -1 for this flag, and the check box must read it as checked. The second box
    // shows the opposite state, so a control that ignored its data would fail one of the two.
    EXPECT_TRUE(form.findChild<TDBCheckBox*>(QStringLiteral("SkladAllControlDBCheckBox"))->isChecked());
    EXPECT_FALSE(form.findChild<TDBCheckBox*>(QStringLiteral("LockedDBCheckBox"))->isChecked());
}

TEST_F(OwnFirmEditorTest, CardsOfAccountsAndEmployeesAndTheirNames)
{
    TMyFirmForm form;
    form.OpenMyFirm(nullptr, 0, settings);
    form.InitMyFirm(true, 1);
    // A queue of what to type, one entry for each card opened. The runner below takes entries from
    // the front, so they must be added before the call that opens the card and in the order of the
    // cards.
    QStringList answers;
    // Takes the place of the modal loop: the card is handed over as an object, filled, and saved
    // through its own button handler. The result that the save leaves in the dialog is returned,
    // so a refused card is reported as not accepted and its row is missed by the counts below.
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* account = dynamic_cast<TMyFirmAccountForm*>(&dialog)) {
            // The export profiles of payment orders are not there yet: the button says so.
            auto* profiles = account->findChild<QToolButton*>(QStringLiteral("ExpConfBtn"));
            EXPECT_FALSE(profiles->isEnabled());
            EXPECT_EQ(profiles->toolTip(),
                      QStringLiteral("Профілі експорту платіжних доручень у цій версії програми ще не відкриваються."));
            typeText(account->findChild<TDBEdit*>(QStringLiteral("AccountDBEdit")), answers.takeFirst());
            auto* mfo = account->findChild<TDBEdit*>(QStringLiteral("MFODBEdit"));
            typeText(mfo, QStringLiteral("300001"));
            // Puts the typed MFO into the record before the exit handler is called by hand.
            // MfoExit looks up the bank by that value. The test types no bank name, yet both
            // accounts end up with one.
            mfo->UpdateRecord();
            account->MfoExit();
            account->SaveBtnClick();
        } else if (auto* contact = dynamic_cast<TMyFirmContactForm*>(&dialog)) {
            // An entry reads "name|position type". "…|4" therefore gives parts[1] = "4", with
            // types counted from 1.
            const QStringList parts = answers.takeFirst().split(u'|');
            typeText(contact->findChild<TDBEdit*>(QStringLiteral("ContactDBEdit")), parts[0]);
            typeText(contact->findChild<TDBEdit*>(QStringLiteral("TabNumDBEdit")), QStringLiteral("7"));
            // The buttons come in the order of the group's children and are indexed from 0, so
            // type 2 is button 1 and type 4 is button 3.
            const auto buttons = contact->findChild<TDBRadioGroup*>(QStringLiteral("PositionDBRadioGroup"))
                                     ->findChildren<QAbstractButton*>();
            if (parts[1] == QLatin1String("1")) {
                // A new card opens as "Директор" already: the title comes only with a change of the type.
                EXPECT_TRUE(buttons.at(0)->isChecked());
                auto* position = contact->findChild<TDBComboBox*>(QStringLiteral("PositionDBComboBox"));
                EXPECT_TRUE(position->currentText().isEmpty());
                typeText(position->lineEdit(), QStringLiteral("Директор"));
            } else {
                // A real click, because the change of type is what fills in the title. Types 2 and
                // 4 are typed without a title and must still get one.
                buttons.at(parts[1].toInt() - 1)->click();
            }
            contact->SaveBtnClick();
        }
        return dialog.result();
    });
    answers << QStringLiteral("26001") << QStringLiteral("26002");
    form.NewAccount();
    form.NewAccount();
    data::MemDataSet& accounts = *form.Accounts();
    // An ASSERT rather than an EXPECT: the code below moves to the second row and would make no
    // sense without it.
    ASSERT_EQ(accounts.recordCount(), 2);
    // The first is the main one; a note left empty takes the account number.
    EXPECT_EQ(rowNames(accounts, "MFB_MAIN_BANK"), (QStringList{QStringLiteral("-1"), QStringLiteral("0")}));
    EXPECT_EQ(rowNames(accounts, "MFB_SNAME"), (QStringList{QStringLiteral("26001"), QStringLiteral("26002")}));
    EXPECT_EQ(rowNames(accounts, "MFB_BANK"), (QStringList{QStringLiteral("ПриватБанк"), QStringLiteral("ПриватБанк")}));
    // Record numbers start at 0, so this is the second account. Making it the main one must also
    // clear the first, which turns the flags from -1, 0 into 0, -1.
    accounts.setRecNo(1);
    // The enabled state is worked out from the current row when UpdateActions runs. It is called
    // by hand after the row changes and again after the trigger, or the checks would see the state
    // of an earlier row.
    form.UpdateActions();
    ASSERT_TRUE(form.MakeMainBankAction->isEnabled());
    form.MakeMainBankAction->trigger();
    EXPECT_EQ(rowNames(accounts, "MFB_MAIN_BANK"), (QStringList{QStringLiteral("0"), QStringLiteral("-1")}));
    form.UpdateActions();
    // The current account is now the main one, so there is nothing left for the action to do.
    EXPECT_FALSE(form.MakeMainBankAction->isEnabled());

    // Types 1, 2 and 4, with 3 left out on purpose: the cashier field of the firm must then stay
    // null, while the director and accountant are filled from their cards.
    answers << QStringLiteral("Коваль Петро|1") << QStringLiteral("Мельник Ольга|2") << QStringLiteral("Бондар Ірина|4");
    form.NewContact();
    form.NewContact();
    form.NewContact();
    data::MemDataSet& employees = *form.Employees();
    ASSERT_EQ(employees.recordCount(), 3);
    EXPECT_EQ(rowNames(employees, "MFC_POSITION"),
              (QStringList{QStringLiteral("Директор"), QStringLiteral("Бухгалтер"), QStringLiteral("Співробітник")}));
    // The names are copied from the employee cards into the firm's record as the cards are saved,
    // before any save of the firm itself.
    EXPECT_EQ(form.Record()->asString(QStringLiteral("M_DIR")), QStringLiteral("Коваль Петро"));
    EXPECT_EQ(form.Record()->asString(QStringLiteral("M_BUCH")), QStringLiteral("Мельник Ольга"));
    EXPECT_TRUE(form.Record()->isNull(QStringLiteral("M_KASIR")));
}

// Three refusals in the order in which the save meets them: the user's rights, a required field,
// and the employees. Each needs the earlier ones to pass, so the test repairs one obstacle before
// it looks at the next.
TEST_F(OwnFirmEditorTest, ASaveWithoutAUserKeyStillChecksRightsFieldsAndCompleteness)
{
    completeFirm101();
    // Holds the period and no user key. The save must not take the absence of a user in the
    // settings as leave to skip its checks.
    core::SettingsList noUser;
    noUser.append(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
    // Read and edit, but no write right on own firms.
    const QString myFirm = core::RightToken(QStringLiteral("MY_FIRM"), true);
    // The rights are given by position: the first and the fourth are granted for own firms, and
    // the empty strings between them stand for rights withheld.
    loginWithRights({myFirm, QString(), QString(), myFirm});
    {
        TMyFirmForm form;
        form.OpenMyFirm(nullptr, 101, noUser);
        form.InitMyFirm(false, 1);
        EXPECT_FALSE(form.SaveMyFirm());
        // The beginning of the message is left open, and the end of the sentence is enough to tell
        // this refusal from the others.
        EXPECT_TRUE(messages->texts().value(0).endsWith(QStringLiteral("\" не має права змінювати цей документ!")));
    }
    loginAdmin();
    // The recorder keeps adding messages, so the refusal about rights is cleared before the
    // admin's part.
    messages->clear();
    TMyFirmForm form;
    form.OpenMyFirm(nullptr, 101, noUser);
    form.InitMyFirm(false, 1);
    // Shown because the refusal is expected to put the focus into the code field.
    form.show();
    auto* code = form.findChild<TDBEdit*>(QStringLiteral("CodeDBEdit"));
    testsupport::retypeText(code, QString());
    testsupport::pressKey(code, Qt::Key_Delete);
    EXPECT_FALSE(form.SaveMyFirm());
    EXPECT_EQ(form.focusWidget(), code);
    // The empty code lived in the form alone. The database still has the value from
    // completeFirm101.
    EXPECT_EQ(field(101, "M_CODE"), QStringLiteral("32855961"));

    // Without employees: their page and the message, nothing written.
    typeText(code, QStringLiteral("32855961"));
    // The one employee is removed from the dataset in memory. The code was typed back just before,
    // or the save would stop at that field and not get as far as the employees.
    form.Employees()->first();
    form.Employees()->remove();
    EXPECT_FALSE(form.SaveMyFirm());
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Введіть працівників фірми: директора, бухгалтера, касира!"));
    EXPECT_EQ(form.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->currentWidget()->objectName(),
              QStringLiteral("ContactTab"));
    // The row is still in the table: a deletion on the page is carried out by a save that
    // succeeds, and this one was refused.
    EXPECT_EQ(count(QStringLiteral("MY_FIRM_CONTACT"), QStringLiteral("MFC_MF_ID=101")), 1);
}

TEST_F(OwnFirmEditorTest, ACodeThatIsNotEightOrTenDigitsIsRefused)
{
    completeFirm101();
    struct Case {
        const char* code;
        bool saved;
    };
    // All cases work on firm 101 one after another, and its stored code starts as 32855961. A
    // refused code must differ from what is stored at that moment, or the check that nothing was
    // written would fail. Seven and forty digits lie on either side of the two accepted lengths.
    const Case cases[] = {
        {"1234567890123456789012345678901234567890", false},  // forty digits
        {"3285596", false},
        {"32855961", true},
        {"1234567890", true},   // a sole trader's registration number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A new form for each case, so that text left by a refused code doesn't carry over to the
        // next one.
        TMyFirmForm form;
        form.OpenMyFirm(nullptr, 101, settings);
        form.InitMyFirm(false, 1);
        form.show();
        auto* code = form.findChild<TDBEdit*>(QStringLiteral("CodeDBEdit"));
        testsupport::retypeText(code, QString::fromLatin1(c.code));
        messages->clear();
        EXPECT_EQ(form.SaveMyFirm(), c.saved);
        if (c.saved) {
            EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
            EXPECT_EQ(field(101, "M_CODE"), QString::fromLatin1(c.code));
        } else {
            // The whole list is compared, which also proves that the refusal gives a single
            // message and no further check speaks up after it.
            EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Невірний код ЄДРПОУ!")});
            EXPECT_EQ(form.focusWidget(), code);
            // The forty digits must stay in the field as typed. Cutting them to a length that fits
            // would hide the mistake from the user.
            EXPECT_EQ(code->text(), QString::fromLatin1(c.code));
            EXPECT_NE(field(101, "M_CODE"), QString::fromLatin1(c.code));
        }
    }
}

// «Зберегти» pressed with the mouse while the code holds a wrong check digit: leaving the code
// asks whether to go back to it while the user's button is down. «Ні» lets his click go on and
// the firm is saved at that one click; «Так» sends him back to the code, and nothing is saved.
TEST_F(OwnFirmEditorTest, TheCodesQuestionOnTheWayToASaveLetsTheClickGoOnUnlessItSendsTheUserBack)
{
    // The handling of clicks works on the application object, so it has to be in place before the
    // first mouse event is sent.
    core::InstallKeptClicks(*qApp);
    completeFirm101();
    // Turns on the question asked on leaving the code. With -1 the wrong check digit is reported
    // at once, and the user may still decide to keep the code.
    settings.setValue(QStringLiteral("Настройки: перевірка коду"), QStringLiteral("-1"));
    const QString question = QStringLiteral("Ви ввели невірний код підприємства! Певернутись для виправлення?\n\r  ");
    // The order matters, as both cases share firm 101. "Yes" comes first and leaves 32855961 in
    // the database; "No" then stores 32855962. The other way round, the case that saves nothing
    // would find the new code already there.
    const struct {
        core::ModalResult answer;
        bool saved;
    } cases[] = {{core::mrYes, false}, {core::mrNo, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved ? "kept" : "sent back");
        TMyFirmForm form;
        form.OpenMyFirm(nullptr, 101, settings);
        form.InitMyFirm(false, 1);
        // The code needs the real keyboard focus, checked by the ASSERT below. Without it the
        // press on the save button would take no focus away, and the question wouldn't come up.
        testsupport::focusFirstField(&form);
        auto* code = form.findChild<TDBEdit*>(QStringLiteral("CodeDBEdit"));
        auto* save = form.findChild<QPushButton*>(QStringLiteral("SaveBtn"));
        ASSERT_TRUE(code && save);
        // Eight digits, so the length is right. It differs from the valid 32855961 in the last
        // digit alone, which is the check digit.
        testsupport::retypeText(code, QStringLiteral("32855962"));
        ASSERT_TRUE(code->hasFocus());
        messages->clear();
        QStringList told;
        // A widget without a parent, and so a window of its own. It stands for the question's
        // window, whose click must not be mistaken for the click on the save button.
        QPushButton answerButton(QStringLiteral("Ні"));
        answerButton.show();
        // The lambda holds references to locals of this pass: the told list, the answer button and
        // the case. That is why the answerer is taken off again below, before they go out of
        // scope.
        core::setMessageAnswerer([&](const core::MessageRequest& r) {
            told << r.text;
            // The user lets the button go while the question is up (the release is the
            // question's) and answers with a click in the question's own window.
            QTest::mouseRelease(save, Qt::LeftButton);
            QTest::mouseClick(&answerButton, Qt::LeftButton);
            // Any other message gets "Yes" so that the save can run on. All texts are kept in
            // told, and the check below requires the expected question to be the first.
            return r.text == question ? int(c.answer) : int(core::mrYes);
        });
        // Only the press is sent here, as the release comes from inside the question.
        // processEvents then lets queued events run while the answerer is still installed.
        QTest::mousePress(save, Qt::LeftButton);
        QApplication::processEvents();
        core::setMessageAnswerer({});
        EXPECT_EQ(told.value(0), question);
        EXPECT_EQ(field(101, "M_CODE"), c.saved ? QStringLiteral("32855962") : QStringLiteral("32855961"))
            << told.join(u'|').toStdString();
        // A save that succeeds closes the form; being sent back leaves it open with the focus in
        // the code.
        EXPECT_EQ(form.isVisible(), !c.saved);
        if (!c.saved) EXPECT_EQ(form.focusWidget(), code);
    }
}

TEST_F(OwnFirmEditorTest, AnEmptyTemplatePageLoadsTheDefaultSetAndAsksToSaveAgain)
{
    completeFirm101();
    // Empties the whole table, with the default rows as well as the firm's own template, so the
    // first save finds neither templates nor a set to load.
    td1->RunWrite([&] { td1->ExecSqlParams(QStringLiteral("DELETE FROM SHABLON"), {}, {}, false); });
    TMyFirmForm form;
    form.OpenMyFirm(nullptr, 101, settings);
    form.InitMyFirm(false, 1);
    // No default set in the database: nothing to load, the firm is written without templates.
    EXPECT_TRUE(form.SaveMyFirm());

    addDefaultSet(QStringLiteral("10"), 2);
    // The database gives new default rows to the firms of that set at once; this firm is
    // to find its page empty.
    td1->RunWrite([&] { td1->ExecSqlParams(QStringLiteral("DELETE FROM SHABLON WHERE SH_IS_DEF=0"), {}, {}, false); });
    // A new form, because the first one read its templates before the default set was added.
    TMyFirmForm again;
    again.OpenMyFirm(nullptr, 101, settings);
    again.InitMyFirm(false, 1);
    messages->clear();
    // This save loads the set into the page and then stops, so that the user sees the templates
    // before they are written. The next save finds two rows and goes through.
    EXPECT_FALSE(again.SaveMyFirm());
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Пустий перелік шаблонів. Спробуйте ще раз!")});
    // The rows are in the form's dataset already, though the save was refused. The table is
    // checked after the second save.
    EXPECT_EQ(again.Templates()->recordCount(), 2);
    EXPECT_TRUE(again.SaveMyFirm());
    EXPECT_EQ(templateNames(101), (QStringList{QStringLiteral("10-1"), QStringLiteral("10-2")}));
    // The requisites text was blank: it is built at the save.
    EXPECT_TRUE(field(101, "M_BUCHDATA").startsWith(QStringLiteral("ЄДРПОУ: 32855961\r\nАдреса: ")));
}

// VAT 20 belongs to set "10" and VAT 0 to set "00". The sets have two and three rows, so a
// replacement shows in the count as well as in the names.
TEST_F(OwnFirmEditorTest, ATaxChangeFrom20To0AsksAndReplacesTheTemplateSet)
{
    completeFirm101();
    addDefaultSet(QStringLiteral("10"), 2);
    addDefaultSet(QStringLiteral("00"), 3);
    {
        // The first form brings the database to a known start: the firm's own template is replaced
        // by set "10" and saved. The inner scope closes it before the form under test reads the
        // firm.
        TMyFirmForm form;
        form.OpenMyFirm(nullptr, 101, settings);
        form.InitMyFirm(false, 1);
        form.CreateDefShablon();   // "Стерти всі шаблони?" Yes
        ASSERT_TRUE(form.SaveMyFirm());
    }
    ASSERT_EQ(templateNames(101), (QStringList{QStringLiteral("10-1"), QStringLiteral("10-2")}));

    TMyFirmForm form;
    form.OpenMyFirm(nullptr, 101, settings);
    form.InitMyFirm(false, 1);
    form.show();
    auto* vat = form.findChild<TDBEdit*>(QStringLiteral("VatDBEdit"));
    // The focus enters the tax group, the rate goes to 0, the focus leaves it.
    vat->setFocus();
    QApplication::processEvents();
    // Entering the group keeps the tax system as it was, and leaving it compares. The new rate has
    // to be typed between the two, after the pending focus events have been handled.
    testsupport::retypeText(vat, QStringLiteral("0"));
    messages->clear();
    messages->answer(core::mrOk);
    // Any field outside the tax group would do. Moving the focus there is what ends the edit and
    // brings up the question.
    form.findChild<TDBEdit*>(QStringLiteral("SNameDBEdit"))->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Ви змінили тип підприємства по податкам, \n\rтому потрібно відповідно змінити "
                                         "систему шаблонів. \n\rЗробити це автоматично ?")});
    EXPECT_EQ(form.Record()->asString(QStringLiteral("M_SHABLON_DEF_NAME")), QStringLiteral("00"));
    EXPECT_EQ(rowNames(*form.Templates(), "SH_NAME"),
              (QStringList{QStringLiteral("00-1"), QStringLiteral("00-2"), QStringLiteral("00-3")}));
    ASSERT_TRUE(form.SaveMyFirm());
    // Exactly the three new names: the two rows of set "10" must be gone from the table and not
    // merely joined by the new ones.
    EXPECT_EQ(templateNames(101), (QStringList{QStringLiteral("00-1"), QStringLiteral("00-2"), QStringLiteral("00-3")}));
    EXPECT_EQ(field(101, "M_SHABLON_DEF_NAME"), QStringLiteral("00"));

    // Cancel keeps the templates; no change of the system asks nothing.
    TMyFirmForm other;
    other.OpenMyFirm(nullptr, 101, settings);
    other.InitMyFirm(false, 1);
    // Enter and exit are called directly this time, so no window or focus is needed. They must
    // stay a pair, with the change of the record between them.
    other.TaxGroupEnter();
    other.Record()->edit();
    // The firm was saved with VAT 0, so 7 changes the tax system and the question comes. Cancel
    // leaves the three templates of "00" on the page.
    other.Record()->setValue(QStringLiteral("M_VAT_VAL"), 7);
    messages->clear();
    messages->answer(core::mrCancel);
    other.TaxGroupExit();
    EXPECT_EQ(messages->texts().size(), 1);
    EXPECT_EQ(other.Templates()->recordCount(), 3);
    other.TaxGroupEnter();
    other.Record()->edit();
    // From 7 to 20 the rate changes but the tax system doesn't, so leaving the group is silent.
    // The comparison is between systems, not between the numbers.
    other.Record()->setValue(QStringLiteral("M_VAT_VAL"), 20);
    messages->clear();
    other.TaxGroupExit();
    EXPECT_TRUE(messages->texts().isEmpty());
}

TEST_F(OwnFirmEditorTest, SavingNeverTakesOverAnotherFirmsPeriodWideTemplates)
{
    completeFirm101();
    // Owned by firm 102 but given period 1, so it also appears on the template page of firm 101.
    // The tests below tell the owner, SH_MF_ID, from the firm whose page is open.
    const int shared = addTemplate(102, 1, QStringLiteral("Спільний"));
    const int gone = addTemplate(102, 1, QStringLiteral("Непотрібний"));
    TMyFirmForm form;
    form.OpenMyFirm(nullptr, 101, settings);
    form.InitMyFirm(false, 1);
    data::MemDataSet& t = *form.Templates();
    // The page is sorted by name: "Непотрібний" was added last and stands second.
    EXPECT_EQ(rowNames(t, "SH_NAME"),
              (QStringList{QStringLiteral("Власний"), QStringLiteral("Непотрібний"), QStringLiteral("Спільний")}));
    // Edited and deleted from this firm's page.
    ASSERT_TRUE(t.locate(QStringLiteral("SH_KEY_ID"), shared));
    // locate has made the shared row current, and edit, setValue and post work on that row.
    t.edit();
    t.setValue(QStringLiteral("SH_NAME"), QStringLiteral("Спільний (виправлений)"));
    t.post();
    ASSERT_TRUE(t.locate(QStringLiteral("SH_KEY_ID"), gone));
    t.remove();
    ASSERT_TRUE(form.SaveMyFirm());
    // The new name is written but the owner stays 102. A save that stamped all rows of the page
    // with the open firm's key would move the template to 101.
    EXPECT_EQ(value(QStringLiteral("SELECT SH_MF_ID FROM SHABLON WHERE SH_KEY_ID=:P1"), {shared}).toInt(), 102);
    EXPECT_EQ(value(QStringLiteral("SELECT SH_NAME FROM SHABLON WHERE SH_KEY_ID=:P1"), {shared}).toString(),
              QStringLiteral("Спільний (виправлений)"));
    // A shared template deleted on this page is really deleted, even though it belongs to another
    // firm.
    EXPECT_EQ(count(QStringLiteral("SHABLON"), QStringLiteral("SH_KEY_ID=") + QString::number(gone)), 0);
    EXPECT_EQ(templateNames(101), QStringList{QStringLiteral("Власний")});

    // Replacing this firm's set leaves the other firm's template where it is.
    addDefaultSet(QStringLiteral("10"), 1);
    TMyFirmForm again;
    again.OpenMyFirm(nullptr, 101, settings);
    again.InitMyFirm(false, 1);
    // Replaces the firm's own rows with the default set, here a single one. The period-wide row of
    // 102 is on the same page and must be left out of the replacement.
    again.CreateDefShablon();
    ASSERT_TRUE(again.SaveMyFirm());
    EXPECT_EQ(templateNames(101), QStringList{QStringLiteral("10-1")});
    EXPECT_EQ(value(QStringLiteral("SELECT SH_MF_ID FROM SHABLON WHERE SH_KEY_ID=:P1"), {shared}).toInt(), 102);
}

TEST_F(OwnFirmEditorTest, TemplatePageRules)
{
    completeFirm101();
    addDefaultSet(QStringLiteral("10"), 1);
    TMyFirmForm form;
    form.OpenMyFirm(nullptr, 101, settings);
    form.InitMyFirm(false, 1);
    // The firm's own template gives way to the one row of set "10", which is a standard one. The
    // refusal to delete depends on that.
    form.CreateDefShablon();
    data::MemDataSet& t = *form.Templates();
    ASSERT_EQ(t.recordCount(), 1);
    // A standard template is not deleted.
    messages->clear();
    form.DeleteShablon();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Стандартний шаблон стерти неможливо.")});
    EXPECT_EQ(t.recordCount(), 1);
    // Saved so that the row exists in the table; the statements below address it by its key.
    ASSERT_TRUE(form.SaveMyFirm());

    // One a document was made from is switched off instead.
    const int key = t.asInteger(QStringLiteral("SH_KEY_ID"));
    // Clearing SH_DEF_NAME turns the row into an ordinary template, as the refusal for standard
    // ones would otherwise come first. The row in SCHET then refers to it as the template a
    // document was made from.
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("UPDATE SHABLON SET SH_DEF_NAME=NULL WHERE SH_KEY_ID=:K"), {QStringLiteral("K")},
                           {key}, false);
        td1->ExecSqlParams(QStringLiteral("INSERT INTO SCHET (S_KEY_ID, S_MF_ID, S_SHABLON_ID) VALUES (77, 101, :K)"),
                           {QStringLiteral("K")}, {key}, false);
    });
    // A new form is needed to see the change, since the first one still holds the row with its set
    // name.
    TMyFirmForm used;
    used.OpenMyFirm(nullptr, 101, settings);
    used.InitMyFirm(false, 1);
    messages->clear();
    messages->answer(core::mrYes);
    // Yes also to "show the documents": the viewer opens and is closed.
    core::setModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    used.DeleteShablon();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Відключити доступ до шаблону в документах?"));
    // The row stays on the page and is marked with -1, so the document made from it keeps its
    // template.
    EXPECT_EQ(used.Templates()->recordCount(), 1);
    EXPECT_EQ(used.Templates()->asInteger(QStringLiteral("SH_IS_DELETED")), -1);

    // All to the period and back.
    used.AllToPeriodShablon();
    // The template gets the period the form was initialised with, which is 1. Going back to the
    // firm sets it to 0 again. Both are checked in the dataset, without a save.
    EXPECT_EQ(used.Templates()->asInteger(QStringLiteral("SH_PERIOD_ID")), 1);
    used.AllToMyFirmShablon();
    EXPECT_EQ(used.Templates()->asInteger(QStringLiteral("SH_PERIOD_ID")), 0);
}

TEST_F(OwnFirmEditorTest, LoadFromDiskShowsWhatIsMissingAndKeepsItsName)
{
    completeFirm101();
    // A fresh folder with nothing in it, so the file of the firm's template can't be found there.
    testsupport::TempDir dir;
    // The file dialog is answered by choosing the folder and accepting it. Any other dialog is
    // rejected, so the load can't wait for a user.
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
            files->selectFile(dir.path());
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    TMyFirmForm form;
    form.OpenMyFirm(nullptr, 101, settings);
    form.InitMyFirm(false, 1);
    messages->clear();
    form.LoadAllFiles();
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().value(0).startsWith(QStringLiteral("Помилка. Один з файлів шаблонів відсутній")));
    EXPECT_TRUE(messages->texts().value(0).contains(QStringLiteral("own.doc")));
    // The failed load must leave the row as it was, with the file name it had before.
    EXPECT_EQ(form.Templates()->asString(QStringLiteral("SH_FILENAME")), QStringLiteral("own.doc"));
}

TEST_F(OwnFirmEditorTest, EditOfAFirmWithoutCodeEditsThatFirm)
{
    // States what the test depends on: firm 102 comes from the fixture without a code. If that
    // changed, the test would pass without checking its case.
    ASSERT_TRUE(field(102, "M_CODE").isEmpty());
    // -1 is no key of a firm, so a run in which the editor didn't open fails at the comparison
    // below.
    int seenKey = -1;
    QString seenName;
    // The record is read while the dialog exists, and the dialog is then rejected so nothing is
    // saved.
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* form = dynamic_cast<TMyFirmForm*>(&dialog)) {
            seenKey = form->Record()->asInteger(QStringLiteral("M_KEY_ID"));
            seenName = form->Record()->asString(QStringLiteral("M_SNAME"));
        }
        return int(QDialog::Rejected);
    });
    messages->answer(core::mrNo);
    directories::RunMyFirmEditor(nullptr, 102, directories::MyFirmOpen::Edit, {}, {}, settings);
    EXPECT_EQ(seenKey, 102);
    EXPECT_EQ(seenName, QStringLiteral("Бета-25"));
}

TEST_F(OwnFirmEditorTest, CopyIsANewFirmWithCopiesOfEveryRow)
{
    completeFirm101();
    // completeFirm101 gives one account, one employee and one template. With this row, each of the
    // four tables checked below holds exactly one row of firm 101.
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("INSERT INTO VARVAL (VV_MASTER_TABLE, VV_MASTER_ID, VV_SNAME, VV_VALUE) VALUES "
                                          "('MY_FIRM', 101, 'Склад', 'Київ')"),
                           {}, {}, false);
    });
    const int firms = count(QStringLiteral("MY_FIRM"));
    // Saves the copy as soon as the editor opens, without touching a field, so what is written is
    // what the copying itself prepared.
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* form = dynamic_cast<TMyFirmForm*>(&dialog)) form->SaveBtnClick();
        return dialog.result();
    });
    // The key is that of the source firm. The field and value lists carry the period, which the
    // copy must get as M_PERIOD_ID.
    directories::RunMyFirmEditor(nullptr, 101, directories::MyFirmOpen::Copy, {QStringLiteral("PD_KEY_ID")},
                                 {QStringLiteral("1")}, settings);
    ASSERT_EQ(count(QStringLiteral("MY_FIRM")), firms + 1);
    // The copy takes the source's short name with an underscore added, and is found by it. If
    // there is no such row the result is 0, which the ASSERT below catches.
    const int copy = value(QStringLiteral("SELECT M_KEY_ID FROM MY_FIRM WHERE M_SNAME='Альфа-25_'")).toInt();
    ASSERT_GT(copy, 0);
    EXPECT_EQ(field(copy, "M_PERIOD_ID"), QStringLiteral("1"));
    // Each entry ends with "=" so that a key can be appended, once for the copy and once for 101.
    // One row on both sides shows that rows were copied; a 0 for 101 would mean they were moved.
    for (const char* table : {"MY_FIRM_BANK WHERE MFB_MF_ID=", "MY_FIRM_CONTACT WHERE MFC_MF_ID=",
                              "SHABLON WHERE SH_MF_ID=", "VARVAL WHERE VV_MASTER_TABLE='MY_FIRM' AND VV_MASTER_ID="}) {
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table) + QString::number(copy)).toInt(), 1)
            << table;
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table) + QStringLiteral("101")).toInt(), 1)
            << table;
    }
    // The numbering rows are created for the new firm with its save. completeFirm101 adds none, so
    // they are counted for the copy alone.
    EXPECT_EQ(count(QStringLiteral("DOC_NUM"), QStringLiteral("DN_MASTER_TABLE='MY_FIRM' AND DN_MASTER_ID=") +
                                                   QString::number(copy)),
              15);
}

TEST_F(OwnFirmEditorTest, ListActionsDeleteAndMoveToAnotherPeriod)
{
    // The directories register the period list; this test starts without one.
    framework::UnregisterListWindow(QStringLiteral("TListPeriodForm"));
    auto list = std::make_unique<TListMyFirmForm>();
    list->OpenList(QStringLiteral("Наші фірми: 1"), QStringLiteral("Наші фірми"), {QStringLiteral("PD_KEY_ID")},
                   {QStringLiteral("1")}, {QStringLiteral("PD_KEY_ID")}, {QStringLiteral("1")}, settings);
    // One line for each action. The texts are UTF-8 literals, and an empty shortcut or hint means
    // that the action has none of its own.
    struct Row {
        const char* name;
        const char* caption;
        const char* shortcut;
        const char* hint;
    };
    for (const Row& r : {Row{"NewMyFirmAction", "Нова", "Ctrl+N", "Створити нову \"Нашу фірму\""},
                         Row{"NewWizardMyFirmAction", "Нова (Майстер)", "", "Створення нової фірми через майстра"},
                         Row{"CopyMyFirmAction", "Копія", "Ctrl+D", "Створити копію \"Нашої фірми\" (з шаблонами)"},
                         Row{"EditMyFirmAction", "Редагувати", "Ctrl+O", "Відкрити \"Нашу фірму\" для редагування"},
                         Row{"DeleteMyFirmAction", "Стерти", "Ctrl+Del", "Стерти \"Нашу фірму\" разом з документами"},
                         Row{"MoveToPeriodAction", "Перенести до періоду", "", "Перенести нашу фірму до іншого періоду"},
                         Row{"DocNumMyFirmAction", "Нумерація документів", "Ctrl+I", ""}}) {
        QAction* a = findAction(list.get(), QString::fromLatin1(r.name));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QString::fromUtf8(r.caption));
        EXPECT_EQ(a->shortcut().toString(), QString::fromLatin1(r.shortcut));
        // A QAction without a tooltip returns its text instead, so an empty hint is compared with
        // the caption. This applies to the numbering action.
        EXPECT_EQ(a->toolTip(), QString::fromUtf8(r.hint).isEmpty() ? a->text() : QString::fromUtf8(r.hint));
    }
    EXPECT_TRUE(list->NewWizardMyFirmAction->isEnabled());
    // Without the period list there is no period to move to.
    EXPECT_FALSE(list->MoveToPeriodAction->isEnabled());

    // Firms 101 and 102 of period 1; 102 selected with 101 current.
    framework::RegisterListWindow(QStringLiteral("TListPeriodForm"),
                                  {[]() -> QWidget* { return new PeriodChooser; }, [](QWidget&, const TListOpenArgs&) {}});
    // Plays the user in the period list: the chosen key is passed on through D1, and the dialog
    // counts as accepted. Dialogs of other types are rejected.
    core::setModalRunner([](QDialog& dialog) {
        if (dynamic_cast<PeriodChooser*>(&dialog)) {
            D1->SetSelectedKey(PeriodChooser::chosen);
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    // The action was worked out as disabled when no period list was registered. It has to be
    // refreshed to notice the new one.
    list->UpdateActions();
    EXPECT_TRUE(list->MoveToPeriodAction->isEnabled());
    list->Panel()->SelectAllRows();
    list->LocateRecord(QStringLiteral("M_KEY_ID"), 101);
    // Moving to 101 changes the current row, so the full selection is made once more after it.
    list->Panel()->SelectAllRows();
    // Period 2 where neither is: both move.
    PeriodChooser::chosen = 2;
    messages->answer(core::mrYes);
    list->MoveToPeriod();
    EXPECT_EQ(field(101, "M_PERIOD_ID"), QStringLiteral("2"));
    EXPECT_EQ(field(102, "M_PERIOD_ID"), QStringLiteral("2"));

    // Back: only 101 moves to period 1; then both selected again with the current row
    // outside period 1 - the other one, already there, refuses the move.
    td1->RunWrite([&] { td1->ExecSqlParams(QStringLiteral("UPDATE MY_FIRM SET M_PERIOD_ID=1 WHERE M_KEY_ID=102"), {}, {}, false); });
    auto all = std::make_unique<TListMyFirmForm>();
    // With -1 as the filter the list covers the firms of all periods. It has to, as 101 and 102
    // are now in different ones.
    all->OpenList(QStringLiteral("Наші фірми: всі"), QStringLiteral("Наші фірми"), {QStringLiteral("FILTER_FM_KEY_ID")},
                  {QStringLiteral("-1")}, {}, {}, settings);
    all->LocateRecord(QStringLiteral("M_KEY_ID"), 102);
    // 102 is current at this point and 101 is added by key, which gives the two marked rows
    // counted below.
    all->Panel()->SelectByKeys(QStringLiteral("M_KEY_ID"), QStringLiteral("101"));
    {
        // The current row on 101, both marked.
        QTableView* grid = all->Panel()->Grid();
        // The row is found by the firm's name in the first column. NoUpdate moves the current
        // index without touching the selection, while an ordinary move would leave a single row
        // marked.
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            if (grid->model()->index(row, 0).data().toString() == QStringLiteral("Альфа-25"))
                grid->selectionModel()->setCurrentIndex(grid->model()->index(row, 0), QItemSelectionModel::NoUpdate);
    }
    // These two checks secure the situation the test is about: 101 is current and would be free to
    // move, and 102 is merely marked.
    ASSERT_EQ(all->CurrentKey(), 101);
    ASSERT_EQ(all->Panel()->SelectedCount(), 2);
    PeriodChooser::chosen = 1;
    messages->clear();
    all->MoveToPeriod();
    // The message names only the firm that is in period 1 already. One such firm stops the whole
    // move, so 101 stays in period 2 as well.
    EXPECT_EQ(messages->texts().value(0), QStringLiteral("Вибрані наші фірми вже належать даному періоду!\r\nБета-25"));
    EXPECT_EQ(field(101, "M_PERIOD_ID"), QStringLiteral("2"));

    // The last firm of a list is never deleted.
    auto one = std::make_unique<TListMyFirmForm>();
    // Filtered to a single key, so this list has one row even though the table holds more firms.
    // The rule looks at the list and not at the table.
    one->OpenList(QStringLiteral("Наші фірми: 2"), QStringLiteral("Наші фірми"), {QStringLiteral("M_KEY_ID")},
                  {QStringLiteral("201")}, {}, {}, settings);
    messages->clear();
    one->DeleteMyFirms();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Остання \"Наша фірма\" не може бути стерта!")});
    EXPECT_EQ(count(QStringLiteral("MY_FIRM"), QStringLiteral("M_KEY_ID=201")), 1);
    // Otherwise the question, and the firm goes with its rows.
    all->LocateRecord(QStringLiteral("M_KEY_ID"), 202);
    // An empty key list leaves just the current row marked, so the question below names one firm
    // and the deletion concerns only 202.
    all->Panel()->SelectByKeys(QStringLiteral("M_KEY_ID"), QString());
    messages->clear();
    messages->answer(core::mrYes);
    all->DeleteMyFirms();
    EXPECT_EQ(messages->texts().value(0),
              QStringLiteral("Стерти Наші фірми: Альфа-26?\r\n\r\nНаша фірма буде стерта разом з усіма документами НАЗАВЖДИ!"
                             "\r\nВідновлення буде неможливе! \n\rПродовжити?"));
    EXPECT_EQ(count(QStringLiteral("MY_FIRM"), QStringLiteral("M_KEY_ID=202")), 0);

    // Every firm of a list selected: refused before the question, so one always stays.
    all = std::make_unique<TListMyFirmForm>();
    all->OpenList(QStringLiteral("Наші фірми: всі"), QStringLiteral("Наші фірми"), {QStringLiteral("FILTER_FM_KEY_ID")},
                  {QStringLiteral("-1")}, {}, {}, settings);
    all->Panel()->SelectAllRows();
    // At least two rows, to keep this apart from the list with a single firm tested above.
    ASSERT_GE(all->Panel()->SelectedCount(), 2);
    const int before = count(QStringLiteral("MY_FIRM"));
    messages->clear();
    all->DeleteMyFirms();
    // The refusal is the one message recorded, so the question wasn't asked, and the count below
    // shows that no firm was deleted.
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Остання \"Наша фірма\" не може бути стерта!")});
    EXPECT_EQ(count(QStringLiteral("MY_FIRM")), before);
}

} // namespace
