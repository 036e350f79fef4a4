// Test code: the client dataset's testing peer, its friend, which reaches
// what programs never do.
#pragma once

#include <cstddef>
#include <string>

#include "db/ClientDataSet.h"

struct ClientDataSetTesting {
    // Why the engine library could not be loaded at the last try; "" once
    // it is loaded or before any try (the message shown stays "Error
    // loading dsengine", with this as its detail).
    static const std::string& EngineLoadError() { return TCustomClientDataSet::EngineLoadError(); }
    // What the journal's step lists hold, in bytes of room.
    static std::size_t JournalBytes(const TCustomClientDataSet& ds) { return ds.JournalBytes(); }
};
