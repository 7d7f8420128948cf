// The list of import profiles: running a profile from it, the profile editor it opens, the
// journal of a profile, and copying the profiles of another period.
#include "DirectoryFixture.h"

#include "core/session/ActionUpdate.h"
#include "core/session/ModalRun.h"
#include "exchange/import/DocImportOptionsForm.h"
#include "exchange/import/ListSvcImportDSForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/dbf/Dbf.h"
#include "support/TestOutput.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/db/Database.h"
#include "platform/db/Transaction.h"
#include "support/UiDriver.h"

#include <QAction>
#include "platform/db/Query.h"
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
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
    // Sizes by type: a size out of the type's range becomes its standard one after the message.
    struct SizeCase {
        const char* type;
        const char* size;
        int saved;
        bool corrected;
    };
    for (const SizeCase& c : {SizeCase{"N", "0", 20, true}, SizeCase{"N", "25", 20, true}, SizeCase{"N", "12", 12, false},
                              SizeCase{"D", "8", 0, true}, SizeCase{"C", "300", 254, true}}) {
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
    EXPECT_EQ(messages->texts(), QStringList{U("Не всі обов’язкові поля заповнені")});
    EXPECT_EQ(rows->asString(U("IMPD_NAME")), U("A"));
}

} // namespace
