#pragma once
// Files the program made for other programs, kept for a look after the run: copied under a
// descriptive name into the folder named by VEDARII_TEST_OUTPUT when it is set.
#include <QString>

namespace testsupport {

// Copies file as name ("folder/file" keeps it in a folder of its own) into the output folder
// (replacing an earlier copy); nothing when the variable is not set. The copy's path, or empty.
QString KeepTestOutput(const QString& file, const QString& name);

} // namespace testsupport
