// AllocCounter: live and peak heap bytes of the whole process, the engine
// library included.
//
// The benchmark executable defines malloc, free, calloc, realloc and the
// aligned allocators itself and forwards them to glibc's own entry points.
// The dynamic linker binds every library's malloc calls (libstdc++'s
// operator new, which the engine and SQLite end up in, and SQLite's own
// malloc calls) to the executable's definitions, so nothing escapes without
// LD_PRELOAD. Bytes are counted as malloc_usable_size, what the allocator
// really hands out. One thread only: the counters are plain integers.
#pragma once

#include <cstddef>

namespace alloc_counter {

std::size_t Live();  // bytes currently allocated
std::size_t Peak();  // highest Live() since the last ResetPeak()
void ResetPeak();    // Peak() = Live()
// Bytes in use by glibc's allocator as mallinfo2 reports them (heap and
// mmapped chunks): an independent view to check Live() against.
std::size_t MallinfoInUse();

}  // namespace alloc_counter
