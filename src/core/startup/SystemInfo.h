#pragma once
// The computer report that goes with an error text or a letter to the maker: the
// computer's and user's names, the processor clock, the operating system, the office
// suite and the development kit, and a free text, written as an HTML page. Every value
// is escaped, so whatever a text holds shows as text.
#include <QString>
#include <QStringList>
#include <functional>

namespace core {

enum class TPlatform {
    pfUnknown, pfWin32, pfWin95, pfWin95OSR2, pfWin98, pfWin98SE, pfWinME, pfWinNT35, pfWinNT4, pfWin2000,
    pfWinXP, pfWinServer2003, pfWinVista
};
enum class TOSKernel { ok95Kern, okNTKern };

// The operating system: here the kernel's release gives the version numbers and the
// distribution's name the description; the Windows platforms stay unknown.
class TscOperatingSystem {
public:
    TscOperatingSystem() = default;
    // Fills the facts; a failure leaves zeros, empty texts and pfUnknown.
    void Detect();
    // The Windows rules: the platform and description of a version (platform id, major,
    // minor, service-pack text). Any other combination: pfUnknown and no description.
    static void Classify(int platformId, int major, int minor, const QString& csd, TPlatform& platform,
                         QString& description);

    TPlatform Platform = TPlatform::pfUnknown;
    int MajorVersion = 0;
    int MinorVersion = 0;
    int BuildNumber = 0;
    int PlatFormID = 0;
    QString CSDVersion;
    TOSKernel OSKernel = TOSKernel::okNTKern;
    QString Description;
};

// Office and development-kit versions, looked for on first read and kept once found.
class TscAppVersions {
public:
    QString OfficeVersion();
    QString DevEnvVersion();
    // The name of the development kit, the label of its row ("Qt" → "Qt Version").
    static QString DevEnvName();

private:
    QString m_office;
    QString m_devEnv;
};

class TscSystemInfo {
public:
    TscSystemInfo();

    // Names, processor clock and the application versions.
    void Refresh();
    // Appends the page, line by line. Values are escaped; line breaks of the additional
    // text become "<br/>".
    void WriteHtmlReport(QStringList& list, const QString& additionalText);
    // The lines of the office programs that can be started, with their headings; empty
    // when there is none.
    QString OfficeDetails();

    // Where the office suite's version comes from (a test sets it; empty restores the
    // suite's own answer).
    static void SetOfficeVersionProbe(std::function<QString()> probe);

    QString ComputerName;
    QString UserName;
    double CPUSpeed = 0;   // MHz
    TscOperatingSystem OperatingSystem;
    TscAppVersions AppVersion;
    bool AutoRefresh = false;
};

// Text as HTML shows it: the markup characters escaped, line breaks as "<br/>".
QString HtmlText(const QString& text);

} // namespace core
