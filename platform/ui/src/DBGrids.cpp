// TDBGrid: the link to the dataset, the table model over its display API,
// the view with the grid's keys, and the cell editor.
#include "ui/DBGrids.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <algorithm>
#include <climits>

#include "Coalescer.h"
#include "GridModel.h"
#include "db/ClientDataSet.h"
#include "ui/Dispatch.h"
#include "ui/Forms.h"

static_assert(TDBGrid::RefusedRole == Qt::UserRole + 1 && TDBGrid::NotReachedRole == Qt::UserRole + 2,
              "the first roles of our own");

class GridView;
struct GridImpl;

namespace {
// Ctrl+Y and Ctrl+Shift+Z both redo, whatever the platform's own redo key is.
bool IsRedo(const QKeyEvent& e) {
    const auto mods = e.modifiers() & ~Qt::KeypadModifier;
    return e.matches(QKeySequence::Redo) || (e.key() == Qt::Key_Y && mods == Qt::ControlModifier) ||
           (e.key() == Qt::Key_Z && mods == (Qt::ControlModifier | Qt::ShiftModifier));
}
}  // namespace

// The indicator column. A header measures its size hint from the texts of
// its first and last hundred sections, and measures again after every
// change of an indicator; this one has a fixed width, so it never reads
// rows that are not on screen.
//
// Its sections are all alike (one fixed height, none hidden or moved), so
// rows coming or going anywhere only change how many there are: the header
// adds or drops sections at its end. Left to itself it would insert and
// remove them at their place, and on every removal go over all the others
// to renumber the hidden ones (none here), which at a million rows was most
// of undoing one change. Where a row shows is arithmetic (its offset is
// always the top row's, see GridView): the header's own painting and
// updates would ask it for section positions, which it works out again
// for every section after any change in their number.
class IndicatorHeader : public QHeaderView {
public:
    static constexpr int kWidth = 22;
    explicit IndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}
    QSize sizeHint() const override { return QSize(kWidth, defaultSectionSize()); }

    void setModel(QAbstractItemModel* model) override {
        if (model == this->model()) return;
        if (QAbstractItemModel* old = this->model()) {
            QObject::disconnect(old, &QAbstractItemModel::rowsInserted, this, &IndicatorHeader::Recount);
            QObject::disconnect(old, &QAbstractItemModel::rowsRemoved, this, &IndicatorHeader::Recount);
        }
        QHeaderView::setModel(model);
        if (!model) return;
        // Qt's own handling goes where it is a named slot (as in 6.4); where
        // it is not, it runs first and Recount finds nothing left to do.
        if (metaObject()->indexOfSlot("sectionsInserted(QModelIndex,int,int)") >= 0)
            QObject::disconnect(model, SIGNAL(rowsInserted(QModelIndex, int, int)), this,
                                SLOT(sectionsInserted(QModelIndex, int, int)));
        if (metaObject()->indexOfSlot("_q_sectionsRemoved(QModelIndex,int,int)") >= 0)
            QObject::disconnect(model, SIGNAL(rowsRemoved(QModelIndex, int, int)), this,
                                SLOT(_q_sectionsRemoved(QModelIndex, int, int)));
        if (metaObject()->indexOfSlot("headerDataChanged(Qt::Orientation,int,int)") >= 0)
            QObject::disconnect(model, SIGNAL(headerDataChanged(Qt::Orientation, int, int)), this,
                                SLOT(headerDataChanged(Qt::Orientation, int, int)));
        QObject::connect(model, &QAbstractItemModel::rowsInserted, this, &IndicatorHeader::Recount);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, this, &IndicatorHeader::Recount);
        QObject::connect(model, &QAbstractItemModel::headerDataChanged, this, &IndicatorHeader::Repaint);
    }

    int RowHeight() const { return std::max(1, defaultSectionSize()); }
    // The section at the top of the viewport.
    int TopSection() const { return offset() / RowHeight(); }

private:
    // Indicators changed: the few rows on screen are painted again.
    void Repaint(Qt::Orientation orientation) {
        if (orientation == Qt::Vertical) viewport()->update();
    }

    // As many sections as the model has rows, added or dropped at the end.
    void Recount(const QModelIndex& parent) {
        if (parent.isValid() || !model()) return;
        const int rows = model()->rowCount();
        const int had = count();
        if (rows == had) return;
        if (rows == 0) initializeSections();  // no sections left to go over
        else if (rows > had) initializeSections(had, rows - 1);
        else initializeSections(0, rows - 1);  // drops the sections from `rows` on
    }

