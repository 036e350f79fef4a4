// The program through its window: start-up, the roads of Apply and Cancel
// through the grid, the navigator, the edit box and the buttons, and the
// errors a user can run into on the way.
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <new>
#include <vector>

#include "Driver.h"
#include "TestTables.h"

namespace {

// The old keys that reached the hook: observed by wrapping the window's own
// handler, which still decides every change.
struct HookSpy {
    explicit HookSpy(TDataSetProvider* provider) {
        TBeforeUpdateRecordEvent handler = provider->BeforeUpdateRecord;
        provider->BeforeUpdateRecord = [this, handler](TObject* s, TDataSet* src, TCustomClientDataSet* delta,
                                                       TUpdateKind kind, bool& applied) {
            const Variant old = delta->Fields[0]->OldValue();
            seen += (seen.empty() ? "" : " ") + (old.IsNull() ? std::string("null") : old.ToString());
            handler(s, src, delta, kind, applied);
        };
    }
    std::string seen;
};

}  // namespace

TEST_F(WindowTest, StartsWithTheKeysTheEmptyLogAndAnEmptyEditBox) {
    EXPECT_EQ(Form1->Caption(), "Form1");
    EXPECT_EQ(Keys(Form1->DBGrid1), "0 1 2");
    EXPECT_EQ(Indicators(Form1->DBGrid1), "\u25B6||");
    EXPECT_EQ(GridTesting::View(Form1->DBGrid1)->currentIndex().row(), 0);
    EXPECT_EQ(Form1->ClientDataSet2->ChangeCount(), 0);
    EXPECT_EQ(Keys(Form1->DBGrid2), "");
    EXPECT_EQ(GridTesting::Model(Form1->DBGrid2)->headerData(0, Qt::Horizontal).toString(), "Key");
    EXPECT_EQ(GridTesting::Model(Form1->DBGrid1)->headerData(0, Qt::Horizontal).toString(), "Key");
    EXPECT_TRUE(Form1->ClientDataSet3->Active());
    EXPECT_EQ(Form1->Edit1->Text(), "");
    EXPECT_EQ(Form1->Button1->Caption(), "Apply");
    EXPECT_EQ(Form1->Button2->Caption(), "Cancel");
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(QApplication::windowIcon().isNull()) << "MAINICON";
}

TEST_F(WindowTest, WindowAndControlsHaveTheirPlacesNamesAndTabOrder) {
    QWidget* w = Form1->Window();
    // No window manager here: the outer frame is the client area.
    EXPECT_EQ(w->frameGeometry(), QRect(274, 177, 400, 211));
    struct Place {
        QWidget* widget;
        const char* name;
        QRect geometry;
    };
    const Place places[] = {
        {Form1->DBGrid1->Widget(), "DBGrid1", {8, 8, 241, 121}},
        {Form1->DBNavigator1->Widget(), "DBNavigator1", {8, 136, 240, 25}},
        {Form1->Edit1->Widget(), "Edit1", {264, 8, 121, 21}},
        {Form1->Button1->Widget(), "Button1", {264, 32, 57, 25}},
        {Form1->DBGrid2->Widget(), "DBGrid2", {264, 64, 121, 97}},
        {Form1->Button2->Widget(), "Button2", {328, 32, 57, 25}},
    };
    for (const Place& p : places) {
        EXPECT_EQ(p.widget->parentWidget(), w) << p.name;
        EXPECT_EQ(p.widget->geometry(), p.geometry) << p.name;
        EXPECT_EQ(p.widget->objectName(), p.name);
    }
    EXPECT_EQ(w->objectName(), "Form1");
    // Accessible names: the component name, except the buttons, which say their caption.
    EXPECT_EQ(Form1->DBGrid1->Widget()->accessibleName(), "DBGrid1");
    EXPECT_EQ(Form1->Edit1->Widget()->accessibleName(), "Edit1");
    EXPECT_EQ(Form1->DBNavigator1->Widget()->accessibleName(), "DBNavigator1");
    EXPECT_EQ(Form1->Button1->Widget()->accessibleName(), "Apply");
    EXPECT_EQ(Form1->DBNavigator1->Button(nbRefresh)->accessibleName(), "Refresh data");
    EXPECT_EQ(Form1->DBNavigator1->Button(nbFirst)->toolTip(), "First record");

    // Tab from the left grid: the edit box, Apply, the log grid, Cancel (the
    // navigator's buttons take no focus, so it is passed over).
    std::vector<std::string> chain;
    QWidget* at = Form1->DBGrid1->Widget();
    for (int i = 0; i < 5; ++i) {
        at = at->nextInFocusChain();
        while (at->focusPolicy() == Qt::NoFocus || !at->isVisibleTo(w) || at->parentWidget() != w) at = at->nextInFocusChain();
        chain.push_back(at->objectName().toStdString());
    }
    EXPECT_EQ(chain, (std::vector<std::string>{"Edit1", "Button1", "DBGrid2", "Button2", "DBGrid1"}));

    // The layout's font is absent here; a sans-serif face at 8 points stands in.
    const QFontInfo font(Form1->Edit1->Widget()->font());
    EXPECT_NEAR(font.pointSizeF(), 8.25, 0.3);
    EXPECT_EQ(font.styleHint(), QFont::SansSerif);
    // Where the system lacks it, the face really drawn is one that the
    // substitution table gives for it: a sans face, never the toolkit's
    // serif fallback.
    if (!QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif"))) {
        const QStringList sans = QFont::substitutes(QStringLiteral("MS Sans Serif"));
        EXPECT_TRUE(sans.contains(font.family(), Qt::CaseInsensitive)) << font.family().toStdString() << " is not among "
                                                                         << sans.join(", ").toStdString();
    }
    EXPECT_EQ(w->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button)) << "clBtnFace";
}

