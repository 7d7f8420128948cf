// The database manager over real databases in temporary folders: the first run, the
// upgrade at the start, backup and restore checked by Firebird's own programs and 7-Zip,
// the maintenance actions and the manager's files.
#include "ManagerFixture.h"
#include "core/session/ModalRun.h"
#include "core/session/ServiceTool.h"
#include "platform/settings/RegistryStore.h"
#include "core/session/Profiles.h"
#include "core/session/DBaseForm.h"
#include "core/session/LoginForm.h"
#include "core/settings/SettingsList.h"
#include "core/data/ConstUnit.h"
#include "core/data/DefaultData.h"
#include "core/data/FileRoutines.h"
#include "core/startup/AppFiles.h"
#include "core/startup/FormGate.h"
#include "core/startup/VedApplication.h"
#include "core/session/TD1.h"
#include "exchange/manager/ManagerRegistration.h"
#include "exchange/manager/ManagerDialogs.h"
#include "exchange/manager/VedServiceDBForm.h"
#include "exchange/manager/VedServiceForm.h"
#include "exchange/manager/WizardDbDirForm.h"
#include "framework/dm2/TD2.h"
#include "framework/dm2/BalloonDialog.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/archive/SevenZip.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Services.h"
#include "platform/db/Transaction.h"
#include "support/BalloonFit.h"
#include "support/FileDialogListing.h"
#include "support/TempDir.h"
#include "support/TextPastSize.h"
#include "support/FirebirdTools.h"
#include "support/TestOutput.h"
#include "support/UiDriver.h"
#include "support/UsersOfOneDatabase.h"

#include <QAbstractButton>
#include <optional>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QEnterEvent>
#include <QMenu>
#include <QToolBar>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testsupport::DumpDatabaseText;
using testsupport::RunFirebirdTool;

namespace {

QString joined(const QStringList& list) { return list.join(u'\n'); }

// The wizard's word at its opening when no drive was measured with room enough.
const QString kNoRoom = QStringLiteral("На жодному з дисків системи немає достатньо вільного місця \r\n для розміщення "
                                       "баз даних.\r\nЗвільніть місце та перезапустіть програму!\r\nДля бази даних "
                                       "потрібно 1000 Мб");

class DatabaseManagerTest : public ManagerFixture {
protected:
    // The main database of the profile DIR_URIV5, with its rows, and a manager that knows it.
    void SetUpProfile()
    {
        dbFile = makeDatabase(env->root() + QStringLiteral("/db/VED.gdb"));
        manager = makeManager();
        addProfile(*manager, QStringLiteral("Основна база"), QStringLiteral("DIR_URIV5"), dbFile);
    }
    // The window on the manager's files, started as "Менеджер баз" starts it.
    std::unique_ptr<TVedServiceForm> openWindow()
    {
        auto form = std::make_unique<TVedServiceForm>(1);
        form->Manager().SetFirstArgument(QStringLiteral("/silent"));
        EXPECT_TRUE(form->StartManager()) << joined(messages->texts()).toStdString();
        EXPECT_TRUE(form->Manager().LocateAlias(QStringLiteral("DIR_URIV5")));
        return form;
    }
    void chooseFile(const QString& file)
    {
        exchange::SetFileChooser([file](const QString&, const QString&, bool, const QString&) { return file; });
    }
    QString backupFolder()
    {
        const QString f = env->root() + QStringLiteral("/backups/");
        QDir().mkpath(f);
        return f;
    }
    // Starts a manager, silent as the program starts it, that runs the shipped upgrade script
    // `script` ("015/name") and logs it: the first time the script is put where the manager
    // looks; given the manager of that run, the script's mark is taken off the database and a
    // new manager runs it again on a database that has what it makes.
    void startWithUpgrade(const QString& script, std::unique_ptr<exchange::DatabaseManager>& m)
    {
        if (m) {
            execute(dbFile, QStringLiteral("DELETE FROM DB_VER WHERE DB_VERSION = '%1'").arg(script));
            m->SaveFiles();
            m.reset();
            QFile::remove(exchange::LogFile());
        } else {
            const QString file = script + QStringLiteral(".sql");
            writeBytes(exchange::UpgradeScriptsFolder() + file,
                       readBytes(QStringLiteral(VEDARII_SOURCE_DIR) + QStringLiteral("/upd/") + file));
        }
        m = std::make_unique<exchange::DatabaseManager>();
        m->SetFirstArgument(QStringLiteral("/silent"));
        ASSERT_TRUE(m->StartManager()) << joined(messages->texts()).toStdString();
        EXPECT_TRUE(logRows(*m).contains(QStringLiteral("База|Виконаний скрипт '%1'").arg(script)))
            << joined(logRows(*m)).toStdString();
    }
    // The notice a restore over the database left in it: its rows of the section, the archive's
    // time and file, when it was restored.
    struct RestoreNoticeRows {
        int rows = 0;
        QDateTime archived;
        QString archive;
        QDateTime restored;
    };
    static RestoreNoticeRows restoreNotice(const QString& database)
    {
        RestoreNoticeRows found;
        for (const QVariantList& row : testsupport::SelectRows(
                 database, QStringLiteral("SELECT INI_NAME, INI_VAL_DDATE, INI_VAL_STRING, INI_PERIOD_ID FROM INI_TBL "
                                          "WHERE INI_SECTION = 'Відновлення бази'"))) {
            ++found.rows;
            EXPECT_TRUE(row[3].isNull()) << "a row of no period";
            if (row[0].toString() == QStringLiteral("Архів")) {
                found.archived = row[1].toDateTime();
                found.archive = row[2].toString();
            } else if (row[0].toString() == QStringLiteral("Відновлено")) {
                found.restored = row[1].toDateTime();
            }
        }
        return found;
    }
    // The database as it was before its notice: its rows gone, the key generator back.
    void dropRestoreNotice(const QString& database, int generator)
    {
        execute(database, QStringLiteral("DELETE FROM INI_TBL WHERE INI_SECTION = 'Відновлення бази'"));
        execute(database, QStringLiteral("ALTER SEQUENCE INI_TBL_KEY_GEN RESTART WITH %1").arg(generator));
    }
    static int iniKeyGenerator(const QString& database)
    {
        return countRows(database, QStringLiteral("SELECT GEN_ID(INI_TBL_KEY_GEN, 0) FROM RDB$DATABASE"));
    }
    // A packed backup of the profile at 14:05 of a fixed day; its path.
    QString packedBackup(exchange::DatabaseManager& m)
    {
        m.SetClock([] { return QDateTime(QDate(2026, 3, 4), QTime(14, 5, 27)); });
        const exchange::ManagerServer s = m.Server();
        EXPECT_TRUE(m.BackupToFolder(backupFolder(), s.login, true, QStringLiteral("DIR_URIV5"), s.port, s.host,
                                     s.password));
        return backupFolder() + QStringLiteral("DIR_URIV5_2026-03-04_14-05.7z");
    }
    QString dbFile;
    std::unique_ptr<exchange::DatabaseManager> manager;
};

// The wizard worked as a user does: the proposed folder, "Наступна", "Створити бази",
// "Наступна", "Закінчити".
int answerWizard(QDialog& dialog, QString* proposed, QStringList* pageErrors)
{
    auto* wizard = qobject_cast<TWizardDbDirForm*>(&dialog);
    if (!wizard) return QDialog::Rejected;
    wizard->restart();
    *proposed = QDir::fromNativeSeparators(wizard->DirEdit()->text());
    wizard->next();
    if (wizard->currentId() != TWizardDbDirForm::DBCreatePage) {
        *pageErrors << QStringLiteral("stayed on the folder page");
        return QDialog::Rejected;
    }
    wizard->CreateDBBtnClick();
    wizard->next();
    if (wizard->currentId() != TWizardDbDirForm::FinishPage) {
        *pageErrors << QStringLiteral("stayed on the creation page");
        return QDialog::Rejected;
    }
    return QDialog::Accepted;
}

// What the wizard's creation page showed of its stage each time the stage's bar moved:
// "label|value|maximum".
struct WizardStages {
    QStringList seen;
    bool overallShown = false;
};

int answerWizardWatchingStages(QDialog& dialog, WizardStages* stages)
{
    auto* wizard = qobject_cast<TWizardDbDirForm*>(&dialog);
    if (!wizard) return QDialog::Rejected;
    wizard->restart();
    wizard->next();
    auto* label = wizard->findChild<QLabel*>(QStringLiteral("StageLabel"));
    auto* bar = wizard->findChild<QProgressBar*>(QStringLiteral("StageProgressBar"));
    auto* overall = wizard->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
    if (!label || !bar || !overall) return QDialog::Rejected;
    QObject::connect(bar, &QProgressBar::valueChanged, wizard, [=](int value) {
        if (!label->isVisibleTo(wizard) || !bar->isVisibleTo(wizard)) return;
        const QString row =
            label->text() + QLatin1Char('|') + QString::number(value) + QLatin1Char('|') + QString::number(bar->maximum());
        if (stages->seen.isEmpty() || stages->seen.last() != row) stages->seen << row;
        stages->overallShown = stages->overallShown || overall->isVisibleTo(wizard);
    });
    wizard->CreateDBBtnClick();
    wizard->next();
    return wizard->currentId() == TWizardDbDirForm::FinishPage ? QDialog::Accepted : QDialog::Rejected;
}

// The action as the toolbar or its key runs it; it has to be enabled.
void trigger(TVedServiceForm& form, const char* name)
{
    form.UpdateActions();
    QAction* action = form.Action(name);
    ASSERT_TRUE(action->isEnabled()) << name;
    action->trigger();
}

// Pages the engine fetches for one statement on an attachment of its own, run in a transaction
// that is rolled back; the statement's second run is counted, after its procedures are loaded.
qint64 pageFetchesOf(const QString& database, const QString& sql)
{
    db::Database d;
    db::ConnectParams p;
    p.database = database;
    d.setParams(p);
    d.open();
    const auto fetched = [&d] {
        db::Transaction t(d, db::Transaction::readParams());
        t.start();
        db::Query q(d, t);
        q.setSql(QStringLiteral("SELECT I.MON$PAGE_FETCHES FROM MON$IO_STATS I JOIN MON$ATTACHMENTS A ON "
                                "A.MON$STAT_ID = I.MON$STAT_ID WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION"));
        q.open();
        const qint64 n = q.field(0).asInt64();
        q.close();
        t.commit();
        return n;
    };
    const auto run = [&] {
        db::Transaction t(d, db::Transaction::writeParams());
        t.start();
        db::Query q(d, t);
        q.setSql(sql);
        if (sql.startsWith(QLatin1String("SELECT"))) {
            for (q.open(); !q.eof(); q.next()) {
            }
            q.close();
        } else {
            q.exec();
        }
        t.rollback();
    };
    run();
    const qint64 before = fetched();
    run();
    const qint64 n = fetched() - before;
    d.close();
    return n;
}

} // namespace

TEST_F(DatabaseManagerTest, FirstStartAsksForTheFolderAndMakesTheMainAndTheDemonstrationDatabase)
{
    exchange::SetFreeSpaceProbe([](const QString&) { return qint64(5000000000); });
    QString proposed;
    QStringList pageErrors;
    core::setModalRunner([&](QDialog& d) { return answerWizard(d, &proposed, &pageErrors); });
    TVedServiceForm form(2);
    ASSERT_TRUE(form.StartManager()) << joined(messages->texts()).toStdString();
    EXPECT_TRUE(form.StartClosesWindow());
    EXPECT_EQ(form.StartResult(), QDialog::Accepted);
    EXPECT_TRUE(pageErrors.isEmpty()) << joined(pageErrors).toStdString();
    const QString folder = exchange::DefaultDatabaseFolder();
    EXPECT_EQ(proposed, folder);
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/dir_uriv5/database/")));

    EXPECT_EQ(versionNames(folder + QStringLiteral("VED.gdb")),
              (QStringList{"015", "shablon_015", "ved", "ved_bank", "ved_ini"}));
    EXPECT_EQ(versionNames(folder + QStringLiteral("VED_DEMO.gdb")),
              (QStringList{"015", "shablon_015", "ved", "ved_bank", "ved_demo"}));

    data::MemDataSet list;
    list.loadFromFile(exchange::DatabaseListFile());
    ASSERT_EQ(list.recordCount(), 2);
    ASSERT_TRUE(list.locate(QStringLiteral("AliasFB"), QStringLiteral("DIR_URIV5")));
    EXPECT_EQ(list.asString(QStringLiteral("Path")), folder + QStringLiteral("VED.gdb"));
    ASSERT_TRUE(list.locate(QStringLiteral("AliasFB"), QStringLiteral("DIR_URIV5_DEMO")));
    EXPECT_EQ(list.asString(QStringLiteral("Path")), folder + QStringLiteral("VED_DEMO.gdb"));
    const QStringList aliases = QString::fromUtf8(readBytes(exchange::AliasFile())).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(aliases, (QStringList{QStringLiteral("DIR_URIV5=") + folder + QStringLiteral("VED.gdb"),
                                    QStringLiteral("DIR_URIV5_DEMO=") + folder + QStringLiteral("VED_DEMO.gdb")}));

    // The server row: made for this computer, readable by its owner only.
    data::MemDataSet server;
    server.loadFromFile(exchange::ServerFile());
    ASSERT_EQ(server.recordCount(), 1);
    EXPECT_EQ(server.value(QStringLiteral("Port")).toInt(), 3055);
    EXPECT_EQ(server.asString(QStringLiteral("Login")), QStringLiteral("SYSDBA"));
    EXPECT_NE(server.asString(QStringLiteral("Password")), QStringLiteral("qowtzplin"));
    EXPECT_FALSE(server.asString(QStringLiteral("Password")).isEmpty());
    EXPECT_EQ(std::filesystem::status(exchange::ServerFile().toStdString()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // The demonstration database has its user, firm and documents.
    const QString demo = folder + QStringLiteral("VED_DEMO.gdb");
    EXPECT_EQ(countRows(demo, QStringLiteral("SELECT COUNT(*) FROM USERS WHERE U_LOGIN = 'Демо' AND U_PASSWORD = ''")), 1);
    EXPECT_EQ(countRows(demo, QStringLiteral("SELECT COUNT(*) FROM MY_FIRM M JOIN PERIOD P ON P.PD_KEY_ID = M.M_PERIOD_ID")), 1);
    EXPECT_GE(countRows(demo, QStringLiteral("SELECT COUNT(*) FROM SCHET S JOIN FIRM F ON F.F_KEY_ID = S.S_F_ID "
                                             "JOIN MY_FIRM M ON M.M_KEY_ID = S.S_MF_ID")), 2);
    EXPECT_GE(countRows(demo, QStringLiteral("SELECT COUNT(*) FROM RASHOD R JOIN DOC_TOVAR T ON T.TT_DOC_TABLE = 'RASHOD' "
                                             "AND T.TT_DOC_ID = R.R_KEY_ID")), 2);
    EXPECT_GE(countRows(demo, QStringLiteral("SELECT COUNT(*) FROM DOG")), 2);

    // Its values are the codes the program's own lists offer, so its editors show them:
    // currencies of the currency lists, VAT rates of the tax list, and the firm's
    // director and accountant are its employees of those positions.
    EXPECT_EQ(countRows(demo, QStringLiteral("SELECT COUNT(*) FROM (SELECT M_TOVAR_CURRENCY AS C FROM MY_FIRM "
                                             "UNION ALL SELECT MFB_CURRENCY FROM MY_FIRM_BANK "
                                             "UNION ALL SELECT TV_CURRENCY FROM TOVAR "
                                             "UNION ALL SELECT TT_CURRENCY FROM DOC_TOVAR) "
                                             "WHERE C NOT IN ('UAH', 'USD', 'EUR', 'RUR')")),
              0);
    QStringList vatCodes;
    for (const core::DefaultTaxRow& tax : core::defaultTaxes())
        vatCodes << QStringLiteral("'") + QString::fromUtf8(tax.codeRate) + QStringLiteral("'");
    EXPECT_EQ(countRows(demo, QStringLiteral("SELECT COUNT(*) FROM (SELECT M_VAT_RATE AS R FROM MY_FIRM "
                                             "UNION ALL SELECT TV_VAT_RATE FROM TOVAR "
                                             "UNION ALL SELECT D_VAT_RATE FROM DOG "
                                             "UNION ALL SELECT S_VAT_RATE FROM SCHET "
                                             "UNION ALL SELECT R_VAT_RATE FROM RASHOD "
                                             "UNION ALL SELECT TT_VAT_RATE FROM DOC_TOVAR) "
                                             "WHERE R IS NOT NULL AND R NOT IN (%1)")
                                  .arg(vatCodes.join(QStringLiteral(", ")))),
              0);
    for (const auto& [column, position] : {std::pair{"M_DIR", 1}, std::pair{"M_BUCH", 2}, std::pair{"M_KASIR", 3}})
        EXPECT_EQ(countRows(demo, QStringLiteral("SELECT COUNT(*) FROM MY_FIRM M WHERE M.%1 IS DISTINCT FROM "
                                                 "(SELECT MFC_CONTACT FROM MY_FIRM_CONTACT WHERE MFC_MF_ID = M.M_KEY_ID "
                                                 "AND MFC_POSITION_TYPE = %2)")
                                      .arg(QLatin1String(column))
                                      .arg(position)),
                  0)
            << column;
}

// The wizard on the screen driven by keys: "Створити бази" pressed, its message answered with
// Enter in the real balloon, and Enter again, as the message asks, goes on to the last page.
TEST_F(DatabaseManagerTest, EnterAfterTheCreationMessageGoesOnToTheLastPage)
{
    exchange::SetFreeSpaceProbe([](const QString&) { return qint64(5000000000); });
    const core::MessageAnswerer recorder = core::messageAnswerer();
    QStringList shown;
    int pageAfterEnter = -1;
    QString focusAfterMessage;
    core::setModalRunner([&](QDialog& dialog) {
        auto* wizard = qobject_cast<TWizardDbDirForm*>(&dialog);
        if (!wizard) return int(QDialog::Rejected);
        wizard->restart();
        wizard->show();
        wizard->activateWindow();
        QApplication::processEvents();
        wizard->next();
        if (wizard->currentId() != TWizardDbDirForm::DBCreatePage) return int(QDialog::Rejected);
        core::setMessageAnswerer([&](const core::MessageRequest& request) {
            shown << request.text;
            TBalloonDialog balloon(request, wizard);
            QTimer::singleShot(0, &balloon, [&balloon] { balloon.PressEnter(); });
            return balloon.exec();
        });
        QPushButton* create = wizard->CreateButton();
        create->setFocus();  // as the click on it gives
        create->click();
        QApplication::processEvents();
        core::setMessageAnswerer(recorder);
        // The window system makes the wizard active again once the message is gone.
        wizard->activateWindow();
        QApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        if (auto* b = qobject_cast<QAbstractButton*>(focus)) focusAfterMessage = b->text();
        if (focus) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(focus, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(focus, &release);
        }
        pageAfterEnter = wizard->currentId();
        return int(QDialog::Rejected);
    });
    TVedServiceForm form(2);
    form.StartManager();
    core::setMessageAnswerer(recorder);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Бази створені успішно. Натисніть \"Наступна\" для продовження.")});
    EXPECT_EQ(focusAfterMessage, QStringLiteral("Наступна"));
    EXPECT_EQ(pageAfterEnter, int(TWizardDbDirForm::FinishPage));
}

