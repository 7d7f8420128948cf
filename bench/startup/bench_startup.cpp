// Start-up to the main window, the program against its floor (startup_floor: plain Qt
// showing the same kinds of window as the program's start, in its order: a frameless
// splash with a line of text, the same database attached and one query run, a login
// dialog with a name and a password box, then a main window over an MDI area; linked with
// the program's own search for the database engine's ICU library).
//
// Both run under an Xvfb of their own, in alternation, on a warm embedded database: the
// program's profile dialog is switched off, and the login dialogs of both are answered
// with Enter as soon as they are painted. Times run from the start of the process to the X server's MapNotify
// of the main window ("mapped") and to the first DAMAGE the window's client draws into it
// ("painted"), both received as events, not polled. Both run with their start-up trace
// on, counted from the instant of the spawn: the stages of each start are printed as
// medians, then the ratio of the medians of the whole.
//
// Usage: bench_startup [RUNS [PROGRAM FLOOR]]   (15 runs; the programs of this build)
#include "core/startup/AppFiles.h"
#include "exchange/manager/ManagerRegistration.h"
#include "platform/ProcessSetup.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Transaction.h"
#include "platform/settings/RegistryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

pid_t g_startupXvfb = -1;   // ended on every way out

[[noreturn]] void startupFail(const std::string& text)
{
    std::fprintf(stderr, "bench_startup: %s\n", text.c_str());
    if (g_startupXvfb > 0) {
        ::kill(g_startupXvfb, SIGTERM);
        ::waitpid(g_startupXvfb, nullptr, 0);
    }
    std::exit(1);
}

// A private X server: -displayfd tells which display number it took.
struct StartupXvfb {
    pid_t pid = -1;
    std::string display;

    StartupXvfb()
    {
        int fds[2];
        if (::pipe(fds) != 0) startupFail("no pipe");
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x900x24", "-nolisten", "tcp",
                     "-noreset", static_cast<char*>(nullptr));
            std::_Exit(127);
        }
        g_startupXvfb = pid;
        ::close(fds[1]);
        char buf[32] = {};
        ssize_t got = 0, n = 0;
        while (got < static_cast<ssize_t>(sizeof buf - 1) && (n = ::read(fds[0], buf + got, sizeof buf - 1 - got)) > 0) {
            got += n;
            if (std::memchr(buf, '\n', static_cast<size_t>(got))) break;
        }
        ::close(fds[0]);
        if (got <= 0) startupFail("Xvfb did not start (is the xvfb package installed?)");
        display = ":" + std::string(buf, std::strcspn(buf, "\n"));
    }
    ~StartupXvfb()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
            g_startupXvfb = -1;
        }
    }
};

int startupIgnoreXErrors(Display*, XErrorEvent*) { return 0; }   // windows vanish while we watch them

struct StartupStage {
    std::string name;
    double ms = 0;     // since the spawn
    double cpu = -1;   // the main thread's processor time so far; -1 for another thread's step
};

struct StartupRun {
    double mapped = 0;
    double painted = 0;
    // The start's own stages, from its trace.
    std::vector<StartupStage> stages;
};

// The stages a start traced into its error output; a stage seen again is named with
// its count ("#2").
std::vector<StartupStage> startupReadStages(const std::string& file)
{
    std::vector<StartupStage> stages;
    std::map<std::string, int> seen;
    FILE* f = std::fopen(file.c_str(), "r");
    if (!f) return stages;
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
        double ms = 0;
        char cpu[32] = {};
        int at = 0;
        if (std::sscanf(line, "[start-up] %lf ms %31s cpu %n", &ms, cpu, &at) != 2 || at == 0) continue;
        std::string name(line + at);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        const int count = ++seen[name];
        if (count > 1) name += " #" + std::to_string(count);
        stages.push_back({name, ms, std::strcmp(cpu, "-") == 0 ? -1 : std::atof(cpu)});
    }
    std::fclose(f);
    return stages;
}

