// qmtitle get, set, list and find on real windows of this process and of another
// one, a hung one included.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>
#include "support/window_owner_process.h"
#include "host/qmtitle_run.h"

namespace {

// --- reading and setting whole titles

TEST(QmtitleGet, PrintsTheWholeTitleInUtf8)
{
    // Korean, an emoji, U+200B and é, with the spaces around it kept.
    UnicodeWindow window(L"  \xD55C\xAE00 \xD83D\xDE00\x200B \x00E9 ");
    const Outcome got = QmtitleW(L"get " + HandleW(window.handle()));
    EXPECT_EQ(got.exitCode, 0u) << got.err;
    EXPECT_EQ(got.out, "  \xED\x95\x9C\xEA\xB8\x80 \xF0\x9F\x98\x80\xE2\x80\x8B \xC3\xA9 \n");
    EXPECT_EQ(got.err, "");
}

TEST(QmtitleSet, SetsAnyTitleFromTheCommandLine)
{
    UnicodeWindow window(L"before");
    struct Case {
        std::wstring title;
    };
    const Case cases[] = {
        {L"\xD55C\xAE00 \xD83D\xDE00 \x200Bzero-width"},
        {L"\x6807\x9898 \x0E01 \x00E9"},
        {L"  spaces kept  "},
        {L""},   // clears the title
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Utf8(c.title));
        const Outcome set = QmtitleW(L"set " + HandleW(window.handle()) + L" \"" + c.title + L"\"");
        EXPECT_EQ(set.exitCode, 0u) << set.err;
        EXPECT_EQ(set.out, "");
        EXPECT_EQ(set.err, "");
        EXPECT_EQ(window.Title(), c.title);
    }
}

TEST(QmtitleSet, ChangesTheTitleOfAnotherProcessWindow)
{
    WindowOwner owner(BuildFolder() + "\\tests\\window_owner.exe", "\xBE\xC9 old");
    ASSERT_NE(owner.window(), nullptr);
    const std::wstring handle = HandleW(owner.window());
    const Outcome set = QmtitleW(L"set " + handle + L" \"\x65B0 new title\"");
    EXPECT_EQ(set.exitCode, 0u) << set.err;
    EXPECT_EQ(set.err, "");
    EXPECT_EQ(QmtitleW(L"get " + handle).out, "\xE6\x96\xB0 new title\n");
    EXPECT_EQ(owner.Finish(), "\xD0\xC2 new title");
}

TEST(QmtitleSet, AWindowThatDoesNotAnswerEndsWithFourAfterTheTimeoutGiven)
{
    WindowOwner owner(BuildFolder() + "\\tests\\window_owner.exe", "qm hung");
    ASSERT_NE(owner.window(), nullptr);
    HANDLE gui = OpenThread(THREAD_SUSPEND_RESUME, FALSE, owner.GuiThread());
    ASSERT_NE(gui, nullptr);
    const std::wstring handle = HandleW(owner.window());
    struct Case {
        std::wstring arguments;
        DWORD timeout;   // milliseconds, as the arguments say
    };
    // The longer timeouts lie beyond the default of one second. (A read is no case here:
    // the title of another process's window is read without a message to it.)
    const Case cases[] = {
        {L"set --timeout 300ms " + handle + L" woken", 300},
        {L"set --timeout 2s " + handle + L" woken", 2000},
        {L"set --timeout 1.5s " + handle + L" woken", 1500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Utf8(c.arguments));
        // Each stall stays well below the five seconds after which the system counts the
        // thread as hung and gives up on it at once.
        ASSERT_NE(SuspendThread(gui), static_cast<DWORD>(-1));
        Running run(BuildFolder() + "\\qmtitle.exe", c.arguments);
        const Outcome got = run.Finish(10000);
        ResumeThread(gui);
        EXPECT_EQ(got.exitCode, 4u);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, "qmtitle: window " + HandleNumber(owner.window()) + " is not responding\n");
        EXPECT_GE(run.elapsed(), c.timeout);
        EXPECT_LT(run.elapsed(), c.timeout + 3000u);
        Sleep(300);   // the owner answers what waited for it
    }
    CloseHandle(gui);
    owner.Finish();
}

TEST(QmtitleSet, HandsTheDllTheHandleSignExtendedFromItsLow32Bits)
{
    // A stand-in DLL records the handle it gets, as a signed number of its full width,
    // for handles on both sides of 0x80000000, and the title.
    const std::string folder = RunFolder("stand_in_set", "tests\\stand_in_quillmar_controls.dll", false);
    const std::string record = folder + "\\set.txt";
    ScopedVariable recording("QMTITLE_TEST_RECORD", record);
    const std::pair<std::wstring, std::string> cases[] = {
        {L"65552", "65552"},
        {L"0x10010", "65552"},
        {L"0xFFFF0010", "-65520"},
        {L"4294901776", "-65520"},
        {L"-65520", "-65520"},
        {L"-2147483648", "-2147483648"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Utf8(c.first));
        DeleteFileA(record.c_str());
        const Outcome got = RunProgramW(folder + "\\qmtitle.exe", L"set " + c.first + L" \"t \xD83D\xDE00\"");
        EXPECT_EQ(got.exitCode, 0u) << got.err;
        EXPECT_EQ(ReadFileBytes(record), c.second + "\nt \xF0\x9F\x98\x80");
    }
}

