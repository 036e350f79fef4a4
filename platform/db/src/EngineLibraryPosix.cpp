// Loading the engine on Linux. Before the system loader sees the file (its
// constructors run inside dlopen, and it follows the file's own tables
// without checking them: a truncated file kills the process with SIGBUS, a
// damaged dynamic section with SIGSEGV), the file is checked:
// - safe to load: a regular file owned by root or by the user running the
//   program and writable by no one else; its folder and every folder above
//   it likewise (others may write to one only if it is sticky, as /tmp);
//   every link on the way owned by root or the user. Writable by the mode
//   bits or through an access control list: with one, the mode's group bits
//   are only its mask. Write access through a group counts as someone
//   else's unless the group is the owner's private one, as umask 002 systems
//   give every user;
// - whole: an ELF shared object of this process's class and byte order whose
//   program headers, loadable segments and section headers lie inside the
//   file, and whose dynamic section and every table it points at lie inside
//   what the file loads;
// - the engine: it exports dse_get_api (so another library's start code
//   never runs).
// The checked file is then loaded through its open descriptor, so what is
// loaded is the very file that was checked, even if the path changes meanwhile.
#include "EngineLibrary.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstring>
#include <vector>

#include "rtl/Exception.h"

namespace fs = std::filesystem;

namespace db_engine::library {

const char* const kFileName = "libdsengine.so";

fs::path ExecutableFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.is_absolute()) return {};
    return exe.parent_path();
}

Opened::~Opened() {
    if (handle_) dlclose(handle_);
}

namespace {

#if UINTPTR_MAX == 0xffffffffffffffffu
using Ehdr = Elf64_Ehdr;
using Phdr = Elf64_Phdr;
using Dyn = Elf64_Dyn;
using Sym = Elf64_Sym;
using Rela = Elf64_Rela;
using Rel = Elf64_Rel;
using Addr = Elf64_Addr;
using Verneed = Elf64_Verneed;
using Vernaux = Elf64_Vernaux;
using Verdef = Elf64_Verdef;
using Verdaux = Elf64_Verdaux;
constexpr unsigned char kClass = ELFCLASS64;
inline std::uint64_t RelSym(std::uint64_t info) { return ELF64_R_SYM(info); }
#else
using Ehdr = Elf32_Ehdr;
using Phdr = Elf32_Phdr;
using Dyn = Elf32_Dyn;
using Sym = Elf32_Sym;
using Rela = Elf32_Rela;
using Rel = Elf32_Rel;
using Addr = Elf32_Addr;
using Verneed = Elf32_Verneed;
using Vernaux = Elf32_Vernaux;
using Verdef = Elf32_Verdef;
using Verdaux = Elf32_Verdaux;
constexpr unsigned char kClass = ELFCLASS32;
inline std::uint64_t RelSym(std::uint64_t info) { return ELF32_R_SYM(info); }
#endif
constexpr unsigned char kData = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

// A path or a name from the system as a message shows it: no character in it
// can cut, hide or reorder the message.
std::string Shown(const fs::path& p) { return VisibleText(Utf8(p)); }

// Closes a descriptor on every path.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

bool ReadAt(int fd, void* buf, std::size_t n, std::uint64_t offset) {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        const ssize_t got = ::pread(fd, p, n, static_cast<off_t>(offset));
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

// ---- who may change a file ----

struct User {
    bool found = false;
    std::string name;
    gid_t gid = 0;  // primary group
};

User LookUpUser(uid_t uid) {
    std::vector<char> buf(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    while (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 22))
        buf.resize(buf.size() * 2);
    if (!found) return {};
    return {true, pw.pw_name, pw.pw_gid};
}

struct Group {
    bool found = false;
    std::string name;
    std::vector<std::string> members;
};

Group LookUpGroup(gid_t gid) {
    std::vector<char> buf(16384);
    struct group gr {};
    struct group* found = nullptr;
    while (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 22))
        buf.resize(buf.size() * 2);
    if (!found) return {};
    Group g{true, gr.gr_name, {}};
    for (char** m = gr.gr_mem; m && *m; ++m) g.members.emplace_back(*m);
    return g;
}

std::string WhoIs(uid_t uid) {
    const User u = LookUpUser(uid);
    const std::string id = "uid " + std::to_string(uid);
    return u.found ? VisibleText(u.name) + " (" + id + ")" : id;
}

std::string GroupName(gid_t gid) {
    const Group g = LookUpGroup(gid);
    return g.found ? VisibleText(g.name) : "gid " + std::to_string(gid);
}

bool OwnedByUserOrRoot(const struct stat& st) { return st.st_uid == 0 || st.st_uid == ::geteuid(); }

std::string NotOwnedWhy(const struct stat& st) {
    if (OwnedByUserOrRoot(st)) return {};
    return "owned by " + WhoIs(st.st_uid) + ", neither root nor the user running the program";
}

}  // namespace

