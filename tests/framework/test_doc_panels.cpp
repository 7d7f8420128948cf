// The document panels over real edit sessions: the header's reactions to the VAT mode,
// the date, the rate and the own firm; the goods lines with their picker, editor and
// composite orders; the master documents; and the goods-line copy helpers.
#include "core/controls/DBControls.h"
#include "core/data/DocTotals.h"
#include "core/data/SafeFileName.h"
#include "core/session/DisplayFormat.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "framework/Registration.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/panels/DocHeaderForm.h"
#include "framework/panels/DocTovarForm.h"
#include "framework/panels/MasterDocForm.h"
#include "framework/panels/TovarGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/BoundBoxes.h"
#include "support/TestDb.h"
#include "support/TextPastSize.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <functional>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Exercises the document panels against a test database and an in-memory edit session of one
// invoice. A test seeds rows with exec, opens a session with openInvoice, embeds a panel into the
// host dialog, and then changes the header, goods or links datasets or triggers the panel's
// actions. The panels report back through the changed callback, which mostly counts into
// recomputed. Dialogs run through a replaceable modal runner, so a test that expects one installs
// its own runner first. openInvoice must come before header(), goods() or links(), because these
// read the session it creates.
class DocPanelsTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because td1 is used straight after it. D1 then points at the
        // same session, and the modal runners in the tests hand their selections over through D1.
        SessionTest::SetUp();
        D1 = td1.get();
        // The default runner turns a dialog nobody expected into a test failure and returns
        // Rejected, so the run goes on instead of waiting for input. Tests that open a dialog
        // replace it.
        core::setModalRunner([](QDialog& dialog) {
            ADD_FAILURE() << "unexpected modal window " << dialog.objectName().toStdString();
            return int(QDialog::Rejected);
        });
        main = std::make_unique<TVEDMainForm>();
        d2 = std::make_unique<TD2>();
        framework::RegisterFrameworkWindows();
        // The own firms have to exist before the UPDATE of MY_FIRM below, which has no WHERE and
        // so reaches just the rows present at that moment.
        td1->RunWrite([&] { testsupport::AddPeriodsAndOwnFirms(*td1); });
        ASSERT_TRUE(td1->FillDefaultTaxes());
        // Both own firms get the same VAT mode and rates. The "+" case of the VAT mode test reads
        // its 20 and 5 back from here.
        exec("UPDATE MY_FIRM SET M_VAT_VAL=20, M_NR_VAL=5, M_VAT_RATE='+', M_TOVAR_CURRENCY='UAH'");
        // Account 1 is in UAH and belongs to own firm 101, account 2 further down is in USD and
        // belongs to 102. Moving an invoice from 101 to 102 is therefore also a change of
        // currency.
        exec("INSERT INTO MY_FIRM_BANK (MFB_KEY_ID, MFB_MF_ID, MFB_SNAME, MFB_CURRENCY, MFB_MAIN_BANK) VALUES "
             "(1, 101, 'Гривневий', 'UAH', -1)");
        exec("INSERT INTO MY_FIRM_BANK (MFB_KEY_ID, MFB_MF_ID, MFB_SNAME, MFB_CURRENCY, MFB_MAIN_BANK) VALUES "
             "(2, 102, 'Доларовий', 'USD', -1)");
        // Price type 3 is what the goods picker has to receive for an invoice of this
        // counterparty.
        exec("INSERT INTO FIRM (F_KEY_ID, F_SNAME, F_IS_DELETED, F_PRICEID) VALUES (501, 'Покупець', 0, 3)");
        settings.append(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
        settings.append(QStringLiteral("M_KEY_ID"), QStringLiteral("101"));
        // The same key as the USERS row inserted next and the rights loaded after it; the three
        // have to agree.
        settings.append(QStringLiteral("U_KEY_ID"), QStringLiteral("7"));
        td1->RunWrite([&] {
            td1->InsertRecord(QStringLiteral("USERS"),
                              {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"), QStringLiteral("U_ADMIN")},
                              {7, QStringLiteral("Оксана"), -1}, false);
        });
        td1->LoadUserRights(7);
    }
    void TearDown() override
    {
        // The host goes first: its panels hold bindings that point at this fixture and its
        // settings, and they work through td1 and d2, which must still be alive while the panels
        // are taken down.
        host.reset();
        // The runner, the picker and the order editor are set globally and would outlive the test,
        // while the lambdas put there capture the test's locals by reference. Clearing them keeps
        // the next test from calling into a dead stack frame.
        core::setModalRunner({});
        TD1::SetTovarSelectPicker({});
        TTovarGridForm::SetOrderEditor({});
        d2.reset();
        main.reset();
        // Cleared before the base class takes its session down, so that D1 is not left pointing at
        // it.
        D1 = nullptr;
        SessionTest::TearDown();
    }
    void exec(const char* sql)
    {
        td1->RunWrite([&] { td1->Database().executeImmediate(td1->WriteTransaction(), QString::fromUtf8(sql)); });
        // The row was written in another transaction; renewing the read transaction lets the
        // queries that follow see it.
        td1->ReadTransaction().commitRetaining();
    }
    // An invoice of own firm 101 with its goods lines and links, as its editor keeps it.
    void openInvoice(int key = 0)
    {
        // A test may call this several times. Assigning the new host destroys the previous dialog
        // together with the panels embedded in it, so pointers to those panels and to the old
        // datasets must not be used afterwards.
        host = std::make_unique<QDialog>();
        host->setObjectName(QStringLiteral("HostForm"));
        new QVBoxLayout(host.get());
        // The host is passed as the parent, which is why session is a plain pointer that nothing
        // here deletes; it is good for as long as the current host.
        session = new TClientDS(host.get());
        // The order of the three queries fixes the dataset indexes: 0 is the header, 1 the goods
        // lines, 2 the links. The parameter names and their values below are listed in the same
        // order and must stay parallel to it.
        session->OpenTables(
            td1->Database(), td1->ReadTransaction(),
            TClientDS::MakeSqlList(QStringLiteral("SELECT * FROM SCHET WHERE S_KEY_ID=:S_KEY_ID"),
                                   QStringLiteral("SELECT * FROM DOC_TOVAR WHERE TT_DOC_TABLE=:TT_DOC_TABLE AND "
                                                  "TT_DOC_ID=:TT_DOC_ID ORDER BY TT_KEY_ID"),
                                   QStringLiteral("SELECT * FROM TBL_SLAVE WHERE TS_SLAVE_TABLE='SCHET' AND "
                                                  "TS_SLAVE_ID=:TS_SLAVE_ID ORDER BY TS_KEY_ID")),
            TClientDS::MakeRows3({QStringLiteral("S_KEY_ID")}, {QStringLiteral("TT_DOC_ID"), QStringLiteral("TT_DOC_TABLE")},
                                 {QStringLiteral("TS_SLAVE_ID")}),
            TClientDS::MakeRows3({QString::number(key)}, {QString::number(key), QStringLiteral("SCHET")},
                                 {QString::number(key)}));
        // Key 0 means a new invoice: the header row is built here and posted into the session
        // alone, with nothing written to SCHET. With another key the stored row is used as it was
        // read.
        if (key == 0) {
            header()->append();
            header()->setValue(QStringLiteral("S_MF_ID"), 101);
            // Account 1 is the UAH account of own firm 101, which makes UAH the invoice's currency
            // in the picker and own-firm tests.
            header()->setValue(QStringLiteral("S_MF_ACC_ID"), 1);
            header()->setValue(QStringLiteral("S_F_ID"), 501);
            header()->setValue(QStringLiteral("S_VAT_VAL"), 20);
            header()->setValue(QStringLiteral("S_NR_VAL"), 5);
            header()->setValue(QStringLiteral("S_VAT_RATE"), QStringLiteral("+"));
            // The exchange rate stored in the own-firm test carries this same date; the two have
            // to match for the rate to be found.
            header()->setValue(QStringLiteral("S_DDATE"), QDateTime(QDate(2025, 3, 1), QTime(0, 0)));
            header()->post();
        }
    }
    data::MemDataSet* header() const { return session->ClientDataSet(0); }
    data::MemDataSet* goods() const { return session->ClientDataSet(1); }
    data::MemDataSet* links() const { return session->ClientDataSet(2); }
    // Maps the SCHET fields to the roles the header panel works with. Without withRate the rate
    // field's name stays empty, which is how an editor says its header has no rate.
    TD1::DocHeaderBinding binding(bool withRate)
    {
        TD1::DocHeaderBinding b;
        b.table = QStringLiteral("SCHET");
        b.header = header();
        b.goods = goods();
        b.numberField = QStringLiteral("S_NUMBER");
        b.dateField = QStringLiteral("S_DDATE");
        b.vatValueField = QStringLiteral("S_VAT_VAL");
        b.taxValueField = QStringLiteral("S_NR_VAL");
        b.vatRateField = QStringLiteral("S_VAT_RATE");
        b.firmField = QStringLiteral("S_F_ID");
        b.myFirmField = QStringLiteral("S_MF_ID");
        b.accountField = QStringLiteral("S_MF_ACC_ID");
        b.rateField = withRate ? QStringLiteral("S_KURS") : QString();
        b.templateField = QStringLiteral("S_SHABLON_ID");
        // Captures the fixture, so the count is shared by all the panels of a test; tests set
        // recomputed to 0 just before the step they measure.
        b.changed = [this] { ++recomputed; };
        b.settings = &settings;
        return b;
    }
    // The invoice's goods lines as its editor binds them.
    TD1::GoodsGridBinding goodsBinding()
    {
        // The result is a plain value: tests copy it and replace changed to see what the panel's
        // recomputation finds.
        TD1::GoodsGridBinding b;
        b.table = QStringLiteral("SCHET");
        b.header = header();
        b.goods = goods();
        b.dateField = QStringLiteral("S_DDATE");
        b.myFirmField = QStringLiteral("S_MF_ID");
        b.accountField = QStringLiteral("S_MF_ACC_ID");
        b.firmField = QStringLiteral("S_F_ID");
        b.vatValueField = QStringLiteral("S_VAT_VAL");
        b.taxValueField = QStringLiteral("S_NR_VAL");
        b.changed = [this] { ++recomputed; };
        b.settings = &settings;
        return b;
    }
    TDocHeaderForm* embedHeader(bool withRate = true)
    {
        auto* panel = qobject_cast<TDocHeaderForm*>(td1->EmbedDocHeader(host.get(), binding(withRate)));
        // Called once the panel is bound, as the last step before a test touches the header. The
        // template tests read the default template straight after this.
        panel->PrepareForShow();
        return panel;
    }
    // Puts price0 into both the start price and the price, so a new line has no discount. The
    // default currency is USD, unlike the invoice's UAH, which lets a test notice when a panel
    // rewrites the currency. The cursor stays on the added line.
    void addLine(const QString& name, double price0, double number, const QString& kind = QStringLiteral("tovar"),
                 const QString& currency = QStringLiteral("USD"))
    {
        goods()->append();
        goods()->setValue(QStringLiteral("TT_SNAME"), name);
        goods()->setValue(QStringLiteral("TT_PRICE0"), price0);
        goods()->setValue(QStringLiteral("TT_PRICE"), price0);
        goods()->setValue(QStringLiteral("TT_NUMBER"), number);
        goods()->setValue(QStringLiteral("TT_KIND"), kind);
        goods()->setValue(QStringLiteral("TT_CURRENCY"), currency);
        goods()->post();
    }
    void set(const char* field, const QVariant& v)
    {
        // Starts an edit just when the header is in browse state, so consecutive calls share one
        // edit. Nothing is posted here: a test that needs the row posted does it itself.
        if (header()->state() == data::MemDataSet::State::Browse) header()->edit();
        header()->setValue(QString::fromLatin1(field), v);
    }

    core::SettingsList settings;
    std::unique_ptr<TVEDMainForm> main;
    std::unique_ptr<TD2> d2;
    std::unique_ptr<QDialog> host;
    TClientDS* session = nullptr;
    // How many times a panel has called the binding's changed callback since the last reset.
    int recomputed = 0;
};

