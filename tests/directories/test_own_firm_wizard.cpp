// The own-firm wizard over a real database: the checks before Next, the quick tax
// settings, the write through the hidden own-firm editor (account, three employees,
// fifteen numbering rows, the default template set of the tax system, the requisites),
// and a failed write that leaves nothing behind and keeps the wizard open.
#include "OwnFirmFixture.h"

#include "core/controls/DBControls.h"
#include "core/data/ConstUnit.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "directories/common/DirectoryHelpers.h"
#include "directories/ownfirms/OwnFirmRules.h"
#include "directories/ownfirms/WizardMyFirm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/UiDriver.h"

#include <QApplication>
#include <QComboBox>
#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>

using testsupport::typeText;

namespace {

class WizardTest : public testsupport::OwnFirmTest {
protected:
    TDBEdit* edit(TWizardMyFirmForm& w, const char* name)
    {
        auto* e = w.findChild<TDBEdit*>(QString::fromLatin1(name));
        EXPECT_NE(e, nullptr) << name;
        return e;
    }
    // Types into the field and leaves it, as a person tabbing on.
    void enter(TWizardMyFirmForm& w, const char* name, const QString& text)
    {
        TDBEdit* e = edit(w, name);
        typeText(e, text);
        e->clearFocus();
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(e, &out);
    }
    // Fills the names, codes and employees; stops on the account page.
    void fillFirstPages(TWizardMyFirmForm& w)
    {
        enter(w, "SNameDBEdit", QStringLiteral("Гамма"));
        enter(w, "LNameDBEdit", QStringLiteral("ТОВ «Гамма»"));
        enter(w, "TelDBEdit", QStringLiteral("044 555 11 22"));
        enter(w, "AddressDBEdit", QStringLiteral("Київ, вул. Січових Стрільців, 1"));
        w.next();
        enter(w, "CodeDBEdit", QStringLiteral("32855961"));
        enter(w, "NalogDBEdit", QStringLiteral("328559626543"));
        enter(w, "SvidDBEdit", QStringLiteral("100456"));
        w.next();
        enter(w, "DirDBEdit", QStringLiteral("Коваль Петро"));
        enter(w, "BuchDBEdit", QStringLiteral("Мельник Ольга"));
        enter(w, "KasirDBEdit", QStringLiteral("Бондар Ірина"));
        w.next();
    }
    // Fills the five pages with a firm on the single tax; stops on the last page.
    void fillPages(TWizardMyFirmForm& w)
    {
        fillFirstPages(w);
        enter(w, "SNameAccountDBEdit", QStringLiteral("Основний"));
        enter(w, "MFODBEdit", QStringLiteral("300001"));
        enter(w, "AccountDBEdit", QStringLiteral("26001012345678"));
        w.next();
        w.TaxTemplateChange(2);   // "Єдиний податок. Без ПДВ"
        w.next();
    }
    // Shown and active, the first pages filled: on the account page.
    void toAccountPage(TWizardMyFirmForm& w)
    {
        w.show();
        QApplication::setActiveWindow(&w);
        fillFirstPages(w);
        EXPECT_EQ(w.currentId(), TWizardMyFirmForm::AccountPage);
    }
    int newFirmKey()
    {
        return value(QStringLiteral("SELECT M_KEY_ID FROM MY_FIRM WHERE M_SNAME='Гамма'")).toInt();
    }
};

TEST_F(WizardTest, PagesAreCheckedBeforeNextAndTheRouteMapFollows)
{
    TWizardMyFirmForm w;
    w.Start(nullptr, settings);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Майстер настройки -> Наша фірма"));
    const QStringList route{QStringLiteral("Назва"), QStringLiteral("Коди"), QStringLiteral("Працівники"),
                            QStringLiteral("Рахунок"), QStringLiteral("Податки"), QStringLiteral("Запис")};
    ASSERT_EQ(w.RouteMap()->count(), route.size());
    for (int i = 0; i < route.size(); ++i) EXPECT_EQ(w.RouteMap()->item(i)->text(), route[i]);
    EXPECT_EQ(w.RouteMap()->item(0)->background().color(), QColor(Qt::green));
    EXPECT_FALSE(w.button(QWizard::BackButton)->isVisible());

    // The first empty field stops Next and gets the focus.
    enter(w, "SNameDBEdit", QStringLiteral("Гамма"));
    w.next();
    EXPECT_EQ(w.currentId(), TWizardMyFirmForm::NamePage);
    EXPECT_EQ(w.focusWidget(), edit(w, "LNameDBEdit"));
    enter(w, "LNameDBEdit", QStringLiteral("ТОВ «Гамма»"));
    enter(w, "TelDBEdit", QStringLiteral("044"));
    enter(w, "AddressDBEdit", QStringLiteral("Київ"));
    w.next();
    EXPECT_EQ(w.currentId(), TWizardMyFirmForm::CodePage);
    EXPECT_EQ(w.RouteMap()->item(1)->background().color(), QColor(Qt::green));
    EXPECT_EQ(w.RouteMap()->item(0)->background().color(), QColor(Qt::white));

    // An MFO the banks do not know is refused and emptied, so Next stops at it.
    w.next();
    w.setCurrentId(TWizardMyFirmForm::AccountPage);
    enter(w, "MFODBEdit", QStringLiteral("399999"));
    EXPECT_EQ(messages->texts().value(0), QStringLiteral("МФО невірний. Не міститься в базі банків !\r\n"
                                   "Додайте банк кнопкою «...»: у списку банків виберіть «Дії» → «Новий»."));
    EXPECT_TRUE(w.Account()->isNull(QStringLiteral("MFB_MFO")));
    enter(w, "MFODBEdit", QStringLiteral("300001"));
    EXPECT_EQ(w.Account()->asString(QStringLiteral("MFB_BANK")), QStringLiteral("ПриватБанк"));

    // The quick settings: the rate, no advertising tax, the rate's percentage.
    struct Row {
        int index;
        const char* rate;
        double vat;
    };
    for (const Row& r : {Row{0, "+", 20}, Row{1, "-", 0}, Row{2, "-", 0}}) {
        w.Record()->edit();
        w.Record()->setValue(QStringLiteral("M_NR_VAL"), 5);
        w.Record()->post();
        w.TaxTemplateChange(r.index);
        EXPECT_EQ(w.Record()->asString(QStringLiteral("M_VAT_RATE")), QString::fromLatin1(r.rate));
        EXPECT_EQ(w.Record()->asFloat(QStringLiteral("M_VAT_VAL")), r.vat);
        EXPECT_EQ(w.Record()->asFloat(QStringLiteral("M_NR_VAL")), 0);
    }
}

// A wizard closed while a field of it holds the focus goes without a crash: hiding it
// moves the focus after its own parts are gone.
TEST_F(WizardTest, AWizardGoingAwayWithTheFocusInItGoesQuietly)
{
    for (const char* field : {"SNameDBEdit", "VatDBEdit"}) {
        SCOPED_TRACE(field);
        auto w = std::make_unique<TWizardMyFirmForm>();
        w->Start(nullptr, settings);
        w->show();
        QApplication::setActiveWindow(w.get());
        if (QByteArray(field) == "VatDBEdit") w->setCurrentId(TWizardMyFirmForm::TaxPage);
        TDBEdit* e = edit(*w, field);
        ASSERT_NE(e, nullptr);
        e->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(e->hasFocus());
        w.reset();
        QApplication::processEvents();
    }
}

// Next on a page with an empty required field says which one on the page, and the line
// stays while the mouse moves: the hint at the field alone is gone at the first move.
TEST_F(WizardTest, NextWithAnEmptyFieldNamesItOnThePageUntilThePagePasses)
{
    struct Case {
        TWizardMyFirmForm::PageId page;
        QList<QPair<const char*, QString>> filled;
        const char* emptyField;
        QString line;
    };
    const Case cases[] = {
        {TWizardMyFirmForm::NamePage, {{"SNameDBEdit", QStringLiteral("Гамма")}}, "LNameDBEdit",
         QStringLiteral("Потрібно заповнити поле «Повна назва».")},
        {TWizardMyFirmForm::NamePage, {}, "SNameDBEdit", QStringLiteral("Потрібно заповнити поле «Коротка назва».")},
        {TWizardMyFirmForm::AccountPage, {{"SNameAccountDBEdit", QStringLiteral("Основний")}}, "MFODBEdit",
         QStringLiteral("Потрібно заповнити поле «МФО».")},
        {TWizardMyFirmForm::AccountPage,
         {{"SNameAccountDBEdit", QStringLiteral("Основний")}, {"MFODBEdit", QStringLiteral("300001")}},
         "AccountDBEdit", QStringLiteral("Потрібно заповнити поле «Рахунок».")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.emptyField);
        TWizardMyFirmForm w;
        w.Start(nullptr, settings);
        w.show();
        QApplication::setActiveWindow(&w);
        if (c.page == TWizardMyFirmForm::AccountPage) fillFirstPages(w);
        ASSERT_EQ(w.currentId(), c.page);
        auto* line = w.currentPage()->findChild<QLabel*>(QStringLiteral("RequiredLabel"));
        ASSERT_NE(line, nullptr);
        EXPECT_FALSE(line->isVisible());
        for (const auto& [field, text] : c.filled) enter(w, field, text);
        w.next();
        EXPECT_EQ(w.currentId(), c.page);
        EXPECT_EQ(w.focusWidget(), edit(w, c.emptyField));
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->text(), c.line);
        for (QWidget* over : {static_cast<QWidget*>(w.button(QWizard::NextButton)), static_cast<QWidget*>(edit(w, c.emptyField))}) {
            QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), over->mapToGlobal(QPointF(3, 3)), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(over, &move);
        }
        QApplication::processEvents();
        EXPECT_TRUE(line->isVisible());
    }

    // Filled, the page passes and the line is gone when the user comes back.
    TWizardMyFirmForm w;
    w.Start(nullptr, settings);
    w.show();
    w.next();
    auto* line = w.currentPage()->findChild<QLabel*>(QStringLiteral("RequiredLabel"));
    ASSERT_TRUE(line && line->isVisible());
    enter(w, "SNameDBEdit", QStringLiteral("Гамма"));
    enter(w, "LNameDBEdit", QStringLiteral("ТОВ «Гамма»"));
    enter(w, "TelDBEdit", QStringLiteral("044"));
    enter(w, "AddressDBEdit", QStringLiteral("Київ"));
    w.next();
    EXPECT_EQ(w.currentId(), TWizardMyFirmForm::CodePage);
    w.back();
    EXPECT_FALSE(line->isVisible());
}

