// The exchange journal: the list of entries of a kind or of one profile, deleting entries with
// what hangs on them, and the view of one entry (its file opened and saved, its profile
// opened, its documents shown).
#include "ExportFixture.h"

#include "core/data/ConstUnit.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "directories/Registration.h"
#include "exchange/export/DocExportOptionsForm.h"
#include "exchange/export/ExportDSForm.h"
#include "exchange/import/DocImportOptionsForm.h"
#include "exchange/import/ListSvcImportDSForm.h"
#include "exchange/journal/IeLogForms.h"
#include "framework/docshow/DocShowForm.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/QueryListModel.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/DesktopScope.h"
#include "support/TempDir.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

using exchange::TListSvcIeLogForm;
using exchange::TSvcIeLogForm;
using testsupport::findAction;

namespace {

// Decodes a UTF-8 literal for comparison with texts from the forms and the database.
QString jU(const char* text) { return QString::fromUtf8(text); }

// Content of every journaled file made by addEntry. It mixes Cyrillic with CRLF line ends, so a
// copy that went through a change of encoding or of line ends would not be equal byte for byte.
const QByteArray kJournalFile("Д;45;05.03.2024\r\nрядок два\r\n");

// Prepares five journal entries: 1 and 3 of import profile 501, 2 of profile 502, 4 of profile 503
// in another period, and 5 of an export profile. Only entry 1 has documents. The tests rely on
// these fixed keys and on the order in which the entries are added.
class ExchangeJournalTest : public testsupport::ExportFixture {
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        grantAll();
        // Every period and own firm open to the user, as the dispatcher asks.
        exec("UPDATE USERS SET U_PERIOD_ALL=-1, U_MY_FIRM_ALL=-1 WHERE U_KEY_ID=901");
        // The rights are loaded after the user's row is changed, so that they are read with the
        // new flags.
        td1->LoadUserRights(901);
        settings.setValue(jU("PD_KEY_ID"), jU("1"));
        settings.setValue(jU("U_KEY_ID"), jU("0"));
        // Period 2 serves profile 503 alone: its entry 4 must stay out of lists opened for period
        // 1, and out of a deletion made from them.
        exec("INSERT INTO PERIOD (PD_KEY_ID) VALUES (2)");
        exec("INSERT INTO IMP_CONF (IMP_KEY_ID, IMP_SNAME, IMP_PERIOD_ID, IMP_MASTER_DOC, IMP_TYPE) VALUES (501, "
             "'Виписки банку', 1, 'VYPISKA', 0)");
        exec("INSERT INTO IMP_CONF (IMP_KEY_ID, IMP_SNAME, IMP_PERIOD_ID, IMP_MASTER_DOC, IMP_TYPE) VALUES (502, "
             "'Фірми', 1, 'FIRM', 0)");
        exec("INSERT INTO IMP_CONF (IMP_KEY_ID, IMP_SNAME, IMP_PERIOD_ID, IMP_MASTER_DOC, IMP_TYPE) VALUES (503, "
             "'Минулий рік', 2, 'FIRM', 0)");
        // The key of the export profile is not fixed here as those of the import profiles are, so
        // it is kept for entry 5.
        m_export = addTextProfile();
        // Entries of the import profiles, oldest first, and one of the export profile.
        addEntry(1, jU("IMP_CONF"), 501, jU("2024-03-01 10:00:00"), jU("ftp_day.txt"));
        // The entry of profile 502 falls between the two of 501, so a list of one profile has to
        // leave out a row in the middle and not just at an end.
        addEntry(2, jU("IMP_CONF"), 502, jU("2024-03-02 10:00:00"), jU("file_0"));
        addEntry(3, jU("IMP_CONF"), 501, jU("2024-03-03 10:00:00"), jU("email_0"));
        addEntry(4, jU("IMP_CONF"), 503, jU("2024-03-04 10:00:00"), jU("file_1"));
        addEntry(5, jU("EXP_CONF"), m_export, jU("2024-03-05 10:00:00"), jU("dogovory.txt"));
        // The documents go in as FIRM, VYPISKA, SCHET, DOG, which is not the order the view must
        // show; a view that kept the order of insertion would be noticed.
        addDoc(1, jU("FIRM"), 1, jU("ТОВ Мрія"));
        addDoc(1, jU("VYPISKA"), 7, jU("Виписка 7"));
        addDoc(1, jU("SCHET"), 8, jU("Рахунок 8"));
        addDoc(1, jU("DOG"), 45, jU("Договір 45"));
        // A row without a table or a key to go to, for the case where there is no document to
        // open.
        addDoc(1, QString(), 0, jU("Без посилання"));
    }
    void TearDown() override
    {
        // Both hooks are set from lambdas that refer to locals of a test, and they are not members
        // of the fixture, so they have to be emptied before the next test runs.
        core::setModalRunner({});
        TSvcIeLogForm::SetSaveChooser({});
        ExportFixture::TearDown();
    }
    // Adds an entry as two rows: the journal row, and its file in TBL_FILES under the master table
    // IE_LOG_FILE. The time passed in is not stored; the age of an entry comes from the order of
    // the calls.
    void addEntry(int key, const QString& table, int conf, const QString& when, const QString& fileName)
    {
        exec(QStringLiteral("INSERT INTO IE_LOG_FILE (IELF_KEY_ID, IELF_CONF_TABLE, IELF_CONF_ID, IELF_USERNAME) VALUES "
                            "(%1, '%2', %3, 'Тест')")
                 .arg(key)
                 .arg(table)
                 .arg(conf));
        // The database stamps the entry: the next one comes later.
        Q_UNUSED(when);
        // Without the pause two entries could get the same time stamp, and the newest-first order
        // would no longer be settled.
        QThread::msleep(20);
        // The file goes in through bound parameters inside a write, since its bytes do not belong
        // in an SQL text. The stored size is 0 here, so these entries say nothing about how a size
        // is shown.
        td1->RunWrite([&] {
            auto q = std::make_unique<db::Query>(td1->Database(), td1->WriteTransaction());
            q->setSql(jU("INSERT INTO TBL_FILES (TF_MASTER_TABLE, TF_MASTER_ID, TF_FILENAME, TF_FILESIZE, TF_FILE) VALUES "
                        "('IE_LOG_FILE', :K, :N, 0, :F)"));
            q->setParam(jU("K"), key);
            q->setParam(jU("N"), fileName);
            q->setParam(jU("F"), kJournalFile);
            q->exec();
        });
    }
    // An empty table name is written as the bare word NULL, any other in quotes: FIRM becomes
    // 'FIRM'. The notes are placed between quotes as they are, so they must not contain an
    // apostrophe.
    void addDoc(int entry, const QString& table, int key, const QString& notes)
    {
        exec(QStringLiteral("INSERT INTO IE_LOG_DOC (IELD_LOG_FILE_ID, IELD_DOC_TABLE, IELD_DOC_ID, IELD_DOC_NOTES) "
                            "VALUES (%1, %2, %3, '%4')")
                 .arg(entry)
                 .arg(table.isEmpty() ? jU("NULL") : u'\'' + table + u'\'')
                 .arg(key)
                 .arg(notes));
    }
    // Opens the list by two parameter sets, names and values matched by position. Profile 0 asks
    // for a whole kind, with FILTER_FIELF_CONF_ID at -1; any other value is passed as IELF_CONF_ID
    // and limits the list to that profile.
    std::unique_ptr<TListSvcIeLogForm> openJournal(const QString& confTable, int profile)
    {
        auto list = std::make_unique<TListSvcIeLogForm>();
        if (profile == 0)
            list->OpenList(jU("Журнал: 1"), jU("Журнал"), {jU("IELF_CONF_TABLE"), jU("PD_KEY_ID"), jU("FILTER_FIELF_CONF_ID")},
                           {confTable, jU("1"), jU("-1")}, {}, {}, settings);
        else
            list->OpenList(jU("Журнал: 1"), jU("Журнал"), {jU("IELF_CONF_TABLE"), jU("PD_KEY_ID"), jU("IELF_CONF_ID")},
                           {confTable, jU("1"), QString::number(profile)}, {}, {}, settings);
        // The test does not wait for the window to refresh its actions, so their state is brought
        // up to date by hand.
        list->UpdateActions();
        return list;
    }
    // Reads the file names in list order. All rows are fetched first, because fetchedCount()
    // covers only what has been read so far; fieldAt takes a row number, so the current row need
    // not be moved.
    static QStringList files(TListSvcIeLogForm& list)
    {
        QStringList out;
        db::Query* q = list.ListQuery();
        q->fetchAll();
        for (int r = 0; r < q->fetchedCount(); ++r) out << q->fieldAt(r, q->fieldIndex(jU("TF_FILENAME"))).asString();
        return out;
    }
    core::SettingsList settings;
    int m_export = 0;
};

