// The grid's view lays out, paints and hit-tests by arithmetic on its one
// row height and its top row: what it paints is what the area shows, its
// rectangles and hit test agree in both directions, it scrolls a row into
// view by each hint with the indicator column kept at the top row, and the
// arrows, Home and End move over the columns as they stand on screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <functional>

#include "GridTesting.h"
#include "GridIndicator.h"
#include "GridView.h"
#include "ui/DBGrids.h"
#include "ui/Forms.h"

namespace {

void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// A grid over a computed table of `rows` x `columns` in a host window.
struct Host {
    Host(int rows, int columns, int width = 241, int height = 121) : form(nullptr, "TGridHost") {
        form.SetBounds(0, 0, width + 60, height + 80);
        data = new TComputedDataSet(&form, rows, columns);
        auto* source = new TDataSource(&form);
        grid = new TDBGrid(&form);
        source->SetDataSet(data);
        grid->SetDataSource(source);
        grid->SetParentWidget(form.Window());
        grid->SetBounds(8, 8, width, height);
        data->Open();
        form.Show();
        view = dynamic_cast<GridView*>(GridTesting::View(grid));
    }
    ~Host() { grid->SetDataSource(nullptr); }
    QModelIndex At(int row, int column) const { return view->model()->index(row, column); }

    TForm form;
    TComputedDataSet* data = nullptr;
    TDBGrid* grid = nullptr;
    GridView* view = nullptr;
};

const char* Named(Qt::LayoutDirection direction) {
    return direction == Qt::LeftToRight ? "left to right" : "right to left";
}
// `h` laid out in `direction`, on screen.
bool ShownIn(Host& h, Qt::LayoutDirection direction) {
    h.view->setLayoutDirection(direction);
    return QTest::qWaitForWindowExposed(h.form.Window());
}

}  // namespace

TEST(GridView, PaintsTheRowsTheAreaShowsAndNoOthers) {
    Host h(1000000, 3);
    ASSERT_NE(h.view, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.form.Window()));
    Settle();
    QWidget* port = h.view->viewport();
    const int rowH = h.view->RowHeight();
    struct Case {
        const char* what;
        int top;     // the top row scrolled to (-1: the end)
        QRect area;  // in the viewport
    };
    const Case cases[] = {
        {"the whole viewport at the top", 0, port->rect()},
        {"the whole viewport in the middle", 500000, port->rect()},
        {"the whole viewport at the end", -1, port->rect()},
        {"a strip across the second row", 500000, QRect(0, rowH + 2, port->width(), 3)},
        {"a strip over two rows' line", 500000, QRect(0, 2 * rowH - 2, port->width(), 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QScrollBar* bar = h.view->verticalScrollBar();
        bar->setValue(c.top < 0 ? bar->maximum() : c.top);
        Settle();
        port->repaint(c.area);
        const auto [first, last] = h.view->LastPaintedRows();
        ASSERT_LE(first, last) << "nothing painted";
        // Each painted row shows in the area (its rectangle with the line
        // under it); the rows either side of them do not.
        const auto shows = [&](int row) {
            return row >= 0 && row < h.view->model()->rowCount() &&
                   h.view->visualRect(h.At(row, 0)).adjusted(0, 0, 0, 1).intersects(c.area);
        };
        for (int r = first; r <= last; ++r) EXPECT_TRUE(shows(r)) << "row " << r;
        EXPECT_FALSE(shows(first - 1));
        EXPECT_FALSE(shows(last + 1));
        EXPECT_LE(last - first + 1, port->height() / rowH + 1);
    }

    // Below the last row of a short table there is nothing to paint.
    Host few(3, 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(few.form.Window()));
    Settle();
    QWidget* p = few.view->viewport();
    const int below = few.view->visualRect(few.At(2, 0)).bottom() + 2;
    ASSERT_LT(below, p->height());
    p->repaint(QRect(0, below, p->width(), p->height() - below));
    EXPECT_GT(few.view->LastPaintedRows().first, few.view->LastPaintedRows().second);
}

TEST(GridView, RectanglesAndHitTestAgreeInBothDirections) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(Named(direction));
        Host h(50, 3, 280);
        ASSERT_TRUE(ShownIn(h, direction));
        h.view->verticalScrollBar()->setValue(7);
        Settle();
        const int top = h.view->TopRow(), fit = h.view->PageRows();
        ASSERT_EQ(top, 7);
        for (int r = top; r < top + fit; ++r) {
            for (int c = 0; c < 3; ++c) {
                const QRect cell = h.view->visualRect(h.At(r, c));
                ASSERT_TRUE(h.view->viewport()->rect().contains(cell)) << r << "," << c;
                // Its corners, and the grid lines under and beside it, are its own.
                for (const QPoint p :
                     {cell.topLeft(), cell.bottomRight(), cell.bottomRight() + QPoint(1, 1), cell.center()})
                    EXPECT_EQ(h.view->indexAt(p), h.At(r, c)) << r << "," << c << " at " << p.x() << "," << p.y();
            }
            // The columns stand in the layout's direction, side by side.
            const QRect first = h.view->visualRect(h.At(r, 0)), second = h.view->visualRect(h.At(r, 1));
            if (direction == Qt::LeftToRight) EXPECT_EQ(first.right() + 2, second.left());
            else EXPECT_EQ(second.right() + 2, first.left());
        }
        // Past the columns, above and below the rows: no cell.
        const QRect last = h.view->visualRect(h.At(top, 2));
        const int beyond = direction == Qt::LeftToRight ? last.right() + 3 : last.left() - 3;
        EXPECT_FALSE(h.view->indexAt(QPoint(beyond, last.center().y())).isValid());
        EXPECT_FALSE(h.view->indexAt(QPoint(last.center().x(), -1)).isValid());
        EXPECT_EQ(h.view->RowAtY(h.view->viewport()->height() - 1),
                  top + h.view->viewport()->height() / h.view->RowHeight());
    }
}

