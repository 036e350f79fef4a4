// TDataSet: a table seen through one cursor, with the states and record
// editing that data-aware controls and the program rely on.
//
// States: dsInactive (closed), dsBrowse, dsEdit (the current row is being
// changed in a record buffer) and dsInsert (a new row is being built in
// the buffer; it joins the table only when posted). Moving, Append, Insert,
// Refresh and the client dataset's ApplyUpdates first end an edit or insert
// in progress: they store it if anything in it was set or changed, and drop
// it otherwise. Every failing operation raises Exception and leaves the
// table, the cursor and the state as they were.
//
// Data sources attached to the dataset are told of every change, with the
// display rows it touched, so the controls that show it follow; bulk work
// can suspend that (DisableControls). While it tells them, their handlers
// may read it and write the fields of the record being edited, but every
// call that would change its state, cursor, rows or fields raises "Cannot
// change a dataset while it is notifying its controls", and destroying it
// is refused too: the operation that sent the event goes on afterwards and
// must find the dataset as it left it. What fields, data sources and links
// need of a dataset is private, for those three classes alone (friends);
// the record buffer and the lists of sources and dynamic fields live in a
// private part that only the dataset's own source sees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/Field.h"
#include "rtl/Component.h"
#include "rtl/Variant.h"

class TDataLink;
class TDataSource;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
// A row is being edited or inserted in the record buffer.
constexpr bool InEditMode(TDataSetState state) { return state == dsEdit || state == dsInsert; }
enum TUpdateKind { ukModify, ukInsert, ukDelete };
enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };
// What the last apply made of a pending change that is still pending:
// refused by the provider (with a message), or not reached because the
// apply stopped at its error limit; asPending for every other row.
enum TApplyStatus { asPending, asRefused, asNotReached };

// What a dataset tells its data sources. Rows are display rows: the stored
// rows with the row being inserted at its place (see TDataLink).
enum class TDataEvent {
    deFieldChange,    // a field of the current record was written (Field is set)
    deRowsInserted,   // Count display rows appeared at Row (a row being inserted, for one)
    deRowsRemoved,    // Count display rows at Row went
    deRowChanged,     // display row Row has other values or another status now
    deDataSetChange,  // anything may have changed: rows, their number, values, the cursor
    deDataSetScroll,  // the cursor moved
    deLayoutChange,   // fields were created or removed (open, close)
    deUpdateState     // the state changed; a post or the cancel of an edit also sets Row,
                      // the display row that has other values or another status now
};

// What an event is about; only the members its kind names are set.
struct TDataEventInfo {
    TField* Field = nullptr;
    int Row = -1;
    int Count = 0;
};

// The dataset's fields, by position: `ds->Fields[0]`.
class TFields {
public:
    // Raises "List index out of bounds (i)" for a position without a field.
    TField* operator[](int index) const {
        if (index < 0 || index >= Count()) RaiseOutOfBounds(index);
        return list_[static_cast<std::size_t>(index)];
    }
    int Count() const { return static_cast<int>(list_.size()); }

private:
    friend class TDataSet;
    std::vector<TField*> list_;  // kept by the dataset
    [[noreturn]] static void RaiseOutOfBounds(int index);
};

class TDataSet : public TComponent {
public:
    explicit TDataSet(TComponent* AOwner);
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;
    ~TDataSet() override;

    TFields Fields;