TEST_F(ExchangeJournalTest, TheListShowsTheEntriesOfItsKindOrOfOneProfileNewestFirst)
{
    // Profile 0 stands for all profiles of the kind. For 501 the expected names are those of
    // entries 3 and 1, with entry 2 of profile 502 left out.
    struct Case {
        const char* table;
        int profile;
        QStringList expected;
    };
    const Case cases[] = {
        // Of the period's import profiles; the entry of another period's profile stays out.
        {"IMP_CONF", 0, {jU("email_0"), jU("file_0"), jU("ftp_day.txt")}},
        {"IMP_CONF", 501, {jU("email_0"), jU("ftp_day.txt")}},
        {"EXP_CONF", 0, {jU("dogovory.txt")}},
    };
    for (const Case& c : cases) {
        auto list = openJournal(jU(c.table), c.profile);
        EXPECT_EQ(files(*list), c.expected) << c.table << " " << c.profile;
        EXPECT_EQ(list->WindowMenu()->title(), jU("Журнал"));
    }
    // The entries of a deleted profile are gone from the list.
    exec("DELETE FROM IMP_CONF WHERE IMP_KEY_ID=501");
    // With profile 501 deleted, entries 1 and 3 have no profile to belong to; entry 2 is the only
    // one left for the period.
    auto list = openJournal(jU("IMP_CONF"), 0);
    EXPECT_EQ(files(*list), QStringList{jU("file_0")});
}

