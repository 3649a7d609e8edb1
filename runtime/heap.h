// Heap blocks: the two allocators that never return null and the tolerant release.
#pragma once
#include <windows.h>
#include <stdint.h>

extern HANDLE ProcessHeap;

// Where the module lies in memory; computed by the first ReleaseBlock that needs it.
struct ImageRange {
    uintptr_t base;
    uint32_t size;
    uintptr_t end;
};
extern ImageRange ModuleImage;

void *AllocZeroed(uint32_t count);
void *AllocBlock(uint32_t count);
void ReleaseBlock(const void *block);
void ModuleImageRange();

// The out-of-memory box "内存不足" / "error"; ends the process.
[[noreturn]] void ReportOutOfMemory();
