// The grid's key table: what each key does in the view and in the open
// cell editor, as one table of cases (the keypad's modifier never counts).
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "GridKeys.h"

namespace {

// Entries below are filled by position, so a field added or moved here has to be matched in every
// one of them.
struct Case {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    // When false, the lookup must give null, and the None and Own in the same entry are only
    // fillers that are not compared.
    bool found;           // a row of the table matches
    GridCommand command;  // in the view
    EditorKey editor;     // in the open cell editor
};

constexpr auto kNone = Qt::NoModifier;
constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kShift = Qt::ShiftModifier;
// The lookup masks this bit off before it compares modifiers. Keypad Down thus equals plain Down
// and gives AppendOnLast; with the bit left in, it would fall to the any-modifiers row and give
// None.
constexpr auto kPad = Qt::KeypadModifier;

}  // namespace

TEST(GridKeyTable, EachKeyMeansOneThingInTheViewAndInTheEditor) {
    // Several cases pin the order of the table's rows. Ctrl+Shift+Delete fails the exact Ctrl row,
    // then meets the row asking for at least Ctrl, which gives None and ToView. Ctrl+Insert must
    // meet the any-modifiers Insert row before the Copy row, or where it is a standard copy key it
    // would come back as Own.
    const Case cases[] = {
        {"Ctrl+Z undoes, the editor's own first", Qt::Key_Z, kCtrl, true, GridCommand::Undo, EditorKey::OwnFirst},
        {"Ctrl+Y redoes", Qt::Key_Y, kCtrl, true, GridCommand::Redo, EditorKey::OwnFirst},
        {"Ctrl+Shift+Z redoes", Qt::Key_Z, kCtrl | kShift, true, GridCommand::Redo, EditorKey::OwnFirst},
        {"Ctrl+V pastes, one line in the editor is its own", Qt::Key_V, kCtrl, true, GridCommand::Paste,
         EditorKey::OwnFirst},
        {"Ctrl+C is the view's copy and the editor's", Qt::Key_C, kCtrl, true, GridCommand::None, EditorKey::Own},
        {"F5 refreshes", Qt::Key_F5, kNone, true, GridCommand::Refresh, EditorKey::Run},
        {"Shift+F5 is no key of the grid", Qt::Key_F5, kShift, false, GridCommand::None, EditorKey::Own},
        {"Insert inserts, from the editor too", Qt::Key_Insert, kNone, true, GridCommand::Insert, EditorKey::ToView},
        {"keypad Insert inserts", Qt::Key_Insert, kPad, true, GridCommand::Insert, EditorKey::ToView},
        {"Ctrl+Insert goes to the view, which copies", Qt::Key_Insert, kCtrl, true, GridCommand::None,
         EditorKey::ToView},
        {"Ctrl+Delete deletes", Qt::Key_Delete, kCtrl, true, GridCommand::Delete, EditorKey::ToView},
        {"Ctrl+Shift+Delete goes to the view, which leaves it", Qt::Key_Delete, kCtrl | kShift, true, GridCommand::None,
         EditorKey::ToView},
        {"Delete alone is the editor's", Qt::Key_Delete, kNone, false, GridCommand::None, EditorKey::Own},
        {"Escape cancels", Qt::Key_Escape, kNone, true, GridCommand::Escape, EditorKey::Run},
        {"Shift+Escape cancels", Qt::Key_Escape, kShift, true, GridCommand::Escape, EditorKey::Run},
        {"Enter stores", Qt::Key_Return, kNone, true, GridCommand::Enter, EditorKey::Run},
        {"keypad Enter stores", Qt::Key_Enter, kPad, true, GridCommand::Enter, EditorKey::Run},
        {"Down appends on the last row", Qt::Key_Down, kNone, true, GridCommand::AppendOnLast, EditorKey::ToView},
        {"keypad Down too", Qt::Key_Down, kPad, true, GridCommand::AppendOnLast, EditorKey::ToView},
        {"Shift+Down only moves", Qt::Key_Down, kShift, true, GridCommand::None, EditorKey::ToView},
        {"Up moves, from the editor too", Qt::Key_Up, kNone, true, GridCommand::None, EditorKey::ToView},
        {"Page Up", Qt::Key_PageUp, kNone, true, GridCommand::None, EditorKey::ToView},
        {"Page Down", Qt::Key_PageDown, kNone, true, GridCommand::None, EditorKey::ToView},
        {"Left moves within the editor's text", Qt::Key_Left, kNone, false, GridCommand::None, EditorKey::Own},
        {"a digit is typing", Qt::Key_7, kNone, false, GridCommand::None, EditorKey::Own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The lookup reads only the key and its modifiers, so the event needs no text and no
        // widget to receive it.
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        // Points into the constant table, so there is nothing to free.
        const GridKey* found = FindGridKey(event);
        // Fatal, unlike the two checks below: a mismatch ends the whole test, so the pointer is
        // not used and the later cases do not run.
        ASSERT_EQ(found != nullptr, c.found);
        if (!found) continue;
        EXPECT_EQ(found->command, c.command);
        EXPECT_EQ(found->editor, c.editor);
    }
}
