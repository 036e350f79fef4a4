// Loading the engine on Linux. Before the system loader sees the file (its
// constructors run inside dlopen, and it touches pages past the end of a
// truncated file, which kills the process with SIGBUS), the file is checked:
// - safe to load: a regular file owned by root or by the user running the
//   program and not writable by group or others; its folder owned by root or
//   the user and not writable by group or others unless sticky (as /tmp),
//   so that no other user can have planted or swapped it;
// - whole: an ELF shared object of this process's class and byte order whose
//   program headers, loadable segments and section headers lie inside the
//   file.
// The checked file is then loaded through its open descriptor, so what is
// loaded is the very file that was checked, even if the path changes meanwhile.
#include "EngineLibrary.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <vector>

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
constexpr unsigned char kClass = ELFCLASS64;
#else
using Ehdr = Elf32_Ehdr;
using Phdr = Elf32_Phdr;
constexpr unsigned char kClass = ELFCLASS32;
#endif
constexpr unsigned char kData = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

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

// "" when the file is a whole shared object of this process's kind.
std::string CheckImage(int fd, std::uint64_t size) {
    Ehdr eh;
    if (size < sizeof eh || !ReadAt(fd, &eh, sizeof eh, 0)) return "too short for an ELF header";
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) return "not an ELF file";
    if (eh.e_ident[EI_CLASS] != kClass || eh.e_ident[EI_DATA] != kData) return "an ELF file of another architecture";
    if (eh.e_type != ET_DYN) return "not a shared library";
    if (eh.e_phentsize != sizeof(Phdr) || eh.e_phnum == 0) return "bad program header table";
    const std::uint64_t phSize = std::uint64_t{eh.e_phnum} * sizeof(Phdr);
    if (!Inside(eh.e_phoff, phSize, size)) return "truncated: the program headers end past the end of the file";
    if (eh.e_shoff != 0 && !Inside(eh.e_shoff, std::uint64_t{eh.e_shnum} * eh.e_shentsize, size))
        return "truncated: the section headers end past the end of the file";
    std::vector<Phdr> ph(eh.e_phnum);
    if (!ReadAt(fd, ph.data(), phSize, eh.e_phoff)) return "cannot read the program headers";
    for (const Phdr& p : ph) {
        if ((p.p_type == PT_LOAD || p.p_type == PT_DYNAMIC) && !Inside(p.p_offset, p.p_filesz, size))
            return "truncated: a loadable segment ends past the end of the file";
    }
    return {};
}

bool OwnedByUserOrRoot(const struct stat& st) { return st.st_uid == 0 || st.st_uid == ::geteuid(); }

std::string CheckFolder(const fs::path& folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return "folder " + Utf8(folder) + ": " + std::strerror(errno);
    if (!OwnedByUserOrRoot(st))
        return "folder " + Utf8(folder) + ": owned by uid " + std::to_string(st.st_uid) +
               ", neither root nor the user running the program";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
        return "folder " + Utf8(folder) + ": writable by group or others";
    return {};
}

}  // namespace

Opened Open(const fs::path& path, std::string& reason) {
    const std::string name = Utf8(path);
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        reason = name + ": " + std::strerror(errno);
        return {};
    }
    struct stat st;
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = name + ": not a regular file";
        return {};
    }
    if (!OwnedByUserOrRoot(st)) {
        reason = name + ": owned by uid " + std::to_string(st.st_uid) + ", neither root nor the user running the program";
        return {};
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        reason = name + ": writable by group or others";
        return {};
    }
    // The folder named, and the one the file really sits in if a link leads elsewhere.
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    for (const fs::path& folder : {path.parent_path(), ec ? path.parent_path() : real.parent_path()}) {
        if (std::string why = CheckFolder(folder); !why.empty()) {
            reason = name + ": " + why;
            return {};
        }
    }
    if (std::string why = CheckImage(file.fd, static_cast<std::uint64_t>(st.st_size)); !why.empty()) {
        reason = name + ": " + why;
        return {};
    }

    const std::string byDescriptor = "/proc/self/fd/" + std::to_string(file.fd);
    void* handle = dlopen(::access(byDescriptor.c_str(), F_OK) == 0 ? byDescriptor.c_str() : name.c_str(),
                          RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* err = dlerror();
        reason = name + ": " + (err ? err : "cannot be loaded");
        return {};
    }
    auto entry = reinterpret_cast<dse_get_api_fn>(dlsym(handle, "dse_get_api"));
    if (!entry) {
        reason = name + ": has no entry point dse_get_api";
        dlclose(handle);
        return {};
    }
    return Opened(handle, entry);
}

}  // namespace db_engine::library
