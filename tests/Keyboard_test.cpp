// The window by keyboard alone: a focused button pressed with Enter, the
// buttons' mnemonics from anywhere in the window, F1 for the About box.
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <set>

#include "Driver.h"
#include "Identity.h"

namespace {

// What the window holds after a press: the working keys, the log, the changes left pending.
std::string State() {
    return Keys(Form1->DBGrid1) + " | log " + Keys(Form1->DBGrid2) + " | pending " +
           std::to_string(Form1->ClientDataSet2->ChangeCount());
}

// A key pressed on `target` with the focus. A mnemonic presses its button
// as a click seen (down, then up after a moment): waits for that.
void PressOn(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods) {
    target->setFocus();
    QTest::keyClick(target, key, mods);
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return !Form1->Button1->PushButton()->isDown() && !Form1->Button2->PushButton()->isDown(); }, 2000))
        << "a button stayed down";
}

}  // namespace

// Each way of pressing Apply and Cancel by keyboard, from where the user
// is, after the same edits: 0 to 4 (accepted), 1 to 9 (refused), tolerating
// every refusal; Apply then logs 0 and leaves one change pending, Cancel
// drops both and keeps the log empty.
TEST_F(WindowTest, ButtonsArePressedByEnterAndByTheirMnemonicFromAnywhereInTheWindow) {
    struct Case {
        const char* name;
        std::function<void()> press;
        const char* after;
    };
    const char* applied = "4 9 2 | log 0 | pending 1";
    const char* cancelled = "0 1 2 | log  | pending 0";
    const char* untouched = "4 9 2 | log  | pending 2";
    auto b1 = [] { return Form1->Button1->PushButton(); };
    auto b2 = [] { return Form1->Button2->PushButton(); };
    auto grid = [] { return static_cast<QWidget*>(GridTesting::View(Form1->DBGrid1)); };
    auto edit = [] { return static_cast<QWidget*>(Form1->Edit1->LineEdit()); };
    const Case cases[] = {
        {"Enter on Apply", [&] { PressOn(b1(), Qt::Key_Return, Qt::NoModifier); }, applied},
        {"keypad Enter on Apply", [&] { PressOn(b1(), Qt::Key_Enter, Qt::KeypadModifier); }, applied},
        {"Space on Apply", [&] { PressOn(b1(), Qt::Key_Space, Qt::NoModifier); }, applied},
        {"Enter on Cancel", [&] { PressOn(b2(), Qt::Key_Return, Qt::NoModifier); }, cancelled},
        {"keypad Enter on Cancel", [&] { PressOn(b2(), Qt::Key_Enter, Qt::KeypadModifier); }, cancelled},
        {"Alt+A in the grid", [&] { PressOn(grid(), Qt::Key_A, Qt::AltModifier); }, applied},
        {"Alt+A in the edit box", [&] { PressOn(edit(), Qt::Key_A, Qt::AltModifier); }, applied},
        {"Alt+A on Cancel", [&] { PressOn(b2(), Qt::Key_A, Qt::AltModifier); }, applied},
        {"Alt+C in the grid", [&] { PressOn(grid(), Qt::Key_C, Qt::AltModifier); }, cancelled},
        {"Alt+C in the edit box", [&] { PressOn(edit(), Qt::Key_C, Qt::AltModifier); }, cancelled},
        // Modified Enter is no press; nor is a letter without Alt.
        {"Ctrl+Enter on Apply", [&] { PressOn(b1(), Qt::Key_Return, Qt::ControlModifier); }, untouched},
        {"A alone on Apply", [&] { PressOn(b1(), Qt::Key_A, Qt::NoModifier); }, untouched},
    };
    for (const Case& c : cases) {
        Restart();
        shown.clear();
        QApplication::setActiveWindow(Form1->Window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1->Window())) << c.name;
        Do("edit 0 4; edit 1 9");
        TypeInEdit(Form1->Edit1, "-1");
        c.press();
        EXPECT_EQ(State(), c.after) << c.name;
        EXPECT_TRUE(shown.empty()) << c.name << ": " << shown.front();
    }
}

