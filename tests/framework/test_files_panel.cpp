// The files panel and the file editor over a counterparty's TBL_FILES rows in a real edit
// session: adding (open, drop, scan) and the host writing the rows, sizes, files too large
// to keep, names that would lead out of the work folder, printing and the editor.
#include "BinFixture.h"

#include "core/data/ConstUnit.h"
#include "core/session/ModalRun.h"
#include "framework/dm2/ClientDS.h"
#include "framework/files/FileGridEditForm.h"
#include "framework/files/FileGridForm.h"
#include "framework/files/FileStore.h"
#include "framework/files/Scanner.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/QueryListModel.h"
#include "framework/pickers/SelectOneForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/DesktopScope.h"
#include "support/TempDir.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFile>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QUrl>
#include <QTableView>
#include <QHeaderView>

using testsupport::findAction;

namespace {

// Selects either one file by its own key or all files of one master row. openSession() binds 0 to
// TF_KEY_ID, so the table and id pair brings in the files of firm 1.
const char kFilesSql[] = "SELECT TF.* FROM TBL_FILES TF  WHERE ((TF_KEY_ID=:TF_KEY_ID) OR  ((TF_MASTER_TABLE=:TF_MASTER_TABLE) "
                         "AND  (TF_MASTER_ID=:TF_MASTER_ID)))  ORDER BY TF_FILENAME, TF_KEY_ID";

// Stands for the desktop: records what it was asked to open.
class FilesPanelTest : public testsupport::FrameworkSessionTest {
protected:
    void SetUp() override
    {
        FrameworkSessionTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // The firm's row has to exist before openSession() reads it as the master of the files.
        addFirm(1, QStringLiteral("Клієнт"));
        openSession();
    }
    void TearDown() override
    {
        // The print programs and the scanner factory are set through free functions and not held
        // by the fixture, so they are put back here lest one test's fakes serve the next.
        files::SetPrintPrograms(QString(), QString());
        files::SetScannerFactory({});
        // The panel inside host works on a dataset of the session, so host goes first, then the
        // session, and the base fixture last.
        host.reset();
        session.reset();
        FrameworkSessionTest::TearDown();
    }
    // The card of firm 1 as an edit session with its files, the panel embedded.
    void openSession()
    {
        // Tests call this again to read saved rows anew. The old panel must go before the session
        // whose dataset it shows is replaced; afterwards filesData and panel point to new objects,
        // and pointers copied earlier are no longer valid.
        host.reset();
        session = std::make_unique<TClientDS>(nullptr);
        // The statements, parameter names and parameter values are parallel lists: entry 0 is the
        // firm, entry 1 its files.
        session->OpenTables(td1->Database(), td1->ReadTransaction(),
                            TClientDS::MakeSqlList(QStringLiteral("SELECT * FROM FIRM WHERE F_KEY_ID=:F_KEY_ID"),
                                                   QString::fromLatin1(kFilesSql)),
                            TClientDS::MakeRows2({QStringLiteral("F_KEY_ID")},
                                                 {QStringLiteral("TF_KEY_ID"), QStringLiteral("TF_MASTER_TABLE"),
                                                  QStringLiteral("TF_MASTER_ID")}),
                            TClientDS::MakeRows2({QStringLiteral("1")},
                                                 {QStringLiteral("0"), QStringLiteral("FIRM"), QStringLiteral("1")}));
        // Index 1 is the second statement above, the files. The session owns this dataset; the
        // fixture only points to it.
        filesData = session->ClientDataSet(1);
        ASSERT_NE(filesData, nullptr);
        host = std::make_unique<QWidget>();
        host->setObjectName(QStringLiteral("FilesGB"));
        host->resize(600, 300);
        QWidget* embedded = td1->EmbedFileGrid(host.get(), filesData, QStringLiteral("TF_KEY_ID"),
                                               QStringLiteral("TF_FILE"), QStringLiteral("TF_FILENAME"),
                                               QStringLiteral("TF_FILESIZE"), QStringLiteral("TF_NOTES"), settings);
        panel = qobject_cast<TFileGridForm*>(embedded);
        ASSERT_NE(panel, nullptr);
        // Being a child of host, the panel is deleted with it, which is why the fixture keeps only
        // a plain pointer.
        EXPECT_EQ(panel->parentWidget(), host.get());
        host->show();
        // Lets the pending show and layout events run, so that tests start with a panel laid out.
        QApplication::processEvents();
    }
    // What the host's save writes of the files.
    void saveHost()
    {
        // Writes the files dataset, detail 1 of the session, as rows belonging to FIRM. Adding
        // files changes only the session, so a test that looks into TBL_FILES must call this
        // first.
        td1->RunWrite([&] {
            session->WriteDetail(1, QStringLiteral("FIRM"), QStringLiteral("TF_MASTER_TABLE"), *filesData,
                                 QStringLiteral("TF_MASTER_ID"), QStringLiteral("TF_KEY_ID"), QStringLiteral("TBL_FILES"),
                                 *td1->NewWriteQuery(), td1->WriteQuery(), {}, {}, QStringLiteral("TF_KEY_GEN"));
        });
    }
    // The file is closed, and so flushed, when f goes out of scope on return; the path can be
    // handed on at once. A name used twice overwrites the earlier file.
    QString makeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QStringList rowNames()
    {
        QStringList names;
        // Reads by row number, in the dataset's current order, which need not be the order in
        // which files were added.
        for (int r = 0; r < filesData->recordCount(); ++r)
            names << filesData->value(r, filesData->fieldIndex(QStringLiteral("TF_FILENAME"))).toString();
        return names;
    }
    // A script standing for a printing program: it writes its arguments, one a line, to log.
    QString fakePrinter(const QString& log, int exitCode, const QString& said = QString())
    {
        // The script is named after its exit code, so two printers with the same code in one test
        // would overwrite each other.
        const QString path = dir.filePath(QStringLiteral("printer-%1.sh").arg(exitCode));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n").arg(log).toUtf8());
        // The text goes to standard error, where a printing program reports its failure.
        if (!said.isEmpty()) f.write(QStringLiteral("echo '%1' >&2\n").arg(said).toUtf8());
        f.write(QStringLiteral("exit %1\n").arg(exitCode).toUtf8());
        // Closed before use: the script must be fully written, and the system refuses to run a
        // file that is still open for writing.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    // Inserts straight into the table, past the panel, so a name is stored exactly as given. The
    // session does not see the row until openSession() is called again.
    void storeFile(int key, const QString& name, const QByteArray& bytes)
    {
        td1->RunWrite([&] {
            td1->ExecSqlParams(QStringLiteral("INSERT INTO TBL_FILES (TF_KEY_ID, TF_MASTER_TABLE, TF_MASTER_ID, "
                                              "TF_FILENAME, TF_FILE) VALUES (:K, 'FIRM', 1, :N, :F)"),
                               {QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("F")}, {key, name, bytes}, false);
        });
    }

    testsupport::TempDir dir;
    std::unique_ptr<TClientDS> session;
    std::unique_ptr<QWidget> host;
    data::MemDataSet* filesData = nullptr;
    TFileGridForm* panel = nullptr;
};

TEST_F(FilesPanelTest, TwoFilesAddedAreKeptInTheSessionUntilTheHostWritesThem)
{
    // The sizes are one byte short of a whole kilobyte: 2047 / 1024 gives 1 and 1023 / 1024 gives
    // 0, so rounding up would show.
    const QByteArray first(2047, 'a');
    QByteArray second(1023, '\0');
    // A byte above 127 followed by zeros: the contents must pass through as binary, neither
    // converted as text nor cut at the first zero.
    second[0] = '\x89';
    const QString a = makeFile(QStringLiteral("Договір №5.txt"), first);
    const QString b = makeFile(QStringLiteral("схема.bin"), second);
    EXPECT_EQ(panel->AddFiles({a, b}), 2);
    EXPECT_TRUE(messages->texts().isEmpty());
    ASSERT_EQ(filesData->recordCount(), 2);
    EXPECT_EQ(count(QStringLiteral("TBL_FILES")), 0) << "nothing reaches the database before the host saves";

    saveHost();
    auto q = td1->NewQuery();
    q->setSql(QStringLiteral("SELECT TF_FILENAME, TF_FILESIZE, TF_FILE, TF_MASTER_TABLE, TF_MASTER_ID FROM TBL_FILES "
                             "ORDER BY TF_KEY_ID"));
    q->open();
    struct Row {
        QString name;
        int size;
        QByteArray bytes;
    };
    // The query sorts by TF_KEY_ID, so this order also requires that keys were given in the order
    // the files were added.
    const Row expected[] = {{QStringLiteral("Договір №5.txt"), 1, first}, {QStringLiteral("схема.bin"), 0, second}};
    for (const Row& row : expected) {
        ASSERT_FALSE(q->eof());
        EXPECT_EQ(q->field(0).asString(), row.name);
        EXPECT_EQ(q->field(1).asInteger(), row.size);
        EXPECT_EQ(q->field(2).asBytes(), row.bytes);
        EXPECT_EQ(q->field(3).asString(), QStringLiteral("FIRM"));
        EXPECT_EQ(q->field(4).asInteger(), 1);
        q->next();
    }
    EXPECT_TRUE(q->eof());
}

TEST_F(FilesPanelTest, FilesDroppedFromTheDesktopAreAddedInTheOrderOfTheDrop)
{
    const QString c = makeFile(QStringLiteral("c.txt"), "c");
    const QString a = makeFile(QStringLiteral("a.txt"), "a");
    const QString b = makeFile(QStringLiteral("b.txt"), "b");
    QMimeData mime;
    // The order is neither alphabetical nor that of creation, so a sort on the way would be
    // noticed. The web address in the middle has no local file and must be skipped without
    // stopping the files after it.
    mime.setUrls({QUrl::fromLocalFile(c), QUrl::fromLocalFile(a), QUrl(QStringLiteral("https://example.org/x.txt")),
                  QUrl::fromLocalFile(b)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The session keeps them in the order they came; the list may sort them.
    QStringList inOrder;
    const int f = filesData->fieldIndex(QStringLiteral("TF_FILENAME"));
    filesData->setIndexName(QString());
    for (int r = 0; r < filesData->recordCount(); ++r) inOrder << filesData->value(r, f).toString();
    EXPECT_EQ(inOrder, (QStringList{QStringLiteral("c.txt"), QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
}

TEST_F(FilesPanelTest, SizesAreWholeKilobytesAndFilesOfTwoGigabytesAreRefusedBeforeAnyRow)
{
    struct Case {
        qint64 bytes;
        int kb;
    };
    // Sizes are cut down to whole kilobytes and a negative size counts as 0. The largest storable
    // size gives 2097151, just under the 2097152 KB of two gigabytes. The last case, 3221225472 /
    // 1024 = 3145728, does not fit in 32 signed bits and needs the 64-bit argument.
    for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{1023, 0}, Case{1024, 1}, Case{2047, 1},
                          Case{files::kMaxStoredFileSize, 2097151}, Case{Q_INT64_C(3221225472), 3145728}})
        EXPECT_EQ(files::SizeInKb(c.bytes), c.kb) << c.bytes;

    const QString small = makeFile(QStringLiteral("мала.txt"), "1");
    const QString big = dir.filePath(QStringLiteral("велика.iso"));
    {
        // The block closes the file before the panel looks at it.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Sparse: two gigabytes that take no room.
        ASSERT_TRUE(f.resize(Q_INT64_C(2147483648)));
    }
    // The refused file comes first and the missing one last: neither may keep the good file
    // between them from being added, and only that one is counted.
    EXPECT_EQ(panel->AddFiles({big, small, dir.filePath(QStringLiteral("немає.txt"))}), 1);
    EXPECT_EQ(rowNames(), QStringList{QStringLiteral("мала.txt")});
    // A refused file must not leave a half-made row behind in an open insert.
    EXPECT_EQ(filesData->state(), data::MemDataSet::State::Browse);
    // There is one message for each file not added, in the order given. The size is told in
    // megabytes: 2147483648 / 1048576 = 2048.
    EXPECT_EQ(messages->texts(),
              (QStringList{QStringLiteral("Файл \"велика.iso\" не додано: його розмір 2048 МБ, а в базі даних можна "
                                          "зберегти файл менше 2 ГБ."),
                           QStringLiteral("Файл не знайдено: ") + dir.filePath(QStringLiteral("немає.txt"))}));
}

// The list shows a file below a kilobyte by its bytes, one of a kilobyte or more in
// kilobytes with one decimal and its unit, and each with its date, also before the host has saved the rows and after, in
// columns wide enough to read them.
TEST_F(FilesPanelTest, ASmallFileShowsItsBytesAndEveryFileItsDate)
{
    // 81 bytes are stored as 0 KB, so the list cannot take its text from TF_FILESIZE alone. The
    // 2047 bytes below are stored as 1 KB, yet have to show as 2,0 because 2047 / 1024 is 1.999.
    const QString small = makeFile(QStringLiteral("примітка.txt"), QByteArray(81, 'x'));
    const QString large = makeFile(QStringLiteral("схема.bin"), QByteArray(2047, 'y'));
    ASSERT_EQ(panel->AddFiles({small, large}), 2);
    // Returns the size and date texts of the rows with this name, so two cells also mean that
    // exactly one row matched. The list is fetched through panel at each call, because
    // openSession() replaces the panel between the passes.
    const auto shown = [&](const QString& name) {
        TDocListGridForm* list = panel->ListPanel();
        QueryListModel* model = list->Model();
        QStringList cells;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString file = model->data(model->index(row, model->columnOfField(QStringLiteral("TF_FILENAME")))).toString();
            if (file != name) continue;
            for (const char* field : {"TF_FILESIZE", "TF_CHNG_DDATE"})
                cells << model->data(model->index(row, model->columnOfField(QString::fromLatin1(field)))).toString();
        }
        return cells;
    };
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    // The first pass sees rows that exist only in the session, the second the same rows written
    // and read back.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "added" : "saved and read again");
        const QStringList smallCells = shown(QStringLiteral("примітка.txt"));
        ASSERT_EQ(smallCells.size(), 2);
        EXPECT_EQ(smallCells[0], QStringLiteral("81 байт"));
        // Only the start is compared, since the cell may carry the time after the date.
        EXPECT_TRUE(smallCells[1].startsWith(today)) << smallCells[1].toStdString();
        {
            // Each shown whole, the columns widened for the rows put in.
            QApplication::processEvents();
            // Taken anew in each pass, as the grid and model belong to the panel of the current
            // session.
            QTableView* grid = panel->ListPanel()->Grid();
            QueryListModel* model = panel->ListPanel()->Model();
            for (const char* field : {"TF_FILESIZE", "TF_CHNG_DDATE"}) {
                const int c = model->columnOfField(QString::fromLatin1(field));
                for (int row = 0; row < model->rowCount(); ++row) {
                    const QString text = model->data(model->index(row, c)).toString();
                    // Strictly wider than the text, because a cell also needs some room for its
                    // margins.
                    EXPECT_GT(grid->horizontalHeader()->sectionSize(c), grid->fontMetrics().horizontalAdvance(text))
                        << field << " " << text.toStdString();
                }
            }
        }
        const QStringList largeCells = shown(QStringLiteral("схема.bin"));
        ASSERT_EQ(largeCells.size(), 2);
        EXPECT_EQ(largeCells[0], QStringLiteral("2,0 КБ"));
        EXPECT_TRUE(largeCells[1].startsWith(today)) << largeCells[1].toStdString();
        // Saves and reopens after the first pass only; the second then repeats the same checks on
        // the stored rows.
        if (pass == 0) {
            saveHost();
            openSession();
        }
    }
    // The stored size stays in whole kilobytes.
    EXPECT_EQ(count(QStringLiteral("TBL_FILES"), QStringLiteral("TF_FILENAME='примітка.txt' AND TF_FILESIZE=0")), 1);
}

TEST_F(FilesPanelTest, StoredNamesNeverLeadOutOfTheWorkFolder)
{
    struct Case {
        const char* stored;
        const char* plain;
    };
    // Both kinds of slash separate folders and only the last part is kept. Characters such as ':'
    // and '*' become '_', so "a:b*c?.txt" gives "a_b_c_.txt", and a name that is no file name,
    // such as "..", becomes "file". An ordinary name with spaces and Cyrillic letters stays as it
    // is.
    const Case cases[] = {
        {"../../evil.txt", "evil.txt"},       {"/etc/cron.d/job.txt", "job.txt"}, {"..\\..\\win.txt", "win.txt"},
        {"..", "file"},                       {"", "file"},                       {"a:b*c?.txt", "a_b_c_.txt"},
        {"нормальний файл.pdf", "нормальний файл.pdf"},
    };
    for (const Case& c : cases) EXPECT_EQ(files::PlainFileName(QString::fromUtf8(c.stored)), QString::fromUtf8(c.plain)) << c.stored;

    // A row read from the database under a hostile name is printed inside the work folder.
    storeFile(5, QStringLiteral("../../../evil.txt"), "зміст");
    // The row was put straight into the table, so the session has to be opened again to have it.
    openSession();
    ASSERT_EQ(filesData->recordCount(), 1);
    const QString log = dir.filePath(QStringLiteral("lp.log"));
    files::SetPrintPrograms(fakePrinter(log, 0), QString());
    const QString workFolder = files::PrivateTempFolder() + QStringLiteral("DIR_Uriv/");
    // Removes a copy left by an earlier run, so that the one found below was written by this
    // print.
    QFile::remove(workFolder + QStringLiteral("evil.txt"));
    panel->PrintFile();
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    QFile printed(log);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    // The "--" ends the options, so a file name beginning with a dash cannot be taken for one.
    // Splitting by lines works because the script writes each argument on its own line.
    EXPECT_EQ(QString::fromUtf8(printed.readAll()).split(u'\n', Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("--"), workFolder + QStringLiteral("evil.txt")}));
    QFile written(workFolder + QStringLiteral("evil.txt"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("зміст"));
    // Resolves the stored name against the work folder and checks that nothing was written where
    // it leads.
    EXPECT_FALSE(QFile::exists(QDir(workFolder).absoluteFilePath(QStringLiteral("../../../evil.txt"))));
}

TEST_F(FilesPanelTest, PrintingGoesByTypeAndAFailureIsToldWithTheFilesName)
{
    struct Route {
        const char* name;
        QByteArray bytes;
        files::PrintRoute route;
    };
    // Covers each route: documents and pictures that lp takes itself, office formats, and a type
    // without a printing program. "a.xls" is empty, so its contents cannot be what sends it to the
    // office.
    const Route routes[] = {
        {"a.pdf", "%PDF-1.4\n", files::PrintRoute::Lp},
        {"a.txt", "текст", files::PrintRoute::Lp},
        {"a.png", QByteArray::fromHex("89504e470d0a1a0a"), files::PrintRoute::Lp},
        {"a.odt", "PK", files::PrintRoute::Office},
        {"a.docx", "PK", files::PrintRoute::Office},
        {"a.xls", "", files::PrintRoute::Office},
        {"a.dwg", QByteArray("AC1027\x01\x02", 8), files::PrintRoute::None},
    };
    for (const Route& r : routes)
        EXPECT_EQ(files::PrintRouteOf(makeFile(QString::fromLatin1(r.name), r.bytes)), r.route) << r.name;

    const QString log = dir.filePath(QStringLiteral("lp.log"));
    // Exit code 1 marks the failure, and the line on standard error has to appear in the user's
    // message along with the program's path.
    files::SetPrintPrograms(fakePrinter(log, 1, QStringLiteral("lp: No default destination.")), QString());
    panel->AddFiles({makeFile(QStringLiteral("рахунок.txt"), "1")});
    panel->PrintFile();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Файл \"рахунок.txt\" не надруковано.\r\nПрограма друку \"") +
                                             dir.filePath(QStringLiteral("printer-1.sh")) +
                                             QStringLiteral("\" відмовила: lp: No default destination.")});

