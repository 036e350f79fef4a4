// Finds and loads libdsengine beside the executable. The handle is released
// on every failure path and kept for the life of the process otherwise.
#include "Engine.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "rtl/Exception.h"

namespace db_engine {

namespace {
const dse_api* g_api = nullptr;

std::string ExecutableFolder() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string s(path, static_cast<std::size_t>(n));
    const auto slash = s.rfind('/');
    return slash == std::string::npos ? std::string{} : s.substr(0, slash + 1);
}
}  // namespace

const dse_api& Load() {
    if (g_api) return *g_api;
    const std::string folder = ExecutableFolder();
    if (folder.empty()) throw Exception("Error loading dsengine");
    void* handle = dlopen((folder + "libdsengine.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw Exception("Error loading dsengine");
    auto entry = reinterpret_cast<dse_get_api_fn>(dlsym(handle, "dse_get_api"));
    const dse_api* api = entry ? entry(DSE_API_VERSION) : nullptr;
    if (!api || api->version != DSE_API_VERSION || api->size < sizeof(dse_api)) {
        dlclose(handle);
        throw Exception("Error loading dsengine");
    }
    g_api = api;  // the handle stays open for the process's lifetime
    return *g_api;
}

void Fail(const dse_api& api, dse_status status) { throw Exception(api.status_message(status)); }

}  // namespace db_engine
