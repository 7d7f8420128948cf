#pragma once
// An environment variable set (or removed) for the scope of a test, and put back as it was.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace testsupport {

class EnvScope {
public:
    EnvScope(const char* name, const QString& value, bool set = true)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        if (set) qputenv(name, QFile::encodeName(value));
        else qunsetenv(name);
    }
    ~EnvScope()
    {
        if (m_had) qputenv(m_name, m_old);
        else qunsetenv(m_name);
    }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace testsupport
