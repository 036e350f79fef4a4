// TDBGrid: the link to the dataset, the table model over its display API,
// the view with the grid's keys, and the cell editor.
#include "ui/DBGrids.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include "ui/Forms.h"

namespace {

// The indicator of one row, as text for the row header and as words for a
// tooltip and assistive technology.
struct Indicator {
    QString glyph;
    QString words;
};

Indicator IndicatorFor(bool current, TDataSetState state, TUpdateStatus status) {
    Indicator ind;
    if (current) {
        if (state == dsEdit) {
            ind = {QStringLiteral("I"), QStringLiteral("Current row, being edited")};
        } else if (state == dsInsert) {
            ind = {QStringLiteral("*"), QStringLiteral("Current row, being inserted")};
        } else {
            ind = {QStringLiteral("\u25B6"), QStringLiteral("Current row")};
        }
    }
    // A row being inserted is not stored yet, so it has no pending change of its own.
    const bool buffered = current && state == dsInsert;
    if (!buffered && status == usModified) {
        ind.glyph += QStringLiteral("\u2022");
        ind.words += ind.words.isEmpty() ? QStringLiteral("Modified, not applied") : QStringLiteral("; modified, not applied");
    } else if (!buffered && status == usInserted) {
        ind.glyph += QStringLiteral("+");
        ind.words += ind.words.isEmpty() ? QStringLiteral("Inserted, not applied") : QStringLiteral("; inserted, not applied");
    }
    return ind;
}

}  // namespace

// One row per display row of the dataset, one column per field. The shape
// (rows_, cols_) changes only inside a reset, so the view and the model
// never disagree about it; the values are read from the dataset each time.
class GridModel : public QAbstractTableModel {
public:
    explicit GridModel(TDBGrid& grid) : grid_(grid) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : cols_; }

    // Called by Qt while painting: nothing may raise out of here, and a
    // value that cannot be read shows as empty.
    QVariant data(const QModelIndex& index, int role) const override {
        try {
            return Data(index, role);
        } catch (...) {
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        try {
            return HeaderData(section, orientation, role);
        } catch (...) {
            return {};
        }
    }

    QVariant Data(const QModelIndex& index, int role) const {
        TDataSet* ds = Live();
        if (!ds || !index.isValid() || index.row() >= rows_ || index.column() >= cols_) return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
        case Qt::AccessibleTextRole:
            return QString::fromStdString(ds->DisplayValue(index.row(), index.column()).ToString());
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);  // integers line up on the right
        default:
            return {};
        }
    }

    QVariant HeaderData(int section, Qt::Orientation orientation, int role) const {
        TDataSet* ds = Live();
        if (!ds) return {};
        if (orientation == Qt::Horizontal) {
            if (section < 0 || section >= cols_) return {};
            if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
                return QString::fromStdString(ds->Fields[section]->FieldName());
            return {};
        }
        if (section < 0 || section >= rows_) return {};
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole &&
            role != Qt::AccessibleDescriptionRole)
            return role == Qt::TextAlignmentRole ? QVariant::fromValue(Qt::AlignCenter) : QVariant();
        // A table whose changes go nowhere (the log) has nothing pending to show.
        const TUpdateStatus status = ds->CanApplyUpdates() ? ds->DisplayStatus(section) : usUnmodified;
        const Indicator ind = IndicatorFor(section == ds->DisplayActiveRecord(), ds->State(), status);
        // Right to left the column stands on the right: the arrow points at the row from there.
        if (QTableView* v = grid_.View(); role == Qt::DisplayRole && v && v->isRightToLeft())
            return QString(ind.glyph).replace(QChar(0x25B6), QChar(0x25C0));
        if (role == Qt::DisplayRole) return ind.glyph;
        if (role == Qt::AccessibleTextRole) return QStringLiteral("Row %1").arg(section + 1);
        return ind.words.isEmpty() ? QVariant() : QVariant(ind.words);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (TDataSet* ds = Live(); ds && ds->CanModify()) f |= Qt::ItemIsEditable;
        return f;
    }

    // The dataset's rows or fields changed in number: start over.
    void Reset() {
        beginResetModel();
        TDataSet* ds = grid_.DataSet();
        const bool active = ds && ds->Active();
        rows_ = active ? ds->DisplayRecordCount() : 0;
        cols_ = active ? ds->Fields.Count() : 0;
        endResetModel();
        ++resets_;
    }
    bool ShapeIsCurrent() const {
        TDataSet* ds = grid_.DataSet();
        const bool active = ds && ds->Active();
        return rows_ == (active ? ds->DisplayRecordCount() : 0) && cols_ == (active ? ds->Fields.Count() : 0);
    }
    // Same shape, values may have changed anywhere.
    void ValuesChanged() {
        if (rows_ > 0 && cols_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1));
    }
    void RowChanged(int row) {
        if (row >= 0 && row < rows_ && cols_ > 0) emit dataChanged(index(row, 0), index(row, cols_ - 1));
        IndicatorChanged(row);
    }
    void IndicatorChanged(int row) {
        if (row >= 0 && row < rows_) emit headerDataChanged(Qt::Vertical, row, row);
    }
    void IndicatorsChanged(int first, int last) {
        first = std::max(first, 0);
        last = std::min(last, rows_ - 1);
        if (first <= last) emit headerDataChanged(Qt::Vertical, first, last);
    }
    unsigned Resets() const { return resets_; }

