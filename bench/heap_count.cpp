// Counting wrappers for the DLL's heap imports, and whole-process heap snapshots.
#include "bench/heap_count.h"
#include <malloc.h>
#include <psapi.h>
#include <vector>
#include "support/iat_patch.h"

namespace {

// The one set of counts every wrapper adds to; Take copies it out and clears it, and the
// constructor clears it once the patches are in.
HeapCounts Counted;

using HeapAllocFn = LPVOID(WINAPI *)(HANDLE, DWORD, SIZE_T);
using HeapReAllocFn = LPVOID(WINAPI *)(HANDLE, DWORD, LPVOID, SIZE_T);
using HeapFreeFn = BOOL(WINAPI *)(HANDLE, DWORD, LPVOID);
using MallocFn = void *(__cdecl *)(size_t);
using FreeFn = void(__cdecl *)(void *);

// The functions the DLL's import slots pointed to before patching, read by the constructor; each
// wrapper forwards to its own one, so the wrappers depend on the constructor having filled these
// first.
HeapAllocFn RealHeapAlloc;
HeapReAllocFn RealHeapReAlloc;
HeapFreeFn RealHeapFree;
MallocFn RealMalloc;
FreeFn RealFree;

// Counts only allocations that succeeded, and adds the size asked for rather than the size of the
// block.
LPVOID WINAPI CountingHeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes)
{
    LPVOID block = RealHeapAlloc(heap, flags, bytes);
    if (block) {
        ++Counted.taken;
        Counted.takenBytes += bytes;
    }
    return block;
}

// Counts every call, whether or not it succeeds, and changes neither block counts nor byte totals,
// so a resized block is neither a new block nor a freed one.
LPVOID WINAPI CountingHeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes)
{
    ++Counted.resized;
    return RealHeapReAlloc(heap, flags, block, bytes);
}

// The size has to be read before the real free, because afterwards the block is gone. The bytes
// are what HeapSize reports, not a requested size. A null block is passed on but not counted.
BOOL WINAPI CountingHeapFree(HANDLE heap, DWORD flags, LPVOID block)
{
    if (block) {
        ++Counted.givenBack;
        Counted.givenBackBytes += HeapSize(heap, 0, block);
    }
    return RealHeapFree(heap, flags, block);
}

void *__cdecl CountingMalloc(size_t bytes)
{
    void *block = RealMalloc(bytes);
    if (block) {
        ++Counted.taken;
        Counted.takenBytes += bytes;
    }
    return block;
}

// As with HeapFree, _msize must be read before the block is released.
void __cdecl CountingFree(void *block)
{
    if (block) {
        ++Counted.givenBack;
        Counted.givenBackBytes += _msize(block);
    }
    RealFree(block);
}

// Yields the function the DLL's import slot points to right now, or nullptr when FindImportSlot
// finds no such slot.
template <typename F>
F Current(HMODULE dll, const char *library, const char *function)
{
    void **slot = FindImportSlot(dll, library, function);
    return slot ? reinterpret_cast<F>(*slot) : nullptr;
}

}  // namespace

CountingImports::CountingImports(HMODULE dll)
{
    // The slots are read before they are patched, so each wrapper forwards to the previous target
    // and not to itself.
    RealHeapAlloc = Current<HeapAllocFn>(dll, "kernel32.dll", "HeapAlloc");
    RealHeapReAlloc = Current<HeapReAllocFn>(dll, "kernel32.dll", "HeapReAlloc");
    RealHeapFree = Current<HeapFreeFn>(dll, "kernel32.dll", "HeapFree");
    RealMalloc = Current<MallocFn>(dll, "msvcrt.dll", "malloc");
    RealFree = Current<FreeFn>(dll, "msvcrt.dll", "free");
    const struct {
        const char *library;
        const char *function;
        const void *wrapper;
    } imports[5] = {
        {"kernel32.dll", "HeapAlloc", reinterpret_cast<const void *>(CountingHeapAlloc)},
        {"kernel32.dll", "HeapReAlloc", reinterpret_cast<const void *>(CountingHeapReAlloc)},
        {"kernel32.dll", "HeapFree", reinterpret_cast<const void *>(CountingHeapFree)},
        {"msvcrt.dll", "malloc", reinterpret_cast<const void *>(CountingMalloc)},
        {"msvcrt.dll", "free", reinterpret_cast<const void *>(CountingFree)},
    };
    for (int i = 0; i < 5; ++i) {
        // The unique_ptrs own the patches, so destroying CountingImports destroys all five
        // IatPatch objects.
        patches_[i] = std::make_unique<IatPatch>(dll, imports[i].library, imports[i].function,
                                                 imports[i].wrapper);
        // applied_ starts true and is ANDed with every patch, so one failed patch makes Applied()
        // false while the other patches stay in place.
        applied_ = applied_ && patches_[i]->Applied();
    }
    Counted = HeapCounts();
}

CountingImports::~CountingImports() = default;

HeapCounts CountingImports::Take()
{
    const HeapCounts counts = Counted;
    Counted = HeapCounts();
    return counts;
}

// The 16 spare slots leave room for heaps created between the counting call and the filling call;
// the vector is then cut to the number actually written.
HeapSnapshot TakeHeapSnapshot()
{
    HeapSnapshot snapshot;
    std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
    heaps.resize(GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
    for (HANDLE heap : heaps) {
        // The lock keeps other threads from changing the heap while it is walked.
        HeapLock(heap);
        // A zeroed entry, whose lpData is null, starts the walk at the heap's first entry.
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heap, &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
                ++snapshot.busyBlocks;
                snapshot.busyBytes += entry.cbData;
            }
        }
        HeapUnlock(heap);
    }
    // If GetProcessMemoryInfo fails, workingSet and committed stay 0.
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
        snapshot.workingSet = counters.WorkingSetSize;
        snapshot.committed = counters.PagefileUsage;
    }
    return snapshot;
}
