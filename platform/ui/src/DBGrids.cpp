// TDBGrid: the grid's facade over its parts (the model, the view with its
// indicator column, the cell editor, the actions with their key table),
// its link to the dataset, and what keeps the view in step with the
// dataset's events.
#include "ui/DBGrids.h"

#include <QHeaderView>
#include <QLineEdit>
#include <algorithm>

#include "DBGrids_p.h"
#include "GridIndicator.h"
#include "GridView.h"

GridImpl::GridImpl(TDBGrid& owner) : grid(owner), link(*this), model(link), editor(*this), actions(*this) {}

GridImpl::~GridImpl() = default;

struct TDBGrid::Impl : GridImpl {
    using GridImpl::GridImpl;
};

void GridImpl::SyncCurrent() {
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

void GridImpl::Flush(bool burst) {
    if (!view) return;
    model.AnnounceAppended();  // the cursor may be on one of them
    SyncCurrent();
    const int first = view->RowAtY(0);
    int last = view->RowAtY(view->viewport()->height() - 1);
    if (last < 0) last = model.rowCount() - 1;
    model.Flush(std::max(first, 0), last);
    if (burst) view->LayOutNow();
}

bool GridImpl::Stale() const {
    if (model.HasPending() || link.DisplayActiveRecord() != shownActive) return true;
    const int active = link.DisplayActiveRecord();
    return active >= 0 && active < model.rowCount() && view && view->currentIndex().row() != active;
}

void GridImpl::Changed() {
    if (!view || coalescer->Behind()) return;  // the waiting flush reads everything anyway
    if (Stale()) coalescer->Changed();
}

void GridImpl::OnDataEvent(TDataEvent event, const TDataEventInfo& info) {
    // Behind within a burst (a program's loop over the rows), a change in
    // place needs nothing now: the flush that waits anyway reads every
    // row Qt shows again. Rows in or out still reach the model at once.
    if (!editor.IsOpen() &&
        (event == TDataEvent::deFieldChange || event == TDataEvent::deRowChanged ||
         event == TDataEvent::deUpdateState || event == TDataEvent::deDataSetScroll) &&
        view && coalescer->Behind()) {
        model.RowsChanged();
        return;
    }
    TDataSet* ds = DataSet();
    if (event == TDataEvent::deLayoutChange ||
        (event == TDataEvent::deUpdateState && (!ds || !InEditMode(ds->State()))))
        editor.Close();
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

void GridLink::DataEvent(TDataEvent event, const TDataEventInfo& info) { grid_.OnDataEvent(event, info); }

// ---- TDBGrid ----

TDBGrid::TDBGrid(TComponent* AOwner) : TControl(AOwner), d_(std::make_unique<Impl>(*this)) {
    auto view = std::make_unique<GridView>(*d_);
    d_->view = view.get();
    d_->coalescer = std::make_unique<Coalescer>(view.get(), [d = d_.get()](bool burst) { d->Flush(burst); });
    d_->model.SetView(view.get());
    view->setModel(&d_->model);
    view->setItemDelegate(d_->editor.Delegate());
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                          QAbstractItemView::EditKeyPressed);
    view->setTabKeyNavigation(false);  // Tab leaves the grid for the next control
    // Whole rows at a time: scrolled by pixels, the end of the table leaves
    // the top row cut in half under the title row.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    QHeaderView* columns = view->Columns();
    columns->setHighlightSections(false);
    columns->setSectionsClickable(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->setDefaultSectionSize(64);
    // Every row the same fixed height: the view then never measures rows,
    // and scrolling a million of them costs what the visible ones cost.
    IndicatorHeader* rows = view->Rows();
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
    SetSystemColor(d_->view->Columns(), QPalette::ButtonText, font.Color);
    titleFont_ = font;
    d_->view->Columns()->setFont(f);
}

QAbstractItemView* TDBGrid::View() const { return d_->view; }

QAbstractItemModel* TDBGrid::Model() const { return &d_->model; }

QLineEdit* TDBGrid::InplaceEditor() const { return d_->editor.Widget(); }

void TDBGrid::Loaded() {
    TControl::Loaded();
    // The window's font arrived with the parent; rows follow its height.
    d_->view->Rows()->setDefaultSectionSize(d_->view->fontMetrics().height() + 5);
}
