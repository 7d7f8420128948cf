// The actions of the period settings pages over a real database: field checks, the price
// recalculations, the counterparties' report names, the rate check and default, the monthly
// numbers of tax invoices, the type lists and the page remembered between openings.
#include "OptionsFixture.h"

#include "core/controls/ComboTreeView.h"
#include "core/controls/PropertiesForm.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/SettingsList.h"
#include "directories/ownfirms/MyFirmForm.h"
#include "directories/types/Types.h"
#include "documents/sales/contract/DogForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/LoopbackHttp.h"
#include "users/settings/OptionsForm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using testsupport::LoopbackHttp;
using testsupport::OptionsTest;

namespace {

// The helpers shared by the tests below. An action is fired by its object name, as a menu or
// button would fire it, and its effect is read back from the database rather than from the form.
class PeriodSettingsActionsTest : public OptionsTest {
protected:
    // The assertion leaves only this helper when the action is missing. The calling test runs on,
    // so its later checks fail too.
    void trigger(TOptionsForm& form, const char* action)
    {
        QAction* a = form.findChild<QAction*>(QString::fromLatin1(action));
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
    }
    QVariant firmValue(int key, const char* column)
    {
        // The read transaction is committed but kept open before the select, so that the value
        // read is the one the action has just written. The column name is joined into the SQL
        // because a name cannot be bound, so callers pass literals; the key is bound as P1.
        td1->ReadTransaction().commitRetaining();
        return value(QStringLiteral("SELECT ") + QString::fromLatin1(column) + QStringLiteral(" FROM FIRM WHERE F_KEY_ID=:P1"),
                     {key});
    }
    // count counterparties with keys from first on, named "Фірма n" and "Товариство «Ясен» n".
    void addFirms(int first, int count)
    {
        // Keys run from first and names from 1: addFirms(5001, 2) gives 5001 "Фірма 1" and 5002
        // "Фірма 2". Every report name starts as "стара", a marker by which the fill test counts
        // the rows not yet rewritten.
        td1->RunWrite([&] {
            for (int i = 0; i < count; ++i)
                td1->InsertRecord(QStringLiteral("FIRM"),
                                  {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_LNAME"),
                                   QStringLiteral("F_IS_DELETED"), QStringLiteral("F_RNAME")},
                                  {first + i, QStringLiteral("Фірма %1").arg(i + 1),
                                   QStringLiteral("Товариство Ясен %1").arg(i + 1), 0, QStringLiteral("стара")},
                                  false);
        });
        td1->ReadTransaction().commitRetaining();
    }
};

TEST_F(PeriodSettingsActionsTest, GoodsPercentagesAndFirmThresholdsAreCheckedOnLeaving)
{
    auto form = openOptions();
    // Values at and just beyond the limits. For goods 0 and 100 pass, while 100,01 and -1 are
    // refused; for firms 0,001 passes and 0,0009 does not. Text that is no number is refused in
    // both groups. The decimal sign is a comma.
    const struct {
        const char* edit;
        const char* typed;
        bool accepted;
    } cases[] = {
        {"AutoPrice2TovarEdit", "0", true},       {"AutoPrice3TovarEdit", "100", true},
        {"AutoPrice4TovarEdit", "100,01", false}, {"AutoPrice5TovarEdit", "abc", false},
        {"AutoPrice2TovarEdit", "-1", false},     {"AutoPrice2FirmEdit", "0,001", true},
        {"AutoPrice3FirmEdit", "5000000", true},  {"AutoPrice4FirmEdit", "0,0009", false},
        {"AutoPrice5FirmEdit", "abc", false},
    };
    for (const auto& c : cases) {
        auto* edit = control<QLineEdit>(*form, QString::fromLatin1(c.edit));
        edit->setText(QString::fromUtf8(c.typed));
        // Cleared for each case, so that the comparison below sees only what this one check told.
        messages->clear();
        EXPECT_EQ(form->CheckFieldExit(edit), c.accepted) << c.edit << " " << c.typed;
        // Named by the field's label.
        const QString label = control<QLabel>(*form, QString::fromLatin1(c.edit) + QStringLiteral("Label"))->text();
        // The end of the edit's name picks the range in the text. For AutoPrice4TovarEdit the
        // label gives "«Ціна 4, % від ціни 1»" and the 0-100 ending follows.
        const QString told = u'«' + label +
                             (QString::fromLatin1(c.edit).endsWith(QLatin1String("TovarEdit"))
                                  ? QStringLiteral("»: введене невірне значення. Значення повинно бути у межах 0-100")
                                  : QStringLiteral("»: введене невірне значення. Значення повинно бути у межах 0,01-1000000"));
        EXPECT_EQ(messages->texts(), c.accepted ? QStringList() : QStringList{told}) << c.edit << " " << c.typed;
    }
    // What was refused on leaving is refused by "Записати" as well, before anything is written.
    messages->clear();
    // The loop left "-1" in price 2 and "abc" in price 5. Both get valid values here, so that
    // price 4 is the only wrong goods field and the single message must name it.
    control<QLineEdit>(*form, QStringLiteral("AutoPrice2TovarEdit"))->setText(QStringLiteral("95"));
    control<QLineEdit>(*form, QStringLiteral("AutoPrice5TovarEdit"))->setText(QStringLiteral("70"));
    control<QLineEdit>(*form, QStringLiteral("AutoPrice4TovarEdit"))->setText(QStringLiteral("100,01"));
    click(*form, QStringLiteral("Button2"));
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("«Ціна 4, % від ціни 1»: введене невірне значення. Значення "
                                                            "повинно бути у межах 0-100")});
    // No row at all in the section: the valid 95 and 70 are held back together with the refused
    // 100,01.
    EXPECT_EQ(iniRows(QStringLiteral("INI_SECTION='Товари'")), 0);
    // A rate delta shows as the number it stands for.
    auto* delta = control<QLineEdit>(*form, QStringLiteral("KursDeltaSchetEdit"));
    // Text that is no number is not refused here. The check accepts the field and replaces "н/д"
    // with 1, unlike the percentages above.
    delta->setText(QStringLiteral("н/д"));
    EXPECT_TRUE(form->CheckFieldExit(delta));
    EXPECT_EQ(delta->text(), QStringLiteral("1"));
}