// The rates are set to 7 and 3 before each mode, values no mode implies, so an expected 7 or 3
// means "left alone". Thus "01" zeroes the VAT and keeps the tax of 3, "-" empties the VAT,
// "-budg" empties both, "+6" touches neither, and "+" brings the own firm's 20 and 5.
TEST_F(DocPanelsTest, TheVatModeSetsTheRatesItImplies)
{
    const struct {
        const char* code;
        QVariant vat, tax;
    } cases[] = {
        {"01", 0.0, 3.0}, {"02", 0.0, 3.0}, {"-", QVariant(), 3.0}, {"-budg", QVariant(), QVariant()}, {"+6", 7.0, 3.0},
        {"+", 20.0, 5.0},
    };
    openInvoice();
    embedHeader();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        set("S_VAT_VAL", 7);
        set("S_NR_VAL", 3);
        set("S_VAT_RATE", QStringLiteral("x"));
        // Reset after the preparation, since the changes above may be counted too; what remains is
        // the effect of the one mode change.
        recomputed = 0;
        set("S_VAT_RATE", QString::fromLatin1(c.code));
        // An empty rate and a rate of 0 are different results, so emptiness is compared first and
        // the number just where one is expected.
        EXPECT_EQ(header()->value(QStringLiteral("S_VAT_VAL")).isNull(), c.vat.isNull());
        if (!c.vat.isNull()) EXPECT_DOUBLE_EQ(header()->asFloat(QStringLiteral("S_VAT_VAL")), c.vat.toDouble());
        EXPECT_EQ(header()->value(QStringLiteral("S_NR_VAL")).isNull(), c.tax.isNull());
        if (!c.tax.isNull()) EXPECT_DOUBLE_EQ(header()->asFloat(QStringLiteral("S_NR_VAL")), c.tax.toDouble());
        // One recomputation per mode change, even where the mode also rewrites both rates.
        EXPECT_EQ(recomputed, 1);
    }
}

