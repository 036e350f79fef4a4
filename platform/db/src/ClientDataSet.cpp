// TCustomClientDataSet: a dataset kept by the engine, filled from a data
// packet or through a provider, with its change log applied or rolled back.
#include "db/ClientDataSet.h"

#include <algorithm>
#include <exception>
#include <new>
#include <vector>

#include "Engine.h"
#include "Journal.h"
#include "db/DataSetProvider.h"
#include "Delta.h"
#include "rtl/Exception.h"
#include "Messages.h"

// Owns one engine table; destroys it with the engine that made it.
struct TCustomClientDataSet::TableHandle {
    TableHandle(const dse_api& a, dse_table* t) : api(a), table(t) {}
    // A copied handle would destroy the same table twice, so ownership moves only through the
    // unique_ptr that holds the handle.
    TableHandle(const TableHandle&) = delete;
    TableHandle& operator=(const TableHandle&) = delete;
    ~TableHandle() { api.table_destroy(table); }
    const dse_api& api;
    dse_table* table;
};

namespace {

// Gives each column's name with its required flag, in table order. The names are copied into
// strings, so the list stays usable whatever becomes of the table.
std::vector<std::pair<std::string, bool>> ColumnsOf(const dse_api& api, dse_table* table) {
    std::vector<std::pair<std::string, bool>> cols;
    const std::uint32_t n = api.column_count(table);
    for (std::uint32_t i = 0; i < n; ++i) {
        dse_column c{};
        db_engine::Check(api, api.column_info(table, i, &c));
        cols.emplace_back(c.name, (c.flags & DSE_COLUMN_REQUIRED) != 0);
    }
    return cols;
}
}  // namespace

// The undo list and the redo list, and room for the one record a step reads
// from the table (so a step allocates nothing once the lists have grown).
struct TCustomClientDataSet::Journal {
    db_journal::TStepList undo;
    db_journal::TStepList redo;
    // What an apply is about to make of the undo list (PlanJournalOf): keep
    // it, drop the steps at `drop`, or put `planned` in its place.
    enum class TPlan : std::uint8_t { Keep, Drop, Replace } plan = TPlan::Keep;
    std::vector<std::uint32_t> drop;
    db_journal::TStepList planned;
    std::vector<std::int32_t> values, stepValues;  // a row read from the table; a step's record
    std::vector<std::uint8_t> nulls, stepNulls;
    // The row the record being edited was read from: its position (-1 for
    // none), id, change and cells from before, for the Post that writes it.
    struct EditRow {
        int pos = -1;
        std::uint32_t id = 0;
        std::uint8_t was = DSE_UNCHANGED;
        std::uint8_t null = 1;  // the first cell's, and its value
        std::int32_t value = 0;
        // Every cell of a table of several columns (their first too).
        std::vector<std::int32_t> values;
        std::vector<std::uint8_t> nulls;
        bool wide = false;  // more than one column: values and nulls are kept
        [[gnu::noinline]] void KeepMore(const std::int32_t* v, const std::uint8_t* n) {
            std::copy(v, v + values.size(), values.begin());
            std::copy(n, n + nulls.size(), nulls.begin());
        }
    } edit;
    // What the engine gives a deletion: its entry and the row's change.
    std::uint32_t entry = 0;
    std::uint8_t was = DSE_UNCHANGED;
    void Reset(std::size_t columns) {
        undo.Reset(columns);
        redo.Reset(columns);
        values.resize(columns);
        nulls.resize(columns);
        stepValues.resize(columns);
        stepNulls.resize(columns);
        edit.pos = -1;
        edit.values.resize(columns);
        edit.nulls.resize(columns);
        edit.wide = columns > 1;
    }
    // Room for records of `columns` cells: a Reset for them then allocates
    // nothing. Raises std::bad_alloc, with the steps as they were.
    void Reserve(std::size_t columns) {
        values.reserve(columns);
        nulls.reserve(columns);
        stepValues.reserve(columns);
        stepNulls.reserve(columns);
        edit.values.reserve(columns);
        edit.nulls.reserve(columns);
    }
};

TCustomClientDataSet::TCustomClientDataSet(TComponent* AOwner) : TDataSet(AOwner), journal_(std::make_unique<Journal>()) {}

const std::string& TCustomClientDataSet::EngineLoadError() { return db_engine::LoadError(); }

std::size_t TCustomClientDataSet::JournalBytes() const {
    return journal_->undo.BytesReserved() + journal_->redo.BytesReserved() + journal_->planned.BytesReserved();
}

dse_table* TCustomClientDataSet::EngineTable() const { return table_->table; }

// Closes here because the base destructor would no longer reach this class's InternalClose:
// virtual calls made there stop at the base.
TCustomClientDataSet::~TCustomClientDataSet() { CloseDataSet(); }

void TCustomClientDataSet::Subscribe(TComponent* Subscriber, TPendingEvent Event) {
    auto event = std::make_shared<const TPendingEvent>(std::move(Event));
    for (auto& s : subscribers_)
        if (s.who == Subscriber) {
            s.event = std::move(event);  // an event of it running now keeps its own copy
            return;
        }
    subscribers_.push_back(TSubscription{Subscriber, ++subscriptions_, std::move(event)});
    FreeNotification(Subscriber);
}

// Its free notification stays: it may have asked for it on its own account.
void TCustomClientDataSet::Unsubscribe(TComponent* Subscriber) {
    std::erase_if(subscribers_, [&](const TSubscription& s) { return s.who == Subscriber; });
}

void TCustomClientDataSet::Notification(TComponent* AComponent, TOperation Operation) {
    TDataSet::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove) Unsubscribe(AComponent);
}

