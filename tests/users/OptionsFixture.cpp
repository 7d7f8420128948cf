/*
 * Gives tests of the options window their common steps: opening it with newly loaded settings,
 * clicking its buttons by object name, and reading or writing the INI_TBL rows behind it. The
 * helpers share the base fixture's td1 and work on period 1. Those that read commit its read
 * transaction first, so a check does not go on in the transaction state left by earlier reads.
 */
#include "OptionsFixture.h"

#include "core/session/ModalRun.h"
#include "core/settings/IniIBQuery.h"
#include "core/settings/SettingsList.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "users/Registration.h"
#include "users/settings/OptionsForm.h"

#include <QAbstractButton>

namespace testsupport {

void OptionsTest::SetUp()
{
    // The base fixture comes first, then the registration of the users windows.
    GoodsTest::SetUp();
    users::RegisterUsers();
}

void OptionsTest::TearDown() { GoodsTest::TearDown(); }

core::SettingsList OptionsTest::freshSettings()
{
    core::SettingsList list;
    td1->ReadTransaction().commitRetaining();
    td1->LoadSettings(1, 101, list, 7);
    return list;
}

std::unique_ptr<TOptionsForm> OptionsTest::openOptions()
{
    auto form = std::make_unique<TOptionsForm>();
    // The settings are loaded again for each window, so one opened after a save starts from the
    // stored values.
    form->OpenOptions(QStringLiteral("Настройки (період): 1"), QStringLiteral("Настройки (період)"), freshSettings());
    return form;
}

void OptionsTest::click(TOptionsForm& form, const QString& button)
{
    auto* b = form.findChild<QAbstractButton*>(button);
    // ASSERT_NE leaves only this helper, so after a missing button the calling test goes on with
    // the failure recorded.
    ASSERT_NE(b, nullptr) << button.toStdString();
    b->click();
}

QStringList OptionsTest::iniRow(const QString& key)
{
    td1->ReadTransaction().commitRetaining();
    auto q = td1->NewQuery();
    q->setSql(QStringLiteral("SELECT INI_SECTION, INI_VAL_INTEGER, INI_VAL_NUMERIC, INI_VAL_DDATE, INI_VAL_STRING "
                             "FROM INI_TBL WHERE INI_PERIOD_ID=1 AND INI_NAME=:N"));
    q->setParam(QStringLiteral("N"), key);
    q->open();
    QStringList row;
    // An empty list means no row. A found row gives five entries in the order of the SELECT, with
    // a null QString for a NULL column and the date as "31.12.2024".
    if (q->eof()) return row;
    for (int i = 0; i < 5; ++i) {
        if (q->field(i).isNull()) row << QString();
        else if (i == 3) row << q->field(i).asDateTime().date().toString(QStringLiteral("dd.MM.yyyy"));
        else row << q->field(i).asString();
    }
    q->next();
    // A duplicate row fails the test, but the first one is still returned.
    EXPECT_TRUE(q->eof()) << "more than one row of " << key.toStdString();
    return row;
}

void OptionsTest::storeText(const QString& section, const QString& key, const QString& value)
{
    // The stores are created only when missing; the period is set on every call, before the write.
    if (!td1->PeriodIni()) td1->CreateSettingsStores();
    td1->PeriodIni()->PeriodIdValue = 1;
    td1->PeriodIni()->WriteString(section, key, value);
}

int OptionsTest::iniRows(const QString& where)
{
    td1->ReadTransaction().commitRetaining();
    return count(QStringLiteral("INI_TBL"), where);
}

} // namespace testsupport
