// Internal to the db layer, not part of its API (platform/db/include holds that).
// The system-specific half of loading the engine: where the running
// executable is, and opening a library file by absolute path after the
// checks that this system needs. One implementation per system
// (EngineLibraryPosix.cpp, EngineLibraryWindows.cpp); Engine.cpp holds the
// rest. Internal to platform/db.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dsengine/dsengine.h"

namespace db_engine::library {

// A path as UTF-8 text, for messages (never lossy, never throws for an
// unusual name, unlike path::string() on Windows).
inline std::string Utf8(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// The engine's file name on this system.
extern const char* const kFileName;

// The folder of the running executable, absolute; empty when the system
// cannot tell.
std::filesystem::path ExecutableFolder();

// An opened library and its entry point. Closes the library on destruction
// unless Release() was called.
class Opened {
public:
    Opened() = default;
    Opened(void* handle, dse_get_api_fn entry) : handle_(handle), entry_(entry) {}
    Opened(Opened&& o) noexcept : handle_(o.handle_), entry_(o.entry_) { o.handle_ = nullptr; }
    Opened& operator=(Opened&&) = delete;
    Opened(const Opened&) = delete;
    ~Opened();
    dse_get_api_fn Entry() const { return entry_; }
    void Release() { handle_ = nullptr; }  // the library stays loaded for the process's life

private:
    void* handle_ = nullptr;
    dse_get_api_fn entry_ = nullptr;
};

// Checks the file at `path` (absolute) and loads it, never searching any
// folder. On failure returns an empty Opened (Entry() null) and sets
// `reason` to what the checks or the system said; nothing stays loaded.
Opened Open(const std::filesystem::path& path, std::string& reason);

#ifndef _WIN32
// What decides whether a group is a user's private group.
struct GroupFacts {
    bool ownerFound;               // the owner has an entry in the user database
    std::string ownerName;
    unsigned ownerPrimaryGid;
    bool groupFound;               // the group has an entry in the group database
    std::string groupName;
    unsigned gid;
    std::vector<std::string> members;  // as the group database lists them
    bool anotherUsersPrimary;      // some other user has it as primary group
};
// "" when the group is the owner's private group: named after the owner,
// the owner's primary group, and no one else's, listed or primary (the test
// that pam_umask's usergroups option makes, and more); otherwise why not,
// as the end of "writable by the group G, ...".
std::string NotPrivateWhy(const GroupFacts& facts);

// "" when the open file `fd` of `size` bytes is a whole shared object of
// this process's kind that the system loader can follow safely and that
// exports the engine's entry point; otherwise why not, for a person. Reads
// only; never loads.
std::string CheckImage(int fd, std::uint64_t size);
#endif

}  // namespace db_engine::library
