// GridKeys: the table of the grid's keys (see GridKeys.h).
#include "GridKeys.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <iterator>

namespace {

enum class Match {
    Sequence,  // the platform's standard key (QKeySequence::StandardKey in `key`)
    Exactly,   // this key with exactly these modifiers (the keypad's aside)
    AnyMods,   // this key with any modifiers
    WithMods,  // this key with at least these modifiers
};

struct Row {
    Match match;
    int key;  // Qt::Key, or a QKeySequence::StandardKey for Match::Sequence
    Qt::KeyboardModifiers modifiers;
    GridKey what;
};

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// Before the platform's own keys: Ctrl+Y and Ctrl+Shift+Z both redo, whatever
// the platform's redo key is. Paste comes before Insert (Shift+Insert pastes
// on some platforms); Copy after it (Ctrl+Insert copies there, and the
// editor hands it to the view, whose own copy takes the cell's text).
// The editor hands Insert and Ctrl+Delete with any other modifiers, and the
// keys that move the current cell, to the view: there the table decides
// again, and the rest is the view's own (moving, copying the cell).
constexpr Row kRows[] = {
    {Match::Exactly, Qt::Key_Y, kCtrl, {GridCommand::Redo, EditorKey::OwnFirst}},
    {Match::Exactly, Qt::Key_Z, kCtrlShift, {GridCommand::Redo, EditorKey::OwnFirst}},
    {Match::Sequence, QKeySequence::Redo, kNone, {GridCommand::Redo, EditorKey::OwnFirst}},
    {Match::Sequence, QKeySequence::Undo, kNone, {GridCommand::Undo, EditorKey::OwnFirst}},
    {Match::Sequence, QKeySequence::Paste, kNone, {GridCommand::Paste, EditorKey::OwnFirst}},
    {Match::Exactly, Qt::Key_F5, kNone, {GridCommand::Refresh, EditorKey::Run}},
    {Match::Exactly, Qt::Key_Insert, kNone, {GridCommand::Insert, EditorKey::ToView}},
    {Match::AnyMods, Qt::Key_Insert, kNone, {GridCommand::None, EditorKey::ToView}},
    {Match::Sequence, QKeySequence::Copy, kNone, {GridCommand::None, EditorKey::Own}},
    {Match::Exactly, Qt::Key_Delete, kCtrl, {GridCommand::Delete, EditorKey::ToView}},
    {Match::WithMods, Qt::Key_Delete, kCtrl, {GridCommand::None, EditorKey::ToView}},
    {Match::AnyMods, Qt::Key_Escape, kNone, {GridCommand::Escape, EditorKey::Run}},
    {Match::AnyMods, Qt::Key_Return, kNone, {GridCommand::Enter, EditorKey::Run}},
    {Match::AnyMods, Qt::Key_Enter, kNone, {GridCommand::Enter, EditorKey::Run}},
    {Match::Exactly, Qt::Key_Down, kNone, {GridCommand::AppendOnLast, EditorKey::ToView}},
    {Match::AnyMods, Qt::Key_Down, kNone, {GridCommand::None, EditorKey::ToView}},
    {Match::AnyMods, Qt::Key_Up, kNone, {GridCommand::None, EditorKey::ToView}},
    {Match::AnyMods, Qt::Key_PageUp, kNone, {GridCommand::None, EditorKey::ToView}},
    {Match::AnyMods, Qt::Key_PageDown, kNone, {GridCommand::None, EditorKey::ToView}},
};

bool Matches(const Row& row, const QKeyEvent& e) {
    const Qt::KeyboardModifiers mods = e.modifiers() & ~Qt::KeypadModifier;
    switch (row.match) {
        case Match::Sequence: return e.matches(static_cast<QKeySequence::StandardKey>(row.key));
        case Match::Exactly: return e.key() == row.key && mods == row.modifiers;
        case Match::AnyMods: return e.key() == row.key;
        case Match::WithMods: return e.key() == row.key && (mods & row.modifiers) == row.modifiers;
    }
    return false;
}

}  // namespace

const GridKey* FindGridKey(const QKeyEvent& key) {
    for (const Row& row : kRows)
        if (Matches(row, key)) return &row.what;
    return nullptr;
}