// What one start waits for: the main window by the start of its title, and windows to
// answer with Enter once painted (the login). A window titled endTitle ends the run when
// mapped, as if it were the main window.
struct StartupTarget {
    std::string program;
    std::vector<std::string> args;
    std::string mainTitle;
    std::vector<std::string> answerTitles;
    std::string endTitle;
};

class StartupWatcher {
public:
    StartupWatcher(const std::string& display, std::vector<std::string> env, std::string traceFile)
        : m_env(std::move(env)), m_traceFile(std::move(traceFile))
    {
        m_dpy = XOpenDisplay(display.c_str());
        if (!m_dpy) startupFail("cannot open display " + display);
        XSetErrorHandler(startupIgnoreXErrors);
        int error = 0;
        if (!XDamageQueryExtension(m_dpy, &m_damageEvent, &error)) startupFail("the X server has no DAMAGE extension");
        int major = 0, minor = 0;
        if (!XTestQueryExtension(m_dpy, &error, &error, &major, &minor)) startupFail("the X server has no XTEST extension");
        m_root = DefaultRootWindow(m_dpy);
        XSelectInput(m_dpy, m_root, SubstructureNotifyMask);
        m_netWmName = XInternAtom(m_dpy, "_NET_WM_NAME", False);
        m_utf8 = XInternAtom(m_dpy, "UTF8_STRING", False);
        m_return = XKeysymToKeycode(m_dpy, XK_Return);
        XSync(m_dpy, True);
    }
    ~StartupWatcher() { XCloseDisplay(m_dpy); }

    // Starts the target, waits for its main window to be painted, then ends it as the
    // desktop's log-out does and waits for it to go.
    StartupRun run(const StartupTarget& target, int timeoutMs = 60000)
    {
        XSync(m_dpy, True);
        std::vector<char*> argv{const_cast<char*>(target.program.c_str())};
        for (const auto& a : target.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The start's trace goes to a file of its own: its error output.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_traceFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);

        StartupRun result;
        std::map<Window, Damage> damages;
        std::set<Window> toAnswer;
        std::vector<std::string> seen;
        Window mainWindow = 0;
        const Clock::time_point t0 = Clock::now();
        // The trace counts from the spawn, on the steady (monotonic) clock the times here
        // are taken on.
        const std::string spawnedAt =
            "VEDARII_TRACE_STARTUP_SPAWNED=" +
            std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count());
        std::vector<char*> envp;
        for (const auto& e : m_env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(const_cast<char*>("VEDARII_TRACE_STARTUP=1"));
        envp.push_back(const_cast<char*>(spawnedAt.c_str()));
        envp.push_back(nullptr);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, target.program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) startupFail("cannot start " + target.program);
        while (result.painted == 0) {
            if (!XPending(m_dpy)) {
                pollfd p{ConnectionNumber(m_dpy), POLLIN, 0};
                ::poll(&p, 1, 50);
                int status = 0;
                if (::waitpid(pid, &status, WNOHANG) == pid) {
                    std::string titles;
                    for (const auto& s : seen) titles += " «" + s + "»";
                    showErrorOutput();
                    startupFail(target.program + " ended before its main window was painted; windows seen:" + titles);
                }
                if (msSince(t0) > timeoutMs) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, nullptr, 0);
                    std::string titles;
                    for (const auto& s : seen) titles += " «" + s + "»";
                    showErrorOutput();
                    startupFail(target.program + ": no main window painted in time; windows seen:" + titles);
                }
                continue;
            }
            XEvent e;
            XNextEvent(m_dpy, &e);
            if (e.type == CreateNotify && e.xcreatewindow.parent == m_root) {
                damages[e.xcreatewindow.window] = XDamageCreate(m_dpy, e.xcreatewindow.window, XDamageReportNonEmpty);
                XFlush(m_dpy);
            } else if (e.type == MapNotify && e.xmap.event == m_root) {
                const double t = msSince(t0);
                const std::string title = windowTitle(e.xmap.window);
                seen.push_back(title);
                if (!target.endTitle.empty() && title.rfind(target.endTitle, 0) == 0) {
                    result.mapped = result.painted = t;
                } else if (title.rfind(target.mainTitle, 0) == 0) {
                    mainWindow = e.xmap.window;
                    result.mapped = t;
                } else if (std::find(target.answerTitles.begin(), target.answerTitles.end(), title) !=
                           target.answerTitles.end()) {
                    toAnswer.insert(e.xmap.window);
                }
            } else if (e.type == DestroyNotify) {
                damages.erase(e.xdestroywindow.window);
                toAnswer.erase(e.xdestroywindow.window);
            } else if (e.type == m_damageEvent + XDamageNotify) {
                const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(e);
                const double t = msSince(t0);
                XDamageSubtract(m_dpy, d.damage, None, None);
                if (d.drawable == mainWindow && result.mapped > 0) {
                    result.painted = t;
                } else if (toAnswer.count(d.drawable)) {
                    toAnswer.erase(d.drawable);
                    pressEnter(d.drawable);
                }
                XFlush(m_dpy);
            }
        }
        for (const auto& [w, damage] : damages) XDamageDestroy(m_dpy, damage);
        XSync(m_dpy, False);
        end(pid, target.program);
        XSync(m_dpy, True);
        result.stages = startupReadStages(m_traceFile);
        return result;
    }

