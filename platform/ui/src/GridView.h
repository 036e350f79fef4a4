// Internal to the ui layer, not part of its API (platform/ui/include holds that).
// GridView: the grid's view, on QAbstractItemView itself. Every row has one
// height (the indicator column's), and the scroll bar's value is the top
// row (whole: scrolled to the end, the space left is below the last row),
// so where a row shows is arithmetic, and only the visible rows are laid
// out, painted or read. The view owns its parts: the title row (a Qt
// header over the grid model's columns), the indicator column
// (IndicatorHeader, kept at the top row) and the corner between them; it
// places them itself, so no state of a Qt view's own decides what shows.
//
// Its keys are the grid's key table's (GridKeys.h); what they do, and what
// moving the current cell does to the dataset, are the grid's actions.
// Assistive technology reads it through GridAccessible.h.
#pragma once

#include <QAbstractItemView>
#include <QPersistentModelIndex>
#include <QScrollBar>
#include <algorithm>

class IndicatorHeader;
class QHeaderView;
struct GridImpl;

class GridView : public QAbstractItemView {
public:
    explicit GridView(GridImpl& grid);

    // The title row and the indicator column; owned by the view.
    QHeaderView* Columns() const { return columns_; }
    IndicatorHeader* Rows() const { return rows_; }

    void CloseCellEditor(QWidget* editor) { closeEditor(editor, QAbstractItemDelegate::NoHint); }
    void CommitEditorData(QWidget* editor) { commitData(editor); }
    void LayOutNow() { executeDelayedItemsLayout(); }
    void ForwardKey(QKeyEvent* e) { keyPressEvent(e); }

    void setModel(QAbstractItemModel* model) override;
    void setSelectionModel(QItemSelectionModel* selection) override;

    int RowHeight() const;
    int TopRow() const { return verticalScrollBar()->value(); }
    // The row at height y of the viewport, or -1 where there is none.
    int RowAtY(int y) const;
    // The column at x of the viewport, or -1 where there is none.
    int ColumnAtX(int x) const;
    // The rows that fit whole in the viewport, at least one.
    int PageRows() const { return RowsInViewport(viewport()->height()); }
    // The rows the last paint of the cells went over (first, last; last <
    // first for none): what a paint costs is what shows.
    std::pair<int, int> LastPaintedRows() const { return painted_; }

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // Over the visible rows only: the width double-clicking a title's edge gives.
    int sizeHintForColumn(int column) const override;
    int sizeHintForRow(int) const override { return RowHeight(); }
    // Typing where no editor opens finds the next row that starts with the
    // text, as Qt does, except for a blank: no cell's text starts with
    // one, and finding that out would read every row.
    void keyboardSearch(const QString& search) override {
        if (!search.trimmed().isEmpty()) QAbstractItemView::keyboardSearch(search);
    }

protected:
    // Cells changed: the rows on screen are painted again, and the open
    // editor's cell reloaded wherever it is. Qt's own would work out the
    // changed area cell by cell over the whole range, which after an apply
    // is every row.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    // Whatever reaches the view (a key, a click, a paint) finds it up to date.
    bool event(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    // The selection is always the current cell, and so the dataset's row:
    // after a move the dataset refused, the view's mouse and key handling
    // would otherwise still select the cell the user aimed at.
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override;
    // The cells of the visible rows, with the grid's lines; then focus
    // shows: an outline in the current cell, or a frame round a grid
    // without rows; the selection alone looks the same in both grids.
    void paintEvent(QPaintEvent* e) override;
    // Without the focus (its own or its editor's), the selection is drawn in
    // the palette's inactive colours, so the grid that has it stands out.
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

    // The parts placed in the viewport's margins, and the scroll bars' ranges:
    // across by columns, down by rows, the top one always whole.
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    int horizontalOffset() const override;
    int verticalOffset() const override { return TopRow() * RowHeight(); }
    bool isIndexHidden(const QModelIndex& index) const override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    void PaintCells(QPaintEvent* e);
    int RowsInViewport(int height) const { return std::max(1, height / RowHeight()); }
    int ColumnX(int column) const;
    int ColumnWidth(int column) const;
    // The title row's offset from the horizontal scroll bar.
    void PlaceColumns();
    // Columns resized, moved, added or gone.
    void ColumnsChanged();
    // The next shown column from visual position `visual` in `step` (+1, -1), or -1.
    int NextShownColumn(int visual, int step) const;

    GridImpl& grid_;
    QHeaderView* columns_;         // owned, as a child
    IndicatorHeader* rows_;        // owned, as a child
    QWidget* corner_;              // owned, as a child
    QPersistentModelIndex hover_;  // the cell under the pointer
    bool layingOut_ = false;       // in updateGeometries, which resizing the viewport calls again
    std::pair<int, int> painted_{0, -1};
    QMetaObject::Connection rowsIn_, rowsOut_, reset_;
};
