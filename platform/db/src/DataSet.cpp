// TDataSet: cursor, states, record buffer and notifications.
#include "db/DataSet.h"

#include <algorithm>

#include "DataSet_p.h"
#include "rtl/Exception.h"
#include "Messages.h"
#include "Nesting.h"

void TFields::RaiseOutOfBounds(int index) {
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner) {}

TDataSet::~TDataSet() {
    if (editingLink_) db_p::DataLink::Forget(*editingLink_);
    // Concrete datasets close in their own destructors; here only links go.
    // No copies of the lists: a destructor allocates nothing, as it may run
    // while an exception for memory that ran out unwinds.
    while (!dataSources_.empty()) dataSources_.back()->SetDataSet(nullptr);  // takes it off the list
    DestroyDynamicFields();
    auto& attached = db_p::Fields::List(Fields);
    while (!attached.empty()) DetachField(attached.back());
}

// ---- fields ----

void TDataSet::AttachField(TField* field) {
    db_p::Fields::List(Fields).push_back(field);
    db_p::Field::IndexOf(*field) = static_cast<int>(db_p::Fields::List(Fields).size()) - 1;
    db_p::Field::DataSetOf(*field) = this;
    FreeNotification(field);
}

void TDataSet::DetachField(TField* field) {
    // Fields go newest first, so this is O(1) for the last one: only the
    // fields after it move.
    auto& list = db_p::Fields::List(Fields);
    const auto at = static_cast<std::size_t>(db_p::Field::IndexOf(*field));
    if (at < list.size() && list[at] == field) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
        for (std::size_t i = at; i < list.size(); ++i) db_p::Field::IndexOf(*list[i]) = static_cast<int>(i);
    }
    db_p::Field::IndexOf(*field) = -1;
    for (std::size_t i = dynamicFields_.size(); i-- > 0;)
        if (dynamicFields_[i] == field) {
            dynamicFields_.erase(dynamicFields_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    db_p::Field::DataSetOf(*field) = nullptr;
    RemoveFreeNotification(field);
}

bool TDataSet::HasPersistentFields() const { return db_p::Fields::List(Fields).size() > dynamicFields_.size(); }

TDataSet::TNewFields::~TNewFields() {
    for (TField* f : fields_)
        if (f) Release(f);  // never attached
}

TDataSet::TNewFields TDataSet::MakeDynamicFields(const std::vector<std::pair<std::string, bool>>& columns) {
    TNewFields made;
    made.fields_.reserve(columns.size());
    for (const auto& [name, required] : columns) {
        made.fields_.push_back(nullptr);  // the room first: the new field is owned the moment it exists
        auto* f = new TIntegerField(nullptr);
        made.fields_.back() = f;
        f->SetFieldName(name);
        f->SetRequired(required);
        f->ReserveFreeNotifications(1);
    }
    // Room in every list the fields join, with the current dynamic fields gone.
    auto& list = db_p::Fields::List(Fields);
    list.reserve(list.size() - dynamicFields_.size() + columns.size());
    ReserveFreeNotifications(columns.size());
    return made;
}

void TDataSet::SetDynamicFields(TNewFields&& fields) noexcept {
    DestroyDynamicFields();
    dynamicFields_.swap(fields.fields_);  // its room, reserved in full
    for (TField* f : dynamicFields_) AttachField(f);
}

void TDataSet::DestroyDynamicFields() noexcept {
    std::vector<TField*> owned;
    owned.swap(dynamicFields_);
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        DetachField(*it);
        Release(*it);  // ours: made by MakeDynamicFields
    }
}

TField* TDataSet::FindField(const std::string& name) const {
    for (TField* f : db_p::Fields::List(Fields))
        if (SameText(f->FieldName(), name)) return f;
    return nullptr;
}

TField* TDataSet::FieldByName(const std::string& name) const {
    TField* f = FindField(name);
    if (!f) throw Exception("Field " + QuotedText(name) + " not found");
    return f;
}

void TDataSet::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != TOperation::opRemove) return;
    auto* f = dynamic_cast<TField*>(AComponent);
    if (f && db_p::Field::DataSetOf(*f) == this) {
        // A persistent field destroyed while open leaves the buffers one column short.
        CloseDataSet();
        DetachField(f);
    }
}

// ---- checks and notifications ----

void TDataSet::RaiseClosed() { throw Exception(db_messages::kClosed); }

void TDataSet::RaiseNotEditing() { throw Exception("Dataset not in edit or insert mode"); }

