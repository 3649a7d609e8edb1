// qmtitle.exe from the outside: its commands on real windows of this process and of
// another one, and how it refuses bad arguments and a missing DLL.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "support/test_window.h"
#include "support/window_owner_process.h"

namespace {

struct Outcome {
    DWORD exitCode;
    std::string out;
    std::string err;
};

std::string BuildFolder()
{
    char folder[MAX_PATH];
    GetCurrentDirectoryA(sizeof folder, folder);
    return folder;
}

std::string ReadFileBytes(const std::string &path)
{
    std::string bytes;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

std::wstring WideFromGbk(const std::string &gbk)
{
    std::wstring wide(gbk.size(), L'\0');
    wide.resize(MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), &wide[0],
                                    static_cast<int>(wide.size())));
    return wide;
}

// Waits for a process while serving this thread's windows: a title set on one of our
// windows from another process arrives here as WM_SETTEXT.
bool WaitServing(HANDLE process, DWORD milliseconds)
{
    const DWORD deadline = GetTickCount() + milliseconds;
    for (;;) {
        const LONG left = static_cast<LONG>(deadline - GetTickCount());
        if (left <= 0)
            return false;
        const DWORD woke = MsgWaitForMultipleObjects(1, &process, FALSE, left, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0)
            return true;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

// The read end of a pipe and a thread that drains it into `bytes` until the writer closes.
struct PipeReader {
    HANDLE read = nullptr;
    HANDLE write = nullptr;   // inheritable, for the child
    HANDLE thread = nullptr;
    std::string bytes;

    PipeReader()
    {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        CreatePipe(&read, &write, &inherit, 0);
        SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    }
    void Start()
    {
        CloseHandle(write);   // the child holds its own copy now
        write = nullptr;
        thread = CreateThread(nullptr, 0, Drain, this, 0, nullptr);
    }
    std::string Finish()
    {
        WaitForSingleObject(thread, 10000);
        return bytes;
    }
    ~PipeReader()
    {
        if (write)
            CloseHandle(write);
        if (thread)
            CloseHandle(thread);
        CloseHandle(read);
    }
    static DWORD WINAPI Drain(void *self)
    {
        auto *reader = static_cast<PipeReader *>(self);
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(reader->read, chunk, sizeof chunk, &got, nullptr) && got > 0)
            reader->bytes.append(chunk, got);
        return 0;
    }
};

// Runs `program` with the UTF-16 command-line tail `arguments`, as a shell or Wine's
// loader starts it; stdout and stderr are pipes unless `console` names a screen buffer
// for stdout.
Outcome RunProgramW(const std::string &program, const std::wstring &arguments, HANDLE console = nullptr)
{
    PipeReader out, err;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = console ? console : out.write;
    startup.hStdError = err.write;
    PROCESS_INFORMATION process = {};
    std::wstring commandLine = L"\"" + WideFromGbk(program) + L"\" " + arguments;
    Outcome outcome = {~0u, "", ""};
    const BOOL started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    out.Start();
    err.Start();
    if (started) {
        if (!WaitServing(process.hProcess, 20000)) {
            ADD_FAILURE() << "qmtitle did not finish";
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, 5000);
        }
        GetExitCodeProcess(process.hProcess, &outcome.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        ADD_FAILURE() << "cannot start " << program << " (error " << GetLastError() << ")";
    }
    outcome.out = out.Finish();
    outcome.err = err.Finish();
    return outcome;
}

// The same with a GBK command-line tail, as a host in code page 936 passes it.
Outcome RunProgram(const std::string &program, const std::string &arguments)
{
    return RunProgramW(program, WideFromGbk(arguments));
}

Outcome Qmtitle(const std::string &arguments)
{
    return RunProgram(BuildFolder() + "\\qmtitle.exe", arguments);
}

Outcome QmtitleW(const std::wstring &arguments)
{
    return RunProgramW(BuildFolder() + "\\qmtitle.exe", arguments);
}

// The handle as qmtitle prints it: the low 32 bits in unsigned decimal.
std::string HandleNumber(HWND window)
{
    return std::to_string(static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window) & 0xFFFFFFFFu));
}