TEST_F(DocPanelsTest, ARateChangeRescalesTheStartPricesKeepsTheChangeLogAndAskNothingWithoutARateField)
{
    openInvoice();
    set("S_KURS", 25);
    // The rate of 25 is stored before the panel is embedded, so the panel starts from it and the
    // lines added below are not rescaled by it.
    header()->post();
    addLine(QStringLiteral("Стіл"), 100, 1);
    addLine(QStringLiteral("Стілець"), 40, 4);
    embedHeader();
    recomputed = 0;
    set("S_KURS", 27.5);
    goods()->first();
    // The factor is 27.5 / 25 = 1.1, so 100 becomes 110 and the second line's 40 becomes 44. The
    // lines also take the currency of the invoice's account, UAH instead of USD.
    EXPECT_DOUBLE_EQ(goods()->asFloat(QStringLiteral("TT_PRICE0")), 110);
    EXPECT_EQ(goods()->asString(QStringLiteral("TT_CURRENCY")), QStringLiteral("UAH"));
    goods()->next();
    EXPECT_DOUBLE_EQ(goods()->asFloat(QStringLiteral("TT_PRICE0")), 44);
    // Two lines were rescaled, yet the totals are recomputed once, after the whole pass.
    EXPECT_EQ(recomputed, 1);
    // The change stays a change: the editor still knows what the user has not saved.
    EXPECT_TRUE(session->HasChanges());
    // From a rate of 0 nothing is rescaled, but the totals are recomputed.
    set("S_KURS", 0);
    set("S_KURS", 30);
    goods()->first();
    // 110 × 30 / 27.5 = 120: going through a rate of 0 neither wipes the price nor loses the
    // proportion to the last rate that was not 0. The two steps add two recomputations to the
    // first.
    EXPECT_DOUBLE_EQ(goods()->asFloat(QStringLiteral("TT_PRICE0")), 120);
    EXPECT_EQ(recomputed, 3);

    // An editor whose header has no rate never asks about it.
    testsupport::MessageRecorder quiet;
    // A fresh invoice, because the panel embedded above is bound with a rate field. The recorder
    // would catch a question raised by the new date.
    openInvoice();
    embedHeader(false);
    set("S_DDATE", QDateTime(QDate(2025, 4, 1), QTime(0, 0)));
    EXPECT_TRUE(quiet.messages().isEmpty());
}

TEST_F(DocPanelsTest, TheDefaultTemplateIsTheFirstDeliveredOneOfTheKindElseTheOnlyOne)
{
    exec("INSERT INTO SHABLON (SH_KEY_ID, SH_MF_ID, SH_PERIOD_ID, SH_KIND, SH_NAME, SH_IS_DEF, SH_IS_DELETED) VALUES "
         "(11, 101, 1, 'Рахунки', 'Один', 0, 0)");
    openInvoice();
    embedHeader();
    // Neither of the first two templates is marked as default or has a delivered code. Template 11
    // is taken because there is nothing else to choose from.
    EXPECT_EQ(header()->asInteger(QStringLiteral("S_SHABLON_ID")), 11);
    exec("INSERT INTO SHABLON (SH_KEY_ID, SH_MF_ID, SH_PERIOD_ID, SH_KIND, SH_NAME, SH_IS_DEF, SH_IS_DELETED) VALUES "
         "(12, 101, 1, 'Рахунки', 'Два', 0, 0)");
    // The default is worked out when the panel is embedded, so a new template shows its effect on
    // a newly opened invoice.
    openInvoice();
    TDocHeaderForm* panel = embedHeader();
    // With two equal candidates nothing is chosen for the user, but both are on offer in the
    // panel's list.
    EXPECT_TRUE(header()->isNull(QStringLiteral("S_SHABLON_ID")));
    EXPECT_EQ(td1->DataSetRecordCount(*panel->SHDS()), 2);
    // The own firm's copies of delivered templates: the first of the kind in the delivered
    // list, whatever the names' order.
    exec("INSERT INTO SHABLON (SH_KEY_ID, SH_MF_ID, SH_PERIOD_ID, SH_KIND, SH_NAME, SH_IS_DEF, SH_IS_DELETED, "
         "SH_DEF_NAME, SH_DEF_CODE) VALUES (13, 101, 0, 'Рахунки', 'Рахунок Word', 0, 0, '10', 103)");
    exec("INSERT INTO SHABLON (SH_KEY_ID, SH_MF_ID, SH_PERIOD_ID, SH_KIND, SH_NAME, SH_IS_DEF, SH_IS_DELETED, "
         "SH_DEF_NAME, SH_DEF_CODE) VALUES (14, 101, 0, 'Рахунки', 'Рахунок міні', 0, 0, '10', 102)");
    openInvoice();
    embedHeader();
    // Template 14 was added after 13 and its name sorts after "Рахунок Word", so neither the key
    // nor the name can explain the choice; what sets it apart is the delivered code, 102 against
    // 103.
    EXPECT_EQ(header()->asInteger(QStringLiteral("S_SHABLON_ID")), 14);
}