void TDataSet::RaiseNotifying() { throw Exception("Cannot change a dataset while it is notifying its controls"); }

void TDataSet::RaiseRefused() const { throw Exception(refusal_->change_); }

void TDataSet::CheckCanDestroy() const {
    if (refusal_) throw Exception(refusal_->destroy_);
    if (notifying_ > 0) throw Exception("Cannot destroy a dataset while it is notifying its controls");
    TComponent::CheckCanDestroy();
}

void TDataSet::RaiseReadOnly() { throw Exception(db_messages::kReadOnly); }

void TDataSet::RaiseEmpty() { throw Exception(db_messages::kEmpty); }

// Out of line, as every raise of a hot call: building the message there
// would cost the call a stack guard on every run.
void TDataSet::RaiseRequired(const TField& field) {
    throw Exception("Field " + QuotedText(field.FieldName()) + " must have a value");
}

void TDataSet::AddDataSource(TDataSource* source) {
    if (std::find(dataSources_.begin(), dataSources_.end(), source) != dataSources_.end()) return;
    dataSources_.push_back(source);
    if (db_p::DataSource::AnyLinks(*source)) ++linkedSources_;
}

void TDataSet::RemoveDataSource(TDataSource* source) {
    const auto it = std::find(dataSources_.begin(), dataSources_.end(), source);
    if (it == dataSources_.end()) return;
    dataSources_.erase(it);
    if (db_p::DataSource::AnyLinks(*source)) --linkedSources_;
}

void TDataSet::NotifyDataSources(TDataEvent event, TDataEventInfo info) {
    if (disableCount_ > 0) {
        missedEvents_ = true;
        missedLayout_ = missedLayout_ || event == TDataEvent::deLayoutChange;
        return;
    }
    const TNesting depth(notifying_);
    // By index, not by iterator: a control may detach while it handles the
    // event (the source then leaves the list); none is told twice.
    for (std::size_t i = 0; i < dataSources_.size(); ++i) {
        TDataSource* s = dataSources_[i];
        db_p::DataSource::Tell(*s, event, info);
        if (i < dataSources_.size() && dataSources_[i] != s) --i;
    }
}

void TDataSet::EnableControls() {
    if (disableCount_ == 0 || --disableCount_ > 0 || !missedEvents_) return;
    const bool layout = missedLayout_;
    missedEvents_ = missedLayout_ = false;
    if (layout) DataEvent(TDataEvent::deLayoutChange);
    DataEvent(TDataEvent::deDataSetChange);
}


// ---- open and close ----

