// Every fatal road through the real DLL, each in a child process: the heap refusing
// at each allocation a call reaches, an unbalanced stack at each outside call site,
// and a library or function the binder cannot find. Each child shows exactly one
// box, byte-exact, and ends with exit code 1. run_heap_checked.sh runs this program
// under Wine's heap checking, so a block released twice by the detach sequence's
// second run fails the test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>
#include "support/box_watcher.h"
#include "support/iat_patch.h"
#include "support/moved_stack.h"
#include "support/test_window.h"

namespace {

// --- the boxes, as code page 936 bytes

const std::string OutOfMemory = "\xC4\xDA\xB4\xE6\xB2\xBB\xD7\xE3";

std::string RuntimeErrorSix(const std::string &position)
{
    return "program internal error number is 6. \r\n"
           "\xB5\xF7\xD3\xC3" "DLL\xC3\xFC\xC1\xEE\xBA\xF3\xB7\xA2\xCF\xD6\xB6\xD1\xD5\xBB\xB4\xED\xCE\xF3"
           "\xA3\xAC\xCD\xA8\xB3\xA3\xCA\xC7" "DLL\xB2\xCE\xCA\xFD\xCA\xFD\xC4\xBF\xB2\xBB\xD5\xFD\xC8\xB7\r\n"
           "\xB4\xED\xCE\xF3\xCE\xBB\xD6\xC3:" +
           position + "(\xBD\xF6" "5.8\xD2\xD4\xC9\xCF\xB0\xE6\xB1\xBE\xD3\xD0\xD0\xA7)";
}

std::string MissingLibrary(const std::string &library)
{
    return "\xCD\xAC\xC4\xBF\xC2\xBC\xCF\xC2\xCE\xDE\xB7\xA8\xD5\xD2\xB5\xBD"
           "DLL\xCE\xC4\xBC\xFE:\"" + library + "\".\xC7\xEB\xD3\xEB\xD7\xF7\xD5\xDF\xC1\xAA\xCF\xB5.";
}

std::string MissingFunction(const std::string &library, const std::string &function)
{
    return "\xCE\xDE\xB7\xA8\xB6\xA8\xCE\xBB" "DLL\xCE\xC4\xBC\xFE:\"" + library +
           "\"\xB5\xB1\xD6\xD0\xB5\xC4\"" + function + "\"\xBA\xAF\xCA\xFD.";
}

size_t CountOf(const std::string &haystack, const std::string &needle)
{
    size_t count = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++count;
    return count;
}

// A child's stderr shows this one box and no other, and releases exactly the
// libraries in `after`, each once and after the box.
class OneBoxMatcher : public testing::MatcherInterface<const std::string &> {
public:
    OneBoxMatcher(const std::string &caption, const std::string &text, std::vector<std::string> after)
        : line_(BoxLine(caption, text)), after_(std::move(after))
    {
    }
    bool MatchAndExplain(const std::string &output, testing::MatchResultListener *listener) const override
    {
        if (CountOf(output, "BOX ") != 1 || CountOf(output, line_ + "\n") != 1) {
            *listener << "expected exactly one box, " << line_;
            return false;
        }
        if (CountOf(output, "FreeLibrary(") != after_.size()) {
            *listener << "expected " << after_.size() << " library release(s)";
            return false;
        }
        for (const std::string &line : after_) {
            if (CountOf(output, line + "\n") != 1 || output.find(line) < output.find(line_)) {
                *listener << "expected once, after the box: " << line;
                return false;
            }
        }
        return true;
    }
    void DescribeTo(std::ostream *os) const override { *os << "shows only the box " << line_; }

private:
    std::string line_;
    std::vector<std::string> after_;
};

testing::Matcher<const std::string &> ShowsOnlyBox(const std::string &caption, const std::string &text,
                                                   std::vector<std::string> after = {})
{
    return testing::MakeMatcher(new OneBoxMatcher(caption, text, std::move(after)));
}

// A line on stderr written with the platform alone: it may run while the process exits.
void Note(const std::string &line)
{
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// --- heap refusal: counting stand-ins for the DLL's imports

enum class Allocator { HeapAlloc, HeapReAlloc, Malloc };
const char *const AllocatorNames[] = {"HeapAlloc", "HeapReAlloc", "malloc"};

int Calls[3];       // calls of each allocator through the DLL's imports since the patch
int RefuseAt[3];    // the call (counted from 1) that gets null; 0: none

bool Refuse(Allocator allocator)
{
    const int which = static_cast<int>(allocator);
    return ++Calls[which] == RefuseAt[which];
}

LPVOID WINAPI CountingHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size)
{
    return Refuse(Allocator::HeapAlloc) ? nullptr : HeapAlloc(heap, flags, size);
}

LPVOID WINAPI CountingHeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T size)
{
    return Refuse(Allocator::HeapReAlloc) ? nullptr : HeapReAlloc(heap, flags, block, size);
}

