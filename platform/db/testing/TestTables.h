// Helpers for the db tests: a one-column client dataset filled with keys,
// what a control sees of a dataset, and the whole table rendered as one string.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "db/ClientDataSet.h"
#include "db/DataSetProvider.h"
#include "db/DataSource.h"
#include "rtl/Exception.h"

// A control's view of a dataset (the display rows), through a data source
// of its own or one that is already there; it hears the dataset's events
// and ignores them.
class TView : public TDataLink {
public:
    explicit TView(TDataSet& ds) {
        source_.SetDataSet(&ds);
        SetDataSource(&source_);
    }
    // As a grid reads its table: through that table's data source.
    explicit TView(TDataSource& source) { SetDataSource(&source); }
    ~TView() noexcept override { SetDataSource(nullptr); }  // as TDataLink's, though source_ is a component

protected:
    void DataEvent(TDataEvent, const TDataEventInfo&) override {}

private:
    TDataSource source_{nullptr};
};

// Rows as "0 1 2"; the row being inserted or edited shows at its place, a
// null as "null", with `marks` a pending change with its mark (*
// modified, + inserted), and with `verdicts` each change the last apply
// left undone with its verdict ("[message]" refused, "[-]" not reached).
inline std::string Rows(TDataSet& ds, bool marks, bool verdicts = false) {
    const TView view(ds);
    std::string out;
    for (int r = 0; r < view.DisplayRecordCount(); ++r) {
        if (r) out += ' ';
        const Variant v = view.DisplayValue(r, 0);
        out += v.IsNull() ? "null" : v.ToString();
        const TUpdateStatus s = marks ? view.DisplayStatus(r) : usUnmodified;
        if (s == usModified) out += '*';
        if (s == usInserted) out += '+';
        std::string message;
        switch (verdicts ? view.DisplayApplyStatus(r, &message) : asPending) {
            case asRefused: out += "[" + message + "]"; break;
            case asNotReached: out += "[-]"; break;
            case asPending: break;
        }
    }
    return out;
}
inline std::string Render(TDataSet& ds) { return ds.Active() ? Rows(ds, true) : "(closed)"; }
// The values alone, "0 1 2".
inline std::string Keys(TDataSet& ds) { return Rows(ds, false); }

// The message of the Exception that f raises, or "no exception".
template <class F>
std::string Raised(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "no exception";
}

// The message of the Exception that a plain `delete p` raises to its own
// catch (not through a call that could pass it on otherwise), or "deleted".
template <class T>
std::string DeleteCaught(T* p) {
    try {
        delete p;
    } catch (const Exception& e) {
        return e.Message();
    }
    return "deleted";
}

// An owner with one client dataset whose persistent field "Key" is
// required, created and filled with `keys` (stored, no pending changes
// other than those of the fill, which are merged away through a packet).
struct KeyTable {
    TComponent owner{nullptr};
    TClientDataSet* ds = new TClientDataSet(&owner);
    TIntegerField* key = new TIntegerField(&owner);

    explicit KeyTable(std::initializer_list<int> keys, bool required = true) {
        ds->SetName("Table1");
        key->SetFieldName("Key");
        key->SetRequired(required);
        key->SetDataSet(ds);
        ds->CreateDataSet();
        for (int k : keys) {
            ds->Append();
            ds->Fields[0]->SetAsInteger(k);
        }
        ds->CheckBrowseMode();
        const Variant image = ds->Data();
        ds->SetData(image);  // the same rows, with an empty change log
    }
};

// A working table served through a provider over a KeyTable; tests set the
// provider's hook.
struct Served {
    KeyTable source;
    TDataSetProvider* provider = new TDataSetProvider(&source.owner);
    TClientDataSet* working = new TClientDataSet(&source.owner);
    explicit Served(std::initializer_list<int> keys) : source(keys) {
        provider->SetName("Provider1");
        provider->SetDataSet(source.ds);
        working->SetProviderName("Provider1");
        working->Open();
    }
    void Modify(int recNo, int to) {
        working->SetRecNo(recNo);
        working->Edit();
        working->Fields[0]->SetAsInteger(to);
        working->Post();
    }
};
