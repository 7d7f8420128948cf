#include "support/TestOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testsupport {

QString KeepTestOutput(const QString& file, const QString& name)
{
    const QString folder = qEnvironmentVariable("VEDARII_TEST_OUTPUT");
    if (folder.isEmpty() || !QFile::exists(file)) return QString();
    QDir().mkpath(folder);
    const QString copy = QDir(folder).filePath(name);
    // A name may keep the copies of one test in a folder of their own.
    QDir().mkpath(QFileInfo(copy).absolutePath());
    QFile::remove(copy);
    return QFile::copy(file, copy) ? copy : QString();
}

} // namespace testsupport
