// Unit1: the main window, TForm1. Its components come from the stored
// layout (resources/Unit1.json); its four handlers are the whole of the
// program's behaviour: the start-up population, the rule that decides each
// pending change, and the Apply and Cancel commands; besides them, the
// window decides where the working table's news of its pending changes is
// told (the Apply button).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/ClientDataSet.h"
#include "db/DataSetProvider.h"
#include "db/DataSource.h"
#include "db/Field.h"
#include "ui/DBCtrls.h"
#include "ui/DBGrids.h"
#include "ui/Forms.h"
#include "ui/StdCtrls.h"

class TForm1 : public TForm {
public:  // published: the layout fills these fields (cleared as their components go), binds events to these handlers
    TComponentRef<TDataSource> DataSource1;
    TComponentRef<TClientDataSet> ClientDataSet1;  // the source, served to the working table by DataSetProvider1
    TComponentRef<TIntegerField> ClientDataSet1Key;
    TComponentRef<TDBGrid> DBGrid1;
    TComponentRef<TDBNavigator> DBNavigator1;
    TComponentRef<TEdit> Edit1;
    TComponentRef<TButton> Button1;
    TComponentRef<TDataSetProvider> DataSetProvider1;
    TComponentRef<TClientDataSet> ClientDataSet2;  // the working table, shown in DBGrid1
    TComponentRef<TClientDataSet> ClientDataSet3;  // the log: old keys of the changes the last apply accepted
    TComponentRef<TDataSource> DataSource2;
    TComponentRef<TDBGrid> DBGrid2;
    TComponentRef<TButton> Button2;
    void FormCreate(TObject* Sender);
    void Button1Click(TObject* Sender);
    void DataSetProvider1BeforeUpdateRecord(TObject* Sender, TDataSet* SourceDS, TCustomClientDataSet* DeltaDS,
                                            TUpdateKind UpdateKind, bool& Applied);
    void Button2Click(TObject* Sender);

public:
    explicit TForm1(TComponent* Owner);

protected:
    void Publish(TPublished& published) override;

private:
    // What became of the working table's pending changes, told on the Apply
    // button (its tooltip and accessible description): the last Apply
    // click's outcome, and what of it is no longer true.
    void ClientDataSet2PendingChange(TCustomClientDataSet* Sender, const TPendingNotice& Notice);
    // An Apply click raised: unless its apply ran and was told, it did not run.
    void Button1ClickRaised(const std::string& Message);
    // Neither raises: they tell what a call did after it made its change.
    // Keeps why the apply did not run; false when there was no memory for
    // it (the reason is then empty).
    bool KeepRaised(const std::string& Message) noexcept;
    // Tells the kept outcome on the button (`Sender` is read only for an
    // apply that ran); without the words for it, or `kept` false, tells
    // nothing instead, and the next notice tells it again when kept.
    void TellApply(const TCustomClientDataSet* Sender, bool kept);

    bool applyTold_ = false;                  // an Apply click's outcome is on the button
    std::optional<std::string> applyRaised_;  // why that Apply did not run; none when it ran
    unsigned long appliedIn_ = 0;             // DispatchSerial() when an apply that ran was last told
    int stillPending_ = 0;               // its refused and not reached changes pending as it left them, when last told
    std::vector<TPendingChange> since_;  // what ended some of those since, each once, in order
    bool hintStale_ = false;             // the button tells nothing for want of memory; the next notice tells it
};

extern TForm1* Form1;
