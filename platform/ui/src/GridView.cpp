// GridView: the grid's view (see GridView.h).
#include "GridView.h"

#include <QAccessible>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <climits>

#include "DBGrids_p.h"
#include "GridAccessible.h"
#include "GridIndicator.h"
#include "GridKeys.h"

namespace {

// The face above the indicator column, beside the titles: a header section
// of its own, with nothing to click.
class GridCorner : public QWidget {
public:
    explicit GridCorner(QWidget* parent) : QWidget(parent) {
        setFocusPolicy(Qt::NoFocus);
        // Disabled and out of the focus chain, the corner is no Tab stop, and paintEvent leaves
        // State_Enabled out, so the style draws it in its disabled look.
        setEnabled(false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStyleOptionHeader opt;
        opt.initFrom(this);
        opt.state = QStyle::State_None;
        if (isEnabled()) opt.state |= QStyle::State_Enabled;
        if (isActiveWindow()) opt.state |= QStyle::State_Active;
        opt.rect = rect();
        opt.position = QStyleOptionHeader::OnlyOneSection;
        QPainter painter(this);
        style()->drawControl(QStyle::CE_Header, &opt, &painter, this);
    }
};

constexpr Qt::PenStyle kGridStyle = Qt::SolidLine;
// Taken off a cell's width and height in visualRect and PaintCells, and added back in
// sizeHintForColumn; the three must agree or text is cut or the lines are painted over.
constexpr int kGridLine = 1;  // the line under each row and beside each column

}  // namespace

GridView::GridView(GridImpl& grid)
    : grid_(grid),
      columns_(new QHeaderView(Qt::Horizontal, this)),
      rows_(new IndicatorHeader(this)),
      corner_(new GridCorner(this)) {
    InstallGridAccessible();
    // A resize, move or change in number of the columns all end in ColumnsChanged, which lays the
    // view out anew and repaints it.
    connect(columns_, &QHeaderView::sectionResized, this, &GridView::ColumnsChanged);
    connect(columns_, &QHeaderView::sectionMoved, this, &GridView::ColumnsChanged);
    connect(columns_, &QHeaderView::sectionCountChanged, this, &GridView::ColumnsChanged);
    connect(columns_, &QHeaderView::geometriesChanged, this, &GridView::ColumnsChanged);
    // Double-clicking a title's edge fits the column to its title and the rows on screen.
    connect(columns_, &QHeaderView::sectionHandleDoubleClicked, this, [this](int column) {
        // The hint covers the rows near the screen, not the whole table. Without a model it is -1,
        // and the title's own width wins.
        columns_->resizeSection(column, std::max(sizeHintForColumn(column), columns_->sectionSizeHint(column)));
    });
}

void GridView::setModel(QAbstractItemModel* m) {
    // The view may get another model while the old one lives on; without this the old model's rows
    // would go on asking this view for layouts.
    disconnect(rowsIn_);
    disconnect(rowsOut_);
    disconnect(reset_);
    // The parts first: the view's new selection model goes to them too.
    columns_->setModel(m);
    rows_->setModel(m);
    // The base makes a new selection model here and passes it to the virtual setSelectionModel,
    // which hands it to both headers. Qt refuses a selection model that works on a different model
    // from the view's, so the headers must hold m by now.
    QAbstractItemView::setModel(m);
    if (!m) return;
    // Rows in or out change the scroll bar's range, once the burst is over.
    const auto relayout = [this] { scheduleDelayedItemsLayout(); };
    // Qt runs a delayed layout once from the event loop, however often it was asked for, so a
    // hundred inserted rows cost one updateGeometries.
    rowsIn_ = connect(m, &QAbstractItemModel::rowsInserted, this, relayout);
    rowsOut_ = connect(m, &QAbstractItemModel::rowsRemoved, this, relayout);
    reset_ = connect(m, &QAbstractItemModel::modelReset, this, relayout);
}

void GridView::setSelectionModel(QItemSelectionModel* selection) {
    QAbstractItemView::setSelectionModel(selection);
    columns_->setSelectionModel(selection);
    rows_->setSelectionModel(selection);
}

int GridView::RowHeight() const { return rows_->RowHeight(); }

// Counted from the viewport's left edge: negative for a column scrolled off to the left, and
// already mirrored by the header in a right-to-left layout, so callers must not mirror it again.
int GridView::ColumnX(int column) const { return columns_->sectionViewportPosition(column); }

int GridView::ColumnWidth(int column) const { return columns_->sectionSize(column); }

// Gives the logical column, or -1 beside the last one; indexAt relies on the -1.
int GridView::ColumnAtX(int x) const { return columns_->logicalIndexAt(x); }

// Hiding goes by column alone; a row is never hidden, so row positions can be plain multiples of
// RowHeight.
bool GridView::isIndexHidden(const QModelIndex& index) const { return columns_->isSectionHidden(index.column()); }

int GridView::horizontalOffset() const { return columns_->offset(); }

void GridView::ColumnsChanged() {
    // updateGeometries moves and scrolls the header itself, which can make the header signal
    // again; without this check the layout would call itself.
    if (layingOut_) return;
    updateGeometries();
    viewport()->update();
}

bool GridView::event(QEvent* e) {
    // Before the base sees the event, so that whatever the flush changes is in place when the
    // event is handled.
    grid_.FlushDeferred();
    // The indicator column changes sides with the direction, so margins and header positions have
    // to be worked out again.
    if (e->type() == QEvent::LayoutDirectionChange) scheduleDelayedItemsLayout();
    return QAbstractItemView::event(e);
}

bool GridView::viewportEvent(QEvent* e) {
    // Ahead of the hover case below as well, since indexAt must look at the rows as they are after
    // the flush.
    grid_.FlushDeferred();
    switch (e->type()) {
        case QEvent::HoverEnter:
        // Kept for PaintCells, which gives this cell the style's mouse-over state.
        case QEvent::HoverMove: hover_ = indexAt(static_cast<QHoverEvent*>(e)->position().toPoint()); break;
        case QEvent::HoverLeave:
        case QEvent::Leave: hover_ = QModelIndex(); break;
        default: break;
    }
    return QAbstractItemView::viewportEvent(e);
}

// Moves the dataset along when the view's current cell changes row. With the dataset on row 2, a
// click on row 5 calls MoveTo(5); a step to another column of row 2 moves nothing. While the grid
// itself sets the current cell (syncing), the dataset is left alone, or the two would chase each
// other.
void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (!grid_.syncing && current.isValid() && (!previous.isValid() || current.row() != previous.row())) {
        TDataSet* ds = grid_.DataSet();
        if (ds && ds->Active() && current.row() != grid_.link.DisplayActiveRecord()) {
            // Read before MoveTo, since the move can post or drop a row and so change the model
            // under the two indexes.
            const unsigned generation = grid_.model.Generation();
            if (!grid_.actions.MoveTo(current.row())) {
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
    // Assistive technology is told of the new cell just while the view itself has the focus.
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(GridAccessibleChild(current));
        QAccessible::updateAccessibility(&event);
    }
    QAbstractItemView::currentChanged(current, previous);
}

void GridView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    if (QAccessible::isActive()) {
        for (const auto& [cells, type] :
             {std::pair{&selected, QAccessible::SelectionAdd}, std::pair{&deselected, QAccessible::SelectionRemove}}) {
            const QModelIndexList indexes = cells->indexes();
            // An empty side has no first cell to name; first() on an empty list is not allowed.
            if (indexes.isEmpty()) continue;
            QAccessibleEvent event(this, type);
            event.setChild(GridAccessibleChild(indexes.first()));
            QAccessible::updateAccessibility(&event);
        }
    }
    QAbstractItemView::selectionChanged(selected, deselected);
}

// Cuts a changed range down to the rows on screen before the base handles it, so a change of the
// whole table costs no more than a screenful. With top row 10, a viewport of 200 pixels and rows
// of 20, a change of rows 0-99 reaches the base as 10-20. A single cell goes through uncut.
void GridView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    if (!model() || !topLeft.isValid() || !bottomRight.isValid() || topLeft == bottomRight)
        return QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    const int first = std::max(topLeft.row(), TopRow());
    // The division counts full rows below the top one, so adding it to the top row takes in the
    // row cut off at the bottom edge too.
    const int last = std::min(bottomRight.row(), TopRow() + viewport()->height() / RowHeight());
    if (first <= last)
        QAbstractItemView::dataChanged(model()->index(first, topLeft.column(), rootIndex()),
                                       model()->index(last, bottomRight.column(), rootIndex()), roles);
    const QModelIndex cur = currentIndex();
    // The open editor's cell may lie in the changed range yet be scrolled off screen. The cut
    // range would miss it and the editor would keep its old value, so the base gets that one cell
    // separately.
    if (grid_.editor.IsOpen() && cur.isValid() && (cur.row() < first || cur.row() > last) &&
        cur.row() >= topLeft.row() && cur.row() <= bottomRight.row() && cur.column() >= topLeft.column() &&
        cur.column() <= bottomRight.column())
        QAbstractItemView::dataChanged(cur, cur, roles);
    // Nothing was cut, so the base has already done the rest for the full range.
    if (first == topLeft.row() && last == bottomRight.row()) return;
    // What the base does for a range besides painting it holds for the rows
    // off screen too: assistive technology hears of every changed cell, and
    // a view that sizes itself to its contents is laid out again.
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::DataChanged);
        event.setFirstRow(topLeft.row());
        event.setLastRow(bottomRight.row());
        event.setFirstColumn(topLeft.column());
        event.setLastColumn(bottomRight.column());
        QAccessible::updateAccessibility(&event);
    }
    // With first <= last the base call above has already asked for this; here no row of the range
    // was on screen and the base was not called for it.
    if (first > last && sizeAdjustPolicy() != QAbstractScrollArea::AdjustIgnored) updateGeometry();
}

