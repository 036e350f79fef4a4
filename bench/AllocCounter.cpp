// AllocCounter: the executable's own malloc family, forwarding to glibc and
// keeping count. See AllocCounter.h for why this sees the engine's memory.
#include "AllocCounter.h"

#include <malloc.h>

#include <cerrno>
#include <cstdint>

extern "C" {
void* __libc_malloc(std::size_t);
void __libc_free(void*);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {
std::size_t g_live = 0;
std::size_t g_peak = 0;

inline void* Counted(void* p) {
    if (p) {
        g_live += malloc_usable_size(p);
        if (g_live > g_peak) g_peak = g_live;
    }
    return p;
}
inline void Uncount(void* p) {
    if (p) g_live -= malloc_usable_size(p);
}
}  // namespace

extern "C" {
void* malloc(std::size_t n) { return Counted(__libc_malloc(n)); }
void free(void* p) {
    Uncount(p);
    __libc_free(p);
}
void* calloc(std::size_t n, std::size_t size) { return Counted(__libc_calloc(n, size)); }
void* realloc(void* p, std::size_t n) {
    // realloc may move or resize in place: count the old block out first.
    const std::size_t old = p ? malloc_usable_size(p) : 0;
    void* q = __libc_realloc(p, n);
    if (!q) return nullptr;  // p, if any, is untouched
    g_live -= old;
    return Counted(q);
}
void* memalign(std::size_t align, std::size_t n) { return Counted(__libc_memalign(align, n)); }
void* aligned_alloc(std::size_t align, std::size_t n) { return Counted(__libc_memalign(align, n)); }
int posix_memalign(void** out, std::size_t align, std::size_t n) {
    if (align < sizeof(void*) || (align & (align - 1)) != 0) return EINVAL;
    void* p = Counted(__libc_memalign(align, n));
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(std::size_t n) { return Counted(__libc_memalign(4096, n)); }
void* pvalloc(std::size_t n) { return Counted(__libc_memalign(4096, (n + 4095) & ~std::size_t{4095})); }
}

namespace alloc_counter {
std::size_t Live() { return g_live; }
std::size_t Peak() { return g_peak; }
void ResetPeak() { g_peak = g_live; }
std::size_t MallinfoInUse() {
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}
}  // namespace alloc_counter
