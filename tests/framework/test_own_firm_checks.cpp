// TD2's own-firm checks and shared lookups over a real database: readiness for a new
// document (also with no own firm at all), accounts, tax values and the responsible user.
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

namespace {

// The break inside the text is LF then CR, not the usual CR LF. The tests compare the whole
// string, so that order has to stay.
const QString kFillIn = QStringLiteral("Для початку роботи з програмою заповніть\n\rдовідник \"Наша фірма\" та читайте Довідку !");

class OwnFirmChecksTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // D1 is a plain pointer borrowed from td1, so it is set only after the base SetUp has run.
        D1 = td1.get();
        td1->RunWrite([&] { testsupport::AddPeriodsAndOwnFirms(*td1); });
    }
    void TearDown() override
    {
        // Cleared before the base class tears the session down, so that D1 does not outlive what
        // td1 owns.
        D1 = nullptr;
        SessionTest::TearDown();
    }
    void exec(const QString& sql) { td1->ExecSqlParams(sql, {}, {}, true); }
    // Touches only the row with the given key, which lets a test leave 102 incomplete next to a
    // completed 101. It does not change M_LOCKED.
    void completeFirm(int key)
    {
        exec(QStringLiteral("UPDATE MY_FIRM SET M_LNAME='ТОВ Альфа', M_CODE='12345678', M_VAT_VAL=20, M_NR_VAL=0.5, "
                            "M_VAT_RATE='+' WHERE M_KEY_ID=%1")
                 .arg(key));
    }
    // An empty firm leaves M_KEY_ID out of the list instead of storing an empty value; the tests
    // use this to settle on a firm from the period alone. User 7 is in every list and becomes the
    // fallback that SetResponsibleUser picks up.
    core::SettingsList settingsOf(const QString& period, const QString& firm)
    {
        core::SettingsList s;
        s.setValue(QStringLiteral("PD_KEY_ID"), period);
        if (!firm.isEmpty()) s.setValue(QStringLiteral("M_KEY_ID"), firm);
        s.setValue(QStringLiteral("U_KEY_ID"), QStringLiteral("7"));
        return s;
    }
};

} // namespace

TEST_F(OwnFirmChecksTest, ReadinessNeedsTheFirmsFieldsAndNoLock)
{
    // Without a code: the request to fill in the directory; the lock is then not looked at.
    exec(QStringLiteral("UPDATE MY_FIRM SET M_LOCKED=-1 WHERE M_KEY_ID=101"));
    EXPECT_FALSE(TD2::CheckMyFirmReady(settingsOf(QStringLiteral("1"), QStringLiteral("101"))));
    EXPECT_EQ(messages->texts(), QStringList{kFillIn});
    messages->clear();

    // The lock of -1 set above is still in place, so with the fields filled the same call now gets
    // as far as the lock and gives a different message.
    completeFirm(101);
    EXPECT_FALSE(TD2::CheckMyFirmReady(settingsOf(QStringLiteral("1"), QStringLiteral("101"))));
    // The quoted name differs from the M_LNAME that completeFirm has just written, so the message
    // does not use that column.
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Для 'Альфа-25' заборонено створювати нові документи!")});
    messages->clear();

    exec(QStringLiteral("UPDATE MY_FIRM SET M_LOCKED=0 WHERE M_KEY_ID=101"));
    EXPECT_TRUE(TD2::CheckMyFirmReady(settingsOf(QStringLiteral("1"), QStringLiteral("101"))));
    // Without an own firm in the settings the period's first one is checked.
    EXPECT_TRUE(TD2::CheckMyFirmReady(settingsOf(QStringLiteral("1"), QString())));
    EXPECT_TRUE(messages->texts().isEmpty());
}

TEST_F(OwnFirmChecksTest, NoOwnFirmAtAllIsNotReadyAndSaysSo)
{
    // A period without own firms and settings naming none: no conversion error, a clear no.
    td1->RunWrite([&] {
        td1->InsertRecord(QStringLiteral("PERIOD"), {QStringLiteral("PD_KEY_ID"), QStringLiteral("PD_SNAME")},
                          {3, QStringLiteral("2027")}, false);
    });
    EXPECT_FALSE(TD2::CheckMyFirmReady(settingsOf(QStringLiteral("3"), QString())));
    EXPECT_EQ(messages->texts(), QStringList{kFillIn});
}

