// The payment-order batch exported by the profile of its own bank account: the orders
// of the batch in the file, and flagged exported only when the export went through.
#include "ExportFixture.h"

#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "documents/purchase/pdraft/PrintExportForm.h"
#include "exchange/export/ExportRegistration.h"
#include "platform/db/Query.h"
#include "platform/text/CodePages.h"
#include "support/TestOutput.h"
#include "support/TypedNumbers.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <gtest/gtest.h>

using testsupport::ExportFixture;

namespace {

// Drives the payment-order form the way a user would: open the batch, choose the bank account,
// select, press the export button. SetUp ties the data together: account 71 names export profile
// 500, whose single text row 501 gives one line for each order. Three orders wait on that account
// and a fourth is already flagged as exported. The tests then look at the file, the flags in
// PDRAFT, the messages and the size of the batch. A test that exports twice has to clear the flags
// in between, since an exported order leaves the batch.
class ExportBatchTest : public ExportFixture {
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        exchange::RegisterExportDialog();
        // MFB_EXP_CONF_ID leads from the account to profile 500, which is inserted further down.
        exec(QStringLiteral("INSERT INTO MY_FIRM_BANK (MFB_KEY_ID, MFB_MF_ID, MFB_SNAME, MFB_ACCOUNT, MFB_MAIN_BANK, "
                            "MFB_EXP_CONF_ID) VALUES (71, 11, 'Основний', 'UA01', -1, 500)"));
        // Gives orders 801 to 803 with numbers 1 to 3 and sums 100.5, 200.5 and 300.5. Neither
        // account column is filled here; the test of the check digits sets them itself.
        for (int k = 1; k <= 3; ++k)
            exec(QStringLiteral("INSERT INTO PDRAFT (P_KEY_ID, P_F_ID, P_MF_ID, P_MF_ACC_ID, P_NUMBER, P_DDATE, P_TOTAL, "
                                "P_IS_DELETED, P_IS_TEMPLATE, P_IS_PRINTED, P_IS_EXPORTED) VALUES (%1, 1, 11, 71, '%2', "
                                "'2024-03-05', %3, 0, 0, 0, 0)")
                     .arg(800 + k)
                     .arg(k)
                     .arg(k * 100 + 0.5));
        // A fourth order on the account, already exported, stays out of the batch.
        exec(QStringLiteral("INSERT INTO PDRAFT (P_KEY_ID, P_F_ID, P_MF_ID, P_MF_ACC_ID, P_NUMBER, P_DDATE, P_TOTAL, "
                            "P_IS_DELETED, P_IS_TEMPLATE, P_IS_PRINTED, P_IS_EXPORTED) VALUES (809, 1, 11, 71, '9', "
                            "'2024-03-05', 9, 0, 0, 0, -1)"));
        // A text profile with no header or footer, so the file holds nothing but the order lines.
        // A point separates the decimals, and the multiplier 1 leaves the sums in hryvnias.
        exec(QStringLiteral(
                 "INSERT INTO EXP_CONF (EXP_KEY_ID, EXP_SNAME, EXP_PERIOD_ID, EXP_MASTER_DOC, EXP_TYPE, EXP_TEXT_END_CHAR, "
                 "EXP_F_SUM_SEP, EXP_F_SUM_MULT, EXP_F_CODEPAGE, EXP_F_DATE_FORMAT, EXP_F_DATE_SEP, EXP_R_SAVE_FILE, "
                 "EXP_R_PATH, EXP_R_FILENAME) VALUES (500, 'Банк', 1, 'PDRAFT', 0, 'CR LF', '.', 1, 'Win', 'dd/mm/yyyy', "
                 "'.', -1, '%1', 'pd.txt')")
                 .arg(folder()));
        exec(QStringLiteral("INSERT INTO EXP_TEXT (EXPT_KEY_ID, EXPT_MASTER_ID, EXPT_INDEX, EXPT_SOURCE_ID, EXPT_ROW_TABLE_ID, "
                            "EXPT_TEXT, EXPT_TYPE) VALUES (501, 500, 0, 0, 0, '_P_NUMBER_;_P_TOTAL_', 0)"));
        // The form is opened for firm 11 and period 1, the same firm the orders and the account
        // belong to.
        settings.setValue(QStringLiteral("M_KEY_ID"), QStringLiteral("11"));
        settings.setValue(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
    }
    // The hooks on TD1 are static and would stay in place for later tests of the same process, so
    // they are emptied before the base class tears down.
    void TearDown() override
    {
        TD1::SetExportDialog({});
        TD1::SetDocumentExporter({});
        ExportFixture::TearDown();
    }
    // Keys of the orders flagged as exported, sorted by key. Order 809 is in the list from the
    // start, so "nothing flagged" reads as 809 alone.
    QStringList exported()
    {
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT P_KEY_ID FROM PDRAFT WHERE P_IS_EXPORTED=-1 ORDER BY P_KEY_ID"));
        q->open();
        QStringList out;
        for (; !q->eof(); q->next()) out << q->field(0).asString();
        return out;
    }
    // Needs exactly three unexported orders on account 71, as SetUp leaves them. The function is
    // void because the ASSERT macros return from it; such a failure ends this function, and the
    // calling test goes on.
    void runBatch(purchase::TPrintExportForm& form)
    {
        form.OpenBatch(nullptr, QString(), 0, QStringLiteral("801"), settings, false);
        // The account is found by its key, not by its place in the list. findData gives -1 when it
        // is absent, and the check stops before that would clear the choice.
        const int at = form.PDraftMyFirmAccFilterCB->findData(71);
        ASSERT_GE(at, 0);
        form.PDraftMyFirmAccFilterCB->setCurrentIndex(at);
        form.Select();
        // Three and not four: order 809 is on the same account but already exported.
        ASSERT_EQ(form.BatchCount(), 3);
        ASSERT_TRUE(form.ExportBtn->isEnabled());
        form.ExportBtn->click();
    }