TEST(GridView, ScrollsARowIntoViewByEachHintWithTheIndicatorAtTheTopRow) {
    Host h(100, 3);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.form.Window()));
    Settle();
    QScrollBar* bar = h.view->verticalScrollBar();
    const int fit = h.view->PageRows(), rowH = h.view->RowHeight();
    ASSERT_GE(fit, 3);
    EXPECT_EQ(bar->maximum(), 100 - fit) << "scrolled to the end, the last row is the last whole one";
    struct Case {
        const char* what;
        int from;  // the top row before
        int row;
        QAbstractItemView::ScrollHint hint;
        int rowAt;  // where the row then shows: its place among the rows in view
    };
    const Case cases[] = {
        {"at the top", 0, 40, QAbstractItemView::PositionAtTop, 0},
        {"at the bottom", 0, 40, QAbstractItemView::PositionAtBottom, fit - 1},
        {"in the middle", 0, 40, QAbstractItemView::PositionAtCenter, fit / 2},
        {"below the view, into view", 0, 40, QAbstractItemView::EnsureVisible, fit - 1},
        {"above the view, into view", 60, 40, QAbstractItemView::EnsureVisible, 0},
        {"in view, left where it is", 39, 40, QAbstractItemView::EnsureVisible, 1},
        {"the last at the top, as far as it goes", 0, 99, QAbstractItemView::PositionAtTop, fit - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bar->setValue(c.from);
        h.view->scrollTo(h.At(c.row, 0), c.hint);
        Settle();
        EXPECT_EQ(h.view->visualRect(h.At(c.row, 0)).top(), c.rowAt * rowH);
        EXPECT_EQ(h.view->Rows()->offset(), h.view->TopRow() * rowH) << "the indicator column shows the same rows";
        EXPECT_EQ(h.view->Rows()->logicalIndexAt(c.rowAt * rowH + 1), c.row);
    }

    // Across: columns wider than the view come whole into view, from their left edge.
    for (int c = 0; c < 3; ++c) h.view->Columns()->resizeSection(c, 120);
    Settle();
    for (const int c : {2, 0, 1}) {
        SCOPED_TRACE(c);
        h.view->scrollTo(h.At(50, c));
        Settle();
        const QRect cell = h.view->visualRect(h.At(50, c));
        EXPECT_GE(cell.left(), 0);
        EXPECT_LE(cell.right(), h.view->viewport()->width());
        EXPECT_EQ(h.view->indexAt(cell.center()), h.At(50, c));
        EXPECT_EQ(h.view->Columns()->logicalIndexAt(cell.center().x()), c) << "the titles scrolled with the cells";
    }
}

TEST(GridView, ArrowsHomeAndEndMoveOverTheColumnsAsTheyStand) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(Named(direction));
        Host h(30, 3, 280);
        ASSERT_TRUE(ShownIn(h, direction));
        h.view->setFocus();
        Settle();
        const Qt::Key forward = direction == Qt::LeftToRight ? Qt::Key_Right : Qt::Key_Left;
        const Qt::Key back = direction == Qt::LeftToRight ? Qt::Key_Left : Qt::Key_Right;
        struct Step {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int row, column;  // the current cell after it
        };
        const Step steps[] = {
            {forward, Qt::NoModifier, 0, 1},      {forward, Qt::NoModifier, 0, 2},
            {forward, Qt::NoModifier, 0, 2},      {back, Qt::NoModifier, 0, 1},
            {Qt::Key_Down, Qt::NoModifier, 1, 1}, {Qt::Key_End, Qt::NoModifier, 1, 2},
            {Qt::Key_Home, Qt::NoModifier, 1, 0}, {Qt::Key_End, Qt::ControlModifier, 29, 2},
            {Qt::Key_Up, Qt::NoModifier, 28, 2},  {Qt::Key_Home, Qt::ControlModifier, 0, 0},
            {back, Qt::NoModifier, 0, 0},         {Qt::Key_Up, Qt::NoModifier, 0, 0},
        };
        for (const Step& s : steps) {
            QTest::keyClick(h.view, s.key, s.modifiers);
            Settle();
            SCOPED_TRACE(testing::Message() << "step " << (&s - steps) << ", key " << s.key);
            EXPECT_EQ(h.view->currentIndex(), h.At(s.row, s.column));
            EXPECT_EQ(h.data->RecNo(), s.row + 1) << "the dataset follows";
            EXPECT_TRUE(h.view->viewport()->rect().contains(h.view->visualRect(h.view->currentIndex())));
        }
    }
}