protected:
    // The rows on screen, from the top one down, then the face below the last.
    void paintEvent(QPaintEvent*) override {
        if (count() == 0 || !model()) return;
        QPainter painter(viewport());
        const int h = RowHeight(), width = viewport()->width(), height = viewport()->height();
        int y = 0;
        for (int row = TopSection(); row < count() && y < height; ++row, y += h) {
            painter.save();
            paintSection(&painter, QRect(0, y, width, h), row);
            painter.restore();
        }
        if (y < height) {
            QStyleOption opt;
            opt.initFrom(this);
            opt.rect = QRect(0, y, width, height - y);
            style()->drawControl(QStyle::CE_HeaderEmptyArea, &opt, &painter, this);
        }
    }
    // What Qt's own fills in for a section, less what it finds by asking
    // for section positions: with none hidden or moved, the row's number
    // says where it stands. The selection is not drawn here.
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override {
        if (!option || !model()) return;
        QStyleOptionHeader& opt = *option;
        if (window()->isActiveWindow()) opt.state |= QStyle::State_Active;
        const QVariant align = model()->headerData(logicalIndex, Qt::Vertical, Qt::TextAlignmentRole);
        opt.section = logicalIndex;
        opt.textAlignment = !align.isValid() ? defaultAlignment()
                            : align.metaType() == QMetaType::fromType<Qt::Alignment>() ? align.value<Qt::Alignment>()
                                                                                        : Qt::Alignment(align.toInt());
        opt.iconAlignment = Qt::AlignVCenter;
        opt.text = model()->headerData(logicalIndex, Qt::Vertical, Qt::DisplayRole).toString();
        const bool first = logicalIndex == 0, last = logicalIndex == count() - 1;
        opt.position = first && last ? QStyleOptionHeader::OnlyOneSection
                       : first       ? QStyleOptionHeader::Beginning
                       : last        ? QStyleOptionHeader::End
                                     : QStyleOptionHeader::Middle;
        opt.orientation = Qt::Vertical;
        opt.selectedPosition = QStyleOptionHeader::NotAdjacent;
    }
    // The current row's arrow is told through the indicators; the
    // selection is not drawn here.
    void currentChanged(const QModelIndex&, const QModelIndex&) override { viewport()->update(); }
    QRegion visualRegionForSelection(const QItemSelection&) const override { return {}; }

    // The last apply's marks, in the header's text colour on its face, so
    // they read under any palette and are sharp at any scale: a refused
    // change is a disc with an exclamation mark cut out; a change the apply
    // never reached is a ring with a bar across, open where the disc is full.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        if (!model()) return;
        const bool refused = model()->headerData(logicalIndex, Qt::Vertical, GridModel::RefusedRole).toBool();
        if (!refused && !model()->headerData(logicalIndex, Qt::Vertical, GridModel::NotReachedRole).toBool()) return;
        const qreal d = std::min<qreal>(9, rect.height() - 4);
        if (d < 4) return;
        // Towards the row: on the right, or on the left where the column stands right of the cells.
        const qreal left = isRightToLeft() ? rect.left() + 0.5 : rect.right() - d - 0.5;
        const QRectF disc(left, rect.top() + (rect.height() - d) / 2, d, d);
        const QColor ink = palette().color(QPalette::ButtonText);
        const qreal w = d / 5;
        painter->save();
        painter->setClipRect(rect);  // the base leaves a clip of its own behind
        painter->setRenderHint(QPainter::Antialiasing);
        if (refused) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(ink);
            painter->drawEllipse(disc);
            painter->setBrush(palette().color(QPalette::Button));
            const qreal x = disc.center().x() - w / 2;
            painter->drawRect(QRectF(x, disc.top() + d * 0.18, w, d * 0.42));
            painter->drawRect(QRectF(x, disc.top() + d * 0.70, w, w));
        } else {
            painter->setPen(QPen(ink, w));
            painter->setBrush(Qt::NoBrush);
            painter->drawEllipse(disc.adjusted(w / 2, w / 2, -w / 2, -w / 2));
            painter->setPen(Qt::NoPen);
            painter->setBrush(ink);
            painter->drawRect(QRectF(disc.left() + d * 0.25, disc.center().y() - w / 2, d * 0.5, w));
        }
        painter->restore();
    }
};

// The cell editor: a plain line edit. It never writes to the dataset by
// itself; the grid commits its text to the field when the dataset is about
// to post, so the text survives focus moving elsewhere (a click on "Apply").
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(GridImpl& grid) : grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // Writes what the user typed, and only that (Qt also commits an open
    // editor when the current cell moves, after the move posted it).
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    GridImpl& grid_;
};

class GridView : public QTableView {
public:
    explicit GridView(GridImpl& grid) : grid_(grid) {}

    void CloseCellEditor(QWidget* editor) { closeEditor(editor, QAbstractItemDelegate::NoHint); }
    void CommitEditorData(QWidget* editor) { commitData(editor); }
    void LayOutNow() { executeDelayedItemsLayout(); }
    void ForwardKey(QKeyEvent* e) { keyPressEvent(e); }

protected:
    // Whatever reaches the view (a key, a click, a paint) finds it up to date.
    bool event(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    // The selection is always the current cell, and so the dataset's row:
    // after a move the dataset refused, the view's mouse and key handling
    // would otherwise still select the cell the user aimed at.
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override;
    // Focus shows: an outline in the current cell, or a frame round a grid
    // without rows; the selection alone looks the same in both grids.
    void paintEvent(QPaintEvent* e) override;
    // Without the focus (its own or its editor's), the selection is drawn in
    // the palette's inactive colours, so the grid that has it stands out.
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

    // Every row has the header's one height, and the scroll bar's value is
    // the top row (whole: scrolled to the end, the space left is below the
    // last row), so where a row shows is arithmetic. Qt's table view asks
    // its header instead, which after any change in the number of rows
    // works out every row's position again: these do without it.
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

public:
    int RowHeight() const { return std::max(1, verticalHeader()->defaultSectionSize()); }
    int TopRow() const { return verticalScrollBar()->value(); }
    // The row at height y of the viewport, or -1 where there is none.
    int RowAtY(int y) const;

private:
    void PaintCells(QPaintEvent* e);
    // The rows that fit whole in a viewport of `height`, at least one.
    int RowsInViewport(int height) const { return std::max(1, height / RowHeight()); }

    GridImpl& grid_;
    QPersistentModelIndex hover_;  // the cell under the pointer
    bool layingOut_ = false;       // in updateGeometries, which resizing the viewport calls again
};

class GridLink : public TDataLink {
public:
    explicit GridLink(GridImpl& grid) : grid_(grid) {}

protected:
    void DataEvent(TDataEvent event, const TDataEventInfo& info) override;
    void UpdateData() override;

private:
    GridImpl& grid_;
};

struct GridImpl {
    explicit GridImpl(TDBGrid& owner) : grid(owner), link(*this), model(link), delegate(*this) {}

