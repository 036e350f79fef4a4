// Unit1: TForm1's handlers. Nothing here catches but the telling of an
// apply's outcome, which comes after a call made its change: an exception
// leaving a handler is shown by the application object, and the program
// goes on.
#include "Unit1.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "rtl/Exception.h"
#include "rtl/StrToInt.h"
#include "rtl/Variant.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* Owner) : TForm(Owner, "TForm1") {
    // Each kind of change once at most: keeping one later allocates nothing.
    since_.reserve(static_cast<std::size_t>(TPendingChange::pcReplaced) + 1);
}

namespace {

// The last apply's outcome in words, for a tooltip and a screen reader: the
// counts, then each deletion it left undone that is still pending, since no
// row shows those (one undone or cancelled since is no longer listed), then
// how many of the changes it left pending are no longer so, and why.
std::string ApplyOutcomeText(const TApplyResult& r, int stillPending, const std::vector<TPendingChange>& since) {
    if (r.Accepted + r.Refused + r.NotReached == 0) return "Last Apply: nothing was pending";
    std::string text = "Last Apply: " + std::to_string(r.Accepted) + (r.Accepted == 1 ? " change" : " changes") +
                       " accepted, " + std::to_string(r.Refused) + " refused, " + std::to_string(r.NotReached) +
                       " not reached";
    constexpr std::size_t kListed = 10;  // a tooltip is no place for thousands of lines
    std::size_t listed = 0, more = 0;
    for (const TApplyResult::Deletion& d : r.Deletions) {
        if (!d.StillPending()) continue;
        if (listed == kListed) {
            ++more;
            continue;
        }
        ++listed;
        const Variant oldKey = d.OldKey();
        text += "\ndelete of " + (oldKey.IsNull() ? std::string("no key") : "key " + oldKey.ToString()) +
                (d.Refused() ? " refused: " + r.MessageOf(d) : std::string(" not reached"));
    }
    if (more > 0) text += "\nand " + std::to_string(more) + " more deletions refused or not reached";
    const int left = r.Refused + r.NotReached;
    if (stillPending < left) {
        text += "\nSince then";
        for (std::size_t i = 0; i < since.size(); ++i) {
            switch (since[i]) {
                case TPendingChange::pcCancelled: text += i ? " and cancelled" : " cancelled"; break;
                case TPendingChange::pcReverted: text += i ? " and reverted" : " reverted"; break;
                case TPendingChange::pcChanged: text += i ? " and changed" : " changed"; break;
                case TPendingChange::pcUndone: text += i ? " and undone" : " undone"; break;
                case TPendingChange::pcRedone: text += i ? " and redone" : " redone"; break;
                default: text += i ? " and dropped" : " dropped"; break;
            }
        }
        const int gone = left - stillPending;
        const std::string of = std::to_string(left) + " changes refused or not reached";
        if (left == 1)
            text += r.Refused == 1 ? ": the refused change is pending no more"
                                   : ": the change not reached is pending no more";
        else if (stillPending == 0) text += ": none of the " + of + " is pending any more";
        else text += ": " + std::to_string(gone) + " of the " + of + (gone == 1 ? " is" : " are") + " pending no more";
    }
    return text;
}

}  // namespace

void TForm1::ClientDataSet2PendingChange(TCustomClientDataSet* Sender, const TPendingNotice& Notice) {
    // What a call told must not raise out of it once it made its change: the
    // state is kept first, and the words, which may find no memory, after.
    const int stillPending = Sender->LastApplyStillPending();
    bool kept = true;  // the state holds all the button is to tell
    switch (Notice.What) {
        case TPendingChange::pcApplied:
            applyTold_ = true;
            applyRaised_.reset();
            appliedIn_ = DispatchSerial();
            since_.clear();
            break;
        case TPendingChange::pcApplyRaised:
            applyTold_ = true;
            since_.clear();
            kept = KeepRaised(Notice.Message);
            break;
        default: {
            // Some of what the apply told went.
            const bool ended = applyTold_ && !applyRaised_ && stillPending < stillPending_;
            if (!ended && !hintStale_) return;
            // Room for every kind is kept from the start: this allocates nothing.
            if (ended && std::find(since_.begin(), since_.end(), Notice.What) == since_.end())
                since_.push_back(Notice.What);
            break;
        }
    }
    stillPending_ = stillPending;
    TellApply(Sender, kept);
}

