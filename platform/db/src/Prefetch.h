// Internal to the db layer: a hint to the processor to load the cache line
// of an address ahead of its use, for the provider's index (HashIndex.h,
// HashSieve.h), whose probes into large tables would each wait for memory.
#pragma once

namespace db_p {

// Asks for the cache line of `p`, where the compiler can; changes nothing else.
inline void Prefetch(const void* p) {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

}  // namespace db_p