std::string NotPrivateWhy(const GroupFacts& f) {
    if (!f.ownerFound || !f.groupFound || f.ownerPrimaryGid != f.gid || f.groupName != f.ownerName)
        return "which is not its owner's private group";
    for (const std::string& m : f.members)
        if (m != f.ownerName) return "which other users share";
    return f.anotherUsersPrimary ? "which other users share" : "";
}

Acl ParseAcl(int error, std::string_view value) {
    Acl acl;
    if (error == ENOTSUP || error == ENODATA) return acl;
    acl.present = true;
    if (error != 0) {
        acl.unreadable = std::string("its access control list cannot be read (") + std::strerror(error) + ")";
        return acl;
    }
    const auto byte = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(value[at])); };
    const auto u16 = [&](std::size_t at) { return byte(at) | byte(at + 1) << 8; };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    const std::size_t kHead = 4, kEntry = 8;
    if (value.size() < kHead || (value.size() - kHead) % kEntry != 0 || u32(0) != 2) {
        acl.unreadable = "its access control list is of a form this program does not know";
        return acl;
    }
    for (std::size_t at = kHead; at < value.size(); at += kEntry) {
        const AclEntry e{u16(at), u16(at + 2), u32(at + 4)};
        switch (e.tag) {
            case AclEntry::kOwner: case AclEntry::kUser: case AclEntry::kOwningGroup:
            case AclEntry::kGroup: case AclEntry::kMask: case AclEntry::kOthers: break;
            default:
                acl.unreadable = "its access control list has an entry of a kind this program does not know";
                acl.entries.clear();
                return acl;
        }
        acl.entries.push_back(e);
    }
    return acl;
}

std::string AclWritableWhy(const Acl& acl, unsigned owner, unsigned owningGroup, const std::string& owningGroupName,
                           const std::function<std::string(unsigned gid)>& notPrivateWhy) {
    constexpr unsigned kWrite = 2;
    unsigned mask = 7;  // without a mask entry nothing is masked
    for (const AclEntry& e : acl.entries)
        if (e.tag == AclEntry::kMask) mask = e.perm;
    const std::string through = " through an access control list";
    for (const AclEntry& e : acl.entries) {
        switch (e.tag) {
            case AclEntry::kUser:
                if ((e.perm & mask & kWrite) && e.id != owner && e.id != 0)
                    return "writable by user " + std::to_string(e.id) + through;
                break;
            case AclEntry::kOwningGroup:
                if (e.perm & mask & kWrite) {
                    if (std::string why = notPrivateWhy(owningGroup); !why.empty())
                        return "writable by the group " + owningGroupName + ", " + why;
                }
                break;
            case AclEntry::kGroup:
                if ((e.perm & mask & kWrite) && !notPrivateWhy(e.id).empty())
                    return "writable by group " + std::to_string(e.id) + through;
                break;
            case AclEntry::kOthers:
                if (e.perm & kWrite) return "writable by others";
                break;
            default: break;
        }
    }
    return {};
}

