// A test executable's own global operator new and delete, which count the
// allocations made while armed and make the N-th of them fail with
// std::bad_alloc (or return null, for the nothrow forms): once, or that one
// and every one after it. The engine library's allocations come here too:
// the dynamic linker binds its operator new to the executable's.
//
// Include it in exactly one source file of a test executable: it defines
// the replaceable allocation functions. One thread only.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace failing_allocator {

struct State {
    long long counted = 0;    // allocations asked for while armed
    long long failAt = 0;     // the one that fails (1-based); 0: none
    bool persistent = false;  // every one from failAt on fails too
    bool armed = false;
    long long failed = 0;  // allocations refused while armed
    long long live = 0;    // blocks allocated and not freed, armed or not
};
inline State& Get() {
    static State s;
    return s;
}

// Counts the allocations from now on; the `failAt`-th fails (never, for 0),
// and with `persistent` every later one too, until the object goes.
class Armed {
public:
    explicit Armed(long long failAt, bool persistent = false) {
        State& s = Get();
        s.counted = 0;
        s.failed = 0;
        s.failAt = failAt;
        s.persistent = persistent;
        s.armed = true;
    }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
    ~Armed() { Get().armed = false; }
    long long Counted() const { return Get().counted; }
    long long Failed() const { return Get().failed; }
};

// Blocks allocated through operator new and not yet freed.
inline long long Live() { return Get().live; }

// Whether this allocation may go ahead.
inline bool Grant() {
    State& s = Get();
    if (!s.armed) return true;
    const long long n = ++s.counted;
    if (s.failAt > 0 && (n == s.failAt || (s.persistent && n > s.failAt))) {
        ++s.failed;
        return false;
    }
    return true;
}

inline void* Allocate(std::size_t size, std::size_t align) {
    if (!Grant()) return nullptr;
    if (size == 0) size = 1;
    void* p = align <= alignof(std::max_align_t) ? std::malloc(size)
                                                 : std::aligned_alloc(align, (size + align - 1) / align * align);
    if (p) ++Get().live;
    return p;
}

inline void Free(void* p) {
    if (!p) return;
    --Get().live;
    std::free(p);
}

inline void* AllocateOrThrow(std::size_t size, std::size_t align) {
    void* p = Allocate(size, align);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace failing_allocator

void* operator new(std::size_t size) { return failing_allocator::AllocateOrThrow(size, 0); }
void* operator new[](std::size_t size) { return failing_allocator::AllocateOrThrow(size, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return failing_allocator::Allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return failing_allocator::Allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) {
    return failing_allocator::AllocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return failing_allocator::AllocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return failing_allocator::Allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return failing_allocator::Allocate(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { failing_allocator::Free(p); }
void operator delete[](void* p) noexcept { failing_allocator::Free(p); }
void operator delete(void* p, std::size_t) noexcept { failing_allocator::Free(p); }
void operator delete[](void* p, std::size_t) noexcept { failing_allocator::Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { failing_allocator::Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { failing_allocator::Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { failing_allocator::Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { failing_allocator::Free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { failing_allocator::Free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { failing_allocator::Free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { failing_allocator::Free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { failing_allocator::Free(p); }
