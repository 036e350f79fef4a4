// Loading the engine on Windows: dsengine.dll from the folder of the running
// executable, by absolute path with LoadLibraryExW, so that neither the
// current directory nor PATH is ever searched for it; its own dependencies
// are looked for in its folder and the system's. The engine is linked with a
// static runtime, so it needs nothing else.
#include "EngineLibrary.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>

namespace fs = std::filesystem;

namespace db_engine::library {

const char* const kFileName = "dsengine.dll";

fs::path ExecutableFolder() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) return fs::path(std::wstring(buf.data(), n)).parent_path();
        if (buf.size() >= 32768) return {};  // longer than any Windows path
        buf.resize(buf.size() * 2);
    }
}

Opened::~Opened() {
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

namespace {
// The system's text for an error code, in UTF-8, without the trailing line break.
std::string SystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (n > 0 && text) {
        const int len = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
        out.resize(static_cast<std::size_t>(len));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), out.data(), len, nullptr, nullptr);
    }
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return out.empty() ? "error " + std::to_string(code) : out;
}
}  // namespace

Opened Open(const fs::path& path, std::string& reason) {
    const std::string name = Utf8(path);
    HMODULE handle = LoadLibraryExW(path.c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!handle) {
        reason = name + ": " + SystemMessage(GetLastError());
        return {};
    }
    auto entry = reinterpret_cast<dse_get_api_fn>(reinterpret_cast<void*>(GetProcAddress(handle, "dse_get_api")));
    if (!entry) {
        reason = name + ": has no entry point dse_get_api";
        FreeLibrary(handle);
        return {};
    }
    return Opened(handle, entry);
}

}  // namespace db_engine::library
