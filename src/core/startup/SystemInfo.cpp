/*
 * Gathers facts about the computer, its user, the operating system and the office suite, and
 * writes them as an HTML page. The constructor detects the system, Refresh reads the rest into the
 * fields, and WriteHtmlReport formats what the fields hold, so a report without a Refresh before
 * it shows their initial values for the computer, user and clock. The suite's version is the
 * exception: the report asks for it itself when needed, through a replaceable probe or by running
 * the suite.
 */
#include "core/startup/SystemInfo.h"

#include "platform/office/OfficeProcess.h"
#include "platform/text/DecimalText.h"

#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QtGlobal>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace core {

namespace {

// One probe serves every TscSystemInfo object. As a local static it exists from the first call,
// whichever source file makes that call.
std::function<QString()>& sysinfoOfficeProbe()
{
    static std::function<QString()> probe;
    return probe;
}

// The suite's own answer to "--version": "LibreOffice 7.4.7.2 40(Build:2)" gives
// "7.4.7.2"; empty when it is not installed or does not answer in time.
QString sysinfoSuiteVersion()
{
    // A probe that is set replaces the search and the process altogether; its answer is taken as
    // it is, even when empty.
    if (const auto& probe = sysinfoOfficeProbe()) return probe();
    const QString program = office::FindOfficeInstallation().program;
    if (program.isEmpty()) return {};
    QProcess p;
    p.start(program, {QStringLiteral("--version")});
    // This blocks the calling thread for up to 15 seconds. It also returns false when the program
    // could not be started, so that case ends here too.
    if (!p.waitForFinished(15000)) {
        p.kill();
        // The killed process is given a second to end before the QProcess is destroyed.
        p.waitForFinished(1000);
        return {};
    }
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    // At least one dot is required, so a plain number such as the "40" of "40(Build:2)" cannot
    // match; the first dotted number in the output wins.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(\\d+(?:\\.\\d+)+)")).match(out);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The processor's clock from the kernel: the first "cpu MHz" line, else the highest
// frequency of processor 0; 0 when neither is there.
double sysinfoCpuMhz()
{
    QFile info(QStringLiteral("/proc/cpuinfo"));
    if (info.open(QIODevice::ReadOnly)) {
        // Files under /proc report a size of zero, so the text is read whole and then split rather
        // than read up to a known end.
        const QList<QByteArray> lines = info.readAll().split('\n');
        for (const QByteArray& line : lines) {
            if (!line.startsWith("cpu MHz")) continue;
            bool ok = false;
            // Without a colon indexOf gives -1, so mid(0) takes the whole line; that fails to
            // parse, and the search goes on with the next line.
            const double v = line.mid(line.indexOf(':') + 1).trimmed().toDouble(&ok);
            if (ok) return v;
        }
    }
    QFile max(QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"));
    if (max.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const double khz = max.readAll().trimmed().toDouble(&ok);
        // The kernel gives this value in kHz: 3600000 becomes 3600 MHz.
        if (ok) return khz / 1000;
    }
    return 0;
}

QString sysinfoUserName()
{
    // The account of the process's real user id comes first, and the USER variable serves only
    // when there is no entry for it. The entry lies in storage that a later getpwuid call may
    // overwrite, so the name is copied at once.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QString sysinfoQuoted(const QString& value) { return QLatin1Char('"') + value + QLatin1Char('"'); }

// The label is escaped here but the value goes in as it stands, so that a cell can hold markup;
// callers pass plain text through HtmlText first.
QString sysinfoRow(const QString& label, const QString& value)
{
    return QStringLiteral("<tr><td width=") + sysinfoQuoted(QStringLiteral("30%")) + QLatin1Char('>') + HtmlText(label) +
           QStringLiteral("</td><td width=") + sysinfoQuoted(QStringLiteral("70%")) + QLatin1Char('>') + value +
           QStringLiteral("</td></tr>");
}

} // namespace

QString HtmlText(const QString& text)
{
    // Escaping comes first, or the line breaks added below would be escaped too. The pair "\r\n"
    // is reduced before the lone "\r", otherwise one line end would become two breaks: "a\r\nb"
    // gives "a<br/>\r\nb".
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    escaped.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br/>\r\n"));
    return escaped;
}

// --- operating system ------------------------------------------------------------------

void TscOperatingSystem::Classify(int platformId, int major, int minor, const QString& csd, TPlatform& platform,
                                  QString& description)
{
    const QString sp = csd.trimmed();
    // A combination that no branch below names, such as platform 2 with version 6.1, keeps this
    // unknown platform and an empty description.
    platform = TPlatform::pfUnknown;
    description.clear();
    auto set = [&](TPlatform p, const char* d) {
        platform = p;
        description = QString::fromLatin1(d);
    };
    if (platformId == 0) {
        set(TPlatform::pfWin32, "Win32");
    } else if (platformId == 1 && major == 4) {
        // The trimmed service text tells the second editions apart: 4.10 with " B " gives Windows
        // 98 SE, and without it Windows 98.
        if (minor <= 9) sp == QLatin1String("B") ? set(TPlatform::pfWin95OSR2, "Windows 95 OSR2") : set(TPlatform::pfWin95, "Windows 95");
        else if (minor == 10) sp == QLatin1String("B") ? set(TPlatform::pfWin98SE, "Windows 98 SE") : set(TPlatform::pfWin98, "Windows 98");
        else set(TPlatform::pfWinME, "Windows ME");
    } else if (platformId == 2) {
        if (major == 3) set(TPlatform::pfWinNT35, "Windows NT 3.5");
        else if (major == 4) set(TPlatform::pfWinNT4, "Windows NT 4.0");
        else if (major == 5 && minor == 0) set(TPlatform::pfWin2000, "Windows 2000");
        else if (major == 5 && minor == 1) set(TPlatform::pfWinXP, "Windows XP");
        else if (major == 5 && minor == 2) set(TPlatform::pfWinServer2003, "Windows Server 2003");
        else if (major == 6 && minor == 0) set(TPlatform::pfWinVista, "Windows Vista");
    }
}

// All fields are reset first, so when uname fails the object holds its defaults and nothing from
// an earlier detection.
void TscOperatingSystem::Detect()
{
    *this = TscOperatingSystem();
    utsname u{};
    if (uname(&u) != 0) return;
    // "6.1.0-18-amd64": major, minor and the patch level as the build.
    const QStringList parts = QString::fromLocal8Bit(u.release).split(QRegularExpression(QStringLiteral("[.-]")));
    // value() gives an empty string past the end and toInt gives 0 for text that is no number, so
    // a short or unusual release still yields numbers: "6.8-rc1" becomes 6, 8 and 0.
    MajorVersion = parts.value(0).toInt();
    MinorVersion = parts.value(1).toInt();
    BuildNumber = parts.value(2).toInt();
    CSDVersion = QString::fromLocal8Bit(u.sysname) + QLatin1Char(' ') + QString::fromLocal8Bit(u.release) +
                 QLatin1Char(' ') + QString::fromLocal8Bit(u.version);
    Description = QSysInfo::prettyProductName();
    OSKernel = TOSKernel::okNTKern;
}

// --- application versions ----------------------------------------------------------------

QString TscAppVersions::OfficeVersion()
{
    // Only an answer that is not empty is kept. After a failure each call asks again, and may wait
    // for the suite again.
    if (m_office.isEmpty()) {
        const QString v = sysinfoSuiteVersion();
        if (!v.isEmpty()) m_office = QStringLiteral("LibreOffice ") + v;
    }
    return m_office;
}

QString TscAppVersions::DevEnvName() { return QStringLiteral("Qt"); }

QString TscAppVersions::DevEnvVersion()
{
    // qVersion() names the Qt library loaded at run time, which can differ from the one compiled
    // against.
    if (m_devEnv.isEmpty()) m_devEnv = QStringLiteral("Qt ") + QString::fromLatin1(qVersion());
    return m_devEnv;
}

// --- the report ------------------------------------------------------------------------------

TscSystemInfo::TscSystemInfo() { OperatingSystem.Detect(); }

// The probe applies to all objects, and an empty function brings back the suite's own answer. A
// version already kept by OfficeVersion is not dropped, so set the probe before the first call.
void TscSystemInfo::SetOfficeVersionProbe(std::function<QString()> probe) { sysinfoOfficeProbe() = std::move(probe); }

void TscSystemInfo::Refresh()
{
    ComputerName = QSysInfo::machineHostName();
    UserName = sysinfoUserName();
    CPUSpeed = sysinfoCpuMhz();
    // The results are dropped here: the calls fill the kept versions, so that the report need not
    // wait for a suite that has answered.
    AppVersion.OfficeVersion();
    AppVersion.DevEnvVersion();
}

QString TscSystemInfo::OfficeDetails()
{
    // Word and Excel are the office suite here; it stands on the suite's own lines.
    const QString version = sysinfoSuiteVersion();
    // The version is asked afresh rather than taken from the one OfficeVersion keeps, so each call
    // may start the suite again. The result is ready markup with its text already escaped.
    if (version.isEmpty()) return {};
    return QStringLiteral("<strong>Open Office</strong><br/>\r\n") + QStringLiteral("Open Office  - ") +
           HtmlText(version + QStringLiteral("; ") + QLocale().bcp47Name()) + QStringLiteral("<br/>\r\n");
}

// Lines are appended, so whatever the caller's list already holds stays in front of the page.
void TscSystemInfo::WriteHtmlReport(QStringList& list, const QString& additionalText)
{
    const QString table = QStringLiteral("<table width=") + sysinfoQuoted(QStringLiteral("600px")) + QLatin1Char('>');
    const QString end = QStringLiteral("</table>");
    list << QStringLiteral("<html><head><title>Computer report</title>");
    list << (QStringLiteral("   <style type=") + sysinfoQuoted(QStringLiteral("text/css")) + QStringLiteral("><!--\r\n") +
             QStringLiteral("   TABLE {border: thin solid gray; padding: 1px;}\r\n") +
             QStringLiteral("   TD, TH {font-size:12px; font-family:Verdana; border: thin solid silver;}\r\n") +
             QStringLiteral("   --></style>"));
    // The page is written in UTF-8; a browser must not guess.
    list << QStringLiteral("   <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    list << QStringLiteral("</head><body>");

    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    list << QStringLiteral("<h2>- Computer -</h2>") << table << sysinfoRow(QStringLiteral("Computer Name"), HtmlText(ComputerName))
         << sysinfoRow(QStringLiteral("User Name"), HtmlText(UserName))
         << sysinfoRow(QStringLiteral("CPU Speed"), HtmlText(platform::ShortestDecimalText(CPUSpeed, platform::SystemDecimalSeparator()))) << end;

    const TscOperatingSystem& os = OperatingSystem;
    list << QStringLiteral("<h2>- System -</h2>") << table << sysinfoRow(QStringLiteral("Description"), HtmlText(os.Description))
         << sysinfoRow(QStringLiteral("CSD Version"), HtmlText(os.CSDVersion))
         << sysinfoRow(QStringLiteral("Major Version"), QString::number(os.MajorVersion))
         << sysinfoRow(QStringLiteral("Minor Version"), QString::number(os.MinorVersion))
         << sysinfoRow(QStringLiteral("Build Number"), QString::number(os.BuildNumber))
         << sysinfoRow(QStringLiteral("PlatForm ID"), QString::number(os.PlatFormID)) << end;

    // OfficeDetails goes in without HtmlText because it returns markup; escaping it would show its
    // tags as text.
    list << QStringLiteral("<h2>- Programs -</h2>") << table
         << sysinfoRow(QStringLiteral("Office Version"), HtmlText(AppVersion.OfficeVersion()))
         << sysinfoRow(QStringLiteral("Office Details"), OfficeDetails())
         << sysinfoRow(TscAppVersions::DevEnvName() + QStringLiteral(" Version"), HtmlText(AppVersion.DevEnvVersion()))
         << end;

    list << QStringLiteral("<h2>- Notes -</h2>") << table
         << sysinfoRow(QStringLiteral("Additional Text"), HtmlText(additionalText)) << end;
    list << QStringLiteral("</body></html>");
}

} // namespace core