TEST_F(DocPanelsTest, AnotherOwnFirmBringsItsAccountRatesAndACurrencyQuestion)
{
    openInvoice();
    set("S_KURS", 1);
    // A rate of 1 is posted before the panel exists and serves as the old rate when the prices are
    // converted at the end.
    header()->post();
    addLine(QStringLiteral("Стіл"), 100, 1, QStringLiteral("tovar"), QStringLiteral("UAH"));
    TDocHeaderForm* panel = embedHeader();
    // The lock question: No leaves everything as it was.
    header()->setFieldReadOnly(QStringLiteral("S_MF_ID"), true);
    testsupport::MessageRecorder answers;
    // Answers are scripted ahead of the call that asks. With No the change dialog must not open at
    // all; the fixture's default runner is still in place and would report it as a failure.
    answers.answer(core::mrNo);
    panel->ChangeMyFirm();
    EXPECT_EQ(answers.texts(),
              QStringList{QStringLiteral("Зміна \"Нашої фірми\" заблокована головним документом. Змінити все одно?")});
    EXPECT_EQ(header()->asInteger(QStringLiteral("S_MF_ID")), 101);
    header()->setFieldReadOnly(QStringLiteral("S_MF_ID"), false);
    // The dialog chooses own firm 102 (its dollar account); Cancel in the currency question
    // puts the own firm back with its main account.
    core::setModalRunner([](QDialog& dialog) {
        auto* change = qobject_cast<TDocHeaderMyFirmChangeForm*>(&dialog);
        if (!change) return int(QDialog::Rejected);
        // Does what a user would do in the dialog: puts own firm 102 into its record and applies
        // it. Accepted alone would not carry the choice over.
        change->Record()->edit();
        change->Record()->setValue(QStringLiteral("MF"), 102);
        change->Apply();
        return int(QDialog::Accepted);
    });
    answers.clear();
    answers.answer(core::mrCancel);
    panel->ChangeMyFirm();
    // Checked with contains, so further messages during the change do not matter here.
    EXPECT_TRUE(answers.texts().contains(QStringLiteral("Змінена валюта рахунку! Товари будуть перераховані!")));
    EXPECT_EQ(header()->asInteger(QStringLiteral("S_MF_ID")), 101);
    EXPECT_EQ(header()->asInteger(QStringLiteral("S_MF_ACC_ID")), 1);
    // OK without a rate of the new currency takes the change back rather than a rate of 0.
    answers.clear();
    // KURS has no UAH/USD row yet, so agreeing to the conversion gives nothing to convert by. The
    // own firm returns to 101 and the rate stays 1.
    answers.answer(core::mrOk);
    panel->ChangeMyFirm();
    EXPECT_EQ(header()->asInteger(QStringLiteral("S_MF_ID")), 101);
    EXPECT_DOUBLE_EQ(header()->asFloat(QStringLiteral("S_KURS")), 1);
    // With the rate stored the own firm, its account and the rate change, and the prices
    // follow the rate.
    exec("INSERT INTO KURS (K_KEY_ID, K_CURRENCY, K_DDATE, K_KURS) VALUES (1, 'UAH/USD', '2025-03-01', 0.04)");
    panel->ChangeMyFirm();
    EXPECT_EQ(header()->asInteger(QStringLiteral("S_MF_ID")), 102);
    EXPECT_EQ(header()->asInteger(QStringLiteral("S_MF_ACC_ID")), 2);
    EXPECT_DOUBLE_EQ(header()->asFloat(QStringLiteral("S_KURS")), 0.04);
    // The price follows the ratio of the rates: 100 × 0.04 / 1 = 4, now in the currency of account
    // 2.
    EXPECT_DOUBLE_EQ(goods()->asFloat(QStringLiteral("TT_PRICE0")), 4);
    EXPECT_EQ(goods()->asString(QStringLiteral("TT_CURRENCY")), QStringLiteral("USD"));
    // Own firm 102 has no template of the kind; its VAT mode and rates came with it.
    EXPECT_DOUBLE_EQ(header()->asFloat(QStringLiteral("S_VAT_VAL")), 20);
    EXPECT_TRUE(panel->NewNumberHeaderAction != nullptr);
}

TEST_F(DocPanelsTest, TheGoodsPanelShowsItsColumnsAsksThePickerWithThePriceTypeAndRecomputesAfterADelete)
{
    QStringList fields, captions;
    QList<int> widths;
    TTovarGridForm::ColumnSet(QStringLiteral("NALOG_KOREG"), fields, captions, widths);
    EXPECT_EQ(fields.size(), 10);
    EXPECT_EQ(captions.at(7), QStringLiteral("Ціна "));
    TTovarGridForm::ColumnSet(QStringLiteral("FORMA"), fields, captions, widths);
    EXPECT_EQ(fields.first(), QStringLiteral("TT_RECEIVED_DDATE"));
    TTovarGridForm::ColumnSet(QStringLiteral("SCHET"), fields, captions, widths);
    // The count is 7 although the same lists held other columns before: ColumnSet refills its
    // output lists and does not add to them.
    EXPECT_EQ(fields.size(), 7);

    openInvoice();
    TD1::GoodsGridBinding b = goodsBinding();
    auto* panel = qobject_cast<TTovarGridForm*>(td1->EmbedGoodsGrid(host.get(), b));
    ASSERT_NE(panel, nullptr);
    panel->UpdateActions();
    // No picker registered: nothing to add from.
    EXPECT_FALSE(panel->PlusTovarAction->isEnabled());
    TD1::TovarSelectArgs seen;
    // Plays the goods picker: it keeps the arguments for the checks below and adds its line
    // straight into the dataset it was given, as the panel expects of a picker.
    TD1::SetTovarSelectPicker([&seen](const TD1::TovarSelectArgs& a) {
        seen = a;
        a.lines->append();
        a.lines->setValue(QStringLiteral("TT_SNAME"), QStringLiteral("Стіл"));
        a.lines->post();
    });
    // Registering a picker does not notify the panel; the actions are brought up to date by
    // UpdateActions, so it is called after each change of conditions.
    panel->UpdateActions();
    ASSERT_TRUE(panel->PlusTovarAction->isEnabled());
    recomputed = 0;
    panel->PlusTovarAction->trigger();
    EXPECT_EQ(seen.priceType, 3);   // the counterparty's
    // The currency comes from the invoice's account 1 and the VAT rate below from the header's
    // S_VAT_VAL.
    EXPECT_EQ(seen.currency, QStringLiteral("UAH"));
    EXPECT_FALSE(seen.incoming);
    EXPECT_DOUBLE_EQ(seen.vatRate, 20);
    EXPECT_EQ(recomputed, 1);
    // The order needs its editor; with two lines it is off anyway.
    EXPECT_FALSE(panel->EditZakazAction->isEnabled());
    // Just the first of the four hooks is filled, and that is enough to enable the action while
    // there is a single goods line.
    TTovarGridForm::SetOrderEditor({[](const TTovarGridForm::OrderContext&) {}, {}, {}, {}});
    panel->UpdateActions();
    EXPECT_TRUE(panel->EditZakazAction->isEnabled());
    addLine(QStringLiteral("Стілець"), 10, 1);
    panel->UpdateActions();
    EXPECT_FALSE(panel->EditZakazAction->isEnabled());
    // A deleted line is gone when the totals are recomputed.
    int linesAtRecompute = -1;
    recomputed = 0;
    // Binds the panel again with a callback that also notes how many lines are left when it runs.
    // The binding is built in a lambda called on the spot, so b itself keeps its counting
    // callback.
    panel->BindDataSet([&] {
        TD1::GoodsGridBinding again = b;
        again.changed = [&] {
            ++recomputed;
            linesAtRecompute = goods()->recordCount();
        };
        return again;
    }());
    panel->DeleteTovarAction->trigger();
    EXPECT_EQ(recomputed, 1);
    // There were two lines before the delete, so seeing 1 means the callback ran after the line
    // was gone; called earlier, it would total the deleted line as well.
    EXPECT_EQ(linesAtRecompute, 1);
}