    TDataSet* DataSet() const { return link.DataSet(); }

    // The view's current row follows the dataset's cursor.
    void SyncCurrent() {
        if (!view) return;
        const int active = link.DisplayActiveRecord();
        if (active != shownActive) {
            model.IndicatorsChanged(shownActive, shownActive);
            model.IndicatorsChanged(active, active);
            shownActive = active;
        }
        if (active < 0 || active >= model.rowCount()) return;
        const QModelIndex cur = view->currentIndex();
        if (cur.isValid() && cur.row() == active) return;
        const int col = cur.isValid() ? cur.column() : 0;
        syncing = true;
        view->selectionModel()->setCurrentIndex(model.index(active, col), QItemSelectionModel::ClearAndSelect);
        syncing = false;
    }

    // What the view shows follows the dataset: its current row, and the rows
    // and indicators the model kept. After a burst the view also lays itself
    // out now: left to its paint, the layout would ask for a second pass.
    void Flush(bool burst) {
        if (!view) return;
        model.AnnounceAppended();  // the cursor may be on one of them
        SyncCurrent();
        const int first = view->RowAtY(0);
        int last = view->RowAtY(view->viewport()->height() - 1);
        if (last < 0) last = model.rowCount() - 1;
        model.Flush(std::max(first, 0), last);
        if (burst) view->LayOutNow();
    }
    bool Stale() const {
        if (model.HasPending() || link.DisplayActiveRecord() != shownActive) return true;
        const int active = link.DisplayActiveRecord();
        return active >= 0 && active < model.rowCount() && view && view->currentIndex().row() != active;
    }

    // After each event: the view follows at once, or once per burst.
    void Changed() {
        if (!view || coalescer->Behind()) return;  // the waiting flush reads everything anyway
        if (Stale()) coalescer->Changed();
    }
    void FlushDeferred() {
        if (coalescer) coalescer->FlushDeferred();
    }

    void CloseEditor() {
        if (editor && view) view->CloseCellEditor(editor);
        editor = nullptr;
        editorDirty = false;
        link.SetEditing(false);
    }

    // Before a post: the text the user typed goes to its field, through
    // Qt's commit (the delegate's setModelData, the model's setData).
    // Raises what the field raises for the text; the editor then keeps it.
    void CommitEditor() {
        if (!editor || !editorDirty || !view) return;
        view->CommitEditorData(editor);
        model.RethrowWriteError();
    }

    void OnDataEvent(TDataEvent event, const TDataEventInfo& info) {
        // Behind within a burst (a program's loop over the rows), a change in
        // place needs nothing now: the flush that waits anyway reads every
        // row Qt shows again. Rows in or out still reach the model at once.
        if (!editor && (event == TDataEvent::deFieldChange || event == TDataEvent::deRowChanged ||
                        event == TDataEvent::deUpdateState || event == TDataEvent::deDataSetScroll) &&
            view && coalescer->Behind()) {
            model.RowsChanged();
            return;
        }
        TDataSet* ds = DataSet();
        if (event == TDataEvent::deLayoutChange ||
            (event == TDataEvent::deUpdateState && (!ds || !InEditMode(ds->State()))))
            CloseEditor();
        const unsigned generation = model.Generation(), resets = model.Resets();
        // Rows going may move the view's current index; that must not move the dataset.
        syncing = true;
        // Behind within a burst: rows appended wait for the flush that is due anyway.
        model.OnDataEvent(event, info, view && coalescer->Behind());
        syncing = false;
        if (model.Resets() != resets) {
            shownActive = -1;  // every row is read again
        } else if (model.Generation() != generation && shownActive >= info.Row) {
            // The row that shows the cursor moved with the rows, or went.
            if (event == TDataEvent::deRowsInserted) shownActive += info.Count;
            else shownActive = shownActive >= info.Row + info.Count ? shownActive - info.Count : -1;
        }
        Changed();
    }

    // ---- what the grid's keys and clicks do; each is a dispatch point ----

    bool MoveTo(int row) {
        TDataSet* ds = DataSet();
        if (!ds || !ds->Active()) return true;
        return Dispatch(&grid, [&] { link.SetDisplayActiveRecord(row); });
    }

    bool BeginEdit() {
        TDataSet* ds = DataSet();
        if (!ds || !ds->Active()) return false;
        if (InEditMode(ds->State())) return true;
        return Dispatch(&grid, [&] { ds->Edit(); });
    }

    // Enter: a changed row is posted; an unchanged one only leaves the editor.
    void Enter() {
        TDataSet* ds = DataSet();
        if (!ds || !ds->Active()) return;
        Dispatch(&grid, [&] {
            if (!InEditMode(ds->State())) return;
            // The typed text goes to its field once, here; the post then finds it written.
            CommitEditor();
            if (ds->Modified()) ds->Post();
            else CloseEditor();
        });
    }

