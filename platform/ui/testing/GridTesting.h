// Test code shared by the ui layer's tests, the window's and the benchmarks:
// the grid's testing peer, and what a grid shows.
#pragma once

#include <QAbstractItemModel>
#include <QByteArray>
#include <QtGlobal>
#include <string>
#include <vector>

#include "ui/DBGrids.h"

// The grid's Qt parts, which programs never reach; its friend.
struct GridTesting {
    static QTableView* View(const TDBGrid* grid) { return grid->View(); }
    // The model behind the view: one row per display row, one column per field.
    static QAbstractItemModel* Model(const TDBGrid* grid) { return grid->Model(); }
    // The open cell editor, or null.
    static QLineEdit* InplaceEditor(const TDBGrid* grid) { return grid->InplaceEditor(); }

    // Header data roles of the model's indicator column (the model's own,
    // which the ui layer's test checks): true on a row whose change the last
    // apply refused, or did not reach because of its error limit; both marks
    // are drawn, not text.
    static constexpr int RefusedRole = Qt::UserRole + 1;
    static constexpr int NotReachedRole = Qt::UserRole + 2;
};

// The cell texts of column 0, space-separated.
inline std::string Keys(TDBGrid* grid) {
    QAbstractItemModel* m = GridTesting::Model(grid);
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
