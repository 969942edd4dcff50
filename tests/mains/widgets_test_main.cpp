// The main of the window tests: a Qt application with widgets on the offscreen platform
// (fonts, painting and widgets work without a display), in the C locale for numbers and
// times as both programs run, then GoogleTest.

#include <QApplication>

#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_TIME, "C");
    return RUN_ALL_TESTS();
}