    void Escape() {
        TDataSet* ds = DataSet();
        CloseEditor();
        if (ds && ds->Active()) Dispatch(&grid, [&] { ds->Cancel(); });
    }

    bool InsertRow() {
        TDataSet* ds = DataSet();
        return ds && ds->Active() && Dispatch(&grid, [&] { ds->Insert(); });
    }

    // Down on the last row: a new row at the end, unless the last row is
    // itself a new row that nothing was typed into.
    void AppendRow() {
        TDataSet* ds = DataSet();
        if (!ds || !ds->Active()) return;
        Dispatch(&grid, [&] {
            if (ds->State() == dsInsert) {
                CommitEditor();
                if (!ds->Modified()) return;
            }
            ds->Append();
        });
    }

    // The dataset whose steps Ctrl+Z and Ctrl+Y take back and do again:
    // only one whose changes are pending somewhere (not the log).
    TCustomClientDataSet* Journaled() const {
        auto* client = dynamic_cast<TCustomClientDataSet*>(DataSet());
        return client && client->Active() && client->CanApplyUpdates() ? client : nullptr;
    }
    // Ctrl+Z: the dataset's newest step taken back, wherever its row is.
    void Undo() {
        TCustomClientDataSet* client = Journaled();
        if (!client) return;
        CloseEditor();
        Dispatch(&grid, [&] { client->UndoLastChange(); });
    }
    // Ctrl+Y, Ctrl+Shift+Z: the newest step undone, done again.
    void Redo() {
        TCustomClientDataSet* client = Journaled();
        if (!client) return;
        CloseEditor();
        Dispatch(&grid, [&] { client->RedoLastChange(); });
    }
    // Undo and Redo where desktop users look for them: a context menu,
    // each entry enabled while there is something for it to do.
    void ShowMenu(const QPoint& global);

    // F5: the dataset fetched again, as the navigator's Refresh does, with
    // the same refusal while changes are pending.
    void Refresh() {
        TDataSet* ds = DataSet();
        if (!ds || !ds->Active()) return;
        Dispatch(&grid, [&] { ds->Refresh(); });
    }

