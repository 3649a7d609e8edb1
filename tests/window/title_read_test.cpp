// MOD_GetWindowText on real windows: trimming, the cut at 254 bytes, the
// absent cases, and the life of the text the DLL keeps for its caller.
#include <gtest/gtest.h>
#include <string>
#include "support/box_watcher.h"
#include "support/iat_patch.h"
#include "support/test_window.h"
#include "support/heap_census.h"

namespace {

std::string Shown(const char *text)
{
    return text ? "\"" + std::string(text) + "\"" : "NULL";
}

class ReadTitle : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(dll.module, nullptr);
    }
    QuillmarDll dll;
};

TEST_F(ReadTitle, SpacesAroundTheTitleAreTrimmedAndEverythingElseKept)
{
    struct Row {
        const char *title, *expected;
    } rows[] = {
        {"  Quillmar  ", "Quillmar"},
        {"a  b c", "a  b c"},
        {" \xA1\xA1 inner  spaces \xA1\xA1 ", "inner  spaces"},
        {"\xA1\xA1\xA1\xA1word\xA1\xA1", "word"},
        {"\tword\t", "\tword\t"},
        {" \t word \t ", "\t word \t"},
        {"\xA1\xA1\xC4\xE3\xBA\xC3 \xCA\xC0\xBD\xE7\xA1\xA1", "\xC4\xE3\xBA\xC3 \xCA\xC0\xBD\xE7"},
        {"\xB0\xA1\xA1\xA2 ", "\xB0\xA1\xA1\xA2"},   // the bytes A1 A1 across two characters are no space
        {"\xB0\xA1\xA1\xA1", "\xB0\xA1"},
    };
    BoxWatcher boxes;
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "title " << testing::PrintToString(std::string(row.title)));
        TestWindow window(row.title);
        ASSERT_EQ(window.Title(), row.title);
        const char *text = dll.GetWindowText(window.handle());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), row.expected);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ReadTitle, LongTitleGivesItsFirst254BytesTrimmed)
{
    struct Row {
        std::string title, expected;
    } rows[] = {
        {std::string(300, 'a'), std::string(254, 'a')},
        {" " + std::string(299, 'b'), std::string(253, 'b')},
        {std::string(252, 'c') + std::string(10, ' ') + std::string(38, 'd'), std::string(252, 'c')},
        {std::string(254, 'e') + " ", std::string(254, 'e')},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        TestWindow window(rows[i].title.c_str());
        ASSERT_EQ(window.Title(), rows[i].title);
        const char *text = dll.GetWindowText(window.handle());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), rows[i].expected);
    }
}

TEST_F(ReadTitle, NoTextOrNoWindowGivesNullAndNoBox)
{
    TestWindow gone("gone");
    const HWND destroyed = gone.handle();
    DestroyWindow(destroyed);
    // Windows made after it take its place in the platform's handle table;
    // the old handle must still read as no window.
    TestWindow empty(""), blanks("   "), wideBlanks("\xA1\xA1 \xA1\xA1");
    struct Row {
        const char *what;
        HWND window;
    } rows[] = {
        {"empty title", empty.handle()},
        {"spaces only", blanks.handle()},
        {"full-width spaces", wideBlanks.handle()},
        {"null handle", nullptr},
        {"destroyed window", destroyed},
        {"no such handle", reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x00ABCDE0))},
    };
    BoxWatcher boxes;
    TestWindow named("named");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // A text is held first, so the null result also has one to replace.
        ASSERT_NE(dll.GetWindowText(named.handle()), nullptr);
        SetLastError(0xdeadbeef);
        EXPECT_EQ(Shown(dll.GetWindowText(row.window)), "NULL");
    }
    // A box would have held its call until the watcher closed it: it would be recorded by now.
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ReadTitle, EachReadReleasesThePreviousTextAndNeverReturnsItsPointer)
{
    TestWindow first("same"), second("same");
    const char *previous = dll.GetWindowText(first.handle());
    ASSERT_NE(previous, nullptr);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(testing::Message() << "read " << i);
        ASSERT_TRUE(IsBusyBlock(previous));
        const char *text = dll.GetWindowText(i % 3 ? first.handle() : second.handle());
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, "same");
        EXPECT_NE(text, previous);
        EXPECT_FALSE(IsBusyBlock(previous));
        previous = text;
    }
    // A read that yields null also lets the held text go.
    EXPECT_EQ(dll.GetWindowText(nullptr), nullptr);
    EXPECT_FALSE(IsBusyBlock(previous));
}

// A window that, while it is being read, reads the text the DLL handed out last time.
struct Witness {
    const char *previous = nullptr;
    std::string seen;
    bool previousBusy = false;
};
Witness *ActiveWitness;

LRESULT CALLBACK WitnessProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_GETTEXT && ActiveWitness && ActiveWitness->previous) {
        ActiveWitness->previousBusy = IsBusyBlock(ActiveWitness->previous);
        ActiveWitness->seen = ActiveWitness->previous;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(ReadTitle, PreviousTextStaysReadableUntilTheNextReadReturns)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WitnessProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QuillmarTitleWitness";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, wc.lpszClassName, " \xBE\xC9\xB1\xEA\xCC\xE2 ", WS_OVERLAPPEDWINDOW, 0, 0,
                                  200, 100, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    Witness witness;
    witness.previous = dll.GetWindowText(window);
    ASSERT_NE(witness.previous, nullptr);
    ASSERT_STREQ(witness.previous, "\xBE\xC9\xB1\xEA\xCC\xE2");
    SetWindowTextA(window, "new");
    ActiveWitness = &witness;
    const char *next = dll.GetWindowText(window);
    ActiveWitness = nullptr;
    EXPECT_TRUE(witness.previousBusy);
    EXPECT_EQ(witness.seen, "\xBE\xC9\xB1\xEA\xCC\xE2");
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ(next, "new");
    EXPECT_FALSE(IsBusyBlock(witness.previous));
    DestroyWindow(window);
    UnregisterClassA(wc.lpszClassName, wc.hInstance);
}

