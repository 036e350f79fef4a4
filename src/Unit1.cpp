// Unit1: TForm1's handlers. Nothing here catches: an exception leaving a
// handler is shown by the application object, and the program goes on.
#include "Unit1.h"

#include "rtl/Exception.h"
#include "rtl/StrToInt.h"
#include "rtl/Variant.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* Owner) : TForm(Owner, "TForm1") {}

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
    if (DeltaDS->Fields[0]->OldValue() % 2 == 0) {
        Applied = true;
        ClientDataSet3->Append();
        ClientDataSet3->Fields[0]->SetAsInteger(DeltaDS->Fields[0]->OldValue().AsInteger());
        // Stored at once: a row left being inserted would vanish with one
        // Escape in the log grid, and with it an accepted key.
        ClientDataSet3->Post();
    } else {
        throw Exception("error");
    }
}

void TForm1::Button2Click(TObject* /*Sender*/) { ClientDataSet2->CancelUpdates(); }
