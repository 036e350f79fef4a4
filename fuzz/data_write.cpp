// Fuzz target: a write of Data on a client dataset, as the start-up does for
// the log table, with the fuzzer's bytes as the packet. The engine is loaded
// from libdsengine.so beside this executable, as the program loads it.
//
// Two tables take every input: one with no fields of its own (it takes the
// packet's columns) and one with the persistent required field "Key". Each
// input must either open the table with exactly the packet's rows (reading
// Data back gives the same bytes), or raise an Exception with a message and
// leave the table as it was: open, same rows, same pending changes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/ClientDataSet.h"
#include "rtl/Exception.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

struct Tables {
    TComponent owner{nullptr};
    TClientDataSet* loose = new TClientDataSet(&owner);
    TClientDataSet* keyed = new TClientDataSet(&owner);
    TIntegerField* key = new TIntegerField(&owner);
    Variant start;  // what each table holds before every input

    Tables() {
        key->SetFieldName("Key");
        key->SetRequired(true);
        key->SetDataSet(keyed);
        keyed->CreateDataSet();
        for (int k = 0; k < 3; ++k) {
            keyed->Append();
            keyed->Fields[0]->SetAsInteger(k);
        }
        keyed->Post();
        start = keyed->Data();
    }

    // Back to the start, with one pending change so that "changes nothing"
    // covers the change log too.
    void Reset(TClientDataSet& t) {
        t.SetData(start);
        t.First();
        t.Edit();
        t.Fields[0]->SetAsInteger(40);
        t.Post();
    }
};

// A message that says what was wrong with the packet.
bool Clear(const std::string& m) {
    for (const char* start : {"Invalid data packet: ", "Data packet does not match the dataset's fields", "Field '",
                              "Table too large"})
        if (m.rfind(start, 0) == 0) return true;
    return false;
}

std::vector<std::uint8_t> Bytes(const TClientDataSet& t) { return t.Data().AsPacket(); }

void Check(Tables& tables, TClientDataSet& t, const std::vector<std::uint8_t>& input) {
    tables.Reset(t);
    const std::vector<std::uint8_t> before = Bytes(t);
    const int fieldsBefore = t.Fields.Count();
    try {
        t.SetData(Variant::FromPacket(input));
    } catch (const Exception& e) {
        Require(Clear(e.Message()));
        Require(t.Active() && t.State() == dsBrowse);
        Require(t.Fields.Count() == fieldsBefore);
        Require(t.ChangeCount() == 1);
        Require(Bytes(t) == before);
        return;
    }
    // Anything but an Exception leaves this function and ends the run as a crash.
    Require(t.Active() && t.ChangeCount() == 0);
    Require(Bytes(t) == input);
    int rows = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        for (int c = 0; c < t.Fields.Count(); ++c) (void)t.Fields[c]->Value();
        ++rows;
    }
    Require(rows == t.RecordCount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Tables tables;
    const std::vector<std::uint8_t> input(data, data + size);
    Check(tables, *tables.loose, input);
    Check(tables, *tables.keyed, input);
    return 0;
}
