// Internal to the ui layer, not part of its API (platform/ui/include holds that).
// GridActions: what the grid's keys, clicks and context menu do to its
// dataset. Each is a dispatch point (ui/Dispatch.h): what it raises is
// shown, and the grid goes on. The keys that call them are in one table
// (GridKeys.h), read by the view and the cell editor alike.
#pragma once

#include "GridKeys.h"

class QPoint;
class QString;
class TCustomClientDataSet;
struct GridImpl;

class GridActions {
public:
    explicit GridActions(GridImpl& grid) : grid_(grid) {}
    GridActions(const GridActions&) = delete;
    GridActions& operator=(const GridActions&) = delete;

    // A key's command in the view. False where it does nothing there and
    // leaves the key to the view (None; Enter while the dataset is not
    // being edited; AppendOnLast off the last row).
    bool Run(GridCommand command);

    // The cursor to display row `row`; false where the dataset refused to
    // leave its row (its text or values were refused).
    bool MoveTo(int row);
    // Edit on the dataset, unless it is already in edit or insert state;
    // false where it cannot be edited or refused.
    bool BeginEdit();
    // Enter: a changed row is posted; an unchanged one only leaves the editor.
    void Enter();
    void Escape();
    bool InsertRow();
    // Down on the last row: a new row at the end, unless the last row is
    // itself a new row that nothing was typed into.
    void AppendRow();
    // The dataset whose steps Ctrl+Z and Ctrl+Y take back and do again:
    // only one whose changes are pending somewhere (not the log); else null.
    TCustomClientDataSet* Journaled() const;
    // Ctrl+Z: the dataset's newest step taken back, wherever its row is.
    void Undo();
    // Ctrl+Y, Ctrl+Shift+Z: the newest step undone, done again.
    void Redo();
    // Undo and Redo where desktop users look for them: a context menu at
    // `global`, each entry enabled while there is something for it to do.
    void ShowMenu(const QPoint& global);
    // F5: the dataset fetched again, as the navigator's Refresh does, with
    // the same refusal while changes are pending.
    void Refresh();
    // Ctrl+V: the clipboard's lines go into the current cell and the cells
    // below it, each as if typed there and Enter pressed, so each row is a
    // change (a post) of its own. An empty line leaves its row as it is.
    // Stops at the last row (no rows are added, except in a grid without
    // rows, where typing too starts one), and at a line the field refuses:
    // its row stays as it was and the error is shown, as for typed text.
    void Paste(const QString& clipboardText);
    // Ctrl+Delete: the current row deleted after "Delete record?".
    void AskAndDelete();

private:
    GridImpl& grid_;
};
