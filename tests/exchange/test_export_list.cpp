// The list of export profiles: running a profile on the documents its filters choose, the
// editor behind a double click and "Нова", deleting several profiles, copying another
// period's profiles and the own firm of a profile's filter.
#include "ExportFixture.h"

#include "core/data/TableDict.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "exchange/export/DocExportOptionsForm.h"
#include "exchange/export/ListSvcExportDSForm.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/QueryListModel.h"
#include "framework/pickers/SelectOneForm.h"
#include "platform/db/Query.h"
#include "support/TestOutput.h"
#include "support/UiDriver.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>
#include <QMenu>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QTableView>

#include <gtest/gtest.h>

using exchange::TListSvcExportDSForm;
using testsupport::findAction;

namespace {

QString eU(const char* text) { return QString::fromUtf8(text); }

class ExportListTest : public testsupport::ExportFixture {
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        grantAll();
        settings.setValue(eU("PD_KEY_ID"), eU("1"));
        exec("INSERT INTO PERIOD (PD_KEY_ID) VALUES (2)");
    }
    void TearDown() override
    {
        core::setModalRunner({});
        ExportFixture::TearDown();
    }
    std::unique_ptr<TListSvcExportDSForm> openList()
    {
        auto list = std::make_unique<TListSvcExportDSForm>();
        list->OpenList(eU("Експорт: 1"), eU("Експорт - настройки"), {eU("EXP_PERIOD_ID"), eU("FILTER_FEXP_MASTER_DOC")},
                       {eU("1"), eU("-1")}, {}, {}, settings);
        list->UpdateActions();
        return list;
    }
    static void standOn(TListSvcExportDSForm& list, int key)
    {
        ASSERT_TRUE(list.ListQuery()->locate(eU("EXP_KEY_ID"), key));
        list.Panel()->DataSetChanged();
        list.UpdateActions();
    }
    QStringList delivered() { return QDir(folder()).entryList(QDir::Files); }
    core::SettingsList settings;
};

TEST_F(ExportListTest, RunExportsTheDocumentsTheProfileFiltersChoose)
{
    addContract(46, eU("46"), 1, QString(), false);
    addContract(47, eU("47"), 2, QString(), false);
    exec("UPDATE DOG SET D_STATE=5 WHERE D_KEY_ID IN (46, 47)");
    const int chosen = addTextProfile(eU("stan.txt"));
    setProfile(chosen, eU("EXP_DOC_STATE_ID"), eU("5"));
    setProfile(chosen, eU("EXP_DOC_MY_FIRM_ID"), eU("11"));
    const int none = addTextProfile(eU("none.txt"));
    setProfile(none, eU("EXP_DOC_STATE_ID"), eU("99"));
    const int tax = addTextProfile(eU("nalog.txt"));
    setProfile(tax, eU("EXP_MASTER_DOC"), eU("'NALOG'"));
    auto list = openList();

    // The own firm of the profile's filter is shown.
    standOn(*list, chosen);
    EXPECT_EQ(list->ListQuery()->field(eU("M_SNAME")).asString(), eU("Наша фірма"));
    QAction* execute = findAction(list.get(), eU("ExecuteAction"));
    ASSERT_TRUE(execute && execute->isEnabled());
    execute->trigger();
    EXPECT_EQ(messages->texts(), QStringList{eU("Експорт виконано успішно")});
    QFile file(QDir(folder()).filePath(eU("stan.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("46") && bytes.contains("47")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains("45"));
    testsupport::KeepTestOutput(file.fileName(), eU("export-list/stan.txt"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IE_LOG_DOC JOIN IE_LOG_FILE ON IELD_LOG_FILE_ID=IELF_KEY_ID WHERE "
                                   "IELF_CONF_ID=%1 AND IELF_CONF_TABLE='EXP_CONF'")
                  .arg(chosen)),
              2);

    // Filters that match nothing: told, no file and no journal entry.
    messages->clear();
    standOn(*list, none);
    execute->trigger();
    EXPECT_EQ(messages->texts(), QStringList{eU("Немає жодного документу для експорту")});
    EXPECT_FALSE(delivered().contains(eU("none.txt")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IE_LOG_FILE WHERE IELF_CONF_ID=%1").arg(none)), 0);

    // Documents that cannot be listed: the statement's failure, not "no document".
    messages->clear();
    standOn(*list, tax);
    execute->trigger();
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_NE(messages->texts().first(), eU("Немає жодного документу для експорту"));
    EXPECT_FALSE(delivered().contains(eU("nalog.txt")));
}

TEST_F(ExportListTest, ADoubleClickOpensTheEditorAndNewAsksForTheTable)
{
    const int key = addTextProfile(eU("dbl.txt"));
    auto list = openList();
    // The list's own menu, as the main window shows it.
    EXPECT_EQ(list->WindowMenu()->title(), eU("Служба експорту"));
    standOn(*list, key);
    QStringList shown;
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* one = qobject_cast<TSelectOneForm*>(&dialog)) {
            QString items = one->PromptLabel()->text() + u':';
            for (QRadioButton* b : one->Buttons()) items += b->text() + u',';
            shown << items;
        } else {
            shown << QString::fromLatin1(dialog.metaObject()->className());
        }
        return int(QDialog::Rejected);
    });
    QTableView* grid = list->Panel()->Grid();
    Q_EMIT grid->doubleClicked(grid->model()->index(0, 1));
    EXPECT_EQ(shown, QStringList{eU("exchange::TDocExportOptionsForm")});
    EXPECT_TRUE(delivered().isEmpty());
    EXPECT_TRUE(messages->texts().isEmpty());

    shown.clear();
    findAction(list.get(), eU("NewAction"))->trigger();
    QString expected = eU("Виберіть таблицю:");
    for (const char* t : {"DOG", "SCHET", "PROEKT", "OFFER", "FORMA", "PDRAFT", "FIRM", "TOVAR"})
        expected += core::TableCaption(QString::fromLatin1(t)) + u',';
    EXPECT_EQ(shown, QStringList{expected});
}

TEST_F(ExportListTest, ThreeSelectedProfilesAreDeletedAfterOneQuestion)
{
    for (int i = 0; i < 3; ++i) addTextProfile(QStringLiteral("d%1.txt").arg(i));
    exec("INSERT INTO EXP_CHECK (EXPC_KEY_ID, EXPC_EXP_ID, EXPC_FIELD) VALUES (1, 1, '_D_NUMBER_')");
    auto list = openList();
    list->Panel()->SelectAllRows();
    list->UpdateActions();
    messages->answer(core::mrYes);
    findAction(list.get(), eU("DeleteAction"))->trigger();
    EXPECT_EQ(messages->texts().size(), 1) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(count(eU("SELECT COUNT(*) FROM EXP_CONF")), 0);
    EXPECT_EQ(count(eU("SELECT COUNT(*) FROM EXP_TEXT")), 0);
    EXPECT_EQ(count(eU("SELECT COUNT(*) FROM EXP_CHECK")), 0);
}

TEST_F(ExportListTest, AnotherPeriodsProfilesAreCopiedUnderTheCurrentPeriod)
{
    const int key = addTextProfile(eU("old.txt"));
    setProfile(key, eU("EXP_PERIOD_ID"), eU("2"));
    setProfile(key, eU("EXP_DOC_STATE_ID"), eU("5"));
    auto list = openList();
    EXPECT_EQ(list->CopyProfiles(2), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EXP_CONF WHERE EXP_PERIOD_ID=1 AND EXP_KEY_ID<>%1 AND "
                                   "EXP_MASTER_DOC='DOG' AND EXP_SNAME='Договори текстом %1' AND EXP_DOC_STATE_ID=5")
                      .arg(key)),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EXP_TEXT JOIN EXP_CONF ON EXPT_MASTER_ID=EXP_KEY_ID WHERE "
                                   "EXP_PERIOD_ID=1")),
              2);
    // The original stays as it was.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EXP_TEXT WHERE EXPT_MASTER_ID=%1").arg(key)), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EXP_CONF WHERE EXP_KEY_ID=%1 AND EXP_PERIOD_ID=2").arg(key)), 1);
}