// A folder of the build tree that holds a copy of qmtitle.exe, `dll` (a path in the build
// folder, or none) as Quillmar.dll, and the help page when asked.
std::string RunFolder(const char *name, const char *dll, bool withHelpPage)
{
    const std::string folder = BuildFolder() + "\\tests\\qmtitle_runs\\" + name;
    CreateDirectoryA((BuildFolder() + "\\tests\\qmtitle_runs").c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    CreateDirectoryA((folder + "\\help").c_str(), nullptr);
    CopyFileA((BuildFolder() + "\\qmtitle.exe").c_str(), (folder + "\\qmtitle.exe").c_str(), FALSE);
    const std::string copy = folder + "\\Quillmar.dll";
    const std::string page = folder + "\\help\\index.html";
    DeleteFileA(copy.c_str());
    DeleteFileA(page.c_str());
    if (dll)
        CopyFileA((BuildFolder() + "\\" + dll).c_str(), copy.c_str(), FALSE);
    if (withHelpPage)
        CopyFileA((BuildFolder() + "\\tests\\qmtitle_help\\index.html").c_str(), page.c_str(), FALSE);
    return folder;
}

const char Usage[] = "usage: qmtitle [--utf8] list [--all]\r\n";

TEST(QmtitleGet, PrintsTheTrimmedTitleForDecimalAndHexadecimalHandles)
{
    TestWindow window("  \xB1\xEA\xCC\xE2 get \xA1\xA1");
    char hex[16];
    wsprintfA(hex, "0x%lX", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window.handle())));
    for (const std::string &handle : {window.HandleText(), std::string(hex)}) {
        SCOPED_TRACE(handle);
        const Outcome got = Qmtitle("get " + handle);
        EXPECT_EQ(got.exitCode, 0u);
        EXPECT_EQ(got.out, "\xB1\xEA\xCC\xE2 get\r\n");
        EXPECT_EQ(got.err, "");
    }
}

TEST(QmtitleGet, PrintsAnEmptyLineForAWindowWithOnlySpaces)
{
    TestWindow window("   ");
    const Outcome got = Qmtitle("get " + window.HandleText());
    EXPECT_EQ(got.exitCode, 0u);
    EXPECT_EQ(got.out, "\r\n");
}

TEST(QmtitleSet, ChangesTheTitleOfAnotherProcessWindow)
{
    WindowOwner owner(BuildFolder() + "\\tests\\window_owner.exe", "\xBE\xC9 old");
    ASSERT_NE(owner.window(), nullptr);
    const std::string handle = HandleNumber(owner.window());

    const Outcome set = Qmtitle("set " + handle + " \"\xD0\xC2 new title\"");
    EXPECT_EQ(set.exitCode, 0u);
    EXPECT_EQ(set.out, "");
    EXPECT_EQ(set.err, "");

    const Outcome got = Qmtitle("get " + handle);
    EXPECT_EQ(got.exitCode, 0u);
    EXPECT_EQ(got.out, "\xD0\xC2 new title\r\n");
    EXPECT_EQ(owner.Finish(), "\xD0\xC2 new title");
}

TEST(QmtitleSet, ChangesTheTitleOfAWindowOfTheCallingTest)
{
    TestWindow window("before");
    const Outcome set = Qmtitle("set " + window.HandleText() + " \xA1\xA1" "after");
    EXPECT_EQ(set.exitCode, 0u);
    EXPECT_EQ(set.err, "");
    EXPECT_EQ(window.Title(), "\xA1\xA1" "after");
}

// Whether `line` (handle, tab, title, CR LF) is one of the lines of `listing`, and only once.
::testing::AssertionResult HasLineOnce(const std::string &listing, const std::string &line)
{
    const std::string all = "\n" + listing;
    const size_t at = all.find("\n" + line);
    if (at == std::string::npos)
        return ::testing::AssertionFailure() << "no line " << line << " in:\n" << listing;
    if (all.find("\n" + line, at + 1) != std::string::npos)
        return ::testing::AssertionFailure() << "line " << line << " twice in:\n" << listing;
    return ::testing::AssertionSuccess();
}

bool HasWindow(const std::string &listing, HWND window)
{
    return ("\n" + listing).find("\n" + HandleNumber(window) + "\t") != std::string::npos;
}