void *__cdecl CountingMalloc(size_t size)
{
    return Refuse(Allocator::Malloc) ? nullptr : malloc(size);
}

// The three allocators of the DLL, counted while this lives.
struct CountedAllocators {
    explicit CountedAllocators(HMODULE dll)
        : heapAlloc(dll, "kernel32.dll", "HeapAlloc", reinterpret_cast<void *>(CountingHeapAlloc)),
          heapReAlloc(dll, "kernel32.dll", "HeapReAlloc", reinterpret_cast<void *>(CountingHeapReAlloc)),
          malloc(dll, "msvcrt.dll", "malloc", reinterpret_cast<void *>(CountingMalloc))
    {
        std::fill(std::begin(Calls), std::end(Calls), 0);
    }
    bool Applied() const { return heapAlloc.Applied() && heapReAlloc.Applied() && malloc.Applied(); }

    IatPatch heapAlloc, heapReAlloc, malloc;
};

// A call from the host that allocates, with the allocations its algorithm takes.
struct Road {
    const char *name;
    int allocations[3];   // HeapAlloc, HeapReAlloc, malloc
    void (*run)(QuillmarDll &dll, TestWindow &window);
};

// Handle text with a full-width solidus and reverse solidus, each followed by more
// than the scratch buffer's 128 bytes of slack, so that both replacements grow it.
std::string HandleWithLongTails(const TestWindow &window)
{
    return window.HandleText() + "\xA3\xAF" + std::string(200, 'x') + "\xA3\xDC" + std::string(200, 'y');
}

const Road Roads[] = {
    // copy of the handle text, copy of the title, the folded handle text; the mapping buffer
    {"SetTitle", {3, 0, 1},
     [](QuillmarDll &dll, TestWindow &window) { dll.SetWindowText(window.HandleText().c_str(), "Quillmar"); }},
    // as above, and for each replacement a scratch buffer that grows once and its C-heap copy
    {"SetTitleThroughReplacements", {5, 2, 3},
     [](QuillmarDll &dll, TestWindow &window) { dll.SetWindowText(HandleWithLongTails(window).c_str(), "Q"); }},
    // the working text of 255 spaces and the trimmed result
    {"GetTitle", {2, 0, 0},
     [](QuillmarDll &dll, TestWindow &window) { dll.GetWindowText(window.handle()); }},
};

TEST(FatalRoads, EachRoadTakesTheAllocationsItsRowNames)
{
    for (const Road &road : Roads) {
        SCOPED_TRACE(road.name);
        QuillmarDll dll;
        TestWindow window("  \xC6\xF4\xB6\xAF  ");
        dll.GetWindowText(window.handle());   // binds the entry and fills the retained text
        CountedAllocators counted(dll.module);
        ASSERT_TRUE(counted.Applied());
        road.run(dll, window);
        for (int which = 0; which < 3; ++which)
            EXPECT_EQ(Calls[which], road.allocations[which]) << AllocatorNames[which];
    }
}

struct Refusal {
    const Road *road;
    Allocator allocator;
    int at;
};

std::vector<Refusal> EveryRefusal()
{
    std::vector<Refusal> all;
    for (const Road &road : Roads)
        for (int which = 0; which < 3; ++which)
            for (int at = 1; at <= road.allocations[which]; ++at)
                all.push_back({&road, static_cast<Allocator>(which), at});
    return all;
}

class HeapRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(HeapRefusal, ShowsOutOfMemoryAndEndsWithCodeOne)
{
    const Refusal refusal = GetParam();
    EXPECT_EXIT(
        {
            QuillmarDll dll;
            TestWindow window("  \xC6\xF4\xB6\xAF  ");
            // A retained text that the fatal stop must release once, not twice.
            dll.GetWindowText(window.handle());
            CountedAllocators counted(dll.module);
            if (!counted.Applied())
                ExitProcess(99);
            RefuseAt[static_cast<int>(refusal.allocator)] = refusal.at;
            BoxWatcher boxes(true);
            refusal.road->run(dll, window);
            ExitProcess(98);   // not reached: the refusal ends the process
        },
        testing::ExitedWithCode(1), ShowsOnlyBox("error", OutOfMemory));
}