TEST_F(PeriodSettingsActionsTest, PricesOfThePeriodFollowTheSavedPercentages)
{
    // Two goods with the same base price of 200. The second belongs to period 2, so it shows
    // whether the recalculation stays inside the open period.
    const int item = addGoods(QStringLiteral("Крісло"), 200);
    const int other = addGoods(QStringLiteral("Стілець"), 200, {QStringLiteral("TV_PERIOD_ID"), QStringLiteral("TV_MF_ID")},
                               {2, 201});
    auto form = openOptions();
    // The answer is set before the action is fired, because the question is asked and answered
    // while trigger runs.
    messages->answer(core::mrYes);
    trigger(*form, "AutoPriceTovarAction");
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Змінити ціни 2-5 для всіх товарів періоду?")});
    const struct {
        const char* column;
        // Each price is a percentage of the base 200: 95% gives 190, 90% gives 180, 80% gives 160
        // and 70% gives 140.
        double price;
    } prices[] = {{"TV_PRICE2", 190}, {"TV_PRICE3", 180}, {"TV_PRICE4", 160}, {"TV_PRICE5", 140}};
    for (const auto& p : prices) {
        EXPECT_DOUBLE_EQ(goodsValue(item, QString::fromLatin1(p.column)).toDouble(), p.price) << p.column;
        // Either null or zero counts as untouched for the goods of the other period.
        EXPECT_TRUE(goodsValue(other, QString::fromLatin1(p.column)).isNull() ||
                    goodsValue(other, QString::fromLatin1(p.column)).toDouble() == 0)
            << p.column;
    }
    // No: nothing changes.
    control<QLineEdit>(*form, QStringLiteral("AutoPrice2TovarEdit"))->setText(QStringLiteral("50"));
    // The new percentage is saved before the question is refused. A price still at 190 is
    // therefore due to the answer No and not to an unsaved 50.
    click(*form, QStringLiteral("Button2"));
    messages->answer(core::mrNo);
    trigger(*form, "AutoPriceTovarAction");
    EXPECT_DOUBLE_EQ(goodsValue(item, QStringLiteral("TV_PRICE2")).toDouble(), 190);
    messages->answer(core::mrYes);
    trigger(*form, "AutoPriceTovarAction");
    // The same saved 50% with the answer Yes: 200 * 50 / 100 = 100.
    EXPECT_DOUBLE_EQ(goodsValue(item, QStringLiteral("TV_PRICE2")).toDouble(), 100);
}