// A question about a wrong account (asked while wrong accounts are checked but not
// forbidden), met on the way out of the field by the wizard's "Наступна >": "Ні" goes on to
// the next page in that one press, and is not asked again for the same account; "Так" stays
// on the page at the account. Forbidden, the account is refused and the page stays. The
// mouse release is sent only when no question came in the middle of the press, as a real
// dialog takes it.
TEST_F(WizardTest, NoToTheAccountQuestionGoesOnWithTheSamePressOfNext)
{
    settings.setValue(QStringLiteral("Настройки: перевіряти рахунки"), QStringLiteral("-1"));
    settings.setValue(QStringLiteral("Настройки: забороняти невірні рахунки"), QStringLiteral("0"));
    QString wrong;
    for (int digit = 0; digit <= 9 && wrong.isEmpty(); ++digit) {
        const QString candidate = QStringLiteral("2600101234567") + QString::number(digit);
        if (!core::CheckBankAccount(QStringLiteral("300001"), candidate)) wrong = candidate;
    }
    ASSERT_FALSE(wrong.isEmpty());
    QStringList asked;
    int answer = core::mrNo;
    core::setMessageAnswerer([&](const core::MessageRequest& r) {
        asked << r.text;
        return answer;
    });
    TWizardMyFirmForm w;
    w.Start(nullptr, settings);
    toAccountPage(w);
    ASSERT_EQ(w.currentId(), TWizardMyFirmForm::AccountPage);
    enter(w, "SNameAccountDBEdit", QStringLiteral("Основний"));
    enter(w, "MFODBEdit", QStringLiteral("300001"));
    TDBEdit* account = edit(w, "AccountDBEdit");
    const auto pressNext = [&] {
        QAbstractButton* next = w.button(QWizard::NextButton);
        const QPointF at(5, 5);
        const qsizetype before = asked.size();
        QMouseEvent press(QEvent::MouseButtonPress, at, next->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(next, &press);
        if (asked.size() != before) return;   // the dialog had the release
        QMouseEvent release(QEvent::MouseButtonRelease, at, next->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(next, &release);
    };
    const QString question = QStringLiteral("Ви ввели невірний розрахунковий рахунок (або МФО)! Повернутись для виправлення?");

    // "Так": back to the account, the page stays.
    account->setFocus();
    typeText(account, wrong);
    answer = core::mrYes;
    pressNext();
    EXPECT_EQ(asked, QStringList{question});
    EXPECT_EQ(w.currentId(), TWizardMyFirmForm::AccountPage);
    EXPECT_EQ(w.focusWidget(), account);

    // "Ні": the same press of Next goes on.
    asked.clear();
    answer = core::mrNo;
    pressNext();
    EXPECT_EQ(asked, QStringList{question});
    EXPECT_EQ(w.currentId(), TWizardMyFirmForm::TaxPage);
    // The account kept after "Ні" is not asked about again.
    asked.clear();
    w.back();
    ASSERT_EQ(w.currentId(), TWizardMyFirmForm::AccountPage);
    account->setFocus();
    pressNext();
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u'|').toStdString();
    EXPECT_EQ(w.currentId(), TWizardMyFirmForm::TaxPage);

    // Forbidden: refused, whatever the answer, and the page stays at the account.
    TWizardMyFirmForm strict;
    core::SettingsList forbidding = settings;
    forbidding.setValue(QStringLiteral("Настройки: забороняти невірні рахунки"), QStringLiteral("-1"));
    strict.Start(nullptr, forbidding);
    toAccountPage(strict);
    ASSERT_EQ(strict.currentId(), TWizardMyFirmForm::AccountPage);
    enter(strict, "SNameAccountDBEdit", QStringLiteral("Основний"));
    enter(strict, "MFODBEdit", QStringLiteral("300001"));
    TDBEdit* strictAccount = edit(strict, "AccountDBEdit");
    strictAccount->setFocus();
    typeText(strictAccount, wrong);
    asked.clear();
    answer = core::mrNo;
    QAbstractButton* next = strict.button(QWizard::NextButton);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), next->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(next, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), next->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(next, &release);
    EXPECT_EQ(asked, QStringList{directories::WrongAccountRefusal(QStringLiteral("300001"), wrong)});
    EXPECT_EQ(strict.currentId(), TWizardMyFirmForm::AccountPage);
    EXPECT_EQ(strict.focusWidget(), strictAccount);
    core::setMessageAnswerer({});
}