TEST_F(DocPanelsTest, TheGoodsLineEditorTakesBackEveryLineItTouchedAndComputesFormulas)
{
    openInvoice();
    addLine(QStringLiteral("Перший"), 10, 1);
    addLine(QStringLiteral("Другий"), 20, 1);
    addLine(QStringLiteral("Третій"), 30, 1);
    goods()->first();
    {
        // SetDataSet has to come before the edits, since the editor can take back just what
        // changed while it was attached. The scope ends this editor before the second one is given
        // the same dataset.
        TDocTovarForm editor;
        editor.SetDataSet(goods());
        for (int i = 0; i < 3; ++i) {
            goods()->edit();
            goods()->setValue(QStringLiteral("TT_NUMBER"), 5 + i);
            // Each line is posted before moving on, so cancelling the current edit would not be
            // enough: CancelEdits has to restore rows that are already posted, not just the one
            // under the cursor.
            goods()->post();
            goods()->next();
        }
        editor.CancelEdits();
    }
    goods()->first();
    for (int i = 0; i < 3; ++i, goods()->next()) EXPECT_DOUBLE_EQ(goods()->asFloat(QStringLiteral("TT_NUMBER")), 1);

    goods()->first();
    goods()->edit();
    goods()->setValue(QStringLiteral("TT_P1"), QStringLiteral("2"));
    goods()->setValue(QStringLiteral("TT_P2"), QStringLiteral("3"));
    // The second formula uses the result of the first, so the order of evaluation matters: [P1] *
    // [P2] gives 2 × 3 = 6 for the incoming price, and [INPRICE]*2 then gives 12 for the start
    // price. The parameters are stored as text.
    goods()->setValue(QStringLiteral("TT_FORMULA_INPRICE"), QStringLiteral("[P1] * [P2]"));
    goods()->setValue(QStringLiteral("TT_FORMULA_PRICE"), QStringLiteral("[INPRICE]*2"));
    goods()->post();
    TDocTovarForm editor;
    editor.SetDataSet(goods());
    editor.ApplyFormulas();
    EXPECT_DOUBLE_EQ(goods()->asFloat(QStringLiteral("TT_INPRICE")), 6);
    EXPECT_DOUBLE_EQ(goods()->asFloat(QStringLiteral("TT_PRICE0")), 12);
    // The line has no formula for the quantity, so it keeps its 1.
    EXPECT_DOUBLE_EQ(goods()->asFloat(QStringLiteral("TT_NUMBER")), 1);
    double discount = -1;
    // A discount is a share of the start price, so with a start price of 0 there is none and the
    // function returns false. For 100 and 90 it is (100 - 90) / 100, that is 10 percent.
    EXPECT_FALSE(TDocTovarForm::DiscountFromPrices(0, 5, discount));
    ASSERT_TRUE(TDocTovarForm::DiscountFromPrices(100, 90, discount));
    EXPECT_DOUBLE_EQ(discount, 10);
}

TEST_F(DocPanelsTest, APriceTypedInTheGoodsLineEditorIsTheLinesPriceAndIsStoredAsTyped)
{
    openInvoice();
    addLine(QStringLiteral("Стіл"), 2.48, 3);      // a start price from the catalogue
    addLine(QStringLiteral("Монтаж"), 0, 2);       // no start price
    TD1::GoodsGridBinding b = goodsBinding();
    // The invoice editor's own recomputation after every change of the lines.
    b.changed = [this] {
        // Works on the same goods lines the editor has just saved, so a typed price has to survive
        // this pass as well as the editor's own handling.
        TD1::CalcGoodsTotals(QStringLiteral("S_TOTAL"), QStringLiteral("S_TOTAL_NET"), 20, 0, QStringLiteral("S_VAT"),
                             QStringLiteral("S_NR"), false, false, *header(), *goods(), settings);
    };
    auto* panel = qobject_cast<TTovarGridForm*>(td1->EmbedGoodsGrid(host.get(), b));
    ASSERT_NE(panel, nullptr);

    // Each step opens one line in the goods-line editor, types into one box and saves it.
    struct Step {
        const char* what;
        int line;
        const char* box;
        const char* text;
        double price, price0;
    };
    // The order counts: each step starts from what the previous ones left on the line. In the
    // third, 50 percent is taken of the start price 2.48, giving 1.24, and not of the 1.32 typed
    // in the first.
    const Step steps[] = {
        {"a typed price: the discount follows it", 0, "PriceDBEdit", "1,32", 1.32, 2.48},
        {"a typed price without a start price: the start price is the typed one", 1, "PriceDBEdit", "7,25", 7.25, 7.25},
        {"a discount typed afterwards applies to the start price", 0, "DiscountCB", "50", 1.24, 2.48},
        {"a typed price again", 0, "PriceDBEdit", "2,11", 2.11, 2.48},
    };
    const auto lineValue = [this](const char* field) { return goods()->asFloat(QString::fromLatin1(field)); };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        goods()->setRecNo(s.line);
        panel->UpdateActions();
        ASSERT_TRUE(panel->EditTovarAction->isEnabled());
        // The runner shows the dialog without an event loop of its own, types, saves and returns
        // the dialog's result, so the trigger below comes back with the line already saved.
        core::setModalRunner([&s](QDialog& dialog) {
            dialog.show();
            // The discount is a combo box and is typed into through its inner line edit, with the
            // old text selected so that it is replaced. The price boxes are reached through the
            // bound-box helper instead.
            if (auto* combo = dialog.findChild<TDBComboBox*>(QString::fromLatin1(s.box))) {
                combo->lineEdit()->selectAll();
                testsupport::typeText(combo->lineEdit(), QString::fromLatin1(s.text));
            } else {
                const testsupport::BoundBox box = testsupport::boundBox(dialog, QString::fromLatin1(s.box));
                EXPECT_NE(box.widget, nullptr);
                if (box.widget) testsupport::typeInto(box, QString::fromLatin1(s.text));
            }
            testsupport::findAction(&dialog, QStringLiteral("SaveAction"))->trigger();
            return dialog.result();
        });
        panel->EditTovarAction->trigger();
        // Goes back to the edited line, as the editor and the recomputation may have moved the
        // cursor.
        goods()->setRecNo(s.line);
        // Compared exactly on purpose: the price must be the number typed, not one worked back
        // from a rounded discount. The net total is price by quantity to 4 digits, in the first
        // step 1.32 × 3 = 3.96.
        EXPECT_EQ(lineValue("TT_PRICE"), s.price);
        EXPECT_EQ(lineValue("TT_PRICE0"), s.price0);
        EXPECT_DOUBLE_EQ(lineValue("TT_TOTAL_NET"), core::RoundToDigits(s.price * lineValue("TT_NUMBER"), 4));
    }

    // The lines as the invoice's save writes them, and read back.
    td1->RunWrite([&] {
        // Just the goods lines are written, under the made-up document key 9001 that the query
        // below looks for; the header stays in the session.
        session->WriteDetail(9001, QStringLiteral("SCHET"), QStringLiteral("TT_DOC_TABLE"), *goods(),
                             QStringLiteral("TT_DOC_ID"), QStringLiteral("TT_KEY_ID"), QStringLiteral("DOC_TOVAR"),
                             *td1->NewWriteQuery(), td1->WriteQuery(), {}, {}, QStringLiteral("DOC_TOVAR_KEY_GEN"));
    });
    td1->ReadTransaction().commitRetaining();
    auto stored = td1->NewQuery();
    // Sorted by name, "Монтаж" comes before "Стіл", so the expected pairs are in the reverse order
    // of the session's lines.
    stored->setSql(QStringLiteral("SELECT TT_PRICE, TT_PRICE0 FROM DOC_TOVAR WHERE TT_DOC_TABLE='SCHET' AND TT_DOC_ID=9001 "
                                  "ORDER BY TT_SNAME"));
    stored->open();
    QList<std::pair<double, double>> prices;
    for (; !stored->eof(); stored->next())
        prices << std::pair{stored->field(QStringLiteral("TT_PRICE")).asFloat(), stored->field(QStringLiteral("TT_PRICE0")).asFloat()};
    EXPECT_EQ(prices, (QList<std::pair<double, double>>{{7.25, 7.25}, {2.11, 2.48}}));
}