    // Ctrl+V: the clipboard's lines go into the current cell and the cells
    // below it, each as if typed there and Enter pressed, so each row is a
    // change (a post) of its own. An empty line leaves its row as it is.
    // Stops at the last row (no rows are added, except in a grid without
    // rows, where typing too starts one), and at a line the field refuses:
    // its row stays as it was and the error is shown, as for typed text.
    void Paste(const QString& clipboardText) {
        TDataSet* ds = DataSet();
        if (!ds || !ds->Active() || !view) return;
        QStringList lines = clipboardText.split(u'\n');
        if (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();  // the last line's own newline
        // Nothing but blanks changes nothing, as blanks typed start no edit.
        if (std::all_of(lines.begin(), lines.end(), [](const QString& l) { return l.trimmed().isEmpty(); })) return;
        const QModelIndex cur = view->currentIndex();
        const int col = cur.isValid() ? cur.column() : 0;
        if (col >= ds->Fields.Count()) return;
        Dispatch(&grid, [&] {
            if (!ds->CanModify()) return;
            // What was in the cell editor gives way to the pasted text.
            CloseEditor();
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

    void AskAndDelete() {
        TDataSet* ds = DataSet();
        if (!ds || !ds->Active()) return;
        Dispatch(&grid, [&] {
            if (ds->IsEmpty() && ds->State() != dsInsert) return;
            if (!ConfirmDialog("Delete record?")) return;
            CloseEditor();
            ds->Delete();
        });
    }

    TDBGrid& grid;
    GridLink link;
    GridModel model;  // reads through link
    GridDelegate delegate;
    GridView* view = nullptr;   // owned by the control, as its widget
    QPointer<QLineEdit> editor;  // owned by the view while open
    bool editorDirty = false;    // the user changed the editor's text since it was last written
    bool syncing = false;        // the view's current row is being set from the dataset
    int shownActive = -1;        // the row whose indicator shows the cursor
    std::unique_ptr<Coalescer> coalescer;  // made with the view, which it posts to
};

struct TDBGrid::Impl : GridImpl {
    using GridImpl::GridImpl;
};

// ---- delegate ----

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* e = new QLineEdit(parent);
    e->setFrame(false);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setObjectName(QString::fromStdString(grid_.grid.Name()) + QStringLiteral("Editor"));
    e->setAccessibleName(QString::fromStdString(grid_.grid.Name()) + QStringLiteral(" cell editor"));
    QObject::connect(e, &QLineEdit::textEdited, e, [&g = grid_] { g.editorDirty = true; });
    grid_.editor = e;
    grid_.editorDirty = false;
    grid_.link.SetEditing(true);  // the dataset asks this grid, and only it, for the text before a post
    return e;
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (grid_.editorDirty) return;  // never overwrite what the user typed
    static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (!grid_.editorDirty || editor != grid_.editor) return;
    if (model->setData(index, static_cast<QLineEdit*>(editor)->text().trimmed(), Qt::EditRole)) grid_.editorDirty = false;
}

void GridDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    if (grid_.editor == editor) {
        grid_.editor = nullptr;
        grid_.editorDirty = false;
        grid_.link.SetEditing(false);
    }
    QStyledItemDelegate::destroyEditor(editor, index);
}

bool GridDelegate::eventFilter(QObject*, QEvent* event) {
    // Focus leaving the editor neither commits nor closes it: its text
    // stays until the dataset posts or cancels. The grid's focus cue
    // follows the editor's focus as well as its own.
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && grid_.view)
        grid_.view->viewport()->update();
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (IsRedo(*key)) {
        // The editor redoes its own typing first, as it undoes it.
        if (grid_.editor && grid_.editor->isRedoAvailable()) return false;
        grid_.Redo();
        return true;
    }
    if (key->matches(QKeySequence::Undo)) {
        // The editor undoes its own typing first; with nothing left to undo
        // there, the dataset's newest step goes.
        if (grid_.editor && grid_.editor->isUndoAvailable()) return false;
        grid_.Undo();
        return true;
    }
    if (key->matches(QKeySequence::Paste)) {
        // One line is typing into the editor, its own paste; more go to the
        // rows below, as the grid pastes them.
        const QString text = QGuiApplication::clipboard()->text();
        if (!text.contains(u'\n') && !text.contains(u'\r')) return false;
        grid_.Paste(text);
        return true;
    }
    switch (key->key()) {
    case Qt::Key_Escape:
        grid_.Escape();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        grid_.Enter();
        return true;
    case Qt::Key_F5:
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        grid_.Refresh();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Insert:
        if (grid_.view) grid_.view->ForwardKey(key);
        return true;
    case Qt::Key_Delete:
        if (key->modifiers() & Qt::ControlModifier) {
            if (grid_.view) grid_.view->ForwardKey(key);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// ---- view ----

bool GridView::event(QEvent* e) {
    grid_.FlushDeferred();
    return QTableView::event(e);
}

bool GridView::viewportEvent(QEvent* e) {
    grid_.FlushDeferred();
    switch (e->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        hover_ = indexAt(static_cast<QHoverEvent*>(e)->position().toPoint());
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        hover_ = QModelIndex();
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(e);
}

void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (!grid_.syncing && current.isValid() && (!previous.isValid() || current.row() != previous.row())) {
        TDataSet* ds = grid_.DataSet();
        if (ds && ds->Active() && current.row() != grid_.link.DisplayActiveRecord()) {
            const unsigned generation = grid_.model.Generation();
            if (!grid_.MoveTo(current.row())) {
                // The row could not be left (its text or values were refused):
                // stay on it, with its editor and text as they were.
                grid_.SyncCurrent();
                return;
            }
            // Leaving a new row may have dropped it; the indexes given here
            // are stale then, and the sync after the reset placed the view.
            if (generation != grid_.model.Generation()) return;
        }
    }
    QTableView::currentChanged(current, previous);
}

bool GridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const bool opens = trigger == AllEditTriggers || (trigger != NoEditTriggers && (editTriggers() & trigger));
    // A blank typed into a cell neither edits nor opens the editor.
    const bool typedBlank = trigger == AnyKeyPressed && event && event->type() == QEvent::KeyPress &&
                            static_cast<QKeyEvent*>(event)->text().trimmed().isEmpty();
    if (opens && !index.isValid() && trigger == AnyKeyPressed && !typedBlank && !grid_.editor &&
        model()->rowCount() == 0 && model()->columnCount() > 0) {
        // Typing into a grid without rows starts a new row, as Insert does,
        // and the key goes to its first cell.
        TDataSet* ds = grid_.DataSet();
        if (!ds || !ds->CanModify() || !grid_.InsertRow()) return false;
        const int row = grid_.link.DisplayActiveRecord();
        if (row < 0) return false;
        return QTableView::edit(model()->index(row, 0), trigger, event);
    }
    if (opens && index.isValid() && !grid_.editor && (index.flags() & Qt::ItemIsEditable)) {
        if (typedBlank) return false;
        const unsigned generation = grid_.model.Generation();
        if (!grid_.BeginEdit()) return false;
        if (generation != grid_.model.Generation()) {
            // Editing an empty table starts a new row; edit that one.
            const int row = grid_.link.DisplayActiveRecord();
            if (row < 0) return false;
            return QTableView::edit(model()->index(row, index.column()), trigger, event);
        }
    }
    return QTableView::edit(index, trigger, event);
}

void GridView::setSelection(const QRect&, QItemSelectionModel::SelectionFlags) {
    const QModelIndex cur = currentIndex();
    if (cur.isValid()) selectionModel()->select(cur, QItemSelectionModel::ClearAndSelect);
}

QItemSelectionModel::SelectionFlags GridView::selectionCommand(const QModelIndex& index, const QEvent* event) const {
    // Never a deselect or toggle (Ctrl+click, Ctrl+Space): the current cell stays selected.
    const auto command = QTableView::selectionCommand(index, event);
    return command == QItemSelectionModel::NoUpdate ? command : QItemSelectionModel::ClearAndSelect;
}

void GridView::paintEvent(QPaintEvent* e) {
    PaintCells(e);
    if (!hasFocus() && !(grid_.editor && grid_.editor->hasFocus())) return;
    QPainter p(viewport());
    const QModelIndex cur = currentIndex();
    if (cur.isValid()) {
        // Dotted, in the colour of selected text: visible on the highlight.
        p.setPen(QPen(palette().color(QPalette::HighlightedText), 1, Qt::DotLine));
        p.drawRect(visualRect(cur).adjusted(1, 1, -2, -2));
    } else {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1));
    }
}

int GridView::RowAtY(int y) const {
    if (!model() || y < 0) return -1;
    const int row = TopRow() + y / RowHeight();
    return row < model()->rowCount(rootIndex()) ? row : -1;
}

void GridView::PaintCells(QPaintEvent* e) {
    QAbstractItemModel* m = model();
    QHeaderView* columns = horizontalHeader();
    if (!m || !itemDelegate() || columns->count() == 0) return;
    const int rows = m->rowCount(rootIndex());
    const int h = RowHeight();
    const int grid = showGrid() ? 1 : 0;
    const QRect area = e->rect();
    const int first = TopRow() + std::max(area.top(), 0) / h;
    const int last = std::min(rows - 1, TopRow() + area.bottom() / h);
    if (first > last) return;
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    QPainter painter(viewport());
    const bool rtl = isRightToLeft();
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus() || viewport()->hasFocus();
    for (int row = first; row <= last; ++row) {
        const int y = (row - TopRow()) * h;
        for (int c = 0; c < columns->count(); ++c) {
            const int col = columns->logicalIndex(c);
            if (columns->isSectionHidden(col)) continue;
            const int x = columnViewportPosition(col);
            const int w = columnWidth(col);
            if (x > area.right() || x + w <= area.left()) continue;
            const QModelIndex index = m->index(row, col, rootIndex());
            QStyleOptionViewItem option = base;
            option.rect = QRect(x + (grid && rtl ? 1 : 0), y, w - grid, h - grid);
            if (selectionModel() && selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
            if (index == hover_) option.state |= QStyle::State_MouseOver;
            if (option.state & QStyle::State_Enabled) {
                if (!(m->flags(index) & Qt::ItemIsEnabled)) option.state &= ~QStyle::State_Enabled;
                option.palette.setCurrentColorGroup(option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled);
            }
            if (focused && index == current) option.state |= QStyle::State_HasFocus;
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
            itemDelegateForIndex(index)->paint(&painter, option, index);
        }
    }
    if (!grid) return;
    // The grid: a line under each row and beside each column, as far as the cells go.
    const int right = rtl ? area.right() : std::min(area.right(), columns->length() - columns->offset() - 1);
    const int left = rtl ? std::max(area.left(), viewport()->width() - (columns->length() - columns->offset())) : area.left();
    const int bottom = std::min(area.bottom(), (last - TopRow() + 1) * h - 1);
    const QColor colour = static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &base, this));
    painter.setPen(QPen(colour, 0, gridStyle()));
    for (int row = first; row <= last; ++row) {
        const int y = (row - TopRow() + 1) * h - 1;
        painter.drawLine(left, y, right, y);
    }
    for (int c = 0; c < columns->count(); ++c) {
        const int col = columns->logicalIndex(c);
        if (columns->isSectionHidden(col)) continue;
        const int x = columnViewportPosition(col) + (rtl ? 0 : columnWidth(col) - 1);
        painter.drawLine(x, area.top(), x, bottom);
    }
}

void GridView::updateGeometries() {
    if (layingOut_) return;
    layingOut_ = true;
    QHeaderView* rows = verticalHeader();
    QHeaderView* columns = horizontalHeader();
    if (!rows->updatesEnabled()) rows->setUpdatesEnabled(true);  // Qt holds them back while rows go
    const int width = rows->isHidden() ? 0 : std::clamp(rows->sizeHint().width(), rows->minimumWidth(), rows->maximumWidth());
    const int height =
        columns->isHidden() ? 0 : std::clamp(columns->sizeHint().height(), columns->minimumHeight(), columns->maximumHeight());
    const bool rtl = isRightToLeft();
    setViewportMargins(rtl ? 0 : width, height, rtl ? width : 0, 0);
    const QRect port = viewport()->geometry();
    const int rowsLeft = rtl ? port.right() + 1 : port.left() - width;
    rows->setGeometry(rowsLeft, port.top(), width, port.height());
    columns->setGeometry(port.left(), port.top() - height, port.width(), height);
    // The corner above the indicator column: the view's own button, disabled.
    for (QAbstractButton* corner : findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        corner->setHidden(width <= 0 || height <= 0);
        corner->setGeometry(rowsLeft, port.top() - height, width, height);
    }

    const int rowCount = model() ? model()->rowCount(rootIndex()) : 0;
    QSize size = viewport()->size();
    const QSize most = maximumViewportSize();
    if (most.width() >= columns->length() && most.height() >= rowCount * RowHeight()) size = most;

    // Columns: by whole columns as Qt lays them out, or by pixels.
    QScrollBar* across = horizontalScrollBar();
    if (horizontalScrollMode() == ScrollPerItem) {
        int fit = 0;
        for (int c = columns->count() - 1, used = 0; c >= 0; --c) {
            const int col = columns->logicalIndex(c);
            if (columns->isSectionHidden(col)) continue;
            used += columns->sectionSize(col);
            if (used > size.width()) break;
            ++fit;
        }
        fit = std::max(fit, 1);
        const int shown = columns->count() - columns->hiddenSectionCount();
        across->setRange(0, std::max(0, shown - fit));
        across->setPageStep(fit);
        across->setSingleStep(1);
        if (across->maximum() > 0 && across->value() == across->maximum()) columns->setOffsetToLastSection();
        else columns->setOffsetToSectionPosition(across->value());
    } else {
        across->setPageStep(size.width());
        across->setRange(0, std::max(0, columns->length() - size.width()));
        across->setSingleStep(std::max(size.width() / 20, 1));
        columns->setOffset(across->value());
    }

    // Rows: the scroll bar counts them; the top one is always whole.
    QScrollBar* down = verticalScrollBar();
    const int fit = std::min(RowsInViewport(size.height()), std::max(rowCount, 1));
    down->setRange(0, std::max(0, rowCount - fit));
    down->setPageStep(fit);
    down->setSingleStep(1);
    rows->setOffset(TopRow() * RowHeight());
    layingOut_ = false;
    QAbstractItemView::updateGeometries();
}

void GridView::scrollContentsBy(int dx, int dy) {
    if (dy) {
        QHeaderView* rows = verticalHeader();
        const int before = rows->offset();
        rows->setOffset(TopRow() * RowHeight());
        if (const int by = before - rows->offset()) viewport()->scroll(0, by);
    }
    if (dx) QTableView::scrollContentsBy(dx, 0);
}

void GridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() || isIndexHidden(index)) return;
    // Rows that came since the last layout widen the scroll bar first.
    const int rowCount = model()->rowCount(rootIndex());
    const int fit = RowsInViewport(viewport()->height());
    if (verticalScrollBar()->maximum() != std::max(0, rowCount - std::min(fit, std::max(rowCount, 1)))) updateGeometries();
    const int row = index.row(), top = TopRow();
    int to = top;
    switch (hint) {
    case PositionAtTop: to = row; break;
    case PositionAtBottom: to = row - fit + 1; break;
    case PositionAtCenter: to = row - fit / 2; break;
    case EnsureVisible:
        if (row < top) to = row;
        else if (row >= top + fit) to = row - fit + 1;
        break;
    }
    verticalScrollBar()->setValue(to);

    // Across: the column whole in view, from its left edge where it is wider.
    QHeaderView* columns = horizontalHeader();
    QScrollBar* across = horizontalScrollBar();
    const int width = viewport()->width();
    const int x = columnViewportPosition(index.column()), w = columnWidth(index.column());
    if (x >= 0 && x + w <= width) return;
    if (horizontalScrollMode() == ScrollPerPixel) {
        across->setValue(across->value() + (x < 0 || w > width ? x : x + w - width));
        return;
    }
    const int visual = columns->visualIndex(index.column());
    if (x < 0 || w > width) {
        across->setValue(visual);
        return;
    }
    int first = visual;  // the first column from which this one still fits
    for (int used = w; first > 0; --first) {
        const int before = columns->logicalIndex(first - 1);
        if (columns->isSectionHidden(before)) continue;
        used += columns->sectionSize(before);
        if (used > width) break;
    }
    across->setValue(first);
}