    // A type nothing prints is told by name and opens in the file editor.
    filesData->emptyDataSet();
    panel->AddFiles({makeFile(QStringLiteral("план.dwg"), QByteArray("AC1027\x01\x02", 8))});
    messages->clear();
    int editors = 0;
    // Stands in for running dialogs: it counts the file editors and closes each at once, so the
    // test does not wait for a user.
    core::setModalRunner([&](QDialog& dialog) {
        if (qobject_cast<TFileGridEditForm*>(&dialog)) ++editors;
        return int(QDialog::Rejected);
    });
    // Brings the actions up to date with the new row before one of them is executed.
    panel->UpdateActions();
    TD1::ExecuteAction(findAction(panel, QStringLiteral("PrintFileAction")));
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Файл \"план.dwg\" неможливо надрукувати: для файлів цього "
                                                            "типу немає програми друку.")});
    EXPECT_EQ(editors, 1);
}

// An office file is printed by the office under a locale that exists, whatever locale the
// user's LANG and LC_ALL name: under one the computer lacks it would find no file with a
// Cyrillic name.
TEST_F(FilesPanelTest, TheOfficePrintsAFileUnderALocaleThatExists)
{
    const QString log = dir.filePath(QStringLiteral("office.log"));
    const QString office = dir.filePath(QStringLiteral("office.sh"));
    QFile script(office);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Logs the two locale variables as the office process receives them, and its third argument,
    // where the file's path is expected.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$LANG\" \"$LC_ALL\" \"$3\" > '%1'\n").arg(log).toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    files::SetPrintPrograms(QString(), office);
    const QString file = makeFile(QStringLiteral("рахунок.odt"), "PK");

    // A variable that was not set comes back from qgetenv() as a null array, unlike one set to
    // nothing, and the guard uses this to unset it again. The guard also runs when an ASSERT
    // leaves the test early.
    QHash<QByteArray, QByteArray> saved;
    for (const char* name : {"LANG", "LC_ALL"}) saved.insert(name, qgetenv(name));
    const auto restore = qScopeGuard([&] {
        for (auto it = saved.cbegin(); it != saved.cend(); ++it)
            if (it.value().isNull()) qunsetenv(it.key().constData());
            else qputenv(it.key().constData(), it.value());
    });
    // Names a locale the computer does not have, so the values in the log can only be right if the
    // child process is given others than its parent's.
    qputenv("LANG", "zz_ZZ.UTF-8");
    qputenv("LC_ALL", "zz_ZZ.UTF-8");
    QString error;
    // The log is read right after this call, so it must return only when the program has finished.
    ASSERT_TRUE(files::PrintFile(file, &error)) << error.toStdString();
    QFile printed(log);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    const QStringList said = QString::fromUtf8(printed.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Empty lines are skipped above, so a variable passed on empty would also make this count fall
    // short of 3.
    ASSERT_EQ(said.size(), 3);
    // Systems spell this locale in two ways, and either will do.
    EXPECT_TRUE(said[0] == QLatin1String("C.UTF-8") || said[0] == QLatin1String("C.utf8")) << said[0].toStdString();
    EXPECT_EQ(said[1], said[0]);
    EXPECT_EQ(said[2], QFileInfo(file).absoluteFilePath());
}

TEST_F(FilesPanelTest, TheEditorReplacesDescribesAndViewsAndCancelTakesItAllBack)
{
    panel->AddFiles({makeFile(QStringLiteral("старий.txt"), "старий")});
    const QString replacement = makeFile(QStringLiteral("новий.txt"), QByteArray(3000, 'n'));
    // Collects the current row's name, size, first six bytes and notes. Six bytes are enough to
    // tell the old contents from the replacement, which is all 'n'.
    const auto rowValues = [this] {
        return QStringList{filesData->asString(QStringLiteral("TF_FILENAME")),
                           filesData->asString(QStringLiteral("TF_FILESIZE")),
                           QString::fromLatin1(filesData->value(QStringLiteral("TF_FILE")).toByteArray().left(6)),
                           filesData->asString(QStringLiteral("TF_NOTES"))};
    };
    const QStringList before = rowValues();

    // Cancel goes first: it must leave the row equal to before, which would no longer hold once
    // the OK pass has replaced the file.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        core::setModalRunner([&](QDialog& dialog) {
            auto* editor = qobject_cast<TFileGridEditForm*>(&dialog);
            EXPECT_NE(editor, nullptr);
            // An ASSERT cannot be used in a lambda that returns a value, so a wrong dialog is
            // noted by the check above and then left here, before the pointer is used.
            if (!editor) return int(QDialog::Rejected);
            EXPECT_EQ(editor->windowTitle(), QStringLiteral("Файл"));
            // Both passes make the same changes and differ only in how the dialog closes. The 3000
            // bytes are stored as 2 KB, since 3000 / 1024 is 2.9 and the fraction is dropped.
            editor->ReplaceFile(replacement);
            testsupport::typeText(editor->findChild<QPlainTextEdit*>(QStringLiteral("FileNotesDBMemo")),
                                  QStringLiteral("опис"));
            if (ok) editor->SaveAndClose();
            else editor->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
            return editor->result();
        });
        panel->OpenFile();
        // Whichever way the editor closes, it has to end the edit it opened on the row.
        EXPECT_EQ(filesData->state(), data::MemDataSet::State::Browse);
        if (ok)
            EXPECT_EQ(rowValues(), (QStringList{QStringLiteral("новий.txt"), QStringLiteral("2"), QStringLiteral("nnnnnn"),
                                                QStringLiteral("опис")}));
        else
            EXPECT_EQ(rowValues(), before);
    }

    // A view is a copy in the user's own folder, opened by the desktop's program for
    // its type.
    {
        testsupport::DesktopScope desktop;
        // Registers a program for plain text only, the type of the file the OK pass left in the
        // row.
        desktop.addViewer({QStringLiteral("text/plain")});
        TFileGridEditForm editor;
        editor.Setup(filesData, QStringLiteral("TF_FILENAME"), QStringLiteral("TF_FILESIZE"), QStringLiteral("TF_NOTES"),
                     QStringLiteral("TF_FILE"));
        // The editor is used directly here, without being run as a dialog: ViewFile() writes the
        // copy and returns its path.
        const QString view = editor.ViewFile();
        EXPECT_TRUE(view.startsWith(files::PrivateTempFolder() + QStringLiteral("ved_")));
        // The copy keeps the extension, by which the desktop can find the program for its type.
        EXPECT_TRUE(view.endsWith(QStringLiteral(".txt")));
        QFile copy(view);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), QByteArray(3000, 'n'));
        EXPECT_EQ(desktop.viewed(), QStringList{view});
        EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    }
}