TEST(QmtitleList, ShowsVisibleTitledWindowsOfBothProcessesAndHiddenOnesWithAll)
{
    TestWindow shown("  qm list \xC1\xD0  ");
    ShowWindow(shown.handle(), SW_SHOWNOACTIVATE);
    TestWindow hidden("qm list hidden");
    TestWindow untitled("");
    ShowWindow(untitled.handle(), SW_SHOWNOACTIVATE);
    WindowOwner owner(BuildFolder() + "\\tests\\window_owner.exe", "qm list owner");
    ASSERT_NE(owner.window(), nullptr);
    const std::string shownLine = HandleNumber(shown.handle()) + "\tqm list \xC1\xD0\r\n";
    const std::string ownerLine = HandleNumber(owner.window()) + "\tqm list owner\r\n";
    const std::string hiddenLine = HandleNumber(hidden.handle()) + "\tqm list hidden\r\n";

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

TEST(QmtitleList, EscapesControlCharactersAndBackslashButNotATrailByte5C)
{
    // "\x81\x5C" is one GBK character whose trail byte is the code of a backslash.
    ASSERT_EQ(WideFromGbk("\x81\x5C").size(), 1u) << "the code page is not 936";
    TestWindow window("qm\tesc\r\nC:\\dir \x81\x5C end");
    ShowWindow(window.handle(), SW_SHOWNOACTIVATE);
    const std::string line = HandleNumber(window.handle()) + "\tqm\\tesc\\r\\nC:\\\\dir \x81\x5C end\r\n";
    const Outcome listed = Qmtitle("list");
    EXPECT_TRUE(HasLineOnce(listed.out, line));
    const Outcome found = Qmtitle("find \"\\dir \x81\x5C\"");
    EXPECT_EQ(found.exitCode, 0u);
    EXPECT_EQ(found.out, line);
    // get prints the title as it is.
    EXPECT_EQ(Qmtitle("get " + HandleNumber(window.handle())).out, "qm\tesc\r\nC:\\dir \x81\x5C end\r\n");
}

TEST(QmtitleFind, MatchesAsciiInEitherCaseAndGbkCharactersWhole)
{
    // "\xB0\x61" is one GBK character whose trail byte is the code of 'a'.
    ASSERT_EQ(WideFromGbk("\xB0\x61").size(), 1u) << "the code page is not 936";
    TestWindow alpha("qm-find Alpha \xB1\xEA\xCC\xE2");
    TestWindow trail("qm-find-\xB0\x61zq");
    TestWindow hidden("qm-find hidden");
    ShowWindow(alpha.handle(), SW_SHOWNOACTIVATE);
    ShowWindow(trail.handle(), SW_SHOWNOACTIVATE);
    WindowOwner owner(BuildFolder() + "\\tests\\window_owner.exe", "QM-FIND beta \xB1\xEA");
    ASSERT_NE(owner.window(), nullptr);
    const HWND a = alpha.handle(), t = trail.handle(), h = hidden.handle(), o = owner.window();

    struct Case {
        std::string arguments;
        std::vector<HWND> found;   // of the four windows above; exit 1 when none
    };
    const Case cases[] = {
        {"find qm-find", {a, t, o}},
        {"find --all qm-find", {a, t, h, o}},
        {"FIND Qm-FiNd", {a, t, o}},
        {"find ALPHA", {a}},
        {"find \xB1\xEA", {a, o}},                      // the same character in both processes
        {"find \"a \xB1\xEA\xCC\xE2\"", {a}},
        {"find QM-FIND-\xB0\x61Z", {t}},                  // letters fold around a GBK character
        {"find azq", {}},                                // 'a' would be the trail byte of \xB0\x61
        {"find AZQ", {}},
        {"find qm-find-\xB0\x41", {}},                    // a trail byte is never folded
        {"find \xEA\xCC", {}},                           // the trail of one character and the lead of the next
        {"find hidden", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome got = Qmtitle(c.arguments);
        EXPECT_EQ(got.exitCode, c.found.empty() ? 1u : 0u);
        EXPECT_EQ(got.err, "");
        for (HWND window : {a, t, h, o}) {
            const bool wanted = std::find(c.found.begin(), c.found.end(), window) != c.found.end();
            EXPECT_EQ(HasWindow(got.out, window), wanted) << HandleNumber(window) << " in:\n" << got.out;
        }
    }
    // Each line is the line list prints.
    EXPECT_EQ(Qmtitle("find alpha").out, HandleNumber(a) + "\tqm-find Alpha \xB1\xEA\xCC\xE2\r\n");
}

TEST(QmtitleOutput, Utf8SwitchWritesUtf8IntoAPipe)
{
    TestWindow window("qm utf8 \xB1\xEA\xCC\xE2 \\ \xA1\xA1x");
    ShowWindow(window.handle(), SW_SHOWNOACTIVATE);
    // U+6807 U+9898, a backslash, U+3000.
    const std::string utf8 = "qm utf8 \xE6\xA0\x87\xE9\xA2\x98 \\ \xE3\x80\x80x";
    const std::string escaped = "qm utf8 \xE6\xA0\x87\xE9\xA2\x98 \\\\ \xE3\x80\x80x";
    const std::string handle = HandleNumber(window.handle());
    EXPECT_EQ(Qmtitle("--utf8 get " + handle).out, utf8 + "\r\n");
    EXPECT_EQ(Qmtitle("get " + handle + " --UTF8").out, utf8 + "\r\n");
    EXPECT_EQ(Qmtitle("--utf8 find \xB1\xEA\xCC\xE2").out, handle + "\t" + escaped + "\r\n");
    EXPECT_TRUE(HasLineOnce(Qmtitle("--utf8 list").out, handle + "\t" + escaped + "\r\n"));
    // Without the switch the DLL's bytes go out as they are.
    EXPECT_EQ(Qmtitle("get " + handle).out, "qm utf8 \xB1\xEA\xCC\xE2 \\ \xA1\xA1x\r\n");
}

TEST(QmtitleArguments, UnicodeTitlesAndTextReachTheDllInCodePage936)
{
    // Wine hands a program the arguments of a UTF-8 shell as UTF-16, like any other
    // Windows parent: the UTF-16 command line is what qmtitle reads.
    TestWindow window("before");
    ShowWindow(window.handle(), SW_SHOWNOACTIVATE);
    const std::wstring handle = WideFromGbk(HandleNumber(window.handle()));
    for (const wchar_t *option : {L"", L"--utf8 "}) {
        SCOPED_TRACE(WideFromGbk("option ") + option);
        const Outcome set = QmtitleW(std::wstring(option) + L"set " + handle + L" \"\x65B0 \x6807\x9898 \x3000\"");
        EXPECT_EQ(set.exitCode, 0u) << set.err;
        EXPECT_EQ(window.Title(), "\xD0\xC2 \xB1\xEA\xCC\xE2 \xA1\xA1");
        const Outcome found = QmtitleW(std::wstring(option) + L"find \x6807\x9898");
        EXPECT_EQ(found.exitCode, 0u);
        EXPECT_TRUE(HasWindow(found.out, window.handle())) << found.out;
        ASSERT_TRUE(SetWindowTextA(window.handle(), "before"));
    }
}

TEST(QmtitleSet, HandlesFrom0x80000000UpSetAndReadTheirWindow)
{
    // Wine takes a handle whose upper 16 bits are 0xFFFF for the window with the same
    // lower 16 bits, so such a handle names a real window here.
    TestWindow window("before");
    const unsigned long high = 0xFFFF0000ul | LOWORD(reinterpret_cast<UINT_PTR>(window.handle()));
    ASSERT_TRUE(IsWindow(reinterpret_cast<HWND>(static_cast<LONG_PTR>(static_cast<LONG>(high)))));
    char hex[16];
    wsprintfA(hex, "0x%lX", high);
    for (const std::string &handle : {std::string(hex), std::to_string(high)}) {
        SCOPED_TRACE(handle);
        const Outcome set = Qmtitle("set " + handle + " \"high \xB8\xDF\"");
        EXPECT_EQ(set.exitCode, 0u) << set.err;
        EXPECT_EQ(window.Title(), "high \xB8\xDF");
        EXPECT_EQ(Qmtitle("get " + handle).out, "high \xB8\xDF\r\n");
        ASSERT_TRUE(SetWindowTextA(window.handle(), "before"));
    }
}

// Sets an environment variable of this process (and so of its children) for a scope.
class ScopedVariable {
public:
    ScopedVariable(const char *name, const std::string &value) : name_(name)
    {
        SetEnvironmentVariableA(name, value.c_str());
    }
    ~ScopedVariable() { SetEnvironmentVariableA(name_, nullptr); }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *name_;
};

TEST(QmtitleSet, HandsTheDllTheHandleAsSigned32BitDecimal)
{
    // The DLL reads the handle text with atoi into a signed 32-bit value. A stand-in DLL
    // records the text it gets, for handles on both sides of 0x80000000.
    const std::string folder = RunFolder("stand_in_set", "tests\\stand_in_quillmar.dll", false);
    const std::string record = folder + "\\set.txt";
    ScopedVariable recording("QMTITLE_TEST_RECORD", record);
    TestWindow window("stand-in");
    const unsigned long low = static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window.handle()));
    const unsigned long high = 0xFFFF0000ul | LOWORD(low);   // the same window under Wine (see above)
    char hex[16];
    wsprintfA(hex, "0x%lx", high);
    struct Case {
        std::string handle;
        std::string handed;
    };
    const Case cases[] = {
        {std::to_string(low), std::to_string(low)},
        {hex, std::to_string(static_cast<long long>(high) - 0x100000000ll)},
        {std::to_string(high), std::to_string(static_cast<long long>(high) - 0x100000000ll)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.handle);
        DeleteFileA(record.c_str());
        const Outcome got = RunProgram(folder + "\\qmtitle.exe", "set " + c.handle + " \"t \xB1\xEA\"");
        EXPECT_EQ(got.exitCode, 0u) << got.err;
        EXPECT_EQ(ReadFileBytes(record), c.handed + "\nt \xB1\xEA");
    }
}

