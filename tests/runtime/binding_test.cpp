// The binder: entries bound at their first call, lookups by name and ordinal,
// the libraries it loads and frees, and its two fatal boxes.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include "module/lifecycle.h"
#include "runtime/binding.h"
#include "runtime/heap.h"
#include "support/box_watcher.h"
#include "support/iat_patch.h"
#include "support/test_window.h"
#include "window/titles.h"

// Entries declared the way the library declares its own. Each is bound by one test only.
QM_EXTERNAL_ENTRY(MulDivEntry, "kernel32", "MulDiv")
QM_EXTERNAL_ENTRY(StrlenEntry, "ntdll", "strlen")
QM_EXTERNAL_ENTRY(AddByNameEntry, "qm_fixture_a", "Add")
QM_EXTERNAL_ENTRY(AddByOrdinalEntry, "qm_fixture_a", "#7")
QM_EXTERNAL_ENTRY(MulByOrdinalEntry, "qm_fixture_a", "#6")
QM_EXTERNAL_ENTRY(AddCutTailEntry, "qm_fixture_a", "Add@@v2")
QM_EXTERNAL_ENTRY(AddDecoratedEntry, "qm_fixture_a", "Add@8")
QM_EXTERNAL_ENTRY(AddLaterTailEntry, "qm_fixture_a", "Add@8@@v2")
QM_EXTERNAL_ENTRY(FixtureAEntry, "qm_fixture_a", "Add")
QM_EXTERNAL_ENTRY(FixtureBEntry, "qm_fixture_b", "Add")
QM_EXTERNAL_ENTRY(MissingLibraryEntry, "qm_no_such_library", "Add")
QM_EXTERNAL_ENTRY(MissingFunctionEntry, "qm_fixture_a", "Absent@@v2")
QM_EXTERNAL_ENTRY(SixIntegersEntry, "qm_fixture_a", "SixIntegers")
QM_EXTERNAL_ENTRY(FourDoublesEntry, "qm_fixture_a", "FourDoublesTwoIntegers")

