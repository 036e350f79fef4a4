// Entry of the window tests: one QApplication on the offscreen platform for
// every test, and a message handler that turns the item-model tester's
// complaints into test failures.
#include <gtest/gtest.h>

#include <QApplication>

#include "Driver.h"
#include "ui/Forms.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    InstallModelTesterHandler();
    Application->Initialize();
    return RUN_ALL_TESTS();
}
