// The run-time error report and the stack-balance check around outside calls.
// Every case ends its process, so each runs in a death-test child that echoes its box.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdint.h>
#include <string>
#include "support/box_watcher.h"
#include "support/iat_patch.h"
#include "support/moved_stack.h"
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
uintptr_t Seen[8];
int Calls;

// Fills every bit of a word: on x64 the high half must arrive and come back too.
constexpr uintptr_t FullWord(unsigned long long bits)
{
    return static_cast<uintptr_t>(bits);
}

// Takes sizeof...(A) words, notes them in Seen and returns a full word that names the count.
template <typename... A>
uintptr_t WINAPI TakesWords(A... args)
{
    ++Calls;
    const uintptr_t words[] = {args..., 0};
    for (size_t i = 0; i < sizeof...(A); ++i)
        Seen[i] = words[i];
    return FullWord(0x600DF00DCAFE0000ull) + sizeof...(A);
}

using W = uintptr_t;
const void *const TakesCount[] = {
    reinterpret_cast<const void *>(TakesWords<>),
    reinterpret_cast<const void *>(TakesWords<W>),
    reinterpret_cast<const void *>(TakesWords<W, W>),
    reinterpret_cast<const void *>(TakesWords<W, W, W>),
    reinterpret_cast<const void *>(TakesWords<W, W, W, W>),
    reinterpret_cast<const void *>(TakesWords<W, W, W, W, W>),
    reinterpret_cast<const void *>(TakesWords<W, W, W, W, W, W>),
    reinterpret_cast<const void *>(TakesWords<W, W, W, W, W, W, W>),
};

uint32_t WINAPI TakesThree(uint32_t a, uint32_t b, uint32_t c)
{
    ++Calls;
    Seen[0] = a;
    Seen[1] = b;
    Seen[2] = c;
    return 0xC0FFEE00u + a;
}

const char *WINAPI SkipsFirstByte(const char *text)
{
    return text + 1;
}

const CallSitePosition TestSite = {-7, 2147483647};

// 0 to 7 arguments: on x64 the first four in registers, the rest on the stack above the shadow space.
TEST(CallGuard, BalancedCallPassesArgumentsInOrderAndReturnsTheWholeResult)
{
    uintptr_t words[8];
    for (uintptr_t i = 0; i < 8; ++i)
        words[i] = FullWord(0xA1B2C3D4E5F60718ull + 0x0101010101010101ull * i);
    for (uintptr_t count = 0; count < 8; ++count) {
        SCOPED_TRACE(testing::Message() << count << " arguments");
        Calls = 0;
        for (uintptr_t &seen : Seen)
            seen = FullWord(0x5E5E5E5E5E5E5E5Eull);
        EXPECT_EQ(GuardedStdcall(TakesCount[count], &TestSite, count, words),
                  FullWord(0x600DF00DCAFE0000ull) + count);
        EXPECT_EQ(Calls, 1);
        for (uintptr_t i = 0; i < 8; ++i)
            EXPECT_EQ(Seen[i], i < count ? words[i] : FullWord(0x5E5E5E5E5E5E5E5Eull)) << "argument " << i;
    }

    Calls = 0;
    EXPECT_EQ(GuardedCall<uint32_t>(TestSite, TakesThree, 5u, 6u, 7u), 0xC0FFEE05u);
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(Seen[0], 5u);
    EXPECT_EQ(Seen[1], 6u);
    EXPECT_EQ(Seen[2], 7u);

    const char *text = "xyz";
    EXPECT_EQ(GuardedCall<const char *>(TestSite, SkipsFirstByte, text), text + 1);
}

struct UnbalancedCase {
    const char *what;
    const void *function;
    uintptr_t pushed;   // arguments passed to it
};

#ifndef _WIN64
uint32_t WINAPI TakesOne(uint32_t a)
{
    ++Calls;
    Seen[0] = a;
    return 0x11u;
}

uint32_t __cdecl TakesTwoAndLeavesThem(uint32_t a, uint32_t b)
{
    ++Calls;
    Seen[0] = a;
    Seen[1] = b;
    return 0x22u;
}

