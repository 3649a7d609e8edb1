// The DLL's life inside a host: the loading thread's floating-point state, thread
// notifications, QMInit, and what unloading gives back.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdint.h>
#include <stdio.h>
#include <algorithm>
#include <functional>
#include <vector>
#include "support/box_watcher.h"
#include "support/iat_patch.h"
#include "support/moved_stack.h"
#include "support/test_window.h"
#include "support/heap_census.h"

namespace {

uint16_t ControlWord()
{
    uint16_t word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

void SetControlWord(uint16_t word)
{
    asm volatile("fldcw %0" ::"m"(word));
}

uint16_t StatusWord()
{
    uint16_t word = 0;
    asm volatile("fnstsw %0" : "=m"(word));
    return word;
}

// Divides 1 by 0 on the x87 unit; with the exception masked, only the status word records it.
void RaiseMaskedZeroDivide()
{
    asm volatile("fld1\n\tfldz\n\tfdivrp\n\tfstp %%st(0)" ::: "memory", "st");
}

DWORD WINAPI RunWork(void *work)
{
    (*static_cast<const std::function<void()> *>(work))();
    return 0;
}

// Runs `work` on a thread of its own and waits for it to end.
void OnNewThread(const std::function<void()> &work)
{
    HANDLE thread = CreateThread(nullptr, 0, RunWork, const_cast<std::function<void()> *>(&work), 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

// Every HeapFree the DLL makes while a test watches, passed on to the real one.
std::vector<const void *> Freed;
BOOL WINAPI RecordingHeapFree(HANDLE heap, DWORD flags, void *block)
{
    Freed.push_back(block);
    return HeapFree(heap, flags, block);
}

TEST(Lifecycle, LoadingResetsTheFloatingPointUnitOfTheLoadingThread)
{
    ASSERT_EQ(GetModuleHandleA("Quillmar.dll"), nullptr) << "another test left the DLL loaded";
    uint16_t controlBefore = 0, statusBefore = 0, controlAfter = 0, statusAfter = 0;
    bool loaded = false;
    OnNewThread([&] {
        SetControlWord(0x027F);
        RaiseMaskedZeroDivide();
        controlBefore = ControlWord();
        statusBefore = StatusWord();
        HMODULE module = LoadLibraryA("Quillmar.dll");
        controlAfter = ControlWord();
        statusAfter = StatusWord();
        loaded = module != nullptr;
        if (module)
            FreeLibrary(module);
    });
    ASSERT_TRUE(loaded);

    ASSERT_EQ(controlBefore, 0x027F);
    ASSERT_NE(statusBefore & 0x0004, 0) << "the zero divide did not show";
    EXPECT_EQ(controlAfter, 0x037F);
    EXPECT_EQ(statusAfter, 0);
}

TEST(Lifecycle, ThreadsStartingAndEndingWhileLoadedChangeNothing)
{
    QuillmarDll dll;
    ASSERT_NE(dll.module, nullptr);
    TestWindow window("Held across threads");
    const char *held = dll.GetWindowText(window.handle());
    ASSERT_STREQ(held, "Held across threads");

    IatPatch heapFree(dll.module, "kernel32.dll", "HeapFree", reinterpret_cast<void *>(RecordingHeapFree));
    ASSERT_TRUE(heapFree.Applied());
    Freed.clear();
    // Each thread's attach and detach notification reaches the DLL.
    for (int i = 0; i < 4; ++i)
        OnNewThread([] {});

    EXPECT_TRUE(Freed.empty());
    EXPECT_STREQ(held, "Held across threads");
    EXPECT_TRUE(IsBusyBlock(held));
    // The text still held is the one the next call gives back.
    dll.GetWindowText(window.handle());
    EXPECT_NE(std::find(Freed.begin(), Freed.end(), held), Freed.end());
}

TEST(Lifecycle, QMInitAnyNumberOfTimesChangesNothing)
{
    QuillmarDll dll;
    ASSERT_NE(dll.module, nullptr);
    for (int i = 0; i < 3; ++i)
        dll.Init();

    TestWindow first("Still here"), second("Read after QMInit");
    const char *held = dll.GetWindowText(first.handle());
    ASSERT_STREQ(held, "Still here");

    IatPatch heapFree(dll.module, "kernel32.dll", "HeapFree", reinterpret_cast<void *>(RecordingHeapFree));
    ASSERT_TRUE(heapFree.Applied());
    Freed.clear();
    const uint16_t saved = ControlWord();
    SetControlWord(0x027F);
    SetLastError(0xdeadbeef);
    for (int i = 0; i < 5; ++i)
        dll.Init();
    const DWORD lastError = GetLastError();
    const uint16_t control = ControlWord();
    SetControlWord(saved);

    EXPECT_EQ(lastError, 0xdeadbeefu);
    EXPECT_EQ(control, 0x027F);
    EXPECT_TRUE(Freed.empty());
    EXPECT_STREQ(held, "Still here");
    EXPECT_TRUE(IsBusyBlock(held));

    // The text still held is the one the next call gives back.
    EXPECT_STREQ(dll.GetWindowText(second.handle()), "Read after QMInit");
    EXPECT_NE(std::find(Freed.begin(), Freed.end(), held), Freed.end());
}

// Points one import of a module that is about to be unloaded at `replacement`, for good.
bool PatchForGood(HMODULE module, const char *library, const char *function, const void *replacement)
{
    void **slot = FindImportSlot(module, library, function);
    if (!slot)
        return false;
    DWORD old = 0;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
    *slot = const_cast<void *>(replacement);
    VirtualProtect(slot, sizeof *slot, old, &old);
    return true;
}

struct UnloadCase {
    const char *what;
    std::vector<const char *> titles;   // read with MOD_GetWindowText, in order, before unloading
    bool releasesLast;                  // whether unloading gives back the last text read
};

TEST(Lifecycle, UnloadingReleasesTheTextLastReturnedAndNothingElse)
{
    const UnloadCase cases[] = {
        {"no read", {}, false},
        {"one read", {"Kept until unload"}, true},
        {"two reads", {"First", "Second"}, true},
        {"last read found no text", {"Some title", "   "}, false},
    };
    for (const UnloadCase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(GetModuleHandleA("Quillmar.dll"), nullptr);
        HMODULE module = LoadLibraryA("Quillmar.dll");
        ASSERT_NE(module, nullptr);
        auto getWindowText = ExportOf<const char *(WINAPI *)(HWND)>(module, "MOD_GetWindowText");
        const char *last = nullptr;
        for (const char *title : c.titles) {
            TestWindow window(title);
            last = getWindowText(window.handle());
        }
        EXPECT_EQ(last != nullptr, c.releasesLast);
        if (last) {
            EXPECT_TRUE(IsBusyBlock(last));
        }

        Freed.clear();
        ASSERT_TRUE(PatchForGood(module, "kernel32.dll", "HeapFree",
                                 reinterpret_cast<void *>(RecordingHeapFree)));
        FreeLibrary(module);
        ASSERT_EQ(GetModuleHandleA("Quillmar.dll"), nullptr);

        if (c.releasesLast) {
            ASSERT_EQ(Freed.size(), 1u);
            EXPECT_EQ(Freed[0], last);
            EXPECT_FALSE(IsBusyBlock(last));
        } else {
            EXPECT_TRUE(Freed.empty()) << "released " << Freed.front();
        }
    }
}

// In the child of a fatal stop: the text the DLL holds, and how often the DLL gave it back.
const void *HeldText;
int HeldTextReleases;
BOOL WINAPI CountingHeapFree(HANDLE heap, DWORD flags, void *block)
{
    if (block == HeldText && ++HeldTextReleases == 1) {
        fprintf(stderr, "HELD TEXT RELEASED\n");
        fflush(stderr);
    } else if (block == HeldText) {
        TerminateProcess(GetCurrentProcess(), 77);   // released twice
    }
    return HeapFree(heap, flags, block);
}

#ifndef _WIN64
// Stands in for ShellExecuteA with one argument too few, to bring about a fatal stop.
INT_PTR WINAPI ShellExecuteFiveArguments(int, int, int, int, int)
{
    return 42;
}
const void *const UnbalancingShellExecute = reinterpret_cast<const void *>(ShellExecuteFiveArguments);
#else
// x64: a callee that returns with RSP moved brings about the fatal stop.
const void *const UnbalancingShellExecute = reinterpret_cast<const void *>(ReturnsWithStackRaised);
#endif

TEST(Lifecycle, FatalStopReleasesTheHeldTextOnceThoughDetachFollows)
{
    const std::string report =
        "program internal error number is 6. \r\n"
        "\xB5\xF7\xD3\xC3" "DLL\xC3\xFC\xC1\xEE\xBA\xF3\xB7\xA2\xCF\xD6\xB6\xD1\xD5\xBB\xB4\xED\xCE\xF3"
        "\xA3\xAC\xCD\xA8\xB3\xA3\xCA\xC7" "DLL\xB2\xCE\xCA\xFD\xCA\xFD\xC4\xBF\xB2\xBB\xD5\xFD\xC8\xB7\r\n"
        "\xB4\xED\xCE\xF3\xCE\xBB\xD6\xC3:67174429,0(\xBD\xF6" "5.8\xD2\xD4\xC9\xCF\xB0\xE6\xB1\xBE\xD3\xD0\xD0\xA7)";
    // The box comes first; the DLL's own detach releases the text, and the
    // platform's detach at the end of the process must not release it again.
    EXPECT_EXIT(
        {
            HMODULE module = LoadLibraryA("Quillmar.dll");
            auto getWindowText = ExportOf<const char *(WINAPI *)(HWND)>(module, "MOD_GetWindowText");
            auto openHelp = ExportOf<INT_PTR(WINAPI *)()>(module, "OpenHelp");
            TestWindow window("Held at the fatal stop");
            HeldText = getWindowText(window.handle());
            if (!HeldText || !PatchForGood(module, "kernel32.dll", "HeapFree",
                                           reinterpret_cast<void *>(CountingHeapFree)) ||
                !PatchForGood(module, "shell32.dll", "ShellExecuteA",
                              UnbalancingShellExecute))
                ExitProcess(99);
            BoxWatcher boxes(true);
            openHelp();
            ExitProcess(98);
        },
        testing::ExitedWithCode(1), BoxLine("error", report) + "\nHELD TEXT RELEASED\n");
}

}  // namespace