    core::SettingsList settings;
};

} // namespace

TEST_F(ExportBatchTest, TheBatchIsExportedAndFlagged)
{
    purchase::TPrintExportForm form;
    runBatch(form);
    QFile file(QDir(folder()).filePath(QStringLiteral("pd.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Each order ends in a line break, so the empty part after the last one is dropped. The lines
    // are sorted because the test does not require any order in the file.
    QStringList lines = platform::DecodeText(file.readAll(), platform::CodePage::Ansi).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    lines.sort();
    // The sums are stored with one decimal and written with two: 100.5 becomes 100.50.
    EXPECT_EQ(lines, (QStringList{"1;100.50", "2;200.50", "3;300.50"}));
    EXPECT_EQ(exported(), (QStringList{"801", "802", "803", "809"}));
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Експорт виконаний успішно!"));
    // Once flagged, the orders no longer belong to the batch the form shows.
    EXPECT_EQ(form.BatchCount(), 0);
}

TEST_F(ExportBatchTest, ARefusedExportFlagsNothing)
{
    // Makes P_NOTES a required field of the profile. SetUp gives the orders no notes, so the
    // export is refused after the button is pressed, with the batch itself selected as usual.
    exec(QStringLiteral("INSERT INTO EXP_CHECK (EXPC_KEY_ID, EXPC_EXP_ID, EXPC_FIELD, EXPC_COND) VALUES (1, 500, '_P_NOTES_', -1)"));
    purchase::TPrintExportForm form;
    runBatch(form);
    EXPECT_EQ(exported(), QStringList{"809"});
    ASSERT_FALSE(messages->texts().isEmpty());
    EXPECT_TRUE(messages->texts().last().startsWith(QStringLiteral("Не всі поля заповнені")));
    EXPECT_FALSE(messages->texts().contains(QStringLiteral("Експорт виконаний успішно!")));
    EXPECT_FALSE(QFile::exists(QDir(folder()).filePath(QStringLiteral("pd.txt"))));
}

// The bank refuses an order whose IBAN fails its check digits, however it was saved: the
// export names each such order and account, writes no file and flags nothing; mended, the
// batch goes.
TEST_F(ExportBatchTest, AnOrderWhoseIbanFailsItsCheckDigitsNeverReachesTheBankFile)
{
    // The two accounts differ only in the digits after "UA", 65 and 38, so nothing but the check
    // digits can tell them apart.
    const QString wrong = QStringLiteral("UA653005280000026007000123457");
    const QString right = QStringLiteral("UA383005280000026007000123457");
    // All orders first get valid accounts on both sides. Then order 2 gets a wrong recipient and
    // order 3 a wrong payer, so each side is tested alone and order 1 stays right.
    exec(QStringLiteral("UPDATE PDRAFT SET P_F_ACCOUNT='%1', P_MF_ACCOUNT='UA213223130000026007233566001'").arg(right));
    exec(QStringLiteral("UPDATE PDRAFT SET P_F_ACCOUNT='%1' WHERE P_KEY_ID=802").arg(wrong));
    exec(QStringLiteral("UPDATE PDRAFT SET P_MF_ACCOUNT='UA1' WHERE P_KEY_ID=803"));
    {
        purchase::TPrintExportForm form;
        runBatch(form);
        ASSERT_FALSE(messages->texts().isEmpty());
        const QString told = messages->texts().last();
        EXPECT_TRUE(told.contains(QStringLiteral("доручення № 2 від 05.03.2024: рахунок одержувача ") + wrong))
            << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("доручення № 3 від 05.03.2024: рахунок платника UA1"))) << told.toStdString();
        // The space after the number belongs to the search, so only number 1 itself would match
        // and not one that begins with 1.
        EXPECT_FALSE(told.contains(QStringLiteral("№ 1 "))) << "a right order is not named";
        EXPECT_TRUE(told.contains(QStringLiteral("банк не прийме"))) << told.toStdString();
        EXPECT_FALSE(messages->texts().contains(QStringLiteral("Експорт виконаний успішно!")));
        EXPECT_FALSE(QFile::exists(QDir(folder()).filePath(QStringLiteral("pd.txt"))));
        EXPECT_EQ(exported(), QStringList{"809"});
        // The refused orders stay in the batch, ready to be exported again once mended.
        EXPECT_EQ(form.BatchCount(), 3);
    }
    exec(QStringLiteral("UPDATE PDRAFT SET P_F_ACCOUNT='%1', P_MF_ACCOUNT='UA213223130000026007233566001'").arg(right));
    // The refusal is cleared away, so the last message below can only come from the second run.
    messages->clear();
    purchase::TPrintExportForm form;
    runBatch(form);
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(QStringLiteral("pd.txt"))));
    EXPECT_EQ(exported(), (QStringList{"801", "802", "803", "809"}));
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Експорт виконаний успішно!"));
}