// Puts the dataset into editing before the base opens an editor. Typing into an empty grid inserts
// a row first; an editable cell needs BeginEdit to agree; every other case goes straight to the
// base. False means no editor opened because a row or edit was refused or the key was a blank.
bool GridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const bool opens = trigger == AllEditTriggers || (trigger != NoEditTriggers && (editTriggers() & trigger));
    // A blank typed into a cell neither edits nor opens the editor.
    const bool typedBlank = trigger == AnyKeyPressed && event && event->type() == QEvent::KeyPress &&
                            static_cast<QKeyEvent*>(event)->text().trimmed().isEmpty();
    if (opens && !index.isValid() && trigger == AnyKeyPressed && !typedBlank && !grid_.editor.IsOpen() &&
        model()->rowCount() == 0 && model()->columnCount() > 0) {
        // Typing into a grid without rows starts a new row, as Insert does,
        // and the key goes to its first cell.
        TDataSet* ds = grid_.DataSet();
        if (!ds || !ds->CanModify() || !grid_.actions.InsertRow()) return false;
        const int row = grid_.link.DisplayActiveRecord();
        if (row < 0) return false;
        // The key event goes along, so the character that started the row is not lost.
        return QAbstractItemView::edit(model()->index(row, 0), trigger, event);
    }
    if (opens && index.isValid() && !grid_.editor.IsOpen() && (index.flags() & Qt::ItemIsEditable)) {
        if (typedBlank) return false;
        // Compared after BeginEdit: a new number means the model was rebuilt and index no longer
        // points at a valid cell.
        const unsigned generation = grid_.model.Generation();
        if (!grid_.actions.BeginEdit()) return false;
        if (generation != grid_.model.Generation()) {
            // Editing an empty table starts a new row; edit that one.
            const int row = grid_.link.DisplayActiveRecord();
            if (row < 0) return false;
            // Row from the dataset, column from the old index: the user still lands in the column
            // they chose.
            return QAbstractItemView::edit(model()->index(row, index.column()), trigger, event);
        }
    }
    return QAbstractItemView::edit(index, trigger, event);
}