private:
    // What a start that failed wrote to its error output.
    void showErrorOutput()
    {
        if (FILE* f = std::fopen(m_traceFile.c_str(), "r")) {
            char line[1024];
            while (std::fgets(line, sizeof line, f)) std::fputs(line, stderr);
            std::fclose(f);
        }
    }

    std::string windowTitle(Window w)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(m_dpy, w, m_netWmName, 0, 1024, False, m_utf8, &type, &format, &count, &after, &data) ==
                Success &&
            data) {
            title.assign(reinterpret_cast<const char*>(data), count);
            XFree(data);
        }
        if (title.empty()) {
            char* name = nullptr;
            if (XFetchName(m_dpy, w, &name) && name) {
                title = name;
                XFree(name);
            }
        }
        return title;
    }

    void pressEnter(Window w)
    {
        XSetInputFocus(m_dpy, w, RevertToParent, CurrentTime);
        XTestFakeKeyEvent(m_dpy, m_return, True, CurrentTime);
        XTestFakeKeyEvent(m_dpy, m_return, False, CurrentTime);
        XFlush(m_dpy);
    }

    void end(pid_t pid, const std::string& program)
    {
        ::kill(pid, SIGTERM);
        const Clock::time_point t0 = Clock::now();
        while (::waitpid(pid, nullptr, WNOHANG) != pid) {
            if (msSince(t0) > 30000) {
                std::fprintf(stderr, "bench_startup: %s did not end on SIGTERM; killed\n", program.c_str());
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                return;
            }
            XSync(m_dpy, True);
            ::usleep(5000);
        }
    }

    Display* m_dpy = nullptr;
    Window m_root = 0;
    int m_damageEvent = 0;
    Atom m_netWmName = 0, m_utf8 = 0;
    KeyCode m_return = 0;
    std::vector<std::string> m_env;
    std::string m_traceFile;
};

