// The computer report: its page, escaped values, the office lines and the Windows rules
// of the platform.
#include "core/startup/SystemInfo.h"

#include <gtest/gtest.h>

using core::TPlatform;
using core::TscSystemInfo;

namespace {

// Replaces the search for an installed office suite by a fixed version for as long as the object
// lives. The probe is static, shared by every TscSystemInfo, so the destructor must clear it or
// the version would reach later tests.
struct OfficeProbe {
    // The lambda keeps its own copy of the version, because it is called long after the
    // constructor's argument is gone.
    explicit OfficeProbe(QString version) { TscSystemInfo::SetOfficeVersionProbe([version] { return version; }); }
    ~OfficeProbe() { TscSystemInfo::SetOfficeVersionProbe({}); }
};

TEST(ComputerReport, PageHoldsTheFourSectionsInOrder)
{
    const OfficeProbe probe(QStringLiteral("7.4.7.2"));
    TscSystemInfo info;
    info.Refresh();
    // Set after Refresh, so that the rows checked below hold these names whatever the refresh has
    // read from the machine.
    info.ComputerName = QStringLiteral("buh-1");
    info.UserName = QStringLiteral("oksana");
    QStringList list;
    info.WriteHtmlReport(list, QStringLiteral("Program: Ведарій Dizi 5.17 - 015\r\nReason: Запит"));
    // An ASSERT, because the reads of the first items below need a list that is not empty.
    ASSERT_GE(list.size(), 10);
    EXPECT_EQ(list.first(), QStringLiteral("<html><head><title>Computer report</title>"));
    // One item of the list may span several lines: the whole style block, with its CRLF breaks, is
    // the second item.
    EXPECT_EQ(list.at(1), QStringLiteral("   <style type=\"text/css\"><!--\r\n   TABLE {border: thin solid gray; padding: "
                                         "1px;}\r\n   TD, TH {font-size:12px; font-family:Verdana; border: thin solid "
                                         "silver;}\r\n   --></style>"));
    EXPECT_EQ(list.last(), QStringLiteral("</body></html>"));
    const QString page = list.join(u'\n');
    int at = 0;
    for (const char* heading : {"<h2>- Computer -</h2>", "<h2>- System -</h2>", "<h2>- Programs -</h2>", "<h2>- Notes -</h2>"}) {
        const int next = page.indexOf(QString::fromLatin1(heading), at);
        // Each search starts at the previous heading, so a heading out of order is not found. A
        // missing one gives -1, and a search from -1 begins at the last character, so the headings
        // after it fail as well.
        EXPECT_GT(next, at) << heading;
        at = next;
    }
    EXPECT_TRUE(list.contains(QStringLiteral("<tr><td width=\"30%\">Computer Name</td><td width=\"70%\">buh-1</td></tr>")));
    EXPECT_TRUE(list.contains(QStringLiteral("<tr><td width=\"30%\">User Name</td><td width=\"70%\">oksana</td></tr>")));
    EXPECT_TRUE(list.contains(QStringLiteral("<tr><td width=\"30%\">Office Version</td><td width=\"70%\">LibreOffice "
                                             "7.4.7.2</td></tr>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<strong>Open Office</strong><br/>")));
    // The details carry the bare version from the probe, while the version row above puts
    // LibreOffice before it.
    EXPECT_TRUE(page.contains(QStringLiteral("Open Office  - 7.4.7.2; ")));
    EXPECT_TRUE(page.contains(QStringLiteral(">Qt Version</td>")));
    // The heading's line break is kept as one.
    EXPECT_TRUE(page.contains(QStringLiteral(">Program: Ведарій Dizi 5.17 - 015<br/>\r\nReason: Запит</td>")));
}

// Puts markup into every source the test controls: the probe, the public fields and the heading
// passed in. Refresh is not called, so the assigned values stay.
TEST(ComputerReport, EveryValueIsEscaped)
{
    const OfficeProbe probe(QStringLiteral("<b>7</b>"));
    TscSystemInfo info;
    info.ComputerName = QStringLiteral("<script>alert(1)</script>");
    info.UserName = QStringLiteral("a&b \"c\"");
    info.OperatingSystem.Description = QStringLiteral("<i>os</i>");
    QStringList list;
    info.WriteHtmlReport(list, QStringLiteral("Reason: <script>x()</script> & 'q'"));
    const QString page = list.join(u'\n');
    EXPECT_FALSE(page.contains(QStringLiteral("<script>")));
    // The tag is searched together with the start of the value, so the page's own markup cannot
    // match by chance.
    EXPECT_FALSE(page.contains(QStringLiteral("<b>7")));
    EXPECT_FALSE(page.contains(QStringLiteral("<i>os")));
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")));
    // Each character is escaped once: the ampersand gives &amp; and is not escaped a second time.
    EXPECT_TRUE(page.contains(QStringLiteral("a&amp;b &quot;c&quot;")));
    // Single quotes stay as they are, unlike double quotes.
    EXPECT_TRUE(page.contains(QStringLiteral("Reason: &lt;script&gt;x()&lt;/script&gt; &amp; 'q'")));
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;b&gt;7&lt;/b&gt;")));
}

TEST(ComputerReport, WithoutAnOfficeSuiteTheDetailsCellIsEmpty)
{
    // The braces matter: with round brackets this line would declare a function and install no
    // probe.
    const OfficeProbe probe{QString()};
    TscSystemInfo info;
    EXPECT_EQ(info.OfficeDetails(), QString());
    QStringList list;
    info.WriteHtmlReport(list, QString());
    // Without a suite the rows are still written, with empty second cells.
    EXPECT_TRUE(list.contains(QStringLiteral("<tr><td width=\"30%\">Office Details</td><td width=\"70%\"></td></tr>")));
    EXPECT_TRUE(list.contains(QStringLiteral("<tr><td width=\"30%\">Office Version</td><td width=\"70%\"></td></tr>")));
    // An empty version is looked for again on the next read.
    const OfficeProbe later(QStringLiteral("24.2"));
    EXPECT_EQ(info.AppVersion.OfficeVersion(), QStringLiteral("LibreOffice 24.2"));
}

// Classify is given the numbers directly, so the whole table can be checked on any machine. The
// service pack text matters for Windows 95 and 98, where B, with or without blanks around it,
// selects the second edition; for XP it changes nothing.
TEST(ComputerReport, WindowsVersionsByTheirNumbers)
{
    const struct {
        int id, major, minor;
        const char* csd;
        TPlatform platform;
        const char* description;
    } cases[] = {
        {0, 3, 1, "", TPlatform::pfWin32, "Win32"},
        {1, 4, 0, "", TPlatform::pfWin95, "Windows 95"},
        {1, 4, 0, " B ", TPlatform::pfWin95OSR2, "Windows 95 OSR2"},
        {1, 4, 10, "", TPlatform::pfWin98, "Windows 98"},
        {1, 4, 10, "B", TPlatform::pfWin98SE, "Windows 98 SE"},
        {1, 4, 90, "", TPlatform::pfWinME, "Windows ME"},
        {2, 3, 51, "", TPlatform::pfWinNT35, "Windows NT 3.5"},
        {2, 4, 0, "", TPlatform::pfWinNT4, "Windows NT 4.0"},
        {2, 5, 0, "", TPlatform::pfWin2000, "Windows 2000"},
        {2, 5, 1, "Service Pack 3", TPlatform::pfWinXP, "Windows XP"},
        {2, 5, 2, "", TPlatform::pfWinServer2003, "Windows Server 2003"},
        {2, 6, 0, "", TPlatform::pfWinVista, "Windows Vista"},
        {2, 6, 1, "", TPlatform::pfUnknown, ""},  // newer than the list
        {3, 10, 0, "", TPlatform::pfUnknown, ""},
    };
    for (const auto& c : cases) {
        // Both outputs start with wrong or stale contents, so a row for which Classify set nothing
        // would show. The unknown rows must be reset to pfUnknown and an empty text.
        TPlatform platform = TPlatform::pfWinXP;
        QString description = QStringLiteral("stale");
        core::TscOperatingSystem::Classify(c.id, c.major, c.minor, QString::fromLatin1(c.csd), platform, description);
        EXPECT_EQ(platform, c.platform) << c.id << " " << c.major << "." << c.minor;
        EXPECT_EQ(description, QString::fromLatin1(c.description)) << c.id << " " << c.major << "." << c.minor;
    }
}

} // namespace
