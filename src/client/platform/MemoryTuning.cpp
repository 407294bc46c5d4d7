#include "platform/MemoryTuning.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX) && defined(__GLIBC__)
#include <malloc.h>

void MemoryTuning::limitAllocatorCaches()
{
    mallopt(M_ARENA_MAX, ArenaCount);
    // A fixed threshold also stops glibc from raising it (up to 32 MB) after each freed
    // large block, which would keep image-sized blocks in the heap for good.
    mallopt(M_MMAP_THRESHOLD, int(MappedBlockBytes));
    mallopt(M_TRIM_THRESHOLD, int(2 * MappedBlockBytes));
}

void MemoryTuning::releaseFreeMemory()
{
    malloc_trim(0);
}

#else

void MemoryTuning::limitAllocatorCaches()
{
}

void MemoryTuning::releaseFreeMemory()
{
}

#endif
