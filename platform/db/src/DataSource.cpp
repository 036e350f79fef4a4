// TDataSource and TDataLink.
#include "db/DataSource.h"

#include <algorithm>

#include "rtl/Exception.h"
#include "Messages.h"
#include "Nesting.h"

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

// The dataset is let go first, so the links hear of an empty source while it is still whole. Each
// SetDataSource(nullptr) then calls RemoveLink, which shortens the list until the loop ends.
TDataSource::~TDataSource() {
    SetDataSet(nullptr);
    while (!links_.empty()) links_.back()->SetDataSource(nullptr);  // no copy in a destructor: each leaves the list
}

// The free notification asked for here is what brings opRemove to Notification when the dataset
// goes first, so dataSet_ does not dangle. Setting the same dataset again sends no event; setting
// null does.
void TDataSource::SetDataSet(TDataSet* ds) {
    if (ds == dataSet_) return;
    if (dataSet_) {
        dataSet_->RemoveDataSource(this);
        RemoveFreeNotification(dataSet_);
    }
    dataSet_ = ds;
    if (dataSet_) {
        dataSet_->AddDataSource(this);
        FreeNotification(dataSet_);
    }
    DataEvent(TDataEvent::deLayoutChange, {});
}

// While DataEvent walks links_, destroying the source would free the list under the loop.
void TDataSource::CheckCanDestroy() const {
    if (notifying_ > 0) throw Exception("Cannot destroy a data source while it is notifying its controls");
    TComponent::CheckCanDestroy();
}

void TDataSource::DataEvent(TDataEvent event, const TDataEventInfo& info) {
    // Keeps notifying_ above zero during the loop; as a count it also covers an event sent from
    // within another.
    const TNesting depth(notifying_);
    // By index: a link may detach while it handles the event; none is told twice.
    for (std::size_t i = 0; i < links_.size(); ++i) {
        TDataLink* link = links_[i];
        link->DataEvent(event, info);
        // With links a, b, c and b leaving at index 1, c slides into its place; stepping back
        // makes the loop visit index 1 again. At index 0 the unsigned value wraps and ++ brings it
        // back to 0. The old pointer is only compared, since its link may be gone.
        if (i < links_.size() && links_[i] != link) --i;
    }
}

// The dataset hears of a first link and of a last one gone: it sends events
// only while some source of it has a link to pass them to.
void TDataSource::AddLink(TDataLink* link) {
    if (std::find(links_.begin(), links_.end(), link) != links_.end()) return;
    links_.push_back(link);
    if (links_.size() == 1 && dataSet_) dataSet_->SourceLinked(true);
}

void TDataSource::RemoveLink(TDataLink* link) {
    const auto it = std::find(links_.begin(), links_.end(), link);
    if (it == links_.end()) return;
    links_.erase(it);
    if (links_.empty() && dataSet_) dataSet_->SourceLinked(false);
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == dataSet_) {
        // The pointer is cleared before the event goes out, so a link that handles it finds no
        // dataset instead of one being destroyed.
        dataSet_->RemoveDataSource(this);
        dataSet_ = nullptr;
        DataEvent(TDataEvent::deLayoutChange, {});
    }
}

// Detaches directly instead of through SetDataSource, which would call the virtual DataEvent when
// the derived part is already destroyed.
TDataLink::~TDataLink() {
    EndEditing();
    if (dataSource_) dataSource_->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == dataSource_) return;
    EndEditing();
    if (dataSource_) dataSource_->RemoveLink(this);
    dataSource_ = source;
    if (dataSource_) dataSource_->AddLink(this);
    DataEvent(TDataEvent::deLayoutChange, {});
}

// editingIn_ remembers the dataset registered with, since the source may show another by the next
// call; the old one is then told to forget this link. Without a dataset the commit is dropped and
// Editing stays false.
void TDataLink::BeginEditing(std::function<void()> commit) {
    TDataSet* ds = DataSet();
    if (editingIn_ && editingIn_ != ds) editingIn_->ClearEditingLink(this);
    editingIn_ = ds;
    commit_ = ds ? std::move(commit) : nullptr;
    if (ds) ds->SetEditingLink(this);
}

void TDataLink::EndEditing() {
    if (editingIn_) editingIn_->ClearEditingLink(this);
    editingIn_ = nullptr;
    commit_ = nullptr;
}

int TDataLink::DisplayRecordCount() const {
    const TDataSet* ds = DataSet();
    return ds ? ds->DisplayRecordCount() : 0;
}

// Without a dataset the answer is -1, because 0 would name the first display row.
int TDataLink::DisplayActiveRecord() const {
    const TDataSet* ds = DataSet();
    return ds ? ds->DisplayActiveRecord() : -1;
}

Variant TDataLink::DisplayValue(int row, int col) const {
    TDataSet* ds = DataSet();
    if (!ds) throw Exception(db_messages::kOutOfRange);
    return ds->DisplayValue(row, col);
}

TUpdateStatus TDataLink::DisplayStatus(int row) const {
    TDataSet* ds = DataSet();
    if (!ds) throw Exception(db_messages::kOutOfRange);
    return ds->DisplayStatus(row);
}

TApplyStatus TDataLink::DisplayApplyStatus(int row, std::string* message) const {
    TDataSet* ds = DataSet();
    if (!ds) throw Exception(db_messages::kOutOfRange);
    return ds->DisplayApplyStatus(row, message);
}

void TDataLink::SetDisplayActiveRecord(int row) {
    if (TDataSet* ds = DataSet()) ds->SetDisplayActiveRecord(row);
}