// The rectangle is ignored, so dragging the mouse or Shift with an arrow key cannot select more
// than the current cell.
void GridView::setSelection(const QRect&, QItemSelectionModel::SelectionFlags) {
    const QModelIndex cur = currentIndex();
    if (cur.isValid()) selectionModel()->select(cur, QItemSelectionModel::ClearAndSelect);
}

QItemSelectionModel::SelectionFlags GridView::selectionCommand(const QModelIndex& index, const QEvent* event) const {
    // Never a deselect or toggle (Ctrl+click, Ctrl+Space): the current cell stays selected.
    const auto command = QAbstractItemView::selectionCommand(index, event);
    return command == QItemSelectionModel::NoUpdate ? command : QItemSelectionModel::ClearAndSelect;
}

void GridView::paintEvent(QPaintEvent* e) {
    // Cells first: the focus mark below lies on top of them and would be painted over otherwise.
    PaintCells(e);
    // An open editor that has the focus counts as the grid's focus.
    if (!hasFocus() && !(grid_.editor.HasFocus())) return;
    QPainter p(viewport());
    const QModelIndex cur = currentIndex();
    if (cur.isValid()) {
        // Dotted, in the colour of selected text: visible on the highlight.
        p.setPen(QPen(palette().color(QPalette::HighlightedText), 1, Qt::DotLine));
        // One pixel inside the cell on each side. A column 80 wide at x 0 gives a cell rectangle
        // covering 0-78; adjusted, its width is 76, and since drawRect with a 1-pixel pen reaches
        // one pixel further, the frame runs from 1 to 77.
        p.drawRect(visualRect(cur).adjusted(1, 1, -2, -2));
    } else {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        // No cell to mark, as in an empty grid, so the frame goes round the whole viewport. The
        // 2-pixel pen is centred one pixel in, which keeps its full width visible.
        p.drawRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1));
    }
}

