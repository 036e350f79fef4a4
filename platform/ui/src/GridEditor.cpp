// GridEditor: the grid's cell editor (see GridEditor.h).
#include "GridEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

#include "DBGrids_p.h"
#include "GridKeys.h"
#include "GridView.h"

class GridEditor::ItemDelegate : public QStyledItemDelegate {
public:
    explicit ItemDelegate(GridEditor& editor) : editor_(editor) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        return editor_.Opened(parent);
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override { editor_.Load(editor, index); }
    // Writes what the user typed, and only that (Qt also commits an open
    // editor when the current cell moves, after the move posted it).
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        editor_.Store(editor, index);
    }
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        editor_.Closed(editor);
        QStyledItemDelegate::destroyEditor(editor, index);
    }

protected:
    // Not the base's filter: it would commit and close on focus out, Tab and Enter.
    bool eventFilter(QObject*, QEvent* event) override { return editor_.Filter(event); }

private:
    GridEditor& editor_;
};

GridEditor::GridEditor(GridImpl& grid) : grid_(grid), delegate_(std::make_unique<ItemDelegate>(*this)) {}

GridEditor::~GridEditor() = default;

QAbstractItemDelegate* GridEditor::Delegate() const { return delegate_.get(); }

bool GridEditor::HasFocus() const { return editor_ && editor_->hasFocus(); }

QWidget* GridEditor::Opened(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setFrame(false);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const QString name = QString::fromStdString(grid_.grid.Name());
    e->setObjectName(name + QStringLiteral("Editor"));
    e->setAccessibleName(name + QStringLiteral(" cell editor"));
    QObject::connect(e, &QLineEdit::textEdited, e, [this] { dirty_ = true; });
    editor_ = e;
    dirty_ = false;
    // The dataset calls this editor's commit, and only it, before a post.
    grid_.link.BeginEditing([this] { Commit(); });
    return e;
}

void GridEditor::Load(QWidget* editor, const QModelIndex& index) const {
    if (dirty_) return;  // never overwrite what the user typed
    static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
}

void GridEditor::Store(QWidget* editor, const QModelIndex& index) {
    if (!dirty_ || editor != editor_) return;
    if (grid_.model.setData(index, editor_->text().trimmed(), Qt::EditRole)) dirty_ = false;
}

void GridEditor::Closed(QWidget* editor) {
    if (editor != editor_) return;
    editor_ = nullptr;
    dirty_ = false;
    grid_.link.EndEditing();
}

void GridEditor::Commit() {
    if (!editor_ || !dirty_ || !grid_.view) return;
    grid_.view->CommitEditorData(editor_);
    grid_.model.RethrowWriteError();
}

void GridEditor::Close() {
    if (editor_ && grid_.view) grid_.view->CloseCellEditor(editor_);
    editor_ = nullptr;
    dirty_ = false;
    grid_.link.EndEditing();
}

bool GridEditor::Filter(QEvent* event) {
    // The grid's focus cue follows the editor's focus as well as its own.
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && grid_.view)
        grid_.view->viewport()->update();
    return event->type() == QEvent::KeyPress && Key(*static_cast<QKeyEvent*>(event));
}

bool GridEditor::Key(QKeyEvent& key) {
    const GridKey* found = FindGridKey(key);
    if (!found) return false;
    switch (found->editor) {
        case EditorKey::Own: return false;
        case EditorKey::ToView:
            if (grid_.view) grid_.view->ForwardKey(&key);
            return true;
        case EditorKey::OwnFirst:
            // The editor undoes and redoes its own typing first; one line pasted
            // is typing into it, more go to the rows below.
            if (editor_) {
                if (found->command == GridCommand::Undo && editor_->isUndoAvailable()) return false;
                if (found->command == GridCommand::Redo && editor_->isRedoAvailable()) return false;
            }
            if (found->command == GridCommand::Paste) {
                const QString text = QGuiApplication::clipboard()->text();
                if (!text.contains(u'\n') && !text.contains(u'\r')) return false;
            }
            break;
        case EditorKey::Run: break;
    }
    grid_.actions.Run(found->command);
    return true;
}