// The line that names an empty field goes as soon as that field is filled, before Next.
TEST_F(WizardTest, TheLineNamingAnEmptyFieldGoesOnceItIsFilled)
{
    TWizardMyFirmForm w;
    w.Start(nullptr, settings);
    toAccountPage(w);
    ASSERT_EQ(w.currentId(), TWizardMyFirmForm::AccountPage);
    auto* line = w.currentPage()->findChild<QLabel*>(QStringLiteral("RequiredLabel"));
    ASSERT_NE(line, nullptr);
    w.next();
    ASSERT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("Потрібно заповнити поле «Назва рахунку (для списків)»."));
    // Typing into another field leaves it; typing into the named one takes it away.
    typeText(edit(w, "BankDBEdit"), QStringLiteral("Банк"));
    EXPECT_TRUE(line->isVisible());
    typeText(edit(w, "SNameAccountDBEdit"), QStringLiteral("Основний"));
    EXPECT_FALSE(line->isVisible());
    // The next empty field is named by the next Next.
    w.next();
    EXPECT_EQ(w.currentId(), TWizardMyFirmForm::AccountPage);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("Потрібно заповнити поле «МФО»."));
}

// The wizard's buttons each have a letter of their own.
TEST_F(WizardTest, TheButtonsHaveMnemonicsOfTheirOwn)
{
    TWizardMyFirmForm w;
    w.Start(nullptr, settings);
    QStringList letters;
    for (const QWizard::WizardButton which : {QWizard::BackButton, QWizard::NextButton, QWizard::FinishButton,
                                              QWizard::CancelButton}) {
        const QString text = w.buttonText(which);
        const qsizetype at = text.indexOf(u'&');
        if (at < 0 || at + 1 >= text.size()) continue;
        letters << text.mid(at + 1, 1).toLower();
    }
    QStringList unique = letters;
    unique.removeDuplicates();
    EXPECT_EQ(unique, letters);
    EXPECT_EQ(w.buttonText(QWizard::BackButton), QStringLiteral("< Наза&д"));
    EXPECT_EQ(w.buttonText(QWizard::NextButton), QStringLiteral("&Наступна >"));
}