// With top row 3 and rows of 20, y 45 is row 3 + 2 = 5. Above the viewport or below the last row
// it gives -1, as it does without a model, so indexAt can rely on it before touching the model.
int GridView::RowAtY(int y) const {
    if (!model() || y < 0) return -1;
    const int row = TopRow() + y / RowHeight();
    return row < model()->rowCount(rootIndex()) ? row : -1;
}

void GridView::PaintCells(QPaintEvent* e) {
    // An empty range (last before first), so that every early return below leaves it saying that
    // no row was painted.
    painted_ = {0, -1};
    QAbstractItemModel* m = model();
    if (!m || !itemDelegate() || columns_->count() == 0) return;
    const int rows = m->rowCount(rootIndex());
    const int h = RowHeight();
    const int grid = kGridLine;
    const QRect area = e->rect();
    // Just the rows the event's area touches. With top row 10 and rows of 20, an area from y 45 to
    // 85 gives rows 12 to 14.
    const int first = TopRow() + std::max(area.top(), 0) / h;
    const int last = std::min(rows - 1, TopRow() + area.bottom() / h);
    if (first > last) return;
    painted_ = {first, last};
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    QPainter painter(viewport());
    const bool rtl = isRightToLeft();
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus() || viewport()->hasFocus();
    for (int row = first; row <= last; ++row) {
        const int y = (row - TopRow()) * h;
        for (int c = 0; c < columns_->count(); ++c) {
            const int col = columns_->logicalIndex(c);
            if (columns_->isSectionHidden(col)) continue;
            const int x = ColumnX(col);
            const int w = ColumnWidth(col);
            // Columns wholly beside the area are skipped; their delegates are never asked to
            // paint.
            if (x > area.right() || x + w <= area.left()) continue;
            const QModelIndex index = m->index(row, col, rootIndex());
            QStyleOptionViewItem option = base;
            // The last pixel of width and height stays free for the grid line. Right to left, the
            // line stands at the cell's left edge, so the cell starts one pixel further in.
            option.rect = QRect(x + (grid && rtl ? 1 : 0), y, w - grid, h - grid);
            if (selectionModel() && selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
            if (index == hover_) option.state |= QStyle::State_MouseOver;
            if (option.state & QStyle::State_Enabled) {
                // In an enabled view a cell can still be disabled by its model flags; state and
                // colour group have to change together, or its text would keep the normal colour.
                if (!(m->flags(index) & Qt::ItemIsEnabled)) option.state &= ~QStyle::State_Enabled;
                option.palette.setCurrentColorGroup(option.state & QStyle::State_Enabled ? QPalette::Normal
                                                                                         : QPalette::Disabled);
            }
            if (focused && index == current) option.state |= QStyle::State_HasFocus;
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
            itemDelegateForIndex(index)->paint(&painter, option, index);
        }
    }
    // The grid: a line under each row and beside each column, as far as the cells go.
    const int right = rtl ? area.right() : std::min(area.right(), columns_->length() - columns_->offset() - 1);
    // Right to left the columns start at the right edge, so the free space is on the left: 300
    // pixels of columns in a viewport of 400 begin at 100.
    const int left =
        rtl ? std::max(area.left(), viewport()->width() - (columns_->length() - columns_->offset())) : area.left();
    const int bottom = std::min(area.bottom(), (last - TopRow() + 1) * h - 1);
    const QColor colour = static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &base, this));
    painter.setPen(QPen(colour, 0, kGridStyle));
    for (int row = first; row <= last; ++row) {
        // The row's last pixel, left free by the cells: with rows of 20, the top row's line is at
        // y 19, the next at 39.
        const int y = (row - TopRow() + 1) * h - 1;
        painter.drawLine(left, y, right, y);
    }
    for (int c = 0; c < columns_->count(); ++c) {
        const int col = columns_->logicalIndex(c);
        if (columns_->isSectionHidden(col)) continue;
        const int x = ColumnX(col) + (rtl ? 0 : ColumnWidth(col) - 1);
        painter.drawLine(x, area.top(), x, bottom);
    }
}