INSTANTIATE_TEST_SUITE_P(EveryAllocation, HeapRefusal, testing::ValuesIn(EveryRefusal()),
                         [](const testing::TestParamInfo<Refusal> &info) {
                             return std::string(info.param.road->name) + "_" +
                                    AllocatorNames[static_cast<int>(info.param.allocator)] + "_" +
                                    std::to_string(info.param.at);
                         });

// --- unbalanced stacks: stand-ins that leave the stack pointer elsewhere

int WINAPI GetWindowTextForwarded(HWND window, LPSTR buffer, int room)
{
    return GetWindowTextA(window, buffer, room);
}

// What the DLL's GetProcAddress hands out for GetWindowTextA in a child.
void *GetWindowTextStandIn;

FARPROC WINAPI GetProcAddressHandingOutStandIn(HMODULE module, LPCSTR name)
{
    if (!IS_INTRESOURCE(name) && strcmp(name, "GetWindowTextA") == 0)
        return reinterpret_cast<FARPROC>(GetWindowTextStandIn);
    return GetProcAddress(module, name);
}

// The function the bound slot leads to in the later-call case: it jumps to
// whatever LaterTarget holds, so the test can change the function's arity after
// the binder stored it, without touching the DLL's memory.
extern "C" void *LaterTarget;
void *LaterTarget = reinterpret_cast<void *>(GetWindowTextForwarded);
extern "C" void SwitchableGetWindowText();

const std::string OpenHelpSite = "67174429,0";
const std::string SetTitleSite = "67174428,120";
const std::string GetTitleSite = "67174411,54";

struct Imbalance {
    const char *name;
    const char *library;
    const char *function;
    const void *standIn;
    const std::string *site;
};

// A stand-in given to the bound GetWindowTextA entry after its first call.
struct LaterImbalance {
    const char *name;
    const void *standIn;
};

#ifdef _WIN64
// x64: a callee that returns with RSP moved (support/moved_stack.h).
asm(".text\n"
    "SwitchableGetWindowText:\n\tjmp *LaterTarget(%rip)\n");
const void *const RspHigher = reinterpret_cast<void *>(ReturnsWithStackRaised);
const void *const RspLower = reinterpret_cast<void *>(ReturnsWithStackLowered);

const Imbalance Imbalances[] = {
    {"ShellExecuteReturnsWithRspHigher", "shell32.dll", "ShellExecuteA", RspHigher, &OpenHelpSite},
    {"ShellExecuteReturnsWithRspLower", "shell32.dll", "ShellExecuteA", RspLower, &OpenHelpSite},
    {"SetWindowTextReturnsWithRspHigher", "user32.dll", "SetWindowTextA", RspHigher, &SetTitleSite},
    {"SetWindowTextReturnsWithRspLower", "user32.dll", "SetWindowTextA", RspLower, &SetTitleSite},
    {"GetWindowTextFirstCallReturnsWithRspHigher", "kernel32.dll", "GetProcAddress", RspHigher, &GetTitleSite},
    {"GetWindowTextFirstCallReturnsWithRspLower", "kernel32.dll", "GetProcAddress", RspLower, &GetTitleSite},
};
const LaterImbalance LaterImbalances[] = {
    {"ReturnsWithRspHigher", RspHigher},
    {"ReturnsWithRspLower", RspLower},
};
#else
// i386: stdcall callees remove their own arguments, so one declared with the
// wrong number of them (or a cdecl one) leaves ESP off by four bytes or more.
INT_PTR WINAPI ShellExecuteFive(int, int, int, int, int) { return 42; }
INT_PTR WINAPI ShellExecuteSeven(int, int, int, int, int, int, int) { return 42; }
BOOL WINAPI SetWindowTextOne(int) { return TRUE; }
BOOL WINAPI SetWindowTextThree(int, int, int) { return TRUE; }
BOOL __cdecl SetWindowTextCdecl(int, int) { return TRUE; }
int WINAPI GetWindowTextTwo(int, int) { return 0; }
int WINAPI GetWindowTextFour(int, int, int, int) { return 0; }
asm(".text\n_SwitchableGetWindowText:\n\tjmp *_LaterTarget\n");

