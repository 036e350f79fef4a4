// Internal to the db layer, not part of its API (platform/db/include holds that).
// What a delta reads of the client dataset whose changes it holds: the
// engine and table, which the client dataset keeps protected for it.
//
// How: a struct derived from the class names the member (a protected
// member may be named through a derived class), which yields a pointer to
// the base's member, applied here to the dataset the delta reads (another
// object than the delta itself). The struct is never made; each call is as
// cheap as the member itself.
#pragma once

#include "db/ClientDataSet.h"

namespace db_p {

struct ClientDataSet : TCustomClientDataSet {
    static const dse_api& Api(const TCustomClientDataSet& ds) { return (ds.*&ClientDataSet::EngineApi)(); }
    static dse_table* Table(const TCustomClientDataSet& ds) { return (ds.*&ClientDataSet::EngineTable)(); }
};

}  // namespace db_p