// Works on the list of entries 3, 2 and 1, and checks afterwards both the tables and the list,
// which is not opened again.
TEST_F(ExchangeJournalTest, SelectAllThenDeleteRemovesEveryListedEntryWithItsRowsAfterOneQuestion)
{
    auto list = openJournal(jU("IMP_CONF"), 0);
    QAction* all = findAction(list.get(), jU("SelectAllAction"));
    QAction* del = findAction(list.get(), jU("DeleteAction"));
    ASSERT_TRUE(all && del);
    all->trigger();
    // The Delete action depends on the selection, so its state is worked out anew after everything
    // is selected; a disabled action would ignore trigger().
    list->UpdateActions();
    ASSERT_TRUE(del->isEnabled());
    // The answer has to be ready beforehand, as the question is asked and answered within the
    // trigger below.
    messages->answer(core::mrYes);
    del->trigger();
    // One message for three entries: the question is put once for the selection and not once for
    // each row, and no error follows it.
    EXPECT_EQ(messages->texts().size(), 1) << messages->texts().join(u'|').toStdString();
    // An entry is spread over three tables, so each is checked for leftovers. Rows in IE_LOG_DOC
    // existed for entry 1 alone.
    EXPECT_EQ(count(jU("SELECT COUNT(*) FROM IE_LOG_FILE WHERE IELF_KEY_ID IN (1, 2, 3)")), 0);
    EXPECT_EQ(count(jU("SELECT COUNT(*) FROM IE_LOG_DOC WHERE IELD_LOG_FILE_ID IN (1, 2, 3)")), 0);
    EXPECT_EQ(count(jU("SELECT COUNT(*) FROM TBL_FILES WHERE TF_MASTER_TABLE='IE_LOG_FILE' AND TF_MASTER_ID IN (1, 2, 3)")), 0);
    // Another period's and the export's entries stay.
    EXPECT_EQ(count(jU("SELECT COUNT(*) FROM IE_LOG_FILE WHERE IELF_KEY_ID IN (4, 5)")), 2);
    EXPECT_TRUE(files(*list).isEmpty());
}