TEST_F(PeriodSettingsActionsTest, PriceTypesOfAllFirmsFollowTheSavedThresholds)
{
    addFirms(5001, 2);
    // Both firms start at price type 5, which is neither expected result, so the 3 and the 1 below
    // can only come from the action.
    exec(QStringLiteral("UPDATE FIRM SET F_PRICEID=5 WHERE F_KEY_ID IN (5001, 5002)"));
    // Only firm 5001 gets a sale, of 15000. Firm 5002 has none and must fall to price type 1.
    addDocument(QStringLiteral("RASHOD"), QStringLiteral("R_"),
                {QStringLiteral("R_F_ID"), QStringLiteral("R_TOTAL"), QStringLiteral("R_ACTIVE"),
                 QStringLiteral("R_IS_DELETED"), QStringLiteral("R_IS_TEMPLATE")},
                {5001, 15000.0, -1, 0, 0});
    auto form = openOptions();
    // Set once, this answer serves all three runs of the action in this test.
    messages->answer(core::mrYes);
    trigger(*form, "AutoPriceFirmAction");
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Змінити тип ціни для всіх фірм згідно вказаних сум переходу?")});
    EXPECT_EQ(firmValue(5001, "F_PRICEID").toInt(), 3);
    EXPECT_EQ(firmValue(5002, "F_PRICEID").toInt(), 1);
    // The saved thresholds, not the typed ones.
    control<QLineEdit>(*form, QStringLiteral("AutoPrice3FirmEdit"))->setText(QStringLiteral("16000"));
    // The total of 15000 is below the typed 16000, but that threshold is not saved yet, so the
    // firm keeps type 3.
    trigger(*form, "AutoPriceFirmAction");
    EXPECT_EQ(firmValue(5001, "F_PRICEID").toInt(), 3);
    click(*form, QStringLiteral("SaveFirmBtn"));
    trigger(*form, "AutoPriceFirmAction");
    // With 16000 saved, 15000 no longer reaches type 3 and the firm drops to type 2, whose
    // threshold it still meets.
    EXPECT_EQ(firmValue(5001, "F_PRICEID").toInt(), 2);
}

