// A run of the data layer on its own: the program's tables and start-up, one
// edit of each kind and an apply with the even-old-key rule, printed as it goes.
#include <iostream>
#include <string>

#include "ProgramTables.h"
#include "TestTables.h"

namespace {
std::string Listed(TDataSet& ds) {
    const std::string keys = Keys(ds);
    return keys.empty() ? "(none)" : keys;
}
}  // namespace

int main() {
    try {
        ProgramTables t;
        TClientDataSet* working = t.ClientDataSet2;
        t.FormCreate();
        std::cout << "working table: " << Listed(*working) << "\n";

        working->First();
        working->Edit();
        working->Fields[0]->SetAsInteger(5);  // 0 -> 5
        working->Next();
        working->Edit();
        working->Fields[0]->SetAsInteger(3);  // 1 -> 3
        working->Last();
        working->Delete();                    // 2
        std::cout << "after edits:   " << Listed(*working) << " (" << working->ChangeCount() << " pending)\n";
        const int failed = t.Apply("-1");
        std::cout << "apply(-1):     " << failed << " refused; log: " << Listed(*t.ClientDataSet3)
                  << "; working table: " << Listed(*working) << " (" << working->ChangeCount() << " pending)\n";
        t.Cancel();
        std::cout << "after cancel:  " << Listed(*working) << "\n";
    } catch (const Exception& e) {
        std::cerr << e.Message() << "\n";
        return 1;
    }
}
