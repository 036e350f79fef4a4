// Fuzz target: the check the engine's loader makes of a library file before
// the system loader may see it (the ELF header, the segments, the dynamic
// section and every table it points at), on any bytes: it must answer,
// never read outside what it allocated, never allocate more than the file
// could hold, and never run long. Nothing is loaded.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "EngineLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = ::memfd_create("engine-image", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    const std::string why = db_engine::library::CheckImage(fd, size);
    // A refusal always says why; an acceptance needs at least an ELF header.
    if (why.empty() && size < 64) std::abort();
    return 0;
}