TEST(QmtitleArguments, BadArgumentsExitWithTwoAndShowTheUsage)
{
    TestWindow window("unchanged");
    const std::wstring handle = WideFromGbk(HandleNumber(window.handle()));
    struct Case {
        std::wstring arguments;
        const char *problem;
    };
    const Case cases[] = {
        {L"", "qmtitle: no command given\r\n"},
        {L"--utf8", "qmtitle: no command given\r\n"},
        {L"frob", "qmtitle: unknown command 'frob'\r\n"},
        {L"gte 1", "qmtitle: unknown command 'gte'\r\n"},
        {L"\x6807 1", "qmtitle: unknown command '\xB1\xEA'\r\n"},
        {L"-- --all", "qmtitle: unknown command '--all'\r\n"},
        {L"list --bogus", "qmtitle: unknown option '--bogus'\r\n"},
        {L"get", "qmtitle: HWND is missing\r\n"},
        {L"set", "qmtitle: HWND is missing\r\n"},
        {L"set " + handle, "qmtitle: TITLE is missing\r\n"},
        {L"find", "qmtitle: TEXT is missing\r\n"},
        {L"find --all", "qmtitle: TEXT is missing\r\n"},
        {L"get 12ab", "qmtitle: HWND is not a number\r\n"},
        {L"get -5", "qmtitle: HWND is not a number\r\n"},
        {L"get +5", "qmtitle: HWND is not a number\r\n"},
        {L"get 0x", "qmtitle: HWND is not a number\r\n"},
        {L"get 0x1G", "qmtitle: HWND is not a number\r\n"},
        {L"get 99999999999999999999x", "qmtitle: HWND is not a number\r\n"},
        {L"get \xFF11\xFF12", "qmtitle: HWND is not a number\r\n"},   // full-width digits
        {L"set \"\" x", "qmtitle: HWND is not a number\r\n"},
        {L"get 4294967296", "qmtitle: HWND out of range (0 to 0xFFFFFFFF)\r\n"},
        {L"get 0x100000000", "qmtitle: HWND out of range (0 to 0xFFFFFFFF)\r\n"},
        {L"get 0x0000000FFFFFFFFF", "qmtitle: HWND out of range (0 to 0xFFFFFFFF)\r\n"},
        {L"set 99999999999999999999999 x", "qmtitle: HWND out of range (0 to 0xFFFFFFFF)\r\n"},
        {L"set " + handle + L" \"\"", "qmtitle: TITLE must not be empty\r\n"},
        {L"find \"\"", "qmtitle: TEXT must not be empty\r\n"},
        {L"--utf8 set " + handle + L" \"\x6807 \x0E01\"", "qmtitle: TITLE holds a character that code page 936 lacks\r\n"},
        {L"set " + handle + L" \xD83D\xDE00", "qmtitle: TITLE holds a character that code page 936 lacks\r\n"},
        {L"find x\x0E01", "qmtitle: TEXT holds a character that code page 936 lacks\r\n"},
        {L"get --all " + handle, "qmtitle: --all goes with list and find only\r\n"},
        {L"set " + handle + L" x --all", "qmtitle: --all goes with list and find only\r\n"},
        {L"help --all", "qmtitle: --all goes with list and find only\r\n"},
        {L"get 1 2", "qmtitle: too many arguments\r\n"},
        {L"list all", "qmtitle: too many arguments\r\n"},
        {L"find two words", "qmtitle: too many arguments\r\n"},
        {L"set " + handle + L" two words", "qmtitle: too many arguments\r\n"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i) + ": " + c.problem);
        const Outcome got = QmtitleW(c.arguments);
        EXPECT_EQ(got.exitCode, 2u);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err.substr(0, strlen(c.problem) + 2), c.problem + std::string("\r\n"));
        EXPECT_NE(got.err.find(Usage), std::string::npos);
    }
    EXPECT_EQ(window.Title(), "unchanged");
}

