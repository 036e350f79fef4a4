// Internal to the db layer, not part of its API (platform/db/include holds that).
// Loading the dataset engine at run time, and turning its status values
// into Exceptions.
#pragma once

#include <string>

#include "dsengine/dsengine.h"

namespace db_engine {

// The engine's entry points. Loads the engine library on first use, from the
// folder of the running executable or the program's private library folder,
// and keeps it loaded. Raises Exception("Error loading dsengine") when the
// library is missing, truncated, unsafe to load (see EngineLibraryPosix.cpp),
// not a loadable library, lacks its entry point or serves another version;
// the next call then tries again.
const dse_api& Load();
// Why the last call of Load failed; empty after a success or before any call.
const std::string& LoadError();

// Raises Exception with the engine's message (EOutOfMemory for DSE_NO_MEMORY).
[[noreturn]] void Fail(const dse_api& api, dse_status status);
// Raises Exception with the engine's message unless status is DSE_OK.
// Inline: every cell read and edit passes here.
inline void Check(const dse_api& api, dse_status status) {
    if (status != DSE_OK) Fail(api, status);
}

}  // namespace db_engine