TEST_F(DatabaseManagerTest, AFolderWithoutRoomIsRefusedWithTheSpaceNeeded)
{
    exchange::SetFreeSpaceProbe([](const QString&) { return qint64(999999999); });
    auto m = makeManager();
    TWizardDbDirForm wizard(*m);
    wizard.restart();
    wizard.DirEdit()->setText(env->root() + QStringLiteral("/small/"));
    messages->clear();
    wizard.next();
    EXPECT_EQ(wizard.currentId(), TWizardDbDirForm::DirSelectPage);
    EXPECT_TRUE(messages->texts().contains(QStringLiteral("Вибраний диск не має достатньо вільного місця. Потрібно 1000 Мб.")))
        << joined(messages->texts()).toStdString();
}

// The room of a folder is asked of the file system at the folder itself: a chroot's or a
// container's drive table that lists nothing of it changes nothing. The wizard proposes the
// documents folder and makes the databases there.
TEST_F(DatabaseManagerTest, TheFolderIsMeasuredItselfWhenTheDriveTableListsNothingOfIt)
{
    exchange::SetDriveLister([] { return QStringList(); });
    const QString folder = exchange::DefaultDatabaseFolder();
    const qint64 free = exchange::FreeBytes(folder);
    ASSERT_GE(free, 0) << "the documents folder's room is measured before it exists";
    EXPECT_EQ(exchange::FreeBytes(QString()), -1);
    if (free < TWizardDbDirForm::NeededSpace())
        GTEST_SKIP() << "the temporary folder has less room than the databases need: " << free << " bytes";

    QString proposed;
    QStringList pageErrors;
    core::setModalRunner([&](QDialog& d) { return answerWizard(d, &proposed, &pageErrors); });
    TVedServiceForm form(2);
    ASSERT_TRUE(form.StartManager()) << joined(messages->texts()).toStdString();
    EXPECT_TRUE(pageErrors.isEmpty()) << joined(pageErrors).toStdString();
    EXPECT_EQ(proposed, folder);
    for (const QString& text : messages->texts())
        EXPECT_FALSE(text.contains(QStringLiteral("вільного місця"))) << text.toStdString();
    EXPECT_EQ(versionNames(folder + QStringLiteral("VED.gdb")),
              (QStringList{"015", "shablon_015", "ved", "ved_bank", "ved_ini"}));
    EXPECT_EQ(versionNames(folder + QStringLiteral("VED_DEMO.gdb")),
              (QStringList{"015", "shablon_015", "ved", "ved_bank", "ved_demo"}));
}

// A chroot of the test's folder whose mount table lists only the system's own file systems,
// as a new user's chroot or container shows it: nothing of the root or of the home folder.
// The folder's room is measured there all the same, and the documents folder is proposed
// where it has the room.
TEST_F(DatabaseManagerTest, InAChrootWhoseMountTableListsNothingOfTheHomeTheFolderIsProposed)
{
    QDir().mkpath(env->root() + QStringLiteral("/home"));
    QDir().mkpath(env->root() + QStringLiteral("/config"));
    const QByteArray mounts = "proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n"
                              "sysfs /sys sysfs rw,nosuid,nodev,noexec,relatime 0 0\n"
                              "udev /dev devtmpfs rw,nosuid,relatime,size=4096k,mode=755 0 0\n";
    writeBytes(env->root() + QStringLiteral("/proc/self/mountinfo"),
               "22 1 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
               "23 1 0:20 / /sys rw,nosuid,nodev,noexec,relatime shared:2 - sysfs sysfs rw\n"
               "24 1 0:5 / /dev rw,nosuid,relatime shared:8 - devtmpfs udev rw,size=4096k,mode=755\n");
    writeBytes(env->root() + QStringLiteral("/proc/mounts"), mounts);
    writeBytes(env->root() + QStringLiteral("/etc/mtab"), mounts);
    // The room as the system's own tool sees it, with a margin for what others write meanwhile.
    const qint64 room = core::DiskFreeSpace(env->root());
    if (room < TWizardDbDirForm::NeededSpace() + 100000000)
        GTEST_SKIP() << "the temporary folder has too little room to tell: " << room << " bytes";
    const QByteArray root = QFile::encodeName(env->root());
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        // The child measures and proposes inside the chroot and only writes its answer.
        ::close(fds[0]);
        QByteArray answer;
        if (::chroot(root.constData()) != 0 || ::chdir("/") != 0) {
            answer = "refused: " + QByteArray(std::strerror(errno));
        } else {
            qputenv("HOME", "/home");
            qputenv("XDG_CONFIG_HOME", "/config");
            answer = QByteArray::number(exchange::FreeBytes(exchange::DefaultDatabaseFolder())) + '|' +
                     TWizardDbDirForm::ProposedFolder().toUtf8();
        }
        const ssize_t written = ::write(fds[1], answer.constData(), size_t(answer.size()));
        ::_exit(written == answer.size() ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray answer;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << answer.toStdString();
    if (answer.startsWith("refused: ")) GTEST_SKIP() << "no chroot here: " << answer.mid(9).toStdString();
    const qint64 free = answer.left(answer.indexOf('|')).toLongLong();
    EXPECT_GE(free, TWizardDbDirForm::NeededSpace()) << answer.toStdString();
    EXPECT_EQ(QString::fromUtf8(answer.mid(answer.indexOf('|') + 1)), QStringLiteral("/home/Documents/dir_uriv5/database/"))
        << answer.toStdString();
}

// The proposal: the documents folder, else a fixed drive, each only where its room was
// measured enough; a folder whose room could not be measured is proposed only when no
// other has room, and "no room" is said only when every one was measured too small.
TEST_F(DatabaseManagerTest, TheProposalTakesAMeasuredRoomFirstAndSaysNoRoomOnlyWhenMeasured)
{
    const QString drive = env->root() + QStringLiteral("/drive/");
    QDir().mkpath(drive);
    const QString documents = exchange::DefaultDatabaseFolder();
    const QString onDrive = drive + QStringLiteral("dir_uriv5/database/");
    exchange::SetDriveLister([drive] { return QStringList{drive}; });
    const struct {
        qint64 documentsFree, driveFree;
        QString proposed;
        bool toldNoRoom;
    } cases[] = {
        {5000000000, 5000000000, documents, false},
        {999999999, 5000000000, onDrive, false},
        {-1, 5000000000, onDrive, false},
        {999999999, -1, onDrive, false},
        {-1, 999999999, documents, false},
        {-1, -1, documents, false},
        {999999999, 999999999, QString(), true},
    };
    auto m = makeManager();
    for (const auto& c : cases) {
        exchange::SetFreeSpaceProbe([&](const QString& path) {
            return path.startsWith(drive) ? c.driveFree : c.documentsFree;
        });
        messages->clear();
        TWizardDbDirForm wizard(*m);
        const std::string at = std::to_string(c.documentsFree) + " / " + std::to_string(c.driveFree);
        EXPECT_EQ(QDir::fromNativeSeparators(wizard.DirEdit()->text()), c.proposed) << at;
        EXPECT_EQ(messages->texts(), c.toldNoRoom ? QStringList{kNoRoom} : QStringList()) << at;
    }
}

// Where the room cannot be measured the user is told so and decides: "Так" goes on to the
// creation page, "Ні" stays with the folder.
TEST_F(DatabaseManagerTest, AFolderWhoseRoomCannotBeMeasuredIsToldAndTheUserMayGoOn)
{
    exchange::SetFreeSpaceProbe([](const QString&) { return qint64(-1); });
    exchange::SetDriveLister([] { return QStringList(); });
    auto m = makeManager();
    const QString folder = env->root() + QStringLiteral("/unknown/");
    const QString question = QStringLiteral("Не вдалося визначити вільне місце на диску каталогу\r\n") + folder +
                             QStringLiteral("\r\nДля бази даних потрібно 1000 Мб. Продовжити?");
    for (const int answer : {int(core::mrNo), int(core::mrYes)}) {
        TWizardDbDirForm wizard(*m);
        wizard.restart();
        wizard.DirEdit()->setText(folder);
        messages->clear();
        messages->answer(answer);
        wizard.next();
        ASSERT_EQ(messages->messages().size(), 1) << joined(messages->texts()).toStdString();
        EXPECT_EQ(messages->messages().first().text, question);
        EXPECT_EQ(messages->messages().first().kind, core::MsgKind::Confirmation);
        EXPECT_EQ(messages->messages().first().buttons, core::mbYesNo);
        EXPECT_EQ(wizard.currentId(),
                  answer == core::mrYes ? TWizardDbDirForm::DBCreatePage : TWizardDbDirForm::DirSelectPage);
        EXPECT_EQ(wizard.Folder(), answer == core::mrYes ? folder : QString());
    }
}

// A volume that really has too little room, measured as the wizard measures it: a small
// tmpfs holding the documents folder, the only drive there is.
TEST_F(DatabaseManagerTest, AVolumeWithTooLittleRoomIsStillRefused)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(documents.startsWith(env->root())) << documents.toStdString();
    ASSERT_TRUE(QDir().mkpath(documents));
    const QByteArray mountPoint = QFile::encodeName(documents);
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here: " << std::strerror(errno);
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{mountPoint};
    const QString folder = exchange::DefaultDatabaseFolder();
    const qint64 free = exchange::FreeBytes(folder);
    EXPECT_GE(free, 0);
    EXPECT_LE(free, 1024 * 1024);
    exchange::SetDriveLister([documents] { return QStringList{documents}; });

    auto m = makeManager();
    messages->clear();
    TWizardDbDirForm wizard(*m);
    EXPECT_EQ(wizard.DirEdit()->text(), QString());
    EXPECT_EQ(messages->texts(), QStringList{kNoRoom});
    wizard.restart();
    wizard.DirEdit()->setText(folder);
    messages->clear();
    wizard.next();
    EXPECT_EQ(wizard.currentId(), TWizardDbDirForm::DirSelectPage);
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Вибраний диск не має достатньо вільного місця. Потрібно 1000 Мб.")});
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// The wizard's message, shown by the shared dialog service as the program shows it, is a
// window titled with the program's name, not with the name of the program's file.
TEST_F(DatabaseManagerTest, TheWizardsMessageIsTitledWithTheProgramsName)
{
    exchange::SetFreeSpaceProbe([](const QString&) { return qint64(999999999); });
    const QString testName = QCoreApplication::applicationName();
    TVedApplication::NameTheProgram();
    auto m = makeManager();
    TWizardDbDirForm wizard(*m);
    wizard.restart();
    wizard.DirEdit()->setText(env->root() + QStringLiteral("/small/"));
    wizard.show();
    QApplication::processEvents();
    const core::MessageAnswerer recorder = core::messageAnswerer();
    core::setMessageAnswerer({});
    QString title, caption, text;
    {
        TD2 shared;
        QTimer::singleShot(0, [&] {
            auto* balloon = qobject_cast<TBalloonDialog*>(QApplication::activeModalWidget());
            if (!balloon) return;
            title = balloon->windowTitle();
            caption = balloon->Caption();
            text = balloon->Text();
            balloon->PressEnter();
        });
        wizard.next();
    }
    core::setMessageAnswerer(recorder);
    QCoreApplication::setApplicationName(testName);
    EXPECT_EQ(text, QStringLiteral("Вибраний диск не має достатньо вільного місця. Потрібно 1000 Мб."));
    EXPECT_EQ(title, QStringLiteral("Ведарій"));
    EXPECT_EQ(caption, QString()) << "the message itself shows no title";
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Створення баз даних"));
    EXPECT_EQ(wizard.currentId(), TWizardDbDirForm::DirSelectPage);
}

TEST_F(DatabaseManagerTest, TheWizardShowsWhichDatabaseAndScriptIsMadeAndHowFarItIs)
{
    exchange::SetFreeSpaceProbe([](const QString&) { return qint64(5000000000); });
    WizardStages stages;
    core::setModalRunner([&](QDialog& d) { return answerWizardWatchingStages(d, &stages); });
    TVedServiceForm form(2);
    ASSERT_TRUE(form.StartManager()) << joined(messages->texts()).toStdString();
    const QString all = joined(stages.seen);
    EXPECT_TRUE(stages.overallShown);
    // The run of a script is told by its name, and its bar goes on to the last statement.
    for (const QString& database : {QStringLiteral("Основна база"), QStringLiteral("Демонстраційна база")}) {
        const QString stage = database + QStringLiteral(": Виконання скрипта 'ved'|");
        QStringList run;
        for (const QString& row : stages.seen)
            if (row.startsWith(stage)) run << row.mid(stage.size());
        ASSERT_GE(run.size(), 3) << all.toStdString();
        const QString last = run.last();
        EXPECT_EQ(last.section(u'|', 0, 0), last.section(u'|', 1, 1)) << all.toStdString();
        EXPECT_GT(last.section(u'|', 1, 1).toInt(), 100) << all.toStdString();
    }
    EXPECT_TRUE(all.contains(QStringLiteral("Основна база: Виконання скрипта 'ved_ini'|"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Демонстраційна база: Виконання скрипта 'ved_demo'|"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Демонстраційна база: Створення шаблонів|"))) << all.toStdString();
}

TEST_F(DatabaseManagerTest, AFailedCreationLeavesNoFileAndTheWizardSaysSo)
{
    exchange::SetFreeSpaceProbe([](const QString&) { return qint64(5000000000); });
    writeBytes(env->programFolder() + QStringLiteral("sql/ved_bank.sql"), "CREATE TABLE BANKS (X INTEGER);\n");
    auto m = makeManager();
    TWizardDbDirForm wizard(*m);
    wizard.restart();
    const QString folder = env->root() + QStringLiteral("/fail/");
    wizard.DirEdit()->setText(folder);
    wizard.next();
    ASSERT_EQ(wizard.currentId(), TWizardDbDirForm::DBCreatePage);
    messages->clear();
    wizard.CreateDBBtnClick();
    EXPECT_FALSE(wizard.DatabasesCreated());
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("VED.gdb")));
    EXPECT_TRUE(messages->texts().contains(QStringLiteral("Неможливо створити бази даних.")))
        << joined(messages->texts()).toStdString();
    wizard.next();
    EXPECT_EQ(wizard.currentId(), TWizardDbDirForm::DBCreatePage);
}

TEST_F(DatabaseManagerTest, TheStartsCheckKeepsAnUpToDateFileAttachedOnlyWhileTheStartHoldsIt)
{
    SetUpProfile();
    manager->SaveFiles();
    // Attachments to the file besides the one that counts them.
    const QString others = QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> "
                                          "CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0");
    auto check = [&] {
        exchange::DatabaseManager m;
        m.SetFirstArgument(QStringLiteral("/silent"));
        EXPECT_TRUE(m.StartManager()) << joined(messages->texts()).toStdString();
    };
    check();
    EXPECT_EQ(countRows(dbFile, others), 0) << "without a program's start nothing stays attached";

    db::holdAttachments(true);
    check();
    EXPECT_EQ(countRows(dbFile, others), 1) << "the program's start finds the file ready";
    // The manager the user opens may restore the file: what was kept goes first.
    int opened = 0;
    core::RegisterServiceManager([&](int) { return ++opened > 0; }, true);
    EXPECT_TRUE(core::RunServiceTool(1));
    core::RegisterServiceManager({});
    EXPECT_EQ(countRows(dbFile, others), 0);

    db::holdAttachments(true);
    check();
    db::holdAttachments(false);
    EXPECT_EQ(countRows(dbFile, others), 0) << "the end of the hold lets every kept file go";
}

// Sees whether a manager window is made, by the children its making adds.
class ManagerWindowWatch : public QObject {
public:
    ManagerWindowWatch() { qApp->installEventFilter(this); }
    ~ManagerWindowWatch() override { qApp->removeEventFilter(this); }
    bool made = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded && qobject_cast<TVedServiceForm*>(watched)) made = true;
        return false;
    }
};