double startupMedian(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Where a program's start goes, stage by stage: for each stage its median time since the
// spawn over the runs that traced it, the time from the stage before, and the processor
// time the main thread used since its stage before (the rest of a step is waiting: for
// the disk, another thread, the X server or a busy machine). The X server's map and
// first paint of the main window are among them; another thread's stages have no
// processor time. Stages after the paint are left out: the runs end there.
void startupPrintStages(const char* title, const std::vector<StartupRun>& runs)
{
    std::map<std::string, std::vector<double>> times, cpus;
    for (const StartupRun& run : runs) {
        for (const StartupStage& stage : run.stages) {
            times[stage.name].push_back(stage.ms);
            if (stage.cpu >= 0) cpus[stage.name].push_back(stage.cpu);
        }
        times["(main window mapped)"].push_back(run.mapped);
        times["(main window painted)"].push_back(run.painted);
    }
    const double painted = startupMedian(times["(main window painted)"]);
    std::vector<std::pair<double, std::string>> stages;
    for (const auto& [name, list] : times) {
        // A stage some starts pass by (another thread's, or one after the paint) shows
        // where at least half of them traced it.
        if (list.size() * 2 < runs.size()) continue;
        const double at = startupMedian(list);
        if (at <= painted) stages.emplace_back(at, name);
    }
    std::sort(stages.begin(), stages.end());
    std::printf("\n%s, stage by stage (medians, ms since the spawn; cpu: the main thread's):\n", title);
    std::printf("  %-44s %9s %9s %9s\n", "stage", "at", "step", "cpu");
    double before = 0, cpuBefore = 0;
    for (const auto& [at, name] : stages) {
        const auto cpu = cpus.find(name);
        if (cpu != cpus.end() && cpu->second.size() * 2 >= runs.size()) {
            const double used = startupMedian(cpu->second);
            std::printf("  %-44s %9.1f %9.1f %9.1f\n", name.c_str(), at, at - before, used - cpuBefore);
            cpuBefore = used;
        } else {
            std::printf("  %-44s %9.1f %9.1f %9s\n", name.c_str(), at, at - before, "-");
        }
        before = at;
    }
}

// The environment of both programs: the parent's, with a home, settings, common data and
// runtime folder of their own and the private X server.
std::vector<std::string> startupEnvironment(const QString& root, const std::string& display)
{
    const std::map<std::string, std::string> own = {
        {"HOME", (root + QStringLiteral("/home")).toStdString()},
        {"XDG_CONFIG_HOME", (root + QStringLiteral("/home/.config")).toStdString()},
        {"XDG_DATA_HOME", (root + QStringLiteral("/home/.local/share")).toStdString()},
        {"XDG_CACHE_HOME", (root + QStringLiteral("/home/.cache")).toStdString()},
        {"XDG_RUNTIME_DIR", (root + QStringLiteral("/runtime")).toStdString()},
        {"VEDARII_COMMON_DIR", (root + QStringLiteral("/common")).toStdString()},
        {"VEDARII_CONFIG_DIR", (root + QStringLiteral("/config")).toStdString()},
        {"DISPLAY", display},
        {"QT_QPA_PLATFORM", "xcb"},
        // Lock files of the embedded engine apart from every other process of the machine.
        {"FIREBIRD_LOCK", (root + QStringLiteral("/fblock")).toStdString()},
    };
    const std::set<std::string> dropped = {"WAYLAND_DISPLAY", "SESSION_MANAGER", "XAUTHORITY"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!own.count(name) && !dropped.count(name)) env.push_back(entry);
    }
    for (const auto& [name, value] : own) env.push_back(name + "=" + value);
    for (const char* dir : {"/home", "/runtime", "/common", "/config", "/fblock"}) QDir().mkpath(root + QLatin1String(dir));
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return env;
}

// Gives every period of the database an own firm, as the set-up wizard of the first start
// would, so that later starts go straight to the main window.
void startupAddOwnFirms(const QString& file)
{
    db::initEngine();
    db::Database database;
    db::ConnectParams params;
    params.database = file;
    database.setParams(params);
    database.open();
    db::Transaction t(database, db::Transaction::writeParams());
    t.start();
    database.executeImmediate(t, QStringLiteral("INSERT INTO MY_FIRM (M_PERIOD_ID, M_SNAME, M_IS_DELETED) "
                                                "SELECT P.PD_KEY_ID, 'Наша фірма', 0 FROM PERIOD P WHERE NOT EXISTS "
                                                "(SELECT 1 FROM MY_FIRM M WHERE M.M_PERIOD_ID = P.PD_KEY_ID)"));
    t.commit();
    database.close();
}

// The main database the first run created, from the database manager's list.
QString startupMainDatabase(const QString& root)
{
    data::MemDataSet list;
    list.loadFromFile(root + QStringLiteral("/common/Norvo/DIR Uriv/db.xml"));
    for (list.first(); !list.eof(); list.next())
        if (list.asString(QStringLiteral("AliasFB")) == QLatin1String("DIR_URIV5")) return list.asString(QStringLiteral("Path"));
    list.first();
    return list.asString(QStringLiteral("Path"));
}
} // namespace

