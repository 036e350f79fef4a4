// What the working grid shows after an apply, through the real window: the
// rows whose change was refused (a glyph of their own, the message in the
// tooltip and for a screen reader), the rows an error limit kept from the
// hook, how long those marks last, and Ctrl+Z and Ctrl+Y, which take back
// and do again the newest change wherever its row is.
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "Driver.h"

namespace {

const std::string kRevert = "; Ctrl+Z undoes the last change, Ctrl+Y redoes it";
const std::string kNotReached = ", not reached: the apply stopped at its error limit before it";

// The tooltip of a row's indicator, and of its cell.
std::string Tooltip(TDBGrid* grid, int row) {
    return GridTesting::Model(grid)->headerData(row, Qt::Vertical, Qt::ToolTipRole).toString().toStdString();
}
std::string CellTooltip(TDBGrid* grid, int row) {
    return GridTesting::Model(grid)->index(row, 0).data(Qt::ToolTipRole).toString().toStdString();
}

// What a screen reader hears as the description of a row's indicator: the
// row header found among the grid's accessible children by its name.
std::string AccessibleDescription(TDBGrid* grid, int row) {
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(GridTesting::View(grid));
    if (!table) return "(no accessible grid)";
    const QString name = QStringLiteral("Row %1").arg(row + 1);
    for (int i = 0; i < table->childCount(); ++i) {
        QAccessibleInterface* child = table->child(i);
        if (child && child->role() == QAccessible::RowHeader && child->text(QAccessible::Name) == name)
            return child->text(QAccessible::Description).toStdString();
    }
    return "(no row header " + name.toStdString() + ")";
}

// Keys 1 (refused), 0 (accepted) and an insertion (refused), in that order
// of first change; the inserted row ends up current.
const char* kOneZeroAndInsert = "edit 1 11; edit 0 10; append 5";

// The right half of one row's indicator as painted (the half the apply's
// marks take), without its edges.
QImage MarkHalf(TDBGrid* grid, int row) {
    QHeaderView* h = GridTesting::Rows(grid);
    const QImage shot = h->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    const int top = static_cast<int>(h->sectionViewportPosition(row) * dpr);
    const int height = static_cast<int>(h->sectionSize(row) * dpr);
    return shot.copy(shot.width() / 2, top + 2, shot.width() - shot.width() / 2 - 2, height - 4);
}

// Of one row's mark half, the share of pixels that stand out from the
// header's face, and of those in its text colour.
struct Ink {
    double strong = 0;
    double text = 0;
};
Ink IndicatorInk(TDBGrid* grid, int row) {
    QHeaderView* h = GridTesting::Rows(grid);
    const QImage half = MarkHalf(grid, row);
    const QColor face = h->palette().color(QPalette::Button);
    const QColor text = h->palette().color(QPalette::ButtonText);
    Ink ink;
    int n = 0;
    for (int y = 0; y < half.height(); ++y)
        for (int x = 0; x < half.width(); ++x, ++n) {
            ink.strong += Contrast(half.pixelColor(x, y), face) >= 3;
            ink.text += Contrast(half.pixelColor(x, y), text) < 1.2;
        }
    if (n) {
        ink.strong /= n;
        ink.text /= n;
    }
    return ink;
}

// The share of pixels in which two rows' mark halves clearly differ.
double Unlike(TDBGrid* grid, int a, int b) {
    const QImage x = MarkHalf(grid, a), y = MarkHalf(grid, b);
    if (x.size() != y.size() || x.isNull()) return 0;
    int differ = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) differ += Contrast(x.pixelColor(c, r), y.pixelColor(c, r)) >= 3;
    return static_cast<double>(differ) / (x.width() * x.height());
}

}  // namespace