TEST(QmtitleSet, EachStatusOfTheDllHasItsExitStatusAndOneLine)
{
    const std::string folder = RunFolder("stand_in_status", "tests\\stand_in_quillmar_controls.dll", false);
    struct Case {
        const wchar_t *command;
        int status;
        DWORD exitCode;
        const char *message;   // none for a quiet ending
    };
    const Case cases[] = {
        {L"set 4660 x", -1, 1, "4660 is not a window"},
        {L"set 4660 x", -2, 4, "window 4660 is not responding"},
        {L"set 4660 x", -4, 5, "the system refused access to window 4660"},
        {L"set 4660 x", -6, 5, "could not set the title of window 4660 (Quillmar.dll status -6)"},
        {L"get 4660", -1, 1, "4660 is not a window"},
        {L"get 4660", -2, 4, "window 4660 is not responding"},
        {L"get 4660", -4, 5, "the system refused access to window 4660"},
        {L"watch 4660", -1, 1, "4660 is not a window"},
        {L"get --control Edit1 4660", -1, 1, "4660 is not a window"},
        {L"get --control Edit1 4660", -7, 1, "window 4660 has no control Edit1"},
        {L"set --control 7 4660 x", -7, 1, "window 4660 has no control 7"},
        {L"at 5 -7", -1, 1, "no window at 5, -7"},
        {L"pick", -1, 1, "no window where the click landed"},
        {L"pick", -2, 1, nullptr},
        {L"pick", -8, 1, nullptr},
        {L"pick", -6, 5, "could not watch the mouse (Quillmar.dll status -6)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Utf8(c.command) + " status " + std::to_string(c.status));
        ScopedVariable status("QMTITLE_TEST_STATUS", std::to_string(c.status));
        const Outcome got = RunProgramW(folder + "\\qmtitle.exe", c.command);
        EXPECT_EQ(got.exitCode, c.exitCode);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, c.message ? std::string("qmtitle: ") + c.message + "\n" : "");
    }
}

TEST(QmtitleGet, ATitleThatGrowsWhileReadIsPrintedWholeOrNotAtAll)
{
    // The stand-in's title starts longer than a first read's room and grows on every call.
    const std::string folder = RunFolder("stand_in_growth", "tests\\stand_in_quillmar_controls.dll", false);
    const std::string record = folder + "\\length.txt";
    ScopedVariable recording("QMTITLE_TEST_RECORD", record);
    const auto title = [](int length) {
        std::string text;
        for (int i = 0; i < length; ++i)
            text += static_cast<char>('a' + i % 26);
        return text;
    };
    for (const char *growth : {"1", "7", "300"}) {
        ScopedVariable grows("QMTITLE_TEST_GROWTH", growth);
        for (const char *command : {"get 4660", "get --json 4660"}) {
            SCOPED_TRACE(std::string(command) + ", growing by " + growth);
            const Outcome got = RunProgram(folder + "\\qmtitle.exe", command);
            EXPECT_EQ(got.exitCode, 0u) << got.err;
            // The whole title as the last read found it.
            const int length = atoi(ReadFileBytes(record).c_str());
            EXPECT_GT(length, 300);
            const std::string whole = title(length);
            if (got.out.compare(0, 1, "{") == 0) {
                EXPECT_NE(got.out.find("\"title\":\"" + whole + "\""), std::string::npos) << got.out;
            } else {
                EXPECT_EQ(got.out, whole + "\n");
            }
        }
    }
    // A title that always outgrows the room it is read into is never printed.
    ScopedVariable ahead("QMTITLE_TEST_GROWTH", "ahead");
    const Outcome got = RunProgram(folder + "\\qmtitle.exe", "get 4660");
    EXPECT_EQ(got.exitCode, 5u);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "qmtitle: the title of window 4660 kept growing while it was read\n");
}

// --- list and find