// Texts past their fields in the goods-line editor, opened from the lines as a user does:
// each is refused as it is typed or pasted, naming the field, and "Записати" then saves
// what was kept with no message at all.
TEST_F(DocPanelsTest, TheGoodsLineEditorRefusesTextsPastTheirFieldsAsTheyAreTypedOrPasted)
{
    openInvoice();
    addLine(QStringLiteral("Стіл"), 100, 1);
    goods()->first();
    goods()->edit();
    // The name given to the first parameter becomes its caption in the editor, and the refusal for
    // P1DBEdit has to use it.
    goods()->setValue(QStringLiteral("TT_P1_NAME"), QStringLiteral("Колір"));
    goods()->post();
    auto* panel = qobject_cast<TTovarGridForm*>(td1->EmbedGoodsGrid(host.get(), goodsBinding()));
    ASSERT_NE(panel, nullptr);
    const struct {
        const char* box;
        const char* field;
        const char* caption;   // as the editor shows it
        int size;
    } cases[] = {
        {"SNameDBEdit", "TT_SNAME", "Назва", 250},
        {"LNameDBMemo", "TT_LNAME", "Повна назва", 500},
        {"UktzedDBEdit", "TT_UKTZED", "УКТ ЗЕД", 50},
        {"P1DBEdit", "TT_P1", "Колір", 250},   // a parameter goes by the name given to it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        core::setModalRunner([&](QDialog& dialog) {
            dialog.show();
            // The helper checks the refusal and its message while the dialog is open; the list of
            // messages must be empty again after saving, so a leftover or a second complaint from
            // SaveAction fails the test.
            testsupport::expectRefusedPastSize(dialog.findChild<QWidget*>(QString::fromLatin1(c.box)), c.size,
                                               QString::fromUtf8(c.caption), *messages);
            testsupport::findAction(&dialog, QStringLiteral("SaveAction"))->trigger();
            EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
            return dialog.result();
        });
        goods()->first();
        panel->UpdateActions();
        ASSERT_TRUE(panel->EditTovarAction->isEnabled());
        panel->EditTovarAction->trigger();
        goods()->first();
        // The text kept is exactly as long as the field: the limit refuses what goes past the size
        // and cuts nothing that still fits.
        EXPECT_EQ(goods()->asString(QString::fromLatin1(c.field)), testsupport::filledToSize(c.size));
    }
}

TEST_F(DocPanelsTest, TheMasterDocumentsPanelOffersTheMasterKindsAndTellsAboutAMaster)
{
    exec("INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_DDATE, D_TOTAL, D_MF_ID, D_IS_DELETED) VALUES "
         "(71, 'Д-7', '2025-02-01', 1500, 101, 0)");
    openInvoice();
    auto* panel = qobject_cast<TMasterDocForm*>(td1->EmbedMasterDocs(host.get(), QStringLiteral("SCHET"), links(), settings));
    ASSERT_NE(panel, nullptr);
    panel->UpdateActions();
    // There are no links yet, so adding is possible, while the three actions that need a current
    // link are off.
    EXPECT_TRUE(panel->AddMasterAction->isEnabled());
    EXPECT_FALSE(panel->EditMasterAction->isEnabled());
    EXPECT_FALSE(panel->DeleteMasterAction->isEnabled());
    EXPECT_FALSE(panel->InfoMasterAction->isEnabled());
    EXPECT_TRUE(panel->MasterKindsCondition().contains(QStringLiteral("\"DOG\"")));
    // The filter is a comma-separated list of own firm keys, and the fixture has two firms.
    EXPECT_EQ(panel->MyFirmFilter().split(u',').size(), 2);
    // The viewer picks the contract.
    core::setModalRunner([](QDialog& dialog) {
        auto* grid = dialog.findChild<TDocListGridForm*>();
        // The contract must really be on offer in the viewer's grid; otherwise the dialog is
        // rejected and the link count below fails. The choice itself is passed through the session
        // as a key and a table name.
        if (!grid || !grid->LocateRecord(QStringLiteral("QKEY_ID"), 71)) return int(QDialog::Rejected);
        D1->SetSelectedKey(71);
        D1->SetSelectedText(QStringLiteral("DOG"));
        return int(QDialog::Accepted);
    });
    panel->AddMasterAction->trigger();
    ASSERT_EQ(links()->recordCount(), 1);
    EXPECT_EQ(links()->asString(QStringLiteral("TS_MASTER_TABLE")), QStringLiteral("DOG"));
    EXPECT_EQ(panel->MasterInfoText(), QStringLiteral("Тип документу: Договори\r\nНомер: Д-7\r\nДата:  01.02.2025\r\nСума:  ") +
                                           core::FormatFloat(QStringLiteral("0.00"), 1500) + QStringLiteral("\r\n"));
    // A master that is gone shows empty values; deleting the link touches only the session.
    links()->edit();
    // No contract has the key 999. The kind is still named, since it comes from the link's table
    // name and not from the missing record.
    links()->setValue(QStringLiteral("TS_MASTER_ID"), 999);
    links()->post();
    EXPECT_EQ(panel->MasterInfoText(),
              QStringLiteral("Тип документу: Договори\r\nНомер: \r\nДата:  \r\nСума:  \r\n"));
    panel->UpdateActions();
    panel->DeleteMasterAction->trigger();
    EXPECT_TRUE(links()->isEmpty());
}