TEST_F(OwnFirmChecksTest, AccountsTaxValuesAndResponsibleUser)
{
    completeFirm(101);
    EXPECT_DOUBLE_EQ(TD2::MyFirmVatVal(101), 20);
    EXPECT_DOUBLE_EQ(TD2::MyFirmNrVal(101), 0.5);
    // Firm 102 was never completed, and its VAT value reads as 0.
    EXPECT_DOUBLE_EQ(TD2::MyFirmVatVal(102), 0);
    QString rate;
    TD2::MyFirmVatRate(101, rate);
    EXPECT_EQ(rate, QStringLiteral("+"));

    // No account: 0 after the message; two accounts without a main one: the first.
    EXPECT_EQ(TD2::GetMyFirmMainBank(101), 0);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Введіть дані про банк для 'Альфа-25'")});
    // Key 502 is inserted before 501, so the expected 501 shows that the first account is the one
    // with the lowest key, not the earliest inserted.
    exec(QStringLiteral("INSERT INTO MY_FIRM_BANK (MFB_KEY_ID, MFB_MF_ID, MFB_MAIN_BANK) VALUES (502, 101, 0)"));
    exec(QStringLiteral("INSERT INTO MY_FIRM_BANK (MFB_KEY_ID, MFB_MF_ID, MFB_MAIN_BANK) VALUES (501, 101, 0)"));
    EXPECT_EQ(TD2::GetMyFirmMainBank(101), 501);
    // The flag -1 marks the main account; 503 wins over the lower keys 501 and 502.
    exec(QStringLiteral("INSERT INTO MY_FIRM_BANK (MFB_KEY_ID, MFB_MF_ID, MFB_MAIN_BANK) VALUES (503, 101, -1)"));
    EXPECT_EQ(TD2::GetMyFirmMainBank(101), 503);

    exec(QStringLiteral("INSERT INTO FIRM (F_KEY_ID, F_SNAME, F_MASTER_USER) VALUES (77, 'Клієнт', 0)"));
    exec(QStringLiteral("INSERT INTO FIRM (F_KEY_ID, F_SNAME, F_MASTER_USER) VALUES (78, 'Партнер', 9)"));
    exec(QStringLiteral("INSERT INTO FIRM_BANK (FB_KEY_ID, FB_F_ID, FB_MAIN_BANK) VALUES (601, 77, 0)"));
    // A counterparty's lookup has no fallback to the first account: 601 exists but is not flagged,
    // so the result is 0 until 602 arrives with -1.
    EXPECT_EQ(TD2::GetFirmMainBank(77), 0);
    exec(QStringLiteral("INSERT INTO FIRM_BANK (FB_KEY_ID, FB_F_ID, FB_MAIN_BANK) VALUES (602, 77, -1)"));
    EXPECT_EQ(TD2::GetFirmMainBank(77), 602);

    data::MemDataSet doc;
    doc.setFieldDefs({{QStringLiteral("S_MASTER_USER"), data::FieldKind::Integer}});
    doc.createDataSet();
    // Firm 77 has F_MASTER_USER 0, so the user comes from U_KEY_ID in the settings, which is 7.
    TD2::SetResponsibleUser(77, settingsOf(QStringLiteral("1"), QStringLiteral("101")), &doc, QStringLiteral("S_MASTER_USER"));
    EXPECT_EQ(doc.asInteger(QStringLiteral("S_MASTER_USER")), 7);
    // Firm 78 names user 9, which takes precedence over the settings and also replaces the 7 left
    // in the field by the previous call.
    TD2::SetResponsibleUser(78, settingsOf(QStringLiteral("1"), QStringLiteral("101")), &doc, QStringLiteral("S_MASTER_USER"));
    EXPECT_EQ(doc.asInteger(QStringLiteral("S_MASTER_USER")), 9);
}