// Alt+A while a key is still in the cell editor: the text is stored first,
// as for a click.
TEST_F(WindowTest, AltAStoresTheCellBeingEditedAndAppliesIt) {
    QApplication::setActiveWindow(Form1->Window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1->Window()));
    Do("type 2 6");
    ASSERT_NE(GridTesting::InplaceEditor(Form1->DBGrid1), nullptr);
    PressOn(GridTesting::InplaceEditor(Form1->DBGrid1), Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(State(), "0 1 6 | log 2 | pending 0");
}

// The mnemonics are underlined letters of the captions, the captions and
// what a screen reader says stay as written, and no two controls of the
// window share a mnemonic.
TEST_F(WindowTest, ApplyAndCancelHaveMnemonicsThatLeaveTheirCaptionsAndNames) {
    EXPECT_EQ(Form1->Button1->PushButton()->text(), "&Apply");
    EXPECT_EQ(Form1->Button2->PushButton()->text(), "&Cancel");
    EXPECT_EQ(Form1->Button1->Caption(), "Apply");
    EXPECT_EQ(Form1->Button2->Caption(), "Cancel");
    EXPECT_EQ(Form1->Button1->PushButton()->accessibleName(), "Apply");
    EXPECT_EQ(Form1->Button2->PushButton()->accessibleName(), "Cancel");
    std::multiset<std::string> mnemonics;
    for (QAbstractButton* b : Form1->Window()->findChildren<QAbstractButton*>()) {
        const QKeySequence m = QKeySequence::mnemonic(b->text());
        if (!m.isEmpty()) mnemonics.insert(m.toString().toStdString());
    }
    EXPECT_EQ(mnemonics, (std::multiset<std::string>{"Alt+A", "Alt+C"}));
}

// A caption that marks its own mnemonic keeps it; one whose first letter is
// taken gets its next free one, and a "&&" stays a plain '&'.
TEST_F(WindowTest, AButtonTakesTheFirstFreeLetterOfItsCaption) {
    struct Case {
        const char* caption;
        const char* shown;
        const char* name;
    };
    const Case cases[] = {
        {"Again", "A&gain", "Again"},          // a and c are Apply's and Cancel's
        {"Save && Close", "&Save && Close", "Save & Close"},
        {"Ca&ncel all", "Ca&ncel all", "Cancel all"},
        {"&& ac", "&& ac", "& ac"},             // nothing free: no mnemonic
    };
    for (const Case& c : cases) {
        auto* b = new TButton(Form1);  // owned by the window
        b->SetCaption(c.caption);
        b->Loaded();
        EXPECT_EQ(b->PushButton()->text().toStdString(), c.shown) << c.caption;
        EXPECT_EQ(b->PushButton()->accessibleName().toStdString(), c.name) << c.caption;
        EXPECT_EQ(b->Caption(), c.caption);
        delete b;
    }
}

// F1 anywhere in the window: the About box with the name, the version, the
// licence and the toolkit's, and in its details the whole licence and the
// notices of what the packages ship.
TEST_F(WindowTest, F1ShowsTheAboutBoxWithTheVersionTheLicenceAndTheNotices) {
    Application->About = ProgramAbout();
    struct Restore {
        ~Restore() { Application->About = {}; }
    } restore;
    const std::string version = ProgramVersion().substr(ProgramVersion().find(' ') + 1);
    ASSERT_FALSE(version.empty());
    QWidget* places[] = {GridTesting::View(Form1->DBGrid1), Form1->Edit1->LineEdit(), Form1->Button2->PushButton()};
    for (QWidget* where : places) {
        SCOPED_TRACE(where->objectName().toStdString());
        QApplication::setActiveWindow(Form1->Window());  // back from the last box
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1->Window()));
        BoxAnswer close(QMessageBox::Close);
        where->setFocus();
        QTest::keyClick(where, Qt::Key_F1);
        ASSERT_TRUE(close.Answered());
        EXPECT_EQ(close.Title(), "About Key tables");
        EXPECT_EQ(close.Text().rfind("Key tables " + version + "\n", 0), 0u) << close.Text();
        EXPECT_NE(close.Text().find("MIT licence"), std::string::npos) << close.Text();
        EXPECT_NE(close.Text().find("Qt " + std::string(qVersion()) + ", used under the GNU LGPL version 3"),
                  std::string::npos)
            << close.Text();
        EXPECT_NE(close.DetailedText().find("Permission is hereby granted, free of charge"), std::string::npos);
        EXPECT_NE(close.DetailedText().find("Third-party notices for Key tables"), std::string::npos);
        EXPECT_NE(close.DetailedText().find("LGPL-3.0-only"), std::string::npos);
    }
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(State(), "0 1 2 | log  | pending 0") << "F1 changed nothing";
}