// The text that names a document's masters (an invoice's «Підстава», a cash receipt's) follows
// the links as they are: a master unlinked is named no longer (what the user wrote beside it
// stays), one linked is named, one replaced gives way to the new one; and a master linked
// already is not offered again.
TEST_F(DocPanelsTest, TheBasisTextFollowsTheLinksAndALinkedMasterIsNotOfferedAgain)
{
    exec("INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_DDATE, D_TOTAL, D_MF_ID, D_IS_DELETED) VALUES "
         "(71, 'Д-7', '2025-02-01', 1500, 101, 0)");
    exec("INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_DDATE, D_TOTAL, D_MF_ID, D_IS_DELETED) VALUES "
         "(72, 'Д-8', '2025-02-02', 1500, 101, 0)");
    exec("INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_DDATE, D_TOTAL, D_MF_ID, D_IS_DELETED) VALUES "
         "(73, 'Д-9', '2025-02-03', 1500, 101, 0)");
    openInvoice();
    auto* panel = qobject_cast<TMasterDocForm*>(td1->EmbedMasterDocs(host.get(), QStringLiteral("SCHET"), links(), settings));
    ASSERT_NE(panel, nullptr);
    // Ties the panel to the header field that names the masters; the adding, replacing and
    // deleting below keep that field in step with the links.
    panel->SetBasisText(header(), QStringLiteral("S_DOGOVOR"));
    const auto basis = [this] { return header()->asString(QStringLiteral("S_DOGOVOR")); };
    QList<int> offered;
    int choose = 0;
    // The viewer: what it offers, and the contract chosen.
    core::setModalRunner([&](QDialog& dialog) {
        auto* grid = dialog.findChild<TDocListGridForm*>();
        if (!grid) return int(QDialog::Rejected);
        offered.clear();
        // Each contract is looked up by key, so offered holds exactly those the viewer lists, in
        // the order of this list.
        for (int key : {71, 72, 73})
            if (grid->LocateRecord(QStringLiteral("QKEY_ID"), key)) offered << key;
        // The chosen key is returned whether or not it was found; the test compares offered
        // separately.
        D1->SetSelectedKey(choose);
        D1->SetSelectedText(QStringLiteral("DOG"));
        return int(QDialog::Accepted);
    });
    // Reading the keys walks the cursor to the last link, so a step that works on a certain link
    // has to position on it first with atLink.
    const auto linked = [this] {
        QList<int> keys;
        for (int r = 0; r < links()->recordCount(); ++r) {
            links()->setRecNo(r);
            keys << links()->asInteger(QStringLiteral("TS_MASTER_ID"));
        }
        return keys;
    };
    // ASSERT_TRUE inside a lambda leaves the lambda and not the test, so after a failed lookup the
    // step still runs, on whichever link is current.
    const auto atLink = [this](int key) { ASSERT_TRUE(links()->locate(QStringLiteral("TS_MASTER_ID"), key)); };
    // One continuous story: every row starts from the links and the text the row before it left,
    // so rows cannot be reordered or dropped on their own.
    const struct {
        const char* label;
        std::function<void()> step;
        QList<int> offered;   // by the viewer, when it is opened
        QList<int> linked;
        const char* basis;
    } steps[] = {
        {"Д-7 added to an empty text", [&] { choose = 71; panel->AddMaster(); }, {71, 72, 73}, {71},
         "Дог. Д-7 від 01.02.2025"},
        {"Д-8 added", [&] { choose = 72; panel->AddMaster(); }, {72, 73}, {71, 72},
         "Дог. Д-7 від 01.02.2025; Дог. Д-8 від 02.02.2025"},
        // The link being replaced is on offer (choosing it changes nothing), the other one not.
        {"Д-8 replaced by Д-9", [&] { atLink(72); choose = 73; panel->EditMaster(); }, {72, 73}, {71, 73},
         "Дог. Д-7 від 01.02.2025; Дог. Д-9 від 03.02.2025"},
        {"the user's words beside them", [&] {
             header()->edit();
             header()->setValue(QStringLiteral("S_DOGOVOR"),
                                QStringLiteral("Поставка; Дог. Д-7 від 01.02.2025; Дог. Д-9 від 03.02.2025"));
             header()->post();
         }, {}, {71, 73}, "Поставка; Дог. Д-7 від 01.02.2025; Дог. Д-9 від 03.02.2025"},
        {"Д-7 unlinked", [&] { atLink(71); panel->DeleteMaster(); }, {}, {73}, "Поставка; Дог. Д-9 від 03.02.2025"},
        {"Д-9 unlinked", [&] { atLink(73); panel->DeleteMaster(); }, {}, {}, "Поставка"},
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(st.label);
        // Steps that open no viewer are expected to offer nothing, so the list left by the step
        // before must not linger.
        offered.clear();
        st.step();
        EXPECT_EQ(offered, st.offered);
        EXPECT_EQ(linked(), st.linked);
        EXPECT_EQ(basis(), QString::fromUtf8(st.basis));
    }
    // The runner captures offered and choose by reference, and both end with this test body.
    core::setModalRunner({});
}

