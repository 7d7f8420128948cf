// The floor of the start-up benchmark: the least a program of this kind does before its
// main window is up, with plain Qt and the program's database layer. The same kinds of
// window as the program's start, in its order: a frameless splash with a line of text
// shown first; the database attached through the embedded engine as the program attaches
// it and one query run; a login dialog with a name and a password box, which the
// benchmark answers with Enter once it is painted; the splash closed; a main window over
// an MDI area with a status bar shown maximized.
// It is linked with the program's own search for the engine's ICU library (the
// engine's search of every library folder for two hundred ICU names is no floor's cost).
// Usage: startup_floor DATABASE-FILE
#include "platform/ProcessSetup.h"
#include "platform/StartupTrace.h"
#include "platform/db/Database.h"
#include "platform/db/EndSignals.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QVBoxLayout>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
int g_floorEndPipe[2] = {-1, -1};
void floorEndSignal(int)
{
    const char byte = 1;
    const ssize_t written = ::write(g_floorEndPipe[1], &byte, 1);
    (void)written;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_floor DATABASE-FILE\n");
        return 2;
    }
    platform::StartupTrace("main");
    platform::PrepareProcessEnvironment();
    QApplication app(argc, argv);
    platform::StartupTrace("application");

    QWidget splash(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    splash.setWindowTitle(QStringLiteral("floor splash"));
    auto* splashText = new QLabel(QStringLiteral("Старт програми"), &splash);
    splashText->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(&splash))->addWidget(splashText);
    splash.setFixedSize(378, 227);
    splash.show();
    platform::StartupTrace("splash shown");

    db::initEngine();

    db::Database database;
    db::ConnectParams params;
    params.database = QString::fromLocal8Bit(argv[1]);
    database.setParams(params);
    database.open();
    db::Transaction read(database, db::Transaction::readParams());
    read.start();
    db::Query query(database, read);
    query.setSql(QStringLiteral("SELECT COUNT(*) FROM DB_VER"));
    query.open();
    if (query.eof()) return 1;
    platform::StartupTrace("attached");

    QDialog login;
    login.setWindowTitle(QStringLiteral("floor login"));
    auto* form = new QFormLayout(&login);
    auto* name = new QLineEdit(QStringLiteral("Адміністратор"));
    name->setReadOnly(true);
    auto* password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Логін"), name);
    form->addRow(QStringLiteral("Пароль"), password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &login, &QDialog::accept);
    password->setFocus();
    if (login.exec() != QDialog::Accepted) return 1;
    platform::StartupTrace("login answered");
    splash.close();
    // SIGTERM ends the event loop, so that the database is detached as the program does
    // it; the client library's own handler (set by the attach) is replaced.
    db::LeaveEndSignalsToTheProgram();
    if (::pipe(g_floorEndPipe) != 0) return 1;
    QSocketNotifier endNotifier(g_floorEndPipe[0], QSocketNotifier::Read);
    QObject::connect(&endNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGTERM, floorEndSignal);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Ведарій floor"));
    window.setCentralWidget(new QMdiArea(&window));
    window.statusBar();
    window.showMaximized();
    platform::StartupTrace("main window shown");
    platform::StartupTraceWindow(&window);
    // The process ends at once, without the detach: the embedded engine's detach after
    // a signal may spin for many seconds here. The next start (the program's, in the
    // benchmark) pays for clearing the lock table, which counts against the program.
    std::_Exit(app.exec());
}
