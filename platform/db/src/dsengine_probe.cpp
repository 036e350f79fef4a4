// A program that creates one table, for the test that runs it where the
// engine library is absent, broken or unsafe. Prints what happened on stdout
// and, after each failure, the exception's detail on stderr (where the
// loader writes its reason too).
#include <iostream>

#include "db/ClientDataSet.h"
#include "rtl/Exception.h"

int main() {
    TComponent owner(nullptr);
    auto* ds = new TClientDataSet(&owner);
    auto* key = new TIntegerField(&owner);
    key->SetFieldName("Key");
    key->SetDataSet(ds);
    for (int attempt = 0; attempt < 2; ++attempt) {  // a failed load is tried again
        try {
            ds->CreateDataSet();
            std::cout << "created, active=" << ds->Active() << "\n";
        } catch (const Exception& e) {
            std::cout << "raised: " << e.Message() << ", active=" << ds->Active() << "\n";
            std::cerr << "detail: " << e.Detail() << std::endl;
        }
    }
}