TEST_F(DocPanelsTest, GoodsLinesCopiedForAPartOfTheMasterAndTheRecordListHelpers)
{
    // The source document is worth 4 × 100 + 2 × 50 = 500, the total passed to copy below. The
    // goods line carries TT_IS_ZAKAZ, which the copy must not take over.
    exec("INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_TABLE, TT_DOC_ID, TT_SNAME, TT_KIND, TT_NUMBER, TT_PRICE0, TT_PRICE, "
         "TT_IS_ZAKAZ) VALUES (81, 'DOG', 5, 'Стіл', 'tovar', 4, 100, 100, -1)");
    exec("INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_TABLE, TT_DOC_ID, TT_SNAME, TT_KIND, TT_NUMBER, TT_PRICE0, TT_PRICE) "
         "VALUES (82, 'DOG', 5, 'Монтаж', 'service', 2, 50, 50)");
    const auto copy = [&](double sum, double total) {
        // Each copy goes into a new invoice, so the line counts below are not mixed with those of
        // an earlier copy.
        openInvoice();
        return TD2::CopyGoodsLines(QStringLiteral("5"), QStringLiteral("DOG"), sum, total, session, goods());
    };
    // Half of the master, 250 of 500. The goods line halves its quantity, 4 to 2 at 100, and the
    // service halves its price, 50 to 25 for 2, which comes to 200 + 50 = 250.
    ASSERT_TRUE(copy(250, 500));
    ASSERT_EQ(goods()->recordCount(), 2);
    goods()->first();
    EXPECT_DOUBLE_EQ(goods()->asFloat(QStringLiteral("TT_NUMBER")), 2);   // goods by quantity
    EXPECT_DOUBLE_EQ(goods()->asFloat(QStringLiteral("TT_PRICE0")), 100);
    EXPECT_TRUE(goods()->isNull(QStringLiteral("TT_KEY_ID")));
    EXPECT_EQ(goods()->asInteger(QStringLiteral("TT_IS_ZAKAZ")), 0);
    goods()->next();
    EXPECT_DOUBLE_EQ(goods()->asFloat(QStringLiteral("TT_NUMBER")), 2);   // services by price
    EXPECT_DOUBLE_EQ(goods()->asFloat(QStringLiteral("TT_PRICE0")), 25);
    EXPECT_DOUBLE_EQ(goods()->asFloat(QStringLiteral("TT_PRICE")), 25);
    ASSERT_TRUE(copy(500, 500));
    goods()->first();
    EXPECT_DOUBLE_EQ(goods()->asFloat(QStringLiteral("TT_NUMBER")), 4);
    // A master total of 0 cannot be shared out.
    testsupport::MessageRecorder refused;
    // The share would be 100 / 0. The copy is refused with a single error message, and no line is
    // added before the refusal.
    EXPECT_FALSE(copy(100, 0));
    EXPECT_TRUE(goods()->isEmpty());
    EXPECT_EQ(refused.messages().size(), 1);
    EXPECT_EQ(refused.messages().first().kind, core::MsgKind::Error);

    // Adds one row per key in the list, here 5 and 7, each with the same fixed field values; the
    // space after the comma does no harm. The links are empty beforehand because the last copy
    // opened a new session.
    TD2::AppendKeyRows(links(), {QStringLiteral("TS_MASTER_TABLE")}, {QStringLiteral("DOG")},
                       QStringLiteral("TS_MASTER_ID"), QStringLiteral("5, 7"), true);
    ASSERT_EQ(links()->recordCount(), 2);
    links()->last();
    EXPECT_EQ(links()->asInteger(QStringLiteral("TS_MASTER_ID")), 7);
    EXPECT_EQ(links()->asString(QStringLiteral("TS_MASTER_TABLE")), QStringLiteral("DOG"));
    QString quoted;
    // The quoted names follow one another without a separator.
    TD2::AppendQuoted({QStringLiteral("S_F_ID"), QStringLiteral("S_MF_ID")}, quoted);
    EXPECT_EQ(quoted, QStringLiteral("\"S_F_ID\"\"S_MF_ID\""));
    // Starts as "x" to show that the call with false empties the name and does not just leave it
    // alone.
    QString name = QStringLiteral("x");
    TD2::MakeDocFileName(false, QStringLiteral("Рах_"), QStringLiteral("15"), QStringLiteral("Фірма"), name);
    EXPECT_TRUE(name.isEmpty());
    TD2::MakeDocFileName(true, QStringLiteral("Рах_"), QStringLiteral("15.1"), QStringLiteral("Фірма"), name);
    EXPECT_EQ(name, core::MakeSafeFileName(QStringLiteral("Рах_15.1_Фірма")));
    // The dot in the number 15.1 must not reach the file name, where it could pass for the start
    // of an extension.
    EXPECT_FALSE(name.contains(u'.'));
    QString collected;
    TD2::CollectFieldValues(QStringLiteral("MY_FIRM"), QStringLiteral("M_KEY_ID"), QStringLiteral("101, 102"),
                            {QStringLiteral("M_SNAME")}, {QStringLiteral("; ")}, collected);
    // The separator follows every value, the last one too, so a caller has to expect the trailing
    // "; ".
    EXPECT_EQ(collected, QStringLiteral("Альфа-25; Бета-25; "));
    TD2::SetLetterReference(QStringLiteral("FIRM"), QStringLiteral("F_KEY_ID"), QStringLiteral("501"),
                            QStringLiteral("F_SNAME"), QStringLiteral("Змінений"), 0, QString(), QString(), QString(),
                            settings);
    // The new name was stored outside the read transaction, so that is renewed before the lookup
    // reads the firm again.
    td1->ReadTransaction().commitRetaining();
    EXPECT_EQ(td1->LookupField(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID")}, {501}, QStringLiteral("F_SNAME"), false),
              QStringLiteral("Змінений"));
}

} // namespace

// The goods line editor closed while one of its fields holds the focus goes without a crash:
// the focus moves as its parts are taken down, after its own part is gone.
TEST_F(DocPanelsTest, TheGoodsLineEditorGoingAwayWithTheFocusInItGoesQuietly)
{
    openInvoice();
    addLine(QStringLiteral("Перший"), 10, 1);
    goods()->first();
    // Held by pointer so that the editor can be destroyed at a chosen moment, with the focus still
    // inside it.
    auto editor = std::make_unique<TDocTovarForm>();
    editor->SetDataSet(goods());
    // Without a focused field the destruction would not exercise the focus change, so the test
    // stops here if none takes the focus.
    ASSERT_NE(testsupport::focusFirstField(editor.get()), nullptr);
    editor.reset();
    // Lets events left over from the destruction run inside this test, so that a late access to
    // the editor shows up here.
    QApplication::processEvents();
}