TEST_F(ReadTitle, UnloadingTheDllReleasesTheHeldText)
{
    TestWindow window("held");
    const char *text = dll.GetWindowText(window.handle());
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(IsBusyBlock(text));
    FreeLibrary(dll.module);
    dll.module = nullptr;
    ASSERT_EQ(GetModuleHandleA("Quillmar.dll"), nullptr);
    EXPECT_FALSE(IsBusyBlock(text));
}

TEST_F(ReadTitle, GetWindowTextIsReachedOnlyByNameAtRunTime)
{
    EXPECT_EQ(FindImportSlot(dll.module, "user32.dll", "GetWindowTextA"), nullptr);
    EXPECT_NE(FindImportSlot(dll.module, "user32.dll", "SetWindowTextA"), nullptr);   // the lookup itself works
}

TEST_F(ReadTitle, ThousandsOfReadsLeaveTheHeapAsItWas)
{
    TestWindow shortTitle(" a "), longTitle(std::string(300, 'x').c_str()), blank("  ");
    ASSERT_NE(dll.GetWindowText(shortTitle.handle()), nullptr);   // binds, and holds a text
    const size_t before = BusyBytes();
    for (int i = 0; i < 5000; ++i) {
        const HWND windows[] = {longTitle.handle(), blank.handle(), nullptr, shortTitle.handle()};
        dll.GetWindowText(windows[i % 4]);
    }
    ASSERT_STREQ(dll.GetWindowText(shortTitle.handle()), "a");
    EXPECT_EQ(BusyBytes(), before);
}

#ifdef _WIN64
// x64: the unwind data of the first-call thunk (runtime/x64/first_call.S). A stack
// walk taken inside the first call, from the stand-in that the binder's lookup
// reaches, must pass through the thunk to the DLL's frames below it and on to the
// host's. The stack below the host is filled with junk first, so that unwind data
// that misplaces the return address reads junk rather than a stale address.

// Who owns each frame of the walk: D for Quillmar.dll, H for this program, S for
// the platform's ntdll.dll or kernel32.dll (where the thread began), ? for anything else.
std::string WalkSeen;
HMODULE WalkedDll;

char FrameOwner(void *address)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<const char *>(address), &module))
        return '?';
    if (module == WalkedDll)
        return 'D';
    if (module == GetModuleHandleA(nullptr))
        return 'H';
    if (module == GetModuleHandleA("ntdll.dll") || module == GetModuleHandleA("kernel32.dll"))
        return 'S';
    return '?';
}

// Four or more D, then one or more H, then S only: the binder, the thunk, the call
// guard, the title read and the export; then the test, gtest and the start of the
// program; then at most the thread's start.
bool DllThenHostThenPlatform(const std::string &walk)
{
    size_t at = walk.find_first_not_of('D');
    if (at == std::string::npos || at < 4 || walk[at] != 'H')
        return false;
    at = walk.find_first_not_of('H', at);
    return at == std::string::npos || walk.find_first_not_of('S', at) == std::string::npos;
}

// Stands in for the DLL's GetProcAddress: walks the stack from its caller on, then looks up.
__attribute__((noinline)) FARPROC WINAPI WalkingGetProcAddress(HMODULE module, LPCSTR name)
{
    void *frames[64];
    const USHORT count = RtlCaptureStackBackTrace(1, 64, frames, nullptr);   // not this frame itself
    // A return address of zero marks the thread's first frame; this platform's walk
    // may go on past it into whatever lies above.
    for (USHORT i = 0; i < count && frames[i]; ++i)
        WalkSeen += FrameOwner(frames[i]);
    return GetProcAddress(module, name);
}

// Fills 32 KiB of the stack below its caller with an address in no module.
__attribute__((noinline)) void FillStackBelowWithJunk()
{
    volatile uintptr_t junk[4096];
    for (volatile uintptr_t &word : junk)
        word = 0x00000BAD0BAD0BA0u;
}

TEST(FirstCallUnwind, AWalkInsideTheFirstCallListsTheDllsFramesThenTheHostsAndNothingElse)
{
    QuillmarDll dll;   // a fresh load: its title entry is not bound yet
    ASSERT_NE(dll.module, nullptr);
    WalkedDll = dll.module;
    TestWindow window("walk");
    IatPatch lookup(dll.module, "kernel32.dll", "GetProcAddress", reinterpret_cast<void *>(WalkingGetProcAddress));
    ASSERT_TRUE(lookup.Applied());
    WalkSeen.clear();
    FillStackBelowWithJunk();
    const char *title = dll.GetWindowText(window.handle());
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, "walk");
    ASSERT_FALSE(WalkSeen.empty()) << "the first call did not reach the binder's lookup";
    EXPECT_TRUE(DllThenHostThenPlatform(WalkSeen)) << WalkSeen << " (D: Quillmar.dll, H: host, S: platform)";
}
#endif

}  // namespace