TEST_F(DatabaseManagerTest, TheStartsCheckMakesNoWindowShowsItsWorkOnTheSplashAndLeavesItsAttachmentToTheSession)
{
    SetUpProfile();
    manager->SaveFiles();
    writeBytes(exchange::UpgradeScriptsFolder() + QStringLiteral("a/1.sql"),
               "INSERT INTO DB_VER (DB_VERSION, DB_DDATE) VALUES ('ran a1', CURRENT_TIMESTAMP);\n");
    auto* splash = new TFormGate;
    splash->ShowNow();
    int barMaximum = 0;
    QObject::connect(splash->ProgressBar1(), &QProgressBar::valueChanged, splash,
                     [&](int) { barMaximum = qMax(barMaximum, splash->ProgressBar1()->maximum()); });
    exchange::RegisterDatabaseManager();
    db::holdAttachments(true);
    {
        ManagerWindowWatch watch;
        EXPECT_TRUE(core::RunServiceTool(3)) << joined(messages->texts()).toStdString();
        EXPECT_FALSE(watch.made) << "a check that goes through makes no window";
    }
    EXPECT_TRUE(versionNames(dbFile).contains(QStringLiteral("ran a1")));
    EXPECT_EQ(splash->LabelStatus()->text(), QStringLiteral("Створення шаблонів"));
    EXPECT_GT(barMaximum, 0) << "the upgrade's progress shows on the splash";
    splash->close();
    // The next start finds the file up to date: its check keeps the attachment for the session.
    ASSERT_TRUE(core::RunServiceTool(3)) << joined(messages->texts()).toStdString();
    const QString others = QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> "
                                          "CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0");
    ASSERT_EQ(countRows(dbFile, others), 1);
    const exchange::ManagerServer server = manager->Server();
    // The profile's test, then the session's connection, as the start makes them.
    auto connect = [&](TD1& td1, const QString& login, const QString& password) {
        ASSERT_EQ(td1.AttachTestedDatabase(QString(), dbFile, 0, password, login), TD1::AttachFailure::None);
        db::ConnectParams p;
        p.database = dbFile;
        p.user = login;
        p.password = password;
        td1.OpenConnection(p);
    };
    // Another login attaches anew: it is who it says.
    TD1 inspector;
    connect(inspector, QStringLiteral("INSPECTOR"), QString());
    EXPECT_EQ(inspector.SelectValue(QStringLiteral("SELECT CURRENT_USER AS U FROM RDB$DATABASE"), {}, {},
                                    QStringLiteral("U"), QMetaType::QString)
                  .toString()
                  .trimmed(),
              QStringLiteral("INSPECTOR"));
    EXPECT_EQ(countRows(dbFile, others), 2);
    // The session of the check's login takes the check's attachment over.
    TD1 session;
    connect(session, server.login, server.password);
    EXPECT_EQ(countRows(dbFile, others), 2) << "the file is attached once for the session";
    EXPECT_EQ(session.SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM DB_VER WHERE DB_VERSION = 'ran a1'"), {}, {},
                                  QStringLiteral("N"), QMetaType::Int)
                  .toInt(),
              1);
    db::holdAttachments(false);
    session.CloseConnection();
    inspector.CloseConnection();
    core::RegisterServiceManager({});
}

// A start without the profile dialog attaches its last database straight away: the check
// looks at that one before the main window, and at the others once the window is drawn,
// or before one of them is attached.
TEST_F(DatabaseManagerTest, AStartStraightIntoItsDatabaseChecksTheOthersAfterTheMainWindowOrBeforeOneIsAttached)
{
    SetUpProfile();
    const QString demo = env->root() + QStringLiteral("/db/VED_DEMO.gdb");
    ASSERT_TRUE(QFile::copy(dbFile, demo));
    addProfile(*manager, QStringLiteral("Демонстраційна база"), QStringLiteral("DIR_URIV5_DEMO"), demo);
    manager->SaveFiles();
    exchange::RegisterDatabaseManager();
    // A start with the dialog makes the session's profiles from the manager's list.
    {
        TDBaseForm form;
        EXPECT_FALSE(form.PrepareProfiles(true)) << joined(messages->texts()).toStdString();
    }
    data::MemDataSet profiles;
    core::LoadProfiles(profiles);
    ASSERT_TRUE(profiles.locate(QStringLiteral("Alias"), dbFile));
    const QString key = QString::fromUtf16(platform::ProgramRegistryKey);
    platform::RegistryStore().WriteInteger(key, QStringLiteral("Останній: база"),
                                           profiles.asInteger(QStringLiteral("Key")));
    platform::RegistryStore().WriteBool(key, QStringLiteral("База даних: вибір бази"), false);

    struct Case {
        const char* script;
        bool attachOther;   // a database the check left is attached before the window is drawn
    };
    for (const Case& c : {Case{"a/1.sql", false}, Case{"a/2.sql", true}}) {
        SCOPED_TRACE(c.script);
        const QString ran = QStringLiteral("ran ") + QString::fromLatin1(c.script).remove(u'/').remove(QStringLiteral(".sql"));
        writeBytes(exchange::UpgradeScriptsFolder() + QString::fromLatin1(c.script),
                   "INSERT INTO DB_VER (DB_VERSION, DB_DDATE) VALUES ('" + ran.toUtf8() + "', CURRENT_TIMESTAMP);\n");
        db::holdAttachments(true);
        {
            TDBaseForm form;
            EXPECT_TRUE(form.PrepareProfiles(false)) << joined(messages->texts()).toStdString();
        }
        EXPECT_TRUE(versionNames(dbFile).contains(ran)) << "the session's database is upgraded before it is attached";
        EXPECT_FALSE(versionNames(demo).contains(ran)) << "the other one waits";
        // Its own database was checked: attaching it again runs nothing more.
        core::EnsureStartChecked(dbFile);
        EXPECT_FALSE(versionNames(demo).contains(ran));
        if (c.attachOther) core::EnsureStartChecked(demo);
        else core::RunDeferredStartCheck();   // as the drawn main window runs it
        EXPECT_TRUE(versionNames(demo).contains(ran)) << joined(messages->texts()).toStdString();
        db::holdAttachments(false);
    }
    core::RegisterServiceManager({});
}

TEST_F(DatabaseManagerTest, UpgradeScriptsRunOnceEachInPathOrderAndAFailureStopsTheRestUntilTheNextStart)
{
    SetUpProfile();
    const QString upd = exchange::UpgradeScriptsFolder();
    auto script = [](const QString& mark) {
        return QStringLiteral("INSERT INTO DB_VER (DB_VERSION, DB_DDATE) VALUES ('ran %1', CURRENT_TIMESTAMP);\n")
            .arg(mark)
            .toUtf8();
    };
    writeBytes(upd + QStringLiteral("a/2.sql"), script(QStringLiteral("a2")));
    writeBytes(upd + QStringLiteral("b/1.sql"), "INSERT INTO NO_SUCH_TABLE (X) VALUES (1);\n");
    writeBytes(upd + QStringLiteral("c/2.sql"), script(QStringLiteral("c2")));
    writeBytes(upd + QStringLiteral("notes.sql.txt"), script(QStringLiteral("notes")));
    writeBytes(upd + QStringLiteral("x.sqlbak"), script(QStringLiteral("bak")));

    // Each start's own events: the log of the one before goes.
    auto start = [&] {
        QFile::remove(exchange::LogFile());
        auto m = std::make_unique<exchange::DatabaseManager>();
        m->SetFirstArgument(QStringLiteral("/silent"));
        EXPECT_TRUE(m->StartManager()) << joined(messages->texts()).toStdString();
        return m;
    };
    {
        auto m = start();
        const QStringList log = logRows(*m);
        EXPECT_TRUE(log.contains(QStringLiteral("База|Виконаний скрипт 'a/2'"))) << joined(log).toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("База|Помилка виконання скрипта ") + upd + QStringLiteral("b/1.sql")))
            << joined(log).toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("База|Виконаний скрипт 'c/2'")));
        EXPECT_EQ(versionNames(dbFile), (QStringList{"015", "a/2", "ran a2", "shablon_015", "рядок бази"}));
        m->SaveFiles();
    }
    // Mended: the next start runs it, then the one after it; nothing else again.
    writeBytes(upd + QStringLiteral("b/1.sql"), script(QStringLiteral("b1")));
    {
        auto m = start();
        QStringList ran;
        for (const QString& row : logRows(*m))
            if (row.startsWith(QStringLiteral("База|Виконаний скрипт "))) ran << row.mid(22);
        EXPECT_EQ(ran, (QStringList{"'b/1'", "'c/2'"}));
        EXPECT_EQ(versionNames(dbFile), (QStringList{"015", "a/2", "b/1", "c/2", "ran a2", "ran b1", "ran c2", "shablon_015", "рядок бази"}));
        m->SaveFiles();
    }
    {
        auto m = start();
        EXPECT_FALSE(joined(logRows(*m)).contains(QStringLiteral("Виконаний скрипт"))) << joined(logRows(*m)).toStdString();
        EXPECT_EQ(versionNames(dbFile), (QStringList{"015", "a/2", "b/1", "c/2", "ran a2", "ran b1", "ran c2", "shablon_015", "рядок бази"}));
    }
    EXPECT_EQ(exchange::ScriptName(upd + QStringLiteral("001.sql"), upd), QStringLiteral("001"));
}

TEST_F(DatabaseManagerTest, APackedBackupHoldsOneLzmaItemNamedByOneReadingOfTheClockAndRestoresByGbakToTheSameData)
{
    SetUpProfile();
    const QString archive = packedBackup(*manager);
    EXPECT_EQ(QDir(backupFolder()).entryList(QDir::Files), QStringList{QFileInfo(archive).fileName()});
    EXPECT_TRUE(QDir(exchange::ManagerTempFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    testsupport::KeepTestOutput(archive, QStringLiteral("manager/DIR_URIV5_backup.7z"));

    const QProcessEnvironment none;
    QProcess list;
    list.start(QStringLiteral("7zz"), {QStringLiteral("l"), QStringLiteral("-slt"), archive});
    ASSERT_TRUE(list.waitForFinished(120000));
    const QString listing = QString::fromLocal8Bit(list.readAllStandardOutput());
    EXPECT_EQ(listing.count(QStringLiteral("\nPath = ")), 2) << listing.toStdString();  // the archive and its item
    EXPECT_TRUE(listing.contains(QStringLiteral("\nPath = DIR_URIV5_2026-03-04_14-05.gbk\n"))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("Method = LZMA"))) << listing.toStdString();

    testsupport::TempDir out;
    QProcess x;
    x.start(QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-o") + out.path(), archive});
    ASSERT_TRUE(x.waitForFinished(120000));
    ASSERT_EQ(x.exitCode(), 0);
    const QString gbk = out.path() + QStringLiteral("/DIR_URIV5_2026-03-04_14-05.gbk");
    const QString restored = out.path() + QStringLiteral("/restored.fdb");
    const auto run = RunFirebirdTool(QStringLiteral("gbak"), {QStringLiteral("-c"), gbk, restored});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(DumpDatabaseText(restored), DumpDatabaseText(dbFile));

    // Not packed: the backup itself.
    const exchange::ManagerServer s = manager->Server();
    manager->SetClock([] { return QDateTime(QDate(2026, 3, 4), QTime(15, 0)); });
    ASSERT_TRUE(manager->BackupToFolder(backupFolder(), s.login, false, QStringLiteral("DIR_URIV5"), s.port, s.host,
                                        s.password));
    const QString plain = backupFolder() + QStringLiteral("DIR_URIV5_2026-03-04_15-00.gbk");
    ASSERT_TRUE(QFile::exists(plain));
    const QString restored2 = out.path() + QStringLiteral("/restored2.fdb");
    const auto run2 = RunFirebirdTool(QStringLiteral("gbak"), {QStringLiteral("-c"), plain, restored2});
    ASSERT_EQ(run2.exitCode, 0) << run2.output.toStdString();
    EXPECT_EQ(DumpDatabaseText(restored2), DumpDatabaseText(dbFile));
    EXPECT_TRUE(logRows(*manager).contains(QStringLiteral("База|DIR_URIV5 заархівована")));
    ASSERT_TRUE(manager->LocateAlias(QStringLiteral("DIR_URIV5")));
    EXPECT_EQ(manager->DBCDS().value(QStringLiteral("LastBackup")).toDateTime(), QDateTime(QDate(2026, 3, 4), QTime(15, 0)));
}

// A scheduled backup into a folder that takes no file (the system's /proc stands for one a
// user may not write to, which no permission can make of a folder for root): nothing is
// logged as archived, the failure once, naming the folder, and not again every minute; a
// day later a reminder; once the folder is mended the backup is logged done, and its
// return after the failures.
TEST_F(DatabaseManagerTest, AFailingScheduledBackupIsLoggedOnceAsFailedNeverAsDone)
{
    SetUpProfile();
    const auto setIni = [this](const QString& folder) {
        ASSERT_TRUE(manager->LocateAlias(QStringLiteral("DIR_URIV5")));
        manager->DBCDS().edit();
        manager->DBCDS().setValue(QStringLiteral("Ini"), exchange::SvcIniLine(QStringLiteral("Backup"), QStringLiteral("True")) +
                                                              QStringLiteral("\r\n") +
                                                              exchange::SvcIniLine(QStringLiteral("BackupDir"), folder));
        manager->DBCDS().post();
        manager->SaveFiles();
    };
    setIni(QStringLiteral("/proc/"));
    const auto passAt = [this](int day, int hour, int minute) {
        manager->SetClock([=] { return QDateTime(QDate(2026, 3, day), QTime(hour, minute)); });
        return manager->RunDueTasks();
    };
    EXPECT_FALSE(passAt(4, 14, 5));
    QStringList rows = logRows(*manager);
    EXPECT_FALSE(rows.contains(QStringLiteral("База|DIR_URIV5 заархівована"))) << rows.join(u'\n').toStdString();
    QStringList failures;
    for (const QString& row : rows)
        if (row.startsWith(QStringLiteral("Помилка|"))) failures << row;
    ASSERT_EQ(failures.size(), 1) << rows.join(u'\n').toStdString();
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("Помилка|Завдання «Архівація бази» бази 'DIR_URIV5' не виконано: "
                                                      "Архів бази 'DIR_URIV5' не створено: до каталогу '/proc/' не можна "
                                                      "записати файл")))
        << failures[0].toStdString();
    ASSERT_TRUE(manager->LocateAlias(QStringLiteral("DIR_URIV5")));
    EXPECT_TRUE(manager->DBCDS().value(QStringLiteral("LastBackup")).isNull());
    EXPECT_TRUE(exchange::SvcIniValue(manager->DBCDS().asString(QStringLiteral("Ini")), QStringLiteral("BackupDone")).isEmpty());

    // Pass after pass the same failure adds nothing; another process's pass knows it too.
    EXPECT_FALSE(passAt(4, 14, 6));
    auto other = makeManager();
    other->SetClock([] { return QDateTime(QDate(2026, 3, 4), QTime(14, 7)); });
    EXPECT_FALSE(other->RunDueTasks());
    EXPECT_FALSE(passAt(4, 20, 0));
    EXPECT_EQ(logRows(*manager).size(), rows.size()) << logRows(*manager).join(u'\n').toStdString();
    int otherFailures = 0;
    for (const QString& row : logRows(*other)) otherFailures += row.startsWith(QStringLiteral("Помилка|")) ? 1 : 0;
    EXPECT_LE(otherFailures, 1) << logRows(*other).join(u'\n').toStdString();

    // A day later, a reminder that says since when.
    EXPECT_FALSE(passAt(5, 14, 6));
    rows = logRows(*manager);
    EXPECT_TRUE(rows.last().startsWith(QStringLiteral("Помилка|Нагадування: Завдання «Архівація бази» бази 'DIR_URIV5' "
                                                      "не виконано: ")))
        << rows.last().toStdString();
    EXPECT_TRUE(rows.last().endsWith(QStringLiteral("(не виконується з 04.03.2026 14:05:00)"))) << rows.last().toStdString();

    // The folder mended: done, and logged as done only now, with its return.
    setIni(backupFolder());
    EXPECT_TRUE(passAt(5, 14, 7));
    rows = logRows(*manager);
    EXPECT_TRUE(rows.contains(QStringLiteral("База|DIR_URIV5 заархівована"))) << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("Служба|Завдання «Архівація бази» бази 'DIR_URIV5' знову виконано (не "
                                             "виконувалося з 04.03.2026 14:05:00)")))
        << rows.join(u'\n').toStdString();
    EXPECT_TRUE(QFile::exists(backupFolder() + QStringLiteral("DIR_URIV5_2026-03-05_14-07.7z")));
    ASSERT_TRUE(manager->LocateAlias(QStringLiteral("DIR_URIV5")));
    EXPECT_EQ(manager->DBCDS().value(QStringLiteral("LastBackup")).toDateTime(), QDateTime(QDate(2026, 3, 5), QTime(14, 7)));
}