int main(int argc, char** argv)
{
    platform::PrepareProcessEnvironment();
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::string program = argc > 3 ? argv[2] : VEDARII_PROGRAM;
    const std::string floor = argc > 3 ? argv[3] : VEDARII_STARTUP_FLOOR;

    QTemporaryDir dir;
    if (!dir.isValid()) startupFail("no temporary folder");
    StartupXvfb xvfb;
    const std::vector<std::string> env = startupEnvironment(dir.path(), xvfb.display);
    qputenv("FIREBIRD_LOCK", (dir.path() + QStringLiteral("/fblock")).toLocal8Bit());
    StartupWatcher watcher(xvfb.display, env, (dir.path() + QStringLiteral("/start-up.trace")).toStdString());

    const std::string mainTitle = "Ведарій Dizi";
    StartupTarget ours{program, {}, mainTitle, {"Вхід до програми", "База даних"}, {}};
    // The databases the database manager's first-run wizard makes, in the folder it
    // proposes, from the scripts beside the program.
    qputenv("HOME", (dir.path() + QStringLiteral("/home")).toLocal8Bit());
    qputenv("VEDARII_COMMON_DIR", (dir.path() + QStringLiteral("/common")).toLocal8Bit());
    core::setProgramFolder(QFileInfo(QString::fromStdString(program)).absolutePath());
    if (!exchange::CreateInitialDatabases(dir.path() + QStringLiteral("/home/Documents/dir_uriv5/database/")))
        startupFail("the first-run databases were not made");
    // The first run ends at the wizard of the own firm, which is then written straight
    // into the database; the profile dialog is switched off as its check box does.
    StartupTarget first = ours;
    first.endTitle = "Майстер настройки";
    watcher.run(first, 600000);
    qputenv("VEDARII_CONFIG_DIR", (dir.path() + QStringLiteral("/config")).toLocal8Bit());
    platform::RegistryStore().WriteBool(QString::fromUtf16(platform::ProgramRegistryKey),
                                        QStringLiteral("База даних: вибір бази"), false);
    const QString database = startupMainDatabase(dir.path());
    if (!QFileInfo::exists(database)) startupFail("no database made by the first run: " + database.toStdString());
    startupAddOwnFirms(database);
    StartupTarget base{floor, {database.toStdString()}, "Ведарій floor", {"floor login"}};

    // One run of each warms the caches before the timed ones.
    watcher.run(ours);
    watcher.run(base);
    std::vector<double> oursMapped, oursPainted, baseMapped, basePainted;
    std::vector<StartupRun> oursRuns, baseRuns;
    std::printf("%-6s %14s %14s %14s %14s\n", "run", "ours mapped", "ours painted", "floor mapped", "floor painted");
    for (int i = 0; i < runs; ++i) {
        const StartupRun a = watcher.run(ours);
        const StartupRun b = watcher.run(base);
        oursMapped.push_back(a.mapped);
        oursPainted.push_back(a.painted);
        baseMapped.push_back(b.mapped);
        basePainted.push_back(b.painted);
        oursRuns.push_back(a);
        baseRuns.push_back(b);
        std::printf("%-6d %11.1f ms %11.1f ms %11.1f ms %11.1f ms\n", i + 1, a.mapped, a.painted, b.mapped, b.painted);
        std::fflush(stdout);
    }
    const double om = startupMedian(oursMapped), op = startupMedian(oursPainted);
    const double bm = startupMedian(baseMapped), bp = startupMedian(basePainted);
    std::printf("median %11.1f ms %11.1f ms %11.1f ms %11.1f ms\n", om, op, bm, bp);
    startupPrintStages("The program", oursRuns);
    startupPrintStages("The floor", baseRuns);
    std::printf("\nStart-up to the main window against the floor (medians of %d runs each, same run):\n", runs);
    std::printf("  %-40s %.2fx\n", "StartupPainted", op / bp);
    std::printf("  %-40s %.2fx\n", "StartupMapped", om / bm);
    return 0;
}