// The bank's file carries each order's sum as typed and stored: in hryvnias with two
// decimals, and in kopecks under the multiplier 100; a sum made of two typed amounts too.
TEST_F(ExportBatchTest, TheBankFileCarriesEachSumAsTyped)
{
    exec(QStringLiteral("DELETE FROM PDRAFT"));
    // The typed amounts of two decimals at most, and long ones of fifteen digits.
    QList<std::pair<QString, double>> sums;
    // The stored form uses a point. An amount without one passes, and so does one with up to two
    // digits after it; longer fractions could not appear unchanged in a file of two decimals.
    for (const testsupport::TypedNumber& n : testsupport::TypedNumbers())
        if (!n.held.contains(u'.') || n.held.section(u'.', 1).size() <= 2) sums.append({n.typed, n.stored});
    // The two long amounts have thirteen digits before the comma and two after. Fifteen
    // significant digits is the most a double is sure to give back unchanged.
    sums += {{QStringLiteral("1234,56"), 1234.56},
             {QStringLiteral("9999999999999,99"), 9999999999999.99},
             {QStringLiteral("1234567890123,45"), 1234567890123.45}};
    QStringList hryvnias, kopecks;
    for (int k = 0; k < sums.size(); ++k) {
        td1->RunWrite([&] {
            // The sum is handed over as a number and not inside an SQL text, so no formatting can
            // round it on the way to the table.
            td1->InsertRecord(QStringLiteral("PDRAFT"),
                              {QStringLiteral("P_KEY_ID"), QStringLiteral("P_F_ID"), QStringLiteral("P_MF_ID"),
                               QStringLiteral("P_MF_ACC_ID"), QStringLiteral("P_NUMBER"), QStringLiteral("P_DDATE"),
                               QStringLiteral("P_TOTAL"), QStringLiteral("P_IS_DELETED"), QStringLiteral("P_IS_TEMPLATE"),
                               QStringLiteral("P_IS_PRINTED"), QStringLiteral("P_IS_EXPORTED")},
                              {900 + k, 1, 11, 71, QStringLiteral("%1").arg(k + 1, 2, 10, QLatin1Char('0')),
                               QDateTime(QDate(2024, 3, 5), QTime(0, 0)), sums[k].second, 0, 0, 0, 0},
                              false);
        });
        // The typed amount with two decimals, and the same in kopecks.
        QString text = sums[k].first.contains(u'+') ? QStringLiteral("0,30") : sums[k].first;
        if (!text.contains(u',')) text += QStringLiteral(",00");
        while (text.section(u',', 1).size() < 2) text += u'0';
        // Numbers have two digits, "01", "02" and so on, so sorting the lines as text keeps them
        // in the order in which they are built here, up to 99 orders.
        hryvnias << QStringLiteral("%1;%2").arg(k + 1, 2, 10, QLatin1Char('0')).arg(QString(text).replace(u',', u'.'));
        // Without the comma, "0,30" is "030", and the leading zeros go: "30". One digit is always
        // left, so "0,00" ends as "0".
        QString cents = QString(text).remove(u',');
        while (cents.size() > 1 && cents.startsWith(u'0')) cents.remove(0, 1);
        kopecks << QStringLiteral("%1;%2").arg(k + 1, 2, 10, QLatin1Char('0')).arg(cents);
    }
    for (const auto& [multiplier, expected] : {std::pair{QStringLiteral("1"), hryvnias}, std::pair{QStringLiteral("100"), kopecks}}) {
        SCOPED_TRACE(multiplier.toStdString());
        // The first pass flags every order, and without this reset the second would find an empty
        // batch.
        exec(QStringLiteral("UPDATE PDRAFT SET P_IS_EXPORTED=0"));
        exec(QStringLiteral("UPDATE EXP_CONF SET EXP_F_SUM_MULT=%1 WHERE EXP_KEY_ID=500").arg(multiplier));
        purchase::TPrintExportForm form;
        // runBatch is not used, because it insists on a batch of three.
        form.OpenBatch(nullptr, QString(), 0, QStringLiteral("900"), settings, false);
        form.PDraftMyFirmAccFilterCB->setCurrentIndex(form.PDraftMyFirmAccFilterCB->findData(71));
        form.Select();
        ASSERT_EQ(form.BatchCount(), sums.size());
        form.ExportBtn->click();
        const QString path = QDir(folder()).filePath(QStringLiteral("pd.txt"));
        testsupport::KeepTestOutput(path, QStringLiteral("payment-orders-typed-sums-x%1.txt").arg(multiplier));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList lines =
            platform::DecodeText(file.readAll(), platform::CodePage::Ansi).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        lines.sort();
        EXPECT_EQ(lines, expected);
    }
}