TEST_F(ExchangeJournalTest, TheEntryViewOpensAndSavesItsFileAndListsItsDocumentsByTableDescending)
{
    testsupport::DesktopScope desktop;
    // A viewer for plain text is registered within the test's desktop, and viewed() later gives
    // the paths it was asked to show.
    desktop.addViewer({jU("text/plain")});
    TSvcIeLogForm view;
    // The view takes the same SQL as the list, narrowed to one key. The flag is true for entries
    // of import profiles and false for those of export profiles, as entry 5 is opened further
    // down.
    view.OpenEntry(TListSvcIeLogForm::ListSql(true), 1, settings);
    QStringList tables;
    db::Query* docs = view.Documents();
    docs->fetchAll();
    for (int r = 0; r < docs->fetchedCount(); ++r)
        tables << docs->fieldAt(r, docs->fieldIndex(jU("IELD_DOC_TABLE"))).asString();
    // Only the first four rows are compared; the fifth is the document without a table, which
    // comes after the named ones.
    EXPECT_EQ(tables.mid(0, 4), (QStringList{jU("VYPISKA"), jU("SCHET"), jU("FIRM"), jU("DOG")}));
    // Shown as the menu names the kinds.
    QueryListModel* model = view.DocumentPanel()->Model();
    // The query keeps the raw table names while the model turns them into titles for display, so
    // the two are checked separately and must agree row by row: VYPISKA is shown as "Виписки".
    QStringList shown;
    for (int r = 0; r < 4; ++r)
        shown << model->data(model->index(r, model->columnOfField(jU("IELD_DOC_TABLE"))), Qt::DisplayRole).toString();
    EXPECT_EQ(shown, (QStringList{jU("Виписки"), jU("Рахунки"), jU("Фірми"), jU("Договори")}));
    ASSERT_TRUE(view.OpenFileAction->isEnabled());
    view.OpenFileAction->trigger();
    const QStringList viewed = desktop.viewed(1);
    ASSERT_EQ(viewed.size(), 1);
    // The viewer gets a copy under a made-up name, "vrk_" and digits. Of the stored name
    // ftp_day.txt only the extension remains, which is what lets the desktop pick a program.
    EXPECT_TRUE(QRegularExpression(jU("^vrk_[0-9]+\\.txt$")).match(QFileInfo(viewed.first()).fileName()).hasMatch())
        << viewed.first().toStdString();
    QFile copy(viewed.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), kJournalFile);
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();

    // The chooser takes the place of the file dialog: it notes the title and the proposed name,
    // then answers with a path in a temporary folder.
    testsupport::TempDir out;
    QString asked;
    TSvcIeLogForm::SetSaveChooser([&](const QString& title, const QString& proposed, const QString&) {
        asked = title + u'|' + QFileInfo(proposed).fileName();
        return out.filePath(jU("saved.txt"));
    });
    view.SaveFileAction->trigger();
    // When saving, the user is offered the stored name, ftp_day.txt, and not the made-up name of
    // the copy for viewing.
    EXPECT_EQ(asked, jU("Вкажіть файл для збереження|ftp_day.txt"));
    QFile saved(out.filePath(jU("saved.txt")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), kJournalFile);
}