    TDataSetState State() const { return state_; }
    bool Active() const { return state_ != dsInactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    void Open();
    // Drops an edit or insert in progress, then closes. Raises only while the
    // dataset refuses changes (a client dataset applying its updates), and
    // then changes nothing.
    void Close();

    void First();
    void Last();
    void Next();
    void Prior();
    // Moves up to `distance` rows; returns how far it moved.
    int MoveBy(int distance);
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    // 1-based position of the current row; 0 when there is none, and while
    // a row is being inserted.
    int RecNo() const;
    void SetRecNo(int recNo);

    void Append();
    void Insert();
    // On an empty dataset, starts an insert instead.
    void Edit();
    // Raises "Field 'NAME' must have a value" for a required field left
    // null, and "Dataset not in edit or insert mode" in browse state.
    void Post();
    void Cancel();
    // In insert state, drops the row being inserted. Raises "Cannot perform
    // this operation on an empty dataset" when there is no row.
    void Delete();
    virtual void Refresh();

    // Ends an edit or insert in progress: posts if anything was set or
    // changed, cancels otherwise.
    void CheckBrowseMode();
    // Calls the commit that the control whose editor is open registered
    // when it opened (TDataLink::BeginEditing), which writes its pending
    // text to the field; raises what the field raises for it.
    void UpdateRecord();
    bool Modified() const { return modified_; }
    bool CanModify() const { return !ReadOnly(); }

    TField* FindField(const std::string& name) const;
    // Raises "Field 'NAME' not found".
    TField* FieldByName(const std::string& name) const;

    // Pending change of the current row (usUnmodified where the dataset keeps none).
    TUpdateStatus UpdateStatus() const;
    // True where the rows' changes are kept to be applied elsewhere (a client
    // dataset that fetches through a provider); only there does a change
    // mean "not applied yet" to the user. False by default.
    virtual bool CanApplyUpdates() const { return false; }

    // Suspends telling the controls of changes, for bulk work; calls nest.
    // When the last EnableControls resumes them, they are told once that
    // anything may have changed, if anything happened meanwhile. Controls
    // are still asked to write their editor text before a post (that is no event).
    void DisableControls() { ++disableCount_; }
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

protected:
    // Storage, implemented by the concrete dataset. Positions are 0-based
    // stored rows; every call may raise Exception.
    virtual void InternalOpen() = 0;     // make rows and fields ready; state is still dsInactive
    virtual void InternalClose() = 0;    // release rows and dynamic fields
    virtual int StoredCount() const = 0;
    virtual Variant StoredValue(int pos, int col) const = 0;
    virtual std::int32_t StoredInteger(int pos, int col, bool& isNull) const;
    // Every column of the stored row at `pos`: values[c] (0 for null) and
    // nulls[c] (1 for null) for each field c. By default through StoredInteger.
    virtual void StoredRecord(int pos, std::int32_t* values, std::uint8_t* nulls) const;
    virtual Variant StoredOldValue(int pos, int col) const { return StoredValue(pos, col); }
    // StoredOldValue without a Variant: the integer, or nullopt for null.
    virtual std::optional<std::int32_t> StoredOldInteger(int pos, int col) const;
    virtual Variant StoredNewValue(int pos, int col) const { return StoredValue(pos, col); }
    virtual TUpdateStatus StoredStatus(int) const { return usUnmodified; }
    virtual TApplyStatus StoredApplyStatus(int, std::string*) const { return asPending; }
    virtual void StoredInsert(int pos, const std::int32_t* values, const std::uint8_t* nulls) = 0;
    virtual void StoredModify(int pos, const std::int32_t* values, const std::uint8_t* nulls) = 0;
    virtual void StoredDelete(int pos) = 0;
    virtual bool ReadOnly() const { return false; }

    // Held while the dataset must not change for a reason of its own (a
    // client dataset applying its updates or telling what became of them, a
    // delta for its whole life): meanwhile every call that would change the
    // dataset raises `change`, and destroying it raises `destroy`. Scopes
    // nest, the innermost one's words are said; each must end before the
    // one it is inside (they live on the stack, or as a member for the
    // dataset's life). The texts are not copied: string literals.
    class TRefusal {
    public:
        TRefusal(TDataSet& ds, const char* change, const char* destroy)
            : ds_(ds), outer_(ds.refusal_), change_(change), destroy_(destroy) {
            ds_.refusal_ = this;  // the innermost: the chain is the guards', the dataset holds its head
        }
        TRefusal(const TRefusal&) = delete;
        TRefusal& operator=(const TRefusal&) = delete;
        ~TRefusal() { ds_.refusal_ = outer_; }

    private:
        friend class TDataSet;
        TDataSet& ds_;
        const TRefusal* outer_;
        const char* change_;
        const char* destroy_;
    };
    // Raises when the dataset must not change now: while a TRefusal is held,
    // or while it notifies its controls. Every call that would free or
    // replace its rows or fields asks this first, destroying one of its
    // fields included.
    void CheckCanChange() const {
        if (refusal_) RaiseRefused();
        CheckNotNotifying();
    }
    // The same for the calls every edit makes (Edit, Append, Insert, Post,
    // Delete), inline: one test in the usual case.
    void CheckMayChange() const {
        if (notifying_ > 0 || refusal_) CheckCanChange();
    }
    // Refused while a TRefusal is held, and while the dataset notifies its controls.
    void CheckCanDestroy() const override;
    // Close without asking CheckCanChange: for destructors, and for callers
    // that asked already.
    void CloseDataSet();

    // Helpers for concrete datasets.
    // "Cannot perform this operation on a closed dataset"; inline, as nearly every call checks it.
    void CheckActive() const {
        if (state_ == dsInactive) RaiseClosed();
    }
    // "Cannot change a dataset while it is notifying its controls": first in
    // every call that changes the state, the cursor or the rows.
    void CheckNotNotifying() const {
        if (notifying_ > 0) RaiseNotifying();
    }
    // "Dataset not in edit or insert mode"
    void CheckEditing() const {
        if (!Editing()) RaiseNotEditing();
    }
    bool Editing() const { return InEditMode(state_); }
    // "Cannot modify a read-only dataset" for a read-only one.
    void CheckCanModify() const {
        if (ReadOnly()) RaiseReadOnly();
    }
    // Dynamic fields made in full, with room for them in every list they
    // join, before they replace the dataset's own: making them may raise
    // (std::bad_alloc), changing nothing; installing them cannot fail.
    class TNewFields {
    public:
        TNewFields() = default;
        TNewFields(TNewFields&&) noexcept = default;
        TNewFields& operator=(TNewFields&&) noexcept = default;
        ~TNewFields();

    private:
        friend class TDataSet;
        std::vector<TField*> fields_;  // owned until installed
    };
    // One TIntegerField per (name, required), not attached yet.
    TNewFields MakeDynamicFields(const std::vector<std::pair<std::string, bool>>& columns);
    // Replaces the dynamic fields with `fields`. REQUIRES: made by
    // MakeDynamicFields of this dataset, with no field attached since.
    void SetDynamicFields(TNewFields&& fields) noexcept;
    // Both: raises and changes nothing on failure.
    void CreateDynamicFields(const std::vector<std::pair<std::string, bool>>& columns) {
        SetDynamicFields(MakeDynamicFields(columns));
    }
    void DestroyDynamicFields() noexcept;
    bool HasPersistentFields() const;
    // For a dataset that its owner walks row by row (a delta, walked by its
    // provider): the cursor on stored row `pos`, at neither end, as
    // SetRecNo(pos + 1) leaves it; inline and without its checks where no
    // control is linked, which is all a walk of a million rows may spend.
    // REQUIRES: active, browse state, 0 <= pos < StoredCount().
    void PlaceCursor(int pos) {
        if (linkedSources_ > 0 || notifying_ > 0) {
            SetRecNo(pos + 1);
            return;
        }
        if (pos != pos_) ++eventCount_;  // the scroll no one hears
        pos_ = pos;
        bof_ = eof_ = false;
    }
    // Whether the cursor is where PlaceCursor(pos) puts it.
    bool CursorOn(int pos) const { return pos_ == pos && !bof_ && !eof_ && state_ == dsBrowse; }
    // After the rows changed underneath (refresh, cancel of the log): keeps
    // the cursor within range, tells the controls.
    void Resync(int preferredPos);
    // After one row was stored at `pos` underneath (a deletion undone): the
    // cursor goes to it, and the controls hear one row inserted there.
    // REQUIRES: pos < StoredCount().
    void RowRestored(int pos);
    // After the stored row at `pos` got other values or another status
    // underneath (a step undone or redone): the cursor goes to it, and the
    // controls hear of that row. REQUIRES: pos < StoredCount().
    void RowReplaced(int pos);
    // After the stored row that was at `pos` went underneath (an insertion
    // undone, a deletion redone): the controls hear one row removed there;
    // the cursor goes to the row that took its place, else the last.
    void RowRemoved(int pos);
    // Inline: most datasets have no control linked to them (a data source
    // alone listens to nothing), and every edit sends several events.
    void DataEvent(TDataEvent event, const TDataEventInfo& info = {}) {
        ++eventCount_;
        if (linkedSources_ > 0) NotifyDataSources(event, info);
    }
    // Events so far, told to data sources or not: a dataset can tell that
    // nothing happened between two moments (see RowDeleted).
    unsigned long EventCount() const { return eventCount_; }
    // Called at the end of Delete, once a stored row is gone and the
    // controls were told.
    virtual void RowDeleted() {}
    void SetState(TDataSetState state) {
        if (state_ == state) return;
        state_ = state;
        DataEvent(TDataEvent::deUpdateState);
    }

    void Notification(TComponent* AComponent, TOperation Operation) override;

    // DisableControls for the life of the object, EnableControls on every path.
    class TControlsDisabled {
    public:
        explicit TControlsDisabled(TDataSet& ds) : ds_(ds) { ds_.DisableControls(); }
        TControlsDisabled(const TControlsDisabled&) = delete;
        TControlsDisabled& operator=(const TControlsDisabled&) = delete;
        ~TControlsDisabled() { ds_.EnableControls(); }

    private:
        TDataSet& ds_;
    };

private:
    // Fields read and write the current record; data sources attach; links
    // read the display rows. None of that is for programs, nor for datasets
    // made from this one: these three classes alone reach it.
    friend class TField;
    friend class TDataSource;
    friend class TDataLink;
    Variant GetFieldValue(int col) const;
    Variant GetFieldOldValue(int col) const;
    // GetFieldOldValue as an integer (nullopt for null), inline down to the
    // stored row: the read of every change a provider's hook decides.
    std::optional<std::int32_t> GetFieldOldInteger(int col) const {
        CheckActive();
        if (pos_ < 0 || state_ == dsInsert) return std::nullopt;
        return StoredOldInteger(pos_, col);
    }
    Variant GetFieldNewValue(int col) const;
    void SetFieldValue(int col, const Variant& value);
    // Every read and write of a value while editing is this and no more
    // (inline in the dataset's source, where the field's integer calls are
    // too). GetFieldInteger gives 0 for null.
    std::int32_t GetFieldInteger(int col) const;
    void SetFieldInteger(int col, std::int32_t value);

    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);
    // From an attached data source whose first link came or last link went.
    void SourceLinked(bool linked) { linkedSources_ += linked ? 1 : -1; }

