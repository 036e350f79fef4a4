// TCustomClientDataSet and TClientDataSet: in-memory tables kept by the
// dataset engine, with a change log, data packets, and a provider that
// fills them and resolves their changes.
//
// The engine library is loaded the first time any client dataset creates a
// table (CreateDataSet, a write of Data, Open). When it cannot be loaded,
// that operation raises "Error loading dsengine" with the reason (which
// file, and why) as the exception's detail, also written to stderr once;
// it leaves the dataset closed, and the next such operation tries again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/DataSet.h"
#include "rtl/Variant.h"

struct dse_api;
struct dse_mark;
struct dse_table;
class TDataSetProvider;

// What one ApplyUpdates did with the changes it handed to the provider.
struct TApplyResult {
    int Accepted = 0;    // applied: they left the change log
    int Refused = 0;     // failed with a message; still pending
    int NotReached = 0;  // kept from the provider by the error limit; still pending
    // The deletions among the refused and the not reached, in the order the
    // provider was given them: no row shows them, so they are listed here.
    // 12 bytes each: a refusal's message is kept once in Messages, however
    // many deletions it refused.
    class Deletion {
    public:
        // `message`: the index of the refusal's message in Messages; -1 when not reached.
        Deletion(const Variant& oldKey, int message)
            : key_(oldKey.IsNull() ? 0 : oldKey.AsInteger()), keyIsNull_(oldKey.IsNull()), message_(message) {}
        // The deleted row's first field, as last fetched or applied.
        Variant OldKey() const { return keyIsNull_ ? Variant() : Variant(key_); }
        bool Refused() const { return message_ >= 0; }  // else not reached
        // Whether the deletion is still pending as the apply left it: not
        // since undone, cancelled, or gone with the rows.
        bool StillPending() const { return stillPending_; }

    private:
        friend struct TApplyResult;
        friend class TCustomClientDataSet;
        std::int32_t key_;
        bool keyIsNull_;
        bool stillPending_ = true;
        std::int32_t message_;
    };
    std::vector<Deletion> Deletions;    // each still listed once it is pending no more (StillPending)
    std::vector<std::string> Messages;  // the refusals' messages, each once
    // The refusal's message of a deletion listed here; "" when not reached.
    const std::string& MessageOf(const Deletion& d) const {
        static const std::string none;
        return d.message_ >= 0 && static_cast<std::size_t>(d.message_) < Messages.size()
                   ? Messages[static_cast<std::size_t>(d.message_)]
                   : none;
    }
};

// What became of a client dataset's pending changes, as it tells its
// subscribers (Subscribe).
enum class TPendingChange {
    pcApplied,      // an ApplyUpdates returned; LastApplyResult() says what it did
    pcApplyRaised,  // an ApplyUpdates raised; the notice's Message says why
    pcCancelled,    // CancelUpdates dropped every pending change
    pcReverted,     // RevertRecord ran
    pcUndone,       // UndoLastChange took a step back
    pcRedone,       // RedoLastChange did a step again
    pcChanged,      // an edit or a deletion changed a row whose change the last apply left pending
    pcReplaced      // EmptyDataSet, Refresh or SetData replaced (or closed) the rows and every pending change
};
struct TPendingNotice {
    TPendingChange What;
    std::string Message;  // pcApplyRaised: the exception's message; "" otherwise
};
class TCustomClientDataSet;
using TPendingEvent = std::function<void(TCustomClientDataSet* Sender, const TPendingNotice& Notice)>;

class TCustomClientDataSet : public TDataSet {
public:
    explicit TCustomClientDataSet(TComponent* AOwner);
    ~TCustomClientDataSet() override;

    // Builds an empty table from the persistent fields (name, integer,
    // required) and opens it. Raises when there are none.
    void CreateDataSet();

    // An image of the structure and stored rows (pending changes included,
    // the change log itself not). Raises when closed.
    Variant Data() const;
    // Replaces structure and rows with those of the packet, with no pending
    // changes, and opens. A null variant closes. A packet that is not valid
    // raises and changes nothing.
    void SetData(const Variant& data);

