// Heap blocks of the process heap.
#include "runtime/heap.h"
#include "runtime/failure.h"
#include "runtime/detach.h"

HANDLE ProcessHeap;        // the process heap; set at attach or by the first allocation
ImageRange ModuleImage;    // zero until ReleaseBlock first needs it; never cleared

static const char OutOfMemoryText[] = "\xC4\xDA\xB4\xE6\xB2\xBB\xD7\xE3";  // out of memory

void ReportOutOfMemory()
{
    StopWithBox(OutOfMemoryText, ErrorCaption);
}

static void *Allocate(DWORD flags, uint32_t count)
{
    if (!ProcessHeap)
        ProcessHeap = GetProcessHeap();
    void *block = HeapAlloc(ProcessHeap, flags, count);
    if (!block)
        ReportOutOfMemory();
    return block;
}

void *AllocZeroed(uint32_t count)
{
    return Allocate(HEAP_ZERO_MEMORY, count);
}

void *AllocBlock(uint32_t count)
{
    return Allocate(0, count);
}

void ModuleImageRange()
{
    const auto *image = reinterpret_cast<const uint8_t *>(ModuleHandle);
    const uint32_t peOffset = *reinterpret_cast<const uint32_t *>(image + 0x3C);
    const uint32_t size = *reinterpret_cast<const uint32_t *>(image + peOffset + 0x50);
    ModuleImage.base = reinterpret_cast<uintptr_t>(image);
    ModuleImage.size = size;
    ModuleImage.end = ModuleImage.base + size;
}

void ReleaseBlock(const void *block)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    if (address <= 0xFFFF)
        return;
    if (ModuleImage.size == 0)
        ModuleImageRange();
    // The module's own data, EmptyText among it, is passed over; the address
    // just past the image counts as inside.
    if (ModuleImage.base <= address && address <= ModuleImage.end)
        return;
    if (IsBadReadPtr(block, 8))
        return;
    HeapFree(ProcessHeap, 0, const_cast<void *>(block));
}