// F5 in the grid is the navigator's Refresh: the same outcome, refusal
// included, from the same state, whether the cell editor is open or not.
TEST_F(WindowTest, F5InTheGridRefreshesExactlyAsTheNavigatorDoes) {
    struct Case {
        const char* name;
        const char* before;   // a script of edits (WindowTest::Do)
        const char* applied;  // the edit box's text for an apply after them; null for none
        const char* keys;     // afterwards
        const char* message;  // shown; "" for none
    };
    const Case cases[] = {
        {"nothing pending: fetched again", "edit 0 4", "-1", "0 1 2", ""},
        {"a change pending", "edit 1 9", nullptr, "0 9 2", "Must apply updates before refreshing data"},
        {"a key still in the cell editor", "type 1 9", nullptr, "0 9 2", "Must apply updates before refreshing data"},
        {"a deletion pending", "griddel 2", nullptr, "0 1", "Must apply updates before refreshing data"},
    };
    for (const Case& c : cases) {
        std::string outcome[2];
        for (int way = 0; way < 2; ++way) {
            Restart();
            shown.clear();
            Do(c.before);
            if (c.applied) Apply(c.applied);
            if (way == 0) Click(Form1->DBNavigator1->Button(nbRefresh));
            else KeyInGrid(Form1->DBGrid1, Qt::Key_F5);
            outcome[way] = Keys(Form1->DBGrid1) + " | " + (shown.empty() ? "" : shown.front()) + " | " +
                           std::to_string(shown.size()) + " | pending " + std::to_string(Form1->ClientDataSet2->ChangeCount());
            EXPECT_EQ(Keys(Form1->DBGrid1), c.keys) << c.name << (way ? ", F5" : ", navigator");
            EXPECT_EQ(shown.empty() ? "" : shown.front(), c.message) << c.name << (way ? ", F5" : ", navigator");
        }
        EXPECT_EQ(outcome[1], outcome[0]) << c.name << ": F5 against the navigator";
    }
}

