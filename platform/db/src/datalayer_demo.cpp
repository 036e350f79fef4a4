// A run of the data layer on its own: the program's tables and start-up, one
// edit of each kind and an apply with the even-old-key rule, printed as it goes.
#include <iostream>
#include <string>

#include "ProgramTables.h"

namespace {
std::string Keys(TDataSet& ds) {
    std::string out;
    for (int r = 0; r < ds.DisplayRecordCount(); ++r) out += (r ? " " : "") + ds.DisplayValue(r, 0).ToString();
    return out.empty() ? "(none)" : out;
}
}  // namespace

int main() {
    try {
        ProgramTables t;
        TClientDataSet* working = t.ClientDataSet2;
        t.FormCreate();
        std::cout << "working table: " << Keys(*working) << "\n";

        working->First();
        working->Edit();
        working->Fields[0]->SetAsInteger(5);  // 0 -> 5
        working->Next();
        working->Edit();
        working->Fields[0]->SetAsInteger(3);  // 1 -> 3
        working->Last();
        working->Delete();                    // 2
        std::cout << "after edits:   " << Keys(*working) << " (" << working->ChangeCount() << " pending)\n";
        const int failed = t.Apply("-1");
        std::cout << "apply(-1):     " << failed << " refused; log: " << Keys(*t.ClientDataSet3)
                  << "; working table: " << Keys(*working) << " (" << working->ChangeCount() << " pending)\n";
        t.Cancel();
        std::cout << "after cancel:  " << Keys(*working) << "\n";
    } catch (const Exception& e) {
        std::cerr << e.Message() << "\n";
        return 1;
    }
}