const Imbalance Imbalances[] = {
    {"ShellExecuteOneArgumentShort", "shell32.dll", "ShellExecuteA",
     reinterpret_cast<void *>(ShellExecuteFive), &OpenHelpSite},
    {"ShellExecuteOneArgumentOver", "shell32.dll", "ShellExecuteA",
     reinterpret_cast<void *>(ShellExecuteSeven), &OpenHelpSite},
    {"SetWindowTextOneArgumentShort", "user32.dll", "SetWindowTextA",
     reinterpret_cast<void *>(SetWindowTextOne), &SetTitleSite},
    {"SetWindowTextOneArgumentOver", "user32.dll", "SetWindowTextA",
     reinterpret_cast<void *>(SetWindowTextThree), &SetTitleSite},
    {"SetWindowTextCallerCleansUp", "user32.dll", "SetWindowTextA",
     reinterpret_cast<void *>(SetWindowTextCdecl), &SetTitleSite},
    {"GetWindowTextFirstCallOneArgumentShort", "kernel32.dll", "GetProcAddress",
     reinterpret_cast<void *>(GetWindowTextTwo), &GetTitleSite},
    {"GetWindowTextFirstCallOneArgumentOver", "kernel32.dll", "GetProcAddress",
     reinterpret_cast<void *>(GetWindowTextFour), &GetTitleSite},
};
const LaterImbalance LaterImbalances[] = {
    {"OneArgumentOver", reinterpret_cast<void *>(GetWindowTextFour)},
};
#endif

TEST(FatalRoads, RuntimeErrorSixReportsHaveTheirByteLengths)
{
    EXPECT_EQ(RuntimeErrorSix(OpenHelpSite).size(), 128u);
    EXPECT_EQ(RuntimeErrorSix(SetTitleSite).size(), 130u);
    EXPECT_EQ(RuntimeErrorSix(GetTitleSite).size(), 129u);
}

class StackImbalance : public testing::TestWithParam<Imbalance> {};

TEST_P(StackImbalance, EndsInRuntimeErrorSixAtItsSite)
{
    const Imbalance &row = GetParam();
    EXPECT_EXIT(
        {
            QuillmarDll dll;
            TestWindow window("title");
            const bool throughBinder = strcmp(row.function, "GetProcAddress") == 0;
            if (!throughBinder)
                dll.GetWindowText(window.handle());   // a retained text for the fatal stop
            GetWindowTextStandIn = const_cast<void *>(row.standIn);
            IatPatch patch(dll.module, row.library, row.function,
                           throughBinder ? reinterpret_cast<void *>(GetProcAddressHandingOutStandIn)
                                         : row.standIn);
            if (!patch.Applied())
                ExitProcess(99);
            BoxWatcher boxes(true);
            if (strcmp(row.function, "ShellExecuteA") == 0)
                dll.OpenHelp();
            else if (strcmp(row.function, "SetWindowTextA") == 0)
                dll.SetWindowText(window.HandleText().c_str(), "new");
            else
                dll.GetWindowText(window.handle());
            ExitProcess(98);   // not reached: the guard ends the process
        },
        testing::ExitedWithCode(1), ShowsOnlyBox("error", RuntimeErrorSix(*row.site)));
}

INSTANTIATE_TEST_SUITE_P(EveryCallSite, StackImbalance, testing::ValuesIn(Imbalances),
                         [](const testing::TestParamInfo<Imbalance> &info) { return info.param.name; });

class LaterCallImbalance : public testing::TestWithParam<LaterImbalance> {};

TEST_P(LaterCallImbalance, UnbalancedLaterCallThroughTheBoundEntryEndsInRuntimeErrorSix)
{
    const LaterImbalance &row = GetParam();
    EXPECT_EXIT(
        {
            QuillmarDll dll;
            TestWindow window("title");
            GetWindowTextStandIn = reinterpret_cast<void *>(SwitchableGetWindowText);
            IatPatch patch(dll.module, "kernel32.dll", "GetProcAddress",
                           reinterpret_cast<void *>(GetProcAddressHandingOutStandIn));
            if (!patch.Applied())
                ExitProcess(99);
            BoxWatcher boxes(true);
            // The first call binds the entry to the switchable function and passes.
            const char *first = dll.GetWindowText(window.handle());
            if (!first || strcmp(first, "title") != 0)
                ExitProcess(97);
            LaterTarget = const_cast<void *>(row.standIn);
            dll.GetWindowText(window.handle());
            ExitProcess(98);
        },
        testing::ExitedWithCode(1), ShowsOnlyBox("error", RuntimeErrorSix(GetTitleSite)));
}