    const std::string& ProviderName() const { return providerName_; }
    void SetProviderName(const std::string& name);
    // True while a provider is named.
    bool CanApplyUpdates() const override { return !providerName_.empty(); }

    // Number of rows with a pending change; 0 when closed.
    int ChangeCount() const;
    // Ends an edit or insert in progress, then, if changes are pending,
    // hands them to the provider and keeps what it accepted. Returns the
    // number of failed changes. Changes refused, or not reached because of
    // the error limit, stay pending as they were, each with that verdict
    // (ApplyStatus). MaxErrors: failures tolerated before the provider
    // stops; -1 for no limit. An apply that raises (memory running out, in
    // the hook too, included) changes nothing: every change stays pending,
    // and the last apply's verdicts and outcome stay as they were.
    int ApplyUpdates(int MaxErrors);
    // Drops an edit or insert in progress and every pending change: the rows
    // are again as last fetched or applied.
    void CancelUpdates();
    // Puts the current row back as it was last fetched or applied, on its
    // own: an edit in progress is dropped, a modified row gets its old values
    // back, an inserted row goes away (and so does a row being inserted). A
    // row with no pending change, or no current row, is left alone; the
    // other rows' changes stay pending as they are. Right after a Delete,
    // before anything else happened to the dataset (a move, an edit), it is
    // the deleted row that comes back instead, where it was and as last
    // fetched or applied, as the current row, its deletion no longer pending.
    // The row's steps leave the journal with it: RevertRecord, which puts a
    // row back whatever steps brought it where it is, empties the journal.
    void RevertRecord();

    // The journal: every posted edit, posted insertion and deletion is a
    // step, newest last, holding the row as it was just before it. A step
    // lives while its change is pending: an apply ends the steps of the
    // rows it accepted (and keeps those it refused or did not reach), and
    // CancelUpdates, Refresh, a new fetch or packet, EmptyDataSet, Close and
    // RevertRecord end them all. What ApplyUpdates sends is the net change
    // per row, whatever steps led to it.
    //
    // Takes back the newest step: the row becomes what it was just before
    // it (an edited row its previous values, a deleted row back at its place,
    // an inserted row gone) and is the current row (for a row gone, the one
    // after it). The step can then be done again (RedoLastChange). An edit
    // or insert in progress with something set or changed is the newest
    // change of all: it is dropped, and that is the whole undo; one with
    // nothing set is dropped first. Returns whether anything was taken back.
    bool UndoLastChange();
    // Does the newest step undone again, the row then current; returns
    // whether there was one. Any new change (a post, a deletion) ends what
    // could be redone, and so does any apply: a redo never touches a row an
    // apply settled. An edit or insert in progress ends first as a move
    // ends it; if that posts, it is a new change, and nothing is redone.
    bool RedoLastChange();
    // Whether UndoLastChange or RedoLastChange would do anything now.
    bool CanUndo() const;
    bool CanRedo() const;
    // What the last ApplyUpdates made of the current row's change:
    // asRefused, with ApplyError the message the provider refused it with;
    // asNotReached when the apply stopped at its error limit before it;
    // asPending otherwise (no change, a change no apply has seen, or one
    // changed, reverted or cancelled since). asPending while inserting.
    TApplyStatus ApplyStatus() const;
    std::string ApplyError() const;  // "" unless ApplyStatus is asRefused
    // What the last ApplyUpdates that returned did (all zero for one with
    // nothing pending, and before any); ApplyCount counts those calls, so a
    // caller can tell whether an apply happened since it last looked. An
    // apply that raised leaves both as they were.
    const TApplyResult& LastApplyResult() const { return lastApply_; }
    unsigned long ApplyCount() const { return applyCount_; }
    // Of the changes the last ApplyUpdates refused or did not reach, how many
    // are still pending as it left them (with their ApplyStatus): each goes
    // when its row is changed again, reverted or undone, when it is
    // cancelled, and when the rows are replaced. 0 before any apply.
    // Constant time.
    int LastApplyStillPending() const;