TEST_F(WizardTest, ACodeThatIsNotEightOrTenDigitsKeepsTheCodePage)
{
    TWizardMyFirmForm w;
    w.Start(nullptr, settings);
    w.show();
    enter(w, "SNameDBEdit", QStringLiteral("Гамма"));
    enter(w, "LNameDBEdit", QStringLiteral("ТОВ «Гамма»"));
    enter(w, "TelDBEdit", QStringLiteral("044"));
    enter(w, "AddressDBEdit", QStringLiteral("Київ"));
    w.next();
    ASSERT_EQ(w.currentId(), TWizardMyFirmForm::CodePage);
    enter(w, "NalogDBEdit", QStringLiteral("328559626543"));
    enter(w, "SvidDBEdit", QStringLiteral("100456"));
    messages->clear();
    enter(w, "CodeDBEdit", QStringLiteral("1234567890123456789012345678901234567890"));
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Невірний код ЄДРПОУ!")});
    messages->clear();
    w.next();
    EXPECT_EQ(w.currentId(), TWizardMyFirmForm::CodePage);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Невірний код ЄДРПОУ!")});
    EXPECT_EQ(w.focusWidget(), edit(w, "CodeDBEdit"));

    testsupport::retypeText(edit(w, "CodeDBEdit"), QStringLiteral("1234567890"));
    messages->clear();
    w.next();
    EXPECT_EQ(w.currentId(), TWizardMyFirmForm::ContactPage);
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
}