TEST_F(FilesPanelTest, AViewNoProgramOpensIsToldWithThePlaceOfTheCopy)
{
    panel->AddFiles({makeFile(QStringLiteral("кошторис.xlsx"), QByteArray("PK\x03\x04", 4))});
    testsupport::DesktopScope desktop;   // no program for any type
    TFileGridEditForm editor;
    editor.Setup(filesData, QStringLiteral("TF_FILENAME"), QStringLiteral("TF_FILESIZE"), QStringLiteral("TF_NOTES"),
                 QStringLiteral("TF_FILE"));
    const QString view = editor.ViewFile();
    ASSERT_TRUE(view.endsWith(QStringLiteral(".xlsx")));
    // The copy is kept although nothing could open it, because the message tells the user where it
    // lies. The test removes it itself at the end.
    EXPECT_TRUE(QFile::exists(view));
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Помилка при запуску програми для відкриття файлу \"") + view +
                                             QStringLiteral("\"\r\nНевідома програма, що відкриває даний тип файлів")});
    QFile::remove(view);
}

// The add and save dialogs open in a folder of the user's that exists: the desktop as the
// desktop's settings name it, else the documents folder, else the home folder; never the
// folder the program was started in (a home without a desktop folder is common).
TEST_F(FilesPanelTest, TheFileDialogsOpenInAFolderOfTheUsersOwnThatExists)
{
    // Both variables are changed for the whole process, so they must be put back even if the test
    // stops early. The modal runner is reset as well, since it refers to local variables of this
    // test.
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        if (oldConfig.isNull()) qunsetenv("XDG_CONFIG_HOME");
        else qputenv("XDG_CONFIG_HOME", oldConfig);
        core::setModalRunner({});
    });
    // The save action needs a current file; without a row only the add dialog could be checked.
    panel->AddFiles({makeFile(QStringLiteral("рахунок.pdf"), QByteArray("%PDF-1.4\n"))});
    QStringList opened;
    // Notes the title and folder of each file dialog and then rejects it, so nothing is added or
    // written. The single row left at the end confirms this.
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(&dialog))
            opened << files->windowTitle() + u'|' + files->directory().absolutePath();
        return int(QDialog::Rejected);
    });
    struct Case {
        const char* name;
        QStringList folders;   // made in the home folder
        QString userDirs;      // the desktop's names of its folders, when it has them
        QString expected;      // relative to the home folder
    };
    // The cases go down the order of choice. In the last one the settings name a desktop folder
    // that was never made, so the choice has to fall to the documents folder, itself under a name
    // of its own.
    const Case cases[] = {
        {"a bare home", {}, {}, QString()},
        {"documents only", {QStringLiteral("Documents")}, {}, QStringLiteral("Documents")},
        {"desktop and documents", {QStringLiteral("Desktop"), QStringLiteral("Documents")}, {}, QStringLiteral("Desktop")},
        {"a desktop of its own name", {QStringLiteral("Стільниця"), QStringLiteral("Documents")},
         QStringLiteral("XDG_DESKTOP_DIR=\"$HOME/Стільниця\"\n"), QStringLiteral("Стільниця")},
        {"a named desktop not made", {QStringLiteral("Документи")},
         QStringLiteral("XDG_DESKTOP_DIR=\"$HOME/Стільниця\"\nXDG_DOCUMENTS_DIR=\"$HOME/Документи\"\n"),
         QStringLiteral("Документи")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a home of its own, home1, home2 and so on, so folders made for one
        // cannot be found by the next.
        const QString home = dir.filePath(QStringLiteral("home%1").arg(++n));
        const QString config = home + QStringLiteral("/.config");
        ASSERT_TRUE(QDir().mkpath(config));
        for (const QString& folder : c.folders) ASSERT_TRUE(QDir(home).mkpath(folder));
        if (!c.userDirs.isEmpty()) {
            // The file is closed at the end of this block, before the actions below have the
            // settings read.
            QFile f(config + QStringLiteral("/user-dirs.dirs"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.userDirs.toUtf8());
        }
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        // A case without an expected folder means the home folder itself.
        const QString expected = QDir(c.expected.isEmpty() ? home : QDir(home).filePath(c.expected)).absolutePath();
        opened.clear();
        TD1::ExecuteAction(findAction(panel, QStringLiteral("NewFileAction")));
        TD1::ExecuteAction(findAction(panel, QStringLiteral("SaveFileAction")));
        EXPECT_EQ(opened, (QStringList{QStringLiteral("Додавання файлу|") + expected,
                                       QStringLiteral("Запис файлу|") + expected}));
        // The function is also asked directly, so the dialogs and other callers of it agree on the
        // folder.
        EXPECT_EQ(QDir(core::UserFilesFolder()).absolutePath(), expected);
    }
    EXPECT_EQ(filesData->recordCount(), 1);
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
}

// --- scanning -------------------------------------------------------------------------

struct MissingDriver : files::TScanner {
    // A failed load is what the panel has to report; the device list and the picture are empty and
    // serve only to complete the interface.
    bool Load() override { return false; }
    QList<files::ScanDevice> Devices() override { return {}; }
    QImage Scan(const QString&) override { return {}; }
};

TEST_F(FilesPanelTest, WithoutTheScannerDriverTheUserIsToldAndNothingIsAdded)
{
    // The factory makes a new scanner at each call and hands over its ownership.
    files::SetScannerFactory([] { return std::make_unique<MissingDriver>(); });
    TD1::ExecuteAction(findAction(panel, QStringLiteral("ScanFileAction")));
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Драйвер сканеру не знайдений.")});
    EXPECT_EQ(filesData->recordCount(), 0);
}

TEST_F(FilesPanelTest, TwoScansFromTheSaneTestDeviceAddTwoPicturesNamedScanJpg)
{
    // SANE's own virtual device, switched on in a configuration of the test's own.
    QFile conf(dir.filePath(QStringLiteral("dll.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    // This file lists the SANE backends to load. With "test" as its only line, a real scanner
    // attached to the computer is not offered.
    conf.write("test\n");
    conf.close();
    const QByteArray oldConfig = qgetenv("SANE_CONFIG_DIR");
    // Set before a scanner is made, because SANE looks for its configuration when it starts.
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(dir.path()));
    QStringList offered;
    // Answers the choice of a device: it notes the texts offered and confirms the form with
    // whatever is selected at the start.
    core::setModalRunner([&](QDialog& dialog) {
        auto* form = qobject_cast<TSelectOneForm*>(&dialog);
        EXPECT_NE(form, nullptr);
        if (!form) return int(QDialog::Rejected);
        for (const auto* button : form->Buttons()) offered << button->text();
        form->ExecuteBtn()->click();
        return form->result();
    });
    std::unique_ptr<files::TScanner> probe = files::MakeSaneScanner();
    // Without the library there is nothing to test. The variable is put back first, because
    // GTEST_SKIP() returns from the test at once.
    if (!probe->Load()) {
        qputenv("SANE_CONFIG_DIR", oldConfig);
        GTEST_SKIP() << "libsane is not installed (scripts/install-deps.sh installs it)";
    }
    // The probe only answers whether the library is there; it is released before the action makes
    // a scanner of its own.
    probe.reset();
    // Scanning twice shows that a second picture of the same name becomes a row of its own and
    // does not replace the first.
    TD1::ExecuteAction(findAction(panel, QStringLiteral("ScanFileAction")));
    TD1::ExecuteAction(findAction(panel, QStringLiteral("ScanFileAction")));
    qputenv("SANE_CONFIG_DIR", oldConfig);
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    ASSERT_FALSE(offered.isEmpty());
    EXPECT_TRUE(offered.first().contains(QStringLiteral("test:0"))) << offered.first().toStdString();
    EXPECT_EQ(rowNames(), (QStringList{QStringLiteral("scan.jpg"), QStringLiteral("scan.jpg")}));
    for (int r = 0; r < filesData->recordCount(); ++r) {
        const QByteArray jpeg = filesData->value(r, filesData->fieldIndex(QStringLiteral("TF_FILE"))).toByteArray();
        // FF D8 is the marker that opens every JPEG stream. Decoding the picture below then shows
        // that the rest is sound as well.
        EXPECT_TRUE(jpeg.startsWith("\xFF\xD8")) << "a JPEG picture";
        QImage image;
        EXPECT_TRUE(image.loadFromData(jpeg, "JPG"));
        EXPECT_GT(image.width(), 10);
    }
}

} // namespace