TEST(QmtitleArguments, HelpSwitchPrintsTheUsageAndSucceeds)
{
    for (const char *arguments : {"/?", "-h", "--HELP"}) {
        SCOPED_TRACE(arguments);
        const Outcome got = Qmtitle(arguments);
        EXPECT_EQ(got.exitCode, 0u);
        EXPECT_EQ(got.out.find(Usage), 0u);
        EXPECT_EQ(got.err, "");
    }
}

TEST(QmtitleArguments, AHandleThatNamesNoWindowFailsWithOne)
{
    HWND gone;
    {
        TestWindow window("short-lived");
        gone = window.handle();
    }
    ASSERT_FALSE(IsWindow(gone));
    struct Case {
        std::string arguments;
        std::string problem;
    };
    const Case cases[] = {
        {"get " + HandleNumber(gone), HandleNumber(gone)},
        {"set " + HandleNumber(gone) + " x", HandleNumber(gone)},
        {"get 0", "0"},
        {"get 0xFFFFFFFF", "4294967295"},
        {"SET 0xffffffff x", "4294967295"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome got = Qmtitle(c.arguments);
        EXPECT_EQ(got.exitCode, 1u);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, "qmtitle: " + c.problem + " is not a window\r\n");
    }
}

// A console of this process for a scope, with a screen buffer that a child can take as
// its stdout, in output code page `codePage`.
class ConsoleScreen {
public:
    explicit ConsoleScreen(UINT codePage)
    {
        // The test may already hang on a console that is not ours to read.
        FreeConsole();
        if (!AllocConsole())
            return;
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        screen_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
        SetConsoleOutputCP(codePage);
    }
    ~ConsoleScreen()
    {
        if (screen_ != INVALID_HANDLE_VALUE)
            CloseHandle(screen_);
        FreeConsole();
    }
    ConsoleScreen(const ConsoleScreen &) = delete;
    ConsoleScreen &operator=(const ConsoleScreen &) = delete;

