#pragma once
// A stand-in for xdg-email first on PATH: it writes every argument it is given, one a
// line, says what it is told to on its error output, and ends with the exit code asked
// for. PATH is restored when it goes.
#include "support/TempDir.h"
#include <QByteArray>
#include <QFile>
#include <QStringList>

namespace testsupport {

class RecordingMailProgram {
public:
    explicit RecordingMailProgram(int exitCode = 0, const QByteArray& saying = QByteArray())
        : m_oldPath(qgetenv("PATH"))
    {
        QFile said(m_dir.path() + QStringLiteral("/said"));
        said.open(QIODevice::WriteOnly);
        said.write(saying);
        said.close();
        const QString script = m_dir.path() + QStringLiteral("/xdg-email");
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        // Every argument ends in a zero byte (arguments may hold line breaks); each call
        // ends in an empty argument, so several hand-overs read apart.
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\" >> '%1/args'; done\n"
                               "printf '\\0' >> '%1/args'\ncat '%1/said' >&2\nexit %2\n")
                    .arg(m_dir.path())
                    .arg(exitCode)
                    .toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_oldPath);
    }
    ~RecordingMailProgram() { qputenv("PATH", m_oldPath); }
    RecordingMailProgram(const RecordingMailProgram&) = delete;
    RecordingMailProgram& operator=(const RecordingMailProgram&) = delete;

    // The arguments of every call, one call after another (without the end markers).
    QStringList args() const
    {
        QStringList out;
        for (const QStringList& call : calls()) out << call;
        return out;
    }
    // The arguments of each call.
    QList<QStringList> calls() const
    {
        QFile f(m_dir.path() + QStringLiteral("/args"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        QList<QStringList> out{{}};
        const QList<QByteArray> parts = f.readAll().split('\0');
        // The last part follows the last zero byte: nothing.
        for (int i = 0; i + 1 < parts.size(); ++i) {
            if (parts[i].isEmpty()) out << QStringList();
            else out.last() << QString::fromUtf8(parts[i]);
        }
        out.removeLast();
        return out;
    }

private:
    testsupport::TempDir m_dir;
    QByteArray m_oldPath;
};

} // namespace testsupport