void TCustomClientDataSet::Tell(TPendingChange what, const std::string& message) {
    if (subscribers_.empty()) return;
    const TRefusal telling(*this, "Cannot change a dataset while it tells what became of its changes",
                           "Cannot destroy a dataset while it tells what became of its changes");
    const TPendingNotice notice{what, message};
    // An event may subscribe, replace, unsubscribe or free any subscriber,
    // its own included. The list stays in the order of the subscriptions'
    // serials, so the next one to tell is the first after the last told, up
    // to the newest there was before telling; a subscription made meanwhile
    // has a later serial (even at a freed one's address) and waits for the
    // next notice. The event runs from a copy of its pointer, so replacing
    // or forgetting its subscriber leaves the running closure alive.
    const std::uint64_t newest = subscriptions_;
    std::uint64_t told = 0;
    for (;;) {
        const auto next = std::upper_bound(subscribers_.begin(), subscribers_.end(), told,
                                           [](std::uint64_t t, const TSubscription& s) { return t < s.serial; });
        if (next == subscribers_.end() || next->serial > newest) return;
        told = next->serial;
        const std::shared_ptr<const TPendingEvent> event = next->event;
        if (*event) (*event)(this, notice);
    }
}

int TCustomClientDataSet::LastApplyStillPending() const { return static_cast<int>(MarksNow()); }

std::uint32_t TCustomClientDataSet::MarksNow() const { return marked_ && table_ ? api_->mark_count(table_->table) : 0; }

void TCustomClientDataSet::TellIfMarksWent(std::uint32_t before) {
    if (before > 0 && !quietEdits_ && MarksNow() < before) Tell(TPendingChange::pcChanged);
}

void TCustomClientDataSet::SetProviderName(const std::string& name) {
    if (Active()) throw Exception(db_messages::kOpen);
    providerName_ = name;
}

TDataSetProvider* TCustomClientDataSet::FindProvider() const {
    if (providerName_.empty()) throw Exception("Missing data provider or data packet");
    // The provider is looked up by name among the components of this dataset's owner. Without an
    // owner, with no such name, or with a component of another type, the cast result is null and
    // the same "not found" message is raised.
    TComponent* c = Owner() ? Owner()->FindComponent(providerName_) : nullptr;
    auto* provider = dynamic_cast<TDataSetProvider*>(c);
    if (!provider) throw Exception("Provider " + QuotedText(providerName_) + " not found");
    return provider;
}

Variant TCustomClientDataSet::FetchFromProvider() const { return FindProvider()->Data(); }

void TCustomClientDataSet::CreateDataSet() {
    CheckCanChange();
    if (!HasPersistentFields()) throw Exception("Cannot create a dataset without fields");
    const dse_api& api = db_engine::Load();
    std::vector<std::string> names;
    std::vector<dse_column> cols;
    names.reserve(static_cast<std::size_t>(Fields.Count()));
    for (int i = 0; i < Fields.Count(); ++i) names.push_back(Fields[i]->FieldName());
    for (int i = 0; i < Fields.Count(); ++i)
        cols.push_back(dse_column{names[static_cast<std::size_t>(i)].c_str(), DSE_TYPE_INT32,
                                  Fields[i]->Required() ? DSE_COLUMN_REQUIRED : 0u});
    journal_->Reserve(cols.size());  // what Open's reset of the journal needs
    // The handle first: the table is owned from the moment it exists.
    auto handle = std::make_unique<TableHandle>(api, nullptr);
    const dse_status s = api.table_create(cols.data(), static_cast<std::uint32_t>(cols.size()), &handle->table);
    if (s == DSE_BAD_ARGUMENT) throw Exception("Invalid field definitions: field names must be non-empty and unique");
    db_engine::Check(api, s);
    Close();
    api_ = &api;
    table_ = std::move(handle);
    Open();
}

Variant TCustomClientDataSet::Data() const {
    CheckActive();
    // A delta is open without a table of its own, since its rows come from the source's log, so
    // there is nothing to encode.
    if (!table_) throw Exception("A delta has no data packet");
    std::size_t size = 0;
    // The first call offers no buffer and only learns the size, so DSE_OUT_OF_RANGE is the
    // expected answer. DSE_OK would mean a packet of no bytes and is reported as an internal
    // error.
    const dse_status s = api_->encode_into(table_->table, nullptr, 0, &size);
    if (s != DSE_OUT_OF_RANGE) db_engine::Check(*api_, s == DSE_OK ? DSE_INTERNAL : s);  // a packet is never empty
    // A buffer still held by a variant stays as it is; one far larger than
    // this packet is not worth keeping.
    if (!packetBuffer_ || packetBuffer_.use_count() != 1 || packetBuffer_->capacity() / 2 > size)
        packetBuffer_ = std::make_shared<std::vector<std::uint8_t>>();
    // The buffer is reused while only this dataset holds it and half its capacity is no more than
    // the packet. With a capacity of 1000 bytes, a packet of 500 reuses it, while one of 400 gets
    // a new buffer.
    packetBuffer_->resize(size);
    db_engine::Check(*api_, api_->encode_into(table_->table, packetBuffer_->data(), size, &size));
    // The variant shares the buffer instead of copying it. While such a variant lives, the use
    // count is above one, which makes the next call leave these bytes alone and take a new buffer.
    return Variant::FromSharedPacket(std::shared_ptr<const std::vector<std::uint8_t>>(packetBuffer_));
}

TCustomClientDataSet::Decoded TCustomClientDataSet::Decode(const Variant& packet) const {
    if (!packet.IsPacket()) throw Exception("Invalid data packet: not a data packet");
    const dse_api& api = db_engine::Load();
    const auto& bytes = packet.AsPacket();
    Decoded d{&api, std::make_unique<TableHandle>(api, nullptr), {}};  // owns the table the moment it exists
    db_engine::Check(api, api.decode(bytes.data(), bytes.size(), &d.table->table));
    d.columns = ColumnsOf(api, d.table->table);
    if (HasPersistentFields()) {
        // Persistent fields must match the packet's columns one for one.
        if (d.columns.size() != static_cast<std::size_t>(Fields.Count()))
            throw Exception("Data packet does not match the dataset's fields");
        for (std::size_t i = 0; i < d.columns.size(); ++i)
            if (!SameText(d.columns[i].first, Fields[static_cast<int>(i)]->FieldName()))
                throw Exception("Field " + QuotedText(Fields[static_cast<int>(i)]->FieldName()) + " not found");
    }
    return d;
}