void TForm1::Button1ClickRaised(const std::string& Message) {
    // An apply of this click that ran was told already: what raised after it is not the apply's.
    if (!applyRaised_ && appliedIn_ == DispatchSerial()) return;
    applyTold_ = true;
    since_.clear();
    const bool kept = KeepRaised(Message);
    TellApply(nullptr, kept);
}

bool TForm1::KeepRaised(const std::string& Message) noexcept {
    applyRaised_.emplace();  // an empty text allocates nothing
    try {
        *applyRaised_ = Message;
        return true;
    } catch (...) {
        return false;
    }
}

void TForm1::TellApply(const TCustomClientDataSet* Sender, bool kept) {
    if (!Button1) return;
    if (kept) {
        try {
            Button1->SetHint(applyRaised_ ? "Last Apply did not run: " + *applyRaised_
                                          : ApplyOutcomeText(Sender->LastApplyResult(), stillPending_, since_));
            hintStale_ = false;
            return;
        } catch (...) {}
    }
    // No words rather than an earlier apply's: an empty text allocates
    // nothing. The next notice tells it again, if the state holds it.
    Button1->SetHint(std::string());
    hintStale_ = kept;
}

void TForm1::Publish(TPublished& published) {
    published.Field("DataSource1", DataSource1);
    published.Field("ClientDataSet1", ClientDataSet1);
    published.Field("ClientDataSet1Key", ClientDataSet1Key);
    published.Field("DBGrid1", DBGrid1);
    published.Field("DBNavigator1", DBNavigator1);
    published.Field("Edit1", Edit1);
    published.Field("Button1", Button1);
    published.Field("DataSetProvider1", DataSetProvider1);
    published.Field("ClientDataSet2", ClientDataSet2);
    published.Field("ClientDataSet3", ClientDataSet3);
    published.Field("DataSource2", DataSource2);
    published.Field("DBGrid2", DBGrid2);
    published.Field("Button2", Button2);
    published.Method("FormCreate", this, &TForm1::FormCreate);
    published.Method("Button1Click", this, &TForm1::Button1Click);
    published.Method("DataSetProvider1BeforeUpdateRecord", this, &TForm1::DataSetProvider1BeforeUpdateRecord);
    published.Method("Button2Click", this, &TForm1::Button2Click);
}

void TForm1::FormCreate(TObject* /*Sender*/) {
    ClientDataSet2->Subscribe(this, [this](TCustomClientDataSet* Sender, const TPendingNotice& Notice) {
        ClientDataSet2PendingChange(Sender, Notice);
    });
    // An Apply click that raised before its apply could (a component it
    // needs is gone) is told too: no apply tells it.
    Button1->OnClickRaised = [this](TObject*, const std::string& Message) { Button1ClickRaised(Message); };
    Edit1->Clear();
    ClientDataSet1->CreateDataSet();
    // The log takes the structure of the source while the source is still empty.
    Variant Data = ClientDataSet1->Data();
    ClientDataSet3->SetData(Data);
    ClientDataSet1->Append();
    ClientDataSet1->Fields[0]->SetAsInteger(0);
    ClientDataSet1->Append();
    ClientDataSet1->Fields[0]->SetAsInteger(1);
    ClientDataSet1->Append();
    ClientDataSet1->Fields[0]->SetAsInteger(2);
    ClientDataSet1->Post();
    ClientDataSet1->First();
    ClientDataSet2->Open();
}

void TForm1::Button1Click(TObject* /*Sender*/) {
    ClientDataSet3->EmptyDataSet();
    ClientDataSet2->ApplyUpdates(StrToIntDef(Edit1->Text(), 0));
}

void TForm1::DataSetProvider1BeforeUpdateRecord(TObject* /*Sender*/, TDataSet* /*SourceDS*/,
                                                TCustomClientDataSet* DeltaDS, TUpdateKind /*UpdateKind*/,
                                                bool& Applied) {
    // The old key as an integer, none for null: null mod 2 is null, which is
    // never 0, so a null old key is refused like an odd one.
    const std::optional<std::int32_t> oldKey = DeltaDS->Fields[0]->OldInteger();
    if (oldKey && *oldKey % 2 == 0) {
        Applied = true;
        ClientDataSet3->Append();
        ClientDataSet3->Fields[0]->SetAsInteger(*oldKey);
        // Stored at once: a row left being inserted would vanish with one
        // Escape in the log grid, and with it an accepted key.
        ClientDataSet3->Post();
    } else {
        throw Exception("error");
    }
}

void TForm1::Button2Click(TObject* /*Sender*/) { ClientDataSet2->CancelUpdates(); }