// Turns the scroll bar's value into the header's offset in pixels. By items, the value is a number
// of columns; at its maximum the last column is set flush with the far edge instead, so it is
// whole in view.
void GridView::PlaceColumns() {
    QScrollBar* across = horizontalScrollBar();
    if (horizontalScrollMode() == ScrollPerItem) {
        // With nothing to scroll, value and maximum are both 0; without the first test, columns
        // narrower than the view would be pushed to the far edge.
        if (across->maximum() > 0 && across->value() == across->maximum()) columns_->setOffsetToLastSection();
        else columns_->setOffsetToSectionPosition(across->value());
    } else {
        columns_->setOffset(across->value());
    }
}

// Order matters here: the margins fix the viewport, the viewport places the headers and corner,
// its size sets the scroll ranges, and the ranges settle the offsets. ColumnsChanged and nested
// calls return at once while layingOut_ is set.
void GridView::updateGeometries() {
    if (layingOut_) return;
    layingOut_ = true;
    const int width =
        rows_->isHidden() ? 0 : std::clamp(rows_->sizeHint().width(), rows_->minimumWidth(), rows_->maximumWidth());
    const int height = columns_->isHidden() ? 0
                                            : std::clamp(columns_->sizeHint().height(), columns_->minimumHeight(),
                                                         columns_->maximumHeight());
    const bool rtl = isRightToLeft();
    // Reserves the strips for the titles and indicators, and moves the viewport; its geometry must
    // be read after this. With an indicator 20 wide and titles 24 high, the viewport starts 20
    // further right and 24 further down.
    setViewportMargins(rtl ? 0 : width, height, rtl ? width : 0, 0);
    const QRect port = viewport()->geometry();
    const int rowsLeft = rtl ? port.right() + 1 : port.left() - width;
    rows_->setGeometry(rowsLeft, port.top(), width, port.height());
    columns_->setGeometry(port.left(), port.top() - height, port.width(), height);
    // The corner fills the gap between the two headers, so with either one hidden there is none.
    corner_->setHidden(width <= 0 || height <= 0);
    corner_->setGeometry(rowsLeft, port.top() - height, width, height);

    const int rowCount = model() ? model()->rowCount(rootIndex()) : 0;
    QSize size = viewport()->size();
    const QSize most = maximumViewportSize();
    // If all columns and rows fit once both scroll bars are gone, measure with that larger size.
    // Otherwise a bar could take the very room whose lack keeps it shown.
    if (most.width() >= columns_->length() && most.height() >= rowCount * RowHeight()) size = most;

    // Columns: by whole columns, or by pixels.
    QScrollBar* across = horizontalScrollBar();
    if (horizontalScrollMode() == ScrollPerItem) {
        int fit = 0;
        // Counts from the last column back how many fit whole. Five columns of 100 in 250 pixels
        // give 2, so the bar runs from 0 to 3.
        for (int c = columns_->count() - 1, used = 0; c >= 0; --c) {
            const int col = columns_->logicalIndex(c);
            if (columns_->isSectionHidden(col)) continue;
            used += columns_->sectionSize(col);
            if (used > size.width()) break;
            ++fit;
        }
        // A last column wider than the viewport fits zero times; one is still needed for a page
        // step that moves and a range that ends on that column.
        fit = std::max(fit, 1);
        const int shown = columns_->count() - columns_->hiddenSectionCount();
        across->setRange(0, std::max(0, shown - fit));
        across->setPageStep(fit);
        across->setSingleStep(1);
    } else {
        across->setPageStep(size.width());
        across->setRange(0, std::max(0, columns_->length() - size.width()));
        across->setSingleStep(std::max(size.width() / 20, 1));
    }
    // After the range is set, because a smaller range can pull the bar's value down.
    PlaceColumns();

    // Rows: the scroll bar counts them; the top one is always whole.
    QScrollBar* down = verticalScrollBar();
    const int fit = std::min(RowsInViewport(size.height()), std::max(rowCount, 1));
    // 100 rows with 10 in view give a range of 0 to 90, so the last page is full. Without rows the
    // range is 0 to 0.
    down->setRange(0, std::max(0, rowCount - fit));
    down->setPageStep(fit);
    down->setSingleStep(1);
    // The indicator header scrolls in pixels while the bar counts rows.
    rows_->setOffset(TopRow() * RowHeight());
    layingOut_ = false;
    // Last, and with the flag cleared: the base puts open editors on their cells, and needs the
    // final offsets for that.
    QAbstractItemView::updateGeometries();
}

