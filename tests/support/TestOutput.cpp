#include "support/TestOutput.h"

#include <QDir>
#include <QFile>

namespace testsupport {

QString KeepTestOutput(const QString& file, const QString& name)
{
    const QString folder = qEnvironmentVariable("VEDARII_TEST_OUTPUT");
    if (folder.isEmpty() || !QFile::exists(file)) return QString();
    QDir().mkpath(folder);
    const QString copy = QDir(folder).filePath(name);
    QFile::remove(copy);
    return QFile::copy(file, copy) ? copy : QString();
}

} // namespace testsupport
