// Unit1: the main window, TForm1. Its components come from the stored
// layout (resources/Unit1.json); its four handlers are the whole of the
// program's behaviour: the start-up population, the rule that decides each
// pending change, and the Apply and Cancel commands.
#pragma once

#include "db/ClientDataSet.h"
#include "db/DataSetProvider.h"
#include "db/DataSource.h"
#include "db/Field.h"
#include "ui/DBCtrls.h"
#include "ui/DBGrids.h"
#include "ui/Forms.h"
#include "ui/StdCtrls.h"

class TForm1 : public TForm {
public:  // published: the layout fills these fields and binds its events to these handlers
    TDataSource* DataSource1 = nullptr;
    TClientDataSet* ClientDataSet1 = nullptr;  // the source, served to the working table by DataSetProvider1
    TIntegerField* ClientDataSet1Key = nullptr;
    TDBGrid* DBGrid1 = nullptr;
    TDBNavigator* DBNavigator1 = nullptr;
    TEdit* Edit1 = nullptr;
    TButton* Button1 = nullptr;
    TDataSetProvider* DataSetProvider1 = nullptr;
    TClientDataSet* ClientDataSet2 = nullptr;  // the working table, shown in DBGrid1
    TClientDataSet* ClientDataSet3 = nullptr;  // the log: old keys of the changes the last apply accepted
    TDataSource* DataSource2 = nullptr;
    TDBGrid* DBGrid2 = nullptr;
    TButton* Button2 = nullptr;
    void FormCreate(TObject* Sender);
    void Button1Click(TObject* Sender);
    void DataSetProvider1BeforeUpdateRecord(TObject* Sender, TDataSet* SourceDS, TCustomClientDataSet* DeltaDS,
                                            TUpdateKind UpdateKind, bool& Applied);
    void Button2Click(TObject* Sender);

public:
    explicit TForm1(TComponent* Owner);

protected:
    void Publish(TPublished& published) override;
};

extern TForm1* Form1;