// The entry view shows the size of the file it keeps as the files panel shows a file: bytes
// below a kilobyte, else kilobytes or megabytes with one decimal, never the whole kilobytes
// the journal row stores without a unit; an entry that keeps no file shows no size.
TEST_F(ExchangeJournalTest, TheEntryViewShowsTheSizeOfItsFileWithItsUnit)
{
    struct Case {
        int bytes;   // -1: no file kept
        const char* shown;
    };
    // 1023 is the last size given in bytes. 1331 / 1024 is 1.2998, shown as "1,3 КБ"; 2097152 +
    // 307200 = 2404352 bytes, divided by 1048576, is 2.293, shown as "2,3 МБ". The decimal sign is
    // a comma.
    const Case cases[] = {{100, "100 байт"}, {1023, "1023 байт"}, {1331, "1,3 КБ"},
                          {2 * 1024 * 1024 + 300 * 1024, "2,3 МБ"}, {-1, ""}};
    // Raised before use, so the keys run from 101 and stay clear of entries 1 to 5.
    int key = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ++key;
        exec(QStringLiteral("INSERT INTO IE_LOG_FILE (IELF_KEY_ID, IELF_CONF_TABLE, IELF_CONF_ID, IELF_USERNAME) VALUES "
                            "(%1, 'IMP_CONF', 502, 'Тест')")
                 .arg(key));
        td1->RunWrite([&] {
            // As the import journals a file: its size in whole kilobytes beside its bytes.
            auto q = std::make_unique<db::Query>(td1->Database(), td1->WriteTransaction());
            q->setSql(jU("INSERT INTO TBL_FILES (TF_MASTER_TABLE, TF_MASTER_ID, TF_FILENAME, TF_FILESIZE, TF_FILE, TF_NOTES) "
                         "VALUES ('IE_LOG_FILE', :K, 'firms.txt', :S, :F, :N)"));
            q->setParam(jU("K"), key);
            // Whole division loses the fraction: 1331 bytes are stored as 1, and 100 bytes as 0,
            // the same 0 an entry without a file gets. The view therefore cannot get its text from
            // this column and has to go by the content.
            q->setParam(jU("S"), c.bytes < 0 ? 0 : c.bytes / 1024);
            // No file is stored as a null content, which is not the same as a file of no bytes.
            if (c.bytes < 0) q->setParamNull(jU("F"));
            else q->setParam(jU("F"), QByteArray(c.bytes, 'x'));
            q->setParam(jU("N"), c.bytes < 0 ? jU("Файл не знайдено") : QString());
            q->exec();
        });
        TSvcIeLogForm view;
        view.OpenEntry(TListSvcIeLogForm::ListSql(true), key, settings);
        auto* size = view.findChild<QLineEdit*>(jU("TF_FILESIZE"));
        ASSERT_NE(size, nullptr);
        EXPECT_EQ(size->text(), jU(c.shown));
        // Saving is offered exactly where there is content, even though the entry without a file
        // still has a name in its row.
        EXPECT_EQ(view.SaveFileAction->isEnabled(), c.bytes >= 0);
        view.findChild<QPushButton*>(jU("CancelBtn"))->click();
        EXPECT_EQ(view.result(), int(QDialog::Rejected));
    }
}

// A stored name can hold anything, so the copy's path is checked for several awkward ones: it must
// lie directly in the program's temporary folder and take from the stored name an extension of
// plain letters and digits at most.
TEST_F(ExchangeJournalTest, AStoredNameFromOutsideGivesTheCopyNoForeignExtensionOrFolder)
{
    const QString folder = QDir(core::GetSpecialFolder(core::sfProgramTemp)).absolutePath();
    // The samples have, in turn, slashes and parent folders after a dot, a sign in the extension,
    // backslashes with double dots, a line break after the dot, and no extension.
    for (const QString& stored : {jU("a.txt/../../x.sh"), jU("b.t$t"), jU("c..\\..\\d"), jU("e.\n"), jU("f")}) {
        const QString name = TSvcIeLogForm::TemporaryCopyName(stored);
        EXPECT_EQ(QFileInfo(name).absolutePath(), folder) << stored.toStdString();
        EXPECT_TRUE(QRegularExpression(jU("^vrk_[0-9]+(\\.[A-Za-z0-9]+)?$")).match(QFileInfo(name).fileName()).hasMatch())
            << name.toStdString();
    }
    // An extension with a foreign sign is dropped whole: "b.t$t" must not be cut down to ".t" or
    // joined into ".tt".
    EXPECT_TRUE(QFileInfo(TSvcIeLogForm::TemporaryCopyName(jU("b.t$t"))).suffix().isEmpty());
}