// "Архівувати" into a folder that takes no file (/proc/, which no permission makes writable for
// root either), or into one that cannot be made, explains in a dialog and logs the failure, as a
// scheduled backup's is: the log's last word, in log.xml too, never says the last backup was made
// when it was not. The backup made before stays the last one made.
TEST_F(DatabaseManagerTest, AFailingBackupByHandIsLoggedAsFailedNeverAsDone)
{
    SetUpProfile();
    manager->SaveFiles();
    auto form = openWindow();
    QString folder = backupFolder();
    exchange::SetFolderChooser([&folder](const QString&, const QString&) { return folder; });
    form->Manager().SetClock([] { return QDateTime(QDate(2026, 3, 4), QTime(10, 0)); });
    messages->clear();
    messages->answer(core::mrNo);
    trigger(*form, "BackupDBAction");
    ASSERT_TRUE(QFile::exists(backupFolder() + QStringLiteral("DIR_URIV5_2026-03-04_10-00.gbk")))
        << joined(messages->texts()).toStdString();
    EXPECT_EQ(logRows(form->Manager()).last(), QStringLiteral("База|DIR_URIV5 заархівована"));
    form->Manager().SetClock([] { return QDateTime(QDate(2026, 3, 4), QTime(11, 0)); });
    struct Case {
        const char* folder;
        QString told;      // the dialog's text, its beginning
        QString failure;   // the log's, its beginning
    };
    const Case cases[] = {
        {"/proc/", QStringLiteral("Архів бази 'DIR_URIV5' не створено: до каталогу '/proc/' не можна записати файл ("),
         QStringLiteral("Архів бази 'DIR_URIV5' не створено: до каталогу '/proc/' не можна записати файл (")},
        {"/proc/vedarii-backups/", QStringLiteral("Неможливо створити каталог /proc/vedarii-backups/"),
         QStringLiteral("Архів бази 'DIR_URIV5' не створено: неможливо створити каталог /proc/vedarii-backups/.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        folder = QString::fromLatin1(c.folder);
        messages->clear();
        messages->answer(core::mrYes);
        trigger(*form, "BackupDBAction");
        const QStringList told = messages->texts();
        ASSERT_FALSE(told.isEmpty());
        EXPECT_TRUE(told.last().startsWith(c.told)) << joined(told).toStdString();
        const QStringList rows = logRows(form->Manager());
        EXPECT_TRUE(rows.last().startsWith(QStringLiteral("Помилка|") + c.failure)) << joined(rows).toStdString();
        EXPECT_EQ(rows.count(QStringLiteral("База|DIR_URIV5 заархівована")), 1) << joined(rows).toStdString();
        ASSERT_TRUE(form->Manager().LocateAlias(QStringLiteral("DIR_URIV5")));
        EXPECT_EQ(form->Manager().DBCDS().value(QStringLiteral("LastBackup")).toDateTime(),
                  QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
    }
    exchange::SetFolderChooser({});
    form->done(QDialog::Accepted);
    // As the files keep it for the next manager, the tray program's among them.
    auto next = makeManager();
    const QStringList kept = logRows(*next);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_TRUE(kept.last().startsWith(QStringLiteral("Помилка|") + cases[1].failure)) << joined(kept).toStdString();
}

// "Архівувати" writes a whole copy of the books: packed or plain, it is no more open than the
// database (its owner, and its group when the database's group may use it), never open to
// the computer's other users, whatever the process's umask would give a new file.
TEST_F(DatabaseManagerTest, PackedAndPlainBackupsAreNoMoreOpenThanTheDatabase)
{
    SetUpProfile();
    manager->SaveFiles();
    auto form = openWindow();
    exchange::SetFolderChooser([this](const QString&, const QString&) { return backupFolder(); });
    const mode_t savedMask = ::umask(0);
    struct Case {
        QFileDevice::Permissions database;
        int answer;   // "Стискати архів?"
        const char* suffix;
        QFileDevice::Permissions backup;
    };
    const auto rw = [](bool group) {
        QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                     QFileDevice::WriteUser;
        if (group) p |= QFileDevice::ReadGroup | QFileDevice::WriteGroup;
        return p;
    };
    const Case cases[] = {
        {rw(true), core::mrYes, ".7z", rw(true)},
        {rw(true), core::mrNo, ".gbk", rw(true)},
        {rw(false), core::mrYes, ".7z", rw(false)},
        {rw(false), core::mrNo, ".gbk", rw(false)},
        // Open to all: the backup still is not.
        {rw(true) | QFileDevice::ReadOther | QFileDevice::WriteOther, core::mrYes, ".7z", rw(true)},
    };
    int minute = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(int(c.database), 0, 16).arg(QString::fromLatin1(c.suffix)).toStdString());
        ASSERT_TRUE(QFile::setPermissions(dbFile, c.database));
        const QTime at(10, minute++);
        form->Manager().SetClock([at] { return QDateTime(QDate(2026, 3, 4), at); });
        messages->clear();
        messages->answer(c.answer);
        trigger(*form, "BackupDBAction");
        const QString file = backupFolder() + QStringLiteral("DIR_URIV5_2026-03-04_") + at.toString(QStringLiteral("hh-mm")) +
                             QString::fromLatin1(c.suffix);
        ASSERT_TRUE(QFile::exists(file)) << joined(messages->texts()).toStdString();
        EXPECT_EQ(QFileInfo(file).permissions(), c.backup);
        EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
    }
    ::umask(savedMask);
    // What the archive holds is no more open either, once taken out.
    testsupport::TempDir out;
    QProcess x;
    x.start(QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-o") + out.path(),
                                    backupFolder() + QStringLiteral("DIR_URIV5_2026-03-04_10-02.7z")});
    ASSERT_TRUE(x.waitForFinished(120000));
    EXPECT_EQ(QFileInfo(out.filePath(QStringLiteral("DIR_URIV5_2026-03-04_10-02.gbk"))).permissions() &
                  (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup),
              0);
}

TEST_F(DatabaseManagerTest, RestoreFromAnArchiveOrABackupGivesTheBackedUpDataWithItsPageSizeAndKeepsTheOldFileBeside)
{
    SetUpProfile();
    const QString archive = packedBackup(*manager);
    const QString source = DumpDatabaseText(dbFile);
    manager->SaveFiles();
    testsupport::TempDir out;
    QProcess x;
    x.start(QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-o") + out.path(), archive});
    ASSERT_TRUE(x.waitForFinished(120000));
    const QString gbk = out.path() + QStringLiteral("/DIR_URIV5_2026-03-04_14-05.gbk");
    const QString upper = out.path() + QStringLiteral("/COPY.7Z");
    ASSERT_TRUE(QFile::copy(archive, upper));
    const QString old = env->root() + QStringLiteral("/db/VED.oldgdb");

    const int generator = iniKeyGenerator(dbFile);
    int round = 0;
    for (const QString& from : {archive, gbk, upper}) {
        SCOPED_TRACE(from.toStdString());
        // A change after the backup, which the restore takes back.
        execute(dbFile, QStringLiteral("INSERT INTO DB_VER (DB_VERSION, DB_DDATE) VALUES ('після %1', CURRENT_TIMESTAMP)")
                            .arg(++round));
        auto form = openWindow();  // its start brings the database up to date first
        const QString before = DumpDatabaseText(dbFile);
        chooseFile(from);
        messages->clear();
        messages->answer(core::mrYes);   // over the profile's database
        trigger(*form, "RestoreDBAction");
        ASSERT_EQ(messages->texts().size(), 1) << joined(messages->texts()).toStdString();
        EXPECT_TRUE(messages->texts().first().startsWith(QStringLiteral("Відновити базу з файлу «") +
                                                         QDir::toNativeSeparators(from) + QStringLiteral("»?")));
        // The notice for its users aside (tested on its own), the backed-up data.
        EXPECT_EQ(restoreNotice(dbFile).rows, 2);
        EXPECT_EQ(restoreNotice(dbFile).archive, from);
        dropRestoreNotice(dbFile, generator);
        EXPECT_EQ(DumpDatabaseText(dbFile), source);
        EXPECT_EQ(testsupport::HeaderPageSize(dbFile), 4096);
        EXPECT_FALSE(testsupport::HeaderSaysShutdown(dbFile));
        // The database as it was before this restore is beside, usable.
        ASSERT_TRUE(QFile::exists(old));
        const QString oldText = DumpDatabaseText(old);
        EXPECT_EQ(oldText, before);
        EXPECT_TRUE(logRows(form->Manager()).contains(QStringLiteral("База|DIR_URIV5 відновлена")));
        EXPECT_FALSE(QFile::exists(env->root() + QStringLiteral("/db/VED.$db")));
        EXPECT_TRUE(QDir(exchange::ManagerTempFolder()).entryList(QDir::Files).isEmpty());
        form->done(QDialog::Accepted);
    }
}

// "Відновити" offers every kind of backup at once and a new file beside replacing the
// profile's database; the new file stands in the list of databases, the old one is left alone.
TEST_F(DatabaseManagerTest, ABackupIsRestoredIntoANewFileThatJoinsTheListOfDatabases)
{
    SetUpProfile();
    const QString archive = packedBackup(*manager);
    const QString source = DumpDatabaseText(dbFile);
    manager->SaveFiles();
    testsupport::TempDir out;
    const QString gbk = platform::SevenZipExtractFirst(archive, out.path());
    execute(dbFile, QStringLiteral("INSERT INTO DB_VER (DB_VERSION, DB_DDATE) VALUES ('після', CURRENT_TIMESTAMP)"));
    auto form = openWindow();
    const QString before = DumpDatabaseText(dbFile);
    const QString target = env->root() + QStringLiteral("/restored/Копія бази");
    struct Case {
        const char* label;
        QString backup;
    } cases[] = {{"a backup file", gbk}, {"an archive", archive}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString file = target + QString::number(++n);
        QStringList filters, starts;
        exchange::SetFileChooser([&](const QString&, const QString& filter, bool forSaving, const QString& start) {
            filters << filter;
            starts << QDir(start).absolutePath();
            return forSaving ? file : c.backup;
        });
        messages->clear();
        messages->answer(core::mrNo);   // into a new file
        trigger(*form, "RestoreDBAction");
        // Each kind of file starts where its kind was chosen last, first in the database's folder.
        const QString dbFolder = QFileInfo(dbFile).absolutePath();
        if (n == 1) EXPECT_EQ(starts, (QStringList{dbFolder, dbFolder}));
        else EXPECT_EQ(starts, (QStringList{QFileInfo(cases[0].backup).absolutePath(), env->root() + QStringLiteral("/restored")}));
        // The backup just made shows under the first filter, whatever its kind.
        ASSERT_EQ(filters.size(), 2);
        EXPECT_TRUE(filters.first().startsWith(QStringLiteral("Архіви та бекапи бази даних (*.7z *.gbk *.fbk)")))
            << filters.first().toStdString();
        const QString made = file + QStringLiteral(".fdb");
        ASSERT_TRUE(QFile::exists(made)) << joined(messages->texts()).toStdString();
        EXPECT_EQ(DumpDatabaseText(made), source);
        EXPECT_EQ(DumpDatabaseText(dbFile), before) << "the profile's database is left alone";
        ASSERT_TRUE(form->Manager().LocateAlias(QStringLiteral("DB_") + QString::number(n)));
        EXPECT_EQ(form->Manager().DBCDS().asString(QStringLiteral("Path")), made);
        EXPECT_EQ(form->Manager().DBCDS().asString(QStringLiteral("Name")), QStringLiteral("Копія бази") + QString::number(n));
        EXPECT_EQ(messages->texts().last(), QStringLiteral("Базу відновлено у новий файл «") + made +
                                                QStringLiteral("». Вона є у списку баз під назвою «Копія бази") +
                                                QString::number(n) + QStringLiteral("»."));
        EXPECT_TRUE(QDir(exchange::ManagerTempFolder()).entryList(QDir::Files).isEmpty());
        // The same file again is refused: nothing is written over.
        messages->clear();
        trigger(*form, "RestoreDBAction");
        EXPECT_TRUE(messages->texts().last().endsWith(QStringLiteral("вже існує: для відновлення виберіть ім’я нового "
                                                                     "файлу бази.")))
            << joined(messages->texts()).toStdString();
        EXPECT_EQ(DumpDatabaseText(made), source);
    }
    // The list names the new databases to the engine too.
    form->done(QDialog::Accepted);
}

// A restore over the database takes its data back to the archive's time: the restored database
// keeps when the archive was made (its backup's own header says it) and when it was restored,
// and each user who logs in next, with any program of the database, is told once that what was
// entered after the archive's time is not there; a user made after the restore is not told, and
// a new restore tells everyone anew.
TEST_F(DatabaseManagerTest, ARestoreOverTheDatabaseTellsEachUserOnceAtHisLoginThatWhatCameAfterTheArchiveIsGone)
{
    SetUpProfile();
    testsupport::PrepareDatabase(dbFile, testsupport::AddUsers);
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    const QString archive = packedBackup(*manager);
    const QDateTime after = QDateTime::currentDateTime();
    manager->SaveFiles();
    execute(dbFile, QStringLiteral("INSERT INTO DB_VER (DB_VERSION, DB_DDATE) VALUES ('після', CURRENT_TIMESTAMP)"));

    const auto restore = [&] {
        auto form = openWindow();
        chooseFile(archive);
        messages->clear();
        messages->answer(core::mrYes);   // over the profile's database
        trigger(*form, "RestoreDBAction");
        EXPECT_TRUE(logRows(form->Manager()).contains(QStringLiteral("База|DIR_URIV5 відновлена")))
            << logRows(form->Manager()).join(u'\n').toStdString();
        form->done(QDialog::Accepted);
        messages->answer(-1);
    };
    restore();
    EXPECT_EQ(countRows(dbFile, QStringLiteral("SELECT COUNT(*) FROM DB_VER WHERE DB_VERSION = 'після'")), 0);
    RestoreNoticeRows notice = restoreNotice(dbFile);
    ASSERT_EQ(notice.rows, 2);
    EXPECT_EQ(notice.archive, archive);
    ASSERT_TRUE(notice.archived.isValid());
    EXPECT_GE(notice.archived, before) << notice.archived.toString(Qt::ISODate).toStdString();
    EXPECT_LE(notice.archived, after) << notice.archived.toString(Qt::ISODate).toStdString();
    EXPECT_GE(notice.restored, after);
    const auto told = [](const RestoreNoticeRows& n) {
        const QString archived = n.archived.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
        return QStringLiteral("Базу даних відновлено з архіву від ") + archived + QStringLiteral(" (відновлено ") +
               n.restored.toString(QStringLiteral("dd.MM.yyyy hh:mm")) +
               QStringLiteral("). Усе, що було внесено до бази після ") + archived +
               QStringLiteral(", у ній відсутнє: перевірте документи та записи, внесені після цього, і за потреби "
                              "введіть їх знову.");
    };
    // A user made after the restore.
    const int newcomer = testsupport::kFirstUser + testsupport::kUserCount;
    execute(dbFile, QStringLiteral("INSERT INTO USERS (U_KEY_ID, U_SNAME, U_ADMIN) VALUES (%1, 'Нова', -1)").arg(newcomer));

    // Each login on a session of its own, as a program of the database makes it.
    const auto logIn = [&](int user) {
        TD1 session;
        testsupport::ConnectTo(session, dbFile);
        TD1* const previous = D1;
        D1 = &session;
        core::setModalRunner([user](QDialog& dialog) {
            auto* form = qobject_cast<TLoginForm*>(&dialog);
            if (!form) return int(QDialog::Rejected);
            QTableView* grid = form->UsersGrid();
            for (int row = 0; row < grid->model()->rowCount() && form->SelectedUserKey() != user; ++row)
                grid->setCurrentIndex(grid->model()->index(row, 0));
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(form->PasswordEdit(), &enter);
            return form->result();
        });
        messages->clear();
        core::SettingsList settings;
        const bool in = session.LoginUser(settings) && session.CurrentUserKey() == user;
        core::setModalRunner({});
        EXPECT_TRUE(in) << user;
        D1 = previous;
        return messages->texts();
    };
    const int first = testsupport::kFirstUser, second = testsupport::kFirstUser + 1;
    const struct {
        int user;
        bool told;
        const char* why;
    } logins[] = {
        {first, true, "the first login after the restore"},
        {first, false, "told once"},
        {second, true, "another user"},
        {newcomer, false, "a user made after the restore"},
        {second, false, "told once too"},
    };
    for (const auto& c : logins) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(logIn(c.user), c.told ? QStringList{told(notice)} : QStringList());
    }

    // Restored again: told anew, of the new restore.
    restore();
    const RestoreNoticeRows again = restoreNotice(dbFile);
    ASSERT_EQ(again.rows, 2);
    EXPECT_GT(again.restored, notice.restored);
    EXPECT_EQ(logIn(first), QStringList{told(again)});
    EXPECT_EQ(logIn(first), QStringList());
}

TEST_F(DatabaseManagerTest, RestoreStopsWithAnotherUserAndTakesTheDatabaseBackWhenTheSwapFails)
{
    SetUpProfile();
    const QString archive = packedBackup(*manager);
    manager->SaveFiles();
    execute(dbFile, QStringLiteral("INSERT INTO DB_VER (DB_VERSION, DB_DDATE) VALUES ('після', CURRENT_TIMESTAMP)"));
    QString before;
    const QString folder = env->root() + QStringLiteral("/db/");
    {
        db::Database other;
        db::ConnectParams p;
        p.database = dbFile;
        other.setParams(p);
        other.open();
        auto form = openWindow();  // its start brings the database up to date first
        before = DumpDatabaseText(dbFile);
        chooseFile(archive);
        messages->clear();
        trigger(*form, "RestoreDBAction");
        EXPECT_EQ(messages->texts().mid(1),
                  QStringList{QStringLiteral("До бази підключені користувачі! Операція зупинена. (2)")});
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("VED.gdb")});
        form->done(QDialog::Accepted);
    }
    EXPECT_EQ(DumpDatabaseText(dbFile), before);

    // The restored file vanishes before the swap: the database stays where its profile finds it.
    auto form = openWindow();
    form->Manager().SetRestoreStepHook([&](int step) {
        if (step == 7) QFile::remove(folder + QStringLiteral("VED.$db"));
    });
    chooseFile(archive);
    messages->clear();
    trigger(*form, "RestoreDBAction");
    EXPECT_EQ(messages->texts().mid(1),
              QStringList{QStringLiteral("Файл бази даних зайнятий або недостатньо прав! Операція зупинена. (7)")});
    ASSERT_TRUE(QFile::exists(dbFile));
    EXPECT_EQ(DumpDatabaseText(dbFile), before);
    EXPECT_FALSE(testsupport::HeaderSaysShutdown(dbFile));
}