TEST(QmtitleList, ShowsVisibleTitledWindowsOfBothProcessesAndHiddenOnesWithAll)
{
    UnicodeWindow shown(L"  qm list \x5217 \xD55C  ");
    UnicodeWindow hidden(L"qm list hidden", false);
    UnicodeWindow untitled(L"");
    WindowOwner owner(BuildFolder() + "\\tests\\window_owner.exe", "qm list owner");
    ASSERT_NE(owner.window(), nullptr);
    const std::string shownLine = HandleNumber(shown.handle()) + "\t  qm list \xE5\x88\x97 \xED\x95\x9C  \n";
    const std::string ownerLine = HandleNumber(owner.window()) + "\tqm list owner\n";
    const std::string hiddenLine = HandleNumber(hidden.handle()) + "\tqm list hidden\n";

    const Outcome visible = Qmtitle("list");
    EXPECT_EQ(visible.exitCode, 0u);
    EXPECT_EQ(visible.err, "");
    EXPECT_TRUE(HasLineOnce(visible.out, shownLine));
    EXPECT_TRUE(HasLineOnce(visible.out, ownerLine));
    EXPECT_FALSE(HasWindow(visible.out, hidden.handle())) << visible.out;
    EXPECT_FALSE(HasWindow(visible.out, untitled.handle())) << visible.out;

    for (const char *arguments : {"list --all", "--ALL list"}) {
        SCOPED_TRACE(arguments);
        const Outcome all = Qmtitle(arguments);
        EXPECT_EQ(all.exitCode, 0u);
        EXPECT_TRUE(HasLineOnce(all.out, shownLine));
        EXPECT_TRUE(HasLineOnce(all.out, ownerLine));
        EXPECT_TRUE(HasLineOnce(all.out, hiddenLine));
        EXPECT_FALSE(HasWindow(all.out, untitled.handle())) << all.out;
    }
}

TEST(QmtitleFind, FiltersAndCaseFoldingPickTheRightWindows)
{
    UnicodeWindow ecole(L"qm-find \x00E9" L"cole \x03A9");             // école Ω
    UnicodeWindow korean(L"qm-find \xD55C\xAE00 \x6807\x9898");         // 한글 标题
    UnicodeWindow hidden(L"qm-find hidden", false);
    UnicodeWindow exact(L"QM-FIND");
    WindowOwner owner(BuildFolder() + "\\tests\\window_owner.exe", "qm-find owner");
    ASSERT_NE(owner.window(), nullptr);
    DWORD ownerPid = 0;
    GetWindowThreadProcessId(owner.window(), &ownerPid);
    const HWND e = ecole.handle(), k = korean.handle(), h = hidden.handle(), x = exact.handle(), o = owner.window();
    const std::wstring ownPid = std::to_wstring(GetCurrentProcessId());

    struct Case {
        std::wstring arguments;
        std::vector<HWND> found;   // of the five windows above; exit 1 when none
    };
    const Case cases[] = {
        {L"find qm-find", {e, k, x, o}},
        {L"find --all qm-find", {e, k, h, x, o}},
        {L"FIND Qm-FiNd", {e, k, x, o}},
        {L"find \x00C9" L"COLE", {e}},                      // ÉCOLE finds école
        {L"find \x03C9", {e}},                              // ω finds Ω
        {L"find \xD55C\xAE00", {k}},                        // Korean has no case: itself
        {L"find \x6807\x9898", {k}},
        {L"find ecole", {}},                                // é is not e
        {L"find --exact qm-find", {x}},
        {L"find --exact \"QM-FIND OWNER\"", {o}},
        {L"find --exact qm-fin", {}},
        {L"find --class quillmarwindowowner qm-find", {o}},
        {L"find --class QmtitleTestWide qm-find", {e, k, x}},
        {L"find --class QmtitleTestWide --all qm-find", {e, k, h, x}},
        {L"find --pid " + std::to_wstring(ownerPid) + L" qm-find", {o}},
        {L"find --pid " + ownPid + L" qm-find", {e, k, x}},
        {L"find --process window_owner qm-find", {o}},
        {L"find --process=WINDOW_OWNER.EXE qm-find", {o}},
        {L"find --process qmtitle_test.exe qm-find", {e, k, x}},
        {L"find --process window qm-find", {}},             // a whole name, not a part
        {L"find --pid " + ownPid + L" --class quillmarwindowowner qm-find", {}},
        {L"find hidden", {}},
        // Filters alone, and an empty TEXT, which every title contains.
        {L"find", {e, k, x, o}},
        {L"find --pid " + std::to_wstring(ownerPid), {o}},
        {L"find --all --pid " + ownPid, {e, k, h, x}},
        {L"find --class QmtitleTestWide", {e, k, x}},
        {L"find --process window_owner \"\"", {o}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Utf8(c.arguments));
        const Outcome got = QmtitleW(c.arguments);
        EXPECT_EQ(got.exitCode, c.found.empty() ? 1u : 0u);
        EXPECT_EQ(got.err, "");
        for (HWND window : {e, k, h, x, o}) {
            const bool wanted = std::find(c.found.begin(), c.found.end(), window) != c.found.end();
            EXPECT_EQ(HasWindow(got.out, window), wanted) << HandleNumber(window) << " in:\n" << got.out;
        }
    }
    // list takes the same filters, and an empty listing is not a failure.
    const Outcome listed = QmtitleW(L"list --process window_owner.exe --pid " + std::to_wstring(ownerPid));
    EXPECT_EQ(listed.exitCode, 0u);
    EXPECT_EQ(listed.out, HandleNumber(o) + "\tqm-find owner\n");
    const Outcome none = QmtitleW(L"list --class no-such-class");
    EXPECT_EQ(none.exitCode, 0u);
    EXPECT_EQ(none.out, "");
}

}  // namespace
