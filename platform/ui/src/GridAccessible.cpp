// GridAccessible: the grid's view for assistive technology (see GridAccessible.h).
#include "GridAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>

#include "GridIndicator.h"
#include "GridView.h"

namespace {

// Presents a GridView to Qt's accessibility framework as a table whose children are made on
// demand. The factory answers a request for a GridView's interface with a GridTable, which turns a
// part, row and column into one child number, makes a GridChild for it and keeps the child's
// registered id under that number. A GridChild holds only coordinates: it reads text, state and
// position from the view and its model at each call, and reaches the table through the view for
// headers and moves. Rows or columns coming or going, a reset or a layout change drop the kept
// children, so a child pointer must not be held across them.
class GridTable;

// The part of the table a child stands for.
enum class Part { Corner, ColumnTitle, RowIndicator, Cell };

// One child of the table: the corner, a title, an indicator or a cell.
class GridChild : public QAccessibleInterface, public QAccessibleTableCellInterface, public QAccessibleActionInterface {
public:
    // Takes the coordinates unchecked, with -1 for one the part does not have; isValid() tests
    // them at each use.
    GridChild(GridView* view, Part part, int row, int column) : view_(view), part_(part), row_(row), column_(column) {}

    // Compares the coordinates with the model's present size, so a child whose row has gone turns
    // invalid and reports nothing instead of reading past the end.
    bool isValid() const override {
        if (!view_ || !view_->model()) return false;
        const QAbstractItemModel* m = view_->model();
        // A title has row -1 and an indicator column -1, which fail these tests, so each part
        // below asks only for the coordinate it owns.
        const bool rowOk = row_ >= 0 && row_ < m->rowCount(), columnOk = column_ >= 0 && column_ < m->columnCount();
        switch (part_) {
            case Part::Corner: return true;
            case Part::ColumnTitle: return columnOk;
            case Part::RowIndicator: return rowOk;
            case Part::Cell: return rowOk && columnOk;
        }
        return false;
    }
    // Only the table is backed by a QObject. A child has none, which is why GridTable::Child()
    // must register it with Qt by id.
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // Qt returns the interface it already holds for the view, so this is the same GridTable that
    // made the child. Once the view is gone the pointer is null, and so is the parent.
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    // The corner and an invalid child have no text; kinds of text other than name and description
    // come back empty.
    QString text(QAccessible::Text t) const override {
        if (!isValid() || part_ == Part::Corner) return {};
        const QAbstractItemModel* m = view_->model();
        // Fetches one role from where the part keeps its data: a cell from its index, a title from
        // the horizontal header, an indicator from the vertical one.
        const auto data = [&](int role) {
            if (part_ == Part::Cell) return m->index(row_, column_).data(role);
            return part_ == Part::ColumnTitle ? m->headerData(column_, Qt::Horizontal, role)
                                              : m->headerData(row_, Qt::Vertical, role);
        };
        switch (t) {
            // The accessible text wins; a part whose model gives none is named by what it
            // displays.
            case QAccessible::Name: {
                const QString name = data(Qt::AccessibleTextRole).toString();
                return name.isEmpty() ? data(Qt::DisplayRole).toString() : name;
            }
            case QAccessible::Description: return data(Qt::AccessibleDescriptionRole).toString();
            default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    // The result is in screen coordinates. Each case computes a rectangle local to one widget and
    // sets `on` to that widget, so the final translation starts from the right origin.
    QRect rect() const override {
        if (!isValid()) return {};
        QWidget* on = view_->viewport();
        QRect r;
        // Rows have one height and count from the top row shown: with TopRow 10 and height 20, row
        // 12 starts at y = 40 and row 9 at y = -20. Only the indicator case uses y.
        const int h = view_->RowHeight(), y = (row_ - view_->TopRow()) * h;
        switch (part_) {
            case Part::Corner: return {};
            case Part::ColumnTitle:
                on = view_->Columns()->viewport();
                r = QRect(view_->Columns()->sectionViewportPosition(column_), 0, view_->Columns()->sectionSize(column_),
                          on->height());
                break;
            case Part::RowIndicator:
                on = view_->Rows()->viewport();
                r = QRect(0, y, on->width(), h);
                break;
            case Part::Cell: r = view_->visualRect(view_->model()->index(row_, column_)); break;
        }
        return r.translated(on->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::Role role() const override {
        switch (part_) {
            case Part::Corner: return QAccessible::Pane;
            case Part::ColumnTitle: return QAccessible::ColumnHeader;
            case Part::RowIndicator: return QAccessible::RowHeader;
            case Part::Cell: return QAccessible::Cell;
        }
        return QAccessible::NoRole;
    }

    // An invalid child returns the default state with no flags set.
    QAccessible::State state() const override {
        QAccessible::State st;
        if (!isValid()) return st;
        // The whole view is the measure, not its viewport, because titles and indicators are drawn
        // outside the viewport that holds the cells.
        QRect shown = view_->rect();
        shown.translate(view_->mapToGlobal(QPoint(0, 0)));
        // The corner is left out because its rectangle is empty and intersects nothing, so it
        // would be reported invisible at all times.
        if (part_ != Part::Corner && !shown.intersects(rect())) st.invisible = true;
        if (part_ != Part::Cell) return st;
        const QModelIndex index = view_->model()->index(row_, column_);
        const Qt::ItemFlags flags = index.flags();
        if (flags & Qt::ItemIsSelectable) {
            st.selectable = true;
            st.focusable = true;
        }
        if (flags & Qt::ItemIsEditable) st.editable = true;
        if (view_->selectionModel() && view_->selectionModel()->isSelected(index)) st.selected = true;
        // This follows the current index alone, whether or not the view has the keyboard focus.
        if (view_->currentIndex() == index) st.focused = true;
        return st;
    }

    // The class inherits the cell and action interfaces for all parts but offers them for cells
    // only. The casts matter: the result travels as void*, so it must already point at the right
    // base within the object.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (part_ == Part::Cell && t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (part_ == Part::Cell && t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // As a cell: where it stands, and the title and indicator that lead it.
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row_; }
    // Goes through state(), so a cell whose row has gone reads as not selected.
    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    QAccessibleInterface* table() const override { return parent(); }

    // Focusing a cell makes it the current cell, as a click does, and so
    // moves the dataset to its row.
    QStringList actionNames() const override { return {setFocusAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& name) override;

    Part part() const { return part_; }

private:
    // Becomes null when the view is destroyed, which isValid() checks first.
    QPointer<GridView> view_;
    Part part_;
    int row_, column_;  // -1 where the part has none
};

// Owns the numbering and the set of children made so far; the widget base supplies what is not
// specific to a table.
class GridTable : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    // Listens for changes after which a number may stand for another part. A plain data change is
    // not among them, since children read the model anew at each call.
    explicit GridTable(GridView* view) : QAccessibleWidget(view, QAccessible::Table), view_(view) {
        if (QAbstractItemModel* m = view->model()) {
            const auto drop = [this] { Drop(); };
            for (const auto& c : {QObject::connect(m, &QAbstractItemModel::rowsInserted, view, drop),
                                  QObject::connect(m, &QAbstractItemModel::rowsRemoved, view, drop),
                                  QObject::connect(m, &QAbstractItemModel::columnsInserted, view, drop),
                                  QObject::connect(m, &QAbstractItemModel::columnsRemoved, view, drop),
                                  QObject::connect(m, &QAbstractItemModel::modelReset, view, drop),
                                  QObject::connect(m, &QAbstractItemModel::layoutChanged, view, drop)})
                connections_.push_back(c);
        }
    }
    // The slots capture this object, so they are cut before it goes; otherwise a later model
    // signal would call into freed memory.
    ~GridTable() override {
        for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
        Drop();
    }

    GridView* View() const { return view_; }
    int Columns() const { return view_->model() ? view_->model()->columnCount() : 0; }
    int Rows() const { return view_->model() ? view_->model()->rowCount() : 0; }

    // The child for a part, made once and kept until the rows change.
    QAccessibleInterface* Child(Part part, int row, int column) const {
        const int index = Index(part, row, column);
        // Coordinates outside the model give a null child, and cellAt() passes that on to its
        // caller.
        if (index < 0) return nullptr;
        if (const auto found = children_.constFind(index); found != children_.cend())
            return QAccessible::accessibleInterface(*found);
        auto* made = new GridChild(view_, part, row, column);
        // Registering hands the object to Qt, which owns it from here on. Only the id is kept, and
        // the child must be removed through Qt by that id, not with delete.
        children_.insert(index, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    // Each row takes one number for its indicator plus one per column, and the titles' row comes
    // first. With 3 columns the width is 4: title 2 is 3, the indicator of row 1 is 8, and cell
    // (1, 2) is 2 * 4 + 2 + 1 = 11. Out of range gives -1. GridAccessibleChild() repeats the cell
    // formula, so the two must change together.
    int Index(Part part, int row, int column) const {
        const int width = Columns() + 1;
        switch (part) {
            case Part::Corner: return 0;
            case Part::ColumnTitle: return column >= 0 && column < width - 1 ? column + 1 : -1;
            case Part::RowIndicator: return row >= 0 && row < Rows() ? (row + 1) * width : -1;
            case Part::Cell:
                return row >= 0 && row < Rows() && column >= 0 && column < width - 1 ? (row + 1) * width + column + 1
                                                                                     : -1;
        }
        return -1;
    }

    // QAccessibleInterface
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description) return view_->accessibleDescription();
        if (t == QAccessible::Name) return view_->accessibleName();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return (Rows() + 1) * (Columns() + 1); }
    // Reverses Index().
    QAccessibleInterface* child(int index) const override {
        const int width = Columns() + 1;
        if (index < 0 || index >= childCount()) return nullptr;
        // With 3 columns, 11 gives row 11 / 4 - 1 = 1 and column 11 % 4 - 1 = 2; number 3 gives
        // row -1, column 2, a title; 0 gives -1 for both, the corner.
        const int row = index / width - 1, column = index % width - 1;
        if (row < 0) return Child(column < 0 ? Part::Corner : Part::ColumnTitle, -1, column);
        if (column < 0) return Child(Part::RowIndicator, row, -1);
        return Child(Part::Cell, row, column);
    }
    // Searches only the children made so far, by comparing pointers, so a child dropped earlier or
    // belonging to another table gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (auto it = children_.cbegin(); it != children_.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
        return -1;
    }
    // Takes a screen point and tries the cells, the titles and the indicators in turn, each in its
    // own viewport's coordinates. A point in none of them, or past the last cell, has no child.
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint global(x, y);
        const auto inside = [&](QWidget* w) { return w->isVisible() && w->rect().contains(w->mapFromGlobal(global)); };
        if (inside(view_->viewport())) {
            const QModelIndex index = view_->indexAt(view_->viewport()->mapFromGlobal(global));
            return index.isValid() ? Child(Part::Cell, index.row(), index.column()) : nullptr;
        }
        if (inside(view_->Columns()->viewport())) {
            const int column = view_->ColumnAtX(view_->Columns()->viewport()->mapFromGlobal(global).x());
            return column >= 0 ? Child(Part::ColumnTitle, -1, column) : nullptr;
        }
        if (inside(view_->Rows()->viewport())) {
            const int row = view_->RowAtY(view_->Rows()->viewport()->mapFromGlobal(global).y());
            return row >= 0 ? Child(Part::RowIndicator, row, -1) : nullptr;
        }
        return nullptr;
    }
    // Gives the current cell even while the view lacks the keyboard focus, in line with the
    // focused flag in GridChild::state().
    QAccessibleInterface* focusChild() const override {
        const QModelIndex cur = view_->currentIndex();
        return cur.isValid() ? Child(Part::Cell, cur.row(), cur.column()) : nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override { return Child(Part::Cell, row, column); }
    int selectedCellCount() const override { return static_cast<int>(Selected().size()); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (const QModelIndex& index : Selected())
            if (QAccessibleInterface* cell = cellAt(index.row(), index.column())) cells.append(cell);
        return cells;
    }
    // Reads the display role only, whereas a title child's name tries the accessible text first.
    QString columnDescription(int column) const override {
        return view_->model() ? view_->model()->headerData(column, Qt::Horizontal).toString() : QString();
    }
    QString rowDescription(int row) const override {
        return view_->model() ? view_->model()->headerData(row, Qt::Vertical).toString() : QString();
    }
    int selectedColumnCount() const override { return static_cast<int>(selectedColumns().size()); }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    int columnCount() const override { return Columns(); }
    int rowCount() const override { return Rows(); }
    // Qt lists a column here only when it is selected in all its rows, so a single selected cell
    // usually gives an empty list.
    QList<int> selectedColumns() const override {
        QList<int> columns;
        if (view_->selectionModel())
            for (const QModelIndex& index : view_->selectionModel()->selectedColumns()) columns.append(index.column());
        return columns;
    }
    // Likewise only rows selected across all columns count: one cell of two is not a row, but in a
    // one-column grid the selected cell is.
    QList<int> selectedRows() const override {
        QList<int> rows;
        if (view_->selectionModel())
            for (const QModelIndex& index : view_->selectionModel()->selectedRows()) rows.append(index.row());
        return rows;
    }
    bool isColumnSelected(int column) const override {
        return view_->selectionModel() && view_->selectionModel()->isColumnSelected(column, QModelIndex());
    }
    bool isRowSelected(int row) const override {
        return view_->selectionModel() && view_->selectionModel()->isRowSelected(row, QModelIndex());
    }
    // The selection is the current cell: selecting a row moves there, in
    // the current column, as a click would (the dataset may refuse to
    // leave its row); nothing is ever unselected, and no column selected.
    bool selectRow(int row) override {
        // With no current cell the move goes to column 0.
        const QModelIndex cur = view_->currentIndex();
        return MoveTo(row, cur.isValid() ? cur.column() : 0);
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // The kind of change is not looked at, so even a data change drops the children; they are made
    // again when next asked for.
    void modelChange(QAccessibleTableModelChangeEvent*) override { Drop(); }

    // Used by both selectRow() and a cell's focus action. Coordinates out of range are refused
    // before the selection is touched.
    bool MoveTo(int row, int column) {
        QAbstractItemModel* m = view_->model();
        if (!m || row < 0 || row >= m->rowCount() || column < 0 || column >= m->columnCount()) return false;
        // Moves the current cell and replaces the selection in one step, so the two stay on the
        // same cell.
        view_->selectionModel()->setCurrentIndex(m->index(row, column), QItemSelectionModel::ClearAndSelect);
        // The current row is read back because the move can be refused; the answer is false when
        // the view stayed on another row.
        return view_->currentIndex().row() == row;
    }

private:
    QModelIndexList Selected() const {
        return view_->selectionModel() ? view_->selectionModel()->selectedIndexes() : QModelIndexList();
    }
    // The children made so far go: their numbers stand for other parts now.
    void Drop() const {
        // The set is copied and emptied before the first deletion, so a lookup made meanwhile
        // cannot find the id of a child being deleted.
        const auto made = children_;
        children_.clear();
        for (const QAccessible::Id id : made) QAccessible::deleteAccessibleInterface(id);
    }

    GridView* view_;
    // Child number to Qt's id for the child. Mutable because const queries such as child() and
    // cellAt() fill it.
    mutable QHash<int, QAccessible::Id> children_;
    std::vector<QMetaObject::Connection> connections_;
};

// Gives null when the view's interface is missing or is of another type, so callers must test the
// result.
GridTable* TableOf(const QAccessibleInterface* parent) {
    return parent ? dynamic_cast<GridTable*>(const_cast<QAccessibleInterface*>(parent)) : nullptr;
}

// The list holds the one title above the cell, or is empty when there is no table or the column
// has gone. Defined here because it needs GridTable complete.
QList<QAccessibleInterface*> GridChild::columnHeaderCells() const {
    GridTable* t = TableOf(parent());
    QAccessibleInterface* title = t ? t->Child(Part::ColumnTitle, -1, column_) : nullptr;
    return title ? QList<QAccessibleInterface*>{title} : QList<QAccessibleInterface*>{};
}

QList<QAccessibleInterface*> GridChild::rowHeaderCells() const {
    GridTable* t = TableOf(parent());
    QAccessibleInterface* indicator = t ? t->Child(Part::RowIndicator, row_, -1) : nullptr;
    return indicator ? QList<QAccessibleInterface*>{indicator} : QList<QAccessibleInterface*>{};
}

// Any other action name, or a cell that has gone, is ignored. A refused move is not reported: the
// view then has the keyboard focus but keeps its current cell.
void GridChild::doAction(const QString& name) {
    if (name != setFocusAction() || !isValid()) return;
    if (GridTable* t = TableOf(parent())) {
        view_->setFocus(Qt::OtherFocusReason);
        t->MoveTo(row_, column_);
    }
}

// Decides by the object's real type and ignores the class name passed in. Null means the object is
// not a grid, which leaves it to Qt's other factories.
QAccessibleInterface* GridAccessibleFactory(const QString&, QObject* object) {
    if (auto* view = dynamic_cast<GridView*>(object)) return new GridTable(view);
    return nullptr;
}

}  // namespace

void InstallGridAccessible() {
    // The static's initialiser runs on the first call only, so calling again does not register the
    // factory twice. The comma expression is there just to give it a value.
    static const bool installed = (QAccessible::installFactory(GridAccessibleFactory), true);
    (void)installed;
}

// Works from the index alone, without a view or its table, so code that sends events can name a
// cell without making its interface. An invalid index gives -1.
int GridAccessibleChild(const QModelIndex& index) {
    if (!index.isValid()) return -1;
    // Must agree with GridTable::Index() for a cell: with 3 columns, row 0 and column 0 give 1 * 4
    // + 0 + 1 = 5, after the corner, three titles and the row's indicator.
    return (index.row() + 1) * (index.model()->columnCount() + 1) + index.column() + 1;
}
