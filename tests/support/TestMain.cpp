// The main of every test binary: a Qt application (offscreen in CTest) and GoogleTest.
#include "platform/ProcessSetup.h"
#include "platform/office/OfficeProcess.h"
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    platform::PrepareProcessEnvironment();
    // A temporary folder of this binary's own: binaries run side by side, and the program
    // keeps its working copies (templates, printed files) under the temporary folder.
    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/vedarii-test-XXXXXX"));
    if (temp.isValid()) qputenv("TMPDIR", QFile::encodeName(temp.path()));
    // The office layer takes this folder for the office's own: the folders a test points
    // the temporary folder at for its own scope, and clears after it, are never the office's,
    // so one office serves the tests one after another.
    office::OfficeProcess::instance();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
