// The main of every test binary: a Qt application (offscreen in CTest) and GoogleTest.
#include "platform/ProcessSetup.h"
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
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
