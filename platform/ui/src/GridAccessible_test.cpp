// Assistive technology reads the grid's view as a table: the titles, each
// row's indicator and cells by their numbers and by row and column, the
// current cell as the focus, the selection, and what is at a point on
// screen; what it reads follows rows coming and going, and the number the
// view's events give a cell is that cell's among the table's children.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "GridAccessible.h"
#include "GridIndicator.h"
#include "GridTesting.h"
#include "GridView.h"
#include "TestTables.h"
#include "ui/DBGrids.h"
#include "ui/Forms.h"

namespace {

void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// A grid over `data` in a host window, shown.
struct Host {
    explicit Host(TDataSet* data) : form(nullptr, "TGridHost") {
        form.SetBounds(0, 0, 340, 220);
        auto* source = new TDataSource(&form);
        grid = new TDBGrid(&form);
        grid->SetName("Grid");
        source->SetDataSet(data);
        grid->SetDataSource(source);
        grid->SetParentWidget(form.Window());
        grid->SetBounds(8, 8, 280, 150);
        form.Show();
        view = dynamic_cast<GridView*>(GridTesting::View(grid));
    }
    ~Host() { grid->SetDataSource(nullptr); }
    QAccessibleInterface* Table() const { return QAccessible::queryAccessibleInterface(view); }
    // On screen, with the keyboard on the view: its table, or null.
    QAccessibleTableInterface* FocusedTable() {
        if (!QTest::qWaitForWindowExposed(form.Window())) return nullptr;
        view->setFocus();
        Settle();
        QAccessibleInterface* table = Table();
        return table ? table->tableInterface() : nullptr;
    }

    TForm form;
    TDBGrid* grid = nullptr;
    GridView* view = nullptr;
};

// A host over computed rows of its own, open.
struct ComputedHost {
    ComputedHost(int rows, int columns) : data(new TComputedDataSet(&owner, rows, columns)), host(data) {
        data->Open();
    }
    TForm owner{nullptr, "TOwner"};
    TComputedDataSet* data;
    Host host;
};

QString Name(QAccessibleInterface* a) { return a ? a->text(QAccessible::Name) : QStringLiteral("(none)"); }

}  // namespace

TEST(GridAccessible, ChildrenAreTheTitlesThenEachRowsIndicatorAndCells) {
    ComputedHost computed(4, 3);
    Host& h = computed.host;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.form.Window()));
    Settle();
    QAccessibleInterface* table = h.Table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->role(), QAccessible::Table);
    QAccessibleTableInterface* t = table->tableInterface();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->rowCount(), 4);
    ASSERT_EQ(t->columnCount(), 3);
    ASSERT_EQ(table->childCount(), 5 * 4);
    QAbstractItemModel* m = h.view->model();
    for (int i = 0; i < table->childCount(); ++i) {
        QAccessibleInterface* child = table->child(i);
        ASSERT_NE(child, nullptr) << i;
        EXPECT_EQ(table->child(i), child) << "asked again, the same child";
        EXPECT_EQ(table->indexOfChild(child), i);
        EXPECT_EQ(child->parent(), table);
        const int row = i / 4 - 1, column = i % 4 - 1;
        if (row < 0 && column < 0) {
            EXPECT_EQ(child->role(), QAccessible::Pane) << "the corner";
        } else if (row < 0) {
            EXPECT_EQ(child->role(), QAccessible::ColumnHeader);
            EXPECT_EQ(Name(child), m->headerData(column, Qt::Horizontal).toString());
            EXPECT_EQ(Name(child), t->columnDescription(column));
        } else if (column < 0) {
            EXPECT_EQ(child->role(), QAccessible::RowHeader);
            EXPECT_EQ(Name(child), m->headerData(row, Qt::Vertical, Qt::AccessibleTextRole).toString());
            EXPECT_EQ(child->text(QAccessible::Description),
                      m->headerData(row, Qt::Vertical, Qt::AccessibleDescriptionRole).toString());
        } else {
            EXPECT_EQ(child->role(), QAccessible::Cell);
            EXPECT_EQ(child, t->cellAt(row, column));
            EXPECT_EQ(Name(child), QString::number(row * 10 + column));
            EXPECT_EQ(child->text(QAccessible::Description),
                      m->index(row, column).data(Qt::AccessibleDescriptionRole).toString());
            QAccessibleTableCellInterface* cell = child->tableCellInterface();
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->rowIndex(), row);
            EXPECT_EQ(cell->columnIndex(), column);
            ASSERT_EQ(cell->rowHeaderCells().size(), 1);
            EXPECT_EQ(cell->rowHeaderCells()[0], table->child((row + 1) * 4));
            ASSERT_EQ(cell->columnHeaderCells().size(), 1);
            EXPECT_EQ(cell->columnHeaderCells()[0], table->child(column + 1));
            // Where it is on screen, and what is there.
            const QRect shown = h.view->visualRect(m->index(row, column));
            EXPECT_EQ(child->rect(), shown.translated(h.view->viewport()->mapToGlobal(QPoint(0, 0))));
            EXPECT_EQ(table->childAt(child->rect().center().x(), child->rect().center().y()), child);
        }
    }
    EXPECT_EQ(t->cellAt(4, 0), nullptr);
    EXPECT_EQ(t->cellAt(0, 3), nullptr);
    EXPECT_EQ(table->child(table->childCount()), nullptr);
    // A point on the indicator column, and one on the titles.
    QAccessibleInterface* indicator = table->child(2 * 4);
    EXPECT_EQ(table->childAt(indicator->rect().center().x(), indicator->rect().center().y()), indicator);
    QAccessibleInterface* title = table->child(2);
    EXPECT_EQ(table->childAt(title->rect().center().x(), title->rect().center().y()), title);
}