TEST_F(DatabaseManagerTest, ATruncatedBackupAndDamagedArchivesGiveAMessageAndLeaveTheDatabaseAlone)
{
    SetUpProfile();
    const QString archive = packedBackup(*manager);
    manager->SaveFiles();
    const QString folder = env->root() + QStringLiteral("/db/");
    testsupport::TempDir out;
    const QString gbk = platform::SevenZipExtractFirst(archive, out.path());
    QByteArray bytes = readBytes(gbk);
    const QString truncated = out.path() + QStringLiteral("/truncated.gbk");
    writeBytes(truncated, bytes.left(bytes.size() / 2));
    QByteArray packed = readBytes(archive);
    const QString cut = out.path() + QStringLiteral("/cut.7z");
    writeBytes(cut, packed.left(packed.size() - 100));
    const QString garbage = out.path() + QStringLiteral("/garbage.7z");
    writeBytes(garbage, QByteArray("7z\xBC\xAF\x27\x1C") + QByteArray(300, 'x'));

    auto form = openWindow();
    const QString before = DumpDatabaseText(dbFile);
    QStringList shown;
    for (const QString& from : {truncated, cut, garbage}) {
        SCOPED_TRACE(from.toStdString());
        chooseFile(from);
        messages->clear();
        const int logged = logRows(form->Manager()).size();
        trigger(*form, "RestoreDBAction");
        // The question over which database, then what went wrong.
        ASSERT_EQ(messages->texts().size(), 2) << joined(messages->texts()).toStdString();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("VED.gdb")});
        EXPECT_EQ(DumpDatabaseText(dbFile), before);
        // The log says what was shown, the backup's failure as the archive's.
        EXPECT_EQ(logRows(form->Manager()).mid(logged), QStringList{QStringLiteral("Помилка|") + messages->texts().last()});
        shown << messages->texts().last();
        // The message as the balloon shows it: whole, with its OK clear of the text.
        EXPECT_EQ(testsupport::ShownMessageFitFault(messages->texts().last(), core::mbOKOnly, nullptr,
                                                    QStringLiteral("manager/failed_restore_%1.png").arg(shown.size())),
                  QString());
    }
    // The failed restore of the backup names its database and its file.
    bool named = false;
    for (const QString& row : logRows(form->Manager()))
        named |= row.startsWith(QStringLiteral("Помилка|Базу 'DIR_URIV5' не відновлено з файлу '") +
                                QDir::toNativeSeparators(truncated) + QLatin1Char('\''));
    EXPECT_TRUE(named) << joined(logRows(form->Manager())).toStdString();
    // As the window leaves them: in log.xml.
    form->done(QDialog::Accepted);
    data::MemDataSet log;
    log.loadFromFile(exchange::LogFile());
    QStringList failures;
    for (int r = 0; r < log.recordCount(); ++r)
        if (log.value(r, log.fieldIndex(QStringLiteral("Name"))).toString() == QStringLiteral("Помилка"))
            failures << log.value(r, log.fieldIndex(QStringLiteral("Description"))).toString();
    EXPECT_EQ(failures, shown);

    // The archive reader over many damaged archives: a message each, or the file exactly
    // as packed, never anything else and nothing outside its folder.
    const QString small = out.path() + QStringLiteral("/small.gbk");
    QByteArray text;
    for (int i = 0; i < 200; ++i) text += "рядок резервної копії " + QByteArray::number(i) + '\n';
    writeBytes(small, text);
    const QString smallArchive = out.path() + QStringLiteral("/small.7z");
    platform::SevenZipPack(small, smallArchive);
    const QByteArray good = readBytes(smallArchive);
    QRandomGenerator random(4105);
    testsupport::TempDir target;
    for (int i = 0; i < 10000; ++i) {
        QByteArray damaged = good;
        switch (i % 3) {
        case 0: damaged.truncate(random.bounded(damaged.size())); break;
        case 1: damaged[random.bounded(damaged.size())] = char(random.bounded(256)); break;
        default:
            for (int k = 0; k < 8; ++k) damaged[random.bounded(damaged.size())] = char(random.bounded(256));
        }
        const QString file = target.path() + QStringLiteral("/d.7z");
        writeBytes(file, damaged);
        QString written;
        try {
            written = platform::SevenZipExtractFirst(file, target.path() + QStringLiteral("/x"));
        } catch (const VedError& e) {
            ASSERT_FALSE(e.text().isEmpty());
            continue;
        }
        ASSERT_EQ(readBytes(written), text) << i;
        ASSERT_TRUE(written.startsWith(target.path() + QStringLiteral("/x/"))) << written.toStdString();
    }
}

// A damaged backup restored into a new file: the message names the backup and the file, the
// manager's log keeps it, and neither a file nor a database of the list is left.
TEST_F(DatabaseManagerTest, AFailedRestoreIntoANewFileIsLoggedAndLeavesNoFile)
{
    SetUpProfile();
    const QString archive = packedBackup(*manager);
    manager->SaveFiles();
    testsupport::TempDir out;
    const QString gbk = platform::SevenZipExtractFirst(archive, out.path());
    const QByteArray bytes = readBytes(gbk);
    const QString truncated = out.path() + QStringLiteral("/truncated.gbk");
    writeBytes(truncated, bytes.left(bytes.size() / 2));
    auto form = openWindow();
    const int databases = form->Manager().DBCDS().recordCount();
    const QString target = env->root() + QStringLiteral("/restored/Копія.fdb");
    exchange::SetFileChooser([&](const QString&, const QString&, bool forSaving, const QString&) {
        return forSaving ? target : truncated;
    });
    messages->clear();
    messages->answer(core::mrNo);   // into a new file
    const int logged = logRows(form->Manager()).size();
    trigger(*form, "RestoreDBAction");
    ASSERT_EQ(messages->texts().size(), 2) << joined(messages->texts()).toStdString();
    const QString shown = messages->texts().last();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Файл '") + QDir::toNativeSeparators(truncated) +
                                 QStringLiteral("' не відновлено до '") + QDir::toNativeSeparators(target) +
                                 QStringLiteral("':\r\n")))
        << shown.toStdString();
    EXPECT_EQ(logRows(form->Manager()).mid(logged), QStringList{QStringLiteral("Помилка|") + shown});
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(form->Manager().DBCDS().recordCount(), databases);
    // As the window leaves it: in log.xml.
    form->done(QDialog::Accepted);
    data::MemDataSet log;
    log.loadFromFile(exchange::LogFile());
    QStringList failures;
    for (int r = 0; r < log.recordCount(); ++r)
        if (log.value(r, log.fieldIndex(QStringLiteral("Name"))).toString() == QStringLiteral("Помилка"))
            failures << log.value(r, log.fieldIndex(QStringLiteral("Description"))).toString();
    EXPECT_EQ(failures, QStringList{shown});
}

TEST_F(DatabaseManagerTest, CheckValidatesAndSweepsAndCompressionAndDisconnectionCutOtherUsers)
{
    SetUpProfile();
    manager->SaveFiles();
    auto form = openWindow();
    exchange::DatabaseManager& m = form->Manager();
    m.SetClock([] { return QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)); });
    trigger(*form, "CheckDBAction");
    EXPECT_TRUE(logRows(m).contains(QStringLiteral("База|DIR_URIV5 перевірена")));
    ASSERT_TRUE(m.LocateAlias(QStringLiteral("DIR_URIV5")));
    EXPECT_EQ(m.DBCDS().value(QStringLiteral("LastCheck")).toDateTime(), QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)));
    const auto check = RunFirebirdTool(QStringLiteral("gfix"), {QStringLiteral("-v"), QStringLiteral("-full"), dbFile});
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_TRUE(check.output.trimmed().isEmpty()) << check.output.toStdString();

    // Compression with another attachment open: cut, backed up, restored, online.
    const QString before = DumpDatabaseText(dbFile);
    {
        db::Database other;
        db::ConnectParams p;
        p.database = dbFile;
        other.setParams(p);
        other.open();
        const exchange::ManagerServer s = m.Server();
        messages->clear();
        EXPECT_TRUE(m.CompressDatabase(s.login, s.password, QStringLiteral("DIR_URIV5"), s.port, s.host))
            << joined(messages->texts()).toStdString();
    }
    EXPECT_EQ(DumpDatabaseText(dbFile), before);
    EXPECT_FALSE(testsupport::HeaderSaysShutdown(dbFile));
    EXPECT_EQ(testsupport::HeaderPageSize(dbFile), 4096);

    // "Відключити": another process's attachment is cut, a new one comes in at once.
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), dbFile});
    ASSERT_TRUE(isql.waitForStarted());
    isql.write("SELECT 'attached' FROM RDB$DATABASE;\n");
    for (int i = 0; i < 100 && !isql.readAll().contains("attached"); ++i) isql.waitForReadyRead(1000);
    ASSERT_EQ(countRows(dbFile, QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> "
                                               "CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0")),
              1);
    trigger(*form, "ShutDownDBAction");
    EXPECT_EQ(countRows(dbFile, QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> "
                                               "CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0")),
              0);
    isql.write("SELECT 'still' FROM RDB$DATABASE;\nQUIT;\n");
    isql.closeWriteChannel();
    isql.waitForFinished(60000);
    EXPECT_FALSE(isql.readAll().contains("\nstill")) << "the cut attachment reads nothing more";
    EXPECT_FALSE(testsupport::HeaderSaysShutdown(dbFile));
}

// A compression keeps its database shut down from the cut to the swap: a user attached before
// is cut off, his program told that the administrator did it, his committed row kept and his
// row under way rolled back; whatever users try meanwhile (one who writes without pause, one at
// every step of the restore) is refused, so no committed row is lost to the restored file. At
// the end the database is online with every row, and the restore notice is not left in it.
TEST_F(DatabaseManagerTest, ACompressionLetsNobodyWriteWhileItRunsSoNoCommittedRowIsLost)
{
    SetUpProfile();
    manager->SaveFiles();
    auto form = openWindow();
    exchange::DatabaseManager& m = form->Manager();
    m.SetClock([] { return QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)); });
    db::ConnectParams p;
    p.database = dbFile;
    std::optional<db::DbError> told;
    QObject program;
    {
        db::Database attached;
        attached.setParams(p);
        attached.open();
        attached.watch(std::chrono::seconds(2), &program, [&told](const db::DbError& e) { told = e; });
        db::Transaction tr(attached, db::Transaction::writeParams());
        const auto insert = [&](const QString& version) {
            db::Query q(attached, tr);
            q.setSql(QStringLiteral("INSERT INTO DB_VER (DB_VERSION, DB_DDATE) VALUES (:V, CURRENT_TIMESTAMP)"));
            q.setParam(QStringLiteral("V"), version);
            q.exec();
        };
        insert(QStringLiteral("до стиснення"));
        tr.commit();
        insert(QStringLiteral("не збережено"));

        compressWhileUsersWrite(m, QStringLiteral("DIR_URIV5"), p);
        ASSERT_TRUE(testsupport::runEventsUntil([&] { return told.has_value(); })) << "the user's program learnt nothing";
        EXPECT_TRUE(told->isShutdown()) << told->text().toStdString();
        try {
            tr.rollback();
        } catch (const VedError&) {
        }
    }
    EXPECT_FALSE(testsupport::HeaderSaysShutdown(dbFile));
    EXPECT_EQ(countRows(dbFile, QStringLiteral("SELECT COUNT(*) FROM DB_VER WHERE DB_VERSION = 'до стиснення'")), 1);
    EXPECT_EQ(countRows(dbFile, QStringLiteral("SELECT COUNT(*) FROM DB_VER WHERE DB_VERSION = 'не збережено'")), 0);
    EXPECT_EQ(restoreNotice(dbFile).rows, 0) << "a compression takes nothing back and tells nothing";
    EXPECT_TRUE(logRows(m).contains(QStringLiteral("База|DIR_URIV5 відновлена")));
    // Open to users again at once.
    WritingUser after(p, QStringLiteral("після"));
    EXPECT_TRUE(after.writeOnce());
    const QString folder = env->root() + QStringLiteral("/db/");
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("VED.$cpy")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("VED.$db")));
    EXPECT_TRUE(QDir(exchange::ManagerTempFolder()).entryList(QDir::Files).isEmpty());
}

// Whichever step of a compression fails, the database is online after it with all it held, and
// no file of the compression is left. One that finds at the swap that the database was opened
// to users meanwhile (another program brought it online, and a user wrote) stops, says so and
// keeps what was written.
TEST_F(DatabaseManagerTest, AFailedCompressionStepLeavesTheDatabaseOnlineAndWhole)
{
    SetUpProfile();
    manager->SaveFiles();
    auto form = openWindow();
    exchange::DatabaseManager& m = form->Manager();
    m.SetClock([] { return QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)); });
    const QString folder = env->root() + QStringLiteral("/db/");
    const QString copy = folder + QStringLiteral("VED.$cpy");
    const QString backup = exchange::ManagerTempFolder() + QStringLiteral("DIR_URIV5_2026-05-06_07-08.gbk");
    const QString before = DumpDatabaseText(dbFile);
    db::ConnectParams p;
    p.database = dbFile;
    const QString usersWorked = QStringLiteral("Стиснення бази 'DIR_URIV5' зупинено: під час стиснення з базою працювали "
                                               "користувачі. Нічого не втрачено: база залишилась такою, як є, з усім, що "
                                               "вони внесли.");
    struct Case {
        const char* label;
        QString obstacle;                 // a folder where the step writes its file
        std::function<void(int)> atStep;  // the restore's step hook
        QString told;                     // the start of what the user is told
        bool userWrites = false;
    };
    WritingUser user(p, QStringLiteral("інша програма"));
    const Case cases[] = {
        {"the copy of the file cannot be made", copy, {},
         QStringLiteral("Базу 'DIR_URIV5' не стиснуто: неможливо створити файл '") + QDir::toNativeSeparators(copy) +
             QStringLiteral("' (")},
        {"the backup cannot be written", backup, {}, QString()},
        {"the restore's file is taken", folder + QStringLiteral("VED.$db"), {},
         QStringLiteral("Файл тимчасової бази даних зайнятий або недостатньо прав! Операція зупинена. (3)")},
        {"the restored file vanishes before the swap", QString(),
         [&](int step) {
             if (step == 7) QFile::remove(folder + QStringLiteral("VED.$db"));
         },
         QStringLiteral("Файл бази даних зайнятий або недостатньо прав! Операція зупинена. (7)")},
        {"another program opens the database to users meanwhile", QString(),
         user.writesOnceOpenedMeanwhile(db::ServiceParams{}, dbFile), usersWorked, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (!c.obstacle.isEmpty()) ASSERT_TRUE(QDir().mkpath(c.obstacle));
        m.SetRestoreStepHook(c.atStep);
        messages->clear();
        const int logged = logRows(m).size();
        const exchange::ManagerServer s = m.Server();
        QString thrown;
        bool done = false;
        try {
            done = m.CompressDatabase(s.login, s.password, QStringLiteral("DIR_URIV5"), s.port, s.host);
        } catch (const AbortError&) {
            thrown = QStringLiteral("(told)");
        } catch (const VedError& e) {
            thrown = e.text();
        }
        m.SetRestoreStepHook({});
        if (!c.obstacle.isEmpty()) QDir(c.obstacle).removeRecursively();
        EXPECT_FALSE(done);
        EXPECT_FALSE(thrown.isEmpty());
        if (thrown == QLatin1String("(told)")) {
            ASSERT_EQ(messages->texts().size(), 1) << joined(messages->texts()).toStdString();
            EXPECT_TRUE(messages->texts().first().startsWith(c.told)) << messages->texts().first().toStdString();
            EXPECT_TRUE(logRows(m).mid(logged).contains(QStringLiteral("Помилка|") + messages->texts().first()))
                << joined(logRows(m).mid(logged)).toStdString();
        } else {
            EXPECT_TRUE(thrown.startsWith(c.told)) << thrown.toStdString();
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("VED.gdb")});
        EXPECT_TRUE(QDir(exchange::ManagerTempFolder()).entryList(QDir::Files).isEmpty());
        expectOnlineAndWhole(dbFile, before, c.userWrites ? &user : nullptr);
    }
}

// The scheduled tasks' program asked to end (log-out, systemctl stop) in the middle of a
// compression puts its database back under its name and online, whether it was shut down for
// the backup or moved aside for the swap: no user finds it shut once the program is gone.
TEST_F(DatabaseManagerTest, AProgramAskedToEndInTheMiddleOfACompressionLeavesItsDatabaseOnline)
{
    SetUpProfile();
    manager->SaveFiles();
    auto form = openWindow();
    exchange::DatabaseManager& m = form->Manager();
    m.SetClock([] { return QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)); });
    const QString folder = env->root() + QStringLiteral("/db/");
    const QString before = DumpDatabaseText(dbFile);
    for (const int endAt : {3, 7}) {
        SCOPED_TRACE(endAt);
        bool ended = false;
        m.SetRestoreStepHook([&](int step) {
            if (step != endAt) return;
            if (step == 7) EXPECT_FALSE(QFile::exists(dbFile)) << "moved aside for the swap";
            exchange::DatabaseManager::ReleaseHeldDatabases();
            ended = true;
            EXPECT_TRUE(QFile::exists(dbFile));
            EXPECT_FALSE(testsupport::HeaderSaysShutdown(dbFile));
            EXPECT_EQ(DumpDatabaseText(dbFile), before);
        });
        const exchange::ManagerServer s = m.Server();
        messages->clear();
        // The program would end here; this one goes on, and its compression stops.
        EXPECT_THROW(m.CompressDatabase(s.login, s.password, QStringLiteral("DIR_URIV5"), s.port, s.host), AbortError);
        m.SetRestoreStepHook({});
        EXPECT_TRUE(ended);
        EXPECT_FALSE(testsupport::HeaderSaysShutdown(dbFile));
        EXPECT_EQ(DumpDatabaseText(dbFile), before);
        QFile::remove(folder + QStringLiteral("VED.$db"));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("VED.gdb")});
    }
}

// A restore over the database lets nobody in from its check of the users to the swap: an
// attach at every step from there on is refused, as by the administrator's shutdown. Another
// program that opens the database to users meanwhile stops the restore (4), with what a user
// wrote kept and the database online.
TEST_F(DatabaseManagerTest, ARestoreOverTheDatabaseLetsNobodyInFromItsCheckToTheSwap)
{
    SetUpProfile();
    const QString archive = packedBackup(*manager);
    manager->SaveFiles();
    auto form = openWindow();
    exchange::DatabaseManager& m = form->Manager();
    db::ConnectParams p;
    p.database = dbFile;
    const QString folder = env->root() + QStringLiteral("/db/");

    WritingUser stepwise(p, QStringLiteral("на кроці"));
    QList<int> steps;
    // Before the check of the users the database is theirs yet.
    m.SetRestoreStepHook(stepwise.refusedAtEachStep(steps, 3));
    chooseFile(archive);
    messages->clear();
    messages->answer(core::mrYes);   // over the profile's database
    trigger(*form, "RestoreDBAction");
    EXPECT_EQ(steps, (QList<int>{3, 4, 5, 6, 7}));
    EXPECT_TRUE(stepwise.committed().isEmpty());
    EXPECT_TRUE(logRows(m).contains(QStringLiteral("База|DIR_URIV5 відновлена")));
    EXPECT_FALSE(testsupport::HeaderSaysShutdown(dbFile));
    EXPECT_FALSE(testsupport::HeaderSaysShutdown(folder + QStringLiteral("VED.oldgdb")));

    QFile::remove(folder + QStringLiteral("VED.oldgdb"));
    const QString before = DumpDatabaseText(dbFile);
    WritingUser user(p, QStringLiteral("інша програма"));
    m.SetRestoreStepHook(user.writesOnceOpenedMeanwhile(db::ServiceParams{}, dbFile));
    messages->clear();
    messages->answer(core::mrYes);
    const int logged = logRows(m).size();
    trigger(*form, "RestoreDBAction");
    m.SetRestoreStepHook({});
    const QString stopped = QStringLiteral("Під час відновлення до бази підключились користувачі! Операція зупинена. (4)");
    EXPECT_EQ(messages->texts().mid(1), QStringList{stopped});
    // The archive taken out, then why the restore stopped, and nothing else.
    EXPECT_EQ(logRows(m).mid(logged + 1), QStringList{QStringLiteral("Помилка|") + stopped});
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("VED.gdb")});
    expectOnlineAndWhole(dbFile, before, &user);
}

