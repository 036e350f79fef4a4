// GridView: the grid's view (see GridView.h).
#include "GridView.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <climits>

#include "DBGrids_p.h"
#include "GridKeys.h"

bool GridView::event(QEvent* e) {
    grid_.FlushDeferred();
    return QTableView::event(e);
}

bool GridView::viewportEvent(QEvent* e) {
    grid_.FlushDeferred();
    switch (e->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove: hover_ = indexAt(static_cast<QHoverEvent*>(e)->position().toPoint()); break;
        case QEvent::HoverLeave:
        case QEvent::Leave: hover_ = QModelIndex(); break;
        default: break;
    }
    return QTableView::viewportEvent(e);
}

void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (!grid_.syncing && current.isValid() && (!previous.isValid() || current.row() != previous.row())) {
        TDataSet* ds = grid_.DataSet();
        if (ds && ds->Active() && current.row() != grid_.link.DisplayActiveRecord()) {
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
    QTableView::currentChanged(current, previous);
}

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
        return QTableView::edit(model()->index(row, 0), trigger, event);
    }
    if (opens && index.isValid() && !grid_.editor.IsOpen() && (index.flags() & Qt::ItemIsEditable)) {
        if (typedBlank) return false;
        const unsigned generation = grid_.model.Generation();
        if (!grid_.actions.BeginEdit()) return false;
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
    if (!hasFocus() && !(grid_.editor.HasFocus())) return;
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
                option.palette.setCurrentColorGroup(option.state & QStyle::State_Enabled ? QPalette::Normal
                                                                                         : QPalette::Disabled);
            }
            if (focused && index == current) option.state |= QStyle::State_HasFocus;
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
            itemDelegateForIndex(index)->paint(&painter, option, index);
        }
    }
    if (!grid) return;
    // The grid: a line under each row and beside each column, as far as the cells go.
    const int right = rtl ? area.right() : std::min(area.right(), columns->length() - columns->offset() - 1);
    const int left =
        rtl ? std::max(area.left(), viewport()->width() - (columns->length() - columns->offset())) : area.left();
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
    const int width =
        rows->isHidden() ? 0 : std::clamp(rows->sizeHint().width(), rows->minimumWidth(), rows->maximumWidth());
    const int height = columns->isHidden() ? 0
                                           : std::clamp(columns->sizeHint().height(), columns->minimumHeight(),
                                                        columns->maximumHeight());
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
    if (verticalScrollBar()->maximum() != std::max(0, rowCount - std::min(fit, std::max(rowCount, 1))))
        updateGeometries();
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
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() || isIndexHidden(index))
        return {};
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
    if (const GridKey* key = FindGridKey(*e); key && grid_.actions.Run(key->command)) return;
    QTableView::keyPressEvent(e);
}

void GridView::contextMenuEvent(QContextMenuEvent* e) {
    if (!grid_.actions.Journaled()) {
        QTableView::contextMenuEvent(e);
        return;
    }
    grid_.actions.ShowMenu(e->globalPos());
    e->accept();
}
