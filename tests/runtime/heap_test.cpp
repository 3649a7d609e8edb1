// Heap blocks: the allocators, the tolerant release and the module image range it relies on.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdint.h>
#include <vector>
#include "support/iat_patch.h"
#include "support/heap_census.h"
#include "module/lifecycle.h"
#include "runtime/heap.h"
#include "runtime/texts.h"

namespace {

// Every HeapFree the library's code makes while a test watches, passed on to the real one.
// This program's own HeapFree goes through the same import while it is patched.
std::vector<const void *> Freed;
decltype(&HeapFree) RealHeapFree;
BOOL WINAPI RecordingHeapFree(HANDLE heap, DWORD flags, void *block)
{
    Freed.push_back(block);
    return RealHeapFree(heap, flags, block);
}

const IMAGE_NT_HEADERS *ImageHeaders(HMODULE module)
{
    auto *base = reinterpret_cast<const BYTE *>(module);
    return reinterpret_cast<const IMAGE_NT_HEADERS *>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
}

// The library's code is linked into this program, so this program's image is "the module".
class HeapBlocks : public testing::Test {
protected:
    HeapBlocks()
        : image(reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr))),
          imageEnd(image + ImageHeaders(GetModuleHandleA(nullptr))->OptionalHeader.SizeOfImage),
          heapFree(GetModuleHandleA(nullptr), "kernel32.dll", "HeapFree",
                   reinterpret_cast<void *>(RecordingHeapFree))
    {
        ModuleHandle = GetModuleHandleA(nullptr);
        ProcessHeap = GetProcessHeap();
        RealHeapFree = reinterpret_cast<decltype(&HeapFree)>(heapFree.Original());
        Freed.clear();
    }
    // Some tests place the image range elsewhere; the next ReleaseBlock computes it again.
    ~HeapBlocks() override { ModuleImage = {}; }

    const uintptr_t image;
    const uintptr_t imageEnd;
    IatPatch heapFree;
};

TEST_F(HeapBlocks, ModuleImageRangeIsTheImageThePeHeaderDescribes)
{
    ModuleImage = {};
    ModuleImageRange();
    EXPECT_EQ(ModuleImage.base, image);
    EXPECT_EQ(ModuleImage.size, ImageHeaders(GetModuleHandleA(nullptr))->OptionalHeader.SizeOfImage);
    EXPECT_EQ(ModuleImage.end, imageEnd);
}

// Pages next to or away from the image, made for the test and given back after it.
class Pages {
public:
    Pages(uintptr_t at, DWORD protection)
        : base_(VirtualAlloc(reinterpret_cast<void *>(at), 4096, MEM_RESERVE | MEM_COMMIT, protection))
    {
    }
    ~Pages()
    {
        if (base_)
            VirtualFree(base_, 0, MEM_RELEASE);
    }
    void *base() const { return base_; }

private:
    void *base_;
};

