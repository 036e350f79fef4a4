// The window by keyboard alone: a focused button pressed with Enter, the
// buttons' mnemonics from anywhere in the window, F1 for the About box.
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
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
    auto grid = [] { return static_cast<QWidget*>(Form1->DBGrid1->TEST_View()); };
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
    ASSERT_NE(Form1->DBGrid1->TEST_InplaceEditor(), nullptr);
    PressOn(Form1->DBGrid1->TEST_InplaceEditor(), Qt::Key_A, Qt::AltModifier);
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
    QWidget* places[] = {Form1->DBGrid1->TEST_View(), Form1->Edit1->LineEdit(), Form1->Button2->PushButton()};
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