void TCustomClientDataSet::Load(const Variant& packet) {
    Decoded d = Decode(packet);
    TNewFields fields;
    if (!HasPersistentFields()) fields = MakeDynamicFields(d.columns);
    journal_->Reserve(HasPersistentFields() ? static_cast<std::size_t>(Fields.Count()) : d.columns.size());
    // Everything that could fail is done: from here on nothing does.
    CloseDataSet();
    api_ = d.api;
    table_ = std::move(d.table);
    ForgetApplyStatus();
    if (!HasPersistentFields()) SetDynamicFields(std::move(fields));
    ForgetJournal();
}

void TCustomClientDataSet::ForgetJournal() { journal_->Reset(static_cast<std::size_t>(Fields.Count())); }

void TCustomClientDataSet::ForgetApplyStatus() noexcept {
    applyMessages_.clear();
    marked_ = false;
    for (TApplyResult::Deletion& d : lastApply_.Deletions) d.stillPending_ = false;
}

void TCustomClientDataSet::DeletionUndone(std::uint32_t entry) noexcept {
    const auto at = std::lower_bound(deletionEntries_.begin(), deletionEntries_.end(), entry);
    if (at == deletionEntries_.end() || *at != entry) return;
    lastApply_.Deletions[static_cast<std::size_t>(at - deletionEntries_.begin())].stillPending_ = false;
}

void TCustomClientDataSet::SetData(const Variant& data) {
    CheckCanChange();
    if (data.IsNull()) {
        Close();
        Tell(TPendingChange::pcReplaced);
        return;
    }
    Load(data);
    Open();
    Tell(TPendingChange::pcReplaced);
}

void TCustomClientDataSet::InternalOpen() {
    if (!table_) {
        Load(FetchFromProvider());
    } else if (Fields.Count() == 0) {
        const std::vector<std::pair<std::string, bool>> columns = ColumnsOf(*api_, table_->table);
        journal_->Reserve(columns.size());
        CreateDynamicFields(columns);
    }
    ForgetJournal();  // sized for the fields now there
}

void TCustomClientDataSet::InternalClose() {
    table_.reset();
    packetBuffer_.reset();
    ForgetApplyStatus();
    DestroyDynamicFields();
    ForgetJournal();
}

int TCustomClientDataSet::StoredCount() const {
    return table_ ? static_cast<int>(api_->row_count(table_->table)) : 0;
}

Variant TCustomClientDataSet::StoredValue(int pos, int col) const {
    bool isNull = false;
    const std::int32_t v = StoredInteger(pos, col, isNull);
    return isNull ? Variant() : Variant(v);
}

std::int32_t TCustomClientDataSet::StoredInteger(int pos, int col, bool& isNull) const {
    std::int32_t v = 0;
    std::uint8_t n = 1;
    db_engine::Check(*api_, api_->get_value(table_->table, static_cast<std::uint32_t>(pos),
                                            static_cast<std::uint32_t>(col), &v, &n));
    isNull = n != 0;
    return v;
}

// Edit's read, in one call straight into the caller's arrays (the engine's
// flags are 1 for null too). The row's id, change and cells from before are
// kept for the Post that writes it (StoredModify).
void TCustomClientDataSet::StoredRecord(int pos, std::int32_t* values, std::uint8_t* nulls) const {
    Journal::EditRow& e = journal_->edit;
    db_engine::Check(*api_,
                     api_->read_row(table_->table, static_cast<std::uint32_t>(pos), values, nulls, &e.id, &e.was));
    e.value = values[0];
    e.null = nulls[0];
    if (e.wide) e.KeepMore(values, nulls);
    e.pos = pos;
}

Variant TCustomClientDataSet::StoredOldValue(int pos, int col) const {
    std::int32_t v = 0;
    std::uint8_t n = 1;
    db_engine::Check(*api_, api_->get_original(table_->table, static_cast<std::uint32_t>(pos),
                                               static_cast<std::uint32_t>(col), &v, &n));
    return n ? Variant() : Variant(v);
}

std::optional<std::int32_t> TCustomClientDataSet::StoredOldInteger(int pos, int col) const {
    std::int32_t v = 0;
    std::uint8_t n = 1;
    db_engine::Check(*api_, api_->get_original(table_->table, static_cast<std::uint32_t>(pos),
                                               static_cast<std::uint32_t>(col), &v, &n));
    if (n) return std::nullopt;
    return v;
}

TUpdateStatus TCustomClientDataSet::StoredStatus(int pos) const {
    dse_change c = DSE_UNCHANGED;
    db_engine::Check(*api_, api_->row_change(table_->table, static_cast<std::uint32_t>(pos), &c));
    return c == DSE_MODIFIED ? usModified : c == DSE_INSERTED ? usInserted : usUnmodified;
}

TApplyStatus TCustomClientDataSet::StoredApplyStatus(int pos, std::string* message) const {
    // Spares an engine call per row in the usual case, where no row carries a verdict. It must be
    // false whenever applyMessages_ is empty of the messages the marks refer to.
    if (!marked_) return asPending;
    std::uint32_t mark = 0;
    db_engine::Check(*api_, api_->row_mark(table_->table, static_cast<std::uint32_t>(pos), &mark));
    if (mark == kNotReached) return asNotReached;
    // Marks from kRefused upward carry a message index: kRefused + 2 stands for applyMessages_[2].
    // Apart from kNotReached, a smaller mark means no verdict. ApplyUpdates writes the marks by
    // the same rule.
    if (mark < kRefused) return asPending;
    if (message) *message = applyMessages_.at(mark - kRefused);
    return asRefused;
}

