// ReleaseEngineMemory: see db/EngineMemory.h.
#include "db/EngineMemory.h"

#include "Engine.h"

// Gets the engine's function table and has it release its blocks.
void ReleaseEngineMemory() {
    const dse_api& api = db_engine::Load();
    api.release_blocks();
}