private:
    // The dataset while it is open; reads stay within the cached shape.
    TDataSet* Live() const {
        TDataSet* ds = grid_.DataSet();
        return ds && ds->Active() ? ds : nullptr;
    }

    TDBGrid& grid_;
    int rows_ = 0;
    int cols_ = 0;
    unsigned resets_ = 0;
};

class GridView;

// The indicator column. A header measures its size hint from the texts of
// its first and last hundred sections, and measures again after every
// change of an indicator; this one has a fixed width, so it never reads
// rows that are not on screen.
class IndicatorHeader : public QHeaderView {
public:
    static constexpr int kWidth = 22;
    explicit IndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}
    QSize sizeHint() const override { return QSize(kWidth, defaultSectionSize()); }
};

// The cell editor: a plain line edit. It never writes to the dataset by
// itself; the grid writes its text to the field when the dataset is about
// to post, so the text survives focus moving elsewhere (a click on "Apply").
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(TDBGrid::Impl& grid) : grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    TDBGrid::Impl& grid_;
};

class GridView : public QTableView {
public:
    explicit GridView(TDBGrid::Impl& grid) : grid_(grid) {}

    void CloseCellEditor(QWidget* editor) { closeEditor(editor, QAbstractItemDelegate::NoHint); }
    void ForwardKey(QKeyEvent* e) { keyPressEvent(e); }

protected:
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
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    TDBGrid::Impl& grid_;
};

class GridLink : public TDataLink {
public:
    explicit GridLink(TDBGrid::Impl& grid) : grid_(grid) {}
    void DataEvent(TDataEvent event, TField* field) override;

private:
    TDBGrid::Impl& grid_;
};

struct TDBGrid::Impl {
    explicit Impl(TDBGrid& owner) : grid(owner), model(owner), delegate(*this), link(*this) {}

    TDataSet* DataSet() const { return link.DataSet(); }

