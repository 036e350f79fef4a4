// Test code: the client dataset's testing peer, its friend, which reaches
// what programs never do.
#pragma once

#include <string>

#include "db/ClientDataSet.h"

struct ClientDataSetTesting {
    // Why the engine library could not be loaded at the last try; "" once
    // it is loaded or before any try (the message shown stays "Error
    // loading dsengine", with this as its detail).
    static const std::string& EngineLoadError() { return TCustomClientDataSet::EngineLoadError(); }
};