namespace {

#ifndef _WIN64
// What a call left behind: its EAX, the bytes it removed from the stack and
// the callee-saved registers as they came back (sent in as 0x0B0B0B0B,
// 0x05050505, 0x0D0D0D0D).
struct CallTrace {
    uint32_t result;
    uint32_t removed;
    uint32_t ebx, esi, edi;
};

// Calls `target` with `count` 32-bit arguments from `args` and fills `trace`.
extern "C" uint32_t CallMeasured(const void *target, uint32_t count, const uintptr_t *args,
                                 CallTrace *trace);
asm(".text\n_CallMeasured:\n"
    "  pushl %ebp\n  movl %esp, %ebp\n  pushl %ebx\n  pushl %esi\n  pushl %edi\n"
    "  movl 12(%ebp), %ecx\n  movl 16(%ebp), %edx\n"
    "1: testl %ecx, %ecx\n  jz 2f\n  pushl -4(%edx,%ecx,4)\n  decl %ecx\n  jmp 1b\n"
    "2: movl $0x0B0B0B0B, %ebx\n  movl $0x05050505, %esi\n  movl $0x0D0D0D0D, %edi\n"
    "  call *8(%ebp)\n"
    "  movl 20(%ebp), %ecx\n  movl %eax, 0(%ecx)\n"
    "  movl %ebx, 8(%ecx)\n  movl %esi, 12(%ecx)\n  movl %edi, 16(%ecx)\n"
    // removed = ESP after the call - (ESP before the pushes - 4 * count); before the pushes ESP was EBP - 12
    "  movl %esp, %edx\n  subl %ebp, %edx\n  addl $12, %edx\n"
    "  movl 12(%ebp), %ebx\n  leal (%edx,%ebx,4), %edx\n  movl %edx, 4(%ecx)\n"
    "  leal -12(%ebp), %esp\n  popl %edi\n  popl %esi\n  popl %ebx\n  popl %ebp\n  ret\n");

void ExpectSavedRegistersBack(const CallTrace &trace)
{
    EXPECT_EQ(trace.ebx, 0x0B0B0B0Bu);
    EXPECT_EQ(trace.esi, 0x05050505u);
    EXPECT_EQ(trace.edi, 0x0D0D0D0Du);
}

// What a stdcall function of `count` arguments removes from the stack.
constexpr uint32_t StdcallRemoves(uint32_t count)
{
    return 4 * count;
}
#else
// What a call left behind: its RAX, how far RSP after the return stands from
// RSP at the call, and the callee-saved registers as they came back (sent in
// as 0x5E...B0 to 0x5E...B6).
struct CallTrace {
    uint64_t result;
    int64_t removed;
    uint64_t saved[7];   // RBX, RSI, RDI, R12, R13, R14, R15
};

// Calls `target` with `count` 64-bit arguments from `args` (at least four
// words): the first four in RCX, RDX, R8 and R9 and also in XMM0-XMM3, as
// for a variadic call, so that integer and floating-point parameters both
// find them; the rest on the stack above 32 bytes of shadow space.
extern "C" uint64_t CallMeasured(const void *target, uint64_t count, const uintptr_t *args, CallTrace *trace);
asm(".text\nCallMeasured:\n"
    "  pushq %rbp\n  movq %rsp, %rbp\n"
    "  pushq %rbx\n  pushq %rsi\n  pushq %rdi\n  pushq %r12\n  pushq %r13\n  pushq %r14\n  pushq %r15\n"
    "  pushq %r9\n  subq $16, %rsp\n"             // the trace at RBP-64, RSP at the call at RBP-72
    "  movq %rcx, %rax\n  movq %rdx, %r10\n  movq %r8, %r11\n"
    "  movq %r10, %rcx\n  cmpq $4, %rcx\n  jae 1f\n  movl $4, %ecx\n"
    "1: leaq 15(,%rcx,8), %rcx\n  andq $-16, %rcx\n  subq %rcx, %rsp\n"
    "  movq %r10, %rcx\n"
    "2: cmpq $4, %rcx\n  jbe 3f\n  decq %rcx\n  movq (%r11,%rcx,8), %rdx\n  movq %rdx, (%rsp,%rcx,8)\n  jmp 2b\n"
    "3: movq (%r11), %rcx\n  movq 8(%r11), %rdx\n  movq 16(%r11), %r8\n  movq 24(%r11), %r9\n"
    "  movq %rcx, %xmm0\n  movq %rdx, %xmm1\n  movq %r8, %xmm2\n  movq %r9, %xmm3\n"
    "  movabsq $0x5E000000000000B0, %rbx\n  movabsq $0x5E000000000000B1, %rsi\n"
    "  movabsq $0x5E000000000000B2, %rdi\n  movabsq $0x5E000000000000B3, %r12\n"
    "  movabsq $0x5E000000000000B4, %r13\n  movabsq $0x5E000000000000B5, %r14\n"
    "  movabsq $0x5E000000000000B6, %r15\n"
    "  movq %rsp, -72(%rbp)\n"
    "  call *%rax\n"
    "  movq -64(%rbp), %rcx\n  movq %rax, 0(%rcx)\n"
    "  movq %rsp, %rdx\n  subq -72(%rbp), %rdx\n  movq %rdx, 8(%rcx)\n"
    "  movq %rbx, 16(%rcx)\n  movq %rsi, 24(%rcx)\n  movq %rdi, 32(%rcx)\n  movq %r12, 40(%rcx)\n"
    "  movq %r13, 48(%rcx)\n  movq %r14, 56(%rcx)\n  movq %r15, 64(%rcx)\n"
    "  leaq -56(%rbp), %rsp\n"
    "  popq %r15\n  popq %r14\n  popq %r13\n  popq %r12\n  popq %rdi\n  popq %rsi\n  popq %rbx\n  popq %rbp\n  ret\n");

void ExpectSavedRegistersBack(const CallTrace &trace)
{
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(trace.saved[i], 0x5E000000000000B0u + i) << "saved register " << i;
}

// x64 has one convention, and the caller owns the stack: nothing is removed.
constexpr int64_t StdcallRemoves(uint64_t)
{
    return 0;
}
#endif

CallTrace CallThrough(const void *target, std::vector<uintptr_t> args)
{
    CallTrace trace = {};
    const size_t count = args.size();
    args.resize(count < 4 ? 4 : count);   // CallMeasured loads four words on x64 whatever the count
    CallMeasured(target, count, args.data(), &trace);
    return trace;
}

void ExpectSameCall(const CallTrace &actual, const CallTrace &direct)
{
    EXPECT_EQ(actual.result, direct.result);
    EXPECT_EQ(actual.removed, direct.removed);
    ExpectSavedRegistersBack(actual);
}

void *Unbound(const ExternalEntry &entry)
{
    return reinterpret_cast<void *>(entry.firstCall);
}

void *Export(const char *library, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA(library), name));
}