TEST_F(WindowTest, AnApplyMarksWhatItRefusedAndWhatItsLimitKeptBack) {
    struct Case {
        const char* limit;
        const char* indicators;
        std::vector<std::string> tooltips;  // per row
        const char* log;
        int pending;
    };
    const Case cases[] = {
        {"-1",
         "|!||\u25B6!",
         {"", "Modified, refused: error" + kRevert, "", "Current row; inserted, refused: error" + kRevert},
         "0",
         2},
        {"0",
         "~|!||\u25B6~",
         {"Modified" + kNotReached + kRevert, "Modified, refused: error" + kRevert, "",
          "Current row; inserted" + kNotReached + kRevert},
         "",
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("limit ") + c.limit);
        Restart();
        TDBGrid* grid = Form1->DBGrid1;
        Do(kOneZeroAndInsert);
        EXPECT_EQ(Indicators(grid), "\u2022|\u2022||\u25B6+") << "nothing is marked before an apply";
        Apply(c.limit);
        EXPECT_EQ(Keys(grid), "10 11 2 5");
        EXPECT_EQ(Indicators(grid), c.indicators);
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(Tooltip(grid, r), c.tooltips[static_cast<std::size_t>(r)]) << "row " << r;
            EXPECT_EQ(AccessibleDescription(grid, r), c.tooltips[static_cast<std::size_t>(r)]) << "row " << r;
            EXPECT_EQ(CellTooltip(grid, r), c.tooltips[static_cast<std::size_t>(r)]) << "row " << r;
        }
        EXPECT_EQ(Keys(Form1->DBGrid2), c.log);
        EXPECT_EQ(Form1->ClientDataSet2->ChangeCount(), c.pending);
        EXPECT_TRUE(shown.empty());
    }
}

// The Apply button tells what the last apply did: its counts, and each
// deletion it refused or did not reach, since no row shows those; after
// Cancel, its counts and that those are pending no more, no deletion listed.
TEST_F(WindowTest, TheApplyButtonTellsWhatTheLastApplyDidAndWhatCancelEndedOfIt) {
    struct Case {
        const char* script;
        const char* limit;
        const char* told;
        const char* cancelled;  // what Cancel adds to it
    };
    const Case cases[] = {
        {"griddel 1", "-1", "Last Apply: 0 changes accepted, 1 refused, 0 not reached\ndelete of key 1 refused: error",
         "\nSince then cancelled: the refused change is pending no more"},
        {"insert 0 7; griddel 2", "0",
         "Last Apply: 0 changes accepted, 1 refused, 1 not reached\ndelete of key 1 not reached",
         "\nSince then cancelled: none of the 2 changes refused or not reached is pending any more"},
        {"griddel 0; griddel 0", "-1",
         "Last Apply: 1 change accepted, 1 refused, 0 not reached\ndelete of key 1 refused: error",
         "\nSince then cancelled: the refused change is pending no more"},
        {"edit 1 11", "-1", "Last Apply: 0 changes accepted, 1 refused, 0 not reached",
         "\nSince then cancelled: the refused change is pending no more"},
        {"", "-1", "Last Apply: nothing was pending", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Restart();
        EXPECT_EQ(ApplyTold(), "") << "no apply yet";
        Do(c.script);
        Apply(c.limit);
        EXPECT_EQ(ApplyTold(), c.told);
        Click(Form1->Button2->PushButton());
        const std::string told = c.told;
        EXPECT_EQ(ApplyTold(), told.substr(0, told.find('\n')) + c.cancelled);
        EXPECT_EQ(Form1->Button2->Widget()->toolTip(), "");
        EXPECT_TRUE(shown.empty());
    }
}

// Each refused change that ends on its own is counted as it goes, and a
// later Apply tells only itself.
TEST_F(WindowTest, TheApplyButtonCountsTheRefusedChangesThatEndOneByOne) {
    const std::string told = "Last Apply: 0 changes accepted, 2 refused, 0 not reached";
    Do("edit 1 11; insert 0 7");
    Apply("-1");
    ASSERT_EQ(ApplyTold(), told);
    Do("undo");  // the refused insertion, the newest step still pending
    EXPECT_EQ(Keys(Form1->DBGrid1), "0 11 2");
    EXPECT_EQ(ApplyTold(), told + "\nSince then undone: 1 of the 2 changes refused or not reached is pending no more");
    Do("edit 0 20");  // no change the apply left pending
    EXPECT_EQ(ApplyTold(), told + "\nSince then undone: 1 of the 2 changes refused or not reached is pending no more");
    Do("edit 1 13");  // the refused edit, changed again
    EXPECT_EQ(Keys(Form1->DBGrid1), "20 13 2");
    EXPECT_EQ(
        ApplyTold(),
        told + "\nSince then undone and changed: none of the 2 changes refused or not reached is pending any more");
    Apply("-1");
    EXPECT_EQ(ApplyTold(), "Last Apply: 1 change accepted, 1 refused, 0 not reached");
    EXPECT_TRUE(shown.empty());
}

// A refused deletion undone is pending no more: the button no longer lists
// it, and says what ended it; done again, it is a new change, not the one
// the apply refused.
TEST_F(WindowTest, TheApplyButtonListsOnlyTheDeletionsStillPending) {
    const std::string counts = "Last Apply: 0 changes accepted, 1 refused, 0 not reached";
    Do("griddel 1");
    Apply("-1");
    ASSERT_EQ(ApplyTold(), counts + "\ndelete of key 1 refused: error");
    Do("undo");
    EXPECT_EQ(Keys(Form1->DBGrid1), "0 1 2");
    const std::string undone = counts + "\nSince then undone: the refused change is pending no more";
    EXPECT_EQ(ApplyTold(), undone);
    Do("redo");
    EXPECT_EQ(Keys(Form1->DBGrid1), "0 2");
    EXPECT_EQ(ApplyTold(), undone);
    EXPECT_TRUE(shown.empty());
}

// An Apply click that raised says so and why, and stays what the button
// tells until the next one: the apply before it is no longer the last.
TEST_F(WindowTest, AnApplyThatRaisedSaysItDidNotRunAndWhy) {
    Do("edit 1 11");
    Apply("-1");
    ASSERT_EQ(ApplyTold(), "Last Apply: 0 changes accepted, 1 refused, 0 not reached");
    Do("type 2 2x");
    Apply("-1");
    EXPECT_EQ(shown, (std::vector<std::string>{"'2x' is not a valid integer value"}));
    const std::string raised = "Last Apply did not run: '2x' is not a valid integer value";
    EXPECT_EQ(ApplyTold(), raised);
    KeyInGrid(Form1->DBGrid1, Qt::Key_Escape);
    Click(Form1->Button2->PushButton());
    EXPECT_EQ(Keys(Form1->DBGrid1), "0 1 2");
    EXPECT_EQ(ApplyTold(), raised) << "Cancel changes nothing of what an apply that never ran said";
    Apply("-1");
    EXPECT_EQ(ApplyTold(), "Last Apply: nothing was pending");
    EXPECT_EQ(shown.size(), 1u);
    // A click that raised before it reached the apply: the log it empties first is gone.
    delete Form1->ClientDataSet3;
    Apply("-1");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown.back(), "Component 'ClientDataSet3' no longer exists");
    EXPECT_EQ(ApplyTold(), "Last Apply did not run: Component 'ClientDataSet3' no longer exists");
}

