// TDataSet: cursor, states, record buffer and notifications.
#include "db/DataSet.h"

#include <algorithm>
#include <functional>
#include <new>
#include <type_traits>

#include "db/DataSource.h"
#include "rtl/Exception.h"
#include "Messages.h"
#include "Nesting.h"

// The dataset's own state but for the few scalars its header's inline calls
// and every move read: here, where nothing else in the layer sees it.
struct TDataSet::TPrivate {
    // The record being edited or inserted; both arrays have one cell per field.
    std::vector<std::int32_t> values;
    std::vector<std::uint8_t> nulls;
    int insertPos = -1;  // where a row being inserted will go
    int posBeforeInsert = -1;
    std::vector<TField*> dynamicFields;  // owned; also listed in Fields
    std::vector<TDataSource*> dataSources;
    TDataLink* editingLink = nullptr;  // not owned; it lets go of us as we of it
    bool missedEvents = false;         // something happened while the controls were disabled
    bool missedLayout = false;         // ... among it a change of the fields
};

// Made in place by the constructor, destroyed by the destructor; never
// copied with the bytes it sits in.
static_assert(!std::is_copy_constructible_v<TDataSet> && !std::is_copy_assignable_v<TDataSet> &&
              !std::is_move_constructible_v<TDataSet>);
// The storage holds this one object from construction to destruction and is
// never reused for another. (No std::launder: to GCC it is a barrier that
// makes every hot call keep the address in a register across its calls,
// which costs every edit instructions; see bench/README.md.)
inline TDataSet::TPrivate& TDataSet::d() { return *reinterpret_cast<TPrivate*>(private_); }
inline const TDataSet::TPrivate& TDataSet::d() const { return *reinterpret_cast<const TPrivate*>(private_); }

void TDataSet::ForgetLink(TDataLink& link) {
    link.editingIn_ = nullptr;
    link.commit_ = nullptr;
}

void TFields::RaiseOutOfBounds(int index) {
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner) {
    static_assert(sizeof(TPrivate) <= kPrivateBytes && alignof(TPrivate) <= alignof(std::max_align_t));
    new (private_) TPrivate();
}

TDataSet::~TDataSet() {
    if (d().editingLink) ForgetLink(*d().editingLink);
    // Concrete datasets close in their own destructors; here only links go.
    // No copies of the lists: a destructor allocates nothing, as it may run
    // while an exception for memory that ran out unwinds.
    while (!d().dataSources.empty()) d().dataSources.back()->SetDataSet(nullptr);  // takes it off the list
    DestroyDynamicFields();
    auto& attached = Fields.list_;
    while (!attached.empty()) DetachField(attached.back());
    d().~TPrivate();
}

// ---- fields ----

void TDataSet::AttachField(TField* field) {
    Fields.list_.push_back(field);
    field->index_ = static_cast<int>(Fields.list_.size()) - 1;
    field->dataSet_ = this;
    FreeNotification(field);
}

void TDataSet::DetachField(TField* field) {
    // Fields go newest first, so this is O(1) for the last one: only the
    // fields after it move.
    auto& list = Fields.list_;
    const auto at = static_cast<std::size_t>(field->index_);
    if (at < list.size() && list[at] == field) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
        for (std::size_t i = at; i < list.size(); ++i) list[i]->index_ = static_cast<int>(i);
    }
    field->index_ = -1;
    for (std::size_t i = d().dynamicFields.size(); i-- > 0;)
        if (d().dynamicFields[i] == field) {
            d().dynamicFields.erase(d().dynamicFields.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    field->dataSet_ = nullptr;
    RemoveFreeNotification(field);
}

bool TDataSet::HasPersistentFields() const { return Fields.list_.size() > d().dynamicFields.size(); }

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
    auto& list = Fields.list_;
    list.reserve(list.size() - d().dynamicFields.size() + columns.size());
    ReserveFreeNotifications(columns.size());
    return made;
}