// The list and the editor name the exported kind as the menu does; the profile keeps the
// table's code, by which the editor is opened on the kind's sources.
TEST_F(ExportListTest, TheExportedKindIsShownByItsNameAndKeptByItsCode)
{
    struct Kind {
        const char* code;
        const char* shown;
        const char* filter;
        int key = 0;
    };
    Kind kinds[] = {{"DOG", "Договори", "Фільтр на Договори"},
                    {"FIRM", "Фірми", "Фільтр на Фірми"},
                    {"PDRAFT", "Платіжні доручення", "Фільтр недоступний"}};
    for (Kind& k : kinds) {
        k.key = addTextProfile(QStringLiteral("%1.txt").arg(QString::fromLatin1(k.code)));
        setProfile(k.key, eU("EXP_MASTER_DOC"), QStringLiteral("'%1'").arg(QString::fromLatin1(k.code)));
    }
    auto list = openList();
    QueryListModel* model = list->Panel()->Model();
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.code);
        standOn(*list, k.key);
        const auto cell = [model](int row, const char* field) {
            return model->data(model->index(row, model->columnOfField(eU(field))), Qt::DisplayRole).toString();
        };
        int row = -1;
        for (int r = 0; r < model->rowCount(); ++r)
            if (cell(r, "EXP_SNAME") == QStringLiteral("Договори текстом %1").arg(k.key)) row = r;
        ASSERT_GE(row, 0);
        EXPECT_EQ(cell(row, "EXP_MASTER_DOC"), eU(k.shown));
        EXPECT_EQ(list->ListQuery()->field(eU("EXP_MASTER_DOC")).asString().trimmed(), QString::fromLatin1(k.code));
        // The editor shows no code either: its filter is named by the kind's name.
        QStringList texts;
        core::setModalRunner([&](QDialog& dialog) {
            texts << dialog.windowTitle();
            for (const QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
            for (const QGroupBox* box : dialog.findChildren<QGroupBox*>()) texts << box->title();
            for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) texts << button->text();
            for (const QTabWidget* tabs : dialog.findChildren<QTabWidget*>())
                for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i);
            return int(QDialog::Rejected);
        });
        findAction(list.get(), eU("OpenAction"))->trigger();
        core::setModalRunner({});
        EXPECT_TRUE(texts.contains(eU(k.filter))) << texts.join(u'|').toStdString();
        const QRegularExpression code(QStringLiteral("\\b%1\\b").arg(QString::fromLatin1(k.code)));
        for (const QString& text : texts) EXPECT_FALSE(code.match(text).hasMatch()) << text.toStdString();
    }
}

} // namespace