void TDataSet::Open() {
    CheckNotNotifying();
    if (Active()) return;
    InternalOpen();  // raises with the dataset still closed
    const int n = StoredCount();
    pos_ = n > 0 ? 0 : -1;
    bof_ = true;
    eof_ = n == 0;
    modified_ = false;
    SetState(dsBrowse);
    DataEvent(TDataEvent::deLayoutChange);
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::Close() {
    CheckNotNotifying();
    if (!Active()) return;
    CheckCanChange();
    CloseDataSet();
}

void TDataSet::CloseDataSet() {
    if (!Active()) return;
    state_ = dsBrowse;  // drops any edit or insert without a word
    modified_ = false;
    InternalClose();
    pos_ = -1;
    bof_ = eof_ = true;
    SetState(dsInactive);
    DataEvent(TDataEvent::deLayoutChange);
    DataEvent(TDataEvent::deDataSetChange);
}

// ---- moving ----

int TDataSet::RecordCount() const {
    CheckActive();
    return StoredCount();
}

int TDataSet::RecNo() const {
    if (state_ == dsInactive || state_ == dsInsert || pos_ < 0) return 0;
    return pos_ + 1;
}

void TDataSet::First() {
    CheckScroll();
    const int n = StoredCount();
    bof_ = true;
    eof_ = n == 0;
    ScrollTo(n > 0 ? 0 : -1);
}

void TDataSet::Last() {
    CheckScroll();
    const int n = StoredCount();
    eof_ = true;
    bof_ = n == 0;
    ScrollTo(n - 1);
}

void TDataSet::Next() {
    // MoveBy(1) without its clamping: the step of every scan.
    CheckScroll();
    const int n = StoredCount();
    if (n == 0) {
        bof_ = eof_ = true;
        return;
    }
    bof_ = false;
    if (pos_ + 1 < n) {
        eof_ = false;
        ScrollTo(pos_ + 1);
    } else {
        eof_ = true;
        ScrollTo(n - 1);
    }
}
void TDataSet::Prior() { MoveBy(-1); }

int TDataSet::MoveBy(int distance) {
    CheckScroll();
    const int n = StoredCount();
    if (n == 0) {
        bof_ = eof_ = true;
        return 0;
    }
    const long long target = static_cast<long long>(pos_) + distance;
    const int to = static_cast<int>(std::clamp<long long>(target, 0, n - 1));
    bof_ = distance < 0 && target < 0;
    eof_ = distance > 0 && target > n - 1;
    const int moved = to - pos_;
    ScrollTo(to);
    return moved;
}

void TDataSet::SetRecNo(int recNo) {
    CheckScroll();
    const int n = StoredCount();
    if (n == 0) return;
    bof_ = eof_ = false;
    ScrollTo(std::clamp(recNo, 1, n) - 1);
}

void TDataSet::Resync(int preferredPos) {
    const int n = StoredCount();
    pos_ = n == 0 ? -1 : std::clamp(preferredPos, 0, n - 1);
    bof_ = pos_ <= 0;
    eof_ = n == 0;
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::RowRestored(int pos) {
    pos_ = pos;
    bof_ = pos_ == 0;
    eof_ = false;
    DataEvent(TDataEvent::deRowsInserted, {nullptr, pos, 1});
}

void TDataSet::RowReplaced(int pos) {
    bof_ = pos == 0;
    eof_ = false;
    DataEvent(TDataEvent::deRowChanged, {nullptr, pos, 0});
    ScrollTo(pos);
}

void TDataSet::RowRemoved(int pos) {
    const int n = StoredCount();
    pos_ = n == 0 ? -1 : std::min(pos, n - 1);
    bof_ = n == 0;
    eof_ = n == 0;
    DataEvent(TDataEvent::deRowsRemoved, {nullptr, pos, 1});
}

// ---- editing ----

void TDataSet::SizeRecord(std::size_t ncols) {
    // Made apart and swapped in: the two arrays always have the same size,
    // which the callers check on the values alone.
    std::vector<std::int32_t> values(ncols);
    std::vector<std::uint8_t> nulls(ncols);
    bufValues_.swap(values);
    bufNulls_.swap(nulls);
}

// Inlined into Append, Insert and Edit, each of which passes its own state.
[[gnu::always_inline]] inline void TDataSet::BeginRecord(TDataSetState state, int insertPos) {
    const std::size_t ncols = db_p::Fields::List(Fields).size();
    // Sized (once for the fields of an open dataset), then every cell
    // written below: no fill pass before the real values.
    if (bufValues_.size() != ncols) SizeRecord(ncols);
    if (state == dsEdit) {
        StoredRecord(pos_, bufValues_.data(), bufNulls_.data());
    } else {
        for (std::size_t c = 0; c < ncols; ++c) {
            bufValues_[c] = 0;
            bufNulls_[c] = 1;
        }
        posBeforeInsert_ = pos_;
        insertPos_ = insertPos;
    }
    modified_ = false;
    if (state == dsInsert) {
        // The new row shows first, then the state that marks it.
        state_ = state;
        DataEvent(TDataEvent::deRowsInserted, {nullptr, insertPos, 1});
        DataEvent(TDataEvent::deUpdateState);
    } else {
        SetState(state);
    }
}

void TDataSet::Append() {
    CheckNotNotifying();
    CheckActive();
    CheckCanModify();
    CheckMayChange();
    if (Editing()) CheckBrowseMode();
    // Position flags first: the controls read them when told of the new row.
    bof_ = false;
    eof_ = true;
    BeginRecord(dsInsert, StoredCount());
}

void TDataSet::Insert() {
    CheckNotNotifying();
    CheckActive();
    CheckCanModify();
    CheckMayChange();
    CheckBrowseMode();
    bof_ = eof_ = false;  // before the controls are told of the new row
    BeginRecord(dsInsert, pos_ < 0 ? 0 : pos_);
}

void TDataSet::Edit() {
    CheckNotNotifying();
    CheckActive();
    if (Editing()) return;
    CheckCanModify();
    CheckMayChange();
    // A current row means rows: only without one is the table asked.
    if (pos_ < 0 && StoredCount() == 0) {
        Insert();
        return;
    }
    BeginRecord(dsEdit, -1);
}

void TDataSet::SetEditingLink(TDataLink* link) {
    if (editingLink_ && editingLink_ != link) db_p::DataLink::Forget(*editingLink_);
    editingLink_ = link;
}

void TDataSet::UpdateRecord() {
    CheckEditing();
    // The commit that the one control with an editor open registered when
    // it opened (not every control: the others have no text of their own).
    // It may write fields, but nothing that changes the dataset, as a control told of an event.
    if (editingLink_) {
        const TNesting depth(notifying_);
        db_p::DataLink::Commit(*editingLink_);
    }
}

void TDataSet::Post() {
    CheckNotNotifying();
    CheckActive();
    CheckEditing();
    if (editingLink_) UpdateRecord();  // the open editor's commit: may write its text, or raise for bad text
    PostRecord();
}

// Inlined into Post and the calls that end an edit before they go on.
[[gnu::always_inline]] inline void TDataSet::PostRecord() {
    CheckMayChange();
    const std::vector<TField*>& fields = db_p::Fields::List(Fields);
    for (std::size_t c = 0; c < fields.size(); ++c)
        if (bufNulls_[c] && fields[c]->Required()) RaiseRequired(*fields[c]);
    if (state_ == dsInsert) {
        StoredInsert(insertPos_, bufValues_.data(), bufNulls_.data());
        pos_ = insertPos_;
    } else if (modified_) {
        StoredModify(pos_, bufValues_.data(), bufNulls_.data());
    }
    const bool changed = state_ == dsInsert || modified_;
    modified_ = false;
    state_ = dsBrowse;
    // One event for the new state and the row it left changed; a posted
    // insert stays where it showed: the same display row, stored now.
    DataEvent(TDataEvent::deUpdateState, {nullptr, changed ? pos_ : -1, 0});
}

void TDataSet::Cancel() {
    CheckNotNotifying();
    if (!Editing()) return;
    modified_ = false;
    if (state_ == dsInsert) {
        // The row goes first, then the state: the controls never see a browse
        // state with the unstored row still among the rows.
        const int n = StoredCount();
        pos_ = n == 0 ? -1 : std::clamp(posBeforeInsert_ < 0 ? 0 : posBeforeInsert_, 0, n - 1);
        eof_ = n == 0;
        bof_ = n == 0;
        state_ = dsBrowse;
        DataEvent(TDataEvent::deRowsRemoved, {nullptr, insertPos_, 1});
        DataEvent(TDataEvent::deUpdateState);
    } else {
        state_ = dsBrowse;
        DataEvent(TDataEvent::deUpdateState, {nullptr, pos_, 0});  // the row shows its stored values again
    }
}

void TDataSet::CheckBrowseMode() {
    CheckNotNotifying();
    CheckActive();
    if (!Editing()) return;
    UpdateRecord();
    if (modified_) PostRecord(); else Cancel();
}

void TDataSet::Delete() {
    CheckNotNotifying();
    CheckActive();
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    CheckCanModify();
    CheckMayChange();
    if (pos_ < 0 && StoredCount() == 0) RaiseEmpty();  // as in Edit
    if (state_ == dsEdit) Cancel();
    const int removed = pos_;
    StoredDelete(pos_);
    const int n = StoredCount();
    pos_ = n == 0 ? -1 : std::min(pos_, n - 1);
    bof_ = n == 0;
    eof_ = n == 0;
    DataEvent(TDataEvent::deRowsRemoved, {nullptr, removed, 1});
    RowDeleted();
}

void TDataSet::Refresh() {
    CheckNotNotifying();
    CheckActive();
    CheckBrowseMode();
    Resync(pos_);
}

// ---- field access ----

Variant TDataSet::GetFieldValue(int col) const {
    CheckActive();
    if (Editing()) {
        const auto c = static_cast<std::size_t>(col);
        return bufNulls_[c] ? Variant() : Variant(bufValues_[c]);
    }
    if (pos_ < 0) return Variant();
    return StoredValue(pos_, col);
}

std::int32_t TDataSet::GetStoredFieldInteger(int col) const {
    CheckActive();
    if (pos_ < 0) return 0;
    bool isNull = false;
    const std::int32_t v = StoredInteger(pos_, col, isNull);
    return isNull ? 0 : v;
}

void TDataSet::StoredRecord(int pos, std::int32_t* values, std::uint8_t* nulls) const {
    for (int c = 0; c < Fields.Count(); ++c) {
        bool isNull = false;
        values[c] = StoredInteger(pos, c, isNull);
        nulls[c] = isNull ? 1 : 0;
    }
}

std::int32_t TDataSet::StoredInteger(int pos, int col, bool& isNull) const {
    const Variant v = StoredValue(pos, col);
    isNull = v.IsNull();
    return isNull ? 0 : v.AsInteger();
}

Variant TDataSet::GetFieldOldValue(int col) const {
    CheckActive();
    if (pos_ < 0 || state_ == dsInsert) return Variant();
    return StoredOldValue(pos_, col);
}

std::optional<std::int32_t> TDataSet::StoredOldInteger(int pos, int col) const {
    const Variant v = StoredOldValue(pos, col);
    if (v.IsNull()) return std::nullopt;
    return v.AsInteger();
}

Variant TDataSet::GetFieldNewValue(int col) const {
    CheckActive();
    if (Editing()) return GetFieldValue(col);
    if (pos_ < 0) return Variant();
    return StoredNewValue(pos_, col);
}

void TDataSet::SetFieldValue(int col, const Variant& value) {
    if (value.IsNull()) {
        CheckActive();
        CheckEditing();
        bufNulls_[static_cast<std::size_t>(col)] = 1;
        bufValues_[static_cast<std::size_t>(col)] = 0;
        modified_ = true;
        DataEvent(TDataEvent::deFieldChange, {db_p::Fields::List(Fields)[static_cast<std::size_t>(col)]});
        return;
    }
    SetFieldInteger(col, value.AsInteger());
}

void TDataSet::RaiseCannotWrite() const {
    CheckActive();  // closed is the first thing to say
    RaiseNotEditing();
}

void TDataSet::NotifyFieldChange(int col) {
    NotifyDataSources(TDataEvent::deFieldChange, {db_p::Fields::List(Fields)[static_cast<std::size_t>(col)]});
}

// ---- what controls show ----

TUpdateStatus TDataSet::UpdateStatus() const {
    CheckActive();
    if (state_ == dsInsert) return usInserted;
    if (pos_ < 0) return usUnmodified;
    return StoredStatus(pos_);
}

int TDataSet::StoredRowForDisplay(int row, bool& isBuffer) const {
    isBuffer = false;
    if (state_ == dsInsert) {
        if (row == insertPos_) {
            isBuffer = true;
            return -1;
        }
        if (row > insertPos_) return row - 1;
    } else if (state_ == dsEdit && row == pos_) {
        isBuffer = true;
    }
    return row;
}

Variant TDataSet::DisplayValue(int row, int col) const {
    CheckActive();
    if (row < 0 || row >= DisplayRecordCount() || col < 0 || col >= Fields.Count())
        throw Exception(db_messages::kOutOfRange);
    bool isBuffer = false;
    const int stored = StoredRowForDisplay(row, isBuffer);
    if (isBuffer) {
        const auto c = static_cast<std::size_t>(col);
        return bufNulls_[c] ? Variant() : Variant(bufValues_[c]);
    }
    return StoredValue(stored, col);
}

TUpdateStatus TDataSet::DisplayStatus(int row) const {
    CheckActive();
    if (row < 0 || row >= DisplayRecordCount()) throw Exception(db_messages::kOutOfRange);
    bool isBuffer = false;
    const int stored = StoredRowForDisplay(row, isBuffer);
    if (isBuffer && state_ == dsInsert) return usInserted;
    return StoredStatus(stored);
}

TApplyStatus TDataSet::DisplayApplyStatus(int row, std::string* message) const {
    CheckActive();
    if (row < 0 || row >= DisplayRecordCount()) throw Exception(db_messages::kOutOfRange);
    bool isBuffer = false;
    const int stored = StoredRowForDisplay(row, isBuffer);
    if (isBuffer && state_ == dsInsert) return asPending;
    return StoredApplyStatus(stored, message);
}

void TDataSet::SetDisplayActiveRecord(int row) {
    CheckNotNotifying();
    CheckActive();
    if (row == DisplayActiveRecord()) return;  // an edit or insert in progress goes on
    // Ending an insert may remove its row, which shifts the rows below it up.
    int target = row;
    if (state_ == dsInsert) {
        const int at = insertPos_;
        UpdateRecord();
        if (modified_) {
            PostRecord();
        } else {
            Cancel();
            if (target > at) --target;
        }
    } else {
        CheckBrowseMode();
    }
    const int n = StoredCount();
    if (n == 0) return;
    bof_ = eof_ = false;
    ScrollTo(std::clamp(target, 0, n - 1));
}