TEST_F(HeapBlocks, ReleaseBlockPassesOverWhatIsNoBlockOfTheHeap)
{
    ASSERT_TRUE(heapFree.Applied());
    Pages unreadable(0, PAGE_NOACCESS);
    ASSERT_NE(unreadable.base(), nullptr);
    ASSERT_TRUE(IsBadReadPtr(unreadable.base(), 8));

    const struct {
        const char *what;
        uintptr_t address;
    } cases[] = {
        {"null", 0},
        {"one", 1},
        {"0xFFFF", 0xFFFF},
        {"EmptyText", reinterpret_cast<uintptr_t>(EmptyText)},
        {"image base", image},
        {"inside the image", image + 0x1001},
        {"last byte of the image", imageEnd - 1},
        {"image end", imageEnd},
        {"unreadable page", reinterpret_cast<uintptr_t>(unreadable.base())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Freed.clear();
        ModuleImage = {};
        ReleaseBlock(reinterpret_cast<const void *>(c.address));
        EXPECT_TRUE(Freed.empty()) << "freed " << Freed.front();
        // Small values are turned away before the image range is even looked at.
        EXPECT_EQ(ModuleImage.size == 0, c.address <= 0xFFFF);
    }
}

TEST_F(HeapBlocks, ReleaseBlockCountsBothEndsOfTheImageRangeAsInside)
{
    ASSERT_TRUE(heapFree.Applied());
    // A real block at the edge of the range, so that only the range check
    // stands between it and HeapFree.
    const struct {
        const char *what;
        intptr_t baseFromBlock;   // where the range starts, relative to the block
        bool freed;
    } cases[] = {
        {"block is the image base", 0, false},
        {"block is the image end", -0x1000, false},
        {"block one byte below the base", 1, true},
        {"block one byte past the end", -0x1001, true},
#ifdef _WIN64
        // Addresses compare whole: cut to 32 bits, these would fall on the range's ends.
        {"block 4 GiB below the base", intptr_t(1) << 32, true},
        {"block 4 GiB past the end", -0x1000 - (intptr_t(1) << 32), true},
#endif
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        void *block = AllocBlock(64);
        const uintptr_t base = reinterpret_cast<uintptr_t>(block) + c.baseFromBlock;
        ModuleImage = {base, 0x1000, base + 0x1000};
        Freed.clear();
        ReleaseBlock(block);
        EXPECT_EQ(Freed.size(), c.freed ? 1u : 0u);
        EXPECT_EQ(IsBusyBlock(block), !c.freed);
        ModuleImage = {};
        if (!c.freed)
            HeapFree(GetProcessHeap(), 0, block);
    }
}

TEST_F(HeapBlocks, ReleaseBlockFreesABlockOfTheProcessHeap)
{
    ASSERT_TRUE(heapFree.Applied());
    for (uint32_t size : {1u, 64u, 256u, 300000u}) {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        void *block = AllocBlock(size);
        ASSERT_TRUE(IsBusyBlock(block));
        Freed.clear();
        ReleaseBlock(block);
        ASSERT_EQ(Freed.size(), 1u);
        EXPECT_EQ(Freed[0], block);
        EXPECT_FALSE(IsBusyBlock(block));
    }
}

TEST_F(HeapBlocks, AllocZeroedReadsAsZerosOnMemoryUsedBefore)
{
    HANDLE heap = GetProcessHeap();
    for (uint32_t size : {1u, 7u, 64u, 4096u, 300000u}) {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        // Leave dirt where the next block of this size is likely to come from.
        void *dirty = HeapAlloc(heap, 0, size);
        ASSERT_NE(dirty, nullptr);
        memset(dirty, 0xCC, size);
        HeapFree(heap, 0, dirty);

        auto *block = static_cast<const uint8_t *>(AllocZeroed(size));
        ASSERT_NE(block, nullptr);
        ASSERT_GE(HeapSize(heap, 0, block), size);
        uint32_t nonZero = 0;
        for (uint32_t i = 0; i < size; ++i)
            nonZero += block[i] != 0;
        EXPECT_EQ(nonZero, 0u);
        ReleaseBlock(block);
    }
}

TEST_F(HeapBlocks, AllocatorsTakeTheProcessHeapWhenNoneIsKnownYet)
{
    const struct {
        const char *what;
        void *(*allocate)(uint32_t);
    } allocators[] = {{"AllocBlock", AllocBlock}, {"AllocZeroed", AllocZeroed}};
    for (const auto &a : allocators) {
        SCOPED_TRACE(a.what);
        ProcessHeap = nullptr;
        void *block = a.allocate(100);
        EXPECT_EQ(ProcessHeap, GetProcessHeap());
        EXPECT_TRUE(IsBusyBlock(block));
        EXPECT_GE(HeapSize(GetProcessHeap(), 0, block), 100u);
        ReleaseBlock(block);
    }
}

}  // namespace