// A death test child's stderr holds every one of `lines`, in this order, none
// of `absent`, and each of `anywhere` in any place.
class InOrder : public testing::MatcherInterface<const std::string &> {
public:
    InOrder(std::vector<std::string> lines, std::vector<std::string> absent, std::vector<std::string> anywhere)
        : lines_(std::move(lines)), absent_(std::move(absent)), anywhere_(std::move(anywhere))
    {
    }
    bool MatchAndExplain(const std::string &out, testing::MatchResultListener *listener) const override
    {
        size_t at = 0;
        for (const std::string &line : lines_) {
            const size_t found = out.find(line, at);
            if (found == std::string::npos) {
                *listener << "missing, or out of order: " << line;
                return false;
            }
            at = found + line.size();
        }
        for (const std::string &line : absent_)
            if (out.find(line) != std::string::npos) {
                *listener << "unexpected: " << line;
                return false;
            }
        for (const std::string &line : anywhere_)
            if (out.find(line) == std::string::npos) {
                *listener << "missing: " << line;
                return false;
            }
        return true;
    }
    void DescribeTo(std::ostream *os) const override
    {
        *os << "holds in order:";
        for (const std::string &line : lines_)
            *os << " [" << line << "]";
        for (const std::string &line : absent_)
            *os << " and not [" << line << "]";
        for (const std::string &line : anywhere_)
            *os << " and anywhere [" << line << "]";
    }

private:
    std::vector<std::string> lines_, absent_, anywhere_;
};

testing::Matcher<const std::string &> StderrHolds(std::vector<std::string> lines,
                                                  std::vector<std::string> absent = {},
                                                  std::vector<std::string> anywhere = {})
{
    return testing::Matcher<const std::string &>(
        new InOrder(std::move(lines), std::move(absent), std::move(anywhere)));
}

// "同目录下无法找到DLL文件:"%s".请与作者联系."
std::string MissingLibraryText(const std::string &library)
{
    return "\xCD\xAC\xC4\xBF\xC2\xBC\xCF\xC2\xCE\xDE\xB7\xA8\xD5\xD2\xB5\xBD" "DLL\xCE\xC4\xBC\xFE:\"" +
           library + "\".\xC7\xEB\xD3\xEB\xD7\xF7\xD5\xDF\xC1\xAA\xCF\xB5.";
}

// "无法定位DLL文件:"%s"当中的"%s"函数.", cut as the platform's formatter cuts it:
// at most 1023 bytes and the terminator.
std::string MissingFunctionText(const std::string &library, const std::string &function)
{
    const std::string text = "\xCE\xDE\xB7\xA8\xB6\xA8\xCE\xBB" "DLL\xCE\xC4\xBC\xFE:\"" + library +
                             "\"\xB5\xB1\xD6\xD0\xB5\xC4\"" + function + "\"\xBA\xAF\xCA\xFD.";
    return text.substr(0, 1023);
}

