// Test code shared by the ui layer's tests and the window's: what a grid shows.
#pragma once

#include <QAbstractItemModel>
#include <QByteArray>
#include <QtGlobal>
#include <string>
#include <vector>

#include "ui/DBGrids.h"

// The cell texts of column 0, space-separated.
inline std::string Keys(TDBGrid* grid) {
    QAbstractItemModel* m = grid->TEST_Model();
    std::string out;
    for (int r = 0; r < m->rowCount(); ++r) {
        if (r) out += ' ';
        out += m->index(r, 0).data().toString().toStdString();
    }
    return out;
}

// Item-model tester complaints (Qt's "qt.modeltest" messages), collected
// once InstallModelTesterHandler ran, since the last TakeModelTesterFailures.
namespace grid_testing {
inline std::vector<std::string> modelFailures;
inline QtMessageHandler previousHandler = nullptr;
inline void Handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category && QByteArray(context.category) == "qt.modeltest") modelFailures.push_back(message.toStdString());
    if (previousHandler) previousHandler(type, context, message);
}
}  // namespace grid_testing

inline void InstallModelTesterHandler() { grid_testing::previousHandler = qInstallMessageHandler(grid_testing::Handler); }

inline std::vector<std::string> TakeModelTesterFailures() {
    std::vector<std::string> out;
    out.swap(grid_testing::modelFailures);
    return out;
}