TApplyStatus TCustomClientDataSet::ApplyStatus() const {
    CheckActive();
    // A row being inserted is not stored yet, so the position would name some other row's verdict.
    // RecNo() is 1-based and 0 without a current row, hence the test before subtracting one.
    if (State() == dsInsert || RecNo() == 0) return asPending;
    return StoredApplyStatus(RecNo() - 1, nullptr);
}

std::string TCustomClientDataSet::ApplyError() const {
    CheckActive();
    std::string message;
    if (State() != dsInsert && RecNo() > 0) StoredApplyStatus(RecNo() - 1, &message);
    return message;
}

namespace {
using db_journal::TBefore;
using db_journal::TStepKind;

TBefore BeforeOf(dse_change c) {
    return c == DSE_MODIFIED ? TBefore::Modified : c == DSE_INSERTED ? TBefore::Inserted : TBefore::Unchanged;
}
}  // namespace

void TCustomClientDataSet::ReadRow(int pos, std::int32_t* values, std::uint8_t* nulls) const {
    std::uint32_t id = 0;
    std::uint8_t was = DSE_UNCHANGED;
    db_engine::Check(*api_, api_->read_row(table_->table, static_cast<std::uint32_t>(pos), values, nulls, &id, &was));
}

// Each change is made in the engine first, then recorded: a change that
// failed is no step. Room for the step is made before the change, so the
// record cannot fail after it.
[[gnu::always_inline]] inline void TCustomClientDataSet::RecordStep(int kind, int before, int pos, std::uint32_t entry,
                                                                    const std::int32_t* values,
                                                                    const std::uint8_t* nulls) {
    journal_->undo.Push({static_cast<TStepKind>(kind), static_cast<TBefore>(before), static_cast<std::uint32_t>(pos), entry},
                        values, nulls);
    if (!journal_->redo.Empty()) journal_->redo.Clear();
}

void TCustomClientDataSet::StoredInsert(int pos, const std::int32_t* values, const std::uint8_t* nulls) {
    Journal& j = *journal_;
    if (j.undo.Columns() != 1) {
        StoredInsertWide(pos, values, nulls);
        return;
    }
    const auto at = static_cast<std::uint32_t>(pos);
    j.undo.Reserve1();
    db_engine::Check(*api_, api_->insert_row(table_->table, at, dse_row{values, nulls}));
    j.undo.PushReserved(TStepKind::Insert, TBefore::Unchanged, at, 0, 0, 1);
    if (!j.redo.Empty()) j.redo.Clear();
}

void TCustomClientDataSet::StoredModify(int pos, const std::int32_t* values, const std::uint8_t* nulls) {
    Journal& j = *journal_;
    // The row Edit read, by the id it read it with: no position looked up,
    // and its cell and change from before are the step's.
    if (j.undo.Columns() != 1 || pos != j.edit.pos) {
        StoredModifyWide(pos, values, nulls);
        return;
    }
    const std::uint32_t marks = marked_ && !subscribers_.empty() ? MarksNow() : 0;
    j.undo.Reserve1();
    db_engine::Check(*api_, api_->modify_row_id(table_->table, j.edit.id, dse_row{values, nulls}));
    static_assert(static_cast<int>(TBefore::Modified) == DSE_MODIFIED &&
                  static_cast<int>(TBefore::Inserted) == DSE_INSERTED);
    j.undo.PushReserved(TStepKind::Edit, static_cast<TBefore>(j.edit.was), static_cast<std::uint32_t>(pos), 0,
                        j.edit.value, j.edit.null);
    j.edit.pos = -1;
    if (!j.redo.Empty()) j.redo.Clear();
    if (marks) TellIfMarksWent(marks);
}

// StoredInsert and StoredDelete of a table of several columns: the step's
// room made first, then the change, then the step.
void TCustomClientDataSet::StoredInsertWide(int pos, const std::int32_t* values, const std::uint8_t* nulls) {
    journal_->undo.Reserve();
    db_engine::Check(*api_, api_->insert_row(table_->table, static_cast<std::uint32_t>(pos), dse_row{values, nulls}));
    RecordStep(static_cast<int>(TStepKind::Insert), static_cast<int>(TBefore::Unchanged), pos, 0, nullptr, nullptr);
}

void TCustomClientDataSet::StoredDeleteWide(int pos) {
    Journal& j = *journal_;
    j.undo.Reserve();
    db_engine::Check(*api_, api_->delete_row_was(table_->table, static_cast<std::uint32_t>(pos), &j.entry, &j.was));
    RecordStep(static_cast<int>(TStepKind::Delete), j.was, pos, j.entry, nullptr, nullptr);
}

// StoredModify of a table of several columns, or of a row Edit did not
// read: the record from before through a buffer.
void TCustomClientDataSet::StoredModifyWide(int pos, const std::int32_t* values, const std::uint8_t* nulls) {
    Journal& j = *journal_;
    const std::uint32_t marks = marked_ && !subscribers_.empty() ? MarksNow() : 0;
    j.undo.Reserve();
    const auto at = static_cast<std::uint32_t>(pos);
    if (pos == j.edit.pos) {
        db_engine::Check(*api_, api_->modify_row_id(table_->table, j.edit.id, dse_row{values, nulls}));
        RecordStep(static_cast<int>(TStepKind::Edit), j.edit.was, pos, 0, j.edit.values.data(), j.edit.nulls.data());
        j.edit.pos = -1;
    } else {
        db_engine::Check(*api_, api_->modify_row_step(table_->table, at, dse_row{values, nulls}, j.values.data(),
                                                      j.nulls.data(), &j.was));
        RecordStep(static_cast<int>(TStepKind::Edit), j.was, pos, 0, j.values.data(), j.nulls.data());
    }
    if (marks) TellIfMarksWent(marks);
}

