// The run-time error report and the stack-balance check around outside calls.
// Every case ends its process, so each runs in a death-test child that echoes its box.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdint.h>
#include <string>
#include "support/box_watcher.h"
#include "support/iat_patch.h"
#include "runtime/call_guard.h"
#include "runtime/failure.h"

namespace {

// The message of each run-time error, 1 to 11, as code page 936 bytes.
const char *const ExpectedMessages[12] = {
    "",
    "\xCA\xFD\xD7\xE9\xB3\xC9\xD4\xB1\xD2\xFD\xD3\xC3\xCF\xC2\xB1\xEA\xB3\xAC\xB3\xF6\xB6\xA8\xD2\xE5"
    "\xB7\xB6\xCE\xA7",
    "\xCE\xB4\xB5\xC3\xB5\xBD\xCB\xF9\xD0\xE8\xD2\xAA\xB5\xC4\xCA\xFD\xD6\xB5\xD0\xCD\xCA\xFD\xBE\xDD",
    "\xD2\xFD\xD3\xC3\xCA\xFD\xD7\xE9\xB3\xC9\xD4\xB1\xCA\xB1\xCE\xAC\xCA\xFD\xB2\xBB\xCE\xAA"
    "1\xC7\xD2\xB2\xBB\xB5\xC8\xD3\xDA\xB8\xC3\xCA\xFD\xD7\xE9\xC4\xBF\xC7\xB0\xCB\xF9\xBE\xDF\xD3\xD0"
    "\xB5\xC4\xCE\xAC\xCA\xFD",
    "\xCA\xFD\xD7\xE9\xB3\xC9\xD4\xB1\xD2\xFD\xD3\xC3\xCF\xC2\xB1\xEA\xB1\xD8\xD0\xEB\xB4\xF3\xD3\xDA"
    "\xB5\xC8\xD3\xDA" "1",
    "\xCA\xFD\xBE\xDD\xBB\xF2\xCA\xFD\xD7\xE9\xC0\xE0\xD0\xCD\xB2\xBB\xC6\xA5\xC5\xE4",
    "\xB5\xF7\xD3\xC3" "DLL\xC3\xFC\xC1\xEE\xBA\xF3\xB7\xA2\xCF\xD6\xB6\xD1\xD5\xBB\xB4\xED\xCE\xF3"
    "\xA3\xAC\xCD\xA8\xB3\xA3\xCA\xC7" "DLL\xB2\xCE\xCA\xFD\xCA\xFD\xC4\xBF\xB2\xBB\xD5\xFD\xC8\xB7",
    "\xD7\xD3\xD3\xEF\xBE\xE4\xB2\xCE\xCA\xFD\xCE\xB4\xB7\xB5\xBB\xD8\xCA\xFD\xBE\xDD\xBB\xF2\xD5\xDF"
    "\xB7\xB5\xBB\xD8\xC1\xCB\xB7\xC7\xCF\xB5\xCD\xB3\xBB\xF9\xB1\xBE\xC0\xE0\xD0\xCD\xBB\xF2\xCA\xFD"
    "\xD7\xE9\xD0\xCD\xCA\xFD\xBE\xDD",
    "\xB1\xBB\xB1\xC8\xBD\xCF\xCA\xFD\xBE\xDD\xD6\xBB\xC4\xDC\xCA\xB9\xD3\xC3\xB5\xC8\xD3\xDA\xBB\xF2"
    "\xB2\xBB\xB5\xC8\xD3\xDA\xC3\xFC\xC1\xEE\xB1\xC8\xBD\xCF",
    "\xA1\xB0\xB6\xE0\xCF\xEE\xD1\xA1\xD4\xF1\xA1\xB1\xC3\xFC\xC1\xEE\xB5\xC4\xCB\xF7\xD2\xFD\xD6\xB5"
    "\xB2\xCE\xCA\xFD\xD0\xA1\xD3\xDA\xC1\xE3\xBB\xF2\xB3\xAC\xB3\xF6\xC1\xCB\xCB\xF9\xCC\xE1\xB9\xA9"
    "\xB2\xCE\xCA\xFD\xB1\xED\xB7\xB6\xCE\xA7",
    "\xA1\xB0\xD6\xD8\xB6\xA8\xD2\xE5\xCA\xFD\xD7\xE9\xA1\xB1\xC3\xFC\xC1\xEE\xB5\xC4\xCA\xFD\xD7\xE9"
    "\xCE\xAC\xB6\xA8\xD2\xE5\xB2\xCE\xCA\xFD\xD6\xB5\xB1\xD8\xD0\xEB\xB4\xF3\xD3\xDA\xC1\xE3\xBB\xF2"
    "\xB5\xA5\xCE\xAC\xCA\xB1\xB4\xF3\xD3\xDA\xB5\xC8\xD3\xDA\xC1\xE3",
    "\xCB\xF9\xCC\xE1\xB9\xA9\xB2\xCE\xCA\xFD\xB5\xC4\xCA\xFD\xBE\xDD\xC0\xE0\xD0\xCD\xB2\xBB\xB7\xFB"
    "\xBA\xCF\xD2\xAA\xC7\xF3",
};

// The three lines of a report: number, message, then the position with its version note.
std::string Report(const char *shownNumber, const char *message, int32_t first, int32_t second)
{
    return std::string("program internal error number is ") + shownNumber + ". \r\n" + message +
           "\r\n\xB4\xED\xCE\xF3\xCE\xBB\xD6\xC3:" + std::to_string(first) + "," +
           std::to_string(second) +
           "(\xBD\xF6" "5.8\xD2\xD4\xC9\xCF\xB0\xE6\xB1\xBE\xD3\xD0\xD0\xA7)";
}

struct ReportCase {
    uint32_t number;
    int32_t first;
    int32_t second;
    const char *shownNumber;   // the number as the report prints it
    int message;               // index into ExpectedMessages; 0 for none
    size_t length;             // the report's length in bytes, where it is known in advance
};

const ReportCase ReportCases[] = {
    {1, 67174429, 0, "1", 1, 0},
    {2, 67174428, 120, "2", 2, 0},
    {3, 67174411, 54, "3", 3, 0},
    {4, 0, 0, "4", 4, 0},
    {5, -1, -2, "5", 5, 0},
    // Error 6 at the library's three call sites.
    {6, 67174429, 0, "6", 6, 128},
    {6, 67174428, 120, "6", 6, 130},
    {6, 67174411, 54, "6", 6, 129},
    {7, 2147483647, INT32_MIN, "7", 7, 0},
    {8, 1, 1, "8", 8, 0},
    {9, 999, -999, "9", 9, 0},
    // The longest report any number can make.
    {10, INT32_MIN, INT32_MIN, "10", 10, 156},
    {11, 12345, 678, "11", 11, 0},
    // Numbers without a message leave the second line empty; the number prints signed.
    {0, 67174429, 0, "0", 0, 0},
    {12, 67174429, 0, "12", 0, 0},
    {0xFFFFFFFFu, 1, 2, "-1", 0, 0},
    {0x80000006u, 3, 4, "-2147483642", 0, 0},
};

TEST(RuntimeError, ReportShowsNumberMessageAndPositionThenExitsWithOne)
{
    for (size_t row = 0; row < sizeof ReportCases / sizeof ReportCases[0]; ++row) {
        const ReportCase &c = ReportCases[row];
        SCOPED_TRACE(testing::Message() << "row " << row << ": error " << c.shownNumber << " at "
                                        << c.first << "," << c.second);
        const std::string report = Report(c.shownNumber, ExpectedMessages[c.message], c.first, c.second);
        if (c.length) {
            EXPECT_EQ(report.size(), c.length);
        }
        EXPECT_EXIT(
            {
                BoxWatcher boxes(true);
                RaiseRuntimeError(c.number, c.first, c.second);
            },
            testing::ExitedWithCode(1), BoxLine("error", report));
    }
}

// Stands in for MessageBoxA in the child: tells what the box was asked for, then shows it.
decltype(&MessageBoxA) RealMessageBox;
int WINAPI ReportingMessageBox(HWND owner, const char *text, const char *caption, UINT style)
{
    fprintf(stderr, "MESSAGEBOX owner %lu style 0x%X\n",
            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(owner)), style);
    fflush(stderr);
    return RealMessageBox(owner, text, caption, style);
}

