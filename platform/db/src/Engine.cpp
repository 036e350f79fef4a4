// Finds and loads the engine library: beside the executable (a build tree, a
// deployed folder) or, for an installed program, in its private library
// folder. Always by absolute path; nothing in the environment points
// elsewhere. The handle is released on every failure path and kept for the
// life of the process otherwise.
#include "Engine.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "EngineLibrary.h"
#include "rtl/Exception.h"

namespace fs = std::filesystem;

namespace db_engine {

namespace {
const dse_api* g_api = nullptr;
// Why the last load failed; the exception's message stays the same whatever
// the reason, which it carries as its detail.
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
    reason = VisibleText(library::Utf8(candidates[0])) + ": " + std::strerror(ENOENT);
#ifdef KT_ENGINE_PRIVATE_DIR
    reason += " (nor is it in " + VisibleText(library::Utf8(candidates[1].parent_path())) + ")";
#endif
    return {};
}

// Every entry of the table is a function pointer after the two counts; an
// engine that leaves one null cannot be called.
bool EveryEntrySet(const dse_api& api) {
    using Entry = void (*)();
    constexpr std::size_t first = offsetof(dse_api, status_message);
    static_assert((sizeof(dse_api) - first) % sizeof(Entry) == 0 && first == 2 * sizeof(std::uint32_t));
    const auto* bytes = reinterpret_cast<const unsigned char*>(&api);
    for (std::size_t at = first; at < sizeof(dse_api); at += sizeof(Entry)) {
        Entry e;
        std::memcpy(&e, bytes + at, sizeof e);
        if (!e) return false;
    }
    return true;
}

const dse_api* TryLoad(std::string& reason) {
    const fs::path path = FindLibrary(reason);
    if (path.empty()) return nullptr;
    library::Opened lib = library::Open(path, reason);
    if (!lib.Entry()) return nullptr;
    const dse_api* api = lib.Entry()(DSE_API_VERSION);
    // The same rule as the engine's: a table of our version or a later one,
    // at least as long as ours (and only then are our entries read).
    if (!api || api->version < DSE_API_VERSION || api->size < DSE_API_SIZE(DSE_API_VERSION) || !EveryEntrySet(*api)) {
        reason = VisibleText(library::Utf8(path)) + ": the engine there serves another version of its interface";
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
    if (!g_api) {
        // Once for each reason, however often the program tries again.
        static std::string told;
        if (reason != told) {
            std::fprintf(stderr, "Error loading dsengine: %s\n", reason.c_str());
            std::fflush(stderr);
            told = reason;
        }
        throw Exception("Error loading dsengine", reason);
    }
    return *g_api;
}

const std::string& LoadError() { return g_loadError; }

void Fail(const dse_api& api, dse_status status) {
    if (status == DSE_NO_MEMORY) throw EOutOfMemory();
    throw Exception(api.status_message(status));
}

}  // namespace db_engine
