/*
 * Answers questions about the process heap by walking it under HeapLock and visiting only the
 * blocks flagged busy.
 */
#include "support/heap_census.h"

template <typename Visit>
static void WalkBusyBlocks(Visit visit)
{
    const HANDLE heap = GetProcessHeap();
    HeapLock(heap);
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(heap, &entry))
        if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
            visit(entry);
    HeapUnlock(heap);
}

bool IsBusyBlock(const void *block)
{
    bool busy = false;
    // Matches only the start address of a block (lpData), not a pointer into its middle.
    WalkBusyBlocks([&](const PROCESS_HEAP_ENTRY &entry) { busy = busy || entry.lpData == block; });
    return busy;
}

size_t BusyBytes()
{
    size_t bytes = 0;
    WalkBusyBlocks([&](const PROCESS_HEAP_ENTRY &entry) { bytes += entry.cbData; });
    return bytes;
}