// dx and dy come in the scroll bars' units, rows or columns, so they only say which way was
// scrolled; the pixels to shift come from the headers' offsets before and after.
void GridView::scrollContentsBy(int dx, int dy) {
    if (dy) {
        const int before = rows_->offset();
        rows_->setOffset(TopRow() * RowHeight());
        // From top row 3 to 5 with rows of 20 the offset goes from 60 to 100, and the picture
        // moves by -40, that is, up.
        if (const int by = before - rows_->offset()) viewport()->scroll(0, by);
    }
    if (dx) {
        const int before = columns_->offset();
        PlaceColumns();
        if (const int by = before - columns_->offset()) viewport()->scroll(isRightToLeft() ? -by : by, 0);
    }
}

void GridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() || isIndexHidden(index)) return;
    // Rows that came since the last layout widen the scroll bar first.
    const int rowCount = model()->rowCount(rootIndex());
    const int fit = RowsInViewport(viewport()->height());
    // The same sum as in updateGeometries; the layout is run early just where the bar's range is
    // out of date, as setValue below would otherwise stop short of a new row.
    if (verticalScrollBar()->maximum() != std::max(0, rowCount - std::min(fit, std::max(rowCount, 1))))
        updateGeometries();
    const int row = index.row(), top = TopRow();
    int to = top;
    switch (hint) {
        case PositionAtTop: to = row; break;
        // Row 30 with 10 rows in view makes 21 the top row, showing 21-30. A result below 0 or
        // past the end is cut to the bar's range by setValue.
        case PositionAtBottom: to = row - fit + 1; break;
        case PositionAtCenter: to = row - fit / 2; break;
        case EnsureVisible:
            if (row < top) to = row;
            else if (row >= top + fit) to = row - fit + 1;
            break;
    }
    verticalScrollBar()->setValue(to);

    // Across: the column whole in view, from its left edge where it is wider.
    QScrollBar* across = horizontalScrollBar();
    const int width = viewport()->width();
    const int x = ColumnX(index.column()), w = ColumnWidth(index.column());
    // Already whole in view: the columns stay where they are.
    if (x >= 0 && x + w <= width) return;
    if (horizontalScrollMode() == ScrollPerPixel) {
        across->setValue(across->value() + (x < 0 || w > width ? x : x + w - width));
        return;
    }
    const int visual = columns_->visualIndex(index.column());
    if (x < 0 || w > width) {
        across->setValue(visual);
        return;
    }
    int first = visual;  // the first column from which this one still fits
    // Walks back while the columns still fit together. All shown and 100 wide, in a view of 250,
    // with column 4 wanted: 3 fits at 200, 2 would make 300, so first ends at 3.
    for (int used = w; first > 0; --first) {
        const int before = columns_->logicalIndex(first - 1);
        if (columns_->isSectionHidden(before)) continue;
        used += columns_->sectionSize(before);
        if (used > width) break;
    }
    across->setValue(first);
}

