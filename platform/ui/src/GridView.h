// Internal to the ui layer, not part of its API (platform/ui/include holds that).
// GridView: the grid's view, a QTableView whose rows are laid out and
// painted here: every row has the indicator column's one height, and the
// scroll bar's value is the top row (whole: scrolled to the end, the space
// left is below the last row), so where a row shows is arithmetic and only
// the visible rows are painted or read. Qt's table view would ask its
// vertical header instead, which after any change in the number of rows
// works out every row's position again.
//
// Its keys are the grid's key table's (GridKeys.h); what they do, and what
// moving the current cell does to the dataset, are the grid's actions.
#pragma once

#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>

struct GridImpl;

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
