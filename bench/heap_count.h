// Heap use of the DLL seen from outside: counting wrappers patched into its
// imports, and snapshots of every heap of the process.
#pragma once
#include <windows.h>
#include <memory>

struct HeapCounts {
    long taken = 0;             // blocks from HeapAlloc and malloc
    long long takenBytes = 0;   // bytes asked for
    long givenBack = 0;         // blocks to HeapFree and free
    long long givenBackBytes = 0;
    long resized = 0;           // HeapReAlloc calls
};

class IatPatch;

// While it lives, the DLL's imports of HeapAlloc, HeapReAlloc, HeapFree,
// malloc and free go through counters; the destructor puts them back.
class CountingImports {
public:
    explicit CountingImports(HMODULE dll);
    ~CountingImports();
    CountingImports(const CountingImports &) = delete;
    CountingImports &operator=(const CountingImports &) = delete;

    bool Applied() const { return applied_; }
    // What was counted since the last call, and starts counting afresh.
    HeapCounts Take();

private:
    std::unique_ptr<IatPatch> patches_[5];
    bool applied_ = true;
};

struct HeapSnapshot {
    long long busyBlocks = 0;      // blocks in use in all heaps of the process
    long long busyBytes = 0;
    long long workingSet = 0;      // the process's resident memory
    long long committed = 0;       // its committed private memory (pagefile usage)
};

HeapSnapshot TakeHeapSnapshot();
