#pragma once
// The computer without an office program while it lives: the running office is ended and
// none is found again on the PATH.
#include "platform/office/OfficeProcess.h"
#include "support/TempDir.h"

#include <QFile>

namespace testsupport {

class NoOfficeScope {
public:
    NoOfficeScope() : m_path(qgetenv("PATH"))
    {
        office::OfficeProcess::instance().stop();
        qputenv("PATH", QFile::encodeName(m_empty.path()));
    }
    ~NoOfficeScope() { qputenv("PATH", m_path); }
    NoOfficeScope(const NoOfficeScope&) = delete;
    NoOfficeScope& operator=(const NoOfficeScope&) = delete;

private:
    QByteArray m_path;
    testsupport::TempDir m_empty;
};

} // namespace testsupport