    // From now on, tells `Event` what became of the pending changes: after
    // every ApplyUpdates, returned (pcApplied) or raised (pcApplyRaised,
    // before the exception goes on), after every CancelUpdates, RevertRecord,
    // EmptyDataSet, Refresh and SetData, after an undo or redo that did
    // something, and after an edit or a deletion that lowered
    // LastApplyStillPending. A later Subscribe of the same subscriber
    // replaces its event. The dataset forgets a subscriber that is destroyed
    // (it asks for its free notification) or unsubscribes. Subscribers are
    // told in the order they first subscribed. An event may subscribe,
    // replace, unsubscribe or free subscribers, its own included: it runs on
    // to its end, each subscriber still there is told once with its current
    // event, one gone meanwhile is not, and one that subscribes while they
    // are told hears from the next notice on. While it tells
    // them, the dataset refuses every call that would change its rows, fields
    // or pending changes (a move that would first post included), and its
    // own destruction (and so its owner's); reading it and moving over its
    // stored rows are allowed. An exception from an event leaves the call
    // that told it (after an apply that raised, instead of the apply's).
    // REQUIRES: Subscriber.
    void Subscribe(TComponent* Subscriber, TPendingEvent Event);
    void Unsubscribe(TComponent* Subscriber);
    // Ends an edit or insert in progress (storing it if anything was set),
    // then removes every row and every pending change; stays open.
    void EmptyDataSet();
    // "Must apply updates before refreshing data" while changes are pending;
    // otherwise fetches the rows again through the provider, with their
    // structure: dynamic fields are made anew when it differs (names,
    // required flags), persistent ones must match it or the refresh raises
    // and changes nothing.
    void Refresh() override;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    int StoredCount() const override;
    Variant StoredValue(int pos, int col) const override;
    std::int32_t StoredInteger(int pos, int col, bool& isNull) const override;
    void StoredRecord(int pos, std::int32_t* values, std::uint8_t* nulls) const override;
    Variant StoredOldValue(int pos, int col) const override;
    std::optional<std::int32_t> StoredOldInteger(int pos, int col) const override;
    TUpdateStatus StoredStatus(int pos) const override;
    TApplyStatus StoredApplyStatus(int pos, std::string* message) const override;
    void StoredInsert(int pos, const std::int32_t* values, const std::uint8_t* nulls) override;
    void StoredModify(int pos, const std::int32_t* values, const std::uint8_t* nulls) override;
    void StoredDelete(int pos) override;
    void RowDeleted() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // For a delta of this dataset (through the db layer's private header).
    const dse_api& EngineApi() const { return *api_; }
    dse_table* EngineTable() const;  // REQUIRES: a table is loaded

private:
    // For tests, through their peer (platform/db/testing/ClientDataSetTesting.h).
    friend struct ClientDataSetTesting;
    // Why the engine library could not be loaded at the last try, as the
    // system or the checks before it said; "" once it is loaded or before
    // any try. The exception raised stays "Error loading dsengine".
    static const std::string& EngineLoadError();
    // Bytes the journal holds: its step lists' room (for measurements).
    std::size_t JournalBytes() const;

