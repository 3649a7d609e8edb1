// qmtitle.exe from the outside: its commands on real windows of this process and of
// another one, and how it refuses bad arguments and a missing DLL.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <string>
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

HANDLE InheritableFile(const std::string &path)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       CREATE_ALWAYS, 0, nullptr);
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

// Runs `program` with the command-line tail `arguments`; stdout and stderr go through files.
Outcome RunProgram(const std::string &program, const std::string &arguments)
{
    const std::string outPath = BuildFolder() + "\\qmtitle_test.out";
    const std::string errPath = BuildFolder() + "\\qmtitle_test.err";
    HANDLE out = InheritableFile(outPath);
    HANDLE err = InheritableFile(errPath);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    std::string commandLine = "\"" + program + "\" " + arguments;
    Outcome outcome = {~0u, "", ""};
    if (CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
        if (!WaitServing(process.hProcess, 20000)) {
            ADD_FAILURE() << "qmtitle " << arguments << " did not finish";
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, 5000);
        }
        GetExitCodeProcess(process.hProcess, &outcome.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        ADD_FAILURE() << "cannot start " << program << " (error " << GetLastError() << ")";
    }
    CloseHandle(out);
    CloseHandle(err);
    outcome.out = ReadFileBytes(outPath);
    outcome.err = ReadFileBytes(errPath);
    DeleteFileA(outPath.c_str());
    DeleteFileA(errPath.c_str());
    return outcome;
}

Outcome Qmtitle(const std::string &arguments)
{
    return RunProgram(BuildFolder() + "\\qmtitle.exe", arguments);
}

std::string HandleNumber(HWND window)
{
    return std::to_string(reinterpret_cast<UINT_PTR>(window));
}

// A folder of the build tree that holds a copy of qmtitle.exe and the files named.
std::string RunFolder(const char *name, bool withDll, bool withHelpPage)
{
    const std::string folder = BuildFolder() + "\\tests\\qmtitle_runs\\" + name;
    CreateDirectoryA((BuildFolder() + "\\tests\\qmtitle_runs").c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    CreateDirectoryA((folder + "\\help").c_str(), nullptr);
    CopyFileA((BuildFolder() + "\\qmtitle.exe").c_str(), (folder + "\\qmtitle.exe").c_str(), FALSE);
    const std::string dll = folder + "\\Quillmar.dll";
    const std::string page = folder + "\\help\\index.html";
    DeleteFileA(dll.c_str());
    DeleteFileA(page.c_str());
    if (withDll)
        CopyFileA((BuildFolder() + "\\Quillmar.dll").c_str(), dll.c_str(), FALSE);
    if (withHelpPage)
        CopyFileA((BuildFolder() + "\\tests\\qmtitle_help\\index.html").c_str(), page.c_str(), FALSE);
    return folder;
}

const char Usage[] = "usage: qmtitle list\r\n";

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

TEST(QmtitleList, ShowsEachTitledWindowOfBothProcessesOnce)
{
    TestWindow titled("  qm list \xC1\xD0  ");
    TestWindow untitled("");
    WindowOwner owner(BuildFolder() + "\\tests\\window_owner.exe", "qm list owner");
    ASSERT_NE(owner.window(), nullptr);
    const Outcome got = Qmtitle("list");
    EXPECT_EQ(got.exitCode, 0u);
    EXPECT_EQ(got.err, "");
    const std::string ours = "\n" + HandleNumber(titled.handle()) + "\tqm list \xC1\xD0\r\n";
    const std::string theirs = "\n" + HandleNumber(owner.window()) + "\tqm list owner\r\n";
    const std::string listing = "\n" + got.out;
    EXPECT_NE(listing.find(ours), std::string::npos) << got.out;
    EXPECT_EQ(listing.find(ours), listing.rfind(ours)) << got.out;
    EXPECT_NE(listing.find(theirs), std::string::npos) << got.out;
    EXPECT_EQ(listing.find("\n" + HandleNumber(untitled.handle()) + "\t"), std::string::npos) << got.out;
}

TEST(QmtitleArguments, BadArgumentsExitWithTwoAndShowTheUsage)
{
    struct Case {
        const char *arguments;
        const char *problem;
    };
    const Case cases[] = {
        {"", "qmtitle: no command given\r\n"},
        {"frob", "qmtitle: unknown command\r\n"},
        {"gte 1", "qmtitle: unknown command\r\n"},
        {"get", "qmtitle: HWND is missing\r\n"},
        {"set", "qmtitle: HWND is missing\r\n"},
        {"set 65538", "qmtitle: TITLE is missing\r\n"},
        {"get 12ab", "qmtitle: HWND is not a number\r\n"},
        {"get -5", "qmtitle: HWND is not a number\r\n"},
        {"get 0x", "qmtitle: HWND is not a number\r\n"},
        {"get 0x1G", "qmtitle: HWND is not a number\r\n"},
        {"get 4294967296", "qmtitle: HWND is not a number\r\n"},
        {"set \"\" x", "qmtitle: HWND is not a number\r\n"},
        {"set 65538 \"\"", "qmtitle: TITLE must not be empty\r\n"},
        {"get 1 2", "qmtitle: too many arguments\r\n"},
        {"list all", "qmtitle: too many arguments\r\n"},
        {"set 65538 two words", "qmtitle: too many arguments\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("qmtitle ") + c.arguments);
        const Outcome got = Qmtitle(c.arguments);
        EXPECT_EQ(got.exitCode, 2u);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err.substr(0, strlen(c.problem)), c.problem);
        EXPECT_NE(got.err.find(Usage), std::string::npos);
    }
}

TEST(QmtitleArguments, HelpSwitchPrintsTheUsageAndSucceeds)
{
    const Outcome got = Qmtitle("/?");
    EXPECT_EQ(got.exitCode, 0u);
    EXPECT_EQ(got.out.find(Usage), 0u);
    EXPECT_EQ(got.err, "");
}

TEST(QmtitleArguments, AHandleThatNamesNoWindowFailsWithOne)
{
    HWND gone;
    {
        TestWindow window("short-lived");
        gone = window.handle();
    }
    ASSERT_FALSE(IsWindow(gone));
    const std::string expected = "qmtitle: " + HandleNumber(gone) + " is not a window\r\n";
    for (const std::string &arguments : {"get " + HandleNumber(gone), "set " + HandleNumber(gone) + " x"}) {
        SCOPED_TRACE(arguments);
        const Outcome got = Qmtitle(arguments);
        EXPECT_EQ(got.exitCode, 1u);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, expected);
    }
}

