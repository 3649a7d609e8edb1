// How long the Unicode exports wait for a window of another thread, and what
// they leave behind for one that answers after they gave up.
#include <gtest/gtest.h>
#include <wchar.h>
#include <algorithm>
#include <vector>
#include "support/box_watcher.h"
#include "support/iat_patch.h"
#include "robustness/threads.h"
#include "window/unicode_support.h"

namespace {

class Waits : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dll.GetW && dll.GetUtf8 && dll.SetW && dll.SetUtf8); }
    void TearDown() override { EXPECT_TRUE(boxes.Boxes().empty()) << "the Unicode functions show no box"; }
    UnicodeExports dll;
    BoxWatcher boxes;
};

struct Call {
    const char *what;
    int (*run)(UnicodeExports &, HWND, unsigned int);
    int expected;
};
const Call Calls[] = {
    {"set", [](UnicodeExports &d, HWND w, unsigned t) { return d.SetW(w, L"busy", t); }, 0},
    {"set UTF-8", [](UnicodeExports &d, HWND w, unsigned t) { return d.SetUtf8(w, "busy", t); }, 0},
    {"length", [](UnicodeExports &d, HWND w, unsigned t) { return d.GetW(w, nullptr, 0, t); }, 4},
    {"read", [](UnicodeExports &d, HWND w, unsigned t) {
         wchar_t buffer[8];
         return d.GetW(w, buffer, 8, t);
     }, 4},
};

// A thread busy for a moment, well short of counting as hung, answers every
// call whose timeout is longer than that, up to the largest there is.
TEST_F(Waits, EveryLongTimeoutWaitsForABusyWindow)
{
    WindowOnItsOwnThread there(L"busy");
    for (unsigned int timeout : {0x7FFFFFFFu, 0x80000000u, 3000000000u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        for (const Call &call : Calls) {
            SCOPED_TRACE(std::string(call.what) + ", timeout " + std::to_string(timeout));
            there.Stall();
            CallOnThread wake([&] {
                Sleep(400);
                there.Wake();
            });
            EXPECT_EQ(call.run(dll, there.handle(), timeout), call.expected);
        }
    }
}

// A thread that has not looked at its queue for more than 5 s counts as hung:
// every call gives up at once, however long its timeout. The thread wakes
// while a call that waited would still be waiting, and would answer it.
TEST_F(Waits, AWindowThePlatformCountsAsHungTimesOutAtOnce)
{
    WindowOnItsOwnThread there(L"busy");
    there.Stall();
    Sleep(5600);
    CallOnThread wake([&] {
        Sleep(2000);
        there.Wake();
    });
    for (const Call &call : Calls) {
        SCOPED_TRACE(call.what);
        EXPECT_EQ(call.run(dll, there.handle(), 60000), -2);
    }
}

// The DLL's HeapFree calls, recorded on the way to the platform's.
std::vector<const void *> Freed;
void *PlatformHeapFree;
BOOL WINAPI RecordedHeapFree(HANDLE heap, DWORD flags, void *block)
{
    Freed.push_back(block);
    return reinterpret_cast<BOOL(WINAPI *)(HANDLE, DWORD, void *)>(PlatformHeapFree)(heap, flags, block);
}

bool WasFreed(const volatile void *block)
{
    return std::find(Freed.begin(), Freed.end(), block) != Freed.end();
}

// Waits until the window's thread has finished what it is doing.
void WaitUntilServed(HWND window)
{
    DWORD_PTR ignored;
    ASSERT_TRUE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored));
}

std::wstring StoredTitle(HWND window)
{
    wchar_t title[64];
    return std::wstring(title, InternalGetWindowText(window, title, 64));
}

// A window of another thread of this process that receives the title and
// takes longer than the timeout: the call gives up, the caller reuses its
// memory at once, and the window still finds the title it was sent, in a
// block the DLL left to it.
TEST_F(Waits, AWindowThatAnswersLateStillFindsTheTitleItWasSent)
{
    WindowOnItsOwnThread there(L"before", Procedure::TakesItsTime);
    IatPatch patch(dll.module, "kernel32.dll", "HeapFree", reinterpret_cast<const void *>(RecordedHeapFree));
    ASSERT_TRUE(patch.Applied());
    PlatformHeapFree = patch.Original();
    for (bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "UTF-16");
        wchar_t wide[] = L"sent title";
        char bytes[] = "sent title";
        SlowMessageText = nullptr;
        Freed.clear();
        EXPECT_EQ(utf8 ? dll.SetUtf8(there.handle(), bytes, 500) : dll.SetW(there.handle(), wide, 500), -2);
        wmemset(wide, L'X', 10);
        memset(bytes, 'X', 10);
        WaitUntilServed(there.handle());
        EXPECT_EQ(Escaped(StoredTitle(there.handle())), "sent title");
        ASSERT_NE(SlowMessageText, nullptr);
        EXPECT_FALSE(WasFreed(SlowMessageText)) << "the block the window read was released";
        DefWindowProcW(there.handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"before"));
    }

    wchar_t buffer[16];
    wmemset(buffer, 0xAAAA, 16);
    SlowMessageText = nullptr;
    Freed.clear();
    EXPECT_EQ(dll.GetW(there.handle(), buffer, 16, 500), -2);
    WaitUntilServed(there.handle());
    ASSERT_NE(SlowMessageText, nullptr);
    EXPECT_NE(SlowMessageText, static_cast<const void *>(buffer)) << "the window was given the caller's buffer";
    EXPECT_FALSE(WasFreed(SlowMessageText)) << "the block the window wrote into was released";
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 0xAAAA) << "a read that gave up wrote into the caller's buffer";
}

}   // namespace