void TDataSet::SetDynamicFields(TNewFields&& fields) noexcept {
    DestroyDynamicFields();
    d().dynamicFields.swap(fields.fields_);  // its room, reserved in full
    for (TField* f : d().dynamicFields) AttachField(f);
}

void TDataSet::DestroyDynamicFields() noexcept {
    std::vector<TField*> owned;
    owned.swap(d().dynamicFields);
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        DetachField(*it);
        Release(*it);  // ours: made by MakeDynamicFields
    }
}

TField* TDataSet::FindField(const std::string& name) const {
    for (TField* f : Fields.list_)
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
    if (f && f->dataSet_ == this) {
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
    if (std::find(d().dataSources.begin(), d().dataSources.end(), source) != d().dataSources.end()) return;
    d().dataSources.push_back(source);
    if (source->HasLinks()) ++linkedSources_;
}

void TDataSet::RemoveDataSource(TDataSource* source) {
    const auto it = std::find(d().dataSources.begin(), d().dataSources.end(), source);
    if (it == d().dataSources.end()) return;
    d().dataSources.erase(it);
    if (source->HasLinks()) --linkedSources_;
}

void TDataSet::NotifyDataSources(TDataEvent event, TDataEventInfo info) {
    if (disableCount_ > 0) {
        d().missedEvents = true;
        d().missedLayout = d().missedLayout || event == TDataEvent::deLayoutChange;
        return;
    }
    const TNesting depth(notifying_);
    // By index, not by iterator: a control may detach while it handles the
    // event (the source then leaves the list); none is told twice.
    for (std::size_t i = 0; i < d().dataSources.size(); ++i) {
        TDataSource* s = d().dataSources[i];
        s->DataEvent(event, info);
        if (i < d().dataSources.size() && d().dataSources[i] != s) --i;
    }
}

void TDataSet::EnableControls() {
    if (disableCount_ == 0 || --disableCount_ > 0 || !d().missedEvents) return;
    const bool layout = d().missedLayout;
    d().missedEvents = d().missedLayout = false;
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

inline void TDataSet::ScrollTo(int pos) {
    const bool moved = pos != pos_;
    pos_ = pos;
    if (moved) DataEvent(TDataEvent::deDataSetScroll);
}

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
    d().values.swap(values);
    d().nulls.swap(nulls);
}

// Inlined into Append, Insert and Edit, each of which passes its own state.
[[gnu::always_inline]] inline void TDataSet::BeginRecord(TDataSetState state, int insertPos) {
    const std::size_t ncols = Fields.list_.size();
    // Sized (once for the fields of an open dataset), then every cell
    // written below: no fill pass before the real values.
    if (d().values.size() != ncols) SizeRecord(ncols);
    if (state == dsEdit) {
        StoredRecord(pos_, d().values.data(), d().nulls.data());
    } else {
        for (std::size_t c = 0; c < ncols; ++c) {
            d().values[c] = 0;
            d().nulls[c] = 1;
        }
        d().posBeforeInsert = pos_;
        d().insertPos = insertPos;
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
    if (d().editingLink && d().editingLink != link) ForgetLink(*d().editingLink);
    d().editingLink = link;
}

void TDataSet::ClearEditingLink(const TDataLink* link) {
    if (d().editingLink == link) d().editingLink = nullptr;
}

void TDataSet::UpdateRecord() {
    CheckEditing();
    // The commit that the one control with an editor open registered when
    // it opened (not every control: the others have no text of their own).
    // It may write fields, but nothing that changes the dataset, as a control told of an event.
    if (d().editingLink) {
        const TNesting depth(notifying_);
        // From a copy: the commit may end the editing, which drops the link's own.
        if (const std::function<void()> commit = d().editingLink->commit_) commit();
    }
}

void TDataSet::Post() {
    CheckNotNotifying();
    CheckActive();
    CheckEditing();
    if (d().editingLink) UpdateRecord();  // the open editor's commit: may write its text, or raise for bad text
    PostRecord();
}

// Inlined into Post and the calls that end an edit before they go on.
[[gnu::always_inline]] inline void TDataSet::PostRecord() {
    CheckMayChange();
    const std::vector<TField*>& fields = Fields.list_;
    for (std::size_t c = 0; c < fields.size(); ++c)
        if (d().nulls[c] && fields[c]->Required()) RaiseRequired(*fields[c]);
    if (state_ == dsInsert) {
        StoredInsert(d().insertPos, d().values.data(), d().nulls.data());
        pos_ = d().insertPos;
    } else if (modified_) {
        StoredModify(pos_, d().values.data(), d().nulls.data());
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
        pos_ = n == 0 ? -1 : std::clamp(d().posBeforeInsert < 0 ? 0 : d().posBeforeInsert, 0, n - 1);
        eof_ = n == 0;
        bof_ = n == 0;
        state_ = dsBrowse;
        DataEvent(TDataEvent::deRowsRemoved, {nullptr, d().insertPos, 1});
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

// Inline as far as the record buffer; TField's integer calls are defined
// here so that they are this and no more.
inline std::int32_t TDataSet::GetFieldInteger(int col) const {
    if (Editing()) {  // so active
        const auto c = static_cast<std::size_t>(col);
        return d().nulls[c] ? 0 : d().values[c];
    }
    return GetStoredFieldInteger(col);
}

inline void TDataSet::SetFieldInteger(int col, std::int32_t value) {
    if (!Editing()) RaiseCannotWrite();
    const auto c = static_cast<std::size_t>(col);
    d().values[c] = value;
    d().nulls[c] = 0;
    modified_ = true;
    // DataEvent(deFieldChange) with the field, which is looked up only for a listener.
    ++eventCount_;
    if (linkedSources_ > 0) NotifyFieldChange(col);
}

std::int32_t TField::AsInteger() const {
    CheckIndex();
    return dataSet_->GetFieldInteger(index_);
}

void TField::SetAsInteger(std::int32_t value) {
    CheckIndex();
    dataSet_->SetFieldInteger(index_, value);
}

Variant TDataSet::GetFieldValue(int col) const {
    CheckActive();
    if (Editing()) {
        const auto c = static_cast<std::size_t>(col);
        return d().nulls[c] ? Variant() : Variant(d().values[c]);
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
        d().nulls[static_cast<std::size_t>(col)] = 1;
        d().values[static_cast<std::size_t>(col)] = 0;
        modified_ = true;
        DataEvent(TDataEvent::deFieldChange, {Fields.list_[static_cast<std::size_t>(col)]});
        return;
    }
    SetFieldInteger(col, value.AsInteger());
}

void TDataSet::RaiseCannotWrite() const {
    CheckActive();  // closed is the first thing to say
    RaiseNotEditing();
}

void TDataSet::NotifyFieldChange(int col) {
    NotifyDataSources(TDataEvent::deFieldChange, {Fields.list_[static_cast<std::size_t>(col)]});
}

// ---- what controls show ----

TUpdateStatus TDataSet::UpdateStatus() const {
    CheckActive();
    if (state_ == dsInsert) return usInserted;
    if (pos_ < 0) return usUnmodified;
    return StoredStatus(pos_);
}

int TDataSet::DisplayActiveRecord() const {
    if (!Active()) return -1;
    return state_ == dsInsert ? d().insertPos : pos_;
}

int TDataSet::StoredRowForDisplay(int row, bool& isBuffer) const {
    isBuffer = false;
    if (state_ == dsInsert) {
        if (row == d().insertPos) {
            isBuffer = true;
            return -1;
        }
        if (row > d().insertPos) return row - 1;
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
        return d().nulls[c] ? Variant() : Variant(d().values[c]);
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
        const int at = d().insertPos;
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