void TCustomClientDataSet::StoredDelete(int pos) {
    // One call: the engine knows which entry held the row's change (an
    // inserted row's too, which the journal may bring back) and what the
    // change was.
    Journal& j = *journal_;
    marksBeforeDelete_ = marked_ && !subscribers_.empty() ? MarksNow() : 0;
    static_assert(kNoDeletion == DSE_NO_ENTRY);
    if (j.undo.Columns() != 1) {
        StoredDeleteWide(pos);
        return;
    }
    const auto at = static_cast<std::uint32_t>(pos);
    j.undo.Reserve1();
    db_engine::Check(*api_, api_->delete_row_was(table_->table, at, &j.entry, &j.was));
    j.undo.PushReserved(TStepKind::Delete, static_cast<TBefore>(j.was), at, j.entry, 0, 1);
    if (!j.redo.Empty()) j.redo.Clear();
}

bool TCustomClientDataSet::CanUndo() const {
    if (!Active()) return false;
    return !journal_->undo.Empty() || (Editing() && Modified());
}

bool TCustomClientDataSet::CanRedo() const {
    if (!Active() || journal_->redo.Empty()) return false;
    return !(Editing() && Modified());
}

// A call that tells its own news: the edits it makes tell none.
namespace {
struct QuietEdits {
    bool& flag;
    bool was;
    explicit QuietEdits(bool& f) : flag(f), was(std::exchange(f, true)) {}
    QuietEdits(const QuietEdits&) = delete;
    QuietEdits& operator=(const QuietEdits&) = delete;
    ~QuietEdits() { flag = was; }
};
}  // namespace

bool TCustomClientDataSet::UndoLastChange() {
    bool done = false;
    {
        const QuietEdits quiet(quietEdits_);
        done = UndoStep();
    }
    if (done) Tell(TPendingChange::pcUndone);
    return done;
}

bool TCustomClientDataSet::RedoLastChange() {
    bool done = false;
    {
        const QuietEdits quiet(quietEdits_);
        done = RedoStep();
    }
    if (done) Tell(TPendingChange::pcRedone);
    return done;
}

bool TCustomClientDataSet::UndoStep() {
    CheckNotNotifying();
    CheckActive();
    CheckCanChange();
    if (ReadOnly()) throw Exception(db_messages::kReadOnly);
    if (Editing()) {
        const bool changed = Modified();
        Cancel();
        if (changed) return true;
    }
    Journal& j = *journal_;
    if (j.undo.Empty()) return false;
    const std::size_t last = j.undo.Size() - 1;
    const db_journal::TStep step = j.undo.Back();
    j.redo.Reserve();
    dse_table* t = table_->table;
    switch (step.Kind) {
        case TStepKind::Edit: {
            if (step.Before == TBefore::Unchanged) {
                // The redo's record: the row after.
                ReadRow(static_cast<int>(step.Pos), j.values.data(), j.nulls.data());
                db_engine::Check(*api_, api_->revert_row(t, step.Pos));
            } else {
                j.undo.Record(last, j.stepValues.data(), j.stepNulls.data());
                std::uint8_t was = DSE_UNCHANGED;
                db_engine::Check(*api_,
                                 api_->modify_row_step(t, step.Pos, dse_row{j.stepValues.data(), j.stepNulls.data()},
                                                       j.values.data(), j.nulls.data(), &was));
            }
            j.redo.Push(step, j.values.data(), j.nulls.data());
            j.undo.PopBack();
            RowReplaced(static_cast<int>(step.Pos));
            return true;
        }
        case TStepKind::Insert:
            ReadRow(static_cast<int>(step.Pos), j.values.data(), j.nulls.data());
            db_engine::Check(*api_, api_->revert_row(t, step.Pos));
            j.redo.Push(step, j.values.data(), j.nulls.data());
            j.undo.PopBack();
            RowRemoved(static_cast<int>(step.Pos));
            return true;
        case TStepKind::Delete: {
            std::uint32_t pos = 0;
            if (step.Before == TBefore::Unchanged)
                db_engine::Check(*api_, api_->revert_deletion_near(t, step.Entry, step.Pos, &pos));
            else db_engine::Check(*api_, api_->restore_deleted_near(t, step.Entry, step.Pos, &pos));
            j.redo.Push({step.Kind, step.Before, pos, 0}, nullptr, nullptr);
            j.undo.PopBack();
            DeletionUndone(step.Entry);
            RowRestored(static_cast<int>(pos));
            return true;
        }
    }
    return false;
}

bool TCustomClientDataSet::RedoStep() {
    CheckNotNotifying();
    CheckActive();
    CheckCanChange();
    if (ReadOnly()) throw Exception(db_messages::kReadOnly);
    CheckBrowseMode();  // a post here is a new change: it ends what could be redone
    Journal& j = *journal_;
    if (j.redo.Empty()) return false;
    const std::size_t last = j.redo.Size() - 1;
    const db_journal::TStep step = j.redo.Back();
    j.undo.Reserve();
    dse_table* t = table_->table;
    std::uint8_t was = DSE_UNCHANGED;
    switch (step.Kind) {
        case TStepKind::Edit:
            j.redo.Record(last, j.stepValues.data(), j.stepNulls.data());
            db_engine::Check(*api_, api_->modify_row_step(t, step.Pos, dse_row{j.stepValues.data(), j.stepNulls.data()},
                                                          j.values.data(), j.nulls.data(), &was));
            j.undo.Push({step.Kind, BeforeOf(static_cast<dse_change>(was)), step.Pos, 0}, j.values.data(),
                        j.nulls.data());
            j.redo.PopBack();
            RowReplaced(static_cast<int>(step.Pos));
            return true;
        case TStepKind::Insert:
            j.redo.Record(last, j.stepValues.data(), j.stepNulls.data());
            db_engine::Check(*api_, api_->insert_row(t, step.Pos, dse_row{j.stepValues.data(), j.stepNulls.data()}));
            j.undo.Push(step, nullptr, nullptr);
            j.redo.PopBack();
            RowRestored(static_cast<int>(step.Pos));
            return true;
        case TStepKind::Delete: {
            std::uint32_t entry = 0;
            db_engine::Check(*api_, api_->delete_row_was(t, step.Pos, &entry, &was));
            j.undo.Push({step.Kind, BeforeOf(static_cast<dse_change>(was)), step.Pos, entry}, nullptr, nullptr);
            j.redo.PopBack();
            RowRemoved(static_cast<int>(step.Pos));
            return true;
        }
    }
    return false;
}

