// The binder: entries bound at their first call, lookups by name and ordinal,
// the libraries it loads and frees, and its two fatal boxes.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "module/lifecycle.h"
#include "runtime/binding.h"
#include "runtime/heap.h"
#include "support/box_watcher.h"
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

namespace {

// What a call left behind: its EAX, the bytes it removed from the stack and
// the callee-saved registers as they came back (sent in as 0x0B0B0B0B,
// 0x05050505, 0x0D0D0D0D).
struct CallTrace {
    uint32_t result;
    uint32_t removed;
    uint32_t ebx, esi, edi;
};

// Calls `target` with `count` 32-bit arguments from `args` and fills `trace`.
extern "C" uint32_t CallMeasured(const void *target, uint32_t count, const uint32_t *args,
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

CallTrace CallThrough(const void *target, const std::vector<uint32_t> &args)
{
    CallTrace trace = {};
    CallMeasured(target, static_cast<uint32_t>(args.size()), args.data(), &trace);
    return trace;
}

void ExpectSameCall(const CallTrace &actual, const CallTrace &direct)
{
    EXPECT_EQ(actual.result, direct.result);
    EXPECT_EQ(actual.removed, direct.removed);
    EXPECT_EQ(actual.ebx, 0x0B0B0B0Bu);
    EXPECT_EQ(actual.esi, 0x05050505u);
    EXPECT_EQ(actual.edi, 0x0D0D0D0Du);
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
        std::vector<uint32_t> args;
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
        EXPECT_EQ(trace.result, row.result);
        EXPECT_EQ(trace.removed, 8u);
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

// Prints what the binder recorded after binding A, then B, then A again.
void BindTwoLibrariesAndReport()
{
    if (GetModuleHandleA("qm_fixture_a") || GetModuleHandleA("qm_fixture_b"))
        Say("ALREADY LOADED");
    uint32_t sum = CallThrough(FixtureAEntry.slot, {1, 2}).result +
                   CallThrough(FixtureBEntry.slot, {3, 4}).result +
                   CallThrough(AddByOrdinalEntry.slot, {5, 6}).result;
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
            DetachSequence();
            Say("DETACHED");
            EndChild();
        },
        testing::ExitedWithCode(7),
        StderrHolds({"SUM 21 RECORDED yes HOOK set", FreedA, FreedB, "DETACHED"},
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
            DetachSequence();
            DetachSequence();
            Say("DETACHED TWICE");
            EndChild();
        },
        testing::ExitedWithCode(7),
        StderrHolds({"SUM 21 RECORDED yes HOOK set", "DETACHED TWICE", "at-exit"}, {FreedA, FreedB},
                    {AtExitA, AtExitB}));
}

TEST_F(Binding, MissingLibraryShowsItsBoxAndEndsTheProcess)
{
    EXPECT_EXIT(
        {
            BoxWatcher boxes(true);
            CallThrough(MissingLibraryEntry.slot, {1, 2});
            EndChild();
        },
        testing::ExitedWithCode(FatalExitCode),
        StderrHolds({BoxLine("DLL ERROR", MissingLibraryText("qm_no_such_library"))}));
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
        testing::ExitedWithCode(FatalExitCode),
        StderrHolds({BoxLine("DLL ERROR", MissingFunctionText("qm_fixture_a", "Absent@@v2")), FreedA},
                    {AtExitA}));
}

// Names the lookup must not find, or must not even try: ordinals outside
// 1-65535 and names too long for the work buffer end in the same box.
TEST_F(Binding, UnusableNamesEndInTheFunctionMissingBox)
{
    const std::string names[] = {
        "#99",                    // in range, not exported
        "#0", "#", "#x7", "#-7",  // ordinal 0 or below
        "#65542",                 // 65536 + 6: cut to 16 bits it would find ordinal 6
        "Add@8@@v3",              // looked up whole; a cut at the later "@@" would find "Add@8"
        std::string(1024, 'N'),   // one byte more than the work buffer holds with its terminator
        "Add@@" + std::string(5000, 'N'),
    };
    for (const std::string &name : names) {
        SCOPED_TRACE(name.substr(0, 16));
        EXPECT_EXIT(
            {
                BoxWatcher boxes(true);
                void *slot = nullptr;
                BindExternal("qm_fixture_a", name.c_str(), &slot);
                EndChild();
            },
            testing::ExitedWithCode(FatalExitCode),
            StderrHolds({BoxLine("DLL ERROR", MissingFunctionText("qm_fixture_a", name)), FreedA}));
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
            DetachSequence();
            Say("DETACHED");
            EndChild();
        },
        testing::ExitedWithCode(7), StderrHolds(expected));
    for (int i = 0; i <= MaxLoadedLibraries; ++i)
        DeleteFileA(copyPath(i).c_str());
}

}  // namespace
