// The working grid through the real window where the view's own mouse and
// key handling meet the dataset: what is highlighted after a row could not
// be left, and typing into a grid that has no rows.
#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "Driver.h"

namespace {

// The rows the view shows as selected, space-separated.
std::string SelectedRows(TDBGrid* grid) {
    std::string out;
    for (const QModelIndex& i : GridTesting::View(grid)->selectionModel()->selectedIndexes())
        out += (out.empty() ? "" : " ") + std::to_string(i.row());
    return out;
}

}  // namespace

// Text that is no integer keeps the cursor on its row, whichever way the
// user tried to leave; the highlight must stay there too, so that what is
// typed next goes to the row the user sees.
TEST_F(WindowTest, AfterARefusedCellTextTheHighlightIsTheRowThatIsEdited) {
    struct Way {
        const char* name;
        std::function<void(TDBGrid*)> leave;
    };
    const Way ways[] = {
        {"click on the row below", [](TDBGrid* g) { ClickCell(g, 2); }},
        {"Down", [](TDBGrid* g) { KeyInGrid(g, Qt::Key_Down); }},
        {"Up", [](TDBGrid* g) { KeyInGrid(g, Qt::Key_Up); }},
        {"click on the row above", [](TDBGrid* g) { ClickCell(g, 0); }},
    };
    TDBGrid* grid = Form1->DBGrid1;
    for (const Way& way : ways) {
        Click(Form1->Button2->PushButton());  // Cancel: back to 0 1 2
        ClickCell(grid, 1);
        TypeInGrid(grid, "abc");
        way.leave(grid);
        EXPECT_EQ(shown, std::vector<std::string>{"'abc' is not a valid integer value"}) << way.name;
        shown.clear();
        EXPECT_EQ(SelectedRows(grid), "1") << way.name << ", while the text is still there";
        KeyInGrid(grid, Qt::Key_Escape);
        TypeInGrid(grid, "8");
        KeyInGrid(grid, Qt::Key_Return);
        EXPECT_EQ(Keys(grid), "0 8 2") << way.name;
        EXPECT_EQ(SelectedRows(grid), "1") << way.name;
        EXPECT_EQ(GridTesting::View(grid)->currentIndex().row(), 1) << way.name;
        EXPECT_EQ(Form1->ClientDataSet2->RecNo(), 2) << way.name;
        EXPECT_TRUE(shown.empty()) << way.name;
    }
}

// Ctrl+click on the highlighted cell would take the highlight away in a
// plain view; here the current row stays highlighted.
TEST_F(WindowTest, CtrlClickKeepsTheCurrentRowHighlighted) {
    TDBGrid* grid = Form1->DBGrid1;
    ClickCell(grid, 1);
    QAbstractItemView* v = GridTesting::View(grid);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::ControlModifier, v->visualRect(v->model()->index(1, 0)).center());
    EXPECT_EQ(SelectedRows(grid), "1");
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::ControlModifier, v->visualRect(v->model()->index(2, 0)).center());
    EXPECT_EQ(SelectedRows(grid), "2");
    EXPECT_EQ(Form1->ClientDataSet2->RecNo(), 3);
}

// Every row deleted, then a key typed at the grid: a printable one starts
// a new row with it in the cell editor, as Insert and then the key would;
// a blank starts nothing.
TEST_F(WindowTest, TypingIntoAnEmptyGridStartsANewRow) {
    struct Case {
        const char* typed;
        bool startsRow;
        const char* keysAfterEnter;
        const char* shownAfterEnter;
    };
    const Case cases[] = {
        {"7", true, "7", ""},
        {"-3", true, "-3", ""},
        {" ", false, "", ""},
        {"x", true, "", "'x' is not a valid integer value"},
    };
    TDBGrid* grid = Form1->DBGrid1;
    for (const Case& c : cases) {
        Click(Form1->Button2->PushButton());
        Do("griddel 0; griddel 0; griddel 0");
        ASSERT_EQ(GridTesting::Model(grid)->rowCount(), 0) << c.typed;
        // The question box took the activation with it (offscreen, nothing gives it back).
        Form1->Window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1->Window()));
        Click(GridTesting::View(grid)->viewport());  // the user clicks into the empty grid
        ASSERT_TRUE(GridTesting::View(grid)->hasFocus()) << c.typed;
        TypeInGrid(grid, c.typed);
        EXPECT_EQ(Form1->ClientDataSet2->State(), c.startsRow ? dsInsert : dsBrowse) << c.typed;
        if (c.startsRow) {
            ASSERT_NE(GridTesting::InplaceEditor(grid), nullptr) << c.typed;
            EXPECT_EQ(GridTesting::InplaceEditor(grid)->text().toStdString(), c.typed);
            EXPECT_EQ(Indicators(grid), "*") << c.typed;
            EXPECT_EQ(SelectedRows(grid), "0") << c.typed;
        } else {
            EXPECT_EQ(GridTesting::InplaceEditor(grid), nullptr) << c.typed;
        }
        KeyInGrid(grid, Qt::Key_Return);
        EXPECT_EQ(Keys(grid), c.keysAfterEnter) << c.typed;
        EXPECT_EQ(shown, c.shownAfterEnter[0] ? std::vector<std::string>{c.shownAfterEnter} : std::vector<std::string>{})
            << c.typed;
        shown.clear();
        KeyInGrid(grid, Qt::Key_Escape);
    }
}

// Scrolled to the end, every row the grid shows is whole: none is cut under
// the title row, and the last one ends within the view.
TEST_F(WindowTest, ScrolledToTheEndEveryVisibleRowIsWhole) {
    TDBGrid* grid = Form1->DBGrid1;
    for (int i = 0; i < 12; ++i) Do("append " + std::to_string(10 + i));
    QAbstractItemView* v = GridTesting::View(grid);
    QHeaderView* rows = GridTesting::Rows(grid);
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "Ctrl+End" : "scroll bar at its end");
        if (way == 0) {
            ClickCell(grid, 0);
            KeyInGrid(grid, Qt::Key_End, Qt::ControlModifier);
        } else {
            v->verticalScrollBar()->setValue(v->verticalScrollBar()->maximum());
        }
        QApplication::processEvents();
        const int last = GridTesting::Model(grid)->rowCount() - 1;
        const int top = rows->logicalIndexAt(0);
        ASSERT_GE(top, 0);
        EXPECT_EQ(rows->sectionViewportPosition(top), 0) << "the top row is cut";
        EXPECT_LE(rows->sectionViewportPosition(last) + rows->sectionSize(last), v->viewport()->height())
            << "the last row is cut";
    }
    EXPECT_TRUE(shown.empty());
}