QRect GridView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() || isIndexHidden(index)) return {};
    const int grid = showGrid() ? 1 : 0;
    return QRect(columnViewportPosition(index.column()), (index.row() - TopRow()) * RowHeight(),
                 columnWidth(index.column()) - grid, RowHeight() - grid);
}

QModelIndex GridView::indexAt(const QPoint& point) const {
    const int row = RowAtY(point.y());
    const int col = columnAt(point.x());
    return row >= 0 && col >= 0 ? model()->index(row, col, rootIndex()) : QModelIndex();
}

QRegion GridView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const int h = RowHeight();
    const int top = TopRow(), bottom = top + viewport()->height() / h;
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex() || range.model() != model()) continue;
        const int first = std::max(range.top(), top), last = std::min(range.bottom(), bottom);
        if (first > last) continue;
        int left = INT_MAX, right = INT_MIN;
        for (int col = range.left(); col <= range.right(); ++col) {
            if (isColumnHidden(col)) continue;
            left = std::min(left, columnViewportPosition(col));
            right = std::max(right, columnViewportPosition(col) + columnWidth(col));
        }
        if (left < right) region += QRect(left, (first - top) * h, right - left, (last - first + 1) * h);
    }
    return region;
}

QModelIndex GridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex cur = currentIndex();
    if ((action != MovePageUp && action != MovePageDown) || !cur.isValid())
        return QTableView::moveCursor(action, modifiers);
    // A page: the rows that fit whole, from the current one.
    const int rows = model()->rowCount(rootIndex());
    const int page = RowsInViewport(viewport()->height());
    const int row = std::clamp(cur.row() + (action == MovePageUp ? -page : page), 0, rows - 1);
    return model()->index(row, cur.column(), rootIndex());
}