// The cell without its grid lines, in viewport coordinates. A row above the top one gets a
// negative y; a hidden column or an index of another model gives an empty rectangle.
QRect GridView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() || isIndexHidden(index))
        return {};
    return QRect(ColumnX(index.column()), (index.row() - TopRow()) * RowHeight(),
                 ColumnWidth(index.column()) - kGridLine, RowHeight() - kGridLine);
}

// Pixels on a grid line count to the cell they belong to, so there are no gaps between cells for
// the mouse.
QModelIndex GridView::indexAt(const QPoint& point) const {
    const int row = RowAtY(point.y());
    const int col = ColumnAtX(point.x());
    return row >= 0 && col >= 0 ? model()->index(row, col, rootIndex()) : QModelIndex();
}

int GridView::sizeHintForColumn(int column) const {
    if (!model() || column < 0 || column >= model()->columnCount(rootIndex())) return -1;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int rows = model()->rowCount(rootIndex());
    // Rows far off screen are not measured, which keeps this quick on a long table; a wider text
    // further down does not count.
    const int last = std::min(rows - 1, TopRow() + PageRows());
    int hint = 0;
    for (int row = TopRow(); row <= last; ++row) {
        const QModelIndex index = model()->index(row, column, rootIndex());
        hint = std::max(hint, itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    return hint + kGridLine;
}

// Limits each range to the rows on screen, so selecting a long table builds one small rectangle
// per range and not one per row.
QRegion GridView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const int h = RowHeight();
    const int top = TopRow(), bottom = top + viewport()->height() / h;
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex() || range.model() != model()) continue;
        const int first = std::max(range.top(), top), last = std::min(range.bottom(), bottom);
        if (first > last) continue;
        // Columns of a range can be moved apart on screen. The rectangle runs from the leftmost to
        // the rightmost of them, so it may cover others in between; with all of them hidden, left
        // stays above right and nothing is added.
        int left = INT_MAX, right = INT_MIN;
        for (int col = range.left(); col <= range.right(); ++col) {
            if (columns_->isSectionHidden(col)) continue;
            left = std::min(left, ColumnX(col));
            right = std::max(right, ColumnX(col) + ColumnWidth(col));
        }
        if (left < right) region += QRect(left, (first - top) * h, right - left, (last - first + 1) * h);
    }
    return region;
}

// Works on places on screen, not logical columns, and the starting place itself counts: with place
// 2 hidden, starting at 2 with step 1 gives 3. Running off either end gives -1.
int GridView::NextShownColumn(int visual, int step) const {
    for (; visual >= 0 && visual < columns_->count(); visual += step)
        if (!columns_->isSectionHidden(columns_->logicalIndex(visual))) return visual;
    return -1;
}