// The window's designed place on screens it does and does not fit: kept,
// or moved (never resized) just inside the available area.
TEST(WindowPlacement, KeepsTheDesignedPlaceWhereItFitsAndMovesTheWindowOntoTheScreenElsewhere) {
    struct Case {
        const char* name;
        QRect outer, available;
        QPoint expected;
    };
    const QRect designed(274, 177, 400, 211);
    const Case cases[] = {
        {"fits on 1024x768", designed, {0, 0, 1024, 768}, {274, 177}},
        {"scale 2 on 1280x800: 34 px past the right edge", designed, {0, 0, 640, 400}, {240, 177}},
        {"a panel takes the bottom", designed, {0, 0, 1024, 300}, {274, 89}},
        {"a panel takes the top and left", designed, {300, 200, 724, 568}, {300, 200}},
        {"a panel along the top, past the bottom edge", {274, 600, 400, 211}, {0, 30, 1024, 738}, {274, 557}},
        {"above and left of the screen", {-50, -10, 400, 211}, {0, 0, 1024, 768}, {0, 0}},
        {"larger than the screen: its top left inside", designed, {0, 0, 300, 200}, {0, 0}},
        {"on a second screen, past its right edge", {1700, 100, 400, 211}, {1024, 0, 800, 600}, {1424, 100}},
        {"exactly fills the screen", {0, 0, 640, 400}, {0, 0, 640, 400}, {0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(KeepOnScreen(c.outer, c.available), c.expected) << c.name;
}

// One apply through the window: the edits made with the grid and the
// navigator, the text in the edit box, then the log grid, the working grid,
// the changes still pending and the old keys that reached the hook.
struct ApplyCase {
    const char* name;
    const char* edits;
    const char* maxErrors;
    const char* log;
    const char* working;
    int pending;
    const char* hookSaw;
};

void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.name; }

class ApplyThroughTheWindow : public WindowTest, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(ApplyThroughTheWindow, LogsAcceptedOldKeysAndStopsAtTheErrorLimit) {
    const ApplyCase& c = GetParam();
    Do(c.edits);
    HookSpy spy(Form1->DataSetProvider1);
    Apply(c.maxErrors);
    EXPECT_EQ(Keys(Form1->DBGrid2), c.log);
    EXPECT_EQ(Keys(Form1->DBGrid1), c.working);
    EXPECT_EQ(Form1->ClientDataSet2->ChangeCount(), c.pending);
    EXPECT_EQ(spy.seen, c.hookSaw);
    EXPECT_EQ(Form1->ClientDataSet2->State(), dsBrowse);
    EXPECT_TRUE(shown.empty()) << shown.front();
    // The source table is never written.
    EXPECT_EQ(Keys(*Form1->ClientDataSet1), "0 1 2");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyThroughTheWindow,
    ::testing::Values(
        // Empty text and text that is no number both mean 0: the first refusal ends the apply.
        ApplyCase{"EmptyTextStopsAtFirstRefusal", "edit 1 9; edit 0 8", "", "", "8 9 2", 2, "1"},
        ApplyCase{"TextAbcStopsAtFirstRefusal", "edit 1 9; edit 0 8", "abc", "", "8 9 2", 2, "1"},
        // A number out of the 32-bit range is 0 too, not a limit of its own.
        ApplyCase{"OutOfRangeStopsAtFirstRefusal", "edit 1 9; edit 0 8", "99999999999", "", "8 9 2", 2, "1"},
        ApplyCase{"OutOfRangeNegativeIsZeroNotOnlyTheFirst", "edit 0 8; edit 2 6", "-2147483649", "0 2", "8 1 6", 0, "0 2"},
        ApplyCase{"MinusOneHasNoLimit", "edit 1 9; edit 0 8", "-1", "0", "8 9 2", 1, "1 0"},
        // Four refusals with limit 2: the third ends it, the fourth never reaches the hook.
        ApplyCase{"PositiveLimitReached", "edit 1 11; append 13; append 15; append 17", "2", "", "0 11 2 13 15 17", 4,
                  "1 null null"},
        ApplyCase{"MinusFiveOnlyFirstChangeEvenWhenAccepted", "edit 0 8; edit 2 9", "-5", "0", "8 1 9", 1, "0"},
        ApplyCase{"NothingPending", "", "-1", "", "0 1 2", 0, ""},
        ApplyCase{"NavigatorDeleteOfTwoAndModifyOfOne", "navdel 2; edit 1 3", "-1", "2", "0 3", 1, "2 1"},
        ApplyCase{"GridDeleteAcceptedInsertRefused", "griddel 0; insert 0 4", "-1", "0", "4 1 2", 1, "0 null"},
        // A cell still being edited when Apply is clicked is stored first, then applied.
        ApplyCase{"RowStillBeingEdited", "type 2 6", "-1", "2", "0 1 6", 0, "2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, SecondApplyShowsOnlyWhatItAcceptedAndAnEmptyApplyEmptiesTheLog) {
    Do("edit 0 4");
    Apply("-1");
    EXPECT_EQ(Keys(Form1->DBGrid2), "0");
    Do("edit 2 6");
    Apply("-1");
    EXPECT_EQ(Keys(Form1->DBGrid2), "2");
    EXPECT_EQ(Keys(Form1->DBGrid1), "4 1 6");
    HookSpy spy(Form1->DataSetProvider1);
    Click(Form1->Button1->PushButton());
    EXPECT_EQ(Keys(Form1->DBGrid2), "");
    EXPECT_EQ(spy.seen, "");
    EXPECT_TRUE(shown.empty());
}

TEST_F(WindowTest, CancelRestoresTheLastApplyAndKeepsTheLog) {
    Do("edit 0 5");
    Apply("-1");
    ASSERT_EQ(Keys(Form1->DBGrid2), "0");
    Do("edit 1 9; navdel 2; append 7; type 0 8");
    ASSERT_EQ(Keys(Form1->DBGrid1), "5 9 7");
    ASSERT_NE(GridTesting::InplaceEditor(Form1->DBGrid1), nullptr);
    ASSERT_EQ(GridTesting::InplaceEditor(Form1->DBGrid1)->text(), "8") << "still in the cell editor";
    Click(Form1->Button2->PushButton());
    EXPECT_EQ(Keys(Form1->DBGrid1), "5 1 2");
    EXPECT_EQ(Form1->ClientDataSet2->State(), dsBrowse);
    EXPECT_EQ(GridTesting::InplaceEditor(Form1->DBGrid1), nullptr);
    EXPECT_EQ(Form1->ClientDataSet2->ChangeCount(), 0);
    EXPECT_EQ(Keys(Form1->DBGrid2), "0");
    EXPECT_TRUE(shown.empty());
}

TEST_F(WindowTest, RefreshIsRefusedWhileChangesArePendingAndRefetchesOtherwise) {
    Do("edit 1 9");
    Click(Form1->DBNavigator1->Button(nbRefresh));
    EXPECT_EQ(shown, std::vector<std::string>{"Must apply updates before refreshing data"});
    EXPECT_EQ(Keys(Form1->DBGrid1), "0 9 2");
    shown.clear();
    Click(Form1->Button2->PushButton());
    Do("edit 0 4");
    Apply("-1");  // accepted: only marked applied, the source keeps 0
    ASSERT_EQ(Keys(Form1->DBGrid1), "4 1 2");
    Click(Form1->DBNavigator1->Button(nbRefresh));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(Keys(Form1->DBGrid1), "0 1 2");
}

// A NUL, another control character or an invisible one pasted into a cell:
// the message shows the whole text, with those characters made visible.
TEST_F(WindowTest, PastedControlCharactersShowInTheMessage) {
    TDBGrid* grid = Form1->DBGrid1;
    const struct {
        QString pasted;
        const char* message;
    } cases[] = {
        {QString("7") + QChar(0) + "8", "'7<U+0000>8' is not a valid integer value"},
        {QString("1") + QChar(0x1b) + "[2J", "'1<U+001B>[2J' is not a valid integer value"},
        {QString("5") + QChar(0x202e) + "9", "'5<U+202E>9' is not a valid integer value"},
        {QString("7") + QChar(0x200b) + "8", "'7<U+200B>8' is not a valid integer value"},  // zero-width space
        {QString("1") + QChar(0xfeff) + QChar(0xad), "'1<U+FEFF><U+00AD>' is not a valid integer value"},
        {QString("2") + QString::fromUcs4(U"\U000E0001") + "3", "'2<U+E0001>3' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        ClickCell(grid, 1);
        TypeInGrid(grid, "3");  // opens the editor
        ASSERT_NE(GridTesting::InplaceEditor(grid), nullptr);
        GridTesting::InplaceEditor(grid)->selectAll();
        QGuiApplication::clipboard()->setText(c.pasted);
        KeyInGrid(grid, Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(GridTesting::InplaceEditor(grid)->text(), c.pasted) << "the editor keeps what was pasted";
        KeyInGrid(grid, Qt::Key_Return);
        EXPECT_EQ(shown, std::vector<std::string>{c.message});
        shown.clear();
        KeyInGrid(grid, Qt::Key_Escape);
        EXPECT_EQ(Keys(grid), "0 1 2");
    }
}

TEST_F(WindowTest, TextThatIsNoIntegerIsRefusedAndStaysInTheCell) {
    TDBGrid* grid = Form1->DBGrid1;
    ClickCell(grid, 1);
    TypeInGrid(grid, "abc");
    for (Qt::Key leave : {Qt::Key_Return, Qt::Key_Down, Qt::Key_Up}) {
        KeyInGrid(grid, leave);
        EXPECT_EQ(shown, std::vector<std::string>{"'abc' is not a valid integer value"}) << leave;
        shown.clear();
        ASSERT_NE(GridTesting::InplaceEditor(grid), nullptr);
        EXPECT_EQ(GridTesting::InplaceEditor(grid)->text(), "abc");
        EXPECT_EQ(GridTesting::View(grid)->currentIndex().row(), 1);
        EXPECT_EQ(Form1->ClientDataSet2->State(), dsEdit);
    }
    // Apply posts first, so it reports the same and applies nothing.
    Apply("-1");
    EXPECT_EQ(shown, std::vector<std::string>{"'abc' is not a valid integer value"});
    shown.clear();
    KeyInGrid(grid, Qt::Key_Escape);
    EXPECT_EQ(GridTesting::InplaceEditor(grid), nullptr);
    EXPECT_EQ(Form1->ClientDataSet2->State(), dsBrowse);
    EXPECT_EQ(Keys(grid), "0 1 2");
    EXPECT_EQ(Form1->ClientDataSet2->ChangeCount(), 0);
    EXPECT_TRUE(shown.empty());
}

// A new row whose key is left empty, posted in two ways.
TEST_F(WindowTest, NewRowWithoutKeyIsRefusedOnPost) {
    struct Way {
        const char* name;
        std::function<void()> post;
        bool hadEditor;
    };
    TDBGrid* grid = Form1->DBGrid1;
    const Way ways[] = {
        {"navigator post of an untouched new row", [&] { Click(Form1->DBNavigator1->Button(nbPost)); }, false},
        {"Enter after clearing the typed key",
         [&] {
             TypeInGrid(grid, "7");
             KeyInGrid(grid, Qt::Key_Backspace);
             KeyInGrid(grid, Qt::Key_Return);
         },
         true},
        {"a click on another row after clearing the typed key",
         [&] {
             TypeInGrid(grid, "7");
             KeyInGrid(grid, Qt::Key_Backspace);
             ClickCell(grid, 0);
         },
         true},
    };
    for (const Way& way : ways) {
        ClickCell(grid, 1);
        KeyInGrid(grid, Qt::Key_Insert);
        ASSERT_EQ(Form1->ClientDataSet2->State(), dsInsert) << way.name;
        way.post();
        EXPECT_EQ(shown, std::vector<std::string>{"Field 'Key' must have a value"}) << way.name;
        shown.clear();
        EXPECT_EQ(Form1->ClientDataSet2->State(), dsInsert) << way.name;
        EXPECT_EQ(Keys(grid), "0  1 2") << way.name;
        // The new row stays where the user works: current, selected, and with
        // its cell editor where it had one.
        QAbstractItemView* v = GridTesting::View(grid);
        EXPECT_EQ(v->currentIndex().row(), 1) << way.name;
        EXPECT_TRUE(v->selectionModel()->isSelected(v->model()->index(1, 0))) << way.name;
        if (way.hadEditor) {
            EXPECT_NE(GridTesting::InplaceEditor(grid), nullptr) << way.name;
        }
        KeyInGrid(grid, Qt::Key_Escape);
        EXPECT_EQ(Keys(grid), "0 1 2") << way.name;
        EXPECT_EQ(Form1->ClientDataSet2->ChangeCount(), 0) << way.name;
    }
}

// "Delete record?" from the grid and from the navigator, answered both ways.
TEST_F(WindowTest, DeleteAsksFirst) {
    struct Case {
        bool fromNavigator;
        QMessageBox::StandardButton answer;
        const char* keys;
    };
    const Case cases[] = {
        {false, QMessageBox::Cancel, "0 1 2"},
        {false, QMessageBox::Ok, "0 2"},
        {true, QMessageBox::Cancel, "0 1 2"},
        {true, QMessageBox::Ok, "0 2"},
    };
    for (const Case& c : cases) {
        Click(Form1->Button2->PushButton());  // Cancel: back to 0 1 2
        ClickCell(Form1->DBGrid1, 1);
        BoxAnswer answer(c.answer);
        if (c.fromNavigator) Click(Form1->DBNavigator1->Button(nbDelete));
        else KeyInGrid(Form1->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        ASSERT_TRUE(answer.Answered());
        EXPECT_EQ(answer.Text(), "Delete record?");
        EXPECT_EQ(Keys(Form1->DBGrid1), c.keys) << c.fromNavigator << " " << c.answer;
    }
    EXPECT_TRUE(shown.empty());
}

TEST_F(WindowTest, DownOnTheLastRowAppendsOnceAndEscapeDropsIt) {
    TDBGrid* grid = Form1->DBGrid1;
    ClickCell(grid, 2);
    KeyInGrid(grid, Qt::Key_Down);
    EXPECT_EQ(Keys(grid), "0 1 2 ");
    EXPECT_EQ(Indicators(grid), "|||*");
    KeyInGrid(grid, Qt::Key_Down);  // an untouched new row is not followed by another
    EXPECT_EQ(Keys(grid), "0 1 2 ");
    KeyInGrid(grid, Qt::Key_Escape);
    EXPECT_EQ(Keys(grid), "0 1 2");
    EXPECT_EQ(GridTesting::View(grid)->currentIndex().row(), 2);
    // Moving up off an untouched new row drops it, too.
    KeyInGrid(grid, Qt::Key_Down);
    KeyInGrid(grid, Qt::Key_Up);
    EXPECT_EQ(Keys(grid), "0 1 2");
    EXPECT_EQ(Form1->ClientDataSet2->ChangeCount(), 0);
    EXPECT_TRUE(shown.empty());
}

TEST_F(WindowTest, IndicatorShowsTheCurrentRowItsStateAndWhatAnApplyLeftPending) {
    TDBGrid* grid = Form1->DBGrid1;
    ClickCell(grid, 1);
    EXPECT_EQ(Indicators(grid), "|\u25B6|");
    TypeInGrid(grid, "3");
    EXPECT_EQ(Indicators(grid), "|I|");
    KeyInGrid(grid, Qt::Key_Return);
    EXPECT_EQ(Indicators(grid), "|\u25B6\u2022|");
    Do("append 5");
    Apply("-1");  // both refused (old keys 1 and null): both stay pending, marked refused
    EXPECT_EQ(Keys(grid), "0 3 2 5");
    EXPECT_EQ(Indicators(grid), "|!||\u25B6!");
    EXPECT_EQ(GridTesting::Model(grid)->headerData(1, Qt::Vertical, Qt::ToolTipRole).toString(),
              "Modified, refused: error; Ctrl+Z undoes the last change, Ctrl+Y redoes it");
    Do("edit 1 4");  // changed again: pending, no longer refused
    EXPECT_EQ(Indicators(grid), "|\u25B6\u2022||!");
    EXPECT_EQ(GridTesting::Model(grid)->headerData(1, Qt::Vertical, Qt::ToolTipRole).toString(),
              "Current row; modified, not applied; Ctrl+Z undoes the last change, Ctrl+Y redoes it");
}

// The log's rows are changes to a table that is never applied anywhere:
// nothing in the log grid may say "not applied".
TEST_F(WindowTest, LogGridMarksNoRowAsPending) {
    Do("edit 0 4; edit 1 9; edit 2 6");
    Apply("-1");
    ASSERT_EQ(Keys(Form1->DBGrid2), "0 2");
    EXPECT_EQ(Indicators(Form1->DBGrid2), "|\u25B6");
    EXPECT_FALSE(GridTesting::Model(Form1->DBGrid2)->headerData(0, Qt::Vertical, Qt::ToolTipRole).isValid());
    EXPECT_EQ(GridTesting::Model(Form1->DBGrid2)->headerData(1, Qt::Vertical, Qt::ToolTipRole).toString(),
              "Current row");
    // The refused change in the working grid still shows, as refused.
    EXPECT_EQ(Indicators(Form1->DBGrid1), "|!|\u25B6");
}

// The navigator's buttons in each situation, in button order
// (first prior next last insert delete edit post cancel refresh).
TEST_F(WindowTest, NavigatorButtonsFollowTheDataset) {
    auto states = [] {
        std::string s;
        for (int b = 0; b < NavigateBtnCount; ++b)
            s += Form1->DBNavigator1->Button(static_cast<TNavigateBtn>(b))->isEnabled() ? '1' : '0';
        return s;
    };
    EXPECT_EQ(states(), "0011111001") << "first row";
    Click(Form1->DBNavigator1->Button(nbLast));
    EXPECT_EQ(states(), "1100111001") << "last row";
    Click(Form1->DBNavigator1->Button(nbEdit));
    EXPECT_EQ(states(), "1100110111") << "editing";
    Click(Form1->DBNavigator1->Button(nbCancel));
    Click(Form1->DBNavigator1->Button(nbInsert));
    EXPECT_EQ(states(), "1111110111") << "inserting";
    Click(Form1->DBNavigator1->Button(nbCancel));
    Click(Form1->DBNavigator1->Button(nbFirst));
    EXPECT_EQ(GridTesting::View(Form1->DBGrid1)->currentIndex().row(), 0);
    Click(Form1->DBNavigator1->Button(nbNext));
    EXPECT_EQ(GridTesting::View(Form1->DBGrid1)->currentIndex().row(), 1) << "the grid follows the navigator";
    Form1->ClientDataSet2->Close();
    EXPECT_EQ(states(), "0000000000") << "closed";
    EXPECT_EQ(Keys(Form1->DBGrid1), "");
    EXPECT_TRUE(shown.empty());
}

// Without a replacement, HandleException shows a real modal error box, and
// the program goes on once it is closed.
TEST_F(WindowTest, AnErrorFromAHandlerIsShownInAModalBox) {
    Application->OnException = nullptr;
    Do("edit 1 9");
    BoxAnswer ok(QMessageBox::Ok);
    Click(Form1->DBNavigator1->Button(nbRefresh));
    ASSERT_TRUE(ok.Answered());
    EXPECT_EQ(ok.Text(), "Must apply updates before refreshing data");
    EXPECT_EQ(ok.Title(), Application->Title());
    Apply("-1");
    EXPECT_EQ(Keys(Form1->DBGrid1), "0 9 2") << "refused change stays";
}

// An exception's detail (the reason the engine could not be loaded) is the
// box's informative text under the unchanged message, shown as plain text.
TEST_F(WindowTest, AnErrorsDetailIsShownUnderItsMessage) {
    Application->OnException = nullptr;
    for (const auto& [detail, shown] : {std::pair<std::string, std::string>{"", ""},
                                        {"/opt/kt/<b>x</b>/libdsengine.so: No such file or directory",
                                         "/opt/kt/&lt;b&gt;x&lt;/b&gt;/libdsengine.so: No such file or directory"}}) {
        SCOPED_TRACE(detail);
        BoxAnswer ok(QMessageBox::Ok);
        try {
            throw Exception("Error loading dsengine", detail);
        } catch (...) {
            Application->HandleException(Form1);
        }
        ASSERT_TRUE(ok.Answered());
        EXPECT_EQ(ok.Text(), "Error loading dsengine");
        if (shown.empty())
            EXPECT_EQ(ok.InformativeText(), "");
        else
            EXPECT_NE(ok.InformativeText().find(shown), std::string::npos) << ok.InformativeText();
        EXPECT_EQ(ok.InformativeText().find("<b>"), std::string::npos) << ok.InformativeText();
    }
}

// Memory running out is shown as such, whether the engine said so or the
// standard library raised std::bad_alloc.
TEST_F(WindowTest, MemoryRunningOutIsShownAsOutOfMemory) {
    Application->OnException = nullptr;
    for (const std::function<void()>& raise :
         std::vector<std::function<void()>>{[] { throw std::bad_alloc(); }, [] { throw EOutOfMemory(); }}) {
        BoxAnswer ok(QMessageBox::Ok);
        try {
            raise();
        } catch (...) {
            Application->HandleException(Form1);
        }
        ASSERT_TRUE(ok.Answered());
        EXPECT_EQ(ok.Text(), "Out of memory");
    }
}

// Run shows the main window, returns when it is closed and destroys the
// window with every component and widget it owns.
TEST(Application, RunEndsWhenTheMainWindowClosesAndDestroysIt) {
    Application->CreateForm(Form1);
    ASSERT_NE(Form1, nullptr);
    ASSERT_EQ(Application->MainForm(), Form1);
    QPointer<QWidget> window = Form1->Window();
    QPointer<QWidget> grid = GridTesting::View(Form1->DBGrid1);
    QPointer<QWidget> navigator = Form1->DBNavigator1->Widget();
    bool wasVisible = false;
    QTimer::singleShot(0, [&] {
        wasVisible = Form1->Window()->isVisible();
        Form1->Window()->close();
    });
    Application->Run();
    Form1 = nullptr;
    EXPECT_TRUE(wasVisible);
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(grid.isNull());
    EXPECT_TRUE(navigator.isNull());
    EXPECT_EQ(Application->MainForm(), nullptr);
    EXPECT_EQ(Application->ComponentCount(), 0);
}

// Assistive technology reads the grids' cells and titles, and finds each
// control by its name.
TEST_F(WindowTest, GridsAreReadableThroughAccessibility) {
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(GridTesting::View(Form1->DBGrid1));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->text(QAccessible::Name), "DBGrid1");
    QAccessibleTableInterface* table = grid->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->columnCount(), 1);
    EXPECT_EQ(table->columnDescription(0), "Key");
    std::string cells;
    for (int r = 0; r < 3; ++r) cells += table->cellAt(r, 0)->text(QAccessible::Name).toStdString();
    EXPECT_EQ(cells, "012");
}

// What a screen reader is told of the window and each control: its role,
// its name (the component's, or a button's caption) and a description of
// what it holds or means, never a repetition of its name.
TEST_F(WindowTest, AScreenReaderIsToldTheRoleNameAndMeaningOfEachControl) {
    const char* rule =
        "How many refused changes one Apply tolerates: empty, not a number or out of range is 0, -1 is no limit, and "
        "any other negative number lets the apply try only its first change";
    struct Told {
        QWidget* widget;
        QAccessible::Role role;
        const char* name;
        const char* description;
    };
    const Told told[] = {
        {Form1->Window(), QAccessible::Window, "Form1", ""},  // a frame to AT-SPI, not a filler
        {Form1->DBGrid1->Widget(), QAccessible::Table, "DBGrid1", "The keys being edited"},
        {Form1->DBGrid2->Widget(), QAccessible::Table, "DBGrid2", "The old keys the last Apply accepted"},
        {Form1->Edit1->Widget(), QAccessible::EditableText, "Edit1", rule},
        {Form1->Button1->Widget(), QAccessible::Button, "Apply", ""},
        {Form1->Button2->Widget(), QAccessible::Button, "Cancel", ""},
    };
    for (const Told& t : told) {
        SCOPED_TRACE(t.name);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(t.widget);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), t.role);
        EXPECT_EQ(a->text(QAccessible::Name).toStdString(), t.name);
        EXPECT_EQ(a->text(QAccessible::Description).toStdString(), t.description);
    }
    // The edit box's rule is its tooltip too, in one sentence.
    EXPECT_EQ(Form1->Edit1->Widget()->toolTip().toStdString(), rule);
}

// Leaving a row stores what was typed in it, whichever way the user leaves.
TEST_F(WindowTest, LeavingTheRowStoresWhatWasTyped) {
    struct Way {
        const char* name;
        std::function<void()> leave;
        int rowAfter;
    };
    TDBGrid* grid = Form1->DBGrid1;
    const Way ways[] = {
        {"click on another row", [&] { ClickCell(grid, 2); }, 2},
        {"Down", [&] { KeyInGrid(grid, Qt::Key_Down); }, 2},
        {"Up", [&] { KeyInGrid(grid, Qt::Key_Up); }, 0},
        {"navigator next", [&] { Click(Form1->DBNavigator1->Button(nbNext)); }, 2},
    };
    for (const Way& way : ways) {
        Click(Form1->Button2->PushButton());
        ClickCell(grid, 1);
        TypeInGrid(grid, "7");
        way.leave();
        EXPECT_EQ(Keys(grid), "0 7 2") << way.name;
        EXPECT_EQ(GridTesting::View(grid)->currentIndex().row(), way.rowAfter) << way.name;
        EXPECT_EQ(GridTesting::InplaceEditor(grid), nullptr) << way.name;
        EXPECT_EQ(Form1->ClientDataSet2->State(), dsBrowse) << way.name;
        EXPECT_EQ(Form1->ClientDataSet2->ChangeCount(), 1) << way.name;
    }
    // An editor opened and left without typing changes nothing.
    Click(Form1->Button2->PushButton());
    ClickCell(grid, 1);
    KeyInGrid(grid, Qt::Key_F2);
    ASSERT_NE(GridTesting::InplaceEditor(grid), nullptr);
    KeyInGrid(grid, Qt::Key_Down);
    EXPECT_EQ(Keys(grid), "0 1 2");
    EXPECT_EQ(Form1->ClientDataSet2->ChangeCount(), 0);
    EXPECT_TRUE(shown.empty());
}

// Enter in a cell: the typed text crosses to the field once, the row is
// posted once, and the controls hear exactly that.
TEST_F(WindowTest, EnterStoresTheTypedValueOnce) {
    struct Recorder : TDataLink {
        std::string events;
        void DataEvent(TDataEvent e, const TDataEventInfo& info) override {
            static const char* const names[] = {"field", "insert", "remove", "row", "all", "scroll", "layout", "state"};
            events += (events.empty() ? "" : " ") + std::string(names[static_cast<int>(e)]);
            if (info.Row >= 0 && (e == TDataEvent::deRowChanged || e == TDataEvent::deUpdateState))
                events += "@" + std::to_string(info.Row);
        }
    } recorder;
    recorder.SetDataSource(Form1->DataSource1);
    TDBGrid* grid = Form1->DBGrid1;
    ClickCell(grid, 1);
    recorder.events.clear();
    TypeInGrid(grid, "7");  // one key: the edit starts
    KeyInGrid(grid, Qt::Key_Return);
    EXPECT_EQ(recorder.events, "state field state@1") << "one broadcast each: edit, the typed value, the post";
    EXPECT_EQ(Keys(grid), "0 7 2");
    EXPECT_EQ(Form1->ClientDataSet2->ChangeCount(), 1);
    recorder.SetDataSource(nullptr);
    EXPECT_TRUE(shown.empty());
}
