// The headless office process of the session and its UNO connection.
#include "platform/office/OfficeUno_p.h"

#include <com/sun/star/awt/XToolkitExperimental.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/DispatchHelper.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <osl/file.hxx>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace office {

using namespace uno;

namespace {

StartTick& startTick()
{
    static StartTick tick;
    return tick;
}

// What the waiting thread may do between its looks at a starting office.
void tickWhileStarting()
{
    if (const StartTick& tick = startTick()) tick();
}

using Clock = std::chrono::steady_clock;

// How long the office may take to start and open its pipe.
constexpr int kStartSeconds = 120;
// How long the office may take to end when asked to.
constexpr int kStopSeconds = 10;

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

QString lastLines(const QString& fileName, int count)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    QStringList lines = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Start-up noise of every run, not a reason.
    lines.removeIf([](const QString& l) { return l.contains(QLatin1String("javaldx")); });
    return lines.mid(std::max<qsizetype>(0, lines.size() - count)).join(QLatin1Char('\n'));
}

// The office reads and writes numbers as a Ukrainian computer does: "0,125" put into a
// cell is a number with a decimal comma, as it is in the documents the program prints.
void writeProfileSettings(const QString& userFolder)
{
    QDir().mkpath(userFolder);
    QFile f(QDir(userFolder).filePath(QStringLiteral("registrymodifications.xcu")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
            "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
            "<item oor:path=\"/org.openoffice.Setup/L10N\"><prop oor:name=\"ooSetupSystemLocale\" oor:op=\"fuse\">"
            "<value>uk-UA</value></prop></item>\n"
            "</oor:items>\n");
}

// The office turns file names into bytes through its locale's character set: under a
// locale the machine has not generated (LANG=uk_UA.UTF-8 on a fresh system) it falls
// back to ASCII and finds no file with a Cyrillic name. It gets the user's locale when
// that exists and is UTF-8, else C.UTF-8.
bool usableUtf8Locale(const QByteArray& name)
{
    if (name.isEmpty()) return false;
    const locale_t loc = ::newlocale(LC_ALL_MASK, name.constData(), locale_t(nullptr));
    if (!loc) return false;
    const char* codeset = ::nl_langinfo_l(CODESET, loc);
    const bool utf8 = codeset && (qstricmp(codeset, "UTF-8") == 0 || qstricmp(codeset, "utf8") == 0);
    ::freelocale(loc);
    return utf8;
}

} // namespace

QByteArray OfficeLocaleName()
{
    // The character set comes from the first of these that is set, as for any program.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const QByteArray value = qgetenv(variable);
        if (value.isEmpty()) continue;
        if (usableUtf8Locale(value)) return value;
        break;
    }
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
        if (usableUtf8Locale(name)) return name;
    return "C.UTF-8";
}

OfficeInstallation FindOfficeInstallation()
{
    OfficeInstallation result;
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (path.isEmpty()) continue;
        const QFileInfo script(QFileInfo(path).canonicalFilePath());
        result.program = script.absoluteFilePath();
        result.programFolder = script.absolutePath();
        const QDir folder(result.programFolder);
        result.writer = folder.exists(QStringLiteral("libswlo.so"));
        result.calc = folder.exists(QStringLiteral("libsclo.so"));
        break;
    }
    return result;
}

struct OfficeProcess::Private {
    // The connection; released before the process ends.
    struct Connection {
        Reference<css::uno::XComponentContext> context;
        Reference<css::frame::XDesktop2> desktop;
        Reference<css::frame::XDispatchHelper> dispatcher;
        // Objects of the office kept for the connection's life (see keptObject).
        std::map<std::string, Reference<css::uno::XInterface>> kept;
    };

    Reference<css::uno::XComponentContext> local;
    std::unique_ptr<Connection> connection;
    std::unique_ptr<QTemporaryDir> folder;
    // The temporary folder when the office layer was first used: the office's folder is
    // made there, not in one the program points its temporary folder at for a while and
    // clears after (which would take the running office's profile away under it).
    const QString temporaryFolder = QDir::tempPath();
    QString pipeName;
    pid_t pid = 0;
    int starts = 0;
    bool postRoutine = false;

    // The watchdog: a deadline for the call in flight (0: none) and the group it ends.
    std::atomic<qint64> deadline{0};
    std::atomic<int> group{0};
    std::atomic<int> timeoutSeconds{120};
    std::atomic<bool> hung{false};
    int depth = 0;
    std::mutex mutex;
    std::condition_variable wake;
    std::thread watchdog;

