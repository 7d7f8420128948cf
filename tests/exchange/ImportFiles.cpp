/*
 * Has a Python script, run as a child process, write the file at the given path.
 */
#include "ImportFiles.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace testsupport {

void MakeImportFixture(const char* kind, const QString& path)
{
    // Debian's interpreter: the one python3-xlwt and python3-dbf are installed for.
    const QString system = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    QProcess p;
    // Falls back to whichever python3 PATH gives when /usr/bin has none.
    p.start(system.isEmpty() ? QStringLiteral("python3") : system,
            {QStringLiteral(VEDARII_SOURCE_DIR "/tests/exchange/import_fixtures.py"), QString::fromLatin1(kind), path});
    // The script gets 60 seconds; a fatal failure here leaves only this helper.
    ASSERT_TRUE(p.waitForFinished(60000)) << kind;
    ASSERT_EQ(p.exitCode(), 0) << kind << ": " << p.readAllStandardError().toStdString();
}

} // namespace testsupport