namespace {

std::string NotPrivateWhy(uid_t owner, gid_t gid) {
    const User u = LookUpUser(owner);
    const Group g = LookUpGroup(gid);
    GroupFacts facts{u.found, u.name, u.gid, g.found, g.name, gid, g.members, false};
    if (u.found && g.found) {
        ::setpwent();
        while (const struct passwd* p = ::getpwent()) {
            if (p->pw_gid == gid && p->pw_uid != owner) {
                facts.anotherUsersPrimary = true;
                break;
            }
        }
        ::endpwent();
    }
    return NotPrivateWhy(facts);
}

// The access control list of the open file `fd`, or of the folder `path`
// when `fd` is -1.
Acl ReadAcl(int fd, const fs::path& path) {
    const char* const kName = "system.posix_acl_access";
    std::string value(256, '\0');
    for (int tries = 0; tries < 8; ++tries) {
        const ssize_t got = fd >= 0 ? ::fgetxattr(fd, kName, value.data(), value.size())
                                    : ::getxattr(path.c_str(), kName, value.data(), value.size());
        if (got >= 0) return ParseAcl(0, std::string_view(value.data(), static_cast<std::size_t>(got)));
        if (errno != ERANGE) return ParseAcl(errno, {});
        value.resize(value.size() * 4);  // grown meanwhile; a list has at most a few thousand entries
    }
    return ParseAcl(ERANGE, {});
}

// "" when no one but the owner (and root) can write to what `st` describes,
// by its mode bits and by `acl`, its access control list.
std::string WritableWhy(const struct stat& st, const Acl& acl) {
    if (st.st_mode & S_IWOTH) return "writable by others";
    if (!acl.unreadable.empty()) return "not known to be safe: " + acl.unreadable;
    // With a list, the group bits are its mask: the list says what the owning group may.
    if (acl.present)
        return AclWritableWhy(acl, st.st_uid, st.st_gid, GroupName(st.st_gid),
                              [&](unsigned gid) { return NotPrivateWhy(st.st_uid, gid); });
    if (st.st_mode & S_IWGRP) {
        if (std::string why = NotPrivateWhy(st.st_uid, st.st_gid); !why.empty())
            return "writable by the group " + GroupName(st.st_gid) + ", " + why;
    }
    return {};
}

// `folder` and every folder above it up to the root: whoever may replace
// one of them may replace what is inside.
std::string CheckFolders(const fs::path& folder) {
    for (fs::path at = folder;; at = at.parent_path()) {
        const std::string named = (at == folder ? "its folder " : "the folder ") + Shown(at) + (at == folder ? "" : " above it");
        struct stat st;
        if (::stat(at.c_str(), &st) != 0) return named + ": " + std::strerror(errno);
        if (std::string why = NotOwnedWhy(st); !why.empty()) return named + " is " + why;
        // As /tmp: others may add files there, never rename or remove ours.
        if (!(st.st_mode & S_ISVTX)) {
            if (std::string why = WritableWhy(st, ReadAcl(-1, at)); !why.empty()) return named + " is " + why;
        }
        if (at == at.parent_path() || at.parent_path().empty()) return {};
    }
}

// Every link met on the way to the file, through any folder: owned by root
// or the user, in a folder that passes the folder check. "" when so.
std::string CheckLinks(const fs::path& path, int depth = 0) {
    if (depth > 40) return "too many levels of links";
    std::vector<fs::path> parts(path.begin(), path.end());
    fs::path prefix;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        prefix /= parts[i];
        struct stat st;
        if (::lstat(prefix.c_str(), &st) != 0) return {};  // what is missing, the open that follows says
        if (!S_ISLNK(st.st_mode)) continue;
        if (std::string why = NotOwnedWhy(st); !why.empty()) return "the link " + Shown(prefix) + " is " + why;
        if (std::string why = CheckFolders(prefix.parent_path()); !why.empty())
            return "the link " + Shown(prefix) + ": " + why;
        std::error_code ec;
        fs::path target = fs::read_symlink(prefix, ec);
        if (ec) return {};
        if (target.is_relative()) target = prefix.parent_path() / target;
        for (std::size_t j = i + 1; j < parts.size(); ++j) target /= parts[j];
        return CheckLinks(target.lexically_normal(), depth + 1);
    }
    return {};
}

// ---- whether the file is whole ----

// The loadable segments of an image, for finding an address in them.
class Segments {
public:
    Segments(int fd, std::vector<Phdr> loads) : fd_(fd), loads_(std::move(loads)) {}