// "Відключити" with a user attached asks first, naming how many are attached: "Ні" leaves him
// working and logs nothing; "Так" cuts him off, the log says so, and his program learns it
// within seconds without a call of his own, as the engine reports it (his attachment shut
// down). "Полагодити" with a user attached says in the program's words that the users are to
// be disconnected first, and the log keeps it.
TEST_F(DatabaseManagerTest, DisconnectingAsksNamingTheUsersLogsItAndTheirProgramsLearnItAtOnce)
{
    SetUpProfile();
    manager->SaveFiles();
    auto form = openWindow();
    exchange::DatabaseManager& m = form->Manager();
    db::Database user;
    db::ConnectParams p;
    p.database = dbFile;
    user.setParams(p);
    user.open();
    std::optional<db::DbError> told;
    QObject program;
    user.watch(std::chrono::seconds(2), &program, [&told](const db::DbError& e) { told = e; });
    const QString question = QStringLiteral("До бази даних «DIR_URIV5» підключено 1 користувачів. Якщо продовжити, то "
                                            "незбережені дані користувачів будуть втрачені. Продовжити?");

    messages->clear();
    messages->answer(core::mrYes);
    const int logged = logRows(m).size();
    trigger(*form, "CheckDBAction");
    const QString refused = QStringLiteral("Базу 'DIR_URIV5' не перевірено: до неї підключені користувачі, а перевірити "
                                           "та полагодити базу можна лише без них. Спершу відключіть користувачів "
                                           "(«Відключити»), потім повторіть «Полагодити».");
    EXPECT_EQ(messages->texts(), QStringList{refused});
    EXPECT_EQ(logRows(m).mid(logged), QStringList{QStringLiteral("Помилка|") + refused});

    messages->clear();
    messages->answer(core::mrNo);
    trigger(*form, "ShutDownDBAction");
    EXPECT_EQ(messages->texts(), QStringList{question});
    EXPECT_EQ(messages->messages().first().kind, core::MsgKind::Error);
    EXPECT_EQ(logRows(m).size(), logged + 1) << "a refused question logs nothing";
    EXPECT_TRUE(user.ping());

    messages->clear();
    messages->answer(core::mrYes);
    trigger(*form, "ShutDownDBAction");
    EXPECT_EQ(messages->texts(), QStringList{question});
    EXPECT_EQ(logRows(m).mid(logged + 1),
              QStringList{QStringLiteral("База|Користувачів бази даних 'DIR_URIV5' відключено (підключених було 1)")});
    ASSERT_TRUE(testsupport::runEventsUntil([&] { return told.has_value(); })) << "the user's program learnt nothing";
    EXPECT_TRUE(told->isShutdown()) << told->text().toStdString();
    EXPECT_FALSE(testsupport::HeaderSaysShutdown(dbFile));

    // Nobody attached: nothing to ask, the cut logged all the same.
    user.close();
    messages->clear();
    trigger(*form, "ShutDownDBAction");
    EXPECT_TRUE(messages->texts().isEmpty()) << joined(messages->texts()).toStdString();
    EXPECT_EQ(logRows(m).mid(logged + 2),
              QStringList{QStringLiteral("База|Користувачів бази даних 'DIR_URIV5' відключено (підключених не було)")});
}