TEST(GridAccessible, TheCurrentCellIsTheFocusAndTheSelectionAndSelectingARowMovesThere) {
    ComputedHost computed(6, 2);
    Host& h = computed.host;
    TComputedDataSet* data = computed.data;
    QAccessibleTableInterface* t = h.FocusedTable();
    ASSERT_NE(t, nullptr);
    QAccessibleInterface* table = h.Table();
    data->SetRecNo(3);
    Settle();
    QAccessibleInterface* current = t->cellAt(2, 0);
    EXPECT_EQ(table->focusChild(), current);
    EXPECT_TRUE(current->state().focused);
    EXPECT_TRUE(current->state().selected);
    EXPECT_FALSE(t->cellAt(1, 0)->state().selected);
    ASSERT_EQ(t->selectedCellCount(), 1);
    EXPECT_EQ(t->selectedCells().value(0), current);
    EXPECT_FALSE(t->isRowSelected(2)) << "one cell of two columns is not the row";

    EXPECT_TRUE(t->selectRow(4));
    Settle();
    EXPECT_EQ(data->RecNo(), 5) << "the dataset follows";
    EXPECT_EQ(table->focusChild(), t->cellAt(4, 0));
    EXPECT_FALSE(t->unselectRow(4)) << "the current cell stays selected";
    EXPECT_FALSE(t->selectColumn(1));
    EXPECT_FALSE(t->selectRow(6));

    // Focusing a cell through its action moves there too.
    QAccessibleActionInterface* action = t->cellAt(1, 1)->actionInterface();
    ASSERT_NE(action, nullptr);
    action->doAction(QAccessibleActionInterface::setFocusAction());
    Settle();
    EXPECT_EQ(h.view->currentIndex(), h.view->model()->index(1, 1));
    EXPECT_EQ(data->RecNo(), 2);
}

TEST(GridAccessible, WhatItReadsFollowsTheRowsAndTheViewsEventsNumberCellsAsItDoes) {
    KeyTable k({5, 6, 7});
    Host h(k.ds);
    QAccessibleTableInterface* t = h.FocusedTable();
    ASSERT_NE(t, nullptr);
    QAccessibleInterface* table = h.Table();
    EXPECT_EQ(Name(t->cellAt(1, 0)), "6");
    EXPECT_EQ(Name(table->child(2 * 2)), "Row 2");

    // A row inserted before it: the same numbers now read the rows below.
    k.ds->First();
    k.ds->Insert();
    k.ds->Fields[0]->SetAsInteger(4);
    k.ds->Post();
    Settle();
    ASSERT_EQ(t->rowCount(), 4);
    std::string keys;
    for (int r = 0; r < 4; ++r) keys += (r ? " " : "") + Name(t->cellAt(r, 0)).toStdString();
    EXPECT_EQ(keys, Keys(h.grid));
    // The edited row's indicator says so, to a screen reader as in its tooltip.
    EXPECT_EQ(table->child(1 * 2)->text(QAccessible::Description),
              h.view->model()->headerData(0, Qt::Vertical, Qt::AccessibleDescriptionRole).toString());
    EXPECT_FALSE(table->child(1 * 2)->text(QAccessible::Description).isEmpty());

    // The events the view sends name a cell by this number (the offscreen
    // platform has no accessibility bridge to receive them here).
    QTest::keyClick(h.view, Qt::Key_Down);
    Settle();
    const QModelIndex cur = h.view->currentIndex();
    ASSERT_EQ(cur.row(), k.ds->RecNo() - 1);
    EXPECT_EQ(table->child(GridAccessibleChild(cur)), t->cellAt(cur.row(), 0));
    EXPECT_EQ(GridAccessibleChild(cur), table->indexOfChild(t->cellAt(cur.row(), 0)));
}

namespace {
// The data changes the view tells assistive technology: rows, then columns.
std::vector<std::array<int, 4>> dataChangesTold;
void KeepDataChanges(QAccessibleEvent* event) {
    if (event->type() != QAccessible::TableModelChanged) return;
    const auto* e = static_cast<QAccessibleTableModelChangeEvent*>(event);
    if (e->modelChangeType() == QAccessibleTableModelChangeEvent::DataChanged)
        dataChangesTold.push_back({e->firstRow(), e->lastRow(), e->firstColumn(), e->lastColumn()});
}
}  // namespace

// A change of rows, on screen or not, is told whole to assistive technology
// (the view repaints only the rows on screen).
TEST(GridAccessible, AChangeOfRowsIsToldWholeWhereverTheyAre) {
    ComputedHost computed(1000, 2);
    Host& h = computed.host;
    ASSERT_NE(h.FocusedTable(), nullptr);
    QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(KeepDataChanges);
    if (qEnvironmentVariableIsSet("KT_A11Y_REQUIRED")) {
        ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000));
    } else if (!QAccessible::isActive()) {
        QAccessible::installUpdateHandler(before);
        GTEST_SKIP() << "accessibility is not active here (ui_test_with_accessibility_active runs it where it is)";
    }
    QAbstractItemModel* m = h.view->model();
    const int shown = h.view->PageRows();
    const std::array<int, 4> cases[] = {{0, 999, 0, 1}, {shown + 5, 999, 0, 1}, {1, shown + 5, 1, 1}, {0, 1, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("rows " + std::to_string(c[0]) + " to " + std::to_string(c[1]));
        dataChangesTold.clear();
        emit m->dataChanged(m->index(c[0], c[2]), m->index(c[1], c[3]));
        EXPECT_NE(std::find(dataChangesTold.begin(), dataChangesTold.end(), c), dataChangesTold.end())
            << dataChangesTold.size() << " told";
    }
    QAccessible::installUpdateHandler(before);
}