void GridView::initViewItemOption(QStyleOptionViewItem* option) const {
    QTableView::initViewItemOption(option);
    const bool focused = hasFocus() || (grid_.editor && grid_.editor->hasFocus());
    if (focused) {
        if (isActiveWindow()) option->state |= QStyle::State_Active;
        return;
    }
    option->state &= ~QStyle::State_Active;
    // A palette whose inactive selection is its active one (Fusion's) would
    // leave both grids alike: its inactive selection is then the highlight
    // halfway to the cells' face, with the cells' own text on it.
    QPalette& p = option->palette;
    if (p.color(QPalette::Inactive, QPalette::Highlight) == p.color(QPalette::Active, QPalette::Highlight)) {
        const QColor h = p.color(QPalette::Active, QPalette::Highlight), b = p.color(QPalette::Active, QPalette::Base);
        p.setColor(QPalette::Inactive, QPalette::Highlight,
                   QColor((h.red() + b.red()) / 2, (h.green() + b.green()) / 2, (h.blue() + b.blue()) / 2));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::Text));
    }
}

void GridView::focusInEvent(QFocusEvent* e) {
    QTableView::focusInEvent(e);
    viewport()->update();
}

void GridView::focusOutEvent(QFocusEvent* e) {
    QTableView::focusOutEvent(e);
    viewport()->update();
}