TEST_F(PeriodSettingsActionsTest, ReportNamesAreFilledInBatchesAndAFailureTellsHowFarItWent)
{
    // 450 firms are more than two batches of 200, so a failure can come after whole batches are
    // already written. The total is counted from the table, since it may hold other firms as well.
    addFirms(10001, 450);
    const int total = count(QStringLiteral("FIRM"));
    // Gives the key at a position counted from 1 in key order, which is the order the filling is
    // expected to follow. A single arg call fills both places of %1, so ROWS 300 TO 300 returns
    // one row.
    auto keyAt = [&](int position) {
        return value(QStringLiteral("SELECT F_KEY_ID FROM FIRM ORDER BY F_KEY_ID ROWS %1 TO %1").arg(position)).toInt();
    };
    // The exception has to exist before the trigger that raises it can be created.
    exec(QStringLiteral("CREATE EXCEPTION RNAME_REFUSED 'refused'"));
    // The failure comes at the n-th counterparty written.
    const struct {
        int failAt;
        // Only whole batches before the failing one count. A failure at 300 lies in the second
        // batch, so 200 stay filled. For the last firm, one is subtracted before dividing: with
        // 451 firms 450 / 200 * 200 = 400, and with exactly 600 it is also 400, because the third
        // batch fails although it is full.
        int filled;
    } cases[] = {{300, 200}, {total, (total - 1) / 200 * 200}};
    for (const auto& c : cases) {
        // Puts the marker back in every row. In the second round the trigger of the first is still
        // there, but it lets "стара" through, so this reset is not refused.
        exec(QStringLiteral("UPDATE FIRM SET F_RNAME='стара'"));
        // CREATE OR ALTER lets the second case replace the trigger of the first. It refuses one
        // firm only, and only when its name becomes something other than the marker.
        exec(QStringLiteral("CREATE OR ALTER TRIGGER FIRM_RNAME_REFUSE FOR FIRM BEFORE UPDATE AS BEGIN "
                            "IF (NEW.F_KEY_ID = %1 AND NEW.F_RNAME <> 'стара') THEN EXCEPTION RNAME_REFUSED; END")
                 .arg(keyAt(c.failAt)));
        auto form = openOptions();
        messages->clear();
        trigger(*form, "FirmRNameFillAction");
        // Stops the test if there is no message, since front() below needs one.
        ASSERT_EQ(messages->texts().size(), 1) << c.failAt;
        // Only the beginning is compared, because the text of the database error follows it.
        EXPECT_TRUE(messages->texts().front().startsWith(
            QStringLiteral("Назву для звітів заповнено для %1 фірм; далі заповнення зупинила помилка:").arg(c.filled)))
            << messages->texts().front().toStdString();
        // Rows of the failing batch written before the error must hold the marker again. A failure
        // at 300 leaves total - 200 old names, not total - 299.
        EXPECT_EQ(count(QStringLiteral("FIRM"), QStringLiteral("F_RNAME='стара'")), total - c.filled) << c.failAt;
    }
    // Without this the last firm would still be refused and the full run below could not finish.
    exec(QStringLiteral("DROP TRIGGER FIRM_RNAME_REFUSE"));

    // The full names, transliterated, as saved on the page.
    auto form = openOptions();
    // Option 1 of the group takes the full name as the source. The page is saved before the action
    // is fired, as the filling goes by saved settings.
    form->findChild<QWidget*>(QStringLiteral("FirmRNameSourceRG"))
        ->findChild<QAbstractButton*>(QStringLiteral("FirmRNameSourceRG1"))
        ->setChecked(true);
    control<QCheckBox>(*form, QStringLiteral("FirmRNameTransliterateCB"))->setChecked(true);
    click(*form, QStringLiteral("SaveFirmBtn"));
    messages->clear();
    trigger(*form, "FirmRNameFillAction");
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
    // Firm 10001 has the full name "Товариство Ясен 1". The letter "Я" becomes two capitals, hence
    // "YAsen".
    EXPECT_EQ(firmValue(10001, "F_RNAME").toString(), QStringLiteral("Tovaristvo YAsen 1"));
    EXPECT_EQ(count(QStringLiteral("FIRM"), QStringLiteral("F_RNAME='стара'")), 0);

    // "Очистити" empties every report name after its question; No leaves them.
    messages->clear();
    messages->answer(core::mrNo);
    trigger(*form, "FirmRNameClearAction");
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Очистити поле \"Назва для звітів\" для всіх фірм?")});
    EXPECT_EQ(count(QStringLiteral("FIRM"), QStringLiteral("F_RNAME=''")), 0);
    messages->answer(core::mrYes);
    trigger(*form, "FirmRNameClearAction");
    // The count must see the clearing just written, so the read transaction is committed first, as
    // in firmValue.
    td1->ReadTransaction().commitRetaining();
    EXPECT_EQ(count(QStringLiteral("FIRM"), QStringLiteral("F_RNAME=''")), total);
}

