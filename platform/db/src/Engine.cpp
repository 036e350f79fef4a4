// Finds and loads the engine library: beside the executable (a build tree, a
// deployed folder) or, for an installed program, in its private library
// folder. Always by absolute path; nothing in the environment points
// elsewhere. The handle is released on every failure path and kept for the
// life of the process otherwise.
#include "Engine.h"

#include <string>
#include <system_error>

#include "EngineLibrary.h"
#include "rtl/Exception.h"

namespace fs = std::filesystem;

namespace db_engine {

namespace {
const dse_api* g_api = nullptr;
// Why the last load failed, for a caller or a debugger; the exception's
// message stays the same whatever the reason.
std::string g_loadError;

// The first candidate that exists is the one loaded: a broken or unsafe
// library beside the program never gives way to another one elsewhere.
fs::path FindLibrary(std::string& reason) {
    const fs::path folder = library::ExecutableFolder();
    if (folder.empty()) {
        reason = "the folder of the running program is unknown";
        return {};
    }
    fs::path candidates[] = {
        folder / library::kFileName,
#ifdef KT_ENGINE_PRIVATE_DIR
        (folder / KT_ENGINE_PRIVATE_DIR / library::kFileName).lexically_normal(),
#endif
    };
    for (const fs::path& p : candidates) {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(p, ec))) return p;
    }
    reason = library::kFileName + std::string(" not found in ") + library::Utf8(candidates[0].parent_path());
#ifdef KT_ENGINE_PRIVATE_DIR
    reason += " nor in " + library::Utf8(candidates[1].parent_path());
#endif
    return {};
}

const dse_api* TryLoad(std::string& reason) {
    const fs::path path = FindLibrary(reason);
    if (path.empty()) return nullptr;
    library::Opened lib = library::Open(path, reason);
    if (!lib.Entry()) return nullptr;
    const dse_api* api = lib.Entry()(DSE_API_VERSION);
    if (!api || api->version != DSE_API_VERSION || api->size < sizeof(dse_api)) {
        reason = library::Utf8(path) + ": serves another version of the engine interface";
        return nullptr;  // lib closes the library
    }
    lib.Release();
    return api;
}
}  // namespace

const dse_api& Load() {
    if (g_api) return *g_api;
    std::string reason;
    g_api = TryLoad(reason);
    g_loadError = g_api ? std::string() : reason;
    if (!g_api) throw Exception("Error loading dsengine");
    return *g_api;
}

const std::string& LoadError() { return g_loadError; }

void Fail(const dse_api& api, dse_status status) { throw Exception(api.status_message(status)); }

}  // namespace db_engine