INSTANTIATE_TEST_SUITE_P(BoundEntry, LaterCallImbalance, testing::ValuesIn(LaterImbalances),
                         [](const testing::TestParamInfo<LaterImbalance> &info) { return info.param.name; });

// --- the binder: a library or function that cannot be found

HMODULE WINAPI NoModuleHandle(LPCSTR) { return nullptr; }
HMODULE WINAPI NoLibrary(LPCSTR) { return nullptr; }
FARPROC WINAPI NoFunction(HMODULE, LPCSTR) { return nullptr; }

BOOL WINAPI NotedFreeLibrary(HMODULE module)
{
    Note(module == GetModuleHandleA("user32") ? "FreeLibrary(user32)" : "FreeLibrary(other)");
    return FreeLibrary(module);
}

TEST(FatalRoads, LibraryNeitherLoadedNorLoadableShowsItsBox)
{
    EXPECT_EXIT(
        {
            QuillmarDll dll;
            TestWindow window("title");
            IatPatch notLoaded(dll.module, "kernel32.dll", "GetModuleHandleA",
                               reinterpret_cast<void *>(NoModuleHandle));
            IatPatch notLoadable(dll.module, "kernel32.dll", "LoadLibraryA", reinterpret_cast<void *>(NoLibrary));
            IatPatch freeing(dll.module, "kernel32.dll", "FreeLibrary", reinterpret_cast<void *>(NotedFreeLibrary));
            if (!notLoaded.Applied() || !notLoadable.Applied() || !freeing.Applied())
                ExitProcess(99);
            BoxWatcher boxes(true);
            dll.GetWindowText(window.handle());
            ExitProcess(98);
        },
        testing::ExitedWithCode(1), ShowsOnlyBox("DLL ERROR", MissingLibrary("user32")));
}

TEST(FatalRoads, FunctionMissingFromALoadedLibraryShowsItsBox)
{
    EXPECT_EXIT(
        {
            QuillmarDll dll;
            TestWindow window("title");
            IatPatch noFunction(dll.module, "kernel32.dll", "GetProcAddress", reinterpret_cast<void *>(NoFunction));
            IatPatch freeing(dll.module, "kernel32.dll", "FreeLibrary", reinterpret_cast<void *>(NotedFreeLibrary));
            if (!noFunction.Applied() || !freeing.Applied())
                ExitProcess(99);
            BoxWatcher boxes(true);
            dll.GetWindowText(window.handle());
            ExitProcess(98);
        },
        testing::ExitedWithCode(1), ShowsOnlyBox("DLL ERROR", MissingFunction("user32", "GetWindowTextA")));
}

TEST(FatalRoads, FunctionMissingFromALibraryTheBinderLoadedFreesThatLibraryOnce)
{
    EXPECT_EXIT(
        {
            QuillmarDll dll;
            TestWindow window("title");
            // user32 looks absent, so the binder loads it itself and records it.
            IatPatch notLoaded(dll.module, "kernel32.dll", "GetModuleHandleA",
                               reinterpret_cast<void *>(NoModuleHandle));
            IatPatch noFunction(dll.module, "kernel32.dll", "GetProcAddress", reinterpret_cast<void *>(NoFunction));
            IatPatch freeing(dll.module, "kernel32.dll", "FreeLibrary", reinterpret_cast<void *>(NotedFreeLibrary));
            if (!notLoaded.Applied() || !noFunction.Applied() || !freeing.Applied())
                ExitProcess(99);
            BoxWatcher boxes(true);
            dll.GetWindowText(window.handle());
            ExitProcess(98);
        },
        testing::ExitedWithCode(1),
        ShowsOnlyBox("DLL ERROR", MissingFunction("user32", "GetWindowTextA"), {"FreeLibrary(user32)"}));
}

// Run only by run_heap_checked.sh, to prove that heap checking is on and that its
// complaints reach the script: a block released twice must be reported.
TEST(HeapChecking, DISABLED_ReportsABlockReleasedTwice)
{
    void *block = HeapAlloc(GetProcessHeap(), 0, 32);
    HeapFree(GetProcessHeap(), 0, block);
    HeapFree(GetProcessHeap(), 0, block);
}

}  // namespace