TEST_F(PeriodSettingsActionsTest, RateCheckUsesTheSavedPairAndDefaultsReload)
{
    // A local server answers with a fixed page, so the test needs no outside network. The first
    // cell has no class, so the left mark set below matches only the cell with the rate.
    const LoopbackHttp server(QStringLiteral("<tr><td>Євро</td><td class=\"c\">4402,555</td></tr>").toUtf8());
    auto form = openOptions();
    control<QComboBox>(*form, QStringLiteral("LookupKursCB"))->setCurrentText(server.url());
    // The currency is chosen before the other fields are filled, because choosing one loads that
    // pair's own values into them, as the switch to USD below shows.
    control<QComboBox>(*form, QStringLiteral("KursCurr1CB"))->setCurrentText(QStringLiteral("EUR"));
    control<QCheckBox>(*form, QStringLiteral("KursAutoCB"))->setChecked(true);
    control<QComboBox>(*form, QStringLiteral("KursDivideSpinEdit"))->setCurrentIndex(100);
    control<QComboBox>(*form, QStringLiteral("KursPreciseSpinEdit"))->setCurrentIndex(2);
    control<QLineEdit>(*form, QStringLiteral("KursAutoLeftEdit"))->setText(QStringLiteral("<td class=\"c\">"));
    control<QLineEdit>(*form, QStringLiteral("KursAutoRightEdit"))->setText(QStringLiteral("</td>"));
    // Not saved yet: the check knows nothing of the pair.
    messages->clear();
    trigger(*form, "KursCheckAction");
    // value(1) reads the second message and gives an empty text if there is none, so a missing
    // message fails the check instead of crashing the test.
    EXPECT_EQ(messages->texts().value(1), QStringLiteral("0"));
    // With no saved pair the check must not even ask the server.
    EXPECT_TRUE(server.requests().isEmpty());
    click(*form, QStringLiteral("btnSaveDatabase"));
    // The pair is part of the setting's name, so each pair keeps its own divisor.
    EXPECT_EQ(iniRow(QStringLiteral("Курс: ділити на значення EUR/UAH")).value(1), QStringLiteral("100"));
    messages->clear();
    trigger(*form, "KursCheckAction");
    // The text between the marks is 4402,555. Divided by 100 it is 44,02555, and two decimals give
    // 44,03.
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("44,03")});
    EXPECT_EQ(server.requests().size(), 1);

    // A pair without keys.
    control<QComboBox>(*form, QStringLiteral("KursCurr1CB"))->setCurrentText(QStringLiteral("USD"));
    EXPECT_EQ(control<QComboBox>(*form, QStringLiteral("KursPreciseSpinEdit"))->currentIndex(), 2);
    EXPECT_EQ(control<QComboBox>(*form, QStringLiteral("KursDivideSpinEdit"))->currentIndex(), 1);
    EXPECT_FALSE(control<QCheckBox>(*form, QStringLiteral("KursAutoCB"))->isChecked());
    EXPECT_TRUE(control<QLineEdit>(*form, QStringLiteral("KursAutoLeftEdit"))->text().isEmpty());

    // "За умовчанням": the default section, the dialog loaded again from it.
    trigger(*form, "KursCreateDefAction");
    EXPECT_EQ(iniRow(QStringLiteral("Курс: лінк")).value(4), QStringLiteral("_https://bank.gov.ua/ua/markets/exchangerates_"));
    // Writing the defaults leaves alone what was saved for EUR/UAH: its divisor is still 100.
    EXPECT_EQ(iniRow(QStringLiteral("Курс: ділити на значення EUR/UAH")).value(1), QStringLiteral("100"));
    // The dialog now shows the default currency with its own precision, divisor and tick instead
    // of the USD chosen before.
    EXPECT_EQ(control<QComboBox>(*form, QStringLiteral("KursCurr1CB"))->currentText(), QStringLiteral("RUR"));
    EXPECT_EQ(control<QComboBox>(*form, QStringLiteral("KursPreciseSpinEdit"))->currentIndex(), 4);
    EXPECT_EQ(control<QComboBox>(*form, QStringLiteral("KursDivideSpinEdit"))->currentIndex(), 10);
    EXPECT_TRUE(control<QCheckBox>(*form, QStringLiteral("KursAutoCB"))->isChecked());
}

TEST_F(PeriodSettingsActionsTest, MonthlyNumbersOfTaxInvoicesComeFromTheirNumbers)
{
    const auto addNalog = [&](const char* number, const QDate& date) {
        return addDocument(QStringLiteral("NALOG"), QStringLiteral("N_"),
                           {QStringLiteral("N_DDATE")}, {QDateTime(date, QTime(0, 0))});
    };
    // The dates lie on both sides of 1 December 2011. The invoice of 30 November has a number that
    // is not numeric and must neither be numbered nor stop the run; the one of 1 December is
    // already included.
    const int before = addNalog("", QDate(2011, 11, 30));
    const int first = addNalog("", QDate(2011, 12, 1));
    const int second = addNalog("", QDate(2012, 3, 4));
    exec(QStringLiteral("UPDATE NALOG SET N_NUMBER='ст-1' WHERE N_KEY_ID=%1").arg(before));
    exec(QStringLiteral("UPDATE NALOG SET N_NUMBER='12' WHERE N_KEY_ID=%1").arg(first));
    exec(QStringLiteral("UPDATE NALOG SET N_NUMBER='15' WHERE N_KEY_ID=%1").arg(second));
    auto form = openOptions();
    QAction* action = form->findChild<QAction*>(QStringLiteral("NalogMonthNumIniAction"));
    ASSERT_NE(action, nullptr);
    // Offered only while the monthly numbering is on.
    core::UpdateAction(action);
    EXPECT_FALSE(action->isEnabled());
    control<QCheckBox>(*form, QStringLiteral("cbNalogMonthNum"))->setChecked(true);
    EXPECT_TRUE(core::UpdateAction(action));
    messages->answer(core::mrOk);
    action->trigger();
    EXPECT_EQ(messages->texts(), (QStringList{QStringLiteral("Система автонумерації буде ініціалізована вже введеними значеннями."),
                                              QStringLiteral("Виконано!")}));
    td1->ReadTransaction().commitRetaining();
    // N_ROW_ID is the monthly number the action fills in from N_NUMBER, so "12" must come back as
    // 12.
    const auto rowId = [&](int key) {
        return value(QStringLiteral("SELECT N_ROW_ID FROM NALOG WHERE N_KEY_ID=:P1"), {key});
    };
    EXPECT_EQ(rowId(first).toInt(), 12);
    EXPECT_EQ(rowId(second).toInt(), 15);
    // Null shows that the earlier invoice was skipped, not given a zero.
    EXPECT_TRUE(rowId(before).isNull());

    // One number that is no whole number: its message, and nothing changes.
    const int bad = addNalog("", QDate(2012, 4, 1));
    exec(QStringLiteral("UPDATE NALOG SET N_NUMBER='12-К' WHERE N_KEY_ID=%1").arg(bad));
    // A changed valid number makes a partial run visible: if anything were kept from the failed
    // run, this invoice would read 99 instead of 12.
    exec(QStringLiteral("UPDATE NALOG SET N_NUMBER='99' WHERE N_KEY_ID=%1").arg(first));
    messages->clear();
    action->trigger();
    ASSERT_EQ(messages->texts().size(), 2);
    // The message at 0 is the opening notice, so the failure is the second one, in the place of
    // "Виконано!".
    EXPECT_TRUE(messages->texts().at(1).startsWith(
        QStringLiteral("У податкових номерах є нечислові символи, тому заповнити автонумерацію не вдалось.")));
    td1->ReadTransaction().commitRetaining();
    EXPECT_EQ(rowId(first).toInt(), 12);
}