// Ctrl+V in the grid: each line of the clipboard into the current cell and
// those below, as typed and stored with Enter, one change per row; stopping
// at the last row, and at a line that is no integer, whose row stays as it
// was, with the error typed text gets.
TEST_F(WindowTest, CtrlVPastesALineIntoTheCellAndMoreIntoTheRowsBelow) {
    enum How { kOnRow, kInEditor, kOnNewRow };
    struct Case {
        const char* name;
        How how;                // kOnRow: click `row`, Ctrl+V; kInEditor: type "4" into `row` first;
                                // kOnNewRow: click `row`, Insert, Ctrl+V
        int row;
        const char* clipboard;
        const char* keys;       // the working grid afterwards
        int pending;            // changes pending afterwards
        const char* message;    // shown; "" for none
    };
    const Case cases[] = {
        {"one line", kOnRow, 1, "7", "0 7 2", 1, ""},
        {"one line with its newline", kOnRow, 1, "7\n", "0 7 2", 1, ""},
        {"blanks round it", kOnRow, 1, "  7 \t", "0 7 2", 1, ""},
        {"two lines from the first row", kOnRow, 0, "5\n6\n", "5 6 2", 2, ""},
        {"Windows line ends", kOnRow, 0, "5\r\n6\r\n", "5 6 2", 2, ""},
        {"more lines than rows: stops at the last", kOnRow, 1, "5\n6\n7\n8", "0 5 6", 2, ""},
        {"an empty line leaves its row", kOnRow, 0, "5\n\n7", "5 1 7", 2, ""},
        {"only blanks change nothing", kOnRow, 1, " \n\t\n", "0 1 2", 0, ""},
        {"not a number: nothing changes", kOnRow, 1, "abc", "0 1 2", 0, "'abc' is not a valid integer value"},
        {"out of range: nothing changes", kOnRow, 1, "99999999999", "0 1 2", 0,
         "'99999999999' is not a valid integer value"},
        {"a bad line stops the paste there", kOnRow, 0, "5\nabc\n7", "5 1 2", 1, "'abc' is not a valid integer value"},
        {"one line into the open cell editor is typing", kInEditor, 1, "2", "0 42 2", 1, ""},
        {"lines into the open cell editor replace its text", kInEditor, 1, "5\n6", "0 5 6", 2, ""},
        {"a new row, then the rows below it", kOnNewRow, 1, "3\n8", "0 3 8 2", 2, ""},
    };
    for (const Case& c : cases) {
        Restart();
        shown.clear();
        TDBGrid* grid = Form1->DBGrid1;
        QApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
        ClickCell(grid, c.row);
        if (c.how == kInEditor) TypeInGrid(grid, "4");
        if (c.how == kOnNewRow) KeyInGrid(grid, Qt::Key_Insert);
        KeyInGrid(grid, Qt::Key_V, Qt::ControlModifier);
        if (c.how == kInEditor && GridTesting::InplaceEditor(grid))
            KeyInGrid(grid, Qt::Key_Return);  // typing's own Enter
        EXPECT_EQ(Keys(grid), c.keys) << c.name;
        EXPECT_EQ(Form1->ClientDataSet2->ChangeCount(), c.pending) << c.name;
        EXPECT_EQ(shown.empty() ? "" : shown.front(), c.message) << c.name;
        EXPECT_LE(shown.size(), 1u) << c.name;
        if (!*c.message) {
            EXPECT_EQ(Form1->ClientDataSet2->State(), dsBrowse) << c.name;
        }
    }
}

// A grid without rows (the log before any apply): a paste starts a row, as
// typing does, and adds no more.
TEST_F(WindowTest, CtrlVIntoAGridWithoutRowsStartsOneRow) {
    QApplication::clipboard()->setText(QStringLiteral("4\n5"));
    TDBGrid* log = Form1->DBGrid2;
    GridTesting::View(log)->setFocus();
    QTest::keyClick(GridTesting::View(log), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Keys(log), "4");
    EXPECT_EQ(Form1->ClientDataSet3->State(), dsBrowse);
    EXPECT_EQ(Keys(Form1->DBGrid1), "0 1 2");
    EXPECT_TRUE(shown.empty());
}