const char FreedA[] = "DETACH qm_fixture_a.dll freed";
const char FreedB[] = "DETACH qm_fixture_b.dll freed";
const char AtExitA[] = "DETACH qm_fixture_a.dll at-exit";
const char AtExitB[] = "DETACH qm_fixture_b.dll at-exit";

void Say(const char *line)
{
    fprintf(stderr, "%s\n", line);
    fflush(stderr);
}

// Ends a death test's child the way a host that goes on would not: a code no
// fatal stop uses, so that the parent sees whether the statement ran through.
[[noreturn]] void EndChild()
{
    ExitProcess(7);
}

class Binding : public testing::Test {
protected:
    void SetUp() override
    {
        ModuleHandle = GetModuleHandleA(nullptr);
        ProcessHeap = GetProcessHeap();
    }
};

TEST_F(Binding, FirstAndLaterCallsThroughAnEntryMatchDirectCalls)
{
    BoxWatcher boxes;   // a fatal box would otherwise wait for a click for ever
    static const char word[] = "Quillmar";
    struct Row {
        ExternalEntry *entry;
        const char *library, *function;
        std::vector<uintptr_t> args;
    } rows[] = {
        {&MulDivEntry, "kernel32", "MulDiv", {7, 6, 4}},                          // stdcall: removes 12
        {&StrlenEntry, "ntdll", "strlen", {reinterpret_cast<uintptr_t>(word)}},  // cdecl: removes 0
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.function);
        void *function = Export(row.library, row.function);
        ASSERT_NE(function, nullptr);
        const CallTrace direct = CallThrough(function, row.args);
        ASSERT_EQ(row.entry->slot, Unbound(*row.entry));
        for (int call = 1; call <= 3; ++call) {
            SCOPED_TRACE(testing::Message() << "call " << call);
            ExpectSameCall(CallThrough(row.entry->slot, row.args), direct);
            EXPECT_EQ(row.entry->slot, function);
        }
    }
    EXPECT_EQ(LoadedLibraries.count, 0);
    EXPECT_EQ(FinalDetachHook, nullptr);
}

TEST_F(Binding, WindowTitleEntryBindsToUser32WithoutRecordingIt)
{
    BoxWatcher boxes;
    ASSERT_EQ(GetWindowTextEntry.slot, Unbound(GetWindowTextEntry));
    TestWindow window("  Quillmar  ");
    for (int call = 1; call <= 2; ++call) {
        Text title = ReadWindowTitle(window.handle());   // under the CallGuard: an unbalanced call ends the run
        ASSERT_NE(title, nullptr);
        EXPECT_STREQ(title, "Quillmar");
        ReleaseBlock(title);
        EXPECT_EQ(GetWindowTextEntry.slot, Export("user32", "GetWindowTextA"));
    }
    EXPECT_EQ(LoadedLibraries.count, 0);
    EXPECT_EQ(FinalDetachHook, nullptr);
}

// The library is loaded by the test first, so the binder only finds it.
TEST_F(Binding, NamesOrdinalsAndAtSignsFindTheirExport)
{
    BoxWatcher boxes;
    HMODULE fixture = LoadLibraryA("qm_fixture_a");
    ASSERT_NE(fixture, nullptr);
    struct Row {
        ExternalEntry *entry;
        const char *exportName;   // what the lookup must have found
        uint32_t result;          // of (20, 3)
    } rows[] = {
        {&AddByNameEntry, "Add", 23},
        {&AddByOrdinalEntry, "Add", 23},
        {&MulByOrdinalEntry, MAKEINTRESOURCEA(6), 60},   // has no name at all
        {&AddCutTailEntry, "Add", 23},                    // "@@v2" takes no part
        {&AddDecoratedEntry, "Add@8", 1023},              // a lone '@' is part of the name
        {&AddLaterTailEntry, "Add@8@@v2", 2023},          // only the first '@' counts
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.entry->function);
        ASSERT_EQ(row.entry->slot, Unbound(*row.entry));
        const CallTrace trace = CallThrough(row.entry->slot, {20, 3});
        EXPECT_EQ(static_cast<uint32_t>(trace.result), row.result);   // an int: the low half of RAX on x64
        EXPECT_EQ(trace.removed, StdcallRemoves(2));
        EXPECT_EQ(row.entry->slot, reinterpret_cast<void *>(GetProcAddress(fixture, row.exportName)));
    }
    EXPECT_EQ(LoadedLibraries.count, 0);
    EXPECT_EQ(LoadedLibraries.handles[0], nullptr);
    EXPECT_EQ(FinalDetachHook, nullptr);
    ReleaseLoadedLibraries();
    EXPECT_EQ(GetModuleHandleA("qm_fixture_a"), fixture);
    // The binder took no reference of its own: one FreeLibrary unloads it.
    FreeLibrary(fixture);
    EXPECT_EQ(GetModuleHandleA("qm_fixture_a"), nullptr);
}