    // [addr, addr + n) lies inside one loaded segment's memory.
    bool Mapped(std::uint64_t addr, std::uint64_t n) const {
        for (const Phdr& p : loads_)
            if (addr >= p.p_vaddr && Inside(addr - p.p_vaddr, n, p.p_memsz)) return true;
        return false;
    }
    bool Executable(std::uint64_t addr) const {
        for (const Phdr& p : loads_)
            if ((p.p_flags & PF_X) && addr >= p.p_vaddr && addr - p.p_vaddr < p.p_memsz) return true;
        return false;
    }
    // Reads [addr, addr + n) of the image from the part of one segment that
    // the file supplies; false when it lies elsewhere.
    bool Read(std::uint64_t addr, void* out, std::uint64_t n) const {
        std::uint64_t offset;
        return Locate(addr, n, offset) && (n == 0 || ReadAt(fd_, out, static_cast<std::size_t>(n), offset));
    }
    // Nothing is allocated for a table before it is known to lie in the
    // file, so a damaged size cannot ask for more memory than the file has.
    template <class T>
    bool ReadArray(std::uint64_t addr, std::uint64_t count, std::vector<T>& out) const {
        std::uint64_t offset;
        if (count > UINT64_MAX / sizeof(T) || !Locate(addr, count * sizeof(T), offset)) return false;
        out.resize(static_cast<std::size_t>(count));
        return count == 0 || ReadAt(fd_, out.data(), static_cast<std::size_t>(count * sizeof(T)), offset);
    }

private:
    bool Locate(std::uint64_t addr, std::uint64_t n, std::uint64_t& offset) const {
        for (const Phdr& p : loads_)
            if (addr >= p.p_vaddr && Inside(addr - p.p_vaddr, n, p.p_filesz)) {
                offset = p.p_offset + (addr - p.p_vaddr);
                return true;
            }
        return false;
    }

    int fd_;
    std::vector<Phdr> loads_;
};

// What the dynamic section says, as far as the checks need it.
struct Dynamic {
    std::uint64_t strtab = 0, strsz = 0, symtab = 0, syment = 0, hash = 0, gnuHash = 0;
    std::uint64_t rela = 0, relasz = 0, relaent = 0, rel = 0, relsz = 0, relent = 0;
    std::uint64_t jmprel = 0, pltrelsz = 0, pltrel = 0, relr = 0, relrsz = 0;
    std::uint64_t init = 0, fini = 0;
    std::uint64_t initArray = 0, initArraysz = 0, finiArray = 0, finiArraysz = 0, preinitArray = 0,
                  preinitArraysz = 0;
    std::uint64_t versym = 0, verdef = 0, verdefnum = 0, verneed = 0, verneednum = 0;
    std::vector<std::uint64_t> strings;  // offsets of NEEDED, SONAME, RPATH, RUNPATH
};

// The number of dynamic symbols, from the hash table the loader will use;
// 0 and `why` set when that table lies outside the loaded segments.
std::uint64_t SymbolCount(const Segments& image, const Dynamic& d, std::string& why) {
    if (d.hash) {
        std::uint32_t head[2];
        std::vector<std::uint32_t> rest;
        if (!image.Read(d.hash, head, sizeof head) ||
            !image.ReadArray(d.hash + sizeof head, std::uint64_t{head[0]} + head[1], rest)) {
            why = "its symbol hash table";
            return 0;
        }
        if (!d.gnuHash) return head[1];
    }
    if (!d.gnuHash) {
        why = "its symbol hash table (it has none)";
        return 0;
    }
    std::uint32_t head[4];  // buckets, first hashed symbol, bloom words, bloom shift
    std::vector<std::uint32_t> buckets;
    if (!image.Read(d.gnuHash, head, sizeof head)) {
        why = "its GNU symbol hash table";
        return 0;
    }
    const std::uint64_t bloomAt = d.gnuHash + sizeof head, bloomSize = std::uint64_t{head[2]} * sizeof(Addr);
    const std::uint64_t bucketsAt = bloomAt + bloomSize, chainsAt = bucketsAt + std::uint64_t{head[0]} * 4;
    if (!image.Mapped(bloomAt, bloomSize) || !image.ReadArray(bucketsAt, head[0], buckets)) {
        why = "its GNU symbol hash table";
        return 0;
    }
    std::uint64_t last = 0;
    for (std::uint32_t b : buckets) last = std::max<std::uint64_t>(last, b);
    if (last == 0) return head[1];
    if (last < head[1]) {
        why = "its GNU symbol hash table";
        return 0;
    }
    // The chain of the last bucket ends with the last symbol.
    for (const std::uint64_t end = last + (1u << 20); last < end; ++last) {
        std::uint32_t h;
        if (!image.Read(chainsAt + (last - head[1]) * 4, &h, sizeof h)) {
            why = "its GNU symbol hash table";
            return 0;
        }
        if (h & 1u) return last + 1;
    }
    why = "its GNU symbol hash table";
    return 0;
}