    // The rows as a data-aware control shows them: the stored rows, with the
    // row being inserted at its place. Reads never move the cursor.
    int DisplayRecordCount() const { return Active() ? StoredCount() + (state_ == dsInsert ? 1 : 0) : 0; }
    int DisplayActiveRecord() const;  // -1 when there is no current row
    Variant DisplayValue(int row, int col) const;
    TUpdateStatus DisplayStatus(int row) const;
    // With the refusal's message in *message when asRefused (left alone otherwise).
    TApplyStatus DisplayApplyStatus(int row, std::string* message = nullptr) const;
    // Moves the cursor to that display row, ending an edit or insert first.
    void SetDisplayActiveRecord(int row);

    void AttachField(TField* field);
    void DetachField(TField* field);
    // The link whose control has its editor open, whose commit runs before
    // a post; one at a time (a later one takes over), null for none.
    void SetEditingLink(TDataLink* link);
    void ClearEditingLink(const TDataLink* link);
    // Lets go of its editing link (destroyed, or another took over).
    static void ForgetLink(TDataLink& link);

    void BeginRecord(TDataSetState state, int insertPos);
    // Sizes the record buffer for `ncols` fields, both arrays or neither.
    [[gnu::noinline]] void SizeRecord(std::size_t ncols);
    // Post after the controls were asked for their text: checks and stores.
    void PostRecord();
    // `info` by value: the inline DataEvent then takes no address of a
    // temporary, which would cost every caller a stack frame and its guard.
    void NotifyDataSources(TDataEvent event, TDataEventInfo info);
    void NotifyFieldChange(int col);
    std::int32_t GetStoredFieldInteger(int col) const;  // not editing
    // Closed, or else not editing.
    [[noreturn]] void RaiseCannotWrite() const;
    [[noreturn]] static void RaiseClosed();
    [[noreturn]] static void RaiseNotEditing();
    [[noreturn]] static void RaiseNotifying();
    [[noreturn]] void RaiseRefused() const;
    [[noreturn]] static void RaiseReadOnly();
    [[noreturn]] static void RaiseEmpty();
    [[noreturn]] static void RaiseRequired(const TField& field);
    // Not notifying, active, then CheckBrowseMode; inline, as every move asks.
    void CheckScroll() {
        CheckNotNotifying();
        CheckActive();
        if (Editing()) CheckBrowseMode();
    }
    void ScrollTo(int pos);
    int StoredRowForDisplay(int row, bool& isBuffer) const;

    // What the inline calls above and every move read, here; everything
    // else behind d().
    TDataSetState state_ = dsInactive;
    int pos_ = -1;  // current stored row; -1 when the table is empty
    bool bof_ = true;
    bool eof_ = true;
    bool modified_ = false;     // the record being edited or inserted was written
    int notifying_ = 0;         // NotifyDataSources calls in progress
    int linkedSources_ = 0;     // attached data sources with a link: only they hear events
    int disableCount_ = 0;      // DisableControls calls not yet matched
    unsigned long eventCount_ = 0;  // DataEvent calls
    const TRefusal* refusal_ = nullptr;  // the innermost one held; null for none
    // The record buffer, the data sources, the dynamic fields, the editing
    // link: see DataSet.cpp. Kept in place, not on the heap, so that reaching
    // it costs the hot calls no load; what it holds only DataSet.cpp knows.
    struct TPrivate;
    TPrivate& d();
    const TPrivate& d() const;
    static constexpr std::size_t kPrivateBytes = 192;
    alignas(std::max_align_t) unsigned char private_[kPrivateBytes];
};
