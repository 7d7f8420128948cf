// The main of every test binary: a Qt application (offscreen in CTest) and GoogleTest.
#include "platform/ProcessSetup.h"
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    platform::PrepareProcessEnvironment();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