    HANDLE handle() const { return screen_; }
    // The characters of the first row, without the blanks after them.
    std::wstring FirstRow() const
    {
        std::wstring row(80, L'\0');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen_, &row[0], static_cast<DWORD>(row.size()), COORD{0, 0}, &read);
        row.resize(read);
        while (!row.empty() && row.back() == L' ')
            row.pop_back();
        return row;
    }

private:
    HANDLE screen_ = INVALID_HANDLE_VALUE;
};

TEST(QmtitleOutput, AConsoleShowsChineseTitlesWhateverItsCodePage)
{
    TestWindow window("qm console \xB1\xEA\xCC\xE2 \xA1\xA1x");
    const std::string handle = HandleNumber(window.handle());
    // In code page 437 the GBK bytes of the title would show as other characters.
    for (const char *option : {"", "--utf8 "}) {
        SCOPED_TRACE(option);
        ConsoleScreen console(437);
        ASSERT_NE(console.handle(), INVALID_HANDLE_VALUE) << "no console (error " << GetLastError() << ")";
        ASSERT_EQ(GetConsoleOutputCP(), 437u);
        const Outcome got = RunProgramW(BuildFolder() + "\\qmtitle.exe",
                                        WideFromGbk(std::string(option) + "get " + handle), console.handle());
        EXPECT_EQ(got.exitCode, 0u) << got.err;
        EXPECT_EQ(console.FirstRow(), L"qm console \x6807\x9898 \x3000x");
    }
}

