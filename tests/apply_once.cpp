// The program's start-up and one apply, then the end, for memory checkers
// (scripts/valgrind) that need a run which stops by itself: the entry's own
// steps (Initialize, CreateForm, Run) with a scripted user who, once the
// message loop runs, changes the first key to 5 and the second to 7, types
// -1 into the edit box, clicks Apply and closes the window. Prints what the
// two grids' tables hold after the apply; errors go to stdout, not to a box.
#include <QTimer>
#include <iostream>
#include <string>

#include "TestTables.h"
#include "Unit1.h"

namespace {
void SetKey(int recNo, int key) {
    Form1->ClientDataSet2->SetRecNo(recNo);
    Form1->ClientDataSet2->Edit();
    Form1->ClientDataSet2->Fields[0]->SetAsInteger(key);
    Form1->ClientDataSet2->Post();
}
}  // namespace

int main() {
    Application->Initialize();
    Application->OnException = [](TObject*, const Exception& e) { std::cout << "error: " << e.Message() << std::endl; };
    Application->CreateForm(Form1);
    if (!Form1) return 1;
    QTimer::singleShot(0, [] {
        SetKey(1, 5);  // old key 0: accepted
        SetKey(2, 7);  // old key 1: refused
        Form1->Edit1->SetText("-1");
        Form1->Button1->Click();
        std::cout << "working: " << Keys(*Form1->ClientDataSet2) << "; pending: " << Form1->ClientDataSet2->ChangeCount()
                  << "; log: " << Keys(*Form1->ClientDataSet3) << std::endl;
        Form1->Close();
    });
    Application->Run();
    return 0;
}
