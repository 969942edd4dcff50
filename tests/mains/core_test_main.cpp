// The main of the test programs below the windows: a Qt application without widgets on
// the offscreen platform (fonts and painting work without a display), in the C locale for
// numbers and times as both programs run, then GoogleTest.

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_TIME, "C");
    return RUN_ALL_TESTS();
}