// What the system says about `error`, as FormatMessageA gives it, without the line break.
std::string SystemText(DWORD error)
{
    char text[512] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                  text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
        --length;
    return std::string(text, length);
}

TEST(QmtitleLoading, AMissingDllExitsWithThreeAndNamesThePathTriedAndTheReason)
{
    const std::string folder = RunFolder("no_dll", nullptr, false);
    const std::string reason = SystemText(ERROR_MOD_NOT_FOUND);
    ASSERT_NE(reason, "");
    const Outcome got = RunProgram(folder + "\\qmtitle.exe", "list");
    EXPECT_EQ(got.exitCode, 3u);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "qmtitle: cannot load " + folder + "\\Quillmar.dll (error 126: " + reason + ")\r\n");
}

TEST(QmtitleLoading, ADllWithoutTheExportsExitsWithThreeAndNamesTheFunction)
{
    // Any loadable module that lacks the exports stands in for a wrong Quillmar.dll.
    const std::string folder = RunFolder("wrong_dll", nullptr, false);
    ASSERT_TRUE(CopyFileA((BuildFolder() + "\\tests\\window_owner.exe").c_str(),
                          (folder + "\\Quillmar.dll").c_str(), FALSE));
    const std::string reason = SystemText(ERROR_PROC_NOT_FOUND);
    ASSERT_NE(reason, "");
    const Outcome got = RunProgram(folder + "\\qmtitle.exe", "get 1");
    EXPECT_EQ(got.exitCode, 3u);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "qmtitle: " + folder + "\\Quillmar.dll has no function MOD_GetWindowText (error 127: " +
                           reason + ")\r\n");
}

TEST(QmtitleHelp, ReportsTheShellValueWhenThePageIsMissing)
{
    const std::string folder = RunFolder("no_page", "Quillmar.dll", false);
    const Outcome got = RunProgram(folder + "\\qmtitle.exe", "help");
    EXPECT_EQ(got.exitCode, 1u);
    EXPECT_EQ(got.out, "OpenHelp returned 2: file not found\r\n");
    EXPECT_EQ(got.err, "qmtitle: the shell could not open " + folder + "\\help\\index.html\r\n");
}

TEST(QmtitleHelp, ExplainsEachValueTheShellCanGive)
{
    // A stand-in DLL whose OpenHelp returns the value the test chooses.
    const std::string folder = RunFolder("stand_in", "tests\\stand_in_quillmar.dll", false);
    struct Case {
        int value;
        const char *meaning;
    };
    const Case cases[] = {
        {2, "file not found"},
        {3, "path not found"},
        {5, "access denied"},
        {8, "out of memory"},
        {26, "sharing violation"},
        {27, "the file association is incomplete"},
        {31, "no program is registered for .html files"},
        {32, "a DLL was not found"},
        {0, "the shell could not open it and gave no reason qmtitle knows"},
        {30, "the shell could not open it and gave no reason qmtitle knows"},
        {33, "opened"},
        {42, "opened"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        ScopedVariable value("QMTITLE_TEST_SHELL_VALUE", std::to_string(c.value));
        const Outcome got = RunProgram(folder + "\\qmtitle.exe", "HELP");
        const bool opened = c.value > 32;
        EXPECT_EQ(got.exitCode, opened ? 0u : 1u);
        EXPECT_EQ(got.out, "OpenHelp returned " + std::to_string(c.value) + ": " + c.meaning + "\r\n");
        EXPECT_EQ(got.err, opened ? "" : "qmtitle: the shell could not open " + folder + "\\help\\index.html\r\n");
    }
}

struct VersionInfo {
    std::vector<BYTE> data;

    explicit VersionInfo(const std::string &path)
    {
        DWORD ignored = 0;
        data.resize(GetFileVersionInfoSizeA(path.c_str(), &ignored));
        if (!data.empty() && !GetFileVersionInfoA(path.c_str(), 0, static_cast<DWORD>(data.size()), data.data()))
            data.clear();
    }

    // The value under `path`, or null.
    const void *Query(const char *path)
    {
        void *value = nullptr;
        UINT length = 0;
        return VerQueryValueA(data.data(), path, &value, &length) ? value : nullptr;
    }
};

TEST(QmtitleVersion, TheResourceNamesTheToolAndTheProduct)
{
    VersionInfo info(BuildFolder() + "\\qmtitle.exe");
    ASSERT_FALSE(info.data.empty());
    auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(info.Query("\\"));
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileOS, 0x00040004u);   // VOS_NT_WINDOWS32
    EXPECT_EQ(fixed->dwFileType, 1u);          // VFT_APP

    auto *translation = static_cast<const WORD *>(info.Query("\\VarFileInfo\\Translation"));
    ASSERT_NE(translation, nullptr);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1200);
    const struct {
        const char *name;
        const char *value;
    } strings[] = {
        {"FileDescription", "Quillmar title tool"},
        {"InternalName", "qmtitle"},
        {"OriginalFilename", "qmtitle.exe"},
        {"CompanyName", "Quillmar Project"},
        {"LegalCopyright", "Copyright (C) 2026 Quillmar Project"},
        {"ProductName", "Quillmar v1.0"},
        {"FileVersion", "1.0.0.0"},
        {"ProductVersion", "1.0.0.0"},
    };
    for (const auto &s : strings) {
        SCOPED_TRACE(s.name);
        auto *value = static_cast<const char *>(info.Query((std::string("\\StringFileInfo\\040904B0\\") + s.name).c_str()));
        ASSERT_NE(value, nullptr);
        EXPECT_STREQ(value, s.value);
    }
}