// Esc in the manager's window closes none of it: the window stays open, its list where it was.
TEST_F(DatabaseManagerTest, EscapeDoesNotCloseTheManagersWindow)
{
    SetUpProfile();
    manager->SaveFiles();
    auto form = openWindow();
    form->show();
    QApplication::processEvents();
    ASSERT_TRUE(form->isVisible());
    for (QWidget* target : {static_cast<QWidget*>(form.get()), QApplication::focusWidget()}) {
        if (!target) continue;
        testsupport::pressKey(target, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_TRUE(form->isVisible()) << target->metaObject()->className();
    }
    EXPECT_EQ(form->result(), 0);
    form->done(QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(DatabaseManagerTest, ClearingRemovesTheStoredFilesOfTheDocumentsAndKeepsThoseOfMailTemplates)
{
    SetUpProfile();
    manager->SaveFiles();
    const QStringList tables = {"STAND",  "PROEKT",   "DOG",    "DOGZAKAZ", "SCHET",       "SCHETZAKAZ",   "NALOG",
                                "RASHOD", "ACT",      "VYPISKA", "SCHETIN", "NALOGIN",     "PRIHODIN",     "PDRAFT",
                                "OPLATA", "AVANS",    "NALOG_KOREG", "NALOGIN_KOREG", "OFFER", "KASIN", "KASOUT",
                                "ACTSPIS", "OSTATIN", "EMAIL_TPL"};
    int key = 1;
    for (const QString& t : tables)
        execute(dbFile, QStringLiteral("INSERT INTO TBL_FILES (TF_KEY_ID, TF_MASTER_TABLE, TF_MASTER_ID, TF_FILENAME) "
                                       "VALUES (%1, '%2', 1, 'f.odt')")
                            .arg(key++)
                            .arg(t));
    auto form = openWindow();
    messages->answer(core::mrYes);
    trigger(*form, "ClearDBAction");
    EXPECT_EQ(countRows(dbFile, QStringLiteral("SELECT COUNT(*) FROM TBL_FILES WHERE TF_MASTER_TABLE <> 'EMAIL_TPL'")), 0);
    EXPECT_EQ(countRows(dbFile, QStringLiteral("SELECT COUNT(*) FROM TBL_FILES WHERE TF_MASTER_TABLE = 'EMAIL_TPL'")), 1);
    EXPECT_TRUE(logRows(form->Manager()).contains(QStringLiteral("База|DIR_URIV5 очищена")));
}

TEST_F(DatabaseManagerTest, DamagedManagerFilesAreSetAsideNamedInTheStartsMessageAndNeverWrittenOver)
{
    SetUpProfile();
    manager->AddLog(QStringLiteral("Подія"), QStringLiteral("Опис"));
    manager->SaveFiles();
    const QList<QString> files = {exchange::ServerFile(), exchange::DatabaseListFile(), exchange::LogFile()};
    QList<QByteArray> good;
    for (const QString& f : files) good << readBytes(f);
    QRandomGenerator random(2211);
    for (int i = 0; i < 10000; ++i) {
        const int which = i % 3;
        const QString file = files[which];
        QByteArray damaged = good[which];
        if (i % 2) damaged.truncate(random.bounded(damaged.size() - 1));
        else
            for (int k = 0; k < 4; ++k) damaged[random.bounded(damaged.size())] = char(random.bounded(256));
        writeBytes(file, damaged);
        messages->clear();
        exchange::DatabaseManager m;
        m.SetFirstArgument(QStringLiteral("/silent"));
        const bool started = m.StartManager();
        if (started) {
            // A change that still reads is no damage.
            ASSERT_TRUE(messages->texts().isEmpty()) << i;
        } else {
            ASSERT_EQ(messages->texts().size(), 1) << i;
            const QString text = messages->texts().first();
            ASSERT_TRUE(text.startsWith(QStringLiteral("Помилка при створенні початкових даних.")));
            ASSERT_TRUE(text.contains(file)) << text.toStdString();
            const QStringList aside =
                QDir(exchange::ManagerDataFolder()).entryList({QFileInfo(file).fileName() + QStringLiteral(".damaged-*")});
            ASSERT_EQ(aside.size(), 1) << i;
            const QString kept = exchange::ManagerDataFolder() + aside.first();
            ASSERT_TRUE(text.contains(kept)) << text.toStdString();
            m.SaveFiles();  // what a closing window does
            ASSERT_EQ(readBytes(kept), damaged) << i;
            ASSERT_FALSE(QFile::exists(file)) << "nothing written in its place " << i;
            QFile::remove(kept);
        }
        for (int k = 0; k < 3; ++k) writeBytes(files[k], good[k]);
    }
}

TEST_F(DatabaseManagerTest, ALongEventNameIsCutAndTheWindowStaysOpenWhileABackupRuns)
{
    SetUpProfile();
    manager->AddLog(QString(300, QLatin1Char('x')), QStringLiteral("Опис"));
    manager->SaveFiles();
    data::MemDataSet log;
    log.loadFromFile(exchange::LogFile());
    log.last();
    EXPECT_EQ(log.asString(QStringLiteral("Name")), QString(255, QLatin1Char('x')));

    auto form = openWindow();
    form->show();
    int tries = 0;
    QObject::connect(&form->Manager(), &exchange::DatabaseManager::progressChanged, form.get(), [&] {
        ++tries;
        form->close();
        form->done(QDialog::Accepted);
    });
    exchange::SetFolderChooser([this](const QString&, const QString&) { return backupFolder(); });
    messages->answer(core::mrNo);
    trigger(*form, "BackupDBAction");
    EXPECT_GT(tries, 0);
    EXPECT_TRUE(form->isVisible());
    form->done(QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(DatabaseManagerTest, TheManagersTemporaryFolderIsItsOwnAndTheApplicationsStaysWhenItsWindowCloses)
{
    SetUpProfile();
    manager->SaveFiles();
    const QString application = core::GetSpecialFolder(core::sfProgramTemp);
    writeBytes(application + QStringLiteral("document.odt"), "a document being printed");
    auto form = openWindow();
    const QString own = exchange::ManagerTempFolder();
    EXPECT_FALSE(QDir(own).canonicalPath().startsWith(QDir(application).canonicalPath())) << own.toStdString();
    EXPECT_FALSE(QDir(application).canonicalPath().startsWith(QDir(own).canonicalPath()));
    EXPECT_TRUE(QFileInfo(own).isDir());
    form->done(QDialog::Accepted);
    form.reset();
    EXPECT_EQ(readBytes(application + QStringLiteral("document.odt")), QByteArray("a document being printed"));
}

TEST_F(DatabaseManagerTest, EveryShippedUpgradeScriptRunsOnANewDatabase)
{
    const QString from = QStringLiteral(VEDARII_SOURCE_DIR) + QStringLiteral("/upd/");
    QStringList shipped;
    for (const QString& script : exchange::ListUpgradeScripts(from)) {
        const QString name = exchange::ScriptName(script, from);
        shipped << name;
        writeBytes(exchange::UpgradeScriptsFolder() + name + QStringLiteral(".sql"), readBytes(script));
    }
    ASSERT_FALSE(shipped.isEmpty());
    auto m = makeManager();
    const QString file = env->root() + QStringLiteral("/new.gdb");
    ASSERT_TRUE(m->CreateDatabase(QString(), QString(), exchange::MainDatabaseScripts(), file, QString(),
                                  QStringLiteral("SYSDBA")))
        << joined(logRows(*m)).toStdString();
    const QStringList names = versionNames(file);
    for (const QString& s : shipped) EXPECT_TRUE(names.contains(s)) << s.toStdString() << "\n" << joined(logRows(*m)).toStdString();
    EXPECT_EQ(countRows(file, QStringLiteral("SELECT F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F "
                                             "ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = 'KASOUT' "
                                             "AND RF.RDB$FIELD_NAME = 'KO_PASSPORT'")),
              250);
    // A file's note holds an import's whole reason for refusing the file.
    EXPECT_EQ(countRows(file, QStringLiteral("SELECT F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F "
                                             "ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = 'TBL_FILES' "
                                             "AND RF.RDB$FIELD_NAME = 'TF_NOTES'")),
              2000);
}

// A database made before the firm list ordered names by the Ukrainian collation has no
// index in that order: the shipped upgrade gives it one at the next start, and the list's
// order by the collation reads it.
TEST_F(DatabaseManagerTest, ADatabaseWithoutTheIndexOfNamesInTheAlphabetGetsItAtTheNextStart)
{
    SetUpProfile();
    const QString index = QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_F_SNAME_UA'");
    ASSERT_EQ(countRows(dbFile, index), 1);   // the schema has it
    execute(dbFile, QStringLiteral("DROP INDEX IX_F_SNAME_UA"));
    ASSERT_EQ(countRows(dbFile, index), 0);
    std::unique_ptr<exchange::DatabaseManager> m;
    ASSERT_NO_FATAL_FAILURE(startWithUpgrade(QStringLiteral("015/firm_name_order_index"), m));
    EXPECT_EQ(countRows(dbFile, index), 1);
    EXPECT_EQ(countRows(dbFile, QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_F_SNAME_UA' "
                                               "AND RDB$RELATION_NAME = 'FIRM' AND RDB$EXPRESSION_SOURCE IS NOT NULL")),
              1);
    // Run again on a database that has it, it changes nothing.
    ASSERT_NO_FATAL_FAILURE(startWithUpgrade(QStringLiteral("015/firm_name_order_index"), m));
    EXPECT_EQ(countRows(dbFile, index), 1);
}

// A database made before the import found firms by their full name and SAP number, and
// documents by their number, through indexes lacks them: the shipped upgrade adds each one, on
// its table and column, at the next start.
TEST_F(DatabaseManagerTest, ADatabaseWithoutTheIndexesTheImportFindsRecordsByGetsThemAtTheNextStart)
{
    SetUpProfile();
    const std::pair<const char*, const char*> indexes[] = {{"IX_F_LNAME", "FIRM.F_LNAME"},   {"IX_F_SAP_BP", "FIRM.F_SAP_BP"},
                                                           {"IX_D_NUMBER", "DOG.D_NUMBER"},  {"IX_PK_NUMBER", "PROEKT.PK_NUMBER"},
                                                           {"IX_S_NUMBER", "SCHET.S_NUMBER"}, {"IX_V_NUMBER", "VYPISKA.V_NUMBER"}};
    const auto present = [&](const char* index, const char* column) {
        return countRows(dbFile, QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON "
                                                "S.RDB$INDEX_NAME = I.RDB$INDEX_NAME WHERE I.RDB$INDEX_NAME = '%1' AND "
                                                "TRIM(I.RDB$RELATION_NAME) || '.' || TRIM(S.RDB$FIELD_NAME) = '%2'")
                                     .arg(QLatin1String(index), QLatin1String(column)));
    };
    for (const auto& [index, column] : indexes) {
        ASSERT_EQ(present(index, column), 1) << index;   // the schema has it
        execute(dbFile, QStringLiteral("DROP INDEX %1").arg(QLatin1String(index)));
        ASSERT_EQ(present(index, column), 0) << index;
    }
    std::unique_ptr<exchange::DatabaseManager> m;
    ASSERT_NO_FATAL_FAILURE(startWithUpgrade(QStringLiteral("015/import_match_indexes"), m));
    for (const auto& [index, column] : indexes) EXPECT_EQ(present(index, column), 1) << index;
    // Run again on a database that has them, it changes nothing.
    ASSERT_NO_FATAL_FAILURE(startWithUpgrade(QStringLiteral("015/import_match_indexes"), m));
    for (const auto& [index, column] : indexes) EXPECT_EQ(present(index, column), 1) << index;
}

// A database whose debts counted a cash receipt made for two invoices in full against each
// (written as such under the import's mark, which leaves the books to the writer) gets the
// payment shared at the next start: the shipped upgrade counts those invoices anew, each
// paid exactly; run again, it leaves them so.
TEST_F(DatabaseManagerTest, ADatabaseThatCountedAPaymentForTwoInvoicesAgainstEachHasItSharedAtTheNextStart)
{
    SetUpProfile();
    execute(dbFile,
            QStringLiteral(
                "EXECUTE BLOCK AS DECLARE N INTEGER; BEGIN "
                "N = RDB$SET_CONTEXT('USER_TRANSACTION', 'VED_IMPORT', '1'); "
                "INSERT INTO SCHET (S_KEY_ID, S_NUMBER, S_DDATE, S_TOTAL, S_ACTIVE, S_IS_DELETED, S_IS_TEMPLATE, "
                "S_TOTAL_PAID, S_TOTAL_DEBT) VALUES (4, '4', '2025-03-03', 488.67, -1, 0, 0, 636.81, -148.14); "
                "INSERT INTO SCHET (S_KEY_ID, S_NUMBER, S_DDATE, S_TOTAL, S_ACTIVE, S_IS_DELETED, S_IS_TEMPLATE, "
                "S_TOTAL_PAID, S_TOTAL_DEBT) VALUES (5, '5', '2025-03-03', 148.14, -1, 0, 0, 636.81, -488.67); "
                "INSERT INTO KASIN (KI_KEY_ID, KI_NUMBER, KI_DDATE, KI_TOTAL, KI_ACTIVE, KI_IS_DELETED, KI_IS_TEMPLATE) "
                "VALUES (41, '1', '2025-03-05', 636.81, -1, 0, 0); "
                "INSERT INTO TBL_SLAVE (TS_KEY_ID, TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) "
                "VALUES (9001, 'SCHET', 4, 'KASIN', 41); "
                "INSERT INTO TBL_SLAVE (TS_KEY_ID, TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) "
                "VALUES (9002, 'SCHET', 5, 'KASIN', 41); END"));
    const QString paidExactly = QStringLiteral("SELECT COUNT(*) FROM SCHET WHERE S_KEY_ID IN (4, 5) AND S_TOTAL_DEBT = 0 "
                                               "AND S_TOTAL_PAID = S_TOTAL");
    ASSERT_EQ(countRows(dbFile, paidExactly), 0);
    std::unique_ptr<exchange::DatabaseManager> m;
    ASSERT_NO_FATAL_FAILURE(startWithUpgrade(QStringLiteral("015/shared_payments"), m));
    EXPECT_EQ(countRows(dbFile, paidExactly), 2);
    // Run again on a database that has it, it changes nothing.
    ASSERT_NO_FATAL_FAILURE(startWithUpgrade(QStringLiteral("015/shared_payments"), m));
    EXPECT_EQ(countRows(dbFile, paidExactly), 2);
}

// A database whose contracts counted a statement entry made for two of them in full in each
// one's part of the debt that comes from the rates (written as such under the import's
// mark) gets it counted by its part at the next start: 1000 booked at 10.00 for contracts
// of 800 and 400 at 8.00 leaves 160 and 40 of rate parts, not 200 in each; run again, the
// script leaves them so.
TEST_F(DatabaseManagerTest, ADatabaseThatCountedAStatementForTwoContractsInFullInTheirRatePartsCountsItsPartsAtTheNextStart)
{
    SetUpProfile();
    execute(dbFile,
            QStringLiteral(
                "EXECUTE BLOCK AS DECLARE N INTEGER; BEGIN "
                "N = RDB$SET_CONTEXT('USER_TRANSACTION', 'VED_IMPORT', '1'); "
                "INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_DDATE, D_TOTAL, D_KURS, D_ACTIVE, D_IS_DELETED, D_TOTAL_PAID, "
                "D_TOTAL_DEBT, D_TOTAL_DEBT_KURS) VALUES (61, 'Д-61', '2025-03-01', 800, 8, -1, 0, 800, 0, 200); "
                "INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_DDATE, D_TOTAL, D_KURS, D_ACTIVE, D_IS_DELETED, D_TOTAL_PAID, "
                "D_TOTAL_DEBT, D_TOTAL_DEBT_KURS) VALUES (62, 'Д-62', '2025-03-01', 400, 8, -1, 0, 200, 200, 200); "
                "INSERT INTO VYPISKA (V_KEY_ID, V_DDATE, V_TOTAL, V_KURS, V_ACTIVE, V_IS_DELETED) "
                "VALUES (31, '2025-03-05', 1000, 10, -1, 0); "
                "INSERT INTO TBL_SLAVE (TS_KEY_ID, TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) "
                "VALUES (9001, 'DOG', 61, 'VYPISKA', 31); "
                "INSERT INTO TBL_SLAVE (TS_KEY_ID, TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) "
                "VALUES (9002, 'DOG', 62, 'VYPISKA', 31); END"));
    const QString byParts = QStringLiteral("SELECT COUNT(*) FROM DOG WHERE (D_KEY_ID = 61 AND ROUND(D_TOTAL_DEBT_KURS, 2) = 160 "
                                           "AND D_TOTAL_PAID = 800) OR (D_KEY_ID = 62 AND ROUND(D_TOTAL_DEBT_KURS, 2) = 40 "
                                           "AND D_TOTAL_PAID = 200)");
    ASSERT_EQ(countRows(dbFile, byParts), 0);
    std::unique_ptr<exchange::DatabaseManager> m;
    ASSERT_NO_FATAL_FAILURE(startWithUpgrade(QStringLiteral("015/shared_payments_rates"), m));
    EXPECT_EQ(countRows(dbFile, byParts), 2);
    // Run again on a database that has it, it changes nothing.
    ASSERT_NO_FATAL_FAILURE(startWithUpgrade(QStringLiteral("015/shared_payments_rates"), m));
    EXPECT_EQ(countRows(dbFile, byParts), 2);
}

// A database made before the index of each record's group links in key order walks, for the
// first group of each counterparty (FIRM_VIEW), the links of every record in key order: the
// shipped upgrade gives it the index at the next start, and the view's first group reads it
// alone, the links' key index unused.
TEST_F(DatabaseManagerTest, ADatabaseWithoutTheIndexOfGroupLinksInKeyOrderGetsItAtTheNextStart)
{
    SetUpProfile();
    const QString index = QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON "
                                         "S.RDB$INDEX_NAME = I.RDB$INDEX_NAME WHERE I.RDB$INDEX_NAME = 'IX_TG_MASTER_KEY' "
                                         "AND I.RDB$RELATION_NAME = 'TBL_GRP'");
    ASSERT_EQ(countRows(dbFile, index), 3);   // the schema has it, of three columns
    // What the waybill list reads of each waybill's counterparty.
    const auto firmViewPlan = [&] {
        db::Database d;
        db::ConnectParams p;
        p.database = dbFile;
        d.setParams(p);
        d.open();
        db::Transaction t(d, db::Transaction::readParams());
        db::Query q(d, t);
        q.setSql(QStringLiteral("SELECT R.R_KEY_ID, F.G_SNAME FROM RASHOD R JOIN FIRM_VIEW F ON (F.F_KEY_ID=R.R_F_ID)"));
        q.prepare();
        return q.plan();
    };
    const QString planned = firmViewPlan();
    EXPECT_TRUE(planned.contains(QStringLiteral("\"IX_TG_MASTER_KEY\""))) << planned.toStdString();
    EXPECT_FALSE(planned.contains(QStringLiteral("PK_TBL_GRP"))) << planned.toStdString();
    execute(dbFile, QStringLiteral("DROP INDEX IX_TG_MASTER_KEY"));
    ASSERT_EQ(countRows(dbFile, index), 0);
    ASSERT_TRUE(firmViewPlan().contains(QStringLiteral("PK_TBL_GRP"))) << "the walk in key order";
    std::unique_ptr<exchange::DatabaseManager> m;
    ASSERT_NO_FATAL_FAILURE(startWithUpgrade(QStringLiteral("015/group_link_order_index"), m));
    EXPECT_EQ(countRows(dbFile, index), 3);
    EXPECT_FALSE(firmViewPlan().contains(QStringLiteral("PK_TBL_GRP"))) << firmViewPlan().toStdString();
    // Run again on a database that has it, it changes nothing.
    ASSERT_NO_FATAL_FAILURE(startWithUpgrade(QStringLiteral("015/group_link_order_index"), m));
    EXPECT_EQ(countRows(dbFile, index), 3);
}

// A database made before the balance reports asked for the part of a payment made for
// several invoices gets the procedure at the next start: a cash receipt of 636.81 for two
// invoices (488.67 and 148.14) gives each its own part; run again, the script changes nothing.
TEST_F(DatabaseManagerTest, ADatabaseWithoutThePartOfASharedPaymentGetsItAtTheNextStart)
{
    SetUpProfile();
    execute(dbFile,
            QStringLiteral(
                "EXECUTE BLOCK AS BEGIN "
                "INSERT INTO SCHET (S_KEY_ID, S_NUMBER, S_DDATE, S_TOTAL, S_ACTIVE, S_IS_DELETED, S_IS_TEMPLATE) "
                "VALUES (4, '4', '2025-03-03', 488.67, -1, 0, 0); "
                "INSERT INTO SCHET (S_KEY_ID, S_NUMBER, S_DDATE, S_TOTAL, S_ACTIVE, S_IS_DELETED, S_IS_TEMPLATE) "
                "VALUES (5, '5', '2025-03-03', 148.14, -1, 0, 0); "
                "INSERT INTO KASIN (KI_KEY_ID, KI_NUMBER, KI_DDATE, KI_TOTAL, KI_ACTIVE, KI_IS_DELETED, KI_IS_TEMPLATE) "
                "VALUES (41, '1', '2025-03-05', 636.81, -1, 0, 0); "
                "INSERT INTO TBL_SLAVE (TS_KEY_ID, TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) "
                "VALUES (9001, 'SCHET', 4, 'KASIN', 41); "
                "INSERT INTO TBL_SLAVE (TS_KEY_ID, TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) "
                "VALUES (9002, 'SCHET', 5, 'KASIN', 41); END"));
    const QString procedure = QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'PAYMENT_PART'");
    const QString parts = QStringLiteral("SELECT COUNT(*) FROM RDB$DATABASE WHERE "
                                         "(SELECT PART FROM PAYMENT_PART('SCHET', 4, 'KASIN', 41)) = 488.67 AND "
                                         "(SELECT PART FROM PAYMENT_PART('SCHET', 5, 'KASIN', 41)) = 148.14");
    ASSERT_EQ(countRows(dbFile, parts), 1) << "the schema has it";
    execute(dbFile, QStringLiteral("DROP PROCEDURE PAYMENT_PART"));
    ASSERT_EQ(countRows(dbFile, procedure), 0);
    std::unique_ptr<exchange::DatabaseManager> m;
    ASSERT_NO_FATAL_FAILURE(startWithUpgrade(QStringLiteral("015/shared_payments_parts"), m));
    EXPECT_EQ(countRows(dbFile, parts), 1);
    // Run again on a database that has it, it changes nothing.
    ASSERT_NO_FATAL_FAILURE(startWithUpgrade(QStringLiteral("015/shared_payments_parts"), m));
    EXPECT_EQ(countRows(dbFile, parts), 1);
}

// A database whose reconciliation act counted no returns (its procedure as the earlier
// upgrade left it) gets them at the next start: a buyer shipped 1 000,00 who returned goods
// for 200,00 closes at 800,00 with the return among the movements; run again, the script
// changes nothing.
TEST_F(DatabaseManagerTest, ADatabaseWhoseActCountedNoReturnsCountsThemAtTheNextStart)
{
    SetUpProfile();
    execute(dbFile,
            QStringLiteral(
                "EXECUTE BLOCK AS BEGIN "
                "INSERT INTO MY_FIRM (M_KEY_ID, M_SNAME, M_IS_DELETED) VALUES (9001, 'Own', 0); "
                "INSERT INTO RASHOD (R_KEY_ID, R_F_ID, R_MF_ID, R_NUMBER, R_DDATE, R_TOTAL, R_ACTIVE, R_IS_DELETED, "
                "R_IS_TEMPLATE) VALUES (9001, 9501, 9001, 'R1', '2025-03-05', 1000, -1, 0, 0); "
                "INSERT INTO VOZVRATC (VC_KEY_ID, VC_F_ID, VC_MF_ID, VC_NUMBER, VC_DDATE, VC_TOTAL, VC_ACTIVE, "
                "VC_IS_DELETED, VC_IS_TEMPLATE) VALUES (9001, 9501, 9001, 'C1', '2025-03-20', 200, -1, 0, 0); END"));
    const QString closing = QStringLiteral("SELECT FIRST 1 CAST(DEBET_SALDO2 AS INTEGER) FROM "
                                           "GET_FIRM_SVERKA(9501, 0, '2025-03-01', '2025-03-31')");
    const QString returned = QStringLiteral("SELECT COUNT(*) FROM GET_FIRM_SVERKA(9501, 0, '2025-03-01', '2025-03-31') "
                                            "WHERE DOC_NAME = 'VOZVRATC' AND DOC_NUMBER = 'C1' AND CREDIT = 200");
    ASSERT_EQ(countRows(dbFile, closing), 800) << "the schema has it";
    // The procedure as the earlier upgrade made it.
    std::unique_ptr<exchange::DatabaseManager> earlier;
    ASSERT_NO_FATAL_FAILURE(startWithUpgrade(QStringLiteral("015/firm_sverka_turnovers"), earlier));
    earlier->SaveFiles();
    earlier.reset();
    QFile::remove(exchange::LogFile());
    ASSERT_EQ(countRows(dbFile, closing), 1000);
    ASSERT_EQ(countRows(dbFile, returned), 0);
    std::unique_ptr<exchange::DatabaseManager> m;
    ASSERT_NO_FATAL_FAILURE(startWithUpgrade(QStringLiteral("015/firm_sverka_with_returns"), m));
    EXPECT_EQ(countRows(dbFile, closing), 800);
    EXPECT_EQ(countRows(dbFile, returned), 1);
    // Run again on a database that has it, it changes nothing.
    ASSERT_NO_FATAL_FAILURE(startWithUpgrade(QStringLiteral("015/firm_sverka_with_returns"), m));
    EXPECT_EQ(countRows(dbFile, closing), 800);
    EXPECT_EQ(countRows(dbFile, returned), 1);
}

// A lookup of one document's links, or of one goods item's lines, reads them by their own index:
// it fetches as many pages among 3 000 documents as among 9 000 (the engine walking the index of
// every contract's and invoice's links, or of every line of a kind, fetches more with each of
// them). A database whose procedures walked them (as the earlier shipped upgrades left them) gets
// the lookups of the current schema at the next start; run again, the script changes nothing.
TEST_F(DatabaseManagerTest, ADatabaseWhoseLookupsWalkedEveryDocumentsLinksReadsOneDocumentsOwnAfterTheNextStart)
{
    SetUpProfile();
    // Contracts from..to, each with an invoice, a statement entry paying both, a waybill made of the
    // invoice and a goods line of item 700001 on the invoice and the waybill (written under the
    // import's mark, which leaves the books to the writer).
    const auto addLinkedDocuments = [&](int from, int to) {
        db::Database d;
        db::ConnectParams p;
        p.database = dbFile;
        d.setParams(p);
        d.open();
        db::Transaction t(d, db::Transaction::writeParams());
        t.start();
        d.executeImmediate(
            t,
            QStringLiteral(
                "EXECUTE BLOCK AS DECLARE I INTEGER = %1; DECLARE N INTEGER; BEGIN "
                "N = RDB$SET_CONTEXT('USER_TRANSACTION', 'VED_IMPORT', '1'); "
                "WHILE (I <= %2) DO BEGIN "
                "INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_DDATE, D_TOTAL, D_ACTIVE, D_IS_DELETED, D_IS_TEMPLATE, D_IS_OFFER) "
                "VALUES (:I, 'Д-' || :I, '2025-03-01', 100, -1, 0, 0, 0); "
                "INSERT INTO SCHET (S_KEY_ID, S_NUMBER, S_DDATE, S_TOTAL, S_ACTIVE, S_IS_DELETED, S_IS_TEMPLATE, S_IS_OFFER) "
                "VALUES (:I, 'Р-' || :I, '2025-03-01', 100, -1, 0, 0, 0); "
                "INSERT INTO RASHOD (R_KEY_ID, R_NUMBER, R_DDATE, R_TOTAL, R_ACTIVE, R_IS_DELETED, R_IS_TEMPLATE) "
                "VALUES (:I, 'В-' || :I, '2025-03-02', 100, -1, 0, 0); "
                "INSERT INTO VYPISKA (V_KEY_ID, V_NUMBER, V_DDATE, V_TOTAL, V_ACTIVE, V_IS_DELETED) "
                "VALUES (:I, 'ВП-' || :I, '2025-03-05', 100, -1, 0); "
                "INSERT INTO TBL_SLAVE (TS_KEY_ID, TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) "
                "VALUES (4 * :I, 'DOG', :I, 'SCHET', :I); "
                "INSERT INTO TBL_SLAVE (TS_KEY_ID, TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) "
                "VALUES (4 * :I + 1, 'SCHET', :I, 'VYPISKA', :I); "
                "INSERT INTO TBL_SLAVE (TS_KEY_ID, TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) "
                "VALUES (4 * :I + 2, 'DOG', :I, 'VYPISKA', :I); "
                "INSERT INTO TBL_SLAVE (TS_KEY_ID, TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) "
                "VALUES (4 * :I + 3, 'SCHET', :I, 'RASHOD', :I); "
                "INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_TABLE, TT_DOC_ID, TT_TOVAR_ID, TT_NUMBER, TT_PRICE0) "
                "VALUES (2 * :I, 'SCHET', :I, 700001, 1, 100); "
                "INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_TABLE, TT_DOC_ID, TT_TOVAR_ID, TT_NUMBER, TT_PRICE0) "
                "VALUES (2 * :I + 1, 'RASHOD', :I, 700001, 1, 100); "
                "I = I + 1; END END")
                .arg(from)
                .arg(to));
        t.commit();
    };
    execute(dbFile, QStringLiteral("INSERT INTO TOVAR (TV_KEY_ID, TV_SNAME, TV_PERIOD_ID, TV_MF_ID) "
                                   "VALUES (700001, 'Болт', 0, 0)"));
    execute(dbFile, QStringLiteral("INSERT INTO TOVAR (TV_KEY_ID, TV_SNAME, TV_PERIOD_ID, TV_MF_ID) "
                                   "VALUES (700002, 'Гайка', 0, 0)"));
    // The documents looked at, and a line of the second item on the first invoice.
    addLinkedDocuments(500001, 500200);
    execute(dbFile, QStringLiteral("INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_TABLE, TT_DOC_ID, TT_TOVAR_ID, TT_NUMBER, "
                                   "TT_PRICE0) VALUES (9000001, 'SCHET', 500001, 700002, 2, 10)"));
    struct Lookup {
        const char* routine;
        const char* sql;
    };
    const Lookup lookups[] = {
        {"PAYMENT_DOCS", "SELECT MT, MK FROM PAYMENT_DOCS('VYPISKA', 500001)"},
        {"PAYMENT_DOCS", "SELECT PAID FROM DOC_PAID_ROW('DOG', 500001)"},
        {"PAYMENT_DOCS", "SELECT PAID FROM DOC_PAID_ROW('SCHET', 500001)"},
        {"PAY_SHARE_GROUP", "EXECUTE PROCEDURE PAYMENT_GROUP_TOUCH 'VYPISKA', 500001, NULL, NULL"},
        {"PAYMENT_GROUP_TOUCH", "EXECUTE PROCEDURE PAYMENT_GROUP_TOUCH 'VYPISKA', 500001, NULL, NULL"},
        {"SHARED_GROUP_TOUCH", "EXECUTE PROCEDURE SHARED_GROUP_TOUCH 'SCHET', 500001, 1"},
        {"TOVAR_SKLAD_CALC", "EXECUTE PROCEDURE TOVAR_SKLAD_CALC 700002, 0, 0"},
        {"UPD_TOVAR_SKLAD", "EXECUTE PROCEDURE UPD_TOVAR_SKLAD 700002"},
        {"FORMA_MAIN_NUMBER", "SELECT FORMA_MAIN_NUMBER(500001) FROM RDB$DATABASE"},
        {"FORMA_LINE_CHANGED", "EXECUTE PROCEDURE FORMA_LINE_CHANGED 'SCHET', 500001, 9000001"},
    };
    const auto fetches = [&] {
        std::vector<qint64> n;
        for (const Lookup& l : lookups) n.push_back(pageFetchesOf(dbFile, QString::fromUtf8(l.sql)));
        return n;
    };
    // The procedures as the earlier upgrade scripts made them, on few documents: their walk
    // fetches more pages as the documents grow.
    std::unique_ptr<exchange::DatabaseManager> m;
    ASSERT_NO_FATAL_FAILURE(startWithUpgrade(QStringLiteral("015/shared_payments"), m));
    m.reset();
    ASSERT_NO_FATAL_FAILURE(startWithUpgrade(QStringLiteral("015/shared_payments_rates"), m));
    m.reset();
    const qint64 walkedAmongFew = pageFetchesOf(dbFile, QString::fromUtf8(lookups[0].sql));
    addLinkedDocuments(500201, 503000);
    const qint64 walked = pageFetchesOf(dbFile, QString::fromUtf8(lookups[0].sql));
    ASSERT_GT(walked, walkedAmongFew + 10) << "the earlier lookup walks every contract's and invoice's links";
    ASSERT_NO_FATAL_FAILURE(startWithUpgrade(QStringLiteral("015/slave_link_lookups"), m));
    const std::vector<qint64> few = fetches();
    EXPECT_LT(few[0], walked);
    addLinkedDocuments(503001, 509000);
    const auto same = [&](const std::vector<qint64>& many) {
        for (size_t i = 0; i < std::size(lookups); ++i)
            EXPECT_LE(many[i], few[i] + 2) << lookups[i].sql << ": " << few[i] << " pages, then " << many[i];
    };
    same(fetches());
    // What the script makes is what the current schema has.
    const auto source = [](const QString& database, const char* routine) {
        const QList<QVariantList> rows = testsupport::SelectRows(
            database,
            QStringLiteral("SELECT RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = :N UNION ALL "
                           "SELECT RDB$FUNCTION_SOURCE FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = :N"),
            {{QStringLiteral("N"), QString::fromLatin1(routine)}});
        return rows.isEmpty() ? QString() : rows.front().front().toString();
    };
    for (const Lookup& l : lookups) {
        const QString made = source(dbFile, l.routine);
        EXPECT_FALSE(made.isEmpty()) << l.routine;
        EXPECT_EQ(made, source(testsupport::templateDatabase(), l.routine)) << l.routine;
    }
    // Run again on a database that has them, it changes nothing.
    ASSERT_NO_FATAL_FAILURE(startWithUpgrade(QStringLiteral("015/slave_link_lookups"), m));
    same(fetches());
}

TEST_F(DatabaseManagerTest, ABackupNamesItsBackupAndItsArchiveByOneReadingOfTheClock)
{
    SetUpProfile();
    // Each reading a minute later: two readings would name the files apart.
    int readings = 0;
    manager->SetClock([&] { return QDateTime(QDate(2026, 3, 4), QTime(14, 5)).addSecs(60 * readings++); });
    const exchange::ManagerServer s = manager->Server();
    ASSERT_TRUE(manager->BackupToFolder(backupFolder(), s.login, true, QStringLiteral("DIR_URIV5"), s.port, s.host,
                                        s.password));
    EXPECT_EQ(QDir(backupFolder()).entryList(QDir::Files), QStringList{QStringLiteral("DIR_URIV5_2026-03-04_14-05.7z")});
    EXPECT_EQ(platform::SevenZipList(backupFolder() + QStringLiteral("DIR_URIV5_2026-03-04_14-05.7z")),
              QStringList{QStringLiteral("DIR_URIV5_2026-03-04_14-05.gbk")});
}

// A profile's name and file hold 255 characters: a text typed or pasted past them is
// refused with a message naming the field, never cut.
TEST_F(DatabaseManagerTest, TheProfileDialogRefusesATextPastItsFieldsSize)
{
    SetUpProfile();
    manager->SaveFiles();
    auto form = openWindow();
    for (const auto& [edit, caption] : {std::pair{"NameDBEdit", "Назва"}, std::pair{"FilenameDBEdit", "Розміщення"}}) {
        SCOPED_TRACE(edit);
        core::setModalRunner([&](QDialog& dialog) {
            auto* profile = qobject_cast<TVedServiceDBForm*>(&dialog);
            if (!profile) return int(QDialog::Rejected);
            profile->show();
            testsupport::expectRefusedPastSize(profile->findChild<QLineEdit*>(QString::fromLatin1(edit)), 255,
                                               QString::fromUtf8(caption), *messages);
            profile->CancelDBActionExecute();
            return profile->result();
        });
        trigger(*form, "NewDBAction");
        core::setModalRunner({});
    }
}

// The manager's dialogs for a database file list the databases of both kinds, the old
// ".gdb" and Firebird's ".fdb", whatever the case of their names: the file of a new
// profile and the new file a backup is restored into.
TEST_F(DatabaseManagerTest, TheDatabaseFileDialogsListDatabasesOfBothKinds)
{
    SetUpProfile();
    manager->SaveFiles();
    testsupport::TempDir databases;
    for (const char* name : {"VED.gdb", "Копія.fdb", "OLD.GDB", "notes.txt", "VED.gbk"}) {
        QFile f(databases.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QStringList expected{QStringLiteral("OLD.GDB"), QStringLiteral("VED.gdb"), QStringLiteral("Копія.fdb")};
    auto form = openWindow();

    testsupport::FileDialogListing listing;
    core::setModalRunner([&](QDialog& dialog) {
        auto* profile = qobject_cast<TVedServiceDBForm*>(&dialog);
        if (!profile) return int(QDialog::Rejected);
        listing = testsupport::ListFileDialog([&] { profile->FilenameDBEditClick(); }, databases.path());
        profile->CancelDBActionExecute();
        return profile->result();
    });
    trigger(*form, "NewDBAction");
    core::setModalRunner({});
    ASSERT_TRUE(listing.shown);
    EXPECT_EQ(listing.title, QStringLiteral("Вибір Файлу бази даних"));
    EXPECT_EQ(listing.files, expected) << listing.nameFilter.toStdString();

    // The new file a backup is restored into: its question, as the restore asks it, shown
    // by the program's own dialog.
    QString title, filter;
    exchange::SetFileChooser([&](const QString& asked, const QString& kinds, bool forSaving, const QString&) {
        if (!forSaving) return databases.filePath(QStringLiteral("VED.gbk"));
        title = asked;
        filter = kinds;
        return QString();
    });
    messages->answer(core::mrNo);   // into a new file
    trigger(*form, "RestoreDBAction");
    exchange::SetFileChooser({});
    ASSERT_FALSE(filter.isEmpty());
    listing = testsupport::ListFileDialog([&] { exchange::ChooseFile(title, filter, true, databases.path()); },
                                          databases.path());
    ASSERT_TRUE(listing.shown);
    EXPECT_EQ(listing.title, QStringLiteral("Новий файл бази даних"));
    EXPECT_EQ(listing.files, expected) << listing.nameFilter.toStdString();
    EXPECT_EQ(form->Manager().DBCDS().recordCount(), 1) << "nothing was restored";
    form->done(QDialog::Rejected);
}

TEST_F(DatabaseManagerTest, AProfileOfAnAliasAnotherProfileHasIsRefused)
{
    SetUpProfile();
    const QString other = makeDatabase(env->root() + QStringLiteral("/db/OTHER.gdb"));
    manager->SaveFiles();
    auto form = openWindow();
    bool answered = false;
    core::setModalRunner([&](QDialog& dialog) {
        auto* profile = qobject_cast<TVedServiceDBForm*>(&dialog);
        if (!profile) return int(QDialog::Rejected);
        answered = true;
        profile->findChild<QLineEdit*>(QStringLiteral("NameDBEdit"))->setText(QStringLiteral("Тест"));
        Q_EMIT profile->findChild<QLineEdit*>(QStringLiteral("NameDBEdit"))->textEdited(QStringLiteral("Тест"));
        profile->findChild<QLineEdit*>(QStringLiteral("FilenameDBEdit"))->setText(other);
        Q_EMIT profile->findChild<QLineEdit*>(QStringLiteral("FilenameDBEdit"))->textEdited(other);
        auto* alias = profile->findChild<QComboBox*>(QStringLiteral("AliasDBComboBox"));
        alias->setCurrentIndex(alias->findText(QStringLiteral("DIR_URIV5")));
        messages->clear();
        profile->SaveDBActionExecute();
        EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Вже існує база з таким псевдонімом: DIR_URIV5")});
        EXPECT_EQ(profile->result(), int(QDialog::Rejected)) << "the dialog stays open";
        profile->CancelDBActionExecute();
        return profile->result();
    });
    trigger(*form, "NewDBAction");
    EXPECT_TRUE(answered);
    EXPECT_EQ(form->Manager().DBCDS().recordCount(), 1);
    const QStringList aliases = QString::fromUtf8(readBytes(exchange::AliasFile())).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(aliases, QStringList{QStringLiteral("DIR_URIV5=") + dbFile});
}

TEST_F(DatabaseManagerTest, ANewProfileGetsItsFileWithCreateAndTheWindowIsUsableAfter)
{
    SetUpProfile();
    manager->SaveFiles();
    auto form = openWindow();
    const QString file = env->root() + QStringLiteral("/test-db/TEST.gdb");
    QDir().mkpath(env->root() + QStringLiteral("/test-db"));
    core::setModalRunner([&](QDialog& dialog) {
        auto* profile = qobject_cast<TVedServiceDBForm*>(&dialog);
        if (!profile) return int(QDialog::Rejected);
        auto* name = profile->findChild<QLineEdit*>(QStringLiteral("NameDBEdit"));
        name->setText(QStringLiteral("Тест"));
        Q_EMIT name->textEdited(name->text());
        auto* path = profile->findChild<QLineEdit*>(QStringLiteral("FilenameDBEdit"));
        path->setText(file);
        Q_EMIT path->textEdited(file);
        auto* alias = profile->findChild<QComboBox*>(QStringLiteral("AliasDBComboBox"));
        alias->setCurrentIndex(alias->findText(QStringLiteral("DB1")));
        profile->UpdateActions();
        EXPECT_FALSE(profile->Action("SaveDBAction")->isEnabled()) << "no file yet";
        profile->Action("CreateDBAction")->trigger();
        EXPECT_TRUE(profile->Action("SaveDBAction")->isEnabled());
        profile->SaveDBActionExecute();
        return profile->result();
    });
    trigger(*form, "NewDBAction");
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(versionNames(file).contains(QStringLiteral("ved_ini")));
    // The progress of the creation is over: the window is the user's again.
    EXPECT_TRUE(form->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"))->isHidden());
    EXPECT_TRUE(form->findChild<QWidget*>(QStringLiteral("DBGroupBox"))->isEnabled());
    EXPECT_TRUE(form->findChild<QWidget*>(QStringLiteral("CloseBtn"))->isEnabled());
    data::MemDataSet list;
    list.loadFromFile(exchange::DatabaseListFile());
    ASSERT_TRUE(list.locate(QStringLiteral("AliasFB"), QStringLiteral("DB1")));
    EXPECT_EQ(list.asString(QStringLiteral("Name")), QStringLiteral("Тест"));
    EXPECT_EQ(list.asString(QStringLiteral("Path")), file);
}

// "Записати" of the profile dialog and of the server settings stamps the row's change time
// in its file; the creation time stays.
TEST_F(DatabaseManagerTest, SavingAProfileOrTheServerSettingsStampsTheirChangeTime)
{
    SetUpProfile();
    manager->SaveFiles();
    auto form = openWindow();
    const QDateTime moment(QDate(2026, 5, 6), QTime(7, 8, 9));
    form->Manager().SetClock([moment] { return moment; });
    const auto stored = [](const QString& file, const char* field) {
        data::MemDataSet ds;
        ds.loadFromFile(file);
        return ds.value(0, ds.fieldIndex(QString::fromLatin1(field))).toDateTime();
    };
    const QDateTime profileCreated = stored(exchange::DatabaseListFile(), "Created");
    const QDateTime serverCreated = stored(exchange::ServerFile(), "Created");
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* profile = qobject_cast<TVedServiceDBForm*>(&dialog)) {
            auto* name = profile->findChild<QLineEdit*>(QStringLiteral("NameDBEdit"));
            name->setText(QStringLiteral("Основна база підприємства"));
            Q_EMIT name->textEdited(name->text());
            profile->SaveDBActionExecute();
            return profile->result();
        }
        dialog.accept();
        return dialog.result();
    });
    trigger(*form, "EditDBAction");
    form->ConfigServerActionExecute();
    EXPECT_EQ(stored(exchange::DatabaseListFile(), "Changed"), moment);
    EXPECT_EQ(stored(exchange::DatabaseListFile(), "Created"), profileCreated);
    EXPECT_EQ(stored(exchange::ServerFile(), "Changed"), moment);
    EXPECT_EQ(stored(exchange::ServerFile(), "Created"), serverCreated);
    data::MemDataSet list;
    list.loadFromFile(exchange::DatabaseListFile());
    EXPECT_EQ(list.value(0, list.fieldIndex(QStringLiteral("Name"))).toString(), QStringLiteral("Основна база підприємства"));

    // A task switched in the window changes the profile too.
    const QDateTime later = moment.addSecs(60);
    form->Manager().SetClock([later] { return later; });
    auto* check = form->findChild<QAbstractButton*>(QStringLiteral("SvcCheckCheckBox"));
    ASSERT_TRUE(check);
    check->click();
    EXPECT_EQ(stored(exchange::DatabaseListFile(), "Changed"), later);
    EXPECT_EQ(stored(exchange::DatabaseListFile(), "Created"), profileCreated);
    EXPECT_EQ(stored(exchange::ServerFile(), "Changed"), moment);
}

// At the window's default size the database list shows its captions and the usual values
// whole (a profile in the proposed folder under the documents folder, dates with seconds),
// with no column cut by the window's edge.
TEST_F(DatabaseManagerTest, TheDatabaseListShowsItsCaptionsAndUsualValuesWholeAtTheDefaultSize)
{
    SetUpProfile();
    const std::unique_ptr<TVedServiceForm> form = openWindow();
    addProfile(form->Manager(), QStringLiteral("Демонстраційна база"), QStringLiteral("DIR_URIV5_DEMO"),
               QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                   QStringLiteral("/dir_uriv5/database/VED_DEMO.gdb"));
    form->show();
    QApplication::processEvents();
    QTableView* grid = form->DatabaseList()->Grid();
    ASSERT_TRUE(grid);
    QHeaderView* header = grid->horizontalHeader();
    const QAbstractItemModel* model = grid->model();
    ASSERT_GE(model->rowCount(), 2);
    const QFontMetrics cells(grid->font());
    QFont bold = header->font();
    bold.setBold(true);
    const QFontMetrics titles(bold);
    // The paddings the style draws texts within.
    const int cellPad = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
    const int titlePad = 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int c = 0; c < model->columnCount(); ++c) {
        if (header->isSectionHidden(c)) continue;
        const QString caption = model->headerData(c, Qt::Horizontal).toString();
        SCOPED_TRACE(caption.toStdString());
        EXPECT_GE(header->sectionSize(c), titles.horizontalAdvance(caption) + titlePad);
        for (int r = 0; r < model->rowCount(); ++r) {
            const QString text = model->index(r, c).data().toString();
            EXPECT_GE(header->sectionSize(c), cells.horizontalAdvance(text) + cellPad) << text.toStdString();
        }
        // Inside the view without scrolling.
        EXPECT_LE(header->sectionPosition(c) + header->sectionSize(c), grid->viewport()->width());
    }
    EXPECT_EQ(header->offset(), 0);

    // The log's event kinds, the longest of them "Повідомлення", show whole as well.
    form->Manager().AddLog(QStringLiteral("Повідомлення"), QStringLiteral("Перевірка"));
    QApplication::processEvents();
    QTableView* log = form->LogList()->Grid();
    const QAbstractItemModel* logModel = log->model();
    ASSERT_GE(logModel->rowCount(), 1);
    bool shown = false;
    for (int r = 0; r < logModel->rowCount(); ++r)
        for (int c = 0; c < logModel->columnCount(); ++c) {
            const QString text = logModel->index(r, c).data().toString();
            if (text != QStringLiteral("Повідомлення")) continue;
            shown = true;
            EXPECT_GE(log->horizontalHeader()->sectionSize(c), cells.horizontalAdvance(text) + cellPad);
        }
    EXPECT_TRUE(shown);
}

TEST_F(DatabaseManagerTest, TheStatusBarShowsTheHintOfWhatIsUnderThePointerAndNothingOnceItLeaves)
{
    SetUpProfile();
    const std::unique_ptr<TVedServiceForm> form = openWindow();
    form->show();
    QApplication::processEvents();
    auto* hint = form->findChild<QLabel*>(QStringLiteral("StatusPanel2"));
    ASSERT_TRUE(hint);
    QAction* backup = form->Action("BackupDBAction");
    ASSERT_FALSE(backup->statusTip().isEmpty());

    // A tool button: its hint while the pointer is on it.
    auto* toolBar = form->findChild<QToolBar*>(QStringLiteral("DBToolBar"));
    ASSERT_TRUE(toolBar);
    QWidget* button = toolBar->widgetForAction(backup);
    ASSERT_TRUE(button);
    QEnterEvent enter(QPointF(2, 2), button->mapTo(form.get(), QPointF(2, 2)), button->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(button, &enter);
    backup->hover();
    EXPECT_EQ(hint->text(), backup->statusTip());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(hint->text(), QString());

    // An item of the list's popup menu: its hint while it is the current one.
    QMenu* popup = nullptr;
    for (QMenu* menu : form->findChildren<QMenu*>())
        if (menu->actions().contains(backup)) popup = menu;
    ASSERT_TRUE(popup);
    popup->popup(form->mapToGlobal(QPoint(20, 20)));
    QApplication::processEvents();
    popup->setActiveAction(backup);
    EXPECT_EQ(hint->text(), backup->statusTip());
    popup->setActiveAction(nullptr);
    EXPECT_EQ(hint->text(), QString());
    popup->setActiveAction(backup);
    popup->hide();
    QApplication::processEvents();
    EXPECT_EQ(hint->text(), QString());
}
