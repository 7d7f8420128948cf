// The list of import profiles: running a profile from it, the profile editor it opens, the
// journal of a profile, and copying the profiles of another period.
#include "DirectoryFixture.h"
#include "ImportFiles.h"

#include "core/controls/DBControls.h"
#include "core/data/ConstUnit.h"
#include "core/data/SafeFileName.h"
#include "core/session/ActionUpdate.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/startup/VEDMainForm.h"
#include "exchange/import/DocImportRowForms.h"
#include "directories/periods/Periods.h"
#include "exchange/export/ExportDSForm.h"
#include "exchange/export/ExportRegistration.h"
#include "framework/dm2/ListRegistry.h"
#include "support/HomeScope.h"
#include "support/TempDir.h"
#include "support/XlsxReadBack.h"
#include "exchange/import/DocImportOptionsForm.h"
#include "exchange/import/ImportDocService.h"
#include "exchange/import/ListSvcImportDSForm.h"
#include "exchange/journal/IeLogForms.h"
#include "platform/data/MemDataSet.h"
#include "platform/dbf/Dbf.h"
#include "support/TestOutput.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/QueryListModel.h"
#include "platform/db/Database.h"
#include "platform/db/Transaction.h"
#include "support/TextPastSize.h"
#include "support/UiDriver.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMenu>
#include "platform/db/Query.h"
#include <QApplication>
#include "core/settings/Rights.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QProgressBar>
#include <QPushButton>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <QFile>
#include <QFileInfo>
#include <QTableView>
#include <QTabWidget>

#include <algorithm>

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
    testsupport::TempDir m_dir;
};

TEST_F(ImportListTest, DoubleClickRunsTheProfile)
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
    // The list's own menu, as the main window shows it.
    EXPECT_EQ(list->WindowMenu()->title(), U("Служба імпорту"));
    QAction* execute = findAction(list.get(), U("ExecuteAction"));
    ASSERT_TRUE(execute);
    EXPECT_TRUE(execute->isEnabled());
    for (const char* name : {"NewAction", "CopyAction", "OpenAction"}) {
        QAction* a = findAction(list.get(), U(name));
        ASSERT_TRUE(a) << name;
        EXPECT_TRUE(a->isEnabled()) << name;
    }
    QAction* log = findAction(list.get(), U("LogAction"));
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->isEnabled());
    EXPECT_TRUE(findAction(list.get(), U("ExportAction"))->isEnabled());
    QTableView* grid = list->Panel()->Grid();
    ASSERT_TRUE(grid);
    // The main window's progress bar counts the files, its status line says when the run is over.
    QProgressBar* bar = main->ProgressBarMain();
    ASSERT_TRUE(bar);
    QList<int> maxima, values;
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
        values << value;
        maxima << bar->maximum();
    });
    Q_EMIT grid->doubleClicked(grid->model()->index(0, 1));
    EXPECT_EQ(messages->texts(), QStringList{U("Імпорт виконано успішно")});
    EXPECT_TRUE(maxima.contains(1));
    EXPECT_TRUE(values.contains(1));
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(main->StatusPanel(1)->text(), U("Імпорт завершено."));
    EXPECT_EQ(count(U("FIRM"), U("F_SNAME='ТОВ Мрія'")), 1);
    EXPECT_FALSE(QFile::exists(m_dir.filePath(U("f.txt"))));
    // Nothing left to import: no success, but where the run looked for which name, and the
    // journal keeps the run.
    messages->clear();
    execute->trigger();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Імпорт не виконано.\r\nФайл для імпорту не знайдено: у каталозі "
                                                            "«%1/» немає файлу «*.txt».")
                                                 .arg(m_dir.path())});
    EXPECT_EQ(count(U("FIRM"), U("F_SNAME='ТОВ Мрія'")), 1);
    EXPECT_EQ(count(U("IE_LOG_FILE"), U("IELF_CONF_ID=90001")), 2);
    {
        // The entry of that run names the file looked for and says it was not found.
        auto q = td1->NewQuery();
        q->setSql(U("SELECT MAX(IELF_KEY_ID) FROM IE_LOG_FILE"));
        q->open();
        const int entry = q->field(0).asInteger();
        q->close();
        exchange::TSvcIeLogForm view;
        view.OpenEntry(exchange::TListSvcIeLogForm::ListSql(true), entry, settings);
        EXPECT_EQ(view.findChild<QLineEdit*>(U("TF_FILENAME"))->text(), U("*.txt"));
        EXPECT_EQ(view.findChild<QPlainTextEdit*>(U("TF_NOTES"))->toPlainText(), U("Файл не знайдено"));
        EXPECT_FALSE(view.OpenFileAction->isEnabled());
    }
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

// "Імпортувати з періоду" refuses the current period and copies another one's profiles only
// after its question; "Експорт списку" writes the profile names under the header IMP_SNAME.
TEST_F(ImportListTest, PeriodCopyAsksFirstAndListExportWritesTheNames)
{
    addProfile(90001, 2, U("Перша"));
    addProfile(90002, 2, U("Друга"));
    directories::RegisterPeriods();
    exchange::RegisterExportDialog();
    struct Unregister {
        ~Unregister()
        {
            framework::UnregisterListWindow(U("TListPeriodForm"));
            TD1::SetExportDialog({});
            core::setModalRunner({});
        }
    } unregister;
    auto list = openList(1);
    QAction* copy = findAction(list.get(), U("ImportPeriodAction"));
    ASSERT_TRUE(copy && copy->isEnabled());
    int chosen = 1;
    core::setModalRunner([&](QDialog&) {
        D1->SetSelectedKey(chosen);
        return int(QDialog::Accepted);
    });
    const QString question = U("З даного періоду будуть імпортовані всі конфігурації імпорту! Продовжити?");
    copy->trigger();
    EXPECT_EQ(messages->texts(), QStringList{U("Вибраний період є поточним!")});
    EXPECT_EQ(count(U("IMP_CONF"), U("IMP_PERIOD_ID=1")), 0);
    chosen = 2;
    messages->clear();
    messages->answer(core::mrNo);
    copy->trigger();
    EXPECT_EQ(messages->texts(), QStringList{question});
    EXPECT_EQ(count(U("IMP_CONF"), U("IMP_PERIOD_ID=1")), 0);
    messages->clear();
    messages->answer(core::mrYes);
    copy->trigger();
    EXPECT_EQ(messages->texts(), QStringList{question});
    EXPECT_EQ(count(U("IMP_CONF"), U("IMP_PERIOD_ID=1 AND IMP_SNAME IN ('Перша', 'Друга')")), 2);
    EXPECT_EQ(list->ListQuery()->fetchedCount(), 2);

    // Three profiles to a workbook.
    messages->answer(-1);
    addProfile(90003, 1, U("Третя"));
    list = openList(1);
    testsupport::ExportFolderScope folder;
    QString written;
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* form = qobject_cast<TExportDSForm*>(&dialog)) {
            form->findChild<QPushButton*>(U("ExecuteBtn"))->click();
            written = form->LastFile();
        }
        if (auto* close = dialog.findChild<QPushButton*>(U("CloseBtn"))) close->click();
        return dialog.result();
    });
    QAction* exportList = findAction(list.get(), U("ExportAction"));
    ASSERT_TRUE(exportList->isEnabled());
    exportList->trigger();
    core::setModalRunner({});
    ASSERT_FALSE(written.isEmpty()) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(QFileInfo(written).fileName(), core::MakeSafeFileName(U("Імпорт - настройки")) + U(".xlsx"));
    testsupport::KeepTestOutput(written, U("import-profile-list.xlsx"));
    testsupport::XlsxReadBack book(written);
    ASSERT_TRUE(book.ok());
    EXPECT_EQ(book.text(1, U("A1")), U("IMP_SNAME"));
    EXPECT_EQ((QStringList{book.text(1, U("A2")), book.text(1, U("A3")), book.text(1, U("A4")), book.text(1, U("A5"))}),
              (QStringList{U("Друга"), U("Перша"), U("Третя"), QString()}));
}

// The editor behind "Нова", "Копія" and "Відкрити": the runner works the form in place of
// the user and answers as its buttons would.
// A value typed into the profile, as a control would put it.
void setField(data::MemDataSet* r, const QString& field, const QVariant& value)
{
    if (r->state() == data::MemDataSet::State::Browse) r->edit();
    r->setValue(field, value);
}

struct ModalAnswer {
    explicit ModalAnswer(std::function<int(exchange::TDocImportOptionsForm&)> work)
    {
        core::setModalRunner([work](QDialog& dialog) {
            auto* form = qobject_cast<exchange::TDocImportOptionsForm*>(&dialog);
            return form ? work(*form) : int(QDialog::Rejected);
        });
    }
    ~ModalAnswer() { core::setModalRunner({}); }
};