// "" when the dynamic section and what it points at lie inside the loaded
// segments: the system loader reads them all without checking.
std::string CheckDynamic(const Segments& image, const Phdr& dynamic) {
    const std::string outside = " lies outside what the library loads", outsideAll = " lie outside what the library loads";
    if (dynamic.p_filesz % sizeof(Dyn) != 0 || !image.Mapped(dynamic.p_vaddr, dynamic.p_memsz))
        return "damaged: its dynamic section" + outside;
    std::vector<Dyn> dyn;
    if (!image.ReadArray(dynamic.p_vaddr, dynamic.p_filesz / sizeof(Dyn), dyn))
        return "damaged: its dynamic section" + outside;
    Dynamic d;
    bool ended = false;
    for (const Dyn& e : dyn) {
        const std::uint64_t v = e.d_un.d_val;
        switch (e.d_tag) {
            case DT_NULL: ended = true; break;
            case DT_STRTAB: d.strtab = v; break;
            case DT_STRSZ: d.strsz = v; break;
            case DT_SYMTAB: d.symtab = v; break;
            case DT_SYMENT: d.syment = v; break;
            case DT_HASH: d.hash = v; break;
            case DT_GNU_HASH: d.gnuHash = v; break;
            case DT_RELA: d.rela = v; break;
            case DT_RELASZ: d.relasz = v; break;
            case DT_RELAENT: d.relaent = v; break;
            case DT_REL: d.rel = v; break;
            case DT_RELSZ: d.relsz = v; break;
            case DT_RELENT: d.relent = v; break;
            case DT_JMPREL: d.jmprel = v; break;
            case DT_PLTRELSZ: d.pltrelsz = v; break;
            case DT_PLTREL: d.pltrel = v; break;
#ifdef DT_RELR
            case DT_RELR: d.relr = v; break;
            case DT_RELRSZ: d.relrsz = v; break;
#endif
            case DT_INIT: d.init = v; break;
            case DT_FINI: d.fini = v; break;
            case DT_INIT_ARRAY: d.initArray = v; break;
            case DT_INIT_ARRAYSZ: d.initArraysz = v; break;
            case DT_FINI_ARRAY: d.finiArray = v; break;
            case DT_FINI_ARRAYSZ: d.finiArraysz = v; break;
            case DT_PREINIT_ARRAY: d.preinitArray = v; break;
            case DT_PREINIT_ARRAYSZ: d.preinitArraysz = v; break;
            case DT_VERSYM: d.versym = v; break;
            case DT_VERDEF: d.verdef = v; break;
            case DT_VERDEFNUM: d.verdefnum = v; break;
            case DT_VERNEED: d.verneed = v; break;
            case DT_VERNEEDNUM: d.verneednum = v; break;
            case DT_NEEDED: case DT_SONAME: case DT_RPATH: case DT_RUNPATH: d.strings.push_back(v); break;
            default: break;
        }
        if (ended) break;
    }
    if (!ended) return "damaged: its dynamic section has no end";

    std::vector<char> strtab;
    if (!d.strtab || !image.ReadArray(d.strtab, d.strsz, strtab)) return "damaged: its string table" + outside;
    const auto name = [&](std::uint64_t off) { return off < strtab.size() && std::memchr(&strtab[off], 0, strtab.size() - off); };
    for (std::uint64_t off : d.strings)
        if (!name(off)) return "damaged: the name of a library it needs lies outside its string table";

    std::string why;
    const std::uint64_t hashed = SymbolCount(image, d, why);
    if (!why.empty()) return "damaged: " + why + outside;

    // Relocations: where each writes, and the symbols they name. A library
    // that exports nothing has a GNU hash table of no symbols, while its
    // relocations still name the ones it imports: every symbol the loader
    // reads is one the hash table counts or a relocation names.
    std::uint64_t named = 0;  // one past the highest symbol a relocation names
    const auto relocations = [&](std::uint64_t at, std::uint64_t size, bool withAddend) -> bool {
        if (!at && !size) return true;
        std::vector<Rela> rela;
        std::vector<Rel> rel;
        if (withAddend ? size % sizeof(Rela) != 0 || !image.ReadArray(at, size / sizeof(Rela), rela)
                       : size % sizeof(Rel) != 0 || !image.ReadArray(at, size / sizeof(Rel), rel))
            return false;
        for (const Rela& r : rela) {
            if (!image.Mapped(r.r_offset, sizeof(Addr))) return false;
            named = std::max<std::uint64_t>(named, RelSym(r.r_info) + 1);
        }
        for (const Rel& r : rel) {
            if (!image.Mapped(r.r_offset, sizeof(Addr))) return false;
            named = std::max<std::uint64_t>(named, RelSym(r.r_info) + 1);
        }
        return true;
    };
    if ((d.relaent && d.relaent != sizeof(Rela)) || !relocations(d.rela, d.relasz, true) ||
        (d.relent && d.relent != sizeof(Rel)) || !relocations(d.rel, d.relsz, false) ||
        !relocations(d.jmprel, d.pltrelsz, d.pltrel != DT_REL))
        return "damaged: its relocations" + outsideAll;
    if (d.relr || d.relrsz) {
        std::vector<Addr> relr;
        if (d.relrsz % sizeof(Addr) != 0 || !image.ReadArray(d.relr, d.relrsz / sizeof(Addr), relr))
            return "damaged: its relocations" + outsideAll;
        std::uint64_t next = 0;
        for (const Addr a : relr) {
            if ((a & 1) == 0) {
                if (!image.Mapped(a, sizeof(Addr))) return "damaged: its relocations" + outsideAll;
                next = a + sizeof(Addr);
            } else {
                for (unsigned bit = 1; bit < 8 * sizeof(Addr); ++bit)
                    if (((a >> bit) & 1) && !image.Mapped(next + (bit - 1) * sizeof(Addr), sizeof(Addr)))
                        return "damaged: its relocations" + outsideAll;
                next += (8 * sizeof(Addr) - 1) * sizeof(Addr);
            }
        }
    }

    const std::uint64_t nsyms = std::max(hashed, named);
    std::vector<Sym> syms;
    if (!d.symtab || (d.syment && d.syment != sizeof(Sym)) || !image.ReadArray(d.symtab, nsyms, syms))
        return "damaged: its symbol table" + outside;
    for (const Sym& s : syms)
        if (!name(s.st_name)) return "damaged: a symbol's name lies outside its string table";
    if (d.versym && !image.Mapped(d.versym, nsyms * 2)) return "damaged: its symbol versions" + outside;

    if ((d.init && !image.Executable(d.init)) || (d.fini && !image.Executable(d.fini)))
        return "damaged: its start or end code" + outside;
    for (auto [at, size] : {std::pair{d.initArray, d.initArraysz}, std::pair{d.finiArray, d.finiArraysz},
                            std::pair{d.preinitArray, d.preinitArraysz}})
        if ((at || size) && (size % sizeof(Addr) != 0 || !image.Mapped(at, size)))
            return "damaged: its table of start or end functions" + outside;

    // Version needs and definitions: chains of records with names; 65536
    // records in all is far more than any library has.
    std::uint64_t records = 0;
    const std::uint64_t kMaxRecords = 1u << 16;
    for (std::uint64_t at = d.verneed, n = 0; at && n < d.verneednum; ++n) {
        Verneed vn;
        if (!image.Read(at, &vn, sizeof vn) || !name(vn.vn_file)) return "damaged: its version needs" + outsideAll;
        for (std::uint64_t aux = at + vn.vn_aux, k = 0; k < vn.vn_cnt; ++k) {
            if (++records > kMaxRecords) return "damaged: its version needs go on without end";
            Vernaux va;
            if (!image.Read(aux, &va, sizeof va) || !name(va.vna_name)) return "damaged: its version needs" + outsideAll;
            aux += va.vna_next;
        }
        if (!vn.vn_next) break;
        at += vn.vn_next;
    }
    for (std::uint64_t at = d.verdef, n = 0; at && n < d.verdefnum; ++n) {
        Verdef vd;
        if (!image.Read(at, &vd, sizeof vd)) return "damaged: its version definitions" + outsideAll;
        for (std::uint64_t aux = at + vd.vd_aux, k = 0; k < vd.vd_cnt; ++k) {
            if (++records > kMaxRecords) return "damaged: its version definitions go on without end";
            Verdaux va;
            if (!image.Read(aux, &va, sizeof va) || !name(va.vda_name))
                return "damaged: its version definitions" + outsideAll;
            aux += va.vda_next;
        }
        if (!vd.vd_next) break;
        at += vd.vd_next;
    }

    // Whole, but is it the engine? Its one entry point, defined and
    // exported; checked here so that another library's start code never runs.
    const auto isEntry = [&](const Sym& s) {
        const unsigned bind = s.st_info >> 4;
        return s.st_shndx != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK) &&
               std::strcmp(&strtab[s.st_name], "dse_get_api") == 0;
    };
    if (std::none_of(syms.begin(), syms.end(), isEntry)) return "not the engine (it has no entry point dse_get_api)";
    return {};
}

}  // namespace

