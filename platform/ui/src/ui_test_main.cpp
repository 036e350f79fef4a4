// The ui layer's tests: Qt's widgets on the offscreen platform unless told otherwise.
#include <gtest/gtest.h>

#include <QApplication>

#include "GridTesting.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    InstallModelTesterHandler();
    return RUN_ALL_TESTS();
}
