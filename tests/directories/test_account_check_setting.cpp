// A bank account is checked against its MFO only while the period settings check accounts
// ("Перевіряти рахунки") and question a wrong one: the counterparty's account editor and
// the own firm's account editor ask, or do not, alike.
#include "DirectoryFixture.h"

#include "core/settings/SettingsList.h"
#include "directories/firms/FirmRowForms.h"
#include "directories/ownfirms/MyFirmForm.h"
#include "platform/data/MemDataSet.h"

#include <gtest/gtest.h>

namespace {

// Supplies the counterparty editor with a dataset holding a single posted account row. The own
// firm's editor works on the dataset of its own card instead, so the test fills that one by hand
// with the same MFO and account, which keeps the two halves comparable.
class AccountCheckSettingTest : public testsupport::DirectoryTest {
protected:
    // An account whose check digit does not fit its MFO.
    static void wrongAccount(data::MemDataSet& ds, const QString& prefix)
    {
        // The prefix selects the table's columns, so "FB_" gives FB_MFO and FB_ACCOUNT. Only those
        // two are filled; the bank, name and currency stay unset.
        ds.setFieldDefs({{prefix + QStringLiteral("MFO"), data::FieldKind::String, 20},
                         {prefix + QStringLiteral("BANK"), data::FieldKind::String, 250},
                         {prefix + QStringLiteral("ACCOUNT"), data::FieldKind::String, 50},
                         {prefix + QStringLiteral("SNAME"), data::FieldKind::String, 250},
                         {prefix + QStringLiteral("CURRENCY"), data::FieldKind::String, 20}});
        ds.createDataSet();
        ds.append();
        ds.setValue(prefix + QStringLiteral("MFO"), QStringLiteral("300001"));
        ds.setValue(prefix + QStringLiteral("ACCOUNT"), QStringLiteral("26001234567891"));
        ds.post();
    }
};

TEST_F(AccountCheckSettingTest, AccountsAreQuestionedOnlyWhileTheyAreChecked)
{
    const QString question = QStringLiteral("Ви ввели невірний розрахунковий рахунок (або МФО)! Повернутись для виправлення?");
    // All four combinations of the two settings. The question is expected only when both are "-1";
    // switching off either one is enough to silence it.
    const struct {
        const char* check;    // "Настройки: перевіряти рахунки"
        const char* refuse;   // "Настройки: забороняти невірні рахунки"
        bool asked;
    } cases[] = {{"-1", "-1", true}, {"0", "-1", false}, {"-1", "0", false}, {"0", "0", false}};
    for (const auto& c : cases) {
        // Set before the forms are built, and the forms are built anew for each case, so none
        // carries over settings from the case before.
        settings.setValue(QStringLiteral("Настройки: перевіряти рахунки"), QString::fromLatin1(c.check));
        settings.setValue(QStringLiteral("Настройки: забороняти невірні рахунки"), QString::fromLatin1(c.refuse));
        // An empty list demands silence: any message at all fails the case, not just this
        // question.
        const QStringList expected = c.asked ? QStringList{question} : QStringList();

        // Declared before the form that points to it, so it is destroyed after the form.
        data::MemDataSet firmAccounts;
        wrongAccount(firmAccounts, QStringLiteral("FB_"));
        TFirmAccountForm firmForm;
        firmForm.BindToFirmCard(&firmAccounts, settings);
        // Clearing here leaves only what CheckAccount says in the list compared below. The answer
        // No declines the offer to go back and correct the account.
        messages->clear();
        messages->answer(core::mrNo);
        firmForm.CheckAccount();
        EXPECT_EQ(messages->texts(), expected) << "firm " << c.check << " " << c.refuse;

        TMyFirmForm ownFirm;
        ownFirm.OpenMyFirm(nullptr, 0, settings);
        ownFirm.InitMyFirm(true, 1);
        // A reference into the card's own dataset, so ownFirm has to outlive ownForm; the order of
        // declaration sees to that.
        data::MemDataSet& ownAccounts = *ownFirm.Accounts();
        ownAccounts.append();
        ownAccounts.setValue(QStringLiteral("MFB_MFO"), QStringLiteral("300001"));
        ownAccounts.setValue(QStringLiteral("MFB_ACCOUNT"), QStringLiteral("26001234567891"));
        ownAccounts.post();
        TMyFirmAccountForm ownForm;
        ownForm.OpenAccount(&ownAccounts, settings);
        // Cleared again so that the first editor's question is not counted for the second.
        messages->clear();
        ownForm.CheckAccount();
        EXPECT_EQ(messages->texts(), expected) << "own firm " << c.check << " " << c.refuse;
    }
}

} // namespace
