// Internal to the ui layer, not part of its API (platform/ui/include holds that).
// GridKeys: the one table of the grid's keys, read by the view and by the
// cell editor alike, so a key means the same wherever the focus is.
//
// Each row names a key (with how its modifiers must match), what the grid
// does for it in the view, and what the open cell editor does with it.
// Rows are matched in order; the first that matches decides. A key no row
// names is the view's or the editor's own (moving, typing, selecting text).
#pragma once

class QKeyEvent;

// What the grid does for a key; each is one of the grid's actions.
enum class GridCommand {
    None,          // the view's own handling (moving the current cell, Ctrl+C copying its text)
    Undo,          // the dataset's newest step taken back
    Redo,          // that step done again
    Paste,         // the clipboard's lines into the current cell and those below
    Refresh,       // the dataset fetched again
    Insert,        // a new row before the current one
    Delete,        // the current row, after "Delete record?"
    Escape,        // the editor closed and the edit cancelled
    Enter,         // a changed row posted, an unchanged one left
    AppendOnLast,  // on the last row (or in a grid without rows): a new row at the end
};

// What the open cell editor does with a key of the table.
enum class EditorKey {
    Own,       // the editor's own (Ctrl+C copies its selected text)
    Run,       // the grid's command, as in the view
    OwnFirst,  // the editor's own while it can (its undo, redo, a one-line paste), else the command
    ToView,    // handed to the view, which decides by the table as for its own keys
};

struct GridKey {
    GridCommand command;  // in the view
    EditorKey editor;     // in the open cell editor
};

// The first row the key matches, or null when none does.
const GridKey* FindGridKey(const QKeyEvent& key);
