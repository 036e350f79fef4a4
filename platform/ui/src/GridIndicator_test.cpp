// The indicator column counts the grid model's rows itself: whatever rows
// come or go, and wherever, it has as many sections as the model has rows,
// and its own model (which passes on the header data) tells it of none.
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <functional>

#include "GridIndicator.h"
#include "GridModel.h"

TEST(IndicatorHeader, HasTheModelsRowsWithoutBeingToldOfThem) {
    QStandardItemModel source(5, 1);
    IndicatorHeader header(nullptr);
    header.setModel(&source);
    ASSERT_NE(header.model(), &source);
    EXPECT_EQ(header.count(), 5);

    int told = 0;  // rows in or out that the header's own model signalled
    QObject::connect(header.model(), &QAbstractItemModel::rowsInserted, [&] { ++told; });
    QObject::connect(header.model(), &QAbstractItemModel::rowsRemoved, [&] { ++told; });
    struct Step {
        const char* what;
        std::function<void()> act;
        int rows;
    };
    const Step steps[] = {
        {"three inserted in the middle", [&] { source.insertRows(2, 3); }, 8},
        {"four removed at the top", [&] { source.removeRows(0, 4); }, 4},
        {"one removed in the middle", [&] { source.removeRows(1, 1); }, 3},
        {"two appended", [&] { source.insertRows(3, 2); }, 5},
        {"all removed", [&] { source.removeRows(0, 5); }, 0},
        {"one inserted into none", [&] { source.insertRows(0, 1); }, 1},
        {"reset to six",
         [&] {
             source.clear();
             source.setColumnCount(1);
             source.setRowCount(6);
         },
         6},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(header.count(), s.rows);
        EXPECT_EQ(header.model()->rowCount(), s.rows);
    }
    EXPECT_EQ(told, 0);

    // The header data it paints from is the grid model's, the marks' roles too.
    source.setHeaderData(2, Qt::Vertical, QStringLiteral("I"), Qt::DisplayRole);
    source.setHeaderData(3, Qt::Vertical, true, GridModel::RefusedRole);
    EXPECT_EQ(header.model()->headerData(2, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("I"));
    EXPECT_TRUE(header.model()->headerData(3, Qt::Vertical, GridModel::RefusedRole).toBool());
    EXPECT_FALSE(header.model()->headerData(2, Qt::Vertical, GridModel::RefusedRole).toBool());

    // The view's selection, over the grid model, is not the header's.
    QItemSelectionModel viewSelection(&source);
    header.setSelectionModel(&viewSelection);
    EXPECT_NE(header.selectionModel(), &viewSelection);
    EXPECT_EQ(header.selectionModel()->model(), header.model());

    header.setModel(nullptr);
    EXPECT_EQ(header.count(), 0);
    source.insertRows(0, 2);
    EXPECT_EQ(header.count(), 0) << "let go of the grid model";
}