// Each pasted row is a change of its own, so one undo takes back one row,
// the last pasted first, and redo puts it back.
TEST_F(WindowTest, EachPastedRowIsOneUndoableStep) {
    TDBGrid* grid = Form1->DBGrid1;
    QApplication::clipboard()->setText(QStringLiteral("5\n6\n7"));
    ClickCell(grid, 0);
    KeyInGrid(grid, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(Keys(grid), "5 6 7");
    const char* after[] = {"5 6 2", "5 1 2", "0 1 2"};
    for (const char* keys : after) {
        KeyInGrid(grid, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(Keys(grid), keys);
    }
    KeyInGrid(grid, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Keys(grid), "5 1 2");
    EXPECT_TRUE(shown.empty());
}

// The navigator's actions by the grid's own keys, as the manual page lists
// them: first, prior, next and last row; edit, post and cancel.
TEST_F(WindowTest, TheNavigatorsActionsHaveGridKeys) {
    struct Case {
        const char* name;
        int row;  // clicked first
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int recNo;  // the dataset's row afterwards
        TDataSetState state;
    };
    const Case cases[] = {
        {"Ctrl+Home: first", 2, Qt::Key_Home, Qt::ControlModifier, 1, dsBrowse},
        {"Up: prior", 2, Qt::Key_Up, Qt::NoModifier, 2, dsBrowse},
        {"Down: next", 0, Qt::Key_Down, Qt::NoModifier, 2, dsBrowse},
        {"Ctrl+End: last", 0, Qt::Key_End, Qt::ControlModifier, 3, dsBrowse},
        {"F2: edit", 1, Qt::Key_F2, Qt::NoModifier, 2, dsEdit},
        {"Insert: insert", 1, Qt::Key_Insert, Qt::NoModifier, 0, dsInsert},  // a new row has no number yet
    };
    for (const Case& c : cases) {
        Restart();
        shown.clear();
        ClickCell(Form1->DBGrid1, c.row);
        KeyInGrid(Form1->DBGrid1, c.key, c.mods);
        EXPECT_EQ(Form1->ClientDataSet2->RecNo(), c.recNo) << c.name;
        EXPECT_EQ(Form1->ClientDataSet2->State(), c.state) << c.name;
        EXPECT_TRUE(shown.empty()) << c.name;
    }
}

// Tab goes through every control in the layout's tab order, each of the
// navigator's enabled buttons in turn, and round to the first again;
// Shift+Tab goes the same way back. A button reached so is pressed with
// Space, and a click on one leaves the focus where it was.
TEST_F(WindowTest, TabReachesEveryControlAndTheNavigatorsButtons) {
    ClickCell(Form1->DBGrid1, 0);
    // The stops from the grid on: each control of the window in its tab
    // order, the navigator as its enabled buttons.
    std::vector<TControl*> controls;
    for (int i = 0; i < Form1->ComponentCount(); ++i)
        if (auto* c = dynamic_cast<TControl*>(Form1->Components(i))) controls.push_back(c);
    std::stable_sort(controls.begin(), controls.end(),
                     [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
    std::vector<QWidget*> expected;
    for (TControl* c : controls) {
        if (c != Form1->DBNavigator1) {
            expected.push_back(c->Widget());
            continue;
        }
        for (int i = 0; i < NavigateBtnCount; ++i)
            if (QAbstractButton* b = Form1->DBNavigator1->Button(static_cast<TNavigateBtn>(i)); b->isEnabled())
                expected.push_back(b);
    }
    ASSERT_EQ(expected.front(), GridTesting::View(Form1->DBGrid1));
    ASSERT_GT(expected.size(), 6u) << "no navigator button is enabled";
    for (const bool back : {false, true}) {
        SCOPED_TRACE(back ? "Shift+Tab" : "Tab");
        std::vector<QWidget*> reached{QApplication::focusWidget()};
        for (std::size_t i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            reached.push_back(QApplication::focusWidget());
        }
        std::vector<QWidget*> want = expected;
        if (back) std::reverse(want.begin() + 1, want.end());
        want.push_back(expected.front());
        EXPECT_EQ(reached, want);
    }

    // Tabbed to, Last is pressed with Space; a click on First leaves the focus in the grid.
    QAbstractButton* last = Form1->DBNavigator1->Button(nbLast);
    for (int i = 0; i < 8 && QApplication::focusWidget() != last; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), last);
    QTest::keyClick(last, Qt::Key_Space);
    EXPECT_EQ(Form1->ClientDataSet2->RecNo(), Form1->ClientDataSet2->RecordCount());
    ClickCell(Form1->DBGrid1, 1);
    Click(Form1->DBNavigator1->Button(nbFirst));
    EXPECT_EQ(Form1->ClientDataSet2->RecNo(), 1);
    EXPECT_EQ(QApplication::focusWidget(), GridTesting::View(Form1->DBGrid1));
}