TEST_F(ExchangeJournalTest, TheEntryOpensItsProfileAndItsDocuments)
{
    // The document of the FIRM table opens in a directory form, so the directories are registered
    // before it is asked for.
    directories::RegisterDirectories();
    QStringList shown;
    // Notes the class of each dialog instead of showing it, and for the document list also its
    // rows as table and key, such as "DOG:45". This tells which document was opened, not only that
    // some window was.
    core::setModalRunner([&](QDialog& dialog) {
        QString what = QString::fromLatin1(dialog.metaObject()->className());
        if (auto* show = qobject_cast<TDocShowForm*>(&dialog)) {
            db::Query* q = show->ListQuery();
            q->fetchAll();
            for (int r = 0; r < q->fetchedCount(); ++r)
                what += u' ' + q->fieldAt(r, q->fieldIndex(jU("FTABLENAME"))).asString().trimmed() + u':' +
                        q->fieldAt(r, q->fieldIndex(jU("QKEY_ID"))).asString();
        }
        shown << what;
        return int(QDialog::Rejected);
    });
    {
        TSvcIeLogForm view;
        view.OpenEntry(TListSvcIeLogForm::ListSql(true), 1, settings);
        ASSERT_TRUE(view.OpenConfAction->isEnabled());
        view.OpenConfAction->trigger();
        // The rows by table descending: VYPISKA, SCHET, FIRM, DOG, then the row without a table.
        db::Query* docs = view.Documents();
        // Moves the query to a row counted from 0, then tells the panel, which does not learn of a
        // move made on the query directly. Pending events are handled before the action is used,
        // so that it works on the new row.
        const auto standOn = [&](int row) {
            docs->first();
            for (int i = 0; i < row; ++i) docs->next();
            view.DocumentPanel()->DataSetChanged();
            QApplication::processEvents();
        };
        standOn(2);
        view.ShowDocAction->trigger();
        standOn(3);
        view.ShowDocAction->trigger();
        standOn(4);
        view.ShowDocAction->trigger();
    }
    // Four actions were triggered but three dialogs are expected: the last document has no table,
    // so it ends in a message and opens nothing.
    ASSERT_EQ(shown.size(), 3) << shown.join(u'|').toStdString();
    EXPECT_EQ(shown.at(0), jU("exchange::TDocImportOptionsForm"));
    EXPECT_TRUE(shown.at(1).startsWith(jU("TFirmForm"))) << shown.at(1).toStdString();
    EXPECT_EQ(shown.at(2), jU("TDocShowForm DOG:45"));
    EXPECT_EQ(messages->texts(), QStringList{jU("Посилання на документ відсутнє!")});

    // The runner is still in place and writes into the same list, so the earlier names are cleared
    // before the export entry is opened.
    shown.clear();
    TSvcIeLogForm exportView;
    exportView.OpenEntry(TListSvcIeLogForm::ListSql(false), 5, settings);
    exportView.OpenConfAction->trigger();
    EXPECT_EQ(shown, QStringList{jU("exchange::TDocExportOptionsForm")});
}

TEST_F(ExchangeJournalTest, TheProfileListsOpenTheJournalOfTheirProfile)
{
    // The import list's "Показати журнал" and the export dialog's "Журнал експорту" open
    // the journal of the current profile through the dispatcher.
    QStringList opened;
    // A journal is noted by the files it lists, which shows the profile it was opened for. Any
    // other dialog is noted by class and title, so an unexpected one can be recognised in the
    // failure text.
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* list = qobject_cast<TListSvcIeLogForm*>(&dialog)) opened << files(*list).join(u',');
        else opened << QString::fromLatin1(dialog.metaObject()->className()) + u':' + dialog.windowTitle();
        return int(QDialog::Rejected);
    });
    // The journal is opened through the dispatcher, which finds it by this registration; each
    // registration is taken back once its part of the test is over.
    exchange::RegisterExchangeJournal();
    exchange::RegisterImport();
    {
        TListSvcImportDSForm imports;
        imports.OpenList(jU("Імпорт: 1"), jU("Імпорт - настройки"), {jU("IMP_PERIOD_ID")}, {jU("1")}, {}, {}, settings);
        // The order matters: first the query is placed on profile 501, then the panel is told of
        // the move, then the actions are refreshed, so that the journal is opened for this profile
        // and not for the first row.
        ASSERT_TRUE(imports.ListQuery()->locate(jU("IMP_KEY_ID"), 501));
        imports.Panel()->DataSetChanged();
        imports.UpdateActions();
        QAction* log = findAction(&imports, jU("LogAction"));
        ASSERT_TRUE(log && log->isEnabled());
        log->trigger();
    }
    exchange::UnregisterImport();
    {
        // The dialog is given a bare pointer to this query. It is declared first and so destroyed
        // last, which keeps it alive for as long as the dialog.
        auto contracts = td1->NewQuery();
        contracts->setSql(jU("SELECT * FROM DOG"));
        contracts->open();
        TExportDSForm dialog;
        dialog.Setup(nullptr, jU("DOG"), &settings, jU("Договори"), jU("Договори"), contracts.get(), {}, {jU("D_NUMBER")});
        auto* journal = dialog.findChild<QAction*>(jU("JournalAction"));
        ASSERT_TRUE(journal);
        // Brings this one action up to date, as the dialog is never run and would not do it in
        // time.
        core::UpdateAction(journal);
        ASSERT_TRUE(journal->isEnabled());
        journal->trigger();
    }
    exchange::UnregisterExchangeJournal();
    // Entries 3 and 1 for profile 501, without entry 2 of the other import profile, then entry 5
    // for the export profile.
    EXPECT_EQ(opened, (QStringList{jU("email_0,ftp_day.txt"), jU("dogovory.txt")}))
        << messages->texts().join(u'|').toStdString();
}

} // namespace

