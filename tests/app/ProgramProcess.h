#pragma once
// The real program as the tests of this folder start it, in a computer of its own.
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

namespace testsupport {

// What the program started by a test gets: the test's common and configuration folders,
// a home and a private runtime folder under penv's root (both made here), no documents
// folder of the desktop's, the engine's lock folder shared. The platform is the caller's.
struct ProgramProcess {
    explicit ProgramProcess(const ProgramEnvironment& penv)
        : common(qEnvironmentVariable("VEDARII_COMMON_DIR")),
          config(qEnvironmentVariable("VEDARII_CONFIG_DIR")),
          home(penv.root() + QStringLiteral("/home")),
          runtime(penv.root() + QStringLiteral("/run")),
          env(QProcessEnvironment::systemEnvironment())
    {
        QDir().mkpath(home);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("VEDARII_COMMON_DIR"), common);
        env.insert(QStringLiteral("VEDARII_CONFIG_DIR"), config);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
        shareEngineLockFolder(env);
    }

    QString common;
    QString config;
    QString home;
    QString runtime;
    QProcessEnvironment env;
};

} // namespace testsupport