#ifdef _WIN64
// Leaves junk in every register a call may change: RAX, RCX, RDX, R8-R11 and XMM0-XMM5.
extern "C" void ClobberVolatileRegisters();
asm(".text\nClobberVolatileRegisters:\n"
    "  movabsq $0xDEADDEADDEADDEAD, %rax\n"
    "  movq %rax, %rcx\n  movq %rax, %rdx\n  movq %rax, %r8\n  movq %rax, %r9\n  movq %rax, %r10\n  movq %rax, %r11\n"
    "  movq %rax, %xmm0\n  movq %rax, %xmm1\n  movq %rax, %xmm2\n  movq %rax, %xmm3\n  movq %rax, %xmm4\n"
    "  movq %rax, %xmm5\n  ret\n");

decltype(&GetProcAddress) RealGetProcAddress;
// The binder's lookup, with every argument register and vector register
// spoilt first: the first-call thunk must not count on the binder leaving any alone.
FARPROC WINAPI ClobberingGetProcAddress(HMODULE module, const char *name)
{
    ClobberVolatileRegisters();
    return RealGetProcAddress(module, name);
}

// x64: the first-call thunk hands the function RCX, RDX, R8, R9, XMM0-XMM3 and
// the stack arguments beyond four exactly as the caller left them, on the
// first call (through the binder) and on the next (straight to the function).
TEST_F(Binding, FirstCallThunkPassesRegisterAndStackArgumentsIntact)
{
    BoxWatcher boxes;
    HMODULE fixture = LoadLibraryA("qm_fixture_a");   // the binder only finds it
    ASSERT_NE(fixture, nullptr);
    IatPatch lookup(GetModuleHandleA(nullptr), "kernel32.dll", "GetProcAddress",
                    reinterpret_cast<void *>(ClobberingGetProcAddress));
    ASSERT_TRUE(lookup.Applied());
    RealGetProcAddress = reinterpret_cast<decltype(&GetProcAddress)>(lookup.Original());
    auto *given = reinterpret_cast<unsigned long long *(*)()>(
        reinterpret_cast<void *>(RealGetProcAddress(fixture, "LastArguments")))();

    const std::vector<uintptr_t> integers = {0x1111111111111111u, 0x2222222222222222u, 0x8333333333333333u,
                                             0x4444444444444444u, 0x5555555555555555u, 0x6666666666666666u};
    // Bit patterns of pi, -e, the square root of 2 and the largest double.
    const std::vector<uintptr_t> doubles = {0x400921FB54442D18u, 0xC005BF0A8B145769u, 0x3FF6A09E667F3BCDu,
                                            0x7FEFFFFFFFFFFFFFu, 0x0123456789ABCDEFu, 0x7654321076543210u};
    struct Row {
        ExternalEntry *entry;
        const std::vector<uintptr_t> &args;   // six 64-bit patterns: four in registers, two on the stack
    } rows[] = {{&SixIntegersEntry, integers}, {&FourDoublesEntry, doubles}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.entry->function);
        void *function = reinterpret_cast<void *>(RealGetProcAddress(fixture, row.entry->function));
        ASSERT_NE(function, nullptr);
        memset(given, 0xA5, 6 * sizeof *given);
        const CallTrace direct = CallThrough(function, row.args);
        ASSERT_EQ(std::vector<uintptr_t>(given, given + 6), row.args) << "the direct call itself";
        ASSERT_EQ(row.entry->slot, Unbound(*row.entry));
        for (int call = 1; call <= 2; ++call) {
            SCOPED_TRACE(testing::Message() << "call " << call);
            memset(given, 0xA5, 6 * sizeof *given);
            ExpectSameCall(CallThrough(row.entry->slot, row.args), direct);
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(given[i], row.args[i]) << "argument " << i;
            EXPECT_EQ(row.entry->slot, function);
        }
    }
    EXPECT_EQ(LoadedLibraries.count, 0);
    FreeLibrary(fixture);
}
#endif