void TCustomClientDataSet::PlanJournalOf(const std::vector<dse_mark>& kept,
                                         const std::vector<std::uint32_t>& accepted) {
    Journal& j = *journal_;
    j.plan = Journal::TPlan::Keep;
    j.drop.clear();
    j.planned = db_journal::TStepList{};
    if (j.undo.Empty()) return;
    dse_table* t = table_->table;
    const std::uint32_t logSize = api_->log_size(t);
    const std::size_t pending = kept.size() + accepted.size();
    // A log of pending entries alone keeps its numbers when compacted with
    // none accepted, and no step moves: the journal stays as it is.
    if (accepted.empty() && logSize == pending) return;
    if (logSize == pending && PlanEditsOnly(accepted, pending)) return;
    PlanJournalFully(kept);
}

// The journal of edits and of insertions at the table's end alone (no
// deletion, no insertion before other rows) where each pending change's
// first step is here (an edit of an unchanged row, or an insertion: it made
// the entry) and the log holds nothing else. Then the k-th such step made
// entry k, no step moves a row (an append moves none before it), and a
// row's steps are its first step and the later ones at its position; the
// steps kept need no new positions either, as each appended row stays
// above every step made before it. So what the apply settled is found
// without asking the engine: one pass finds the accepted entries' first
// steps; only where some row has later steps does a second pass drop those
// at the settled rows' positions (a search per step among the settled rows
// alone). False, and nothing planned, where the journal is not such.
bool TCustomClientDataSet::PlanEditsOnly(const std::vector<std::uint32_t>& accepted, std::size_t pending) {
    using db_journal::TBefore;
    Journal& j = *journal_;
    const std::size_t steps = j.undo.Size();
    std::vector<std::uint32_t> drop;  // the accepted entries' first steps, then every step of their rows
    std::uint32_t first = 0;          // first steps seen: the entry the next one made
    std::size_t a = 0;                // the next accepted entry to come
    bool later = false;               // some step is a row's second or later
    std::uint32_t appended = 0;       // insertions seen, each at the end: at the first one's place and on
    std::uint32_t end = 0;            // where the first insertion went
    for (std::size_t s = 0; s < steps; ++s) {
        const db_journal::TStep step = j.undo.At(s);
        if (step.Kind == TStepKind::Delete) return false;
        if (step.Kind == TStepKind::Insert) {
            if (appended == 0) end = step.Pos;
            else if (step.Pos != end + appended) return false;
            ++appended;
        }
        if (step.Before != TBefore::Unchanged) {
            later = true;
            continue;
        }
        if (a < accepted.size() && accepted[a] == first) {
            drop.push_back(static_cast<std::uint32_t>(s));
            ++a;
        }
        ++first;
    }
    // The rows appended are the last ones, so the first went where the table ended then.
    if (appended > 0 && end + appended != static_cast<std::uint32_t>(StoredCount())) return false;
    if (first != pending || a != accepted.size()) return false;
    if (later && !drop.empty()) {
        // The settled rows' later steps go too: those at their positions.
        std::vector<std::uint32_t> settled(drop.size());
        for (std::size_t k = 0; k < drop.size(); ++k) settled[k] = j.undo.At(drop[k]).Pos;
        std::sort(settled.begin(), settled.end());
        std::vector<std::uint32_t> all;
        for (std::size_t s = 0; s < steps; ++s)
            if (std::binary_search(settled.begin(), settled.end(), j.undo.At(s).Pos))
                all.push_back(static_cast<std::uint32_t>(s));
        drop = std::move(all);
    }
    j.drop = std::move(drop);
    j.plan = Journal::TPlan::Drop;
    return true;
}

void TCustomClientDataSet::PlanJournalFully(const std::vector<dse_mark>& kept) {
    Journal& j = *journal_;
    // Whether the log entry of a pending change stays pending: one of `kept`,
    // which are in log order.
    const auto stays = [&](std::uint32_t entry) {
        const auto at = std::lower_bound(kept.begin(), kept.end(), entry,
                                         [](const dse_mark& m, std::uint32_t e) { return m.entry < e; });
        return at != kept.end() && at->entry == entry;
    };
    // Which steps are about which row, and where each row is now; a row stays
    // in the journal while its change is pending.
    const db_journal::TRowFate fate = db_journal::TraceRows(j.undo);
    std::vector<bool> keepRow(fate.Visible.size());
    dse_table* t = table_->table;
    for (std::size_t r = 0; r < keepRow.size(); ++r) {
        if (!fate.Visible[r]) continue;  // a deleted row: its deletion step says
        std::uint32_t entry = 0;
        const dse_status st = api_->row_entry(t, fate.PosNow[r], &entry);
        if (st == DSE_NOT_PENDING) continue;
        db_engine::Check(*api_, st);
        keepRow[r] = stays(entry);
    }
    for (std::size_t s = 0; s < j.undo.Size(); ++s) {
        const db_journal::TStep step = j.undo.At(s);
        if (step.Kind != TStepKind::Delete || fate.Visible[fate.Row[s]]) continue;
        dse_change c = DSE_UNCHANGED;
        db_engine::Check(*api_, api_->log_kind(t, step.Entry, &c));
        keepRow[fate.Row[s]] = c == DSE_DELETED && stays(step.Entry);
    }
    db_journal::TStepList planned = j.undo;
    db_journal::Rebase(planned, fate, keepRow);
    // The log keeps its pending entries in order when compacted: a kept
    // deletion's entry becomes its rank among them.
    for (std::size_t s = 0; s < planned.Size(); ++s) {
        const db_journal::TStep step = planned.At(s);
        if (step.Kind != TStepKind::Delete) continue;
        const auto at = std::lower_bound(kept.begin(), kept.end(), step.Entry,
                                         [](const dse_mark& m, std::uint32_t e) { return m.entry < e; });
        planned.SetEntry(s, static_cast<std::uint32_t>(at - kept.begin()));
    }
    j.planned = std::move(planned);
    j.plan = Journal::TPlan::Replace;
}

