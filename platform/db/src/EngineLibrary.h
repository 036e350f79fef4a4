// Internal to the db layer, not part of its API (platform/db/include holds that).
// The system-specific half of loading the engine: where the running
// executable is, and opening a library file by absolute path after the
// checks that this system needs. One implementation per system
// (EngineLibraryPosix.cpp, EngineLibraryWindows.cpp); Engine.cpp holds the
// rest. Internal to platform/db.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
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

// A file's access control list, as the system keeps it in the file's
// "system.posix_acl_access" attribute: a version (2) and entries of a
// 16-bit tag, 16-bit permissions and a 32-bit user or group id, all
// little-endian. With such a list the group bits of the mode are its mask,
// not the owning group's rights.
struct AclEntry {
    enum Tag : unsigned { kOwner = 0x01, kUser = 0x02, kOwningGroup = 0x04, kGroup = 0x08, kMask = 0x10, kOthers = 0x20 };
    unsigned tag;
    unsigned perm;  // 4 read, 2 write, 1 execute
    unsigned id;    // the user of kUser, the group of kGroup
};
struct Acl {
    bool present = false;           // the file has one; when not, the mode bits say it all
    std::vector<AclEntry> entries;
    std::string unreadable;         // why it could not be read; then nothing can be told from it
};
// The list from what reading the attribute gave: `error` 0 and the
// attribute's bytes, or the errno. A file system without access control
// lists (ENOTSUP) or a file without one (ENODATA) is no error.
Acl ParseAcl(int error, std::string_view value);

// "" when no entry of `acl` but the owner's own lets anyone write, with the
// mask applied as the system applies it (to named users, the owning group
// and named groups); otherwise who may, as "writable by …". Root and the owner named as users are the owner's own, and
// so is a group that `notPrivateWhy(gid)` calls the owner's private group
// (it returns "" then, or else why not); the owning group is shown as
// `owningGroupName`.
std::string AclWritableWhy(const Acl& acl, unsigned owner, unsigned owningGroup, const std::string& owningGroupName,
                           const std::function<std::string(unsigned gid)>& notPrivateWhy);

// "" when the open file `fd` of `size` bytes is a whole shared object of
// this process's kind that the system loader can follow safely and that
// exports the engine's entry point; otherwise why not, for a person. Reads
// only; never loads.
std::string CheckImage(int fd, std::uint64_t size);
#endif

}  // namespace db_engine::library
