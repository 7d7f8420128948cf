#pragma once
// For the scope of a test the user's home is a fresh folder of the test's own, with a
// settings folder that names no special folders: only the folders the test makes there
// (a "Desktop", a "Documents") exist, as in a home where the user never made a desktop.
#include "support/TempDir.h"
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>

namespace testsupport {

class HomeScope {
public:
    explicit HomeScope(const QStringList& folders = {})
        : m_home(qgetenv("HOME")), m_config(qgetenv("XDG_CONFIG_HOME")),
          m_hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        QDir().mkpath(m_dir.filePath(QStringLiteral(".config")));
        for (const QString& folder : folders) QDir(m_dir.path()).mkpath(folder);
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral(".config"))));
    }
    ~HomeScope()
    {
        qputenv("HOME", m_home);
        if (m_hadConfig) qputenv("XDG_CONFIG_HOME", m_config);
        else qunsetenv("XDG_CONFIG_HOME");
    }
    HomeScope(const HomeScope&) = delete;
    HomeScope& operator=(const HomeScope&) = delete;

    // The home folder, absolute, without a trailing "/".
    QString path() const { return QDir(m_dir.path()).absolutePath(); }
    QString filePath(const QString& name) const { return QDir(path()).filePath(name); }

private:
    testsupport::TempDir m_dir;
    QByteArray m_home;
    QByteArray m_config;
    bool m_hadConfig;
};

} // namespace testsupport