TEST(QmtitleLoading, AMissingDllExitsWithThreeAndNamesThePathTried)
{
    const std::string folder = RunFolder("no_dll", false, false);
    const Outcome got = RunProgram(folder + "\\qmtitle.exe", "list");
    EXPECT_EQ(got.exitCode, 3u);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "qmtitle: cannot load " + folder + "\\Quillmar.dll (error 126)\r\n");
}

TEST(QmtitleLoading, ADllWithoutTheExportsExitsWithThreeAndNamesTheFunction)
{
    // Any loadable module that lacks the exports stands in for a wrong Quillmar.dll.
    const std::string folder = RunFolder("wrong_dll", false, false);
    ASSERT_TRUE(CopyFileA((BuildFolder() + "\\tests\\window_owner.exe").c_str(),
                          (folder + "\\Quillmar.dll").c_str(), FALSE));
    const Outcome got = RunProgram(folder + "\\qmtitle.exe", "get 1");
    EXPECT_EQ(got.exitCode, 3u);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "qmtitle: Quillmar.dll has no function MOD_GetWindowText\r\n");
}

TEST(QmtitleHelp, ReportsTheShellValueWhenThePageIsMissing)
{
    const std::string folder = RunFolder("no_page", true, false);
    const Outcome got = RunProgram(folder + "\\qmtitle.exe", "help");
    EXPECT_EQ(got.exitCode, 1u);
    EXPECT_EQ(got.out, "OpenHelp returned 2\r\n");   // SE_ERR_FNF
    EXPECT_EQ(got.err, "qmtitle: the shell could not open " + folder + "\\help\\index.html\r\n");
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
    const std::string folder = RunFolder("with_page", true, true);
    PageOpenRecorder recorder(BuildFolder() + "\\tests\\qmtitle_runs\\opened.txt");
    ASSERT_FALSE(recorder.preexisting()) << "this Wine prefix already has an .html association";
    // The test's own current directory, the build folder, has no help page.
    const Outcome got = RunProgram(folder + "\\qmtitle.exe", "help");
    EXPECT_EQ(got.exitCode, 0u) << got.out << got.err;
    long value = 0;
    ASSERT_EQ(sscanf(got.out.c_str(), "OpenHelp returned %ld", &value), 1) << got.out;
    EXPECT_GT(value, 32);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(recorder.Recorded(), folder + "\\help\\index.html\r\n");
}

}  // namespace