    struct TableHandle;
    struct Journal;
    // Both lists empty: what every call that replaces or settles the rows
    // does. Allocates nothing once the journal has room for the fields
    // there are (Journal::Reserve).
    void ForgetJournal();
    // A new step, after the engine made its change: redo ends.
    void RecordStep(int kind, int before, int pos, std::uint32_t entry, const std::int32_t* values,
                    const std::uint8_t* nulls);
    // For an apply about to accept some changes and not others: the undo
    // list it leaves (Journal::plan), with the steps of the settled rows
    // gone and the others taken back to where their rows are, numbered for
    // the compacted log. `kept` are the entries that stay pending,
    // `accepted` those that leave, both in log order. Costs what the apply
    // settled where it can tell (PlanEditsOnly), else a replay of every
    // step (PlanJournalFully). Raises (memory), with the journal as it was.
    void PlanJournalOf(const std::vector<dse_mark>& kept, const std::vector<std::uint32_t>& accepted);
    bool PlanEditsOnly(const std::vector<std::uint32_t>& accepted, std::size_t pending);
    void PlanJournalFully(const std::vector<dse_mark>& kept);
    void ReadRow(int pos, std::int32_t* values, std::uint8_t* nulls) const;
    // The Stored* calls of a table of several columns, out of the one-column path.
    [[gnu::noinline]] void StoredModifyWide(int pos, const std::int32_t* values, const std::uint8_t* nulls);
    [[gnu::noinline]] void StoredInsertWide(int pos, const std::int32_t* values, const std::uint8_t* nulls);
    [[gnu::noinline]] void StoredDeleteWide(int pos);
    TDataSetProvider* FindProvider() const;
    Variant FetchFromProvider() const;
    // A decoded packet, checked against the persistent fields if there are
    // any; raises on failure.
    struct Decoded {
        const dse_api* api;
        std::unique_ptr<TableHandle> table;
        std::vector<std::pair<std::string, bool>> columns;  // name, required
    };
    Decoded Decode(const Variant& packet) const;
    // Decodes a packet into a table and fields; raises and changes nothing on failure.
    void Load(const Variant& packet);
    void ForgetApplyStatus() noexcept;
    // A deletion step of log entry `entry` was undone: a deletion the last
    // apply listed is pending no more.
    void DeletionUndone(std::uint32_t entry) noexcept;
    // ApplyUpdates, RevertRecord, UndoLastChange, RedoLastChange but for
    // telling the subscribers.
    int Apply(int MaxErrors);
    void RevertCurrent();
    bool UndoStep();
    bool RedoStep();
    // Tells every subscriber, refusing changes meanwhile; nothing without any.
    void Tell(TPendingChange what, const std::string& message = {});
    // Before and after an edit or deletion: whether it lowered LastApplyStillPending.
    std::uint32_t MarksNow() const;
    void TellIfMarksWent(std::uint32_t before);
    // Of log entry `entry`: the first field before its change.
    Variant OldKeyAt(std::uint32_t entry) const;

    std::string providerName_;
    const dse_api* api_ = nullptr;     // the loaded engine, once a table was made
    std::unique_ptr<TableHandle> table_;  // null when there are no rows to show
    // The last apply's verdicts live in the engine as row marks:
    // kNotReached, or kRefused + the index of the message in applyMessages_.
    static constexpr std::uint32_t kNotReached = 1;
    static constexpr std::uint32_t kRefused = 2;
    std::vector<std::string> applyMessages_;  // one copy of each distinct refusal message
    bool marked_ = false;                     // the engine may hold marks: worth asking
    // EventCount() right after the last Delete: while it is still the
    // count, that deletion (the journal's newest step) is what RevertRecord
    // puts back, unless it was of an inserted row (then no change at all).
    static constexpr std::uint32_t kNoDeletion = 0xFFFFFFFFu;
    unsigned long deletedAt_ = 0;
    TApplyResult lastApply_;        // what the last ApplyUpdates that returned did
    // The log entry of each deletion in lastApply_.Deletions, ascending: what
    // a deletion step undone names, so the listed one knows it is pending no more.
    std::vector<std::uint32_t> deletionEntries_;
    unsigned long applyCount_ = 0;  // ApplyUpdates calls that returned
    std::unique_ptr<Journal> journal_;  // made with the dataset
    struct TSubscription {
        TComponent* who;                             // not owned; watched for its freeing
        std::uint64_t serial;                        // from subscriptions_: the list is in their order
        std::shared_ptr<const TPendingEvent> event;  // shared with a telling that runs it
    };
    std::vector<TSubscription> subscribers_;
    std::uint64_t subscriptions_ = 0;      // subscriptions made so far
    std::uint32_t marksBeforeDelete_ = 0;  // MarksNow() at StoredDelete, for RowDeleted
    bool quietEdits_ = false;              // in a call that tells its own news, not an edit's
    // The bytes of the last packet Data made, written again by the next one
    // once no variant holds them any more: a fetch through a provider then
    // maps no fresh buffer. Dropped on close.
    mutable std::shared_ptr<std::vector<std::uint8_t>> packetBuffer_;
};

class TClientDataSet : public TCustomClientDataSet {
public:
    explicit TClientDataSet(TComponent* AOwner) : TCustomClientDataSet(AOwner) {}
};
