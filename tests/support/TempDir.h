#pragma once
// A test's temporary folder that is there, or no test: a QTemporaryDir that could not be
// made has an empty path, and a path built on it ("" + "/work") names a folder at the root
// of the file system, which the code under test would then fill or empty. The test stops
// instead, with the reason (an exception, which GoogleTest reports as the test's failure,
// also from a fixture's constructor).
#include <QTemporaryDir>
#include <stdexcept>
#include <string>

namespace testsupport {

class TempDir : public QTemporaryDir {
public:
    TempDir() { requireMade(); }
    explicit TempDir(const QString& templatePath) : QTemporaryDir(templatePath) { requireMade(); }

private:
    void requireMade() const
    {
        if (!isValid())
            throw std::runtime_error("the test's temporary folder could not be made: " + errorString().toStdString());
    }
};

} // namespace testsupport