const UnbalancedCase UnbalancedCases[] = {
    {"removes 4 bytes more than pushed", reinterpret_cast<const void *>(TakesThree), 2},
    {"removes 4 bytes fewer than pushed", reinterpret_cast<const void *>(TakesOne), 2},
    {"removes 4 bytes where none were pushed", reinterpret_cast<const void *>(TakesOne), 0},
    {"cdecl: removes none of 8 bytes", reinterpret_cast<const void *>(TakesTwoAndLeavesThem), 2},
};
const void *const LeavesTheStackMoved = reinterpret_cast<const void *>(TakesTwoAndLeavesThem);
#else
// x64: the caller owns the stack, so argument counts cannot unbalance it;
// callees that return with RSP moved do.
const UnbalancedCase UnbalancedCases[] = {
    {"RSP 8 bytes higher, no arguments", reinterpret_cast<const void *>(ReturnsWithStackRaised), 0},
    {"RSP 8 bytes higher, arguments on the stack", reinterpret_cast<const void *>(ReturnsWithStackRaised), 6},
    {"RSP 8 bytes lower, arguments in registers", reinterpret_cast<const void *>(ReturnsWithStackLowered), 2},
    {"RSP 8 bytes lower, arguments on the stack", reinterpret_cast<const void *>(ReturnsWithStackLowered), 7},
};
const void *const LeavesTheStackMoved = reinterpret_cast<const void *>(ReturnsWithStackRaised);
#endif

TEST(CallGuard, UnbalancedCallEndsInErrorSixAtItsSite)
{
    const std::string report = Report("6", ExpectedMessages[6], TestSite.first, TestSite.second);
    const uintptr_t words[] = {1, 2, 3, 4, 5, 6, 7};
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
    const uintptr_t words[] = {1, 2};
    for (const CallSitePosition &site : sites) {
        SCOPED_TRACE(testing::Message() << site.first << "," << site.second);
        const std::string report = Report("6", ExpectedMessages[6], site.first, site.second);
        EXPECT_EXIT(
            {
                BoxWatcher boxes(true);
                GuardedStdcall(LeavesTheStackMoved, &site, 2, words);
                ExitProcess(98);
            },
            testing::ExitedWithCode(1), BoxLine("error", report));
    }
}

#ifdef _WIN64
// Returns 0 when RSP + 8 at its entry is a multiple of 16, as the x64
// convention wants at every call.
extern "C" uintptr_t MisalignmentAtEntry();
asm(".text\nMisalignmentAtEntry:\n"
    "  leaq 8(%rsp), %rax\n  andl $15, %eax\n  ret\n");

TEST(CallGuard, StackIsAlignedAtTheCalleesEntryForEveryArgumentCount)
{
    const uintptr_t words[8] = {};
    for (uintptr_t count = 0; count < 8; ++count)
        EXPECT_EQ(GuardedStdcall(reinterpret_cast<const void *>(MisalignmentAtEntry), &TestSite, count, words), 0u)
            << count << " arguments";
}

struct CalleeException {
    uintptr_t value;
};

extern "C" uintptr_t ThrowCalleeException(uintptr_t a, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t f)
{
    throw CalleeException{a + f};
}

// Fills its 32 bytes of shadow space with junk, then becomes
// ThrowCalleeException: nothing left on the stack below the guard's frame can
// stand in for the guard's own unwind information.
extern "C" uintptr_t ThrowsOverJunk();
asm(".text\nThrowsOverJunk:\n"
    "  movabsq $0x0BADC0DE0BADC0DE, %rax\n"
    "  movq %rax, 8(%rsp)\n  movq %rax, 16(%rsp)\n  movq %rax, 24(%rsp)\n  movq %rax, 32(%rsp)\n"
    "  jmp ThrowCalleeException\n");