TEST(RuntimeError, BoxHasNoOwnerAndShowsTheErrorIconWithOneButton)
{
    const std::string report = Report("6", ExpectedMessages[6], 67174429, 0);
    EXPECT_EXIT(
        {
            IatPatch patch(GetModuleHandleA(nullptr), "user32.dll", "MessageBoxA",
                           reinterpret_cast<void *>(ReportingMessageBox));
            if (!patch.Applied())
                ExitProcess(99);
            RealMessageBox = reinterpret_cast<decltype(&MessageBoxA)>(patch.Original());
            BoxWatcher boxes(true);
            RaiseRuntimeError(6, 67174429, 0);
        },
        testing::ExitedWithCode(1),
        "MESSAGEBOX owner 0 style 0x10\n" + BoxLine("error", report));
}

// Outside functions for the guard. Each notes the arguments it was given.
uint32_t Seen[3];
int Calls;

uint32_t WINAPI TakesNothing()
{
    ++Calls;
    return 0x600DF00Du;
}

uint32_t WINAPI TakesOne(uint32_t a)
{
    ++Calls;
    Seen[0] = a;
    return 0x11u;
}

uint32_t WINAPI TakesThree(uint32_t a, uint32_t b, uint32_t c)
{
    ++Calls;
    Seen[0] = a;
    Seen[1] = b;
    Seen[2] = c;
    return 0xC0FFEE00u + a;
}