TEST_F(PeriodSettingsActionsTest, ContractTypeAddedInItsListIsChoosableAtOnceAndClearedStoresZero)
{
    auto form = openOptions();
    TRyDBComboTreeView* combo = form->ComboTree(QStringLiteral("DogTypeDBEdit"));
    ASSERT_NE(combo, nullptr);
    int added = 0;
    QString caption;
    // Takes the place of the user in modal dialogs. The type list gets a new row and is accepted,
    // and other dialogs are rejected. The lambda holds locals of this test by reference, so it
    // must not run after the test has ended.
    core::setModalRunner([&](QDialog& dialog) {
        if (!dynamic_cast<TListTypeForm*>(&dialog)) return int(QDialog::Rejected);
        caption = dialog.windowTitle();
        added = td1->GetGeneratorValue(QStringLiteral("TYPES_KEY_GEN"), true);
        insert(QStringLiteral("TYPES"),
               {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_PERIOD_ID"),
                QStringLiteral("TP_SNAME"), QStringLiteral("TP_VALUE_INTEGER")},
               {added, QStringLiteral("DogType"), 1, QStringLiteral("Оренда"), 0});
        // Commits the read transaction before the dialog returns, so that the combo can find the
        // new type when its list is read again.
        td1->ReadTransaction().commitRetaining();
        return int(QDialog::Accepted);
    });
    trigger(*form, "DogTypeAction");
    EXPECT_EQ(caption, QStringLiteral("Типи договорів"));
    QStringList nodes;
    // Walks the whole tree and keeps the nodes whose stored key is the new one. Exactly one is
    // expected, so a type listed twice fails as well.
    for (QTreeWidgetItemIterator it(combo->GetTreeView()); *it; ++it)
        if ((*it)->data(0, RyNodeValueRole).toInt() == added) nodes << (*it)->text(0);
    EXPECT_EQ(nodes, QStringList{QStringLiteral("Оренда")});

    // Chosen, saved; cleared with "X", saved again.
    form->IniCDS()->edit();
    form->IniCDS()->setValue(QStringLiteral("DogTypeId"), added);
    form->IniCDS()->post();
    EXPECT_EQ(combo->text(), QStringLiteral("Оренда"));
    click(*form, QStringLiteral("btnSaveDog"));
    EXPECT_EQ(iniRow(QStringLiteral("Договір: початковий тип")).value(1), QString::number(added));
    QAction* clear = form->findChild<QAction*>(QStringLiteral("ClearDogTypeAction"));
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(core::UpdateAction(clear));
    clear->trigger();
    // Clearing disables its own action, as there is no longer a type to clear.
    EXPECT_FALSE(core::UpdateAction(clear));
    click(*form, QStringLiteral("btnSaveDog"));
    // The row stays in the settings with "0"; it is not deleted, and the former key does not
    // remain.
    EXPECT_EQ(iniRow(QStringLiteral("Договір: початковий тип")).value(1), QStringLiteral("0"));
}

