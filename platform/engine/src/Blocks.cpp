// Blocks: freed blocks kept for the next table; see Blocks.h.
#include "Blocks.h"

#include <atomic>
#include <mutex>
#include <new>
#include <thread>

namespace dse::blocks {

namespace {

struct Kept {
    Kept* next;
};

// A list of kept blocks per size; the engine has four sizes, so a short
// linear search finds a block's list. Sizes past kClasses are not kept.
constexpr int kClasses = 8;
struct Class {
    std::size_t bytes;
    Kept* head;
};

// Taken for a few instructions only, once per block.
struct SpinLock {
    std::atomic<bool> busy{false};
    void lock() noexcept {
        while (busy.exchange(true, std::memory_order_acquire))
            while (busy.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
    void unlock() noexcept { busy.store(false, std::memory_order_release); }
};

// Trivially destructible and constant-initialised (so no std::mutex, whose
// destructor is not trivial everywhere): a table freed by another static
// object's destructor at exit still finds the lists, and after `closed`
// frees its blocks at once.
struct State {
    SpinLock lock;
    Class classes[kClasses];
    int used;
    std::size_t held;
    bool closed;
};
constinit State g{};

void free_all() noexcept {
    for (int i = 0; i < g.used; ++i)
        for (Kept* k = g.classes[i].head; k;) {
            Kept* next = k->next;
            ::operator delete(k);
            k = next;
        }
    for (int i = 0; i < g.used; ++i) g.classes[i].head = nullptr;
    g.held = 0;
}

// Frees what is kept when the engine is unloaded or the process ends.
struct AtExit {
    ~AtExit() {
        std::lock_guard<SpinLock> hold(g.lock);
        free_all();
        g.closed = true;
    }
} at_exit;

}  // namespace

void* take(std::size_t bytes) {
    {
        std::lock_guard<SpinLock> hold(g.lock);
        for (int i = 0; i < g.used; ++i) {
            Class& c = g.classes[i];
            if (c.bytes != bytes) continue;
            if (Kept* k = c.head) {
                c.head = k->next;
                g.held -= bytes;
                return k;
            }
            break;
        }
    }
    return ::operator new(bytes);
}

void give(void* block, std::size_t bytes) noexcept {
    if (!block) return;
    if (bytes >= sizeof(Kept)) {
        std::lock_guard<SpinLock> hold(g.lock);
        if (!g.closed && g.held + bytes <= kBound) {
            int i = 0;
            while (i < g.used && g.classes[i].bytes != bytes) ++i;
            if (i == g.used && g.used < kClasses) g.classes[g.used++] = Class{bytes, nullptr};
            if (i < g.used) {
                Kept* k = static_cast<Kept*>(block);
                k->next = g.classes[i].head;
                g.classes[i].head = k;
                g.held += bytes;
                return;
            }
        }
    }
    ::operator delete(block);
}

void release() noexcept {
    std::lock_guard<SpinLock> hold(g.lock);
    free_all();
}

std::size_t held() noexcept {
    std::lock_guard<SpinLock> hold(g.lock);
    return g.held;
}

}  // namespace dse::blocks
