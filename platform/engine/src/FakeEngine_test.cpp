// An engine whose function table says another version or size than it
// should, for the loader's tests: the real engine's entries, with `version`
// and `size` set by FAKE_VERSION and FAKE_SIZE. The real engine's entry
// point is compiled here as dse_real_get_api.
#include "dsengine/dsengine.h"

#undef dse_get_api

namespace {
struct Longer {
    dse_api api;
    void (*later)(void);  // an entry of a version after ours
};
Longer g_table;
}  // namespace

extern "C" DSE_EXPORT const dse_api* dse_get_api(uint32_t version) {
    const dse_api* real = dse_real_get_api(DSE_API_VERSION);
    if (!real || version < 1) return nullptr;
    g_table.api = *real;
    g_table.api.version = FAKE_VERSION;
    g_table.api.size = FAKE_SIZE;
    return &g_table.api;
}