    void startWatchdog()
    {
        if (watchdog.joinable()) return;
        // The object lives as long as the program, so the thread never outlives it.
        watchdog = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex);
            for (;;) {
                wake.wait_for(lock, std::chrono::milliseconds(250));
                const qint64 due = deadline.load();
                const int pg = group.load();
                if (due != 0 && pg > 0 && nowMs() > due) {
                    hung = true;
                    deadline = 0;
                    ::kill(-pg, SIGKILL);
                }
            }
        });
        watchdog.detach();
    }

    // The child ended: reap it. True when it no longer runs.
    bool reaped()
    {
        if (pid <= 0) return true;
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) {
            pid = 0;
            return true;
        }
        return false;
    }

    void endGroup()
    {
        const int pg = group.exchange(0);
        if (pg > 0) ::kill(-pg, SIGKILL);
        if (pid > 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            pid = 0;
        }
    }

    void dropConnection()
    {
        // Releasing proxies of a dead bridge only frees local memory.
        try {
            connection.reset();
        } catch (...) {
            connection.release();
        }
    }

    QString logFile() const { return folder ? folder->filePath(QStringLiteral("office.log")) : QString(); }

    void bootstrapLocal(const OfficeInstallation& inst)
    {
        if (local.is()) return;
        const QByteArray rc = QFile::encodeName(QDir(inst.programFolder).filePath(QStringLiteral("fundamentalrc")));
        // Without it the local context cannot find the office's type libraries.
        ::setenv("URE_BOOTSTRAP", ("vnd.sun.star.pathname:" + rc).constData(), 1);
        try {
            local = cppu::defaultBootstrap_InitialComponentContext();
        } catch (const cppu::BootstrapException& e) {
            throw OfficeError(QStringLiteral("Не вдалося підготувати зв'язок з LibreOffice: ") + qs(e.getMessage()));
        } catch (const css::uno::Exception& e) {
            throw OfficeError(QStringLiteral("Не вдалося підготувати зв'язок з LibreOffice: ") + qs(e.Message));
        }
    }

    void spawn(const OfficeInstallation& inst)
    {
        if (!folder || !folder->isValid() || !QFileInfo(folder->path()).isDir()) {
            const QDir parent(QFileInfo(temporaryFolder).isDir() ? temporaryFolder : QDir::tempPath());
            folder = std::make_unique<QTemporaryDir>(parent.filePath(QStringLiteral("vedarii-office-XXXXXX")));
            if (!folder->isValid())
                throw OfficeError(QStringLiteral("Не вдалося створити тимчасову папку для LibreOffice: ") + folder->errorString());
            QDir(folder->path()).mkpath(QStringLiteral("home"));
            writeProfileSettings(folder->filePath(QStringLiteral("profile/user")));
            pipeName = QStringLiteral("vedarii_%1_%2")
                           .arg(QCoreApplication::applicationPid())
                           .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        }
        // Its own HOME (font caches, settings) and profile, so it meets no other office.
        // Its temporary files in its folder too: the caller's temporary folder may go first.
        QDir(folder->path()).mkpath(QStringLiteral("tmp"));
        // A locale that exists, in its environment only (see OfficeLocaleName).
        const QByteArray locale = OfficeLocaleName();
        QByteArrayList env;
        for (char** e = environ; e && *e; ++e)
            if (qstrncmp(*e, "HOME=", 5) != 0 && qstrncmp(*e, "TMPDIR=", 7) != 0 && qstrncmp(*e, "LANG=", 5) != 0 &&
                qstrncmp(*e, "LC_ALL=", 7) != 0)
                env.append(QByteArray(*e));
        env.append("HOME=" + QFile::encodeName(folder->filePath(QStringLiteral("home"))));
        env.append("TMPDIR=" + QFile::encodeName(folder->filePath(QStringLiteral("tmp"))));
        env.append("LANG=" + locale);
        env.append("LC_ALL=" + locale);
        std::vector<char*> envp;
        for (QByteArray& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        QByteArrayList args{QFile::encodeName(inst.program),
                            "-env:UserInstallation=" +
                                QUrl::fromLocalFile(folder->filePath(QStringLiteral("profile"))).toEncoded(),
                            "--headless", "--invisible", "--norestore", "--nologo", "--nodefault", "--nolockcheck",
                            "--accept=pipe,name=" + pipeName.toLatin1() + ";urp;StarOffice.ComponentContext"};
        std::vector<char*> argv;
        for (QByteArray& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const QByteArray log = QFile::encodeName(logFile());
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // Nothing else of ours: the office outlives the program at times, and a descriptor it
        // kept would keep what we held through it (the database engine's lock of every
        // embedded engine on the machine among them).
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // Its own process group: the script, the splash helper and the office end together.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawnattr_setpgroup(&attr, 0);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &all);
        pid_t child = 0;
        const int rc = posix_spawn(&child, argv[0], &actions, &attr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        if (rc != 0)
            throw OfficeError(QStringLiteral("Не вдалося запустити LibreOffice (%1): %2")
                                  .arg(inst.program, QString::fromLocal8Bit(strerror(rc))));
        pid = child;
        group = child;
    }

    void connect()
    {
        const OUString url = ou(QStringLiteral("uno:pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipeName));
        const qint64 until = nowMs() + qint64(kStartSeconds) * 1000;
        Reference<css::bridge::XUnoUrlResolver> resolver = css::bridge::UnoUrlResolver::create(local);
        for (;;) {
            try {
                Reference<css::uno::XComponentContext> remote(resolver->resolve(url), UNO_QUERY_THROW);
                auto c = std::make_unique<Connection>();
                c->context = remote;
                c->desktop = css::frame::Desktop::create(remote);
                c->dispatcher = css::frame::DispatchHelper::create(remote);
                connection = std::move(c);
                return;
            } catch (const css::connection::NoConnectException&) {
            } catch (const css::uno::RuntimeException&) {
                // The pipe is there but the office is still setting up.
            }
            if (reaped()) {
                group = 0;
                const QString words = lastLines(logFile(), 5);
                throw OfficeError(QStringLiteral("LibreOffice завершив роботу під час запуску.") +
                                  (words.isEmpty() ? QString() : QStringLiteral("\n") + words));
            }
            if (nowMs() > until) {
                endGroup();
                throw OfficeError(QStringLiteral("LibreOffice не відповів за %1 с після запуску.").arg(kStartSeconds));
            }
            tickWhileStarting();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
};

OfficeProcess& OfficeProcess::instance()
{
    // Never destroyed: its watchdog thread and the UNO runtime live to the program's end.
    static OfficeProcess* const process = new OfficeProcess;
    return *process;
}

OfficeProcess::OfficeProcess() : d(std::make_unique<Private>()) {}

OfficeProcess::~OfficeProcess() = default;

bool OfficeProcess::isRunning()
{
    if (!d->connection || d->reaped()) return false;
    try {
        CallScope scope;
        return d->connection->context->getServiceManager().is();
    } catch (const css::uno::Exception&) {
        return false;
    }
}

void OfficeProcess::settle()
{
    if (!d->connection) return;
    const auto runIdleWork = [] {
        strict([] {
            const Reference<css::awt::XToolkitExperimental> toolkit(createService("com.sun.star.awt.Toolkit"),
                                                                    UNO_QUERY_THROW);
            toolkit->processEventsToIdle();
        });
    };
    runIdleWork();
    // Some of it waits on short timers of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    runIdleWork();
}

namespace {
StartNotice& startNotice()
{
    static StartNotice notice;
    return notice;
}
} // namespace

StartNotice SetStartNotice(StartNotice notice) { return std::exchange(startNotice(), std::move(notice)); }
StartTick SetStartTick(StartTick tick) { return std::exchange(startTick(), std::move(tick)); }

void OfficeProcess::ensureRunning()
{
    // Its profile and temporary files live in a folder of the temporary folder; someone
    // who cleared that took the office's ground away: start it afresh.
    if (d->folder && !QFileInfo(d->folder->filePath(QStringLiteral("tmp"))).isDir()) stop();
    if (isRunning()) return;
    // A dead or broken office: take the rest of it away first.
    d->dropConnection();
    d->endGroup();
    const OfficeInstallation inst = FindOfficeInstallation();
    if (!inst.found())
        throw OfficeError(QStringLiteral("Програму LibreOffice (soffice) не знайдено на цьому комп'ютері."));
    struct Notice {
        Notice() { notify(true); }
        ~Notice() { notify(false); }
        static void notify(bool starting)
        {
            if (const StartNotice& n = startNotice()) n(starting);
        }
    } notice;
    d->bootstrapLocal(inst);
    d->startWatchdog();
    d->hung = false;
    d->spawn(inst);
    d->connect();
    ++d->starts;
    if (!d->postRoutine && QCoreApplication::instance()) {
        // The office ends with the program even when nobody ends it before.
        qAddPostRoutine(StopOffice);
        d->postRoutine = true;
    }
}

void OfficeProcess::stop()
{
    if (d->pid <= 0 && !d->connection) {
        d->folder.reset();
        return;
    }
    if (d->connection && !d->reaped()) {
        try {
            d->deadline = nowMs() + qint64(kStopSeconds) * 1000;
            d->connection->desktop->terminate();
        } catch (const css::uno::Exception&) {
            // A terminating office drops its end of the pipe during the call.
        }
        d->deadline = 0;
    }
    d->dropConnection();
    for (int i = 0; i < kStopSeconds * 10 && !d->reaped(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    d->endGroup();
    d->folder.reset();
}

qint64 OfficeProcess::processGroup() const { return d->group.load(); }
int OfficeProcess::startCount() const { return d->starts; }
void OfficeProcess::setCallTimeout(int seconds) { d->timeoutSeconds = std::max(1, seconds); }
int OfficeProcess::callTimeout() const { return d->timeoutSeconds.load(); }
bool OfficeProcess::endedAsHung() const { return d->hung.load(); }

void StopOffice() { OfficeProcess::instance().stop(); }

namespace {
StartQuestion& startQuestion()
{
    static StartQuestion question;
    return question;
}
} // namespace

void SetStartQuestion(StartQuestion question) { startQuestion() = std::move(question); }
bool AskStartQuestion(const QString& text)
{
    const StartQuestion& q = startQuestion();
    return q && q(text);
}

namespace uno {

css::beans::PropertyValue prop(const char* name, const Any& value)
{
    css::beans::PropertyValue p;
    p.Name = ascii(name);
    p.Value = value;
    return p;
}

Sequence<css::beans::PropertyValue> props(std::initializer_list<css::beans::PropertyValue> list)
{
    return Sequence<css::beans::PropertyValue>(list.begin(), sal_Int32(list.size()));
}

namespace {
OfficeProcess::Private::Connection& liveConnection()
{
    auto& p = OfficeProcess::instance().internals();
    if (!p.connection) throw OfficeError(QStringLiteral("LibreOffice не запущено."));
    return *p.connection;
}
} // namespace

Reference<css::uno::XComponentContext> context() { return liveConnection().context; }
Reference<css::frame::XDesktop2> desktop() { return liveConnection().desktop; }
Reference<css::frame::XDispatchHelper> dispatchHelper() { return liveConnection().dispatcher; }

Reference<css::uno::XInterface> keptObject(const char* key, const std::function<Reference<css::uno::XInterface>()>& make)
{
    Reference<css::uno::XInterface>& kept = liveConnection().kept[key];
    if (!kept.is()) kept = make();
    return kept;
}

Reference<css::uno::XInterface> createService(const char* name)
{
    const Reference<css::uno::XComponentContext> ctx = context();
    return ctx->getServiceManager()->createInstanceWithContext(ascii(name), ctx);
}

OUString fileUrl(const QString& fileName)
{
    if (fileName.left(8).toLower() == QLatin1String("file:///")) return ou(fileName);
    OUString url;
    osl::FileBase::getFileURLFromSystemPath(ou(QFileInfo(fileName).absoluteFilePath()), url);
    return url;
}

Reference<css::lang::XComponent> loadHidden(const OUString& url, bool asTemplate)
{
    std::vector<css::beans::PropertyValue> args{
        prop("Hidden", Any(true)),
        // Templates come from the database: their macros and links are never run.
        prop("MacroExecutionMode", Any(css::document::MacroExecMode::NEVER_EXECUTE)),
        prop("UpdateDocMode", Any(css::document::UpdateDocMode::NO_UPDATE))};
    if (asTemplate) args.push_back(prop("AsTemplate", Any(true)));
    const Reference<css::frame::XComponentLoader> loader(desktop(), UNO_QUERY_THROW);
    return loader->loadComponentFromURL(url, ascii("_blank"), 0,
                                        Sequence<css::beans::PropertyValue>(args.data(), sal_Int32(args.size())));
}

void dispatch(const Reference<css::frame::XModel>& model, const char* command,
              const Sequence<css::beans::PropertyValue>& arguments)
{
    const Reference<css::frame::XDispatchProvider> frame(model->getCurrentController()->getFrame(), UNO_QUERY_THROW);
    dispatchHelper()->executeDispatch(frame, ascii(command), OUString(), 0, arguments);
}

CallScope::CallScope()
{
    auto& p = OfficeProcess::instance().internals();
    m_outer = p.depth++ == 0;
    if (m_outer) p.deadline = nowMs() + qint64(p.timeoutSeconds.load()) * 1000;
}

CallScope::~CallScope()
{
    auto& p = OfficeProcess::instance().internals();
    --p.depth;
    if (m_outer) p.deadline = 0;
}

bool officeLost()
{
    auto& p = OfficeProcess::instance().internals();
    if (p.hung.load()) return true;
    if (p.pid > 0 && ::waitpid(p.pid, nullptr, WNOHANG) != 0) return true;
    return p.pid > 0 && ::kill(p.pid, 0) != 0;
}

QString lostOfficeText()
{
    if (OfficeProcess::instance().endedAsHung())
        return QStringLiteral("LibreOffice перестав відповідати під час обробки документа і був зупинений. "
                              "Документ не створено; спробуйте ще раз.");
    return QStringLiteral("LibreOffice несподівано завершив роботу під час обробки документа. "
                          "Документ не створено; спробуйте ще раз: програму буде запущено знову.");
}

QString unreadableFileText(const QString& kind)
{
    return QStringLiteral("LibreOffice не може відкрити його як %1: файл пошкоджено, має інший формат або "
                          "недоступний для читання.")
        .arg(kind);
}

bool attempt(const std::function<void()>& work, QString* error)
{
    try {
        CallScope scope;
        work();
        return true;
    } catch (const css::lang::DisposedException&) {
        throw OfficeError(lostOfficeText());
    } catch (const css::uno::Exception& e) {
        if (officeLost()) throw OfficeError(lostOfficeText());
        if (error) *error = qs(e.Message);
        return false;
    }
}

void strict(const std::function<void()>& work)
{
    try {
        CallScope scope;
        work();
    } catch (const css::lang::DisposedException&) {
        throw OfficeError(lostOfficeText());
    } catch (const css::uno::Exception& e) {
        if (officeLost()) throw OfficeError(lostOfficeText());
        throw OfficeError(QStringLiteral("Помилка LibreOffice: ") + qs(e.Message));
    }
}

Any toAny(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) return Any();
    switch (value.typeId()) {
    case QMetaType::Bool: return Any(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar: return Any(sal_Int32(value.toInt()));
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return Any(sal_Int64(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float: return Any(value.toDouble());
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        Sequence<Any> seq(list.size());
        Any* out = seq.getArray();
        for (int i = 0; i < list.size(); ++i) out[i] = toAny(list[i]);
        return Any(seq);
    }
    default: return Any(ou(value.toString()));
    }
}

QVariant fromAny(const Any& value)
{
    switch (value.getValueTypeClass()) {
    case css::uno::TypeClass_VOID: return QVariant();
    case css::uno::TypeClass_BOOLEAN: return QVariant(*static_cast<const sal_Bool*>(value.getValue()) != 0);
    case css::uno::TypeClass_BYTE:
    case css::uno::TypeClass_SHORT:
    case css::uno::TypeClass_UNSIGNED_SHORT:
    case css::uno::TypeClass_LONG: {
        sal_Int32 v = 0;
        value >>= v;
        return QVariant(int(v));
    }
    case css::uno::TypeClass_UNSIGNED_LONG:
    case css::uno::TypeClass_HYPER:
    case css::uno::TypeClass_UNSIGNED_HYPER: {
        sal_Int64 v = 0;
        value >>= v;
        return QVariant(qlonglong(v));
    }
    case css::uno::TypeClass_FLOAT:
    case css::uno::TypeClass_DOUBLE: {
        double v = 0;
        value >>= v;
        return QVariant(v);
    }
    case css::uno::TypeClass_STRING: {
        OUString v;
        value >>= v;
        return QVariant(qs(v));
    }
    case css::uno::TypeClass_SEQUENCE: {
        Sequence<Any> seq;
        if (!(value >>= seq)) return QVariant();
        QVariantList list;
        for (const Any& a : seq) list.append(fromAny(a));
        return QVariant(list);
    }
    default: return QVariant();
    }
}

} // namespace uno

} // namespace office
