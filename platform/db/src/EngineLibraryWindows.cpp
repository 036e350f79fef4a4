// Loading the engine on Windows: dsengine.dll from the folder of the running
// executable, by absolute path with LoadLibraryExW, so that neither the
// current directory nor PATH is ever searched for it; its own dependencies
// are looked for in its folder and the system's. The engine is linked with a
// static runtime, so it needs nothing else.
#include "EngineLibrary.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>

#include "rtl/Exception.h"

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
// The system's text for an error code, in UTF-8, in one line, with its
// inserts filled in: %1 (the only one the loader's errors use, "Bad EXE
// format for %1.") is `subject`, any other is left out. The text is read
// with its inserts ignored, since the system would read arguments for each.
std::string SystemMessage(DWORD code, const std::string& subject) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string raw;
    if (n > 0 && text) {
        const int len = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
        raw.resize(static_cast<std::size_t>(len));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), raw.data(), len, nullptr, nullptr);
    }
    if (text) LocalFree(text);
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r' || c == '\n') {
            if (!out.empty() && out.back() != ' ') out += ' ';
            continue;
        }
        if (c != '%' || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        const char next = raw[i + 1];
        if (next >= '1' && next <= '9') {
            std::size_t j = i + 1;
            while (j < raw.size() && raw[j] >= '0' && raw[j] <= '9') ++j;
            if (j < raw.size() && raw[j] == '!') {  // a printf format after the number: %1!s!
                const std::size_t end = raw.find('!', j + 1);
                j = end == std::string::npos ? raw.size() : end + 1;
            }
            if (raw.compare(i, 2, "%1") == 0 && (i + 2 == raw.size() || raw[i + 2] < '0' || raw[i + 2] > '9')) out += subject;
            i = j - 1;
        } else if (next == 'n' || next == 'r') {
            if (!out.empty() && out.back() != ' ') out += ' ';
            ++i;
        } else if (next == '0') {
            ++i;
        } else {
            out += next;  // %% and the like: the character itself
            ++i;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out.empty() ? "error " + std::to_string(code) : out;
}
}  // namespace

Opened Open(const fs::path& path, std::string& reason) {
    const std::string name = VisibleText(Utf8(path));
    HMODULE handle = LoadLibraryExW(path.c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!handle) {
        const DWORD error = GetLastError();
        reason = name + ": " + VisibleText(SystemMessage(error, Utf8(path.filename())));
        return {};
    }
    auto entry = reinterpret_cast<dse_get_api_fn>(reinterpret_cast<void*>(GetProcAddress(handle, "dse_get_api")));
    if (!entry) {
        reason = name + ": not the engine (it has no entry point dse_get_api)";
        FreeLibrary(handle);
        return {};
    }
    return Opened(handle, entry);
}

}  // namespace db_engine::library