// The tooltip lists at most ten deletions, then how many more there are.
TEST_F(WindowTest, TheApplyButtonListsTenDeletionsThenCountsTheRest) {
    for (int deletions : {10, 11, 12}) {
        SCOPED_TRACE(std::to_string(deletions) + " refused deletions");
        Restart();
        // Odd keys to refuse, fetched from the source.
        TClientDataSet* source = Form1->ClientDataSet1;
        for (int i = 1; i < deletions; ++i) {
            source->Append();
            source->Fields[0]->SetAsInteger(2 * i + 1);
            source->Post();
        }
        Form1->ClientDataSet2->Close();
        Form1->ClientDataSet2->Open();
        TClientDataSet* working = Form1->ClientDataSet2;
        for (working->First(); !working->Eof();) {
            if (working->Fields[0]->AsInteger() % 2 != 0) working->Delete();
            else working->Next();
        }
        ASSERT_EQ(working->ChangeCount(), deletions);
        Apply("-1");
        std::string expected =
            "Last Apply: 0 changes accepted, " + std::to_string(deletions) + " refused, 0 not reached";
        for (int i = 0; i < std::min(deletions, 10); ++i)
            expected += "\ndelete of key " + std::to_string(2 * i + 1) + " refused: error";
        if (deletions > 10)
            expected += "\nand " + std::to_string(deletions - 10) + " more deletions refused or not reached";
        EXPECT_EQ(ApplyTold(), expected);
        if (deletions == 12) {
            // The newest deletion (of 23) undone: 11 left, the eleventh one counted.
            Do("undo");
            EXPECT_EQ(ApplyTold(),
                      expected.substr(0, expected.rfind('\n')) +
                          "\nand 1 more deletions refused or not reached"
                          "\nSince then undone: 1 of the 12 changes refused or not reached is pending no more");
        }
        EXPECT_TRUE(shown.empty());
    }
}