void GridView::keyPressEvent(QKeyEvent* e) {
    if (IsRedo(*e)) {
        grid_.Redo();
        return;
    }
    if (e->matches(QKeySequence::Undo)) {
        grid_.Undo();
        return;
    }
    if (e->matches(QKeySequence::Paste)) {
        grid_.Paste(QGuiApplication::clipboard()->text());
        return;
    }
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    switch (e->key()) {
    case Qt::Key_F5:
        if (mods == Qt::NoModifier) {
            grid_.Refresh();
            return;
        }
        break;
    case Qt::Key_Insert:
        if (mods == Qt::NoModifier) {
            grid_.InsertRow();
            return;
        }
        break;
    case Qt::Key_Delete:
        if (mods == Qt::ControlModifier) {
            grid_.AskAndDelete();
            return;
        }
        break;
    case Qt::Key_Escape:
        grid_.Escape();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (TDataSet* ds = grid_.DataSet(); ds && InEditMode(ds->State())) {
            grid_.Enter();
            return;
        }
        break;
    case Qt::Key_Down:
        if (mods == Qt::NoModifier) {
            const QModelIndex cur = currentIndex();
            if (model()->rowCount() == 0 || (cur.isValid() && cur.row() == model()->rowCount() - 1)) {
                grid_.AppendRow();
                return;
            }
        }
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(e);
}

void GridView::contextMenuEvent(QContextMenuEvent* e) {
    if (!grid_.Journaled()) {
        QTableView::contextMenuEvent(e);
        return;
    }
    grid_.ShowMenu(e->globalPos());
    e->accept();
}

void GridImpl::ShowMenu(const QPoint& global) {
    TCustomClientDataSet* client = Journaled();
    if (!client || !view) return;
    // Made afresh each time, so its entries say what is true when it opens;
    // it goes when it closes.
    auto* menu = new QMenu(view);
    menu->setObjectName(QString::fromStdString(grid.Name()) + QStringLiteral("Menu"));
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

void GridLink::DataEvent(TDataEvent event, const TDataEventInfo& info) { grid_.OnDataEvent(event, info); }

void GridLink::UpdateData() { grid_.CommitEditor(); }

// ---- TDBGrid ----

TDBGrid::TDBGrid(TComponent* AOwner) : TControl(AOwner), d_(std::make_unique<Impl>(*this)) {
    auto view = std::make_unique<GridView>(*d_);
    d_->view = view.get();
    d_->coalescer = std::make_unique<Coalescer>(view.get(), [d = d_.get()](bool burst) { d->Flush(burst); });
    d_->model.SetView(view.get());
    view->setModel(&d_->model);
    view->setItemDelegate(&d_->delegate);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                          QAbstractItemView::EditKeyPressed);
    view->setTabKeyNavigation(false);  // Tab leaves the grid for the next control
    view->setWordWrap(false);
    // Whole rows at a time: scrolled by pixels, the end of the table leaves
    // the top row cut in half under the title row.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    view->setCornerButtonEnabled(false);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setSectionsClickable(false);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->horizontalHeader()->setDefaultSectionSize(64);
    auto* rows = new IndicatorHeader(view.get());  // owned by the view, which replaces its own
    view->setVerticalHeader(rows);
    // Every row the same fixed height: the view then never measures rows,
    // and scrolling a million of them costs what the visible ones cost.
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(view->fontMetrics().height() + 5);
    rows->setMinimumSectionSize(1);
    rows->setFixedWidth(IndicatorHeader::kWidth);
    rows->setSectionsClickable(false);
    rows->setHighlightSections(false);
    SetWidget(std::move(view));
}

TDBGrid::~TDBGrid() {
    d_->link.SetDataSource(nullptr);
    // The view goes before the model and delegate that it uses.
    d_->view = nullptr;
    d_->model.SetView(nullptr);
    DestroyWidget();
}

TDataSource* TDBGrid::DataSource() const { return d_->link.DataSource(); }

void TDBGrid::SetDataSource(TDataSource* source) { d_->link.SetDataSource(source); }

TDataSet* TDBGrid::DataSet() const { return d_->link.DataSet(); }

void TDBGrid::SetTitleFont(const TFont& font, int pixelsPerInch) {
    const QFont f = font.ToQFont(pixelsPerInch);
    SetSystemColor(d_->view->horizontalHeader(), QPalette::ButtonText, font.Color);
    titleFont_ = font;
    d_->view->horizontalHeader()->setFont(f);
}

QTableView* TDBGrid::TEST_View() const { return d_->view; }

QAbstractItemModel* TDBGrid::TEST_Model() const { return &d_->model; }

QLineEdit* TDBGrid::TEST_InplaceEditor() const { return d_->editor.data(); }

void TDBGrid::Loaded() {
    TControl::Loaded();
    // The window's font arrived with the parent; rows follow its height.
    d_->view->verticalHeader()->setDefaultSectionSize(d_->view->fontMetrics().height() + 5);
}
