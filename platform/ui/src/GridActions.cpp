// GridActions: what the grid's keys, clicks and context menu do (see GridActions.h).
#include "GridActions.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPointer>
#include <algorithm>

#include "DBGrids_p.h"
#include "GridView.h"
#include "db/ClientDataSet.h"
#include "ui/Dispatch.h"
#include "ui/Forms.h"

bool GridActions::Run(GridCommand command) {
    switch (command) {
        case GridCommand::None: return false;
        case GridCommand::Undo: Undo(); return true;
        case GridCommand::Redo: Redo(); return true;
        case GridCommand::Paste: Paste(QGuiApplication::clipboard()->text()); return true;
        case GridCommand::Refresh: Refresh(); return true;
        case GridCommand::Insert: InsertRow(); return true;
        case GridCommand::Delete: AskAndDelete(); return true;
        case GridCommand::Escape: Escape(); return true;
        case GridCommand::Enter:
            if (TDataSet* ds = grid_.DataSet(); !ds || !InEditMode(ds->State())) return false;
            Enter();
            return true;
        case GridCommand::AppendOnLast: {
            if (!grid_.view) return false;
            const int rows = grid_.model.rowCount();
            const QModelIndex cur = grid_.view->currentIndex();
            if (rows != 0 && !(cur.isValid() && cur.row() == rows - 1)) return false;
            AppendRow();
            return true;
        }
    }
    return false;
}

bool GridActions::MoveTo(int row) {
    TDataSet* ds = grid_.DataSet();
    if (!ds || !ds->Active()) return true;
    return Dispatch(&grid_.grid, [&] { grid_.link.SetDisplayActiveRecord(row); });
}

bool GridActions::BeginEdit() {
    TDataSet* ds = grid_.DataSet();
    if (!ds || !ds->Active()) return false;
    if (InEditMode(ds->State())) return true;
    return Dispatch(&grid_.grid, [&] { ds->Edit(); });
}

void GridActions::Enter() {
    TDataSet* ds = grid_.DataSet();
    if (!ds || !ds->Active()) return;
    Dispatch(&grid_.grid, [&] {
        if (!InEditMode(ds->State())) return;
        // The typed text goes to its field once, here; the post then finds it written.
        grid_.editor.Commit();
        if (ds->Modified()) ds->Post();
        else grid_.editor.Close();
    });
}

void GridActions::Escape() {
    TDataSet* ds = grid_.DataSet();
    grid_.editor.Close();
    if (ds && ds->Active()) Dispatch(&grid_.grid, [&] { ds->Cancel(); });
}

bool GridActions::InsertRow() {
    TDataSet* ds = grid_.DataSet();
    return ds && ds->Active() && Dispatch(&grid_.grid, [&] { ds->Insert(); });
}

void GridActions::AppendRow() {
    TDataSet* ds = grid_.DataSet();
    if (!ds || !ds->Active()) return;
    Dispatch(&grid_.grid, [&] {
        if (ds->State() == dsInsert) {
            grid_.editor.Commit();
            if (!ds->Modified()) return;
        }
        ds->Append();
    });
}

TCustomClientDataSet* GridActions::Journaled() const {
    auto* client = dynamic_cast<TCustomClientDataSet*>(grid_.DataSet());
    return client && client->Active() && client->CanApplyUpdates() ? client : nullptr;
}

void GridActions::Undo() {
    TCustomClientDataSet* client = Journaled();
    if (!client) return;
    grid_.editor.Close();
    Dispatch(&grid_.grid, [&] { client->UndoLastChange(); });
}

void GridActions::Redo() {
    TCustomClientDataSet* client = Journaled();
    if (!client) return;
    grid_.editor.Close();
    Dispatch(&grid_.grid, [&] { client->RedoLastChange(); });
}

void GridActions::ShowMenu(const QPoint& global) {
    TCustomClientDataSet* client = Journaled();
    GridView* view = grid_.view;
    if (!client || !view) return;
    // Made afresh each time, so its entries say what is true when it opens;
    // it goes when it closes.
    auto* menu = new QMenu(view);
    menu->setObjectName(QString::fromStdString(grid_.grid.Name()) + QStringLiteral("Menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* undo = menu->addAction(QStringLiteral("&Undo"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    undo->setShortcutVisibleInContextMenu(true);
    undo->setEnabled(client->CanUndo());
    QAction* redo = menu->addAction(QStringLiteral("&Redo"));
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    redo->setShortcutVisibleInContextMenu(true);
    redo->setEnabled(client->CanRedo());
    // Through the grid, not the dataset kept here: the menu may outlive either.
    QPointer<GridView> v = view;
    QObject::connect(undo, &QAction::triggered, view, [this, v] {
        if (v) Undo();
    });
    QObject::connect(redo, &QAction::triggered, view, [this, v] {
        if (v) Redo();
    });
    menu->popup(global);
}

void GridActions::Refresh() {
    TDataSet* ds = grid_.DataSet();
    if (!ds || !ds->Active()) return;
    Dispatch(&grid_.grid, [&] { ds->Refresh(); });
}

void GridActions::Paste(const QString& clipboardText) {
    TDataSet* ds = grid_.DataSet();
    if (!ds || !ds->Active() || !grid_.view) return;
    QStringList lines = clipboardText.split(u'\n');
    if (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();  // the last line's own newline
    // Nothing but blanks changes nothing, as blanks typed start no edit.
    if (std::all_of(lines.begin(), lines.end(), [](const QString& l) { return l.trimmed().isEmpty(); })) return;
    const QModelIndex cur = grid_.view->currentIndex();
    const int col = cur.isValid() ? cur.column() : 0;
    if (col >= ds->Fields.Count()) return;
    Dispatch(&grid_.grid, [&] {
        if (!ds->CanModify()) return;
        // What was in the cell editor gives way to the pasted text.
        grid_.editor.Close();
        if (ds->IsEmpty() && !InEditMode(ds->State())) ds->Insert();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                ds->Next();
                if (ds->Eof()) break;
            }
            const std::string text = lines[i].trimmed().toStdString();
            if (text.empty()) continue;
            const bool began = !InEditMode(ds->State());
            ds->Edit();
            try {
                ds->Fields[col]->SetAsString(text);
            } catch (...) {
                if (began) ds->Cancel();
                throw;
            }
            ds->Post();
        }
    });
}

void GridActions::AskAndDelete() {
    TDataSet* ds = grid_.DataSet();
    if (!ds || !ds->Active()) return;
    Dispatch(&grid_.grid, [&] {
        if (ds->IsEmpty() && ds->State() != dsInsert) return;
        if (!ConfirmDialog("Delete record?")) return;
        grid_.editor.Close();
        ds->Delete();
    });
}