// An exported DBF table is journaled with its memo file: the list shows the one entry, and
// "На диск" writes the table with its memo file beside it, which another tool (dbfread) reads
// whole, the memo texts included.
TEST_F(ExchangeJournalTest, AnExportedTablesEntryKeepsItsMemoFileAndSavesItBesideTheTable)
{
    // The fixture gave entries 1 to 5 their keys directly, so the generator is moved well past
    // them before the export journals an entry of its own.
    exec("SET GENERATOR IE_LOG_FILE_KEY_GEN TO 1000");
    const int table = addDbfProfile(jU("DBaseIV"), jU("dogovir.dbf"));
    auto s = service();
    ASSERT_TRUE(s->Export(table, jU("45"))) << s->ErrorMessage.toStdString();
    // The new entry has the highest key of its profile. The profile was just added, so there is no
    // older entry to confuse it with.
    const int entry = count(QStringLiteral("SELECT MAX(IELF_KEY_ID) FROM IE_LOG_FILE WHERE IELF_CONF_ID=%1").arg(table));
    // A dBase IV table keeps its memo texts in a .dbt file. That file must be stored under the
    // same entry as the table and must not be empty.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TBL_FILES WHERE TF_MASTER_TABLE='IE_LOG_FILE' AND TF_MASTER_ID=%1 "
                                   "AND TF_FILENAME='dogovir.dbt' AND OCTET_LENGTH(TF_FILE) > 0")
                        .arg(entry)),
              1);
    auto list = openJournal(jU("EXP_CONF"), table);
    // The entry now has two rows in TBL_FILES, the table and its memo file. The list must still
    // show it once, under the name of the table.
    EXPECT_EQ(files(*list), QStringList{jU("dogovir.dbf")});

    TSvcIeLogForm view;
    view.OpenEntry(TListSvcIeLogForm::ListSql(false), entry, settings);
    testsupport::TempDir out;
    // Only the table's path is chosen. The memo file has to follow the new base name, saved.dbf
    // giving saved.dbt, because readers look for it beside the table under that name.
    TSvcIeLogForm::SetSaveChooser([&](const QString&, const QString&, const QString&) { return out.filePath(jU("saved.dbf")); });
    ASSERT_TRUE(view.SaveFileAction->isEnabled());
    view.SaveFileAction->trigger();
    // Checked before Python starts, so that a missing memo file is reported here and not as an
    // error of the reader.
    ASSERT_TRUE(QFileInfo::exists(out.filePath(jU("saved.dbt"))));
    QProcess py;
    // Reads the saved pair with an independent library, so the machine needs python3 at this path
    // with dbfread installed. The path of the table follows the script and arrives as sys.argv[1].
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"), QStringLiteral("import sys, dbfread\n"
                                                   "for r in dbfread.DBF(sys.argv[1]): print(r['NAME'], '|', r['NOTE'])\n"),
              out.filePath(jU("saved.dbf"))});
    // False if Python could not be started or did not end within 60 seconds; the output is
    // compared only after it has finished.
    ASSERT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()),
              jU("Болт | Перший рядок другий\nГайка | Перший рядок другий\n"))
        << QString::fromUtf8(py.readAllStandardError()).toStdString();
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
}