// In a death test's child: every FreeLibrary call of this program, where the
// binder's routines live, from WatchFrees on.
std::vector<HMODULE> FreedModules;
decltype(&FreeLibrary) RealFreeLibrary;
BOOL WINAPI RecordingFreeLibrary(HMODULE module)
{
    FreedModules.push_back(module);
    return RealFreeLibrary(module);
}

void WatchFrees()
{
    static IatPatch patch(GetModuleHandleA(nullptr), "kernel32.dll", "FreeLibrary",
                          reinterpret_cast<void *>(RecordingFreeLibrary));
    if (!patch.Applied())
        ExitProcess(99);
    RealFreeLibrary = reinterpret_cast<decltype(&FreeLibrary)>(patch.Original());
    FreedModules.clear();
}

// "FREED 0 1 ...": each FreeLibrary call since WatchFrees, in order, as the
// place of its module in `loaded`, or "?" for anything else.
void ReportFrees(const std::vector<HMODULE> &loaded)
{
    std::string line = "FREED";
    for (HMODULE module : FreedModules) {
        size_t i = 0;
        while (i < loaded.size() && loaded[i] != module)
            ++i;
        line += i < loaded.size() ? " " + std::to_string(i) : std::string(" ?");
    }
    Say(line.c_str());
}

std::vector<HMODULE> FixtureModules()
{
    return {GetModuleHandleA("qm_fixture_a"), GetModuleHandleA("qm_fixture_b")};
}

// Prints what the binder recorded after binding A, then B, then A again.
void BindTwoLibrariesAndReport()
{
    if (GetModuleHandleA("qm_fixture_a") || GetModuleHandleA("qm_fixture_b"))
        Say("ALREADY LOADED");
    uint32_t sum = static_cast<uint32_t>(CallThrough(FixtureAEntry.slot, {1, 2}).result +
                   CallThrough(FixtureBEntry.slot, {3, 4}).result +
                   CallThrough(AddByOrdinalEntry.slot, {5, 6}).result);
    const bool recorded = LoadedLibraries.count == 2 &&
                          LoadedLibraries.handles[0] == GetModuleHandleA("qm_fixture_a") &&
                          LoadedLibraries.handles[1] == GetModuleHandleA("qm_fixture_b") &&
                          LoadedLibraries.handles[2] == nullptr;
    char line[96];
    snprintf(line, sizeof line, "SUM %u RECORDED %s HOOK %s", sum, recorded ? "yes" : "no",
             FinalDetachHook == ReleaseLoadedLibraries ? "set" : "unset");
    Say(line);
}

TEST_F(Binding, LoadedLibrariesAreRecordedAndFreedOldestFirst)
{
    EXPECT_EXIT(
        {
            BindTwoLibrariesAndReport();
            const std::vector<HMODULE> loaded = FixtureModules();
            WatchFrees();
            DetachSequence();
            ReportFrees(loaded);
            Say("DETACHED");
            EndChild();
        },
        testing::ExitedWithCode(7),
        StderrHolds({"SUM 21 RECORDED yes HOOK set", FreedA, FreedB, "FREED 0 1\n", "DETACHED"},
                    {"ALREADY LOADED", AtExitA, AtExitB}));
}