std::string CheckImage(int fd, std::uint64_t size) {
    const std::string cut = "cut short: the file ends ";
    Ehdr eh{};
    if (size == 0) return "an empty file";
    const std::size_t head = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof eh));
    if (!ReadAt(fd, &eh, head, 0)) return "cannot read its ELF header";
    if (std::memcmp(eh.e_ident, ELFMAG, std::min<std::size_t>(head, SELFMAG)) != 0) return "not a library (not an ELF file)";
    if (head < sizeof eh) return cut + "inside its ELF header";
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) return "not a library (not an ELF file)";
    if (eh.e_ident[EI_CLASS] != kClass || eh.e_ident[EI_DATA] != kData) return "a library for another kind of computer";
    if (eh.e_type != ET_DYN) return "not a shared library";
    if (eh.e_phentsize != sizeof(Phdr) || eh.e_phnum == 0) return "damaged: bad program header table";
    const std::uint64_t phSize = std::uint64_t{eh.e_phnum} * sizeof(Phdr);
    if (!Inside(eh.e_phoff, phSize, size)) return cut + "inside its program headers";
    if (eh.e_shoff != 0 && !Inside(eh.e_shoff, std::uint64_t{eh.e_shnum} * eh.e_shentsize, size))
        return cut + "inside its section headers";
    std::vector<Phdr> ph(eh.e_phnum);
    if (!ReadAt(fd, ph.data(), phSize, eh.e_phoff)) return "cannot read its program headers";
    std::vector<Phdr> loads;
    const Phdr* dynamic = nullptr;
    for (const Phdr& p : ph) {
        if ((p.p_type == PT_LOAD || p.p_type == PT_DYNAMIC) && !Inside(p.p_offset, p.p_filesz, size))
            return cut + "inside a loaded segment";
        if (p.p_type == PT_LOAD) {
            if (p.p_filesz > p.p_memsz || p.p_vaddr + p.p_memsz < p.p_vaddr) return "damaged: a loaded segment is invalid";
            loads.push_back(p);
        }
        if (p.p_type == PT_DYNAMIC) dynamic = &p;
    }
    if (!dynamic) return "not a shared library (it has no dynamic section)";
    return CheckDynamic(Segments(fd, std::move(loads)), *dynamic);
}

