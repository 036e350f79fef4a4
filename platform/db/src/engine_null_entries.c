/* A stand-in engine for the loader's test: it serves the right version and
 * size, with the entry numbered KT_NULL_ENTRY (0 is status_message) left
 * null, the last one when it says "last", or every entry when "all". The loader must refuse it before
 * calling anything; the other entries point at a function that never runs. */
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "dsengine/dsengine.h"

typedef void (*entry)(void);
static void Never(void) { abort(); }
static dse_api api;

DSE_EXPORT const dse_api* dse_get_api(uint32_t version) {
    const char* which = getenv("KT_NULL_ENTRY");
    const size_t first = offsetof(dse_api, status_message);
    unsigned char* bytes = (unsigned char*)&api;
    const size_t n = (sizeof api - first) / sizeof(entry);
    size_t i;
    if (version != DSE_API_VERSION) return NULL;
    for (i = 0; i < n; ++i) {
        entry e = Never;
        if (which && (strcmp(which, "all") == 0 || (strcmp(which, "last") == 0 ? i == n - 1 : (size_t)strtoul(which, NULL, 10) == i)))
            e = NULL;
        memcpy(bytes + first + i * sizeof e, &e, sizeof e);
    }
    api.version = DSE_API_VERSION;
    api.size = (uint32_t)sizeof api;
    return &api;
}