    // The view's current row follows the dataset's cursor.
    void SyncCurrent() {
        if (!view) return;
        TDataSet* ds = DataSet();
        const int active = ds && ds->Active() ? ds->DisplayActiveRecord() : -1;
        if (active != shownActive) {
            model.IndicatorChanged(shownActive);
            model.IndicatorChanged(active);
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

    void CloseEditor() {
        if (editor && view) view->CloseCellEditor(editor);
        editor = nullptr;
        editorDirty = false;
    }

    // Before a post: the text the user typed goes to its field. Raises for
    // text the field refuses; the editor then keeps it.
    void WriteEditorText() {
        if (!editor || !editorDirty) return;
        TDataSet* ds = DataSet();
        if (!ds || editorColumn < 0 || editorColumn >= ds->Fields.Count()) return;
        ds->Fields[editorColumn]->SetAsString(editor->text().trimmed().toStdString());
        editorDirty = false;
    }

    void OnDataEvent(TDataEvent event) {
        switch (event) {
        case TDataEvent::deUpdateRecord:
            WriteEditorText();
            return;
        case TDataEvent::deLayoutChange:
            CloseEditor();
            model.Reset();
            shownActive = -1;
            break;
        case TDataEvent::deDataSetChange:
            if (model.ShapeIsCurrent()) {
                model.ValuesChanged();
                VisibleIndicatorsChanged();
            } else {
                model.Reset();
                shownActive = -1;
            }
            break;
        case TDataEvent::deRecordChange:
        case TDataEvent::deFieldChange:
            if (TDataSet* ds = DataSet(); ds && ds->Active()) model.RowChanged(ds->DisplayActiveRecord());
            break;
        case TDataEvent::deUpdateState:
            if (TDataSet* ds = DataSet(); !ds || (ds->State() != dsEdit && ds->State() != dsInsert)) CloseEditor();
            if (TDataSet* ds = DataSet(); ds && ds->Active()) model.IndicatorChanged(ds->DisplayActiveRecord());
            break;
        case TDataEvent::deDataSetScroll:
            break;
        }
        SyncCurrent();
    }

    void VisibleIndicatorsChanged() {
        if (!view) return;
        const int first = view->rowAt(0);
        int last = view->rowAt(view->viewport()->height() - 1);
        if (last < 0) last = model.rowCount() - 1;
        if (first >= 0) model.IndicatorsChanged(first, last);
    }

    // ---- what the grid's keys and clicks do; each is a dispatch point ----

    bool MoveTo(int row) {
        TDataSet* ds = DataSet();
        if (!ds || !ds->Active()) return true;
        return Dispatch(&grid, [&] { ds->SetDisplayActiveRecord(row); });
    }

    bool BeginEdit() {
        TDataSet* ds = DataSet();
        if (!ds || !ds->Active()) return false;
        if (ds->State() == dsEdit || ds->State() == dsInsert) return true;
        return Dispatch(&grid, [&] { ds->Edit(); });
    }

    // Enter: a changed row is posted; an unchanged one only leaves the editor.
    void Enter() {
        TDataSet* ds = DataSet();
        if (!ds || !ds->Active()) return;
        Dispatch(&grid, [&] {
            if (ds->State() != dsEdit && ds->State() != dsInsert) return;
            ds->UpdateRecord();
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
                ds->UpdateRecord();
                if (!ds->Modified()) return;
            }
            ds->Append();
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
    GridModel model;
    GridDelegate delegate;
    GridLink link;
    GridView* view = nullptr;   // owned by the control, as its widget
    QPointer<QLineEdit> editor;  // owned by the view while open
    int editorColumn = -1;
    bool editorDirty = false;    // the user changed the editor's text since it was last written
    bool syncing = false;        // the view's current row is being set from the dataset
    int shownActive = -1;        // the row whose indicator shows the cursor
};

// ---- delegate ----

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    auto* e = new QLineEdit(parent);
    e->setFrame(false);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setObjectName(QString::fromStdString(grid_.grid.Name()) + QStringLiteral("Editor"));
    e->setAccessibleName(QString::fromStdString(grid_.grid.Name()) + QStringLiteral(" cell editor"));
    QObject::connect(e, &QLineEdit::textEdited, e, [&g = grid_] { g.editorDirty = true; });
    grid_.editor = e;
    grid_.editorColumn = index.column();
    grid_.editorDirty = false;
    return e;
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (grid_.editorDirty) return;  // never overwrite what the user typed
    static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
}

void GridDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    if (grid_.editor == editor) {
        grid_.editor = nullptr;
        grid_.editorDirty = false;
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
    switch (key->key()) {
    case Qt::Key_Escape:
        grid_.Escape();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        grid_.Enter();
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

void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (!grid_.syncing && current.isValid() && (!previous.isValid() || current.row() != previous.row())) {
        TDataSet* ds = grid_.DataSet();
        if (ds && ds->Active() && current.row() != ds->DisplayActiveRecord()) {
            const unsigned resets = grid_.model.Resets();
            if (!grid_.MoveTo(current.row())) {
                // The row could not be left (its text or values were refused):
                // stay on it, with its editor and text as they were.
                grid_.SyncCurrent();
                return;
            }
            // Leaving a new row may have dropped it; the indexes given here
            // are stale then, and the sync after the reset placed the view.
            if (resets != grid_.model.Resets()) return;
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
        const int row = ds->DisplayActiveRecord();
        if (row < 0) return false;
        return QTableView::edit(model()->index(row, 0), trigger, event);
    }
    if (opens && index.isValid() && !grid_.editor && (index.flags() & Qt::ItemIsEditable)) {
        if (typedBlank) return false;
        const unsigned resets = grid_.model.Resets();
        if (!grid_.BeginEdit()) return false;
        if (resets != grid_.model.Resets()) {
            // Editing an empty table starts a new row; edit that one.
            TDataSet* ds = grid_.DataSet();
            const int row = ds ? ds->DisplayActiveRecord() : -1;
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
    QTableView::paintEvent(e);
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

void GridView::focusInEvent(QFocusEvent* e) {
    QTableView::focusInEvent(e);
    viewport()->update();
}

void GridView::focusOutEvent(QFocusEvent* e) {
    QTableView::focusOutEvent(e);
    viewport()->update();
}

void GridView::keyPressEvent(QKeyEvent* e) {
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    switch (e->key()) {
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
        if (TDataSet* ds = grid_.DataSet(); ds && (ds->State() == dsEdit || ds->State() == dsInsert)) {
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

void GridLink::DataEvent(TDataEvent event, TField*) { grid_.OnDataEvent(event); }

// ---- TDBGrid ----

TDBGrid::TDBGrid(TComponent* AOwner) : TControl(AOwner), d_(std::make_unique<Impl>(*this)) {
    auto view = std::make_unique<GridView>(*d_);
    d_->view = view.get();
    view->setModel(&d_->model);
    view->setItemDelegate(&d_->delegate);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                          QAbstractItemView::EditKeyPressed);
    view->setTabKeyNavigation(false);  // Tab leaves the grid for the next control
    view->setWordWrap(false);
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

QTableView* TDBGrid::View() const { return d_->view; }

QAbstractItemModel* TDBGrid::Model() const { return &d_->model; }

QLineEdit* TDBGrid::InplaceEditor() const { return d_->editor.data(); }

void TDBGrid::Loaded() {
    TControl::Loaded();
    // The window's font arrived with the parent; rows follow its height.
    d_->view->verticalHeader()->setDefaultSectionSize(d_->view->fontMetrics().height() + 5);
}