uint32_t __cdecl TakesTwoAndLeavesThem(uint32_t a, uint32_t b)
{
    ++Calls;
    Seen[0] = a;
    Seen[1] = b;
    return 0x22u;
}

const char *WINAPI SkipsFirstByte(const char *text)
{
    return text + 1;
}

const CallSitePosition TestSite = {-7, 2147483647};

TEST(CallGuard, BalancedCallPassesArgumentsInOrderAndReturnsTheResult)
{
    Calls = 0;
    EXPECT_EQ(GuardedCall<uint32_t>(TestSite, TakesNothing), 0x600DF00Du);
    EXPECT_EQ(GuardedCall<uint32_t>(TestSite, TakesThree, 5u, 6u, 7u), 0xC0FFEE05u);
    EXPECT_EQ(Calls, 2);
    EXPECT_EQ(Seen[0], 5u);
    EXPECT_EQ(Seen[1], 6u);
    EXPECT_EQ(Seen[2], 7u);

    const char *text = "xyz";
    EXPECT_EQ(GuardedCall<const char *>(TestSite, SkipsFirstByte, text), text + 1);

    const uint32_t words[] = {0xAAAAAAAAu, 0xBBBBBBBBu, 0xCCCCCCCCu};
    EXPECT_EQ(GuardedStdcall(reinterpret_cast<const void *>(TakesThree), &TestSite, 3, words),
              0xC0FFEE00u + 0xAAAAAAAAu);
    EXPECT_EQ(Seen[0], 0xAAAAAAAAu);
    EXPECT_EQ(Seen[1], 0xBBBBBBBBu);
    EXPECT_EQ(Seen[2], 0xCCCCCCCCu);
}

struct UnbalancedCase {
    const char *what;
    const void *function;
    uint32_t pushed;   // arguments pushed for it
};

const UnbalancedCase UnbalancedCases[] = {
    {"removes 4 bytes more than pushed", reinterpret_cast<const void *>(TakesThree), 2},
    {"removes 4 bytes fewer than pushed", reinterpret_cast<const void *>(TakesOne), 2},
    {"removes 4 bytes where none were pushed", reinterpret_cast<const void *>(TakesOne), 0},
    {"cdecl: removes none of 8 bytes", reinterpret_cast<const void *>(TakesTwoAndLeavesThem), 2},
};

TEST(CallGuard, UnbalancedCallEndsInErrorSixAtItsSite)
{
    const std::string report = Report("6", ExpectedMessages[6], TestSite.first, TestSite.second);
    const uint32_t words[] = {1, 2, 3};
    for (const UnbalancedCase &c : UnbalancedCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                BoxWatcher boxes(true);
                GuardedStdcall(c.function, &TestSite, c.pushed, words);
                ExitProcess(98);   // not reached: the guard does not come back
            },
            testing::ExitedWithCode(1), BoxLine("error", report));
    }
}

TEST(CallGuard, ReportNamesTheSiteOfTheUnbalancedCall)
{
    const CallSitePosition sites[] = {{67174428, 120}, {0, -1}};
    const uint32_t words[] = {1, 2};
    for (const CallSitePosition &site : sites) {
        SCOPED_TRACE(testing::Message() << site.first << "," << site.second);
        const std::string report = Report("6", ExpectedMessages[6], site.first, site.second);
        EXPECT_EXIT(
            {
                BoxWatcher boxes(true);
                GuardedStdcall(reinterpret_cast<const void *>(TakesTwoAndLeavesThem), &site, 2, words);
                ExitProcess(98);
            },
            testing::ExitedWithCode(1), BoxLine("error", report));
    }
}

}  // namespace