// Catches what the callee throws through the guard.
__attribute__((noinline)) uintptr_t CatchThroughTheGuard(const uintptr_t *words)
{
    uintptr_t caught = 0;
    try {
        GuardedStdcall(reinterpret_cast<const void *>(ThrowsOverJunk), &TestSite, 6, words);
    } catch (const CalleeException &e) {
        caught = e.value;
    }
    return caught;
}

// Calls function(argument) with a sentinel in each register a callee must
// preserve, stores its result in *result and returns the registers that did
// not come back: bit 0 RBX, 1 RBP, 2 RSI, 3 RDI, 4-7 R12-R15.
extern "C" uintptr_t LostSavedRegisters(uintptr_t (*function)(const uintptr_t *), const uintptr_t *argument,
                                        uintptr_t *result);
#define QM_SENTINEL_CHECK(reg, bit, value) \
    "  movabsq $" value ", %r10\n  cmpq %r10, %" reg "\n  je 1f\n  orl $" bit ", %r11d\n1:\n"
asm(".text\nLostSavedRegisters:\n"
    "  pushq %rbp\n  pushq %rbx\n  pushq %rsi\n  pushq %rdi\n"
    "  pushq %r12\n  pushq %r13\n  pushq %r14\n  pushq %r15\n"
    "  subq $40, %rsp\n  movq %r8, 32(%rsp)\n"
    "  movq %rcx, %rax\n  movq %rdx, %rcx\n"
    "  movabsq $0x5E0000000000B0B0, %rbx\n  movabsq $0x5E0000000000B1B1, %rbp\n"
    "  movabsq $0x5E0000000000B2B2, %rsi\n  movabsq $0x5E0000000000B3B3, %rdi\n"
    "  movabsq $0x5E0000000000B4B4, %r12\n  movabsq $0x5E0000000000B5B5, %r13\n"
    "  movabsq $0x5E0000000000B6B6, %r14\n  movabsq $0x5E0000000000B7B7, %r15\n"
    "  call *%rax\n"
    "  xorl %r11d, %r11d\n"
    QM_SENTINEL_CHECK("rbx", "1", "0x5E0000000000B0B0") QM_SENTINEL_CHECK("rbp", "2", "0x5E0000000000B1B1")
    QM_SENTINEL_CHECK("rsi", "4", "0x5E0000000000B2B2") QM_SENTINEL_CHECK("rdi", "8", "0x5E0000000000B3B3")
    QM_SENTINEL_CHECK("r12", "16", "0x5E0000000000B4B4") QM_SENTINEL_CHECK("r13", "32", "0x5E0000000000B5B5")
    QM_SENTINEL_CHECK("r14", "64", "0x5E0000000000B6B6") QM_SENTINEL_CHECK("r15", "128", "0x5E0000000000B7B7")
    "  movq 32(%rsp), %r8\n  movq %rax, (%r8)\n  movq %r11, %rax\n"
    "  addq $40, %rsp\n"
    "  popq %r15\n  popq %r14\n  popq %r13\n  popq %r12\n"
    "  popq %rdi\n  popq %rsi\n  popq %rbx\n  popq %rbp\n  ret\n");
#undef QM_SENTINEL_CHECK

// The guard's unwind information lets an exception pass from the outside
// function to the guard's caller, and gives back the registers the guard saved
// on the way: without it, the unwinder would skip the guard's frame and leave
// the guard's own values in RBX, RBP, RSI and RDI.
TEST(CallGuard, ExceptionFromTheCalleeUnwindsThroughTheGuard)
{
    const uintptr_t words[] = {FullWord(0x1000000000000000ull), 2, 3, 4, 5, 6};
    EXPECT_EXIT(
        {
            uintptr_t caught = 0;
            const uintptr_t lost = LostSavedRegisters(CatchThroughTheGuard, words, &caught);
            fprintf(stderr, "CAUGHT %llx LOST %llx\n", static_cast<unsigned long long>(caught),
                    static_cast<unsigned long long>(lost));
            fflush(stderr);
            ExitProcess(0);
        },
        testing::ExitedWithCode(0), "CAUGHT 1000000000000006 LOST 0\n");
}
#endif

}  // namespace