TEST_F(ImportListTest, NewProfileShowsItsFilePagesOnceATableIsChosenAndIsSavedWithTheDefaults)
{
    auto list = openList(1);
    QStringList before, after, sources;
    ModalAnswer answer([&](exchange::TDocImportOptionsForm& form) {
        before = form.VisiblePages();
        EXPECT_EQ(form.Sources(), QStringList{QString()});
        data::MemDataSet* r = form.Record();
        // Nothing is written without a name and a table.
        EXPECT_FALSE(form.SaveProfile());
        setField(r, U("IMP_SNAME"), U("Договори"));
        setField(r, U("IMP_MASTER_DOC"), U("DOG"));
        after = form.VisiblePages();
        sources = form.Sources();
        return form.SaveProfile() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    findAction(list.get(), U("NewAction"))->trigger();
    EXPECT_EQ(before, QStringList{U("Настройки")});
    EXPECT_EQ(after, (QStringList{U("Настройки"), U("Загрузка файлів"), U("Текстовий файл"), U("DBF файл")}));
    EXPECT_EQ(sources, (QStringList{U("Договір"), U("Проект"), U("Товари договору")}));
    EXPECT_EQ(count(U("IMP_CONF"), U("IMP_SNAME='Договори' AND IMP_MASTER_DOC='DOG' AND IMP_PERIOD_ID=1 AND IMP_MF_ID=101 AND "
                                     "IMP_M_NEW=-1 AND IMP_M_UPDATE_FULL=-1 AND IMP_M_UPDATE_MAIN=0 AND IMP_TYPE=0 AND "
                                     "IMP_F_DATE_FORMAT='dd/mm/yyyy' AND IMP_F_DATE_SEP='.' AND IMP_F_SUM_SEP=',' AND "
                                     "IMP_F_CODEPAGE='Win' AND IMP_R_READ_FILE=-1 AND IMP_R_READ_FTP=0 AND "
                                     "IMP_TEXT_END_CHAR=ASCII_CHAR(13) || ASCII_CHAR(10) AND "
                                     "IMP_R_FILENAME='dd/mm/yyyy\".txt\"'")),
              1);
}

TEST_F(ImportListTest, CopyKeepsEveryValueButTheKeysLeavesTheOriginalAndRunsAsTheOriginalWould)
{
    addProfile(90001, 2, U("Фірми"));
    exec(U("UPDATE IMP_CONF SET IMP_F_BOOL_TRUE='Y', IMP_MF_ID=102 WHERE IMP_KEY_ID=90001"));
    exec(U("INSERT INTO IMP_VALUE (IMPV_KEY_ID, IMPV_MASTER_ID, IMPV_SOURCE, IMPV_FIELD, IMPV_VALUE, IMPV_SOURCE_ID) "
           "VALUES (900011, 90001, 'Фірма', '_F_NOTES_', 'імпорт', 0)"));
    auto list = openList(2);
    ModalAnswer answer([&](exchange::TDocImportOptionsForm& form) {
        EXPECT_EQ(form.VisiblePages().size(), 4);
        return form.SaveProfile() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    findAction(list.get(), U("CopyAction"))->trigger();
    // The copy lands in the current period with its own firm and file settings kept.
    const QString copy = U("IMP_CONF WHERE IMP_KEY_ID<>90001 AND IMP_SNAME='Фірми'");
    EXPECT_EQ(count(U("IMP_CONF"), U("IMP_KEY_ID<>90001 AND IMP_SNAME='Фірми' AND IMP_PERIOD_ID=1 AND IMP_MF_ID=102 AND "
                                     "IMP_F_BOOL_TRUE='Y' AND IMP_R_FILENAME='\"*.txt\"'")),
              1);
    EXPECT_EQ(count(U("IMP_TEXT"), U("IMPT_MASTER_ID IN (SELECT IMP_KEY_ID FROM ") + copy + U(") AND IMPT_TEXT='_F_SNAME_' "
                                                                                              "AND IMPT_KEY_ID<>900010")),
              1);
    EXPECT_EQ(count(U("IMP_VALUE"), U("IMPV_MASTER_ID IN (SELECT IMP_KEY_ID FROM ") + copy + U(") AND IMPV_VALUE='імпорт' "
                                                                                               "AND IMPV_KEY_ID<>900011")),
              1);
    EXPECT_EQ(count(U("IMP_CONF"), U("IMP_KEY_ID=90001 AND IMP_PERIOD_ID=2")), 1);
    EXPECT_EQ(count(U("IMP_TEXT"), U("IMPT_KEY_ID=900010 AND IMPT_MASTER_ID=90001")), 1);
    EXPECT_EQ(count(U("IMP_VALUE"), U("IMPV_KEY_ID=900011 AND IMPV_MASTER_ID=90001")), 1);
    // The engine runs the copy.
    QFile file(m_dir.filePath(U("f.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\xD2\xCE\xC2 \xCB\xB3\xF1\r\n"));   // "ТОВ Ліс" in CP1251
    file.close();
    auto current = openList(1);
    QTableView* grid = current->Panel()->Grid();
    ASSERT_TRUE(grid);
    Q_EMIT grid->doubleClicked(grid->model()->index(0, 1));
    EXPECT_EQ(messages->texts(), QStringList{U("Імпорт виконано успішно")});
    EXPECT_EQ(count(U("FIRM"), U("F_SNAME='ТОВ Ліс'")), 1);
}

TEST_F(ImportListTest, OpenChangesTheProfileAndItsLayoutInPlace)
{
    addProfile(90001, 1, U("Фірми"));
    auto list = openList(1);
    ModalAnswer answer([&](exchange::TDocImportOptionsForm& form) {
        setField(form.Record(), U("IMP_SNAME"), U("Фірми з файлу"));
        setField(form.Record(), U("IMP_TYPE"), 1);
        // The last text row goes; nothing else of the layout changes.
        findAction(&form, U("TextDeleteAction"))->trigger();
        return form.SaveProfile() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    findAction(list.get(), U("OpenAction"))->trigger();
    EXPECT_EQ(count(U("IMP_CONF"), U("IMP_KEY_ID=90001 AND IMP_SNAME='Фірми з файлу' AND IMP_TYPE=1")), 1);
    EXPECT_EQ(count(U("IMP_CONF")), 1);
    EXPECT_EQ(count(U("IMP_TEXT"), U("IMPT_MASTER_ID=90001")), 0);
}

TEST_F(ImportListTest, LayoutFilesAreReadBackInPlaceOfTheRowsAndAWrongFileLeavesTheLayout)
{
    addProfile(90001, 1, U("Фірми"));
    exec(U("INSERT INTO IMP_DBF (IMPD_KEY_ID, IMPD_MASTER_ID, IMPD_INDEX, IMPD_NAME, IMPD_TYPE, IMPD_SIZE) VALUES "
           "(900020, 90001, 0, 'SUMMA', 'N', 20)"));
    struct Unset {
        ~Unset() { exchange::TDocImportOptionsForm::SetFileChooser({}); }
    } unset;
    QString chosen;
    exchange::TDocImportOptionsForm::SetFileChooser([&](bool, const QString&, const QString&) { return chosen; });
    exchange::TDocImportOptionsForm form;
    form.OpenProfile(nullptr, 90001, settings);
    for (const char* name : {"layout.XML", "layout.cds"}) {
        SCOPED_TRACE(name);
        chosen = m_dir.filePath(U(name));
        findAction(&form, U("TextSaveAction"))->trigger();
        EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(U("|")).toStdString();
        QFile file(chosen);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(5);
        EXPECT_EQ(head == "<?xml", QByteArray(name).endsWith("XML")) << head.constData();
        file.close();
        testsupport::KeepTestOutput(chosen, U("import-layout-") + U(name));
    }
    // A DBF layout file is no text layout: refused, and the text layout stays as it was.
    chosen = m_dir.filePath(U("dbf.xml"));
    findAction(&form, U("DbfSaveAction"))->trigger();
    findAction(&form, U("TextOpenAction"))->trigger();
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().contains(U("не містить рядків формату імпорту текстового файлу")))
        << messages->texts().first().toStdString();
    EXPECT_EQ(form.TextLines()->recordCount(), 1);
    messages->clear();
    // Read back from the binary form: the old row goes, the file's row comes as a new one.
    chosen = m_dir.filePath(U("layout.cds"));
    findAction(&form, U("TextOpenAction"))->trigger();
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(U("|")).toStdString();
    ASSERT_TRUE(form.SaveProfile());
    EXPECT_EQ(count(U("IMP_TEXT"), U("IMPT_MASTER_ID=90001 AND IMPT_TEXT='_F_SNAME_' AND IMPT_KEY_ID<>900010")), 1);
    EXPECT_EQ(count(U("IMP_TEXT"), U("IMPT_KEY_ID=900010")), 0);
    // A sample DBF gives the DBF layout its columns.
    chosen = m_dir.filePath(U("sample.dbf"));
    {
        platform::dbf::DbfWriter w(chosen, platform::dbf::Level::IV,
                                   {{U("DDATE"), 'D', 8, 0}, {U("BIG"), 'N', 12, 0}, {U("SMALL"), 'N', 5, 0},
                                    {U("NAME"), 'C', 40, 0}, {U("FLAG"), 'L', 1, 0}},
                                   platform::CodePage::Ansi);
        w.close();
    }
    findAction(&form, U("DbfImportAction"))->trigger();
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(U("|")).toStdString();
    QStringList got;
    data::MemDataSet* dbf = form.DbfColumns();
    for (int r = 0; r < dbf->recordCount(); ++r)
        got << dbf->value(r, dbf->fieldIndex(U("IMPD_INDEX"))).toString() + U(" ") + dbf->value(r, dbf->fieldIndex(U("IMPD_TYPE"))).toString();
    EXPECT_EQ(got, (QStringList{U("0 D"), U("1 N"), U("2 C"), U("3 C"), U("4 L")}));
    ASSERT_TRUE(form.SaveProfile());
    EXPECT_EQ(count(U("IMP_DBF"), U("IMPD_MASTER_ID=90001")), 5);
    EXPECT_EQ(count(U("IMP_DBF"), U("IMPD_KEY_ID=900020")), 0);
}

// The DBF row editor behind "Новий рядок", "Копія рядка" and "Редагувати рядок".
TEST_F(ImportListTest, DbfRowsGetTheirDefaultsStandardSizesAndCopiesOfTenCharacters)
{
    addProfile(90001, 1, U("Фірми"));
    exchange::TDocImportOptionsForm form;
    form.OpenProfile(nullptr, 90001, settings);
    data::MemDataSet* rows = form.DbfColumns();
    const auto add = [&](int index, const QString& name, const QString& type, int size) {
        rows->append();
        rows->setValue(U("IMPD_INDEX"), index);
        rows->setValue(U("IMPD_NAME"), name);
        rows->setValue(U("IMPD_TYPE"), type);
        rows->setValue(U("IMPD_SIZE"), size);
        rows->setValue(U("IMPD_SOURCE"), U("Фірма"));
        rows->post();
    };
    add(0, U("A"), U("C"), 10);
    add(1, U("B"), U("C"), 10);
    add(2, U("NAMEOFTEN0"), U("C"), 10);
    add(3, U("SUMMA"), U("F"), 0);
    // A new row in a layout of 4 rows.
    QStringList shown;
    {
        ModalAnswer answer([&](exchange::TDocImportOptionsForm&) { return int(QDialog::Rejected); });
        core::setModalRunner([&](QDialog& dialog) {
            for (const char* name : {"IndexEdit", "NameEdit", "SizeEdit"})
                shown << dialog.findChild<QLineEdit*>(U(name))->text();
            shown << dialog.findChild<QComboBox*>(U("TypeComboBox"))->currentData().toString();
            return int(QDialog::Rejected);
        });
        findAction(&form, U("DbfNewAction"))->trigger();
    }
    EXPECT_EQ(shown, (QStringList{U("4"), QString(), U("100"), U("C")}));
    EXPECT_EQ(rows->recordCount(), 4);
    // Copies: SUMMA with index 3 and a name of 10 characters.
    struct CopyCase {
        int row;
        const char* name;
        int index;
    };
    for (const CopyCase& c : {CopyCase{3, "SUMMA1", 4}, CopyCase{2, "NAMEOFTEN1", 3}}) {
        SCOPED_TRACE(c.name);
        rows->setRecNo(c.row);
        core::UpdateActions(&form);
        core::setModalRunner([](QDialog& dialog) {
            return static_cast<exchange::TDocImportDbfFieldForm&>(dialog).Save() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        findAction(&form, U("DbfCopyAction"))->trigger();
        core::setModalRunner({});
        EXPECT_EQ(rows->asString(U("IMPD_NAME")), U(c.name));
        EXPECT_EQ(rows->asInteger(U("IMPD_INDEX")), c.index);
        EXPECT_EQ(rows->asString(U("IMPD_SOURCE")), U("Фірма"));
        EXPECT_EQ(rows->asString(U("IMPD_TEXT")), QString());
    }
    // Sizes by type: a size out of the type's range becomes its standard one after the message;
    // a date, logical or memo column keeps the width its file gives it.
    struct SizeCase {
        const char* type;
        const char* size;
        int saved;
        bool corrected;
    };
    for (const SizeCase& c : {SizeCase{"N", "0", 20, true}, SizeCase{"N", "25", 20, true}, SizeCase{"N", "12", 12, false},
                              SizeCase{"D", "8", 8, false}, SizeCase{"M", "10", 10, false}, SizeCase{"L", "-1", 0, true},
                              SizeCase{"C", "300", 254, true}}) {
        SCOPED_TRACE(std::string(c.type) + " " + c.size);
        messages->clear();
        rows->setRecNo(0);
        core::UpdateActions(&form);
        bool saved = false;
        core::setModalRunner([&](QDialog& dialog) {
            auto* type = dialog.findChild<QComboBox*>(U("TypeComboBox"));
            type->setCurrentIndex(type->findData(U(c.type)));
            dialog.findChild<QLineEdit*>(U("SizeEdit"))->setText(U(c.size));
            saved = static_cast<exchange::TDocImportDbfFieldForm&>(dialog).Save();
            return saved ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        findAction(&form, U("DbfEditAction"))->trigger();
        core::setModalRunner({});
        EXPECT_TRUE(saved);
        EXPECT_EQ(rows->asInteger(U("IMPD_SIZE")), c.saved);
        EXPECT_EQ(messages->texts(), c.corrected ? QStringList{U("Розмір поля виправлений на стандартний")} : QStringList{});
    }
    // A row without a name is refused.
    messages->clear();
    core::setModalRunner([&](QDialog& dialog) {
        dialog.findChild<QLineEdit*>(U("NameEdit"))->clear();
        return static_cast<exchange::TDocImportDbfFieldForm&>(dialog).Save() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    rows->setRecNo(0);
    core::UpdateActions(&form);
    findAction(&form, U("DbfEditAction"))->trigger();
    core::setModalRunner({});
    EXPECT_EQ(messages->texts(), QStringList{U("Не всі обов’язкові поля заповнені: «Назва поля».")});
    EXPECT_EQ(rows->asString(U("IMPD_NAME")), U("A"));
}

// "Поле для імпорту" of a DBF column offers the target's columns in the order of their names,
// in a list as tall as they are many and wide enough to read each whole; a whole-number column
// keeping the default size is saved with its standard size after an information, no error.
TEST_F(ImportListTest, DbfFieldListIsSortedAndReadWholeAndAFittedSizeIsInformation)
{
    addProfile(90001, 1, U("Фірми"));
    exchange::TDocImportOptionsForm form;
    form.OpenProfile(nullptr, 90001, settings);
    data::MemDataSet* rows = form.DbfColumns();
    QStringList items, cut;
    int visibleItems = 0, sideways = -1;
    bool saved = false;
    messages->clear();
    core::setModalRunner([&](QDialog& dialog) {
        auto* source = dialog.findChild<QComboBox*>(U("SourceComboBox"));
        source->setCurrentIndex(source->findText(U("Фірма")));
        auto* field = dialog.findChild<QComboBox*>(U("FieldComboBox"));
        for (int i = 0; i < field->count(); ++i) items << field->itemText(i);
        visibleItems = field->maxVisibleItems();
        dialog.show();
        field->showPopup();
        QAbstractItemView* list = field->view();
        for (int i = 1; i < field->count(); ++i)
            if (list->viewport()->width() < list->fontMetrics().horizontalAdvance(field->itemText(i)))
                cut << field->itemText(i);
        sideways = list->horizontalScrollBar()->maximum();
        const QString picture = m_dir.filePath(U("dbf_field_list.png"));
        list->window()->grab().save(picture);
        testsupport::KeepTestOutput(picture, U("exchange/dbf_field_list.png"));
        field->hidePopup();
        field->setCurrentIndex(field->findText(U("_F_SNAME_")));
        dialog.findChild<QLineEdit*>(U("NameEdit"))->setText(U("NOTE"));
        auto* type = dialog.findChild<QComboBox*>(U("TypeComboBox"));
        type->setCurrentIndex(type->findData(U("N")));
        saved = static_cast<exchange::TDocImportDbfFieldForm&>(dialog).Save();
        return saved ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    findAction(&form, U("DbfNewAction"))->trigger();
    core::setModalRunner({});
    ASSERT_GT(items.size(), 30) << items.join(U(" ")).toStdString();
    EXPECT_EQ(items.first(), QString());
    QStringList sorted = items.mid(1);
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(items.mid(1), sorted);
    EXPECT_TRUE(items.contains(U("_F_SNAME_")));
    EXPECT_GE(visibleItems, int(items.size())) << "the list opens with every name, the screen permitting";
    EXPECT_EQ(cut, QStringList()) << "names cut by the list's width";
    EXPECT_EQ(sideways, 0) << "the list holds its names without a sideways scroll";
    EXPECT_TRUE(saved);
    EXPECT_EQ(rows->asString(U("IMPD_TEXT")), U("_F_SNAME_"));
    EXPECT_EQ(rows->asInteger(U("IMPD_SIZE")), 20);
    ASSERT_EQ(messages->messages().size(), 1);
    EXPECT_EQ(messages->messages()[0].text, U("Розмір поля виправлений на стандартний"));
    EXPECT_EQ(messages->messages()[0].kind, core::MsgKind::Information);
}

// The drop-down lists without an edit show the stored choice, and none before one is made.
TEST_F(ImportListTest, DropDownListsShowTheStoredChoiceOrNone)
{
    addProfile(90001, 1, U("Фірми"));
    exec(U("UPDATE IMP_CONF SET IMP_F_CODEPAGE='Dos', IMP_R_FTP_PROXY_TYPE='Socks4' WHERE IMP_KEY_ID=90001"));
    {
        exchange::TDocImportOptionsForm form;
        form.OpenProfile(nullptr, 90001, settings);
        // The kind as the menu names it; the profile keeps its code.
        EXPECT_EQ(form.findChild<QComboBox*>(U("MasterDocDBComboBox"))->currentText(), U("Фірми"));
        EXPECT_EQ(form.findChild<QComboBox*>(U("CodePageDBComboBox"))->currentText(), U("Dos"));
        EXPECT_EQ(form.findChild<QComboBox*>(U("ProxyTypeDBComboBox"))->currentText(), U("Socks4"));
    }
    exchange::TDocImportOptionsForm form;
    form.OpenProfile(nullptr, 0, settings);
    form.InitNewProfile();
    auto* table = form.findChild<QComboBox*>(U("MasterDocDBComboBox"));
    EXPECT_EQ(table->currentIndex(), -1);
    EXPECT_EQ(form.VisiblePages(), QStringList{U("Настройки")});
    // Choosing the first item sets it.
    table->setCurrentIndex(0);
    Q_EMIT table->activated(0);
    EXPECT_EQ(form.Record()->asString(U("IMP_MASTER_DOC")), U("DOG"));
    EXPECT_EQ(form.VisiblePages().size(), 4);
}

// Beside the mask, the name it gives today; a new profile turned to DBF looks for the day's
// DBF file, not a ".txt" one, and a mask the user typed stays whatever the format.
TEST_F(ImportListTest, TheMaskShowsTodaysFileNameAndANewDbfProfileLooksForADbfFile)
{
    exchange::TDocImportOptionsForm form;
    form.OpenProfile(nullptr, 0, settings);
    form.InitNewProfile();
    data::MemDataSet* r = form.Record();
    setField(r, U("IMP_SNAME"), U("Фірми з DBF"));
    setField(r, U("IMP_MASTER_DOC"), U("FIRM"));
    auto* label = form.findChild<QLabel*>(U("FileNameOfDayLabel"));
    ASSERT_TRUE(label);
    const QString today = QDate::currentDate().toString(U("dd.MM.yyyy"));
    EXPECT_EQ(label->text(), U("Сьогодні: «") + today + U(".txt»"));
    QRadioButton* dbf = nullptr;
    QRadioButton* text = nullptr;
    for (auto* b : form.findChild<QGroupBox*>(U("TypeDBRadioGroup"))->findChildren<QRadioButton*>()) {
        if (b->text() == U("DBF файл")) dbf = b;
        if (b->text() == U("Текстовий файл")) text = b;
    }
    ASSERT_TRUE(dbf && text);
    dbf->click();
    EXPECT_EQ(r->asString(U("IMP_R_FILENAME")), U("dd/mm/yyyy\".dbf\""));
    EXPECT_EQ(label->text(), U("Сьогодні: «") + today + U(".dbf»"));
    text->click();
    EXPECT_EQ(r->asString(U("IMP_R_FILENAME")), U("dd/mm/yyyy\".txt\""));
    dbf->click();
    // The user's file name, typed as the mask, is the name looked for.
    auto* mask = form.findChild<TDBEdit*>(U("FileNameDBEdit"));
    ASSERT_TRUE(mask);
    testsupport::retypeText(mask, U("FIRMS.DBF"));
    ASSERT_TRUE(mask->UpdateRecord());
    EXPECT_EQ(label->text(), U("Сьогодні: «FIRMS.DBF»"));
    text->click();
    dbf->click();
    EXPECT_EQ(r->asString(U("IMP_R_FILENAME")), U("FIRMS.DBF"));
    {
        // The page as the user sees it, for review.
        testsupport::TempDir out;
        QWidget* load = nullptr;
        auto* pages = form.findChild<QTabWidget*>(U("PageControl"));
        for (int i = 0; pages && i < pages->count(); ++i)
            if (pages->tabText(i) == U("Загрузка файлів")) load = pages->widget(i);
        ASSERT_TRUE(load);
        pages->setCurrentWidget(load);
        form.resize(820, 620);
        const QString picture = out.filePath(U("import-mask-of-day.png"));
        ASSERT_TRUE(form.grab().save(picture));
        testsupport::KeepTestOutput(picture, U("exchange/import-mask-of-day.png"));
    }
    ASSERT_TRUE(form.SaveProfile());
    EXPECT_EQ(count(U("IMP_CONF"), U("IMP_SNAME='Фірми з DBF' AND IMP_TYPE=1 AND IMP_R_FILENAME='FIRMS.DBF'")), 1);
}

// The text-field editor behind "Новий рядок", "Копія рядка" and "Редагувати рядок" of the text page.
TEST_F(ImportListTest, TextRowsGetTheirDefaultsAndAFixedWidthFieldNeedsALengthAndAPad)
{
    addProfile(90001, 1, U("Фірми"));
    exchange::TDocImportOptionsForm form;
    form.OpenProfile(nullptr, 90001, settings);
    data::MemDataSet* rows = form.TextLines();
    ASSERT_EQ(rows->recordCount(), 1);
    const auto button = [](QDialog& dialog, const char* name) { return dialog.findChild<QAbstractButton*>(U(name)); };
    const auto line = [](QDialog& dialog, const char* name) { return dialog.findChild<QLineEdit*>(U(name)); };
    const auto save = [](QDialog& dialog) { return static_cast<exchange::TDocImportTextFieldForm&>(dialog).Save(); };
    // A new field: delimited, ending at a tab, with a width of 10 and a blank pad kept for later.
    QStringList shown, fields;
    bool fixedShown = true, endShown = false, refused = false, saved = false;
    QStringList refusedWith;
    core::setModalRunner([&](QDialog& dialog) {
        for (const char* name : {"IndexEdit", "LengthEdit", "FillCharEdit", "EndCharEdit", "CycleEndCharEdit"})
            shown << line(dialog, name)->text();
        EXPECT_TRUE(button(dialog, "TypeStandardRadio")->isChecked());
        EXPECT_TRUE(button(dialog, "FillRightRadio")->isChecked());
        EXPECT_TRUE(button(dialog, "EndCharRadio3")->isChecked());   // "Табуляція"
        fixedShown = !dialog.findChild<QGroupBox*>(U("FixedGroup"))->isHidden();
        endShown = !dialog.findChild<QGroupBox*>(U("EndCharGroup"))->isHidden();
        auto* source = dialog.findChild<QComboBox*>(U("SourceComboBox"));
        source->setCurrentIndex(source->findText(U("Фірма")));
        auto* field = dialog.findChild<QComboBox*>(U("FieldComboBox"));
        for (int i = 0; i < field->count(); ++i) fields << field->itemText(i);
        field->setEditText(U("_F_LNAME_"));
        // Fixed width with length 0 and no pad character is refused, both fields named.
        button(dialog, "TypeFixedRadio")->click();
        EXPECT_FALSE(dialog.findChild<QGroupBox*>(U("FixedGroup"))->isHidden());
        EXPECT_TRUE(dialog.findChild<QGroupBox*>(U("EndCharGroup"))->isHidden());
        line(dialog, "LengthEdit")->setText(U("0"));
        line(dialog, "FillCharEdit")->clear();
        refused = !save(dialog);
        refusedWith = messages->texts();
        messages->clear();
        line(dialog, "LengthEdit")->setText(U("5"));
        line(dialog, "FillCharEdit")->setText(U("0"));
        button(dialog, "FillLeftRadio")->click();
        saved = save(dialog);
        return saved ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    core::UpdateActions(&form);
    QAction* newRow = findAction(&form, U("TextNewAction"));
    ASSERT_TRUE(newRow->isEnabled());
    newRow->trigger();
    core::setModalRunner({});
    EXPECT_EQ(shown, (QStringList{U("1"), U("10"), U(" "), U("#9"), U("#9")}));
    EXPECT_FALSE(fixedShown);
    EXPECT_TRUE(endShown);
    EXPECT_TRUE(fields.contains(U("_F_SNAME_")) && fields.contains(U("_F_B_CODE_"))) << fields.join(u',').toStdString();
    EXPECT_TRUE(refused);
    EXPECT_EQ(refusedWith, QStringList{U("Не всі обов’язкові поля заповнені: «Довжина поля», «Символ доповнення».")});
    ASSERT_TRUE(saved);
    ASSERT_EQ(rows->recordCount(), 2);
    rows->setRecNo(1);
    EXPECT_EQ(rows->asInteger(U("IMPT_INDEX")), 1);
    EXPECT_EQ(rows->asInteger(U("IMPT_TYPE")), 1);
    EXPECT_EQ(rows->asInteger(U("IMPT_LENGTH")), 5);
    EXPECT_EQ(rows->asString(U("IMPT_FILL_CHAR")), U("0"));
    EXPECT_EQ(rows->asInteger(U("IMPT_FILL_TYPE")), -1);
    EXPECT_EQ(rows->asString(U("IMPT_SOURCE")), U("Фірма"));
    EXPECT_EQ(rows->asInteger(U("IMPT_SOURCE_ID")), 0);
    EXPECT_EQ(rows->asString(U("IMPT_TEXT")), U("_F_LNAME_"));
    EXPECT_EQ(rows->asString(U("IMPT_END_CHAR")), U("\t"));

    // Changing the stored row: its target's name follows its number, an end character is chosen.
    QString sourceShown;
    core::setModalRunner([&](QDialog& dialog) {
        sourceShown = dialog.findChild<QComboBox*>(U("SourceComboBox"))->currentText();
        EXPECT_EQ(dialog.findChild<QComboBox*>(U("FieldComboBox"))->currentText(), U("_F_SNAME_"));
        EXPECT_TRUE(button(dialog, "EndCharRadio0")->isChecked());   // CR LF
        button(dialog, "EndCharRadio1")->click();
        EXPECT_EQ(line(dialog, "EndCharEdit")->text(), U("#10"));
        dialog.findChild<QPlainTextEdit*>(U("CycleValueMemo"))->setPlainText(U("END\nКІНЕЦЬ"));
        line(dialog, "CycleIndexEdit")->setText(U("0"));
        return save(dialog) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    rows->setRecNo(0);
    core::UpdateActions(&form);
    findAction(&form, U("TextEditAction"))->trigger();
    core::setModalRunner({});
    EXPECT_EQ(sourceShown, U("Фірма"));
    EXPECT_EQ(rows->asString(U("IMPT_END_CHAR")), U("\n"));
    EXPECT_EQ(rows->asString(U("IMPT_CYCLE_VALUE")), U("END\nКІНЕЦЬ"));
    EXPECT_EQ(rows->asInteger(U("IMPT_CYCLE_INDEX")), 0);

    // A copy: the next index, the description with "1", the same target and field, the defaults.
    rows->setRecNo(1);
    const auto edit = [&](const QString& field, const QVariant& value) {
        rows->edit();
        rows->setValue(field, value);
        rows->post();
    };
    edit(U("IMPT_DESC"), U("Назва"));
    edit(U("IMPT_ROW_TABLE"), U("Контакти фірми"));
    edit(U("IMPT_ROW_TABLE_ID"), 1);
    core::setModalRunner([&](QDialog& dialog) {
        EXPECT_EQ(line(dialog, "IndexEdit")->text(), U("2"));
        EXPECT_TRUE(button(dialog, "TypeStandardRadio")->isChecked());
        return save(dialog) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    core::UpdateActions(&form);
    findAction(&form, U("TextCopyAction"))->trigger();
    core::setModalRunner({});
    ASSERT_EQ(rows->recordCount(), 3);
    EXPECT_EQ(rows->asInteger(U("IMPT_INDEX")), 2);
    EXPECT_EQ(rows->asString(U("IMPT_DESC")), U("Назва1"));
    EXPECT_EQ(rows->asString(U("IMPT_SOURCE")), U("Фірма"));
    EXPECT_EQ(rows->asString(U("IMPT_TEXT")), U("_F_LNAME_"));
    EXPECT_TRUE(rows->isNull(U("IMPT_ROW_TABLE_ID")));
    EXPECT_EQ(rows->asInteger(U("IMPT_TYPE")), 0);

    // "X" takes the row target off; "Відмінити" keeps the row as it was.
    rows->setRecNo(1);
    bool clearEnabled = false;
    core::setModalRunner([&](QDialog& dialog) {
        auto* clear = dialog.findChild<QPushButton*>(U("ClearRowTableBtn"));
        clearEnabled = clear->isEnabled();
        clear->click();
        return save(dialog) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    core::UpdateActions(&form);
    findAction(&form, U("TextEditAction"))->trigger();
    EXPECT_TRUE(clearEnabled);
    EXPECT_TRUE(rows->asString(U("IMPT_ROW_TABLE")).isEmpty());
    EXPECT_TRUE(rows->isNull(U("IMPT_ROW_TABLE_ID")));
    core::setModalRunner([&](QDialog& dialog) {
        line(dialog, "IndexEdit")->setText(U("9"));
        return int(QDialog::Rejected);
    });
    findAction(&form, U("TextEditAction"))->trigger();
    core::setModalRunner({});
    EXPECT_EQ(rows->asInteger(U("IMPT_INDEX")), 1);

    // A stored target number outside the targets keeps its name and number when saved unchanged.
    rows->setRecNo(2);
    edit(U("IMPT_SOURCE_ID"), 7);
    edit(U("IMPT_SOURCE"), U("Старе джерело"));
    core::setModalRunner([&](QDialog& dialog) {
        EXPECT_EQ(dialog.findChild<QComboBox*>(U("SourceComboBox"))->currentIndex(), -1);
        return save(dialog) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    core::UpdateActions(&form);
    findAction(&form, U("TextEditAction"))->trigger();
    core::setModalRunner({});
    EXPECT_EQ(rows->asInteger(U("IMPT_SOURCE_ID")), 7);
    EXPECT_EQ(rows->asString(U("IMPT_SOURCE")), U("Старе джерело"));
    edit(U("IMPT_SOURCE_ID"), 0);

    // Saved with the profile, the fields are the profile's rows.
    ASSERT_TRUE(form.SaveProfile());
    EXPECT_EQ(count(U("IMP_TEXT"), U("IMPT_MASTER_ID=90001 AND IMPT_INDEX=1 AND IMPT_TYPE=1 AND IMPT_LENGTH=5 AND "
                                     "IMPT_FILL_CHAR='0' AND IMPT_FILL_TYPE=-1 AND IMPT_SOURCE_ID=0 AND "
                                     "IMPT_TEXT='_F_LNAME_' AND IMPT_ROW_TABLE_ID IS NULL")),
              1);
    EXPECT_EQ(count(U("IMP_TEXT"), U("IMPT_MASTER_ID=90001 AND IMPT_INDEX=0 AND IMPT_END_CHAR=ASCII_CHAR(10)")), 1);
}

// Fields added one after another to the text layout keep the source chosen for the field
// before them (a line of the file mostly fills one source), as the DBF columns keep theirs;
// the row to start is not carried on, and choosing it keeps the field chosen. A field saved
// without its index or source is refused with the names of the empty fields.
TEST_F(ImportListTest, NewTextFieldsKeepTheSourceOfTheFieldBeforeAndARefusalNamesTheEmptyFields)
{
    addProfile(90001, 1, U("Фірми"));
    exchange::TDocImportOptionsForm form;
    form.OpenProfile(nullptr, 90001, settings);
    data::MemDataSet* rows = form.TextLines();
    core::UpdateActions(&form);
    findAction(&form, U("TextDeleteAction"))->trigger();
    ASSERT_EQ(rows->recordCount(), 0);
    const auto combo = [](QDialog& dialog, const char* name) { return dialog.findChild<QComboBox*>(U(name)); };
    struct Field {
        const char* shownSource;   // what the editor shows on opening
        const char* chosenSource;  // empty: left as shown
        const char* rowTable;      // empty: none
        const char* field;
    };
    const Field fields[] = {
        {"", "Фірма", "Фірма", "_F_SNAME_"},
        {"Фірма", "", "", "_F_B_CODE_"},
        {"Фірма", "Контакти фірми", "Контакти фірми", "_FC_CONTACT_"},
        {"Контакти фірми", "", "", "_FC_TEL_"},
        {"Контакти фірми", "", "", "_FC_EMAIL_"},
    };
    QStringList refusals;
    for (const Field& f : fields) {
        SCOPED_TRACE(f.field);
        QString shown, shownRowTable;
        bool saved = false;
        messages->clear();
        core::setModalRunner([&](QDialog& dialog) {
            shown = combo(dialog, "SourceComboBox")->currentText();
            shownRowTable = combo(dialog, "RowTableComboBox")->currentText();
            auto& editor = static_cast<exchange::TDocImportTextFieldForm&>(dialog);
            if (!*f.shownSource) {
                // Nothing before it: the first field, its index wiped, names both fields it lacks.
                dialog.findChild<QLineEdit*>(U("IndexEdit"))->clear();
                EXPECT_FALSE(editor.Save());
                refusals = messages->texts();
                dialog.findChild<QLineEdit*>(U("IndexEdit"))->setText(U("0"));
            }
            if (*f.chosenSource) combo(dialog, "SourceComboBox")->setCurrentText(U(f.chosenSource));
            combo(dialog, "FieldComboBox")->setEditText(U(f.field));
            // The row to start chosen after the field leaves the field as chosen.
            if (*f.rowTable) combo(dialog, "RowTableComboBox")->setCurrentText(U(f.rowTable));
            EXPECT_EQ(combo(dialog, "FieldComboBox")->currentText(), U(f.field));
            saved = editor.Save();
            return saved ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        findAction(&form, U("TextNewAction"))->trigger();
        core::setModalRunner({});
        EXPECT_EQ(shown, U(f.shownSource));
        EXPECT_TRUE(shownRowTable.isEmpty()) << shownRowTable.toStdString();
        EXPECT_TRUE(saved) << messages->texts().join(u'|').toStdString();
    }
    EXPECT_EQ(refusals, QStringList{U("Не всі обов’язкові поля заповнені: «Індекс», «Джерело даних».")});
    // A field opened again shows its own source, not the one before it.
    rows->setRecNo(2);
    QString own;
    core::setModalRunner([&](QDialog& dialog) {
        own = combo(dialog, "SourceComboBox")->currentText();
        return int(QDialog::Rejected);
    });
    core::UpdateActions(&form);
    findAction(&form, U("TextEditAction"))->trigger();
    core::setModalRunner({});
    EXPECT_EQ(own, U("Контакти фірми"));
    // Saved with the profile: each field with the number of its source.
    ASSERT_TRUE(form.SaveProfile());
    struct Stored {
        int index;
        int source;
        const char* rowTable;
        const char* field;
    };
    for (const Stored& s : {Stored{0, 0, "0", "_F_SNAME_"}, Stored{1, 0, "NULL", "_F_B_CODE_"},
                            Stored{2, 1, "1", "_FC_CONTACT_"}, Stored{3, 1, "NULL", "_FC_TEL_"},
                            Stored{4, 1, "NULL", "_FC_EMAIL_"}})
        EXPECT_EQ(count(U("IMP_TEXT"), QStringLiteral("IMPT_MASTER_ID=90001 AND IMPT_INDEX=%1 AND IMPT_SOURCE_ID=%2 AND "
                                                      "IMPT_ROW_TABLE_ID IS NOT DISTINCT FROM %3 AND IMPT_TEXT='%4'")
                                           .arg(s.index)
                                           .arg(s.source)
                                           .arg(QString::fromLatin1(s.rowTable), QString::fromLatin1(s.field))),
                  1)
            << s.field;
    EXPECT_EQ(count(U("IMP_TEXT"), U("IMPT_MASTER_ID=90001")), 5);
}

// The default-value editor behind "Новий" and "Редагувати": the value must suit its column.
TEST_F(ImportListTest, DefaultValuesNeedATableAndAValueThatSuitsTheirColumn)
{
    QList<QPair<QWidget*, QString>> hints;
    TD1::SetControlHint([&hints](QWidget* control, const QString& text) { hints.append({control, text}); });
    struct Unhook {
        ~Unhook() { TD1::SetControlHint({}); }
    } unhook;
    exchange::TDocImportOptionsForm form;
    form.OpenProfile(nullptr, 0, settings);
    form.InitNewProfile();
    data::MemDataSet* values = form.DefaultValues();
    const auto save = [](QDialog& dialog) { return static_cast<exchange::TDocImportValueForm&>(dialog).Save(); };
    // No table chosen: the one nameless source, and "Записати" stops at "Джерело даних".
    QWidget* sourceBox = nullptr;
    bool saved = true;
    core::setModalRunner([&](QDialog& dialog) {
        sourceBox = dialog.findChild<QComboBox*>(U("SourceComboBox"));
        dialog.findChild<QComboBox*>(U("FieldComboBox"))->setEditText(U("_D_NUMBER_"));
        dialog.findChild<QLineEdit*>(U("ValueEdit"))->setText(U("1"));
        saved = save(dialog);
        return saved ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    core::UpdateActions(&form);
    QAction* add = findAction(&form, U("ValueNewAction"));
    ASSERT_TRUE(add->isEnabled());
    add->trigger();
    core::setModalRunner({});
    EXPECT_FALSE(saved);
    ASSERT_EQ(hints.size(), 1);
    EXPECT_EQ(hints.first().first, sourceBox);
    EXPECT_EQ(hints.first().second, U("Потрібно заповнити це поле"));
    EXPECT_TRUE(messages->texts().isEmpty());
    EXPECT_TRUE(values->isEmpty());

    setField(form.Record(), U("IMP_MASTER_DOC"), U("DOG"));
    struct Case {
        const char* field;
        const char* value;
        bool fits;
    };
    for (const Case& c : {Case{"_D_DDATE_", "abc", false}, Case{"_D_DDATE_", "05.03.2024", true},
                          Case{"_D_SUM1_", "1 234,5", true}, Case{"_D_SUM1_", "сто", false}, Case{"_D_P1_", "D_NUMBER", true},
                          Case{"_D_NUMBER_", "abc", true}, Case{"_NO_SUCH_", "1", false}}) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value);
        messages->clear();
        const int before = values->recordCount();
        core::setModalRunner([&](QDialog& dialog) {
            auto* source = dialog.findChild<QComboBox*>(U("SourceComboBox"));
            source->setCurrentIndex(source->findText(U("Договір")));
            auto* field = dialog.findChild<QComboBox*>(U("FieldComboBox"));
            EXPECT_GE(field->findText(U("_D_DDATE_")), 0);
            field->setEditText(U(c.field));
            dialog.findChild<QLineEdit*>(U("ValueEdit"))->setText(U(c.value));
            saved = save(dialog);
            return saved ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        findAction(&form, U("ValueNewAction"))->trigger();
        core::setModalRunner({});
        EXPECT_EQ(saved, c.fits);
        // A field the source has not is refused by name before its value is tried.
        const QString refused =
            QLatin1String(c.field) == QLatin1String("_NO_SUCH_")
                ? U("Поле «_NO_SUCH_» не може отримати значення з файлу: у джерела «Договір» такого поля немає. Виберіть "
                    "інше поле.")
                : U("Значення не підходить для вибраного поля '") + U(c.field) + QLatin1Char('\'');
        EXPECT_EQ(messages->texts(), c.fits ? QStringList{} : QStringList{refused});
        EXPECT_EQ(values->recordCount(), before + (c.fits ? 1 : 0));
        if (c.fits) {
            EXPECT_EQ(values->asInteger(U("IMPV_SOURCE_ID")), 0);
            EXPECT_EQ(values->asString(U("IMPV_FIELD")), U(c.field));
        }
    }
    // "Редагувати" shows the stored value and keeps it on "Відмінити".
    QString valueShown;
    core::setModalRunner([&](QDialog& dialog) {
        valueShown = dialog.findChild<QLineEdit*>(U("ValueEdit"))->text();
        dialog.findChild<QLineEdit*>(U("ValueEdit"))->setText(U("змінено"));
        return int(QDialog::Rejected);
    });
    values->first();
    core::UpdateActions(&form);
    findAction(&form, U("ValueEditAction"))->trigger();
    core::setModalRunner({});
    EXPECT_EQ(valueShown, U("05.03.2024"));
    EXPECT_EQ(values->asString(U("IMPV_VALUE")), U("05.03.2024"));
}

// The shown text of a list's column in a row, as the grid draws it.
QString shownCell(TDocListGridForm* panel, int row, const QString& field)
{
    QueryListModel* model = panel->Model();
    return model->data(model->index(row, model->columnOfField(field)), Qt::DisplayRole).toString();
}

// A run by hand writes only where the user's groups allow: a group that may not add firms
// has the profile's file refused whole, saying why, and the file stays for another run;
// allowed, the firms are his, by his name.
TEST_F(ImportListTest, ARunByHandWritesOnlyWhereTheUsersGroupsAllow)
{
    addProfile(90002, 1, U("Фірми"));
    QFile file(m_dir.filePath(U("f.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\xD2\xCE\xC2 \xCC\xF0\xB3\xFF\r\n"));   // "ТОВ Мрія" in CP1251
    file.close();
    const int firms = value(U("SELECT COUNT(*) FROM FIRM")).toInt();
    const QString profiles = U("'IMP_CONF-1''IE_LOG_FILE-1'");
    QStringList denied(core::kRightKindCount, profiles + U("'FIRM-1'"));
    denied[2] = profiles + U("'FIRM0'");   // no adding
    loginWithRights(denied);
    auto list = openList(1);
    messages->clear();
    findAction(list.get(), U("ExecuteAction"))->trigger();
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().startsWith(U("При імпорті виникли помилки!"))) << messages->texts().first().toStdString();
    EXPECT_TRUE(messages->texts().first().contains(U("У Вас недостатньо прав додавати записи до таблиці Фірми")))
        << messages->texts().first().toStdString();
    EXPECT_EQ(value(U("SELECT COUNT(*) FROM FIRM")).toInt(), firms);
    EXPECT_TRUE(QFile::exists(m_dir.filePath(U("f.txt"))));

    loginWithRights(QStringList(core::kRightKindCount, profiles + U("'FIRM-1'")));
    list = openList(1);
    messages->clear();
    findAction(list.get(), U("ExecuteAction"))->trigger();
    EXPECT_EQ(messages->texts(), QStringList{U("Імпорт виконано успішно")});
    EXPECT_EQ(value(U("SELECT F_USERNAME FROM FIRM WHERE F_SNAME='ТОВ Мрія'")).toString(), U("Оксана"));
}

// A run by hand looks nothing up where the user's groups may not look: one whose groups may
// add and change firms but not open them has the file refused whole, saying why, since the
// firms of the file are matched to those the table holds; the file stays for another run.
TEST_F(ImportListTest, ARunByHandLooksNothingUpInATableTheUsersGroupsMayNotOpen)
{
    addProfile(90003, 1, U("Фірми"));
    QFile file(m_dir.filePath(U("f.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\xD2\xCE\xC2 \xCC\xF0\xB3\xFF\r\n"));   // "ТОВ Мрія" in CP1251
    file.close();
    const int firms = value(U("SELECT COUNT(*) FROM FIRM")).toInt();
    const QString profiles = U("'IMP_CONF-1''IE_LOG_FILE-1'");
    QStringList unseen(core::kRightKindCount, profiles + U("'FIRM-1'"));
    unseen[0] = profiles + U("'FIRM0'");   // no opening
    loginWithRights(unseen);
    auto list = openList(1);
    messages->clear();
    findAction(list.get(), U("ExecuteAction"))->trigger();
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().startsWith(U("При імпорті виникли помилки!"))) << messages->texts().first().toStdString();
    EXPECT_TRUE(messages->texts().first().contains(U("У Вас недостатньо прав відкривати таблицю Фірми")))
        << messages->texts().first().toStdString();
    EXPECT_EQ(value(U("SELECT COUNT(*) FROM FIRM")).toInt(), firms);
    EXPECT_TRUE(QFile::exists(m_dir.filePath(U("f.txt"))));
}

// A run by hand is the user's: the journal names him and shows why a run imported nothing,
// and the status line says what the message says.
TEST_F(ImportListTest, ARunByHandThatFindsNoFileIsJournaledAsTheUsersWithItsNote)
{
    addProfile(90001, 1, U("Фірми"));
    auto list = openList(1);
    findAction(list.get(), U("ExecuteAction"))->trigger();
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().startsWith(U("Імпорт не виконано.\r\n"))) << messages->texts().first().toStdString();
    EXPECT_EQ(main->StatusPanel(1)->text(), U("Імпорт не виконано: файл не знайдено."));
    EXPECT_EQ(value(U("SELECT IELF_USERNAME FROM IE_LOG_FILE WHERE IELF_CONF_ID=90001")).toString(), U("Оксана"));
    // A file imported by hand: the status line says the import is over.
    QFile file(m_dir.filePath(U("f.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\xD2\xCE\xC2 \xCC\xF0\xB3\xFF\r\n"));   // "ТОВ Мрія" in CP1251
    file.close();
    messages->clear();
    findAction(list.get(), U("ExecuteAction"))->trigger();
    EXPECT_EQ(messages->texts(), QStringList{U("Імпорт виконано успішно")});
    EXPECT_EQ(main->StatusPanel(1)->text(), U("Імпорт завершено."));

    // The journal of the profile: newest first, each entry with its note and its user.
    exchange::TListSvcIeLogForm journal;
    journal.OpenList(U("Журнал: 1"), U("Журнал"), {U("IELF_CONF_TABLE"), U("PD_KEY_ID"), U("IELF_CONF_ID")},
                     {U("IMP_CONF"), U("1"), U("90001")}, {}, {}, settings);
    TDocListGridForm* panel = journal.Panel();
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->Model()->rowCount(), 2);
    QStringList titles;
    for (int c = 0; c < panel->Model()->columnCount(); ++c)
        titles << panel->Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_TRUE(titles.contains(U("Примітка"))) << titles.join(u'|').toStdString();
    EXPECT_EQ(shownCell(panel, 0, U("TF_FILENAME")), U("f.txt"));
    EXPECT_EQ(shownCell(panel, 0, U("TF_NOTES")), QString());
    EXPECT_EQ(shownCell(panel, 1, U("TF_FILENAME")), U("*.txt"));
    EXPECT_EQ(shownCell(panel, 1, U("TF_NOTES")), U("Файл не знайдено"));
    for (int row = 0; row < 2; ++row) EXPECT_EQ(shownCell(panel, row, U("IELF_USERNAME")), U("Оксана")) << row;
}

// The kinds of documents by the names the menu gives them, in the profile editor and in the
// profile list; the profile keeps the code.
TEST_F(ImportListTest, TheImportedKindIsShownByItsNameAndKeptByItsCode)
{
    addProfile(90001, 1, U("Фірми"));
    {
        auto list = openList(1);
        EXPECT_EQ(shownCell(list->Panel(), 0, U("IMP_MASTER_DOC")), U("Фірми"));
    }
    exchange::TDocImportOptionsForm form;
    form.OpenProfile(nullptr, 90001, settings);
    auto* table = form.findChild<QComboBox*>(U("MasterDocDBComboBox"));
    ASSERT_TRUE(table);
    QStringList items;
    for (int i = 0; i < table->count(); ++i) items << table->itemText(i);
    EXPECT_EQ(items, (QStringList{U("Договори"), U("Рахунки"), U("Проекти"), U("Виписки"), U("Фірми"), U("Товари")}));
    EXPECT_EQ(table->currentText(), U("Фірми"));
    table->setCurrentIndex(table->findText(U("Рахунки")));
    Q_EMIT table->activated(table->currentIndex());
    EXPECT_EQ(form.Record()->asString(U("IMP_MASTER_DOC")), U("SCHET"));
    EXPECT_EQ(form.Sources(), (QStringList{U("Рахунок"), U("Проект"), U("Товари рахунку")}));
    ASSERT_TRUE(form.SaveProfile());
    EXPECT_EQ(count(U("IMP_CONF"), U("IMP_KEY_ID=90001 AND IMP_MASTER_DOC='SCHET'")), 1);
}

// The columns of a sample table made by another program: the source chosen in the first
// column holds for the next ones, and a memo column keeps the width the file gives it.
TEST_F(ImportListTest, TheSourceOfTheFirstDbfColumnHoldsForTheNextAndAMemoKeepsItsWidth)
{
    addProfile(90001, 1, U("Фірми"));
    const QString sample = m_dir.filePath(U("sample/FIRMS.DBF"));
    QDir().mkpath(QFileInfo(sample).absolutePath());
    testsupport::MakeImportFixture("firms1251", sample);   // F_SNAME C(40), F_B_CODE C(10), F_NOTES M
    struct Unset {
        ~Unset()
        {
            exchange::TDocImportOptionsForm::SetFileChooser({});
            core::setModalRunner({});
        }
    } unset;
    exchange::TDocImportOptionsForm::SetFileChooser([&](bool, const QString&, const QString&) { return sample; });
    exchange::TDocImportOptionsForm form;
    form.OpenProfile(nullptr, 90001, settings);
    findAction(&form, U("DbfImportAction"))->trigger();
    data::MemDataSet* rows = form.DbfColumns();
    ASSERT_EQ(rows->recordCount(), 3);
    rows->setRecNo(2);
    EXPECT_EQ(rows->asString(U("IMPD_TYPE")), U("M"));
    const int memoWidth = rows->asInteger(U("IMPD_SIZE"));
    EXPECT_EQ(memoWidth, 10);

    struct Shown {
        QString source;
        QStringList fields;
        QString size;
    };
    // Works the editor of a row: what it shows, then the field chosen and saved as it stands.
    const auto editRow = [&](int row, const QString& chooseSource, const QString& field) {
        Shown shown;
        core::setModalRunner([&](QDialog& dialog) {
            auto* source = dialog.findChild<QComboBox*>(U("SourceComboBox"));
            auto* fields = dialog.findChild<QComboBox*>(U("FieldComboBox"));
            shown.source = source->currentText();
            for (int i = 0; i < fields->count(); ++i) shown.fields << fields->itemText(i);
            shown.size = dialog.findChild<QLineEdit*>(U("SizeEdit"))->text();
            if (!chooseSource.isEmpty()) source->setCurrentIndex(source->findText(chooseSource));
            if (!field.isEmpty()) fields->setCurrentIndex(fields->findText(field));
            return static_cast<exchange::TDocImportDbfFieldForm&>(dialog).Save() ? int(QDialog::Accepted)
                                                                                : int(QDialog::Rejected);
        });
        rows->setRecNo(row);
        core::UpdateActions(&form);
        findAction(&form, U("DbfEditAction"))->trigger();
        core::setModalRunner({});
        return shown;
    };
    const Shown first = editRow(0, U("Фірма"), U("_F_SNAME_"));
    EXPECT_EQ(first.source, QString());
    const Shown second = editRow(1, QString(), U("_F_B_CODE_"));
    EXPECT_EQ(second.source, U("Фірма"));
    EXPECT_TRUE(second.fields.contains(U("_F_B_CODE_"))) << second.fields.join(u' ').toStdString();
    messages->clear();
    const Shown memo = editRow(2, QString(), U("_F_NOTES_"));
    EXPECT_EQ(memo.source, U("Фірма"));
    EXPECT_EQ(memo.size, U("10"));
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
    // A new row starts with that source too.
    QString newSource;
    core::setModalRunner([&](QDialog& dialog) {
        newSource = dialog.findChild<QComboBox*>(U("SourceComboBox"))->currentText();
        return int(QDialog::Rejected);
    });
    findAction(&form, U("DbfNewAction"))->trigger();
    core::setModalRunner({});
    EXPECT_EQ(newSource, U("Фірма"));
    ASSERT_TRUE(form.SaveProfile());
    EXPECT_EQ(count(U("IMP_DBF"), U("IMPD_MASTER_ID=90001 AND IMPD_SOURCE_ID=0 AND IMPD_SOURCE='Фірма'")), 3);
    EXPECT_EQ(count(U("IMP_DBF"), U("IMPD_MASTER_ID=90001 AND IMPD_NAME='F_NOTES' AND IMPD_TYPE='M' AND IMPD_SIZE=10 AND "
                                    "IMPD_TEXT='_F_NOTES_'")),
              1);
    EXPECT_EQ(count(U("IMP_DBF"), U("IMPD_MASTER_ID=90001 AND IMPD_NAME='F_B_CODE' AND IMPD_TEXT='_F_B_CODE_'")), 1);
}

// The sample table's dialog opens where the profile takes its files from, whatever folder
// another file dialog of the program was left in; without such a folder, on the desktop (or
// in the home folder of a user without one).
TEST_F(ImportListTest, TheSampleTableIsLookedForInTheProfilesFolder)
{
    addProfile(90001, 1, U("Фірми"));
    struct Unset {
        ~Unset() { core::setModalRunner({}); }
    } unset;
    exchange::TDocImportOptionsForm::SetFileChooser({});
    QString title, folder;
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
            title = files->windowTitle();
            folder = files->directory().absolutePath();
        }
        return int(QDialog::Rejected);
    });
    {
        exchange::TDocImportOptionsForm form;
        form.OpenProfile(nullptr, 90001, settings);
        findAction(&form, U("DbfImportAction"))->trigger();
        EXPECT_EQ(form.DbfColumns()->recordCount(), 0);
    }
    EXPECT_EQ(title, U("Файл зразка зі структурою"));
    EXPECT_EQ(folder, QDir(m_dir.path()).absolutePath());
    exec(U("UPDATE IMP_CONF SET IMP_R_PATH='/немає/такого/каталогу/' WHERE IMP_KEY_ID=90001"));
    exchange::TDocImportOptionsForm form;
    form.OpenProfile(nullptr, 90001, settings);
    findAction(&form, U("DbfImportAction"))->trigger();
    EXPECT_EQ(folder, QDir(core::UserFilesFolder()).absolutePath());
}

// A new profile takes its files from a folder of the user's that is there (the desktop, else
// the documents, else the home folder): the first run with the defaults finds the day's file
// where the profile shows it looks. The layout file dialogs open in that folder too, not in
// the folder the program was started in.
TEST_F(ImportListTest, ANewProfileReadsFromAFolderOfTheUsersThatExistsAndItsLayoutDialogsOpenThere)
{
    testsupport::HomeScope home;   // no desktop, no documents
    const QString expected = home.path() + U("/");
    exchange::TDocImportOptionsForm::SetFileChooser({});
    auto list = openList(1);
    QString path, shown;
    QStringList opened;
    bool saved = false;
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
            opened << files->windowTitle() + u'|' + files->directory().absolutePath();
            return int(QDialog::Rejected);
        }
        auto* form = qobject_cast<exchange::TDocImportOptionsForm*>(&dialog);
        if (!form) return int(QDialog::Rejected);
        data::MemDataSet* r = form->Record();
        path = r->asString(U("IMP_R_PATH"));
        shown = form->findChild<QLineEdit*>(U("PathDBEdit"))->text();
        setField(r, U("IMP_SNAME"), U("Фірми"));
        setField(r, U("IMP_MASTER_DOC"), U("FIRM"));
        // One name a line, as the user would add it.
        data::MemDataSet* lines = form->TextLines();
        lines->append();
        lines->setValue(U("IMPT_INDEX"), 0);
        lines->setValue(U("IMPT_TYPE"), 0);
        lines->setValue(U("IMPT_END_CHAR"), U("\r\n"));
        lines->setValue(U("IMPT_SOURCE_ID"), 0);
        lines->setValue(U("IMPT_SOURCE"), U("Фірма"));
        lines->setValue(U("IMPT_TEXT"), U("_F_SNAME_"));
        lines->post();
        for (const char* action : {"TextOpenAction", "TextSaveAction", "DbfOpenAction"})
            EXPECT_TRUE(TD1::ExecuteAction(findAction(form, U(action)))) << action;
        saved = form->SaveProfile();
        return saved ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    findAction(list.get(), U("NewAction"))->trigger();
    core::setModalRunner({});
    ASSERT_TRUE(saved) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(path, expected);
    EXPECT_EQ(shown, expected);
    const QString layoutDialog = U("Вибір файлу для формату експорту|") + home.path();
    EXPECT_EQ(opened, (QStringList{layoutDialog, layoutDialog, layoutDialog}));
    EXPECT_EQ(count(U("IMP_CONF"), U("IMP_SNAME='Фірми' AND IMP_R_PATH='") + expected + U("'")), 1);
    // The day's file where the profile looks: the first run with the defaults imports it.
    QFile file(home.filePath(QDate::currentDate().toString(U("dd.MM.yyyy")) + U(".txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\xD2\xCE\xC2 \xC4\xB3\xE1\xF0\xEE\xE2\xE0\r\n"));   // "ТОВ Діброва" in CP1251
    file.close();
    messages->clear();
    findAction(list.get(), U("ExecuteAction"))->trigger();
    EXPECT_EQ(messages->texts(), QStringList{U("Імпорт виконано успішно")});
    EXPECT_EQ(count(U("FIRM"), U("F_SNAME='ТОВ Діброва'")), 1);
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{});
}

// A field the database fills itself (the full address from its parts, the contact line from
// the contact's columns, the times of writing) is not offered by any row editor, a row that
// names one anyway is refused with where the value comes from, and a layout file naming one
// is read with a word of warning.
TEST_F(ImportListTest, FieldsTheDatabaseFillsAreNotOfferedAndARowNamingOneIsRefused)
{
    addProfile(90001, 1, U("Фірми"));
    exchange::TDocImportOptionsForm form;
    form.OpenProfile(nullptr, 90001, settings);
    struct Editor {
        const char* newAction;
        const char* source;
        const char* offered;
        const char* computed;
    };
    for (const Editor& e : {Editor{"DbfNewAction", "Фірма", "_F_ADDR_STREET_", "_F_ADDRESS_FULL_"},
                            Editor{"TextNewAction", "Фірма", "_F_SNAME_", "_F_CHNG_DDATE_"},
                            Editor{"ValueNewAction", "Контакти фірми", "_FC_CONTACT_", "_FC_FULL_"},
                            // The columns the program keeps itself: the key, the bin, the responsible user.
                            Editor{"TextNewAction", "Фірма", "_F_SNAME_", "_F_KEY_ID_"},
                            Editor{"DbfNewAction", "Фірма", "_F_B_CODE_", "_F_IS_DELETED_"},
                            Editor{"ValueNewAction", "Фірма", "_F_NOTES_", "_F_MASTER_USER_"},
                            Editor{"TextNewAction", "Контакти фірми", "_FC_CONTACT_", "_FC_KEY_ID_"}}) {
        SCOPED_TRACE(e.newAction);
        messages->clear();
        QStringList fields;
        bool saved = true;
        core::setModalRunner([&](QDialog& dialog) {
            auto* source = dialog.findChild<QComboBox*>(U("SourceComboBox"));
            source->setCurrentIndex(source->findText(U(e.source)));
            auto* field = dialog.findChild<QComboBox*>(U("FieldComboBox"));
            for (int i = 0; i < field->count(); ++i) fields << field->itemText(i);
            if (auto* name = dialog.findChild<QLineEdit*>(U("NameEdit"))) name->setText(U("ADDR"));
            if (auto* value = dialog.findChild<QLineEdit*>(U("ValueEdit"))) value->setText(U("так"));
            field->setEditText(U(e.computed));
            if (auto* f = qobject_cast<exchange::TDocImportDbfFieldForm*>(&dialog)) saved = f->Save();
            if (auto* f = qobject_cast<exchange::TDocImportTextFieldForm*>(&dialog)) saved = f->Save();
            if (auto* f = qobject_cast<exchange::TDocImportValueForm*>(&dialog)) saved = f->Save();
            return saved ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        findAction(&form, U(e.newAction))->trigger();
        core::setModalRunner({});
        EXPECT_TRUE(fields.contains(U(e.offered))) << fields.join(u' ').toStdString();
        for (const QString& f : fields) {
            EXPECT_TRUE(exchange::ImportComputedColumnSource(f.mid(1, f.size() - 2)).isEmpty()) << f.toStdString();
            EXPECT_TRUE(exchange::ImportOwnedColumnHarm(f.mid(1, f.size() - 2)).isEmpty()) << f.toStdString();
        }
        EXPECT_FALSE(fields.contains(U(e.computed)));
        EXPECT_FALSE(saved);
        EXPECT_EQ(messages->texts(), QStringList{exchange::ImportComputedFieldText(U(e.computed))});
    }
    EXPECT_EQ(exchange::ImportComputedFieldText(U("_F_KEY_ID_")),
              U("Поле «_F_KEY_ID_» не може отримати значення з файлу: це ключ, який програма дає запису сама: за ключем "
                "з файлу імпорт переписав би інший запис цієї бази. Виберіть інше поле."));
    EXPECT_EQ(exchange::ImportComputedFieldText(U("_F_ADDRESS_FULL_")),
              U("Поле «_F_ADDRESS_FULL_» не може отримати значення з файлу: база даних складає його з полів "
                "F_ADDR_STREET, F_ADDR_CITY, F_ADDR_RAYON, F_ADDR_OBLAST, F_ADDR_ZIP і F_ADDR_COUNTRY. Виберіть інше поле."));
    EXPECT_EQ(form.DbfColumns()->recordCount(), 0);
    EXPECT_EQ(form.TextLines()->recordCount(), 1);
    EXPECT_EQ(form.DefaultValues()->recordCount(), 0);

    // A layout file written before names one anyway: read in, and the user told at once.
    data::MemDataSet* dbf = form.DbfColumns();
    dbf->append();
    dbf->setValue(U("IMPD_INDEX"), 0);
    dbf->setValue(U("IMPD_NAME"), U("ADDR"));
    dbf->setValue(U("IMPD_TYPE"), U("C"));
    dbf->setValue(U("IMPD_SIZE"), 120);
    dbf->setValue(U("IMPD_SOURCE_ID"), 0);
    dbf->setValue(U("IMPD_TEXT"), U("_F_ADDRESS_FULL_"));
    dbf->post();
    dbf->append();
    dbf->setValue(U("IMPD_INDEX"), 1);
    dbf->setValue(U("IMPD_NAME"), U("ID"));
    dbf->setValue(U("IMPD_TYPE"), U("N"));
    dbf->setValue(U("IMPD_SIZE"), 10);
    dbf->setValue(U("IMPD_SOURCE_ID"), 0);
    dbf->setValue(U("IMPD_TEXT"), U("_F_KEY_ID_"));
    dbf->post();
    const QString file = m_dir.filePath(U("old-layout.xml"));
    form.SaveLayout(1, file);
    messages->clear();
    form.LoadLayout(1, file);
    EXPECT_EQ(dbf->recordCount(), 2);
    EXPECT_EQ(messages->texts(),
              QStringList{U("Конфігурація з файлу «old-layout.xml» направляє значення у поля, яких імпорт не заповнює: "
                            "«_F_ADDRESS_FULL_» (стовпчик ADDR: база даних складає його з полів F_ADDR_STREET, "
                            "F_ADDR_CITY, F_ADDR_RAYON, F_ADDR_OBLAST, F_ADDR_ZIP і F_ADDR_COUNTRY); «_F_KEY_ID_» "
                            "(стовпчик ID: це ключ, який програма дає запису сама: за ключем з файлу імпорт переписав би "
                            "інший запис цієї бази). Виберіть для цих рядків інші поля: поки вони є, імпорт за профілем "
                            "не виконується.")});
}

// A document's list shows beside its own columns those of the tables it joins (the user, the
// own firm, the project, the counters of subordinate documents); no writer stores them. The
// row editors offer only what the import writes from each source, a row naming a shown-only
// column is refused by name, and a layout file naming one is read with a word of warning.
TEST_F(ImportListTest, ColumnsTheListOnlyShowsAreNotOfferedAndARowNamingOneIsRefused)
{
    addProfile(90001, 1, U("Фірми"));
    exchange::TDocImportOptionsForm form;
    form.OpenProfile(nullptr, 90001, settings);
    // What the text row editor offers for a source of the kind.
    const auto offered = [&](const char* kind, const char* source) {
        setField(form.Record(), U("IMP_MASTER_DOC"), U(kind));
        QStringList fields;
        core::setModalRunner([&](QDialog& dialog) {
            auto* sources = dialog.findChild<QComboBox*>(U("SourceComboBox"));
            sources->setCurrentIndex(sources->findText(U(source)));
            auto* field = dialog.findChild<QComboBox*>(U("FieldComboBox"));
            for (int i = 0; i < field->count(); ++i) fields << field->itemText(i);
            return int(QDialog::Rejected);
        });
        findAction(&form, U("TextNewAction"))->trigger();
        core::setModalRunner({});
        return fields;
    };
    struct Case {
        const char* kind;
        const char* source;
        QStringList written;
        QStringList shownOnly;
    };
    const Case cases[] = {
        {"FIRM", "Фірма", {U("_F_SNAME_"), U("_F_B_CODE_"), U("_DICC_COUNTRY_UKR_")},
         {U("_U_SNAME_"), U("_G_SNAME_"), U("_FIRMTOTAL_"), U("_FC_CONTACT_")}},
        {"FIRM", "Контакти фірми", {U("_FC_CONTACT_"), U("_FC_TEL_")}, {}},
        {"DOG", "Договір", {U("_D_NUMBER_"), U("_D_DDATE_"), U("_F_SNAME_"), U("_FC_CONTACT_")},
         {U("_U_SNAME_"), U("_M_SNAME_"), U("_SH_NAME_"), U("_D_SCHET_N_"), U("_D_TYPETP_SNAME_"), U("_PK_NUMBER_"),
          U("_G_SNAME_")}},
        {"DOG", "Проект", {U("_PK_NUMBER_"), U("_F_SNAME_")}, {U("_U_SNAME_"), U("_M_SNAME_")}},
        {"DOG", "Товари договору", {U("_TT_SNAME_"), U("_TT_NUMBER_")}, {U("_D_NUMBER_"), U("_F_SNAME_"), U("_M_SNAME_")}},
        {"SCHET", "Рахунок", {U("_S_NUMBER_"), U("_F_SNAME_")}, {U("_U_SNAME_"), U("_S_ACT_N_"), U("_PK_NUMBER_")}},
        {"VYPISKA", "Виписка", {U("_V_NUMBER_"), U("_F_SNAME_")}, {U("_U_SNAME_"), U("_M_SNAME_")}},
        {"VYPISKA", "Договір", {U("_D_NUMBER_")}, {U("_F_SNAME_"), U("_D_SCHET_N_")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.source);
        const QStringList fields = offered(c.kind, c.source);
        for (const QString& f : c.written) EXPECT_TRUE(fields.contains(f)) << f.toStdString();
        for (const QString& f : c.shownOnly) EXPECT_FALSE(fields.contains(f)) << f.toStdString();
    }
    // Each of the three row editors refuses a shown-only column typed in, naming it and its source.
    setField(form.Record(), U("IMP_MASTER_DOC"), U("DOG"));
    struct Editor {
        const char* newAction;
        const char* field;
    };
    for (const Editor& e : {Editor{"DbfNewAction", "_D_SCHET_N_"}, Editor{"TextNewAction", "_U_SNAME_"},
                            Editor{"ValueNewAction", "_M_SNAME_"}}) {
        SCOPED_TRACE(e.newAction);
        messages->clear();
        bool saved = true;
        core::setModalRunner([&](QDialog& dialog) {
            auto* source = dialog.findChild<QComboBox*>(U("SourceComboBox"));
            source->setCurrentIndex(source->findText(U("Договір")));
            if (auto* name = dialog.findChild<QLineEdit*>(U("NameEdit"))) name->setText(U("RAH"));
            if (auto* value = dialog.findChild<QLineEdit*>(U("ValueEdit"))) value->setText(U("Наша фірма"));
            dialog.findChild<QComboBox*>(U("FieldComboBox"))->setEditText(U(e.field));
            if (auto* f = qobject_cast<exchange::TDocImportDbfFieldForm*>(&dialog)) saved = f->Save();
            if (auto* f = qobject_cast<exchange::TDocImportTextFieldForm*>(&dialog)) saved = f->Save();
            if (auto* f = qobject_cast<exchange::TDocImportValueForm*>(&dialog)) saved = f->Save();
            return saved ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        findAction(&form, U(e.newAction))->trigger();
        core::setModalRunner({});
        EXPECT_FALSE(saved);
        EXPECT_EQ(messages->texts(),
                  QStringList{U("Поле «") + U(e.field) +
                              U("» не може отримати значення з файлу: це поле зв’язаної таблиці, джерело «Договір» лише "
                                "показує його й не записує. Виберіть інше поле.")});
    }
    EXPECT_EQ(form.DbfColumns()->recordCount(), 0);
    EXPECT_EQ(form.DefaultValues()->recordCount(), 0);

    // A layout file that names one anyway: read in, and the user told at once.
    data::MemDataSet* dbf = form.DbfColumns();
    for (const auto& [name, field] : {std::pair{"NUM", "_D_NUMBER_"}, std::pair{"PROJ", "_PK_NUMBER_"}}) {
        dbf->append();
        dbf->setValue(U("IMPD_INDEX"), dbf->recordCount() - 1);
        dbf->setValue(U("IMPD_NAME"), U(name));
        dbf->setValue(U("IMPD_TYPE"), U("C"));
        dbf->setValue(U("IMPD_SIZE"), 20);
        dbf->setValue(U("IMPD_SOURCE_ID"), 0);
        dbf->setValue(U("IMPD_TEXT"), U(field));
        dbf->post();
    }
    const QString file = m_dir.filePath(U("contracts-layout.xml"));
    form.SaveLayout(1, file);
    messages->clear();
    form.LoadLayout(1, file);
    EXPECT_EQ(dbf->recordCount(), 2);
    EXPECT_EQ(messages->texts(),
              QStringList{U("Конфігурація з файлу «contracts-layout.xml» направляє значення у поля, яких імпорт не "
                            "заповнює: «_PK_NUMBER_» (стовпчик PROJ: це поле зв’язаної таблиці, джерело «Договір» лише "
                            "показує його й не записує). Виберіть для цих рядків інші поля: поки вони є, імпорт за "
                            "профілем не виконується.")});
}

// A target field its source has not (a name mistyped, two names run together, a firm's column
// sent to the firm's contacts) would have its value dropped by every run while the run said
// it succeeded. The row editors refuse it by name as it is typed in; the profile editor
// refuses to save a profile whose layout names one already (a layout read from a file); a
// row that names no field passes the file's value over, as a layout must be able to.
TEST_F(ImportListTest, AFieldItsSourceHasNotIsRefusedByNameInTheRowEditorsAndOnSavingTheProfile)
{
    addProfile(90001, 1, U("Фірми"));
    exchange::TDocImportOptionsForm form;
    form.OpenProfile(nullptr, 90001, settings);
    struct Case {
        const char* newAction;
        const char* source;
        const char* typed;
        bool saved;
    };
    const Case cases[] = {
        {"TextNewAction", "Фірма", "_F_NOSUCH_", false},
        {"DbfNewAction", "Фірма", "_F_SNAME_F_B_CODE_", false},
        {"DbfNewAction", "Фірма", "_F_B_KOD_", false},
        {"TextNewAction", "Контакти фірми", "_F_SNAME_", false},
        {"DbfNewAction", "Фірма", "X", false},
        {"ValueNewAction", "Фірма", "_F_NOSUCH_", false},
        // No field: the value of the file is read and passed over.
        {"TextNewAction", "Фірма", "", true},
        {"DbfNewAction", "Фірма", "", true},
        {"DbfNewAction", "Фірма", "_F_B_CODE_", true},
    };
    int textRows = form.TextLines()->recordCount();
    int dbfRows = form.DbfColumns()->recordCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.newAction) + " " + c.typed);
        messages->clear();
        bool saved = false;
        core::setModalRunner([&](QDialog& dialog) {
            auto* source = dialog.findChild<QComboBox*>(U("SourceComboBox"));
            source->setCurrentIndex(source->findText(U(c.source)));
            if (auto* name = dialog.findChild<QLineEdit*>(U("NameEdit"))) testsupport::retypeText(name, U("CODE"));
            if (auto* value = dialog.findChild<QLineEdit*>(U("ValueEdit"))) testsupport::retypeText(value, U("1"));
            testsupport::retypeText(dialog.findChild<QComboBox*>(U("FieldComboBox"))->lineEdit(), U(c.typed));
            if (auto* f = qobject_cast<exchange::TDocImportDbfFieldForm*>(&dialog)) saved = f->Save();
            if (auto* f = qobject_cast<exchange::TDocImportTextFieldForm*>(&dialog)) saved = f->Save();
            if (auto* f = qobject_cast<exchange::TDocImportValueForm*>(&dialog)) saved = f->Save();
            return saved ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        findAction(&form, U(c.newAction))->trigger();
        core::setModalRunner({});
        EXPECT_EQ(saved, c.saved);
        if (c.saved) {
            EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
            (QLatin1String(c.newAction).startsWith(QLatin1String("Text")) ? textRows : dbfRows) += 1;
        } else {
            EXPECT_EQ(messages->texts(), QStringList{U("Поле «%1» не може отримати значення з файлу: у джерела «%2» такого "
                                                       "поля немає. Виберіть інше поле.")
                                                         .arg(U(c.typed), U(c.source))});
        }
        EXPECT_EQ(form.TextLines()->recordCount(), textRows);
        EXPECT_EQ(form.DbfColumns()->recordCount(), dbfRows);
        EXPECT_EQ(form.DefaultValues()->recordCount(), 0);
    }

    // A column typed by its own name is the field the list offers: stored as the list has it.
    const struct {
        const char* newAction;
        const char* typed;
        const char* stored;
    } named[] = {
        {"TextNewAction", "F_SNAME", "_F_SNAME_"},
        {"DbfNewAction", "f_b_code", "_F_B_CODE_"},
        {"ValueNewAction", "F_NOTES", "_F_NOTES_"},
    };
    for (const auto& c : named) {
        SCOPED_TRACE(c.typed);
        messages->clear();
        core::setModalRunner([&](QDialog& dialog) {
            auto* source = dialog.findChild<QComboBox*>(U("SourceComboBox"));
            source->setCurrentIndex(source->findText(U("Фірма")));
            if (auto* name = dialog.findChild<QLineEdit*>(U("NameEdit"))) testsupport::retypeText(name, U("CODE"));
            if (auto* value = dialog.findChild<QLineEdit*>(U("ValueEdit"))) testsupport::retypeText(value, U("1"));
            testsupport::retypeText(dialog.findChild<QComboBox*>(U("FieldComboBox"))->lineEdit(), U(c.typed));
            bool saved = false;
            if (auto* f = qobject_cast<exchange::TDocImportDbfFieldForm*>(&dialog)) saved = f->Save();
            if (auto* f = qobject_cast<exchange::TDocImportTextFieldForm*>(&dialog)) saved = f->Save();
            if (auto* f = qobject_cast<exchange::TDocImportValueForm*>(&dialog)) saved = f->Save();
            return saved ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        findAction(&form, U(c.newAction))->trigger();
        core::setModalRunner({});
        EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
        const QString action = U(c.newAction);
        data::MemDataSet* rows = action.startsWith(U("Text")) ? form.TextLines()
                                 : action.startsWith(U("Dbf")) ? form.DbfColumns()
                                                               : form.DefaultValues();
        rows->last();
        EXPECT_EQ(rows->asString(action.startsWith(U("Text")) ? U("IMPT_TEXT")
                                 : action.startsWith(U("Dbf")) ? U("IMPD_TEXT")
                                                               : U("IMPV_FIELD")),
                  U(c.stored));
    }

    // A text row that names one already, as a layout written elsewhere may: the profile is not
    // written, and the message names the row.
    data::MemDataSet* text = form.TextLines();
    text->append();
    text->setValue(U("IMPT_INDEX"), 5);
    text->setValue(U("IMPT_DESC"), U("ЄДРПОУ"));
    text->setValue(U("IMPT_TYPE"), 0);
    text->setValue(U("IMPT_END_CHAR"), U("\r\n"));
    text->setValue(U("IMPT_SOURCE_ID"), 0);
    text->setValue(U("IMPT_TEXT"), U("_F_NOSUCH_"));
    text->post();
    messages->clear();
    EXPECT_FALSE(form.SaveProfile());
    EXPECT_EQ(messages->texts(),
              QStringList{U("Профіль направляє значення у поля, яких імпорт не заповнює: «_F_NOSUCH_» (поле 4 «ЄДРПОУ»: "
                            "у джерела «Фірма» такого поля немає). Виберіть для цих рядків інші поля (або жодного, щоб "
                            "значення файлу пропускалося). Профіль не записано.")});
    EXPECT_EQ(count(U("IMP_TEXT"), U("IMPT_MASTER_ID=90001")), 1);
    // Mended, it is written.
    text->last();
    text->edit();
    text->setValue(U("IMPT_TEXT"), U("_F_B_CODE_"));
    text->post();
    messages->clear();
    EXPECT_TRUE(form.SaveProfile()) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(count(U("IMP_TEXT"), U("IMPT_MASTER_ID=90001 AND IMPT_TEXT='_F_B_CODE_' AND IMPT_INDEX=5")), 1);
    EXPECT_EQ(count(U("IMP_TEXT"), U("IMPT_TEXT='_F_NOSUCH_'")), 0);
}

// "Опис" of a text field holds 250 characters and "Назва поля" of a DBF column 10: typing past
// them is refused with a message naming the field, and what fits stays.
TEST_F(ImportListTest, TheRowEditorsSayWhereATextIsLongerThanItsFieldHolds)
{
    addProfile(90001, 1, U("Фірми"));
    exchange::TDocImportOptionsForm form;
    form.OpenProfile(nullptr, 90001, settings);
    const struct {
        const char* newAction;
        const char* edit;
        const char* caption;
        int limit;
    } cases[] = {
        {"TextNewAction", "DescEdit", "Опис", 250},
        {"DbfNewAction", "NameEdit", "Назва поля", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        messages->clear();
        QString kept;
        core::setModalRunner([&](QDialog& dialog) {
            auto* edit = dialog.findChild<QLineEdit*>(U(c.edit));
            testsupport::retypeText(edit, QString(c.limit, u'Д'));
            EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
            edit->end(false);
            testsupport::pressKey(edit, Qt::Key_unknown, Qt::NoModifier, U("Ж"));
            QApplication::processEvents();
            kept = edit->text();
            return int(QDialog::Rejected);
        });
        findAction(&form, U(c.newAction))->trigger();
        core::setModalRunner({});
        EXPECT_EQ(kept, QString(c.limit, u'Д'));
        EXPECT_EQ(messages->texts(),
                  QStringList{U("У поле «%1» можна ввести не більше %2 символів, а з введеним у ньому було б %3. Введене не "
                                "прийнято, у полі залишилось попереднє значення.")
                                  .arg(U(c.caption))
                                  .arg(c.limit)
                                  .arg(c.limit + 1)});
    }
}

// The text field's own end characters hold 20 characters and its padding character one: a
// text typed or pasted past them is refused with a message naming the field, never cut.
TEST_F(ImportListTest, TheTextFieldsEndAndPaddingCharactersAreRefusedPastTheirSize)
{
    addProfile(90002, 1, U("Фірми"));
    exchange::TDocImportOptionsForm form;
    form.OpenProfile(nullptr, 90002, settings);
    const struct {
        const char* edit;
        const char* caption;
        int size;
        const char* type;   // the radio that shows the edit
    } cases[] = {
        {"EndCharEdit", "Кінцевий символ", 20, "TypeStandardRadio"},
        {"CycleEndCharEdit", "Кінцевий символ", 20, "TypeStandardRadio"},
        {"FillCharEdit", "Символ доповнення", 1, "TypeFixedRadio"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        core::setModalRunner([&](QDialog& dialog) {
            dialog.show();
            dialog.findChild<QRadioButton*>(U(c.type))->click();
            QApplication::processEvents();
            testsupport::expectRefusedPastSize(dialog.findChild<QLineEdit*>(U(c.edit)), c.size, U(c.caption), *messages);
            return int(QDialog::Rejected);
        });
        findAction(&form, U("TextNewAction"))->trigger();
        core::setModalRunner({});
    }
}

} // namespace