QModelIndex GridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    QAbstractItemModel* m = model();
    if (!m) return {};
    const int rows = m->rowCount(rootIndex());
    const int firstColumn = NextShownColumn(0, 1), lastColumn = NextShownColumn(columns_->count() - 1, -1);
    if (rows == 0 || firstColumn < 0) return {};
    const QModelIndex cur = currentIndex();
    // Without a current cell any key goes to the first shown cell.
    if (!cur.isValid()) return m->index(0, columns_->logicalIndex(firstColumn), rootIndex());
    // Left and right as the columns stand on screen.
    if (isRightToLeft() && action == MoveLeft) action = MoveRight;
    else if (isRightToLeft() && action == MoveRight) action = MoveLeft;
    int row = cur.row(), visual = columns_->visualIndex(cur.column());
    const int page = PageRows();
    switch (action) {
        case MoveUp: row = std::max(row - 1, 0); break;
        case MoveDown: row = std::min(row + 1, rows - 1); break;
        case MovePageUp: row = std::max(row - page, 0); break;
        case MovePageDown: row = std::min(row + page, rows - 1); break;
        case MoveLeft:
        case MovePrevious:
            if (const int to = NextShownColumn(visual - 1, -1); to >= 0) visual = to;
            else if (action == MovePrevious && row > 0) --row, visual = lastColumn;
            break;
        case MoveRight:
        case MoveNext:
            if (const int to = NextShownColumn(visual + 1, 1); to >= 0) visual = to;
            else if (action == MoveNext && row < rows - 1) ++row, visual = firstColumn;
            break;
        case MoveHome:
            visual = firstColumn;
            // Home and End stay in the row; with Ctrl they go to the table's first or last row as
            // well.
            if (modifiers & Qt::ControlModifier) row = 0;
            break;
        case MoveEnd:
            visual = lastColumn;
            if (modifiers & Qt::ControlModifier) row = rows - 1;
            break;
    }
    return m->index(row, columns_->logicalIndex(visual), rootIndex());
}

void GridView::initViewItemOption(QStyleOptionViewItem* option) const {
    QAbstractItemView::initViewItemOption(option);
    option->showDecorationSelected = true;  // the whole cell is the selection
    // While a cell is being edited the editor has the focus, not the view; the selection must
    // still look active then.
    const bool focused = hasFocus() || (grid_.editor.HasFocus());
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
        // Halfway for each of red, green and blue: a highlight of 40, 100, 200 on a white base of
        // 255 becomes 147, 177, 227.
        p.setColor(QPalette::Inactive, QPalette::Highlight,
                   QColor((h.red() + b.red()) / 2, (h.green() + b.green()) / 2, (h.blue() + b.blue()) / 2));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::Text));
    }
}

void GridView::focusInEvent(QFocusEvent* e) {
    QAbstractItemView::focusInEvent(e);
    // Focus changes the colours of the selection and the frame drawn by paintEvent, which can be
    // round the whole viewport, so one cell's repaint is not enough.
    viewport()->update();
}

void GridView::focusOutEvent(QFocusEvent* e) {
    QAbstractItemView::focusOutEvent(e);
    viewport()->update();
}

void GridView::keyPressEvent(QKeyEvent* e) {
    // The grid's own commands come first; a key whose command Run turns down still gets the base's
    // usual handling, such as moving the cursor or starting an edit.
    if (const GridKey* key = FindGridKey(*e); key && grid_.actions.Run(key->command)) return;
    QAbstractItemView::keyPressEvent(e);
}

void GridView::contextMenuEvent(QContextMenuEvent* e) {
    if (!grid_.actions.Journaled()) {
        QAbstractItemView::contextMenuEvent(e);
        return;
    }
    grid_.actions.ShowMenu(e->globalPos());
    // Accepted, so the event does not go on to the parent widget and open a second menu there.
    e->accept();
}