Opened Open(const fs::path& path, std::string& reason) {
    const std::string name = Shown(path);
    const auto refuse = [&](const std::string& why) {
        reason = name + ": " + why;
        return Opened();
    };
    // Links and the kind of file before anything is opened: opening a FIFO
    // would wait for a writer for good, and a device may act on being opened.
    if (std::string why = CheckLinks(path); !why.empty()) return refuse(why);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return refuse(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
    // Non-blocking all the same, should a FIFO take its place meanwhile.
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) return refuse(std::strerror(errno));
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return refuse("not a regular file");
    if (std::string why = NotOwnedWhy(st); !why.empty()) return refuse(why);
    if (std::string why = WritableWhy(st, ReadAcl(file.fd, path)); !why.empty()) return refuse(why);
    // The folder named, and the one the file really sits in if a link leads
    // elsewhere, each with every folder above it.
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    if (std::string why = CheckFolders(path.parent_path()); !why.empty()) return refuse(why);
    if (!ec && real.parent_path() != path.parent_path()) {
        if (std::string why = CheckFolders(real.parent_path()); !why.empty()) return refuse(why);
    }
    if (std::string why = CheckImage(file.fd, static_cast<std::uint64_t>(st.st_size)); !why.empty())
        return refuse(why);

    const std::string byDescriptor = "/proc/self/fd/" + std::to_string(file.fd);
    void* handle = dlopen(::access(byDescriptor.c_str(), F_OK) == 0 ? byDescriptor.c_str() : path.c_str(),
                          RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* err = dlerror();
        return refuse(err ? VisibleText(err) : "cannot be loaded");
    }
    auto entry = reinterpret_cast<dse_get_api_fn>(dlsym(handle, "dse_get_api"));
    if (!entry) {
        dlclose(handle);
        return refuse("not the engine (it has no entry point dse_get_api)");
    }
    return Opened(handle, entry);
}

}  // namespace db_engine::library