void TCustomClientDataSet::RowDeleted() {
    deletedAt_ = EventCount();
    // The last thing Delete does: the controls know of the row by now.
    if (marksBeforeDelete_ > 0) TellIfMarksWent(std::exchange(marksBeforeDelete_, 0));
}

int TCustomClientDataSet::ChangeCount() const {
    return Active() && table_ ? static_cast<int>(api_->change_count(table_->table)) : 0;
}

int TCustomClientDataSet::ApplyUpdates(int MaxErrors) {
    int errors = 0;
    try {
        errors = Apply(MaxErrors);
    } catch (const std::bad_alloc&) {
        Tell(TPendingChange::pcApplyRaised, EOutOfMemory::kMessage);  // as the box says it
        throw;
    } catch (const std::exception& e) {
        Tell(TPendingChange::pcApplyRaised, e.what());
        throw;
    }
    Tell(TPendingChange::pcApplied);
    return errors;
}

int TCustomClientDataSet::Apply(int MaxErrors) {
    CheckNotNotifying();
    CheckActive();
    CheckCanChange();
    CheckBrowseMode();
    if (ChangeCount() == 0) {
        ForgetJournal();  // steps whose changes came to nothing: nothing of them is pending
        lastApply_ = TApplyResult{};
        deletionEntries_.clear();
        ++applyCount_;
        return 0;
    }
    TDataSetProvider* provider = FindProvider();

    // This apply decides every pending change again, but its verdicts
    // replace the last apply's only once it has made them all: an apply
    // that raises (the provider, the hook, memory running out) leaves every
    // change pending, and the last apply's verdicts and counts, as they were.
    int errors = 0;
    std::vector<std::uint32_t> accepted;
    std::vector<dse_mark> marks;  // what stays pending, with its verdict
    // The listed deletions' entries, as the log numbers them now and once compacted.
    std::vector<std::uint32_t> deletionEntries, deletionRanks;
    std::vector<std::string> messages;
    TApplyResult result;
    {
        // While the delta reads the log, this dataset refuses every change.
        const TRefusal applying(*this, "Cannot change a dataset while its updates are being applied",
                                "Cannot destroy a dataset while its updates are being applied");
        TDeltaDataSet delta(*this);
        errors = provider->ApplyUpdates(delta, MaxErrors);
        const int n = delta.RecordCount();
        result.Accepted = delta.CountOf(TDeltaDataSet::Applied);
        result.Refused = delta.CountOf(TDeltaDataSet::Failed);
        result.NotReached = delta.CountOf(TDeltaDataSet::NotReached);
        const std::vector<std::uint32_t>& entries = delta.Entries();
        if (result.Accepted == n) {
            accepted = delta.TakeEntries();  // the usual apply: every change, in log order, not copied
        } else {
            // One pass: what leaves the log, and what stays with its verdict.
            accepted.resize(static_cast<std::size_t>(result.Accepted));
            marks.resize(static_cast<std::size_t>(n - result.Accepted));
            const std::vector<TDeltaDataSet::Outcome>& outcomes = delta.Outcomes();
            std::size_t a = 0, m = 0;
            for (int i = 0; i < n; ++i) {
                const std::uint32_t entry = entries[static_cast<std::size_t>(i)];
                const TDeltaDataSet::Outcome outcome = outcomes[static_cast<std::size_t>(i)];
                switch (outcome) {
                    case TDeltaDataSet::Applied: accepted[a++] = entry; continue;
                    case TDeltaDataSet::Failed:
                        marks[m++] = dse_mark{entry, kRefused + static_cast<std::uint32_t>(delta.MessageIndexAt(i))};
                        break;
                    case TDeltaDataSet::NotReached: marks[m++] = dse_mark{entry, kNotReached}; break;
                }
                if (delta.UpdateKindAt(i) == ukDelete) {
                    const int message = delta.MessageIndexAt(i);  // -1 when not reached
                    result.Deletions.push_back(TApplyResult::Deletion(OldKeyAt(entry), message));
                    deletionEntries.push_back(entry);
                    deletionRanks.push_back(
                        static_cast<std::uint32_t>(m - 1));  // compacted, the log keeps them in order
                }
            }
        }
        messages = delta.TakeMessages();
        if (!result.Deletions.empty()) result.Messages = messages;  // the deletions' messages, once each
    }
    // The steps of the changes left pending, worked out before anything changes.
    if (!marks.empty()) PlanJournalOf(marks, accepted);
    {
        // Every accepted change leaves the log at once: the controls hear of it once.
        const TControlsDisabled quiet(*this);
        // All or nothing from here: the verdicts first, the last step that
        // allocates (set_marks replaces them all or changes nothing); then
        // the accepted entries leave the log, which allocates nothing.
        if (marked_ || !marks.empty())
            db_engine::Check(*api_,
                             api_->set_marks(table_->table, marks.data(), static_cast<std::uint32_t>(marks.size())));
        applyMessages_.swap(messages);
        marked_ = !marks.empty();
        db_engine::Check(
            *api_, api_->log_accept_many(table_->table, accepted.data(), static_cast<std::uint32_t>(accepted.size())));
        if (marks.empty()) {
            ForgetJournal();
        } else {
            Journal& j = *journal_;
            switch (j.plan) {
                case Journal::TPlan::Keep: break;
                case Journal::TPlan::Drop: j.undo.DropAt(j.drop); break;
                case Journal::TPlan::Replace: j.undo = std::move(j.planned); break;
            }
            j.drop.clear();
            j.redo.Clear();
        }
        // A compaction short of memory changes nothing and is only put off:
        // the accepted entries read as no change until the next one. The
        // steps kept were numbered for the compacted log: they go then.
        const dse_status compacted = api_->log_compact(table_->table);
        if (compacted == DSE_NO_MEMORY) ForgetJournal();
        else db_engine::Check(*api_, compacted);
        deletionEntries_.swap(compacted == DSE_OK ? deletionRanks : deletionEntries);
        Resync(RecNo() - 1);
    }
    lastApply_ = std::move(result);
    ++applyCount_;
    return errors;
}