// A layout naming fields whose names begin with another's ("_P_TOTAL_" and "_P_TOTAL_WRD_",
// "_P_TOTAL_NET_") gets each field whole, in any order and side by side; a value holding
// what looks like a placeholder is written as it stands, and a name of no field stays.
TEST_F(ExportBatchTest, EachPlaceholderOfTheBankFileIsReplacedWhole)
{
    // The purpose of order 1 contains the text of a real placeholder. If replaced values were
    // searched again, "_P_NUMBER_" in it would turn into "1".
    exec(QStringLiteral("UPDATE PDRAFT SET P_TOTAL=0.01, P_TOTAL_NET=0.01, P_TOTAL_WRD='Нуль гривень 01 копійка', "
                        "P_USAGEALL='Оплата за _P_NUMBER_' WHERE P_KEY_ID=801"));
    exec(QStringLiteral("UPDATE PDRAFT SET P_TOTAL=1000001.01, P_TOTAL_NET=833334.18, "
                        "P_TOTAL_WRD='Один мільйон одна гривня 01 копійка', P_USAGEALL='Рах. 5' WHERE P_KEY_ID=802"));
    // A sum without decimals and an empty purpose: the first must come out as 300.00, the second
    // as nothing between its separators.
    exec(QStringLiteral("UPDATE PDRAFT SET P_TOTAL=300, P_TOTAL_NET=250, P_TOTAL_WRD='Триста гривень 00 копійок', "
                        "P_USAGEALL='' WHERE P_KEY_ID=803"));
    // In the layout without separators, order 2 gives "2", "1000001.01" and "833334.18" run
    // together as 21000001.01833334.18. In the next one "_P_TOTAL" lacks its closing underscore,
    // so it is plain text and is expected unchanged.
    const struct {
        const char* layout;
        QStringList lines;   // the orders 801, 802, 803 sorted
    } cases[] = {
        {"_P_NUMBER_|_P_TOTAL_|_P_TOTAL_WRD_",
         {"1|0.01|Нуль гривень 01 копійка", "2|1000001.01|Один мільйон одна гривня 01 копійка",
          "3|300.00|Триста гривень 00 копійок"}},
        {"_P_NUMBER_|_P_TOTAL_WRD_|_P_TOTAL_NET_|_P_TOTAL_",
         {"1|Нуль гривень 01 копійка|0.01|0.01", "2|Один мільйон одна гривня 01 копійка|833334.18|1000001.01",
          "3|Триста гривень 00 копійок|250.00|300.00"}},
        {"_P_NUMBER__P_TOTAL__P_TOTAL_NET_", {"10.010.01", "21000001.01833334.18", "3300.00250.00"}},
        {"_P_NUMBER_;_P_USAGEALL_;_P_UNKNOWN_;_P_TOTAL",
         {"1;Оплата за _P_NUMBER_;_P_UNKNOWN_;_P_TOTAL", "2;Рах. 5;_P_UNKNOWN_;_P_TOTAL", "3;;_P_UNKNOWN_;_P_TOTAL"}},
        // Text glued to a placeholder stays text.
        {"_P_NUMBER_-_P_TOTAL_грн", {"1-0.01грн", "2-1000001.01грн", "3-300.00грн"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        // Order 809 keeps its flag; otherwise the batch would have four orders and runBatch would
        // fail.
        exec(QStringLiteral("UPDATE PDRAFT SET P_IS_EXPORTED=0 WHERE P_KEY_ID<809"));
        // Row 501 is the profile's only text row, so its layout makes up the whole line.
        exec(QStringLiteral("UPDATE EXP_TEXT SET EXPT_TEXT='%1' WHERE EXPT_KEY_ID=501").arg(QString::fromUtf8(c.layout)));
        purchase::TPrintExportForm form;
        runBatch(form);
        const QString path = QDir(folder()).filePath(QStringLiteral("pd.txt"));
        testsupport::KeepTestOutput(path, QStringLiteral("payment-orders-total-and-words-%1.txt").arg(++n));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList lines =
            platform::DecodeText(file.readAll(), platform::CodePage::Ansi).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        lines.sort();
        EXPECT_EQ(lines, c.lines);
    }
}
