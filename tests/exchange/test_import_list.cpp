// The list of import profiles: running a profile from it, the actions that wait for the
// profile editor and the journal, and copying the profiles of another period.
#include "DirectoryFixture.h"

#include "exchange/import/ListSvcImportDSForm.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/db/Database.h"
#include "platform/db/Transaction.h"
#include "support/UiDriver.h"

#include <QAction>
#include "platform/db/Query.h"
#include <QDir>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

using testsupport::findAction;

namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

class ImportListTest : public testsupport::DirectoryTest {
protected:
    void exec(const QString& sql)
    {
        td1->RunWrite([&] { td1->Database().executeImmediate(td1->WriteTransaction(), sql); });
    }
    // A firm profile of the period reading one name a line from the test's folder.
    void addProfile(int key, int period, const QString& name)
    {
        exec(QStringLiteral("INSERT INTO IMP_CONF (IMP_KEY_ID, IMP_SNAME, IMP_PERIOD_ID, IMP_MF_ID, IMP_TYPE, "
                            "IMP_MASTER_DOC, IMP_M_NEW, IMP_M_UPDATE_FULL, IMP_M_UPDATE_MAIN, IMP_F_SUM_SEP, "
                            "IMP_F_SUM_MULT, IMP_F_CODEPAGE, IMP_F_DATE_FORMAT, IMP_F_DATE_SEP, IMP_R_READ_FILE, "
                            "IMP_R_READ_FTP, IMP_R_READ_EMAIL, IMP_R_PATH, IMP_R_FILENAME) VALUES (%1, '%2', %3, 101, 0, "
                            "'FIRM', -1, -1, 0, ',', 1, 'Win', 'dd/mm/yyyy', '.', -1, 0, 0, '%4/', '\"*.txt\"')")
                 .arg(key)
                 .arg(name)
                 .arg(period)
                 .arg(m_dir.path()));
        exec(QStringLiteral("INSERT INTO IMP_TEXT (IMPT_KEY_ID, IMPT_MASTER_ID, IMPT_INDEX, IMPT_TYPE, IMPT_END_CHAR, "
                            "IMPT_SOURCE_ID, IMPT_TEXT) VALUES (%1, %2, 0, 0, ASCII_CHAR(13) || ASCII_CHAR(10), 0, "
                            "'_F_SNAME_')")
                 .arg(key * 10)
                 .arg(key));
    }
    std::unique_ptr<TListSvcImportDSForm> openList(int period)
    {
        auto list = std::make_unique<TListSvcImportDSForm>();
        list->OpenList(QStringLiteral("Імпорт: 1"), U("Імпорт - настройки"), {U("IMP_PERIOD_ID")}, {QString::number(period)},
                       {}, {}, settings);
        list->UpdateActions();
        return list;
    }
    QTemporaryDir m_dir;
};

TEST_F(ImportListTest, DoubleClickRunsTheProfileAndTheEditorActionsSayWhyTheyWait)
{
    TD1::SetExportDialog([](const TD1::ExportRequest&) { return 0; });
    struct Unregister {
        ~Unregister() { TD1::SetExportDialog({}); }
    } unregister;
    addProfile(90001, 1, U("Фірми"));
    QFile file(m_dir.filePath(U("f.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\xD2\xCE\xC2 \xCC\xF0\xB3\xFF\r\n"));   // "ТОВ Мрія" in CP1251
    file.close();
    auto list = openList(1);
    QAction* execute = findAction(list.get(), U("ExecuteAction"));
    ASSERT_TRUE(execute);
    EXPECT_TRUE(execute->isEnabled());
    for (const char* name : {"NewAction", "CopyAction", "OpenAction", "LogAction"}) {
        QAction* a = findAction(list.get(), U(name));
        ASSERT_TRUE(a) << name;
        EXPECT_FALSE(a->isEnabled()) << name;
        EXPECT_TRUE(a->toolTip().contains(U("у цій версії програми"))) << name;
    }
    EXPECT_TRUE(findAction(list.get(), U("ExportAction"))->isEnabled());
    QTableView* grid = list->Panel()->Grid();
    ASSERT_TRUE(grid);
    Q_EMIT grid->doubleClicked(grid->model()->index(0, 1));
    EXPECT_EQ(messages->texts(), QStringList{U("Імпорт виконано успішно")});
    EXPECT_EQ(count(U("FIRM"), U("F_SNAME='ТОВ Мрія'")), 1);
    EXPECT_FALSE(QFile::exists(m_dir.filePath(U("f.txt"))));
    // A failing run shows the engine's text after the list's words.
    messages->clear();
    exec(U("UPDATE IMP_CONF SET IMP_MASTER_DOC='TOVAR' WHERE IMP_KEY_ID=90001"));
    execute->trigger();
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().startsWith(U("При імпорті виникли помилки!\r\nІмпорт записів виду «TOVAR»")))
        << messages->texts().first().toStdString();
    // A period without profiles: nothing to run or export.
    auto empty = openList(2);
    EXPECT_FALSE(findAction(empty.get(), U("ExecuteAction"))->isEnabled());
    EXPECT_FALSE(findAction(empty.get(), U("ExportAction"))->isEnabled());
}

TEST_F(ImportListTest, ProfilesOfAnotherPeriodAreCopiedWithTheirLayouts)
{
    addProfile(90001, 2, U("Перша"));
    addProfile(90002, 2, U("Друга"));
    EXPECT_EQ(TListSvcImportDSForm::CopyProfiles(2, 1), 2);
    EXPECT_EQ(count(U("IMP_CONF"), U("IMP_PERIOD_ID=1 AND IMP_SNAME IN ('Перша', 'Друга') AND IMP_MF_ID=101")), 2);
    EXPECT_EQ(count(U("IMP_CONF"), U("IMP_PERIOD_ID=2")), 2);
    EXPECT_EQ(count(U("IMP_TEXT"), U("IMPT_MASTER_ID IN (SELECT IMP_KEY_ID FROM IMP_CONF WHERE IMP_PERIOD_ID=1) AND "
                                     "IMPT_TEXT='_F_SNAME_'")),
              2);
    EXPECT_EQ(count(U("IMP_TEXT"), U("IMPT_MASTER_ID IN (90001, 90002)")), 2);
    auto list = openList(1);
    EXPECT_TRUE(findAction(list.get(), U("ExecuteAction"))->isEnabled());
}

} // namespace