TEST_F(WizardTest, FinishWritesTheFirmWithItsAccountEmployeesNumberingAndTemplates)
{
    addDefaultSet(QStringLiteral("00"), 2);
    addDefaultSet(QStringLiteral("10"), 3);
    TWizardMyFirmForm w;
    w.Start(nullptr, settings);
    w.show();
    fillPages(w);
    ASSERT_EQ(w.currentId(), TWizardMyFirmForm::SavePage);
    // The last page names the button as it reads.
    EXPECT_EQ(w.button(QWizard::FinishButton)->text(), QStringLiteral("&Завершити"));
    QStringList lastPage;
    for (const QLabel* label : w.currentPage()->findChildren<QLabel*>()) lastPage << label->text();
    EXPECT_TRUE(lastPage.join(u' ').contains(QStringLiteral("Натисніть кнопку «Завершити»"))) << lastPage.join(u'|').toStdString();
    messages->clear();
    w.accept();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();

    const int key = newFirmKey();
    ASSERT_GT(key, 0);
    EXPECT_EQ(w.WrittenKey(), key);
    const QString where = QStringLiteral("M_KEY_ID=") + QString::number(key);
    EXPECT_EQ(value(QStringLiteral("SELECT M_PERIOD_ID FROM MY_FIRM WHERE ") + where).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT M_SHABLON_DEF_NAME FROM MY_FIRM WHERE ") + where).toString(),
              QStringLiteral("00"));
    EXPECT_EQ(value(QStringLiteral("SELECT M_USERNAME FROM MY_FIRM WHERE ") + where).toString(), QStringLiteral("Оксана"));

    // One account, the main one.
    EXPECT_EQ(count(QStringLiteral("MY_FIRM_BANK"), QStringLiteral("MFB_MF_ID=") + QString::number(key)), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT MFB_MAIN_BANK FROM MY_FIRM_BANK WHERE MFB_MF_ID=:P1"), {key}).toInt(), -1);
    EXPECT_EQ(value(QStringLiteral("SELECT MFB_BANK FROM MY_FIRM_BANK WHERE MFB_MF_ID=:P1"), {key}).toString(),
              QStringLiteral("ПриватБанк"));

    // Three employees by position type.
    auto q = td1->NewQuery();
    q->setSql(QStringLiteral("SELECT MFC_POSITION_TYPE, MFC_POSITION, MFC_CONTACT FROM MY_FIRM_CONTACT WHERE MFC_MF_ID=:K "
                             "ORDER BY MFC_POSITION_TYPE"));
    q->setParam(QStringLiteral("K"), key);
    q->open();
    QStringList employees;
    for (; !q->eof(); q->next())
        employees << q->field(0).asString() + QLatin1Char(' ') + q->field(1).asString() + QLatin1Char(' ') +
                         q->field(2).asString();
    EXPECT_EQ(employees, (QStringList{QStringLiteral("1 Директор Коваль Петро"), QStringLiteral("2 Бухгалтер Мельник Ольга"),
                                      QStringLiteral("3 Касир Бондар Ірина")}));

    // Fifteen numbering rows, one per numbered document table.
    q->close();
    q->setSql(QStringLiteral("SELECT DN_DOC_TABLE, DN_LAST_NUM, DN_FORMAT FROM DOC_NUM WHERE DN_MASTER_TABLE='MY_FIRM' AND "
                             "DN_MASTER_ID=:K ORDER BY DN_KEY_ID"));
    q->setParam(QStringLiteral("K"), key);
    q->open();
    QStringList tables;
    for (; !q->eof(); q->next()) {
        tables << q->field(0).asString();
        EXPECT_EQ(q->field(1).asInteger(), 0);
        EXPECT_EQ(q->field(2).asString(), QStringLiteral("_номер_"));
    }
    EXPECT_EQ(tables, ownfirms::NumberedTables());
    EXPECT_EQ(tables.size(), 15);

    // The default set of the single tax ("00"), as the firm's own standard templates.
    EXPECT_EQ(templateNames(key), (QStringList{QStringLiteral("00-1"), QStringLiteral("00-2")}));
    EXPECT_EQ(count(QStringLiteral("SHABLON"), QStringLiteral("SH_MF_ID=") + QString::number(key) +
                                                   QStringLiteral(" AND SH_DEF_NAME='00' AND SH_IS_DEF=0")),
              2);

    // The requisites of the firm and its account.
    EXPECT_EQ(value(QStringLiteral("SELECT M_BUCHDATA FROM MY_FIRM WHERE ") + where).toString(),
              QStringLiteral("ЄДРПОУ: 32855961\r\nАдреса: Київ, вул. Січових Стрільців, 1\r\nІнд.номер: 328559626543\r\n"
                             "Cвід.плат. ПДВ: 100456\r\nТел.: 044 555 11 22\r\nР/р: 26001012345678\r\nБанк: ПриватБанк\r\n"
                             "МФО: 300001"));
}

TEST_F(WizardTest, AFailedWriteLeavesNothingAndKeepsTheWizardOpenWithTheReason)
{
    addDefaultSet(QStringLiteral("00"), 2);
    failNumberingRowsOf(QStringLiteral("KASOUT"));
    const int firms = count(QStringLiteral("MY_FIRM"));
    const int rows = count(QStringLiteral("DOC_NUM")) + count(QStringLiteral("MY_FIRM_BANK")) +
                     count(QStringLiteral("MY_FIRM_CONTACT")) + count(QStringLiteral("SHABLON"));
    TWizardMyFirmForm w;
    w.Start(nullptr, settings);
    w.show();
    fillPages(w);
    messages->clear();
    w.accept();
    // The database refused the last numbering row: nothing of the firm stays.
    EXPECT_TRUE(w.isVisible());
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.currentId(), TWizardMyFirmForm::SavePage);
    EXPECT_TRUE(w.ReasonLabel()->isVisible());
    EXPECT_TRUE(w.ReasonLabel()->text().startsWith(QStringLiteral("Нашу фірму не записано. ")));
    EXPECT_TRUE(messages->texts().value(0).startsWith(QStringLiteral("Помилка запису до бази даних.")))
        << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("MY_FIRM")), firms);
    EXPECT_EQ(count(QStringLiteral("DOC_NUM")) + count(QStringLiteral("MY_FIRM_BANK")) +
                  count(QStringLiteral("MY_FIRM_CONTACT")) + count(QStringLiteral("SHABLON")),
              rows);

    // Put right, Finish again writes it once.
    stopFailingNumberingRows();
    w.accept();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    const int key = newFirmKey();
    ASSERT_GT(key, 0);
    EXPECT_EQ(count(QStringLiteral("MY_FIRM")), firms + 1);
    EXPECT_EQ(count(QStringLiteral("DOC_NUM"), QStringLiteral("DN_MASTER_ID=") + QString::number(key)), 15);
}

TEST_F(WizardTest, CancelWritesNothingAndTheRunnerReportsIt)
{
    const int firms = count(QStringLiteral("MY_FIRM"));
    core::setModalRunner([&](QDialog& dialog) {
        auto* w = dynamic_cast<TWizardMyFirmForm*>(&dialog);
        EXPECT_NE(w, nullptr);
        if (w) fillPages(*w);
        dialog.reject();
        return dialog.result();
    });
    EXPECT_FALSE(directories::RunOwnFirmWizard(nullptr, settings));
    EXPECT_EQ(count(QStringLiteral("MY_FIRM")), firms);

    // Through the session, as the start-up and the list run it.
    core::setModalRunner([&](QDialog& dialog) {
        auto* w = dynamic_cast<TWizardMyFirmForm*>(&dialog);
        if (w) {
            fillPages(*w);
            w->accept();
        }
        return dialog.result();
    });
    EXPECT_TRUE(TD1::HasOwnFirmWizard());
    EXPECT_TRUE(td1->RunOwnFirmWizard(nullptr, settings));
    EXPECT_EQ(count(QStringLiteral("MY_FIRM")), firms + 1);
}

} // namespace