TEST_F(WindowTest, AMarkLastsUntilItsRowIsChangedRevertedCancelledOrAppliedAgain) {
    struct Case {
        const char* what;
        std::function<void()> then;
        const char* keys;
        const char* indicators;
    };
    const Case cases[] = {
        {"edited again", [this] { Do("edit 1 12"); }, "10 12 2 5", "|\u25B6\u2022||!"},
        {"its change undone (after the 5's)", [this] { Do("undo; undo"); }, "10 1 2", "|\u25B6|"},
        {"an edit begun and dropped with Escape",
         [this] {
             Do("type 1 9");
             KeyInGrid(Form1->DBGrid1, Qt::Key_Escape);
         },
         "10 11 2 5", "|\u25B6!||!"},
        {"Cancel", [this] { Click(Form1->Button2->PushButton()); }, "10 1 2", "||\u25B6"},
        {"a later apply that stops at its first refusal", [this] { Apply("0"); }, "10 11 2 5", "|!||\u25B6~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        Do(kOneZeroAndInsert);
        Apply("-1");
        ASSERT_EQ(Indicators(Form1->DBGrid1), "|!||\u25B6!");
        c.then();
        EXPECT_EQ(Keys(Form1->DBGrid1), c.keys);
        EXPECT_EQ(Indicators(Form1->DBGrid1), c.indicators);
        EXPECT_TRUE(shown.empty());
    }
}

// Ctrl+Z takes back the newest change wherever its row is, the cursor going
// to that row; Ctrl+Y does it again. Each case starts from 10 1 2 with 10
// applied (in the log) and 2 edited to 20; its script ends on its last key.
TEST_F(WindowTest, CtrlZTakesBackTheNewestChangeAndCtrlYDoesItAgain) {
    struct Case {
        const char* what;
        const char* script;
        const char* keys;
        const char* indicators;
    };
    const Case cases[] = {
        {"an edit, from another row", "edit 1 11; edit 0 12; undo", "10 11 20", "\u25B6|\u2022|\u2022"},
        {"a row edited twice, undone twice", "edit 1 11; edit 1 13; undo; undo", "10 1 20", "|\u25B6|\u2022"},
        {"an insertion", "insert 1 7; undo", "10 1 20", "|\u25B6|\u2022"},
        {"an inserted row deleted, brought back", "insert 1 7; griddel 1; undo", "10 7 1 20", "|\u25B6+||\u2022"},
        {"a deletion from the navigator", "navdel 0; undo", "10 1 20", "\u25B6||\u2022"},
        {"everything, then the edit of 2 redone", "undo; undo; redo", "10 1 20", "||\u25B6\u2022"},
        {"undone, then a new change: nothing to redo", "edit 1 11; undo; edit 0 9; redo", "9 1 20",
         "\u25B6\u2022||\u2022"},
        {"nothing to undo past the apply", "undo; undo; undo", "10 1 2", "||\u25B6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        Do("edit 0 10");
        Apply("-1");  // accepted: 10 is as last applied, 0 is in the log
        Do("edit 2 20");
        Do(c.script);
        EXPECT_EQ(Keys(Form1->DBGrid1), c.keys);
        EXPECT_EQ(Indicators(Form1->DBGrid1), c.indicators);
        EXPECT_EQ(Keys(Form1->DBGrid2), "0") << "the log is nobody's pending change";
        EXPECT_TRUE(shown.empty());
    }
}

// With the cell editor open, Ctrl+Z is first its own undo, Ctrl+Y its own
// redo; then the dataset's. In the log grid neither changes anything, and
// its context menu offers nothing; the working grid's offers Undo and Redo,
// each enabled while there is something to do.
TEST_F(WindowTest, CtrlZUndoesTypingFirstThenTheNewestChangeAndLeavesTheLogAlone) {
    TDBGrid* grid = Form1->DBGrid1;
    Do("edit 0 10");
    Apply("-1");
    Do("edit 2 20; type 1 9");
    KeyInGrid(grid, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_NE(GridTesting::InplaceEditor(grid), nullptr) << "the first Ctrl+Z is the cell editor's own";
    EXPECT_EQ(GridTesting::InplaceEditor(grid)->text(), "1");
    KeyInGrid(grid, Qt::Key_Y, Qt::ControlModifier);
    ASSERT_NE(GridTesting::InplaceEditor(grid), nullptr) << "and so is the first Ctrl+Y";
    EXPECT_EQ(GridTesting::InplaceEditor(grid)->text(), "9");
    KeyInGrid(grid, Qt::Key_Z, Qt::ControlModifier);
    KeyInGrid(grid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(GridTesting::InplaceEditor(grid), nullptr);
    EXPECT_EQ(Form1->ClientDataSet2->State(), dsBrowse);
    EXPECT_EQ(Keys(grid), "10 1 2") << "the editor's typing, then the edit of 2";
    KeyInGrid(grid, Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(Keys(grid), "10 1 20") << "Ctrl+Shift+Z redoes too";

    const auto menuOf = [](TDBGrid* g) -> QMenu* {
        QAbstractItemView* view = GridTesting::View(g);
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), view->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(view->viewport(), &event);
        return view->findChild<QMenu*>(QString::fromStdString(g->Name()) + "Menu");
    };
    struct Entries {
        bool undo, redo;
    };
    const auto entries = [](QMenu* menu) {
        const QList<QAction*> actions = menu->actions();
        EXPECT_EQ(actions.size(), 2);
        EXPECT_EQ(actions[0]->text().toStdString() + " " + actions[1]->text().toStdString(), "&Undo &Redo");
        return Entries{actions[0]->isEnabled(), actions[1]->isEnabled()};
    };
    QMenu* menu = menuOf(grid);
    ASSERT_NE(menu, nullptr);
    Entries e = entries(menu);
    EXPECT_TRUE(e.undo);
    EXPECT_FALSE(e.redo);
    menu->actions()[0]->trigger();
    menu->close();
    EXPECT_EQ(Keys(grid), "10 1 2") << "Undo from the menu";
    QApplication::processEvents();
    menu = menuOf(grid);
    ASSERT_NE(menu, nullptr);
    e = entries(menu);
    EXPECT_FALSE(e.undo) << "nothing past the apply";
    EXPECT_TRUE(e.redo);
    menu->actions()[1]->trigger();
    menu->close();
    EXPECT_EQ(Keys(grid), "10 1 20") << "Redo from the menu";

    ClickCell(Form1->DBGrid2, 0);
    KeyInGrid(Form1->DBGrid2, Qt::Key_Z, Qt::ControlModifier);
    KeyInGrid(Form1->DBGrid2, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Keys(Form1->DBGrid2), "0");
    EXPECT_EQ(Keys(grid), "10 1 20");
    QApplication::processEvents();
    EXPECT_EQ(menuOf(Form1->DBGrid2), nullptr);
    EXPECT_TRUE(shown.empty());
}

// The glyphs of a refused row and of a row the apply did not reach are
// drawn in the header's own colours: each stands out from the face under a
// light and a dark palette alike, they differ from each other, and a row
// without a change leaves that part of its indicator blank.
TEST_F(WindowTest, TheApplysMarksStandOutAndApartUnderLightAndDarkPalettes) {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(42, 42, 42));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    const QPalette light = QApplication::palette();
    Do("edit 1 11; edit 2 12");
    Apply("0");  // 1 refused, and the apply stops: 2 not reached
    ClickCell(Form1->DBGrid1, 1);
    ASSERT_EQ(Indicators(Form1->DBGrid1), "|\u25B6!|~");
    for (const QPalette& p : {light, dark}) {
        QApplication::setPalette(p);
        QApplication::processEvents();
        SCOPED_TRACE(p.color(QPalette::Button).name().toStdString());
        for (int row : {1, 2}) {
            SCOPED_TRACE(row == 1 ? "refused" : "not reached");
            const Ink mark = IndicatorInk(Form1->DBGrid1, row);
            EXPECT_GT(mark.strong, 0.1);
            EXPECT_GT(mark.text, 0.05) << "in the header's text colour";
        }
        EXPECT_GT(Unlike(Form1->DBGrid1, 1, 2), 0.05) << "refused and not reached look alike";
        EXPECT_EQ(IndicatorInk(Form1->DBGrid1, 0).strong, 0) << "nothing on an unchanged row";
    }
    QApplication::setPalette(light);
    QApplication::processEvents();
}
