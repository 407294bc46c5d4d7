#pragma once

#include <cstddef>

// The C allocator's handling of freed memory. glibc keeps freed memory in up to eight arenas
// per core and grows its large-block threshold as blocks are freed, so a long-running
// window holds hundreds of megabytes it no longer uses. Elsewhere both calls do nothing.
class MemoryTuning
{
public:
    // Before any thread starts: few arenas, and large blocks always mapped apart, so that
    // freeing them returns them to the system at once.
    static void limitAllocatorCaches();

    // Hands freed memory at the tops and inside the arenas back to the system (a few
    // milliseconds for a large heap): after a page is left, not on every frame.
    static void releaseFreeMemory();

    static constexpr int ArenaCount = 2;
    static constexpr std::size_t MappedBlockBytes = 256 * 1024;
};