// The fatal stop runs the detach sequence, and the platform's detach of the
// library runs it again: the second run frees nothing. Each library is held
// once more by the child, so a second FreeLibrary would show as "freed".
TEST_F(Binding, SecondDetachRunFreesNothingAgain)
{
    EXPECT_EXIT(
        {
            BindTwoLibrariesAndReport();
            LoadLibraryA("qm_fixture_a");
            LoadLibraryA("qm_fixture_b");
            WatchFrees();
            DetachSequence();
            DetachSequence();
            ReportFrees(FixtureModules());
            Say("DETACHED TWICE");
            EndChild();
        },
        testing::ExitedWithCode(7),
        StderrHolds({"SUM 21 RECORDED yes HOOK set", "FREED 0 1\n", "DETACHED TWICE", "at-exit"}, {FreedA, FreedB},
                    {AtExitA, AtExitB}));
}

// The fatal stop ends the process the ordinary way: a library the host holds
// itself is still told that the process is ending (its DLL_PROCESS_DETACH runs
// at exit), after the box.
TEST_F(Binding, MissingLibraryShowsItsBoxAndEndsTheProcess)
{
    EXPECT_EXIT(
        {
            if (!LoadLibraryA("qm_fixture_b"))
                ExitProcess(99);
            BoxWatcher boxes(true);
            CallThrough(MissingLibraryEntry.slot, {1, 2});
            EndChild();
        },
        testing::ExitedWithCode(1),
        StderrHolds({BoxLine("DLL ERROR", MissingLibraryText("qm_no_such_library")), AtExitB}, {FreedB}));
}

// The library the binder has just loaded is freed by the fatal stop, before the process exits.
TEST_F(Binding, MissingFunctionShowsItsBoxAndFreesTheLibraryJustLoaded)
{
    EXPECT_EXIT(
        {
            BoxWatcher boxes(true);
            CallThrough(MissingFunctionEntry.slot, {1, 2});
            EndChild();
        },
        testing::ExitedWithCode(1),
        StderrHolds({BoxLine("DLL ERROR", MissingFunctionText("qm_fixture_a", "Absent@@v2")), FreedA},
                    {AtExitA}));
}

// In a death test's child: each lookup the binder makes in qm_fixture_a, as
// "LOOKUP #<ordinal>" or "LOOKUP <first 16 bytes> (<length> bytes)".
decltype(&GetProcAddress) ChildGetProcAddress;
FARPROC WINAPI ReportingGetProcAddress(HMODULE module, const char *name)
{
    if (module == GetModuleHandleA("qm_fixture_a")) {
        char line[64];
        if (IS_INTRESOURCE(name))
            snprintf(line, sizeof line, "LOOKUP #%u", static_cast<unsigned>(reinterpret_cast<uintptr_t>(name)));
        else
            snprintf(line, sizeof line, "LOOKUP %.16s (%u bytes)", name, static_cast<unsigned>(strlen(name)));
        Say(line);
    }
    return ChildGetProcAddress(module, name);
}