Variant TCustomClientDataSet::OldKeyAt(std::uint32_t entry) const {
    std::int32_t v = 0;
    std::uint8_t isNull = 1;
    // Column 0 serves as the key shown for a deletion; the value is the one from before the
    // change, as the row itself no longer exists.
    db_engine::Check(*api_, api_->log_old(table_->table, entry, 0, &v, &isNull));
    return isNull ? Variant() : Variant(v);
}

void TCustomClientDataSet::CancelUpdates() {
    CheckNotNotifying();
    CheckActive();
    CheckCanChange();
    Cancel();
    const int keep = RecNo() - 1;
    {
        const TControlsDisabled quiet(*this);
        db_engine::Check(*api_, api_->cancel_updates(table_->table));
        ForgetApplyStatus();
        ForgetJournal();
        Resync(keep);
    }
    Tell(TPendingChange::pcCancelled);
}

void TCustomClientDataSet::RevertRecord() {
    {
        const QuietEdits quiet(quietEdits_);  // the deletion that reverts an inserted row
        RevertCurrent();
    }
    Tell(TPendingChange::pcReverted);
}

void TCustomClientDataSet::RevertCurrent() {
    CheckNotNotifying();
    CheckActive();
    CheckCanChange();
    if (ReadOnly()) throw Exception(db_messages::kReadOnly);
    // Right after a Delete the journal's newest step is that deletion (any
    // change since, or a move, told the controls of something).
    std::uint32_t deleted = kNoDeletion, deletedPos = 0;  // its entry, and where it shows again
    if (deletedAt_ == EventCount() && !journal_->undo.Empty()) {
        const db_journal::TStep last = journal_->undo.Back();
        if (last.Kind == TStepKind::Delete && last.Before != TBefore::Inserted) {
            deleted = last.Entry;
            deletedPos = last.Pos;
        }
    }
    // Whatever it puts back, the steps no longer describe the rows.
    struct Forget {
        TCustomClientDataSet& ds;
        ~Forget() { ds.ForgetJournal(); }
    } forget{*this};
    if (deleted != kNoDeletion && deletedAt_ == EventCount() && State() == dsBrowse) {
        dse_change kind = DSE_UNCHANGED;
        db_engine::Check(*api_, api_->log_kind(table_->table, deleted, &kind));
        if (kind == DSE_DELETED) {
            std::uint32_t pos = 0;
            db_engine::Check(*api_, api_->revert_deletion_near(table_->table, deleted, deletedPos, &pos));
            RowRestored(static_cast<int>(pos));  // the row is back at its place, and current
            return;
        }
    }
    if (State() == dsInsert) {
        Cancel();  // the row is not stored yet: dropping it is all there is to undo
        return;
    }
    Cancel();
    const int pos = RecNo() - 1;
    if (pos < 0) return;
    switch (StoredStatus(pos)) {
        case usInserted:
            Delete();  // an insertion deleted is no change at all: the row as it was, which is none
            return;
        case usModified:
            db_engine::Check(*api_, api_->revert_row(table_->table, static_cast<std::uint32_t>(pos)));
            DataEvent(TDataEvent::deRowChanged, {nullptr, pos, 0});
            return;
        default: return;
    }
}

void TCustomClientDataSet::EmptyDataSet() {
    CheckNotNotifying();
    CheckActive();
    CheckCanChange();
    CheckBrowseMode();
    {
        const TControlsDisabled quiet(*this);
        db_engine::Check(*api_, api_->empty(table_->table));
        ForgetApplyStatus();
        ForgetJournal();
        Resync(0);
    }
    Tell(TPendingChange::pcReplaced);
}

void TCustomClientDataSet::Refresh() {
    CheckNotNotifying();
    CheckActive();
    CheckCanChange();
    CheckBrowseMode();
    if (ChangeCount() > 0) throw Exception("Must apply updates before refreshing data");
    Decoded d = Decode(FetchFromProvider());  // raises, and changes nothing, for columns persistent fields lack
    // Dynamic fields take the fetched structure, as closing and opening
    // would; only when it is the same to the letter do they, and the
    // cursor, stay.
    bool sameFields = HasPersistentFields();
    if (!sameFields && d.columns.size() == static_cast<std::size_t>(Fields.Count())) {
        sameFields = true;
        for (std::size_t i = 0; sameFields && i < d.columns.size(); ++i) {
            const TField* f = Fields[static_cast<int>(i)];
            sameFields = d.columns[i].first == f->FieldName() && d.columns[i].second == f->Required();
        }
    }
    if (!sameFields) {
        TNewFields fields = MakeDynamicFields(d.columns);  // before anything changes
        journal_->Reserve(d.columns.size());
        CloseDataSet();
        api_ = d.api;
        table_ = std::move(d.table);
        SetDynamicFields(std::move(fields));
        Open();
    } else {
        const int keep = RecNo() - 1;
        api_ = d.api;
        table_ = std::move(d.table);
        ForgetApplyStatus();
        ForgetJournal();
        Resync(keep);
    }
    Tell(TPendingChange::pcReplaced);
}