TEST_F(PeriodSettingsActionsTest, DialogClosedOnAPageOpensOnItAgain)
{
    // Declared outside the block, so that it lives through all the openings of the dialog in this
    // test.
    data::MemDataSet profile;
    prepareDocumentFirm(profile);
    {
        auto form = openOptions();
        EXPECT_EQ(form->ActivePageName(), QStringLiteral("TS0"));
        form->MenuTree()->SelectKey(QStringLiteral("KursTS"));
        form->ShowPage(QStringLiteral("KursTS"));
        // The page is remembered between openings, so the first dialog is closed and destroyed
        // before the next one is opened.
        form->close();
    }
    auto again = openOptions();
    EXPECT_EQ(again->ActivePageName(), QStringLiteral("KursTS"));
    EXPECT_EQ(again->MenuTree()->GetSelectedKey(), QStringLiteral("KursTS"));
    // A page name that no longer exists: no item chosen, no page shown.
    td1->ProfileIni()->WriteString(QStringLiteral("Останні значення"),
                                   QStringLiteral("Останній: настройки періоду - сторінка"), QStringLiteral("GoneTS"));
    auto third = openOptions();
    EXPECT_EQ(third->ActivePageName(), QString());
    EXPECT_EQ(third->MenuTree()->GetSelectedKey(), QString());
}

// The page of the bank export keeps no setting of its own: it tells where the export is
// set, by the names the own firm's card and its account window show.
TEST_F(PeriodSettingsActionsTest, TheBankExportPageSaysWhereTheExportIsSet)
{
    auto form = openOptions();
    form->MenuTree()->SelectKey(QStringLiteral("PDraftExportTS"));
    form->ShowPage(QStringLiteral("PDraftExportTS"));
    // isVisible is true only when the parents are shown too, so the dialog has to be shown before
    // the note is checked.
    form->show();
    auto* note = form->findChild<QLabel*>(QStringLiteral("PDraftExportNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    // The card and the account window are created only for their captions and are never opened on
    // a record.
    TMyFirmForm card;
    TMyFirmAccountForm account;
    // The field's name is read from the account window itself, so renaming that label without
    // changing the note makes this test fail.
    const QString field = account.findChild<QLabel*>(QStringLiteral("Label6"))->text();
    QStringList pages;
    for (QTabWidget* tabs : card.findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i) pages << tabs->tabText(i);
    for (const QString& name : {QStringLiteral("Наші фірми"), QStringLiteral("Рахунки"), field,
                                QStringLiteral("Експорт доручень"), QStringLiteral("Платіжні доручення")})
        EXPECT_TRUE(note->text().contains(QStringLiteral("«") + name + QStringLiteral("»"))) << name.toStdString();
    // The note sends the user to this tab, so the own firm's card must really have it.
    EXPECT_TRUE(pages.contains(QStringLiteral("Рахунки"))) << pages.join(u',').toStdString();
}

TEST_F(PeriodSettingsActionsTest, NewContractIsDueTheSavedNumberOfDaysAfterItsDate)
{
    data::MemDataSet profile;
    prepareDocumentFirm(profile);
    {
        auto form = openOptions();
        // Only this term is changed. The block then closes the dialog, so the contract depends on
        // what was saved and not on the form.
        control<QLineEdit>(*form, QStringLiteral("EditDaysSum1"))->setText(QStringLiteral("15"));
        click(*form, QStringLiteral("btnSaveDog"));
    }
    sales::TDogForm contract;
    // The settings are read anew for the contract, so that they hold the 15 just saved. The
    // document is opened first and only then filled as a new one.
    contract.OpenDocument(nullptr, 0, freshSettings());
    ASSERT_TRUE(contract.InitNewDocument(true));
    EXPECT_EQ(contract.Header()->value(QStringLiteral("D_DATE1")).toDateTime().date(), QDate::currentDate().addDays(15));
    // The second date has a term of its own, 60 days, which this test never sets. It shows that
    // the 15 moves the first date only.
    EXPECT_EQ(contract.Header()->value(QStringLiteral("D_DATE2")).toDateTime().date(), QDate::currentDate().addDays(60));
}

} // namespace