// Associates .html with a command that writes the path it is given into `record`,
// so that the shell's "open" of a page can be seen; removes the association again.
class PageOpenRecorder {
public:
    explicit PageOpenRecorder(const std::string &record) : record_(record)
    {
        HKEY existing;
        preexisting_ = RegOpenKeyExA(HKEY_CLASSES_ROOT, ".html", 0, KEY_READ, &existing) == ERROR_SUCCESS;
        if (preexisting_) {
            RegCloseKey(existing);
            return;
        }
        DeleteFileA(record_.c_str());
        const std::string command = "C:\\windows\\system32\\cmd.exe /c echo %1>\"" + record_ + "\"";
        RegSetValueA(HKEY_CLASSES_ROOT, ".html", REG_SZ, ProgId, 0);
        RegSetValueA(HKEY_CLASSES_ROOT, (std::string(ProgId) + "\\shell\\open\\command").c_str(), REG_SZ,
                     command.c_str(), 0);
    }
    ~PageOpenRecorder()
    {
        if (preexisting_)
            return;
        RegDeleteTreeA(HKEY_CLASSES_ROOT, ProgId);
        RegDeleteKeyA(HKEY_CLASSES_ROOT, ".html");
        DeleteFileA(record_.c_str());
    }
    PageOpenRecorder(const PageOpenRecorder &) = delete;
    PageOpenRecorder &operator=(const PageOpenRecorder &) = delete;

    bool preexisting() const { return preexisting_; }
    // What the command wrote, once it has written a whole line (up to ten seconds).
    std::string Recorded() const
    {
        for (int i = 0; i < 100; ++i) {
            const std::string bytes = ReadFileBytes(record_);
            if (!bytes.empty() && bytes.back() == '\n')
                return bytes;
            Sleep(100);
        }
        return ReadFileBytes(record_);
    }

private:
    static constexpr const char *ProgId = "QuillmarTest.Page";
    std::string record_;
    bool preexisting_ = false;
};

TEST(QmtitleHelp, OpensThePageBesideItselfFromAnyCurrentDirectory)
{
    const std::string folder = RunFolder("with_page", "Quillmar.dll", true);
    PageOpenRecorder recorder(BuildFolder() + "\\tests\\qmtitle_runs\\opened.txt");
    ASSERT_FALSE(recorder.preexisting()) << "this Wine prefix already has an .html association";
    // The test's own current directory, the build folder, has no help page.
    const Outcome got = RunProgram(folder + "\\qmtitle.exe", "help");
    EXPECT_EQ(got.exitCode, 0u) << got.out << got.err;
    long value = 0;
    char meaning[16] = "";
    ASSERT_EQ(sscanf(got.out.c_str(), "OpenHelp returned %ld: %15[^\r]", &value, meaning), 2) << got.out;
    EXPECT_GT(value, 32);
    EXPECT_STREQ(meaning, "opened");
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(recorder.Recorded(), folder + "\\help\\index.html\r\n");
}

}  // namespace