// Names the lookup must not find, or must not even try: ordinals outside
// 1-65535 and names too long for the work buffer end in the same box without
// reaching the platform's lookup.
TEST_F(Binding, UnusableNamesEndInTheFunctionMissingBox)
{
    const struct {
        std::string name;
        const char *lookup;   // what the platform's lookup is asked, or null when it must not be called
    } rows[] = {
        {"#99", "LOOKUP #99\n"},   // in range, not exported
        {"#0", nullptr},           // ordinal 0 or below
        {"#", nullptr},
        {"#x7", nullptr},
        {"#-7", nullptr},
        {"#65536", nullptr},       // one past 16 bits: 0x10000 would reach the lookup as a name pointer
        {"#65542", nullptr},       // 65536 + 6: cut to 16 bits it would find ordinal 6
        {"Add@8@@v3", "LOOKUP Add@8@@v3 (9 bytes)\n"},   // whole; a cut at the later "@@" would find "Add@8"
        {std::string(1023, 'N'), "LOOKUP NNNNNNNNNNNNNNNN (1023 bytes)\n"},   // fills the work buffer exactly
        {std::string(1024, 'N'), nullptr},   // one byte more than the work buffer holds with its terminator
        {"Add@@" + std::string(5000, 'N'), nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.name.substr(0, 16) << " (" << row.name.size() << " bytes)");
        std::vector<std::string> lines = {BoxLine("DLL ERROR", MissingFunctionText("qm_fixture_a", row.name)),
                                          FreedA};
        std::vector<std::string> absent;
        if (row.lookup)
            lines.insert(lines.begin(), row.lookup);
        else
            absent.push_back("LOOKUP");
        EXPECT_EXIT(
            {
                IatPatch lookup(GetModuleHandleA(nullptr), "kernel32.dll", "GetProcAddress",
                                reinterpret_cast<void *>(ReportingGetProcAddress));
                if (!lookup.Applied())
                    ExitProcess(99);
                ChildGetProcAddress = reinterpret_cast<decltype(&GetProcAddress)>(lookup.Original());
                BoxWatcher boxes(true);
                void *slot = nullptr;
                BindExternal("qm_fixture_a", row.name.c_str(), &slot);
                EndChild();
            },
            testing::ExitedWithCode(1), StderrHolds(lines, absent));
    }
}

// The 101st library the binder loads is not written past the table: it is
// left loaded, and the hundred recorded ones are freed in order.
TEST_F(Binding, TableHoldsAHundredLibrariesAndNoMore)
{
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    auto copyPath = [&](int i) {
        char path[MAX_PATH];
        snprintf(path, sizeof path, "%sqm_many_%03d.dll", folder, i);
        return std::string(path);
    };
    char fixture[MAX_PATH];
    GetModuleFileNameA(nullptr, fixture, MAX_PATH);
    strcpy(strrchr(fixture, '\\') + 1, "qm_fixture_a.dll");
    for (int i = 0; i <= MaxLoadedLibraries; ++i)
        ASSERT_TRUE(CopyFileA(fixture, copyPath(i).c_str(), FALSE)) << copyPath(i);

    std::vector<std::string> expected = {"COUNT 100 LAST RECORDED yes"};
    for (int i = 0; i < MaxLoadedLibraries; ++i) {
        char line[48];
        snprintf(line, sizeof line, "DETACH qm_many_%03d.dll freed", i);
        expected.push_back(line);
    }
    // Exactly the hundred recorded libraries, each once, oldest first.
    std::string freed = "FREED";
    for (int i = 0; i < MaxLoadedLibraries; ++i)
        freed += " " + std::to_string(i);
    expected.push_back(freed + "\n");
    expected.push_back("DETACHED");
    expected.push_back("DETACH qm_many_100.dll at-exit");
    EXPECT_EXIT(
        {
            std::vector<HMODULE> loaded;
            for (int i = 0; i <= MaxLoadedLibraries; ++i) {
                void *slot = nullptr;
                BindExternal(copyPath(i).c_str(), "Add", &slot);
                loaded.push_back(GetModuleHandleA(copyPath(i).c_str()));
            }
            char line[64];
            snprintf(line, sizeof line, "COUNT %d LAST RECORDED %s", static_cast<int>(LoadedLibraries.count),
                     LoadedLibraries.handles[MaxLoadedLibraries - 1] == loaded[MaxLoadedLibraries - 1] ? "yes"
                                                                                                     : "no");
            Say(line);
            WatchFrees();
            DetachSequence();
            ReportFrees(loaded);
            Say("DETACHED");
            EndChild();
        },
        testing::ExitedWithCode(7), StderrHolds(expected));
    for (int i = 0; i <= MaxLoadedLibraries; ++i)
        DeleteFileA(copyPath(i).c_str());
}

}  // namespace
