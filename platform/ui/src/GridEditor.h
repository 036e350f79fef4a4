// Internal to the ui layer, not part of its API (platform/ui/include holds that).
// GridEditor: the grid's cell editor, and the one owner of its state (open
// or not, and whether its text is the user's and not yet written).
//
// The editor is a plain line edit that Qt's view opens through this
// editor's delegate. It never writes to the dataset by itself: its text
// goes to its field when the dataset is about to post (Commit, which the
// editor registers with the link as it opens: the dataset's post calls
// it while the editor is open), so the text survives focus
// moving elsewhere (a click on "Apply"). Focus leaving it neither commits
// nor closes it. Its keys are the grid's key table's (GridKeys.h).
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <memory>

class QAbstractItemDelegate;
class QEvent;
class QKeyEvent;
class QModelIndex;
class QObject;
class QWidget;
struct GridImpl;

class GridEditor {
public:
    explicit GridEditor(GridImpl& grid);
    ~GridEditor();
    GridEditor(const GridEditor&) = delete;
    GridEditor& operator=(const GridEditor&) = delete;

    // The delegate the view opens and closes the editor through; owned here.
    QAbstractItemDelegate* Delegate() const;

    // The open editor, or null.
    QLineEdit* Widget() const { return editor_.data(); }
    bool IsOpen() const { return !editor_.isNull(); }
    bool HasFocus() const;

    // Writes the text the user typed, if any, to its field (through Qt's
    // commit: the model's setData). Raises what the field raises for the
    // text; the editor then stays open with it.
    void Commit();
    // Closes the editor, dropping any text not written; nothing when closed.
    void Close();

private:
    class ItemDelegate;
    // From the delegate: the editor Qt asked for, made; Qt's commit; the
    // editor going; a key or focus change in it (true: the key is taken).
    QWidget* Opened(QWidget* parent);
    void Load(QWidget* editor, const QModelIndex& index) const;
    void Store(QWidget* editor, const QModelIndex& index);
    void Closed(QWidget* editor);
    bool Filter(QEvent* event);
    bool Key(QKeyEvent& key);

    GridImpl& grid_;
    std::unique_ptr<ItemDelegate> delegate_;
    QPointer<QLineEdit> editor_;  // owned by the view while open
    bool dirty_ = false;          // the user changed the text since it was last written
};
