// qmtitle.exe from the outside: its commands on real windows of this process and of
// another one, a hung one included, its text and JSON output, and how it refuses bad
// arguments and a missing or wrong DLL.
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

// Result of one finished child: exitCode stays ~0u when the process never started, and out and err
// hold the raw bytes of its stdout and stderr with no decoding.
struct Outcome {
    DWORD exitCode;
    std::string out;
    std::string err;
};

std::string BuildFolder()
{
    char folder[MAX_PATH];
    // The test runs from the build folder, so every path to qmtitle.exe, the test DLLs and the run
    // folders is built from this folder.
    GetCurrentDirectoryA(sizeof folder, folder);
    return folder;
}

std::string ReadFileBytes(const std::string &path)
{
    std::string bytes;
    // The share flags let a file still held open by its writer be read; a missing file yields an
    // empty string, which the polling loops below take to mean "not there yet".
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char chunk[4096];
    DWORD got = 0;
    // Reads until ReadFile fails or returns zero bytes at end of file, appending each chunk so
    // files of any length come back whole.
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

std::wstring WideFromGbk(const std::string &gbk)
{
    // One GBK byte never gives more than one UTF-16 unit, so gbk.size() units always suffice; the
    // resize then trims to the count MultiByteToWideChar wrote, which is 0 for empty input.
    std::wstring wide(gbk.size(), L'\0');
    wide.resize(MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), &wide[0],
                                    static_cast<int>(wide.size())));
    return wide;
}

// Waits for a process while serving this thread's windows: a title set on one of our
// windows from another process arrives here as WM_SETTEXT.
bool WaitServing(HANDLE process, DWORD milliseconds)
{
    // The deadline is unsigned tick arithmetic: with deadline 100 and a tick count that has
    // wrapped to 50, the LONG cast gives left = 50.
    const DWORD deadline = GetTickCount() + milliseconds;
    for (;;) {
        // Casting the unsigned difference to LONG turns a passed deadline into zero or a negative
        // number, even across a wrap of GetTickCount.
        const LONG left = static_cast<LONG>(deadline - GetTickCount());
        if (left <= 0)
            return false;
        // Wakes either when the process ends (WAIT_OBJECT_0) or when a message reaches this
        // thread's queue; any other result falls through to pumping and then a fresh check of the
        // time left.
        const DWORD woke = MsgWaitForMultipleObjects(1, &process, FALSE, left, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0)
            return true;
        MSG message;
        // Drains every queued message before waiting again; WM_SETTEXT sent from another thread or
        // process is delivered inside PeekMessage, so a child's set on one of our windows
        // completes here rather than blocking until its timeout.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

// The read end of a pipe and a thread that drains it into `bytes` until the writer closes.
struct PipeReader {
    // Not inheritable, so the child never holds the read end.
    HANDLE read = nullptr;
    // Must be closed in this process once the child has its copy, or ReadFile in Drain never sees
    // end of file.
    HANDLE write = nullptr;   // inheritable, for the child
    HANDLE thread = nullptr;
    // Guards bytes between Drain, which appends, and Snapshot, which copies, since they run on
    // different threads.
    CRITICAL_SECTION lock;
    std::string bytes;

    PipeReader()
    {
        InitializeCriticalSection(&lock);
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        CreatePipe(&read, &write, &inherit, 0);
        // CreatePipe made both ends inheritable through the attributes; clearing the flag on the
        // read end leaves only the write end for CreateProcess to pass on.
        SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    }
    void Start()
    {
        // Start must come after CreateProcess: once only the child holds the write end, its exit
        // closes the pipe and lets Drain end.
        CloseHandle(write);   // the child holds its own copy now
        write = nullptr;
        // Drain gets this object's address, so the reader must outlive the thread; the destructor
        // waits for the thread before closing anything.
        thread = CreateThread(nullptr, 0, Drain, this, 0, nullptr);
    }
    // What has arrived so far.
    std::string Snapshot()
    {
        EnterCriticalSection(&lock);
        const std::string copy = bytes;
        LeaveCriticalSection(&lock);
        return copy;
    }
    std::string Finish()
    {
        // Waits up to ten seconds for the writer to close; if it has not, the bytes that arrived
        // so far are returned anyway.
        WaitForSingleObject(thread, 10000);
        return Snapshot();
    }
    ~PipeReader()
    {
        // The write end is still here only if Start never ran.
        if (write)
            CloseHandle(write);
        if (thread) {
            // The thread reads from read and appends under lock, so both stay alive until the
            // thread ends or the ten seconds pass.
            WaitForSingleObject(thread, 10000);
            CloseHandle(thread);
        }
        CloseHandle(read);
        DeleteCriticalSection(&lock);
    }
    PipeReader(const PipeReader &) = delete;
    PipeReader &operator=(const PipeReader &) = delete;
    static DWORD WINAPI Drain(void *self)
    {
        auto *reader = static_cast<PipeReader *>(self);
        char chunk[4096];
        DWORD got = 0;
        // ReadFile fails with a broken pipe once every write end is closed, which ends the loop; a
        // zero-byte read ends it too.
        while (ReadFile(reader->read, chunk, sizeof chunk, &got, nullptr) && got > 0) {
            EnterCriticalSection(&reader->lock);
            reader->bytes.append(chunk, got);
            LeaveCriticalSection(&reader->lock);
        }
        return 0;
    }
};

// `program` started with the UTF-16 command-line tail `arguments`, as a shell or Wine's
// loader starts it; stdout and stderr are pipes unless `console` names a screen buffer
// for stdout.
class Running {
public:
    // program_ and started_ are declared before out_, err_ and process_, so both pipes already
    // exist when the body hands their write ends to the child.
    Running(const std::string &program, const std::wstring &arguments, HANDLE console = nullptr)
        : program_(program), started_(GetTickCount())
    {
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        // With a console, stdout goes to that screen buffer and the stdout pipe receives nothing
        // written by the child.
        startup.hStdOutput = console ? console : out_.write;
        startup.hStdError = err_.write;
        // The program path is quoted so spaces in the build path survive; the arguments tail is
        // passed exactly as given, leaving all quoting to the caller.
        std::wstring commandLine = L"\"" + WideFromGbk(program) + L"\" " + arguments;
        // bInheritHandles is TRUE so the child gets the pipe write ends and any console buffer
        // passed in.
        if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                            &process_))
            ADD_FAILURE() << "cannot start " << program << " (error " << GetLastError() << ")";
        // Both readers start even after a failed start, so their write ends are closed and their
        // threads see end of file at once.
        out_.Start();
        err_.Start();
    }
    ~Running()
    {
        // A process still held here was never finished, so it is killed with exit code 99 and
        // given five seconds to end before its handles close; the pipe readers are destroyed after
        // this body and then see end of file.
        if (process_.hProcess) {
            TerminateProcess(process_.hProcess, 99);
            WaitForSingleObject(process_.hProcess, 5000);
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
    }
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;

    // Its standard output so far.
    std::string OutputSoFar() { return out_.Snapshot(); }

    // Waits (up to `milliseconds`) until its standard output holds `lines` line ends.
    bool WaitForLines(size_t lines, DWORD milliseconds)
    {
        const DWORD start = GetTickCount();
        for (;;) {
            const std::string out = out_.Snapshot();
            if (static_cast<size_t>(std::count(out.begin(), out.end(), '\n')) >= lines)
                return true;
            if (GetTickCount() - start > milliseconds)
                return false;
            Sleep(20);
        }
    }

    // Waits for it to end while serving this thread's windows, and what it wrote.
    Outcome Finish(DWORD milliseconds = 20000)
    {
        // ~0u marks an exit code never read, for a child that never started.
        Outcome outcome = {~0u, "", ""};
        if (process_.hProcess) {
            // Serving messages while waiting is what lets a child set or read titles of this
            // thread's windows without hanging.
            if (!WaitServing(process_.hProcess, milliseconds)) {
                ADD_FAILURE() << program_ << " did not finish";
                // A child that overruns is killed with 99, so its exit code can never match the
                // codes the tests expect.
                TerminateProcess(process_.hProcess, 99);
                WaitForSingleObject(process_.hProcess, 5000);
            }
            GetExitCodeProcess(process_.hProcess, &outcome.exitCode);
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
            // Clearing process_ keeps the destructor from terminating and closing the handles a
            // second time.
            process_ = {};
        }
        // Measured after the wait, so elapsed covers the time from construction to the end of the
        // process as seen here.
        elapsed_ = GetTickCount() - started_;
        // Output is collected after the process has ended, when its pipes are closing, so both
        // strings are normally complete.
        outcome.out = out_.Finish();
        outcome.err = err_.Finish();
        return outcome;
    }
    // Milliseconds from the start to the end that Finish saw.
    DWORD elapsed() const { return elapsed_; }

private:
    std::string program_;
    DWORD started_;
    DWORD elapsed_ = 0;
    PipeReader out_, err_;
    // Zeroed so the destructor and Finish can tell from hProcess whether a process is still held.
    PROCESS_INFORMATION process_ = {};
};

Outcome RunProgramW(const std::string &program, const std::wstring &arguments, HANDLE console = nullptr)
{
    // The temporary Running lives until the end of this statement; Finish has already cleared its
    // process, so its destructor only tears down the pipes.
    return Running(program, arguments, console).Finish();
}

// The same with a GBK command-line tail, as a host in code page 936 passes it.
Outcome RunProgram(const std::string &program, const std::string &arguments)
{
    return RunProgramW(program, WideFromGbk(arguments));
}

Outcome Qmtitle(const std::string &arguments)
{
    // Arguments are given as GBK bytes and widened before the start, so a test can write the
    // tool's arguments as plain narrow strings.
    return RunProgram(BuildFolder() + "\\qmtitle.exe", arguments);
}

Outcome QmtitleW(const std::wstring &arguments)
{
    return RunProgramW(BuildFolder() + "\\qmtitle.exe", arguments);
}

// The handle as qmtitle prints it: the low 32 bits in unsigned decimal.
std::string HandleNumber(HWND window)
{
    // On a 64-bit build the upper half is dropped: handle 0xFFFF0010 prints as 4294901776.
    return std::to_string(static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window) & 0xFFFFFFFFu));
}

// A folder of the build tree that holds a copy of qmtitle.exe, `dll` (a path in the build
// folder, or none) as Quillmar.dll, and the help page when asked.
std::string RunFolder(const char *name, const char *dll, bool withHelpPage)
{
    // Each test gets its own folder named by `name`, so copies of the DLL and help page in one
    // folder never affect another test.
    const std::string folder = BuildFolder() + "\\tests\\qmtitle_runs\\" + name;
    // CreateDirectoryA fails harmlessly when the folder exists, so repeated runs reuse the same
    // tree.
    CreateDirectoryA((BuildFolder() + "\\tests\\qmtitle_runs").c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    CreateDirectoryA((folder + "\\help").c_str(), nullptr);
    // FALSE overwrites an older copy, so the folder always holds the current build of the tool.
    CopyFileA((BuildFolder() + "\\qmtitle.exe").c_str(), (folder + "\\qmtitle.exe").c_str(), FALSE);
    const std::string copy = folder + "\\Quillmar.dll";
    const std::string page = folder + "\\help\\index.html";
    // Deleting both first means a DLL or page left from an earlier run is never present when this
    // call asks for none.
    DeleteFileA(copy.c_str());
    DeleteFileA(page.c_str());
    if (dll)
        CopyFileA((BuildFolder() + "\\" + dll).c_str(), copy.c_str(), FALSE);
    if (withHelpPage)
        CopyFileA((BuildFolder() + "\\tests\\qmtitle_help\\index.html").c_str(), page.c_str(), FALSE);
    return folder;
}

// UTF-8 of UTF-16 text, as the platform converts it.
std::string Utf8(const std::wstring &text)
{
    // A UTF-16 unit gives at most three UTF-8 bytes, so four per unit always fits; the result is
    // resized to the count actually written.
    std::string bytes(text.size() * 4, '\0');
    bytes.resize(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0],
                                     static_cast<int>(bytes.size()), nullptr, nullptr));
    return bytes;
}

std::wstring WideText(const std::string &ascii)
{
    // Widens byte by byte, which is right only for ASCII input such as handle numbers.
    return std::wstring(ascii.begin(), ascii.end());
}

// A top-level window of this thread whose title is stored as UTF-16, so that any title
// survives (a window of an ANSI class takes its title through code page 936).
class UnicodeWindow {
public:
    explicit UnicodeWindow(const std::wstring &title, bool visible = true)
    {
        // The static lambda registers the class once per process; later windows reuse the atom,
        // and a registration that failed is not retried.
        static const ATOM atom = [] {
            WNDCLASSW windowClass = {};
            windowClass.lpfnWndProc = DefWindowProcW;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            // The class name is matched by --class and reported in the JSON class field by the
            // tests below.
            windowClass.lpszClassName = L"QmtitleTestWide";
            return RegisterClassW(&windowClass);
        }();
        (void)atom;
        // Every window of this class belongs to the thread that runs the test, which is why Finish
        // must pump messages while the tool runs.
        window_ = CreateWindowExW(0, L"QmtitleTestWide", title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (visible)
            ShowWindow(window_, SW_SHOWNOACTIVATE);
    }
    ~UnicodeWindow()
    {
        if (window_)
            DestroyWindow(window_);
    }
    UnicodeWindow(const UnicodeWindow &) = delete;
    UnicodeWindow &operator=(const UnicodeWindow &) = delete;

    HWND handle() const { return window_; }
    std::wstring Title() const
    {
        // Titles longer than 4095 characters come back cut; the resize keeps only the characters
        // GetWindowTextW copied.
        std::wstring title(4096, L'\0');
        title.resize(GetWindowTextW(window_, &title[0], static_cast<int>(title.size())));
        return title;
    }
    // Destroys the window now.
    void Close()
    {
        DestroyWindow(window_);
        // Clearing the handle keeps the destructor from destroying the window a second time.
        window_ = nullptr;
    }

private:
    HWND window_ = nullptr;
};

// The handle as qmtitle prints it, in UTF-16 for a command line.
std::wstring HandleW(HWND window)
{
    return WideText(HandleNumber(window));
}

// Whether `line` (handle, tab, title, CR LF) is one of the lines of `listing`, and only once.
::testing::AssertionResult HasLineOnce(const std::string &listing, const std::string &line)
{
    // A leading line break lets the first line match too; since `line` ends with CR LF, only a
    // whole line starting at a line start counts, so handle 12 never matches a line for 112.
    const std::string all = "\n" + listing;
    const size_t at = all.find("\n" + line);
    if (at == std::string::npos)
        return ::testing::AssertionFailure() << "no line " << line << " in:\n" << listing;
    // Searching again from one character past the first hit reports a line that appears twice.
    if (all.find("\n" + line, at + 1) != std::string::npos)
        return ::testing::AssertionFailure() << "line " << line << " twice in:\n" << listing;
    return ::testing::AssertionSuccess();
}

bool HasWindow(const std::string &listing, HWND window)
{
    // The handle must start a line and be followed by a tab: 65552 does not match a line beginning
    // 165552.
    return ("\n" + listing).find("\n" + HandleNumber(window) + "\t") != std::string::npos;
}

// Every argument error ends with this line after its own message; errors of other kinds end
// without it.
const char UsageHint[] = "run 'qmtitle help' for usage\r\n";

// Sets an environment variable of this process (and so of its children) for a scope.
class ScopedVariable {
public:
    ScopedVariable(const char *name, const std::string &value) : name_(name)
    {
        // Children inherit it because Running passes no environment block of its own to
        // CreateProcessW.
        SetEnvironmentVariableA(name, value.c_str());
    }
    // Passing null removes the variable, so a value set before the scope began is not put back.
    ~ScopedVariable() { SetEnvironmentVariableA(name_, nullptr); }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *name_;
};

// --- reading and setting whole titles

TEST(QmtitleGet, PrintsTheWholeTitleInUtf8)
{
    // Korean, an emoji, U+200B and é, with the spaces around it kept.
    UnicodeWindow window(L"  \xD55C\xAE00 \xD83D\xDE00\x200B \x00E9 ");
    // The tool reads the title over a pipe and ends the line with CR LF; the surrogate pair comes
    // out as one four-byte UTF-8 sequence, not as two encoded halves.
    const Outcome got = QmtitleW(L"get " + HandleW(window.handle()));
    EXPECT_EQ(got.exitCode, 0u) << got.err;
    EXPECT_EQ(got.out, "  \xED\x95\x9C\xEA\xB8\x80 \xF0\x9F\x98\x80\xE2\x80\x8B \xC3\xA9 \r\n");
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
        // The quotes keep inner spaces and the empty title together as one argument; the set
        // reaches this thread's window through the message pumping in Finish.
        const Outcome set = QmtitleW(L"set " + HandleW(window.handle()) + L" \"" + c.title + L"\"");
        EXPECT_EQ(set.exitCode, 0u) << set.err;
        EXPECT_EQ(set.out, "");
        EXPECT_EQ(set.err, "");
        // Reading the title back in-process shows the exact UTF-16 text arrived, including the
        // leading and trailing spaces and the cleared title.
        EXPECT_EQ(window.Title(), c.title);
    }
}

TEST(QmtitleSet, ChangesTheTitleOfAnotherProcessWindow)
{
    // The owner runs in another process, so this set crosses a process boundary.
    WindowOwner owner(BuildFolder() + "\\tests\\window_owner.exe", "\xBE\xC9 old");
    ASSERT_NE(owner.window(), nullptr);
    const std::wstring handle = HandleW(owner.window());
    const Outcome set = QmtitleW(L"set " + handle + L" \"\x65B0 new title\"");
    EXPECT_EQ(set.exitCode, 0u) << set.err;
    EXPECT_EQ(set.err, "");
    // Reading the title back through the tool itself confirms that set and get agree on the new
    // text.
    EXPECT_EQ(QmtitleW(L"get " + handle).out, "\xE6\x96\xB0 new title\r\n");
    // Finish ends the owner and returns the title it saw, as bytes, which must match the title set
    // above.
    EXPECT_EQ(owner.Finish(), "\xD0\xC2 new title");
}

TEST(QmtitleSet, AWindowThatDoesNotAnswerEndsWithFourWellBeforeItWakes)
{
    WindowOwner owner(BuildFolder() + "\\tests\\window_owner.exe", "qm hung");
    ASSERT_NE(owner.window(), nullptr);
    // Suspending the owner's GUI thread stops it from handling messages, so the tool's request can
    // never be answered.
    HANDLE gui = OpenThread(THREAD_SUSPEND_RESUME, FALSE, owner.GuiThread());
    ASSERT_NE(gui, nullptr);
    ASSERT_NE(SuspendThread(gui), static_cast<DWORD>(-1));
    // --timeout gives the tool 500 ms before it treats the window as not responding.
    Running set(BuildFolder() + "\\qmtitle.exe", L"set --timeout 500 " + HandleW(owner.window()) + L" woken");
    const Outcome got = set.Finish(10000);
    // Resuming only after the tool has finished keeps the window unanswering for the whole run;
    // the owner can end only after this resume.
    ResumeThread(gui);
    CloseHandle(gui);
    EXPECT_EQ(got.exitCode, 4u);
    EXPECT_EQ(got.err, "qmtitle: window " + HandleNumber(owner.window()) + " is not responding\r\n");
    // The owner sleeps until resumed; qmtitle gave up after its half second.
    EXPECT_LT(set.elapsed(), 4000u);
    owner.Finish();
}

TEST(QmtitleSet, HandsTheDllTheHandleSignExtendedFromItsLow32Bits)
{
    // A stand-in DLL records the handle it gets, as a signed number of its full width,
    // for handles on both sides of 0x80000000, and the title.
    const std::string folder = RunFolder("stand_in_set", "tests\\stand_in_quillmar.dll", false);
    const std::string record = folder + "\\set.txt";
    ScopedVariable recording("QMTITLE_TEST_RECORD", record);
    // 0x10010 is 65552; 0xFFFF0010 and 4294901776 are the same 32 bits, and as a signed 32-bit
    // value they are 4294901776 - 4294967296 = -65520, which is what the DLL must be given.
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
        // The record is deleted before each run so a file from an earlier case cannot pass for
        // this one.
        DeleteFileA(record.c_str());
        const Outcome got = RunProgramW(folder + "\\qmtitle.exe", L"set " + c.first + L" \"t \xD83D\xDE00\"");
        EXPECT_EQ(got.exitCode, 0u) << got.err;
        // The DLL records the handle, a line feed, then the title in UTF-8, with no line break at
        // the end.
        EXPECT_EQ(ReadFileBytes(record), c.second + "\nt \xF0\x9F\x98\x80");
    }
}

TEST(QmtitleSet, EachStatusOfTheDllHasItsExitStatusAndOneLine)
{
    const std::string folder = RunFolder("stand_in_status", "tests\\stand_in_quillmar.dll", false);
    struct Case {
        const wchar_t *command;
        int status;
        DWORD exitCode;
        const char *message;
    };
    // Each row gives the status the DLL is told to return and the exit code and message the tool
    // must turn it into: -1 gives 1, -2 gives 4, -4 and -6 give 5, and -6 alone adds the raw
    // status.
    const Case cases[] = {
        {L"set 4660 x", -1, 1, "4660 is not a window"},
        {L"set 4660 x", -2, 4, "window 4660 is not responding"},
        {L"set 4660 x", -4, 5, "the system refused access to window 4660"},
        {L"set 4660 x", -6, 5, "could not set the title of window 4660 (Quillmar.dll status -6)"},
        {L"get 4660", -1, 1, "4660 is not a window"},
        {L"get 4660", -2, 4, "window 4660 is not responding"},
        {L"get 4660", -4, 5, "the system refused access to window 4660"},
        {L"watch 4660", -1, 1, "4660 is not a window"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Utf8(c.command) + " status " + std::to_string(c.status));
        // The variable is set only for this case's child and removed when the iteration ends.
        ScopedVariable status("QMTITLE_TEST_STATUS", std::to_string(c.status));
        const Outcome got = RunProgramW(folder + "\\qmtitle.exe", c.command);
        EXPECT_EQ(got.exitCode, c.exitCode);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, std::string("qmtitle: ") + c.message + "\r\n");
    }
}

TEST(QmtitleArguments, HandlesAreSignedOrUnsigned32BitDecimalOrHexadecimal)
{
    // Wine takes a handle whose upper 16 bits are 0xFFFF for the window with the same
    // lower 16 bits, so such a handle names a real window here.
    UnicodeWindow window(L"qm handle");
    const unsigned long low = static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window.handle()));
    // Keeping the low 16 bits and setting the upper 16 to 0xFFFF forms the second name the assert
    // below proves refers to the same window.
    const unsigned long high = 0xFFFF0000ul | LOWORD(low);
    // The handle is passed as a sign-extended 32-bit value, the same way the tool hands handles to
    // the DLL.
    ASSERT_TRUE(IsWindow(reinterpret_cast<HWND>(static_cast<LONG_PTR>(static_cast<LONG>(high)))));
    wchar_t lowHex[16], highHex[16];
    wsprintfW(lowHex, L"0x%lx", low);
    wsprintfW(highHex, L"0X%lX", high);
    const std::string range = "qmtitle: HWND out of range (-2147483648 to 4294967295, or up to 0xFFFFFFFF)\r\n";
    const std::string notANumber = "qmtitle: HWND is not a number\r\n";
    struct Case {
        std::wstring handle;
        DWORD exitCode;
        std::string err;   // without the usage hint
    };
    const Case cases[] = {
        {WideText(std::to_string(low)), 0, ""},
        {lowHex, 0, ""},
        {WideText(std::to_string(high)), 0, ""},
        {WideText(std::to_string(static_cast<long long>(high) - 0x100000000ll)), 0, ""},
        {highHex, 0, ""},
        {L"0", 1, "qmtitle: 0 is not a window\r\n"},
        {L"-1", 1, "qmtitle: 4294967295 is not a window\r\n"},
        {L"-2147483648", 1, "qmtitle: 2147483648 is not a window\r\n"},
        {L"0xffffffff", 1, "qmtitle: 4294967295 is not a window\r\n"},
        {L"4294967296", 2, range},
        {L"-2147483649", 2, range},
        {L"0x100000000", 2, range},
        {L"0x0000000FFFFFFFFF", 2, range},
        {L"99999999999999999999x", 2, notANumber},
        {L"12ab", 2, notANumber},
        {L"+5", 2, notANumber},
        {L"-", 2, notANumber},
        {L"-0x5", 2, notANumber},
        {L"0x", 2, notANumber},
        {L"0x1G", 2, notANumber},
        {L"1.5", 2, notANumber},
        {L"\"\"", 2, notANumber},
        {L"\xFF11\xFF12", 2, notANumber},   // full-width digits
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i) + ": " + Utf8(c.handle));
        const Outcome got = QmtitleW(L"get " + c.handle);
        EXPECT_EQ(got.exitCode, c.exitCode);
        EXPECT_EQ(got.out, c.exitCode == 0 ? "qm handle\r\n" : "");
        // Only argument errors (exit 2) carry the usage hint; a handle that names no window exits
        // 1 without it.
        EXPECT_EQ(got.err, c.exitCode == 2 ? c.err + UsageHint : c.err);
    }
}

// --- list and find

TEST(QmtitleList, ShowsVisibleTitledWindowsOfBothProcessesAndHiddenOnesWithAll)
{
    UnicodeWindow shown(L"  qm list \x5217 \xD55C  ");
    UnicodeWindow hidden(L"qm list hidden", false);
    // An untitled window is left out of every listing, with or without --all.
    UnicodeWindow untitled(L"");
    WindowOwner owner(BuildFolder() + "\\tests\\window_owner.exe", "qm list owner");
    ASSERT_NE(owner.window(), nullptr);
    // The shown title keeps its leading and trailing spaces, encoded as UTF-8 after the tab.
    const std::string shownLine = HandleNumber(shown.handle()) + "\t  qm list \xE5\x88\x97 \xED\x95\x9C  \r\n";
    const std::string ownerLine = HandleNumber(owner.window()) + "\tqm list owner\r\n";
    const std::string hiddenLine = HandleNumber(hidden.handle()) + "\tqm list hidden\r\n";

    const Outcome visible = Qmtitle("list");
    EXPECT_EQ(visible.exitCode, 0u);
    EXPECT_EQ(visible.err, "");
    EXPECT_TRUE(HasLineOnce(visible.out, shownLine));
    EXPECT_TRUE(HasLineOnce(visible.out, ownerLine));
    EXPECT_FALSE(HasWindow(visible.out, hidden.handle())) << visible.out;
    EXPECT_FALSE(HasWindow(visible.out, untitled.handle())) << visible.out;

    // Options may come before the command and are matched regardless of case.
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

TEST(QmtitleList, EscapesControlCharactersAndBackslashSoThatEachWindowIsOneLine)
{
    UnicodeWindow window(L"qm\tesc\r\nC:\\dir \x4E42 end");
    // List escapes tab, CR, LF and backslash as \t, \r, \n and \\, so one window can never span
    // two lines or be misread.
    const std::string line = HandleNumber(window.handle()) + "\tqm\\tesc\\r\\nC:\\\\dir \xE4\xB9\x82 end\r\n";
    EXPECT_TRUE(HasLineOnce(Qmtitle("list").out, line));
    // The argument is the four characters \dir; find matches it against the raw title, not the
    // escaped one.
    const Outcome found = Qmtitle("find \"\\dir\"");
    EXPECT_EQ(found.exitCode, 0u);
    EXPECT_EQ(found.out, line);
    // get prints the title as it is.
    EXPECT_EQ(Qmtitle("get " + HandleNumber(window.handle())).out, "qm\tesc\r\nC:\\dir \xE4\xB9\x82 end\r\n");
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
        // Exit code is 0 when any window matches and 1 when none does.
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
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Utf8(c.arguments));
        const Outcome got = QmtitleW(c.arguments);
        EXPECT_EQ(got.exitCode, c.found.empty() ? 1u : 0u);
        EXPECT_EQ(got.err, "");
        // Every one of the five windows is checked in each case, so an extra match fails just as a
        // missing one does.
        for (HWND window : {e, k, h, x, o}) {
            const bool wanted = std::find(c.found.begin(), c.found.end(), window) != c.found.end();
            EXPECT_EQ(HasWindow(got.out, window), wanted) << HandleNumber(window) << " in:\n" << got.out;
        }
    }
    // list takes the same filters, and an empty listing is not a failure.
    const Outcome listed = QmtitleW(L"list --process window_owner.exe --pid " + std::to_wstring(ownerPid));
    EXPECT_EQ(listed.exitCode, 0u);
    EXPECT_EQ(listed.out, HandleNumber(o) + "\tqm-find owner\r\n");
    const Outcome none = QmtitleW(L"list --class no-such-class");
    EXPECT_EQ(none.exitCode, 0u);
    EXPECT_EQ(none.out, "");
}

// --- output

// Runs jq (a program of the Linux host, which Wine starts like any other) with the
// filter `program` over `input`; what it printed, or an empty string with a failure.
std::string Jq(const std::string &program, const std::string &input)
{
    // The build folder is on Z:, the root of the host's file system.
    const std::string folder = BuildFolder() + "\\tests\\qmtitle_runs\\jq";
    CreateDirectoryA((BuildFolder() + "\\tests\\qmtitle_runs").c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    // The Unix path is formed by dropping the drive letter, which is right only when the folder is
    // on Z:, the drive mapped to the host's root.
    if (folder.compare(0, 3, "Z:\\") != 0) {
        ADD_FAILURE() << "the build folder " << folder << " is not on Z:";
        return "";
    }
    // For example Z:\home\b\tests\qmtitle_runs\jq becomes /home/b/tests/qmtitle_runs/jq.
    std::string unixFolder = folder.substr(2);
    std::replace(unixFolder.begin(), unixFolder.end(), '\\', '/');
    const auto write = [&](const char *name, const std::string &bytes) {
        HANDLE file = CreateFileA((folder + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                  nullptr);
        DWORD wrote = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
        CloseHandle(file);
    };
    // The old status file is removed first so the polling below waits for this run's status, not a
    // leftover one.
    DeleteFileA((folder + "\\status").c_str());
    write("input.json", input);
    write("program.jq", program);
    // Wine neither waits for a host process nor hands it our pipes: the script leaves
    // its output and then its status in files.
    write("run.sh", "cd '" + unixFolder + "' && jq -j -f program.jq input.json > output 2>&1; echo $? > status.new"
                    " && mv status.new status\n");
    // sh receives the Unix path of the script as its argument.
    std::wstring command = L"sh " + std::wstring(unixFolder.begin(), unixFolder.end()) + L"/run.sh";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(L"Z:\\bin\\sh", &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        ADD_FAILURE() << "cannot start sh for jq (error " << GetLastError() << ")";
        return "";
    }
    // Both handles are closed at once because completion is seen only through the status file.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Polls up to 200 times at 50 ms, ten seconds in all; writing status.new and then renaming it
    // means status never appears half written.
    for (int i = 0; i < 200 && ReadFileBytes(folder + "\\status").empty(); ++i)
        Sleep(50);
    const std::string status = ReadFileBytes(folder + "\\status");
    const std::string output = ReadFileBytes(folder + "\\output");
    // Anything but "0\n", including a timeout that left no status, fails and returns empty output.
    if (status != "0\n") {
        ADD_FAILURE() << "jq ended with '" << status << "': " << output << "\ninput:\n" << input;
        return "";
    }
    return output;
}

TEST(QmtitleJson, EveryFieldParsesAndMatchesTheWindowsOwnFacts)
{
    const std::wstring title = L"qm-json \xD55C\xAE00 \xD83D\xDE00 \x200B\t\"quoted\" back\\slash";
    UnicodeWindow shown(title);
    UnicodeWindow hidden(L"qm-json hidden", false);
    WindowOwner owner(BuildFolder() + "\\tests\\window_owner.exe", "qm-json owner");
    ASSERT_NE(owner.window(), nullptr);
    DWORD ownerPid = 0;
    GetWindowThreadProcessId(owner.window(), &ownerPid);
    const std::string ownPid = std::to_string(GetCurrentProcessId());
    const auto hex = [](HWND window) {
        char text[16];
        // The hex field is expected in upper case with a 0x prefix, over the same low 32 bits as
        // HandleNumber.
        wsprintfA(text, "0x%lX", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window) & 0xFFFFFFFFu));
        return std::string(text);
    };
    // Each window's fields as jq reads them, split by unit separators.
    const std::string fields = "select(.title | startswith(\"qm-json\")) | [(.hwnd | tostring), .hex, .title, "
                               ".class, (.pid | tostring), .process, (.visible | tostring)] | join(\"\\u001f\") "
                               "+ \"\\n\"";
    const auto row = [](std::initializer_list<std::string> values) {
        std::string joined;
        for (const std::string &value : values)
            joined += (joined.empty() ? "" : "\x1f") + value;
        return joined + "\n";
    };
    const std::string shownRow = row({HandleNumber(shown.handle()), hex(shown.handle()), Utf8(title),
                                      "QmtitleTestWide", ownPid, "qmtitle_test.exe", "true"});
    const std::string hiddenRow = row({HandleNumber(hidden.handle()), hex(hidden.handle()), "qm-json hidden",
                                       "QmtitleTestWide", ownPid, "qmtitle_test.exe", "false"});
    const std::string ownerRow = row({HandleNumber(owner.window()), hex(owner.window()), "qm-json owner",
                                      "QuillmarWindowOwner", std::to_string(ownerPid), "window_owner.exe", "true"});

    // --all brings in the hidden window, whose visible field must be false.
    const Outcome listed = Qmtitle("list --all --json");
    EXPECT_EQ(listed.exitCode, 0u) << listed.err;
    const std::string all = Jq(fields, listed.out);
    EXPECT_TRUE(HasLineOnce(all, shownRow));
    EXPECT_TRUE(HasLineOnce(all, hiddenRow));
    EXPECT_TRUE(HasLineOnce(all, ownerRow));
    // Every line is one object, and every window of the listing is one line.
    EXPECT_EQ(Jq("1", listed.out), std::string(std::count(listed.out.begin(), listed.out.end(), '\n'), '1'));

    // The search text holds the zero-width space, a tab and quotes, which together occur only in
    // the shown window's title; with --ansi the JSON output still comes out UTF-8, as the byte
    // check below shows.
    const Outcome found = QmtitleW(L"--ansi find --json \"\x200B\t\\\"quoted\\\"\"");
    EXPECT_EQ(found.exitCode, 0u) << found.err;
    EXPECT_EQ(Jq(fields, found.out), shownRow);
    const Outcome got = Qmtitle("get --json " + HandleNumber(owner.window()));
    EXPECT_EQ(Jq(fields, got.out), ownerRow);
    // Strings are escaped as JSON requires; the rest of the title is UTF-8 as it is.
    EXPECT_NE(found.out.find("\"title\":\"qm-json \xED\x95\x9C\xEA\xB8\x80 \xF0\x9F\x98\x80 \xE2\x80\x8B\\u0009"
                             "\\\"quoted\\\" back\\\\slash\""),
              std::string::npos)
        << found.out;
}

TEST(QmtitleJson, ControlCharactersAreEscapedAndALoneSurrogateBecomesAReplacement)
{
    // The title contains an unpaired high surrogate, two control characters and an unpaired low
    // surrogate.
    UnicodeWindow window(L"qm-lone \xD800 \x0001\x001F end \xDC00");
    const Outcome got = Qmtitle("get --json " + HandleNumber(window.handle()));
    EXPECT_EQ(got.exitCode, 0u) << got.err;
    EXPECT_NE(got.out.find("\"title\":\"qm-lone \xEF\xBF\xBD \\u0001\\u001f end \xEF\xBF\xBD\""), std::string::npos)
        << got.out;
    // jq counts characters: 8 for the prefix, the replacement, a space, two controls, 5 for " end
    // ", and the second replacement make 18.
    EXPECT_EQ(Jq(".title | length", got.out), "18");
}

TEST(QmtitleOutput, PipesGetUtf8OrWithAnsiCodePage936Bytes)
{
    // 标题, a backslash, U+3000, Thai ก (not in code page 936).
    UnicodeWindow window(L"qm enc \x6807\x9898 \\ \x3000\x0E01x");
    const std::string handle = HandleNumber(window.handle());
    const std::string utf8 = "qm enc \xE6\xA0\x87\xE9\xA2\x98 \\ \xE3\x80\x80\xE0\xB8\x81x";
    const std::string utf8Line = handle + "\tqm enc \xE6\xA0\x87\xE9\xA2\x98 \\\\ \xE3\x80\x80\xE0\xB8\x81x\r\n";
    // The GBK form of the same title; the Thai letter has no code in page 936 and becomes '?'.
    const std::string gbk = "qm enc \xB1\xEA\xCC\xE2 \\ \xA1\xA1?x";
    // In a listing line the backslash is doubled whichever encoding is chosen.
    const std::string gbkLine = handle + "\tqm enc \xB1\xEA\xCC\xE2 \\\\ \xA1\xA1?x\r\n";
    struct Case {
        std::string arguments;
        std::string out;
    };
    const Case cases[] = {
        {"get " + handle, utf8 + "\r\n"},
        {"--utf8 get " + handle, utf8 + "\r\n"},
        {"find \xB1\xEA\xCC\xE2", utf8Line},
        {"get " + handle + " --ANSI", gbk + "\r\n"},
        {"--ansi find \xB1\xEA\xCC\xE2", gbkLine},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome got = Qmtitle(c.arguments);
        EXPECT_EQ(got.exitCode, 0u) << got.err;
        EXPECT_EQ(got.out, c.out);
    }
    EXPECT_TRUE(HasLineOnce(Qmtitle("list").out, utf8Line));
    // Messages follow the same rule.
    EXPECT_EQ(QmtitleW(L"--ansi \x6807").err, "qmtitle: unknown command '\xB1\xEA'\r\n" + std::string(UsageHint));
    EXPECT_EQ(QmtitleW(L"\x6807").err, "qmtitle: unknown command '\xE6\xA0\x87'\r\n" + std::string(UsageHint));
}

// --- wait and watch

TEST(QmtitleWait, ReturnsOnceAWindowOfAnotherProcessAppears)
{
    // --timeout for wait is in seconds; --process limits the match to the owner's executable.
    Running wait(BuildFolder() + "\\qmtitle.exe", L"wait --timeout 20 --process window_owner qm-wait-appears");
    // The one-second pause makes sure the tool is already polling before the window exists.
    Sleep(1000);
    // The owner's title is GBK bytes; the tool must print it as UTF-8 with its handle and a tab.
    WindowOwner owner(BuildFolder() + "\\tests\\window_owner.exe", "qm-wait-appears \xB1\xEA");
    ASSERT_NE(owner.window(), nullptr);
    const Outcome got = wait.Finish(25000);
    EXPECT_EQ(got.exitCode, 0u) << got.err;
    EXPECT_EQ(got.out, HandleNumber(owner.window()) + "\tqm-wait-appears \xE6\xA0\x87\r\n");
    // Polled every 100 ms: it ends soon after the owner, far from its 20 s.
    EXPECT_LT(wait.elapsed(), 1000u + 4000u);
}

TEST(QmtitleWait, WithGoneReturnsOnceTheLastMatchingWindowCloses)
{
    WindowOwner owner(BuildFolder() + "\\tests\\window_owner.exe", "qm-wait-gone");
    ASSERT_NE(owner.window(), nullptr);
    // --interval 50 polls every 50 ms; the text is upper case yet matches the lower-case owner
    // title.
    Running wait(BuildFolder() + "\\qmtitle.exe", L"wait --gone --timeout 20 --interval 50 QM-WAIT-GONE");
    Sleep(1000);
    // After a second the window still exists, so the tool must still be waiting and have printed
    // nothing.
    EXPECT_EQ(wait.OutputSoFar(), "");
    // Ending the owner closes the last matching window, which lets wait --gone return with no
    // output.
    owner.Finish();
    const Outcome got = wait.Finish(25000);
    EXPECT_EQ(got.exitCode, 0u) << got.err;
    EXPECT_EQ(got.out, "");
    EXPECT_LT(wait.elapsed(), 1000u + 4000u);
}

TEST(QmtitleWait, EndsWithOneAtTheTimeout)
{
    UnicodeWindow present(L"qm-wait-timeout present");
    struct Case {
        const wchar_t *arguments;
    };
    const Case cases[] = {
        {L"wait --timeout 0.7 qm-wait-timeout-absent"},
        {L"wait --timeout 0.7 --gone qm-wait-timeout"},
        {L"wait --timeout 0.7 --exact qm-wait-timeout"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Utf8(c.arguments));
        Running wait(BuildFolder() + "\\qmtitle.exe", c.arguments);
        const Outcome got = wait.Finish(20000);
        // Timing out exits 1 with nothing on stdout or stderr, unlike an error.
        EXPECT_EQ(got.exitCode, 1u);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, "");
        // 650 ms allows for tick granularity below the 0.7 s timeout; the upper bound adds four
        // seconds of slack.
        EXPECT_GE(wait.elapsed(), 650u);
        EXPECT_LT(wait.elapsed(), 700u + 4000u);
    }
}

TEST(QmtitleWatch, PrintsTheTitleAndEachChangeInOrder)
{
    UnicodeWindow window(L"qm-watch 0");
    Running watch(BuildFolder() + "\\qmtitle.exe",
                  L"watch --count 3 --interval 20 --timeout 30 " + HandleW(window.handle()));
    const std::wstring changes[] = {L"qm-watch \xD55C 1", L"qm-watch\t2", L"qm-watch 3 \xD83D\xDE00"};
    for (size_t i = 0; i < 3; ++i) {
        // Waiting until the line for the previous title has arrived before the next change keeps
        // the 20 ms polling from missing one.
        ASSERT_TRUE(watch.WaitForLines(i + 1, 10000)) << watch.OutputSoFar();
        SetWindowTextW(window.handle(), changes[i].c_str());
    }
    const Outcome got = watch.Finish(20000);
    EXPECT_EQ(got.exitCode, 0u) << got.err;
    // The tab from the second change is escaped as \t; the title is printed as UTF-8.
    EXPECT_EQ(got.out, "qm-watch 0\r\nqm-watch \xED\x95\x9C 1\r\nqm-watch\\t2\r\nqm-watch 3 \xF0\x9F\x98\x80\r\n");
}

TEST(QmtitleWatch, EndsWhenTheWindowGoesAwayOrAtTheTimeout)
{
    UnicodeWindow window(L"qm-watch-gone");
    Running watch(BuildFolder() + "\\qmtitle.exe", L"watch --timeout 30 " + HandleW(window.handle()));
    ASSERT_TRUE(watch.WaitForLines(1, 10000));
    // Destroying the window while watch polls makes it end on its own, long before its 30 s
    // timeout.
    window.Close();
    const Outcome gone = watch.Finish(20000);
    // The window going away is a normal end for watch and gives exit 0.
    EXPECT_EQ(gone.exitCode, 0u) << gone.err;
    EXPECT_EQ(gone.out, "qm-watch-gone\r\n");
    EXPECT_LT(watch.elapsed(), 10000u);

    UnicodeWindow still(L"qm-watch-still");
    Running timed(BuildFolder() + "\\qmtitle.exe", L"watch --timeout 0.5 " + HandleW(still.handle()));
    // For watch, reaching the timeout is also exit 0, unlike wait's exit 1.
    const Outcome ended = timed.Finish(20000);
    EXPECT_EQ(ended.exitCode, 0u);
    EXPECT_EQ(ended.out, "qm-watch-still\r\n");
    // 450 ms allows for tick granularity below the half-second timeout.
    EXPECT_GE(timed.elapsed(), 450u);
}

// --- the command line

TEST(QmtitleArguments, AnArgumentErrorIsOneLineAndAHintWithStatusTwo)
{
    UnicodeWindow window(L"unchanged");
    const std::wstring handle = HandleW(window.handle());
    struct Case {
        std::wstring arguments;
        const char *problem;
    };
    const Case cases[] = {
        {L"", "no command given"},
        {L"--utf8", "no command given"},
        {L"frob", "unknown command 'frob'"},
        {L"gte 1", "unknown command 'gte'"},
        {L"-- --all", "unknown command '--all'"},
        {L"list --bogus", "unknown option '--bogus'"},
        {L"list --bogus=1", "unknown option '--bogus'"},
        {L"get", "HWND is missing"},
        {L"set", "HWND is missing"},
        {L"set " + handle, "TITLE is missing"},
        {L"find", "TEXT is missing"},
        {L"find --all", "TEXT is missing"},
        {L"wait --gone", "TEXT is missing"},
        {L"watch", "HWND is missing"},
        {L"find \"\"", "TEXT must not be empty"},
        {L"wait \"\"", "TEXT must not be empty"},
        {L"get --all " + handle, "--all goes with list, find and wait only"},
        {L"set " + handle + L" x --json", "--json goes with list, find, get and wait only"},
        {L"list --gone", "--gone goes with wait only"},
        {L"find --count 2 x", "--count goes with watch only"},
        {L"help --all", "--all goes with list, find and wait only"},
        {L"get " + handle + L" --open", "--open goes with help only"},
        {L"list --exact", "--exact goes with find and wait only"},
        {L"list --timeout 5", "--timeout goes with get, set, wait and watch only"},
        {L"get " + handle + L" --timeout", "--timeout needs a value"},
        {L"get --timeout 0 " + handle, "--timeout takes milliseconds from 1 to 2147483647"},
        {L"set --timeout=2147483648 " + handle + L" x", "--timeout takes milliseconds from 1 to 2147483647"},
        {L"get --timeout 1.5 " + handle, "--timeout takes milliseconds from 1 to 2147483647"},
        {L"wait --timeout x y", "--timeout takes seconds here, such as 10 or 0.5"},
        {L"wait --timeout 1.2345 y", "--timeout takes seconds here, such as 10 or 0.5"},
        {L"wait --timeout 1. y", "--timeout takes seconds here, such as 10 or 0.5"},
        {L"watch --timeout -1 " + handle, "--timeout takes seconds here, such as 10 or 0.5"},
        {L"watch --count 0 " + handle, "--count takes a number from 1 to 4294967295"},
        {L"watch --interval 0 " + handle, "--interval takes milliseconds from 1 to 2147483647"},
        {L"list --pid x", "--pid takes a process id in decimal"},
        {L"list --pid -1", "--pid takes a process id in decimal"},
        {L"list --class=", "--class takes a name"},
        {L"list --process \"\"", "--process takes a name"},
        {L"list --all=1", "--all takes no value"},
        {L"--ansi --utf8 list", "--ansi and --utf8 do not go together"},
        {L"get 1 2", "too many arguments"},
        {L"list all", "too many arguments"},
        {L"help list", "too many arguments"},
        {L"find two words", "too many arguments"},
        {L"set " + handle + L" two words", "too many arguments"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i) + ": " + Utf8(c.arguments));
        const Outcome got = QmtitleW(c.arguments);
        EXPECT_EQ(got.exitCode, 2u);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, "qmtitle: " + std::string(c.problem) + "\r\n" + UsageHint);
    }
    // No row reached a set, so the window's title must still be the one it started with.
    EXPECT_EQ(window.Title(), L"unchanged");
}

TEST(QmtitleArguments, HelpPrintsTheUsageOnStdoutEvenWithoutTheDll)
{
    // The run folder has no DLL, so help must work without loading it.
    const std::string folder = RunFolder("help_without_dll", nullptr, false);
    for (const char *arguments : {"help", "HELP", "/?", "-h", "--HELP", "--ansi help"}) {
        SCOPED_TRACE(arguments);
        const Outcome got = RunProgram(folder + "\\qmtitle.exe", arguments);
        EXPECT_EQ(got.exitCode, 0u);
        // The usage text must start at offset 0, with no other line ahead of it.
        EXPECT_EQ(got.out.find("usage: qmtitle list [--all] [--json] [FILTERS]\r\n"), 0u) << got.out;
        EXPECT_NE(got.out.find("Exit status: 0 done, 1 nothing found or timed out"), std::string::npos);
        EXPECT_EQ(got.err, "");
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
        // The buffer is inheritable so the child can use it as its stdout.
        screen_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
        // The output code page belongs to the console, so a child sharing this console sees it
        // too.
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
        // Reads 80 cells of the first row; text past column 80 is not returned.
        std::wstring row(80, L'\0');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen_, &row[0], static_cast<DWORD>(row.size()), COORD{0, 0}, &read);
        row.resize(read);
        // A console buffer fills unused cells with spaces, which are cut here.
        while (!row.empty() && row.back() == L' ')
            row.pop_back();
        return row;
    }

private:
    HANDLE screen_ = INVALID_HANDLE_VALUE;
};

TEST(QmtitleOutput, AConsoleShowsChineseTitlesWhateverItsCodePage)
{
    // TestWindow takes its title as GBK bytes, and they include an ideographic space.
    TestWindow window("qm console \xB1\xEA\xCC\xE2 \xA1\xA1x");
    const std::string handle = HandleNumber(window.handle());
    // In code page 437 the GBK bytes of the title would show as other characters.
    for (const char *option : {"", "--utf8 ", "--ansi "}) {
        SCOPED_TRACE(option);
        // A fresh console per option, so text left by one run is not in the first row for the
        // next.
        ConsoleScreen console(437);
        ASSERT_NE(console.handle(), INVALID_HANDLE_VALUE) << "no console (error " << GetLastError() << ")";
        ASSERT_EQ(GetConsoleOutputCP(), 437u);
        const Outcome got = RunProgramW(BuildFolder() + "\\qmtitle.exe",
                                        WideFromGbk(std::string(option) + "get " + handle), console.handle());
        EXPECT_EQ(got.exitCode, 0u) << got.err;
        // The same characters must appear whichever output option is given and even in code page
        // 437.
        EXPECT_EQ(console.FirstRow(), L"qm console \x6807\x9898 \x3000x");
    }
}

// What the system says about `error`, as FormatMessageA gives it, without the line break.
std::string SystemText(DWORD error)
{
    // The buffer starts empty, so a failed FormatMessageA yields an empty string, which the tests
    // below refuse with ASSERT_NE.
    char text[512] = "";
    // Language 0 lets the system choose, so the text matches what the tool gets from the same
    // call.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                  text, sizeof text, nullptr);
    // The system text ends in a line break and possibly a space, which the tool's message does not
    // repeat before its closing parenthesis.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
        --length;
    return std::string(text, length);
}

TEST(QmtitleLoading, AMissingDllExitsWithThreeAndNamesThePathTriedAndTheReason)
{
    const std::string folder = RunFolder("no_dll", nullptr, false);
    // FormatMessageA gives code page 936 bytes; they are widened and then made UTF-8 because the
    // tool writes UTF-8 to a pipe by default.
    const std::string reason = Utf8(WideFromGbk(SystemText(ERROR_MOD_NOT_FOUND)));
    ASSERT_NE(reason, "");
    const Outcome got = RunProgram(folder + "\\qmtitle.exe", "list");
    EXPECT_EQ(got.exitCode, 3u);
    EXPECT_EQ(got.out, "");
    // The message names the full path tried beside the executable, then the error number and the
    // system's reason.
    EXPECT_EQ(got.err, "qmtitle: cannot load " + folder + "\\Quillmar.dll (error 126: " + reason + ")\r\n");
}

TEST(QmtitleLoading, ADllWithoutTheExportsExitsWithThreeAndNamesTheFunction)
{
    // Any loadable module that lacks the exports stands in for a wrong Quillmar.dll.
    const std::string folder = RunFolder("wrong_dll", nullptr, false);
    // An executable loads as a module but exports none of the functions the tool needs.
    ASSERT_TRUE(CopyFileA((BuildFolder() + "\\tests\\window_owner.exe").c_str(),
                          (folder + "\\Quillmar.dll").c_str(), FALSE));
    const std::string reason = Utf8(WideFromGbk(SystemText(ERROR_PROC_NOT_FOUND)));
    ASSERT_NE(reason, "");
    // For get, the missing export named is the first one the tool looks up: QM_GetWindowTextW.
    const Outcome got = RunProgram(folder + "\\qmtitle.exe", "get 1");
    EXPECT_EQ(got.exitCode, 3u);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "qmtitle: " + folder + "\\Quillmar.dll has no function QM_GetWindowTextW (error 127: " +
                           reason + ")\r\n");
}

TEST(QmtitleLoading, ADllOfTheOtherMachineIsNamedAsSuchWithItsPackage)
{
#ifndef QUILLMAR_PEER_DLL
    // Without the path of the other architecture's DLL, the test fails rather than silently
    // passing.
    FAIL() << "this build does not know the other machine's build";
#else
    const std::string folder = RunFolder("other_machine", nullptr, false);
    const std::string dll = folder + "\\Quillmar.dll";
    ASSERT_TRUE(CopyFileA(QUILLMAR_PEER_DLL, dll.c_str(), FALSE)) << QUILLMAR_PEER_DLL;
    // The system's text for error 193 names the file with an insert, filled in here.
    const DWORD_PTR inserts[] = {reinterpret_cast<DWORD_PTR>(dll.c_str())};
    char text[1024] = "";
    // FORMAT_MESSAGE_ARGUMENT_ARRAY makes FormatMessageA read the inserts as an array of DWORD_PTR
    // rather than a va_list.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr, 193, 0, text,
                                  sizeof text, reinterpret_cast<va_list *>(const_cast<DWORD_PTR *>(inserts)));
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
        --length;
    const std::string reason = std::string(text, length);
    // Proves the insert was used, so the expected text below holds the path and not a bare %1.
    ASSERT_NE(reason.find(dll), std::string::npos) << reason;
    // The tool and this test are taken to be built for the same architecture; a 64-bit build
    // expects the peer DLL to be 32-bit, and a 32-bit build the reverse.
    const bool wide = sizeof(void *) == 8;
    const Outcome got = RunProgram(folder + "\\qmtitle.exe", "list");
    EXPECT_EQ(got.exitCode, 3u);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "qmtitle: cannot load " + dll + ": it is the " + (wide ? "32-bit (x86)" : "64-bit (x64)") +
                           " DLL and this qmtitle.exe is " + (wide ? "64-bit (x64)" : "32-bit (x86)") +
                           "; qmtitle.exe and Quillmar.dll must come from one package, the " +
                           (wide ? "win64" : "win32") + " package for this qmtitle.exe (error 193: " +
                           Utf8(WideFromGbk(reason)) + ")\r\n");
    // The tool must fill the insert too, so no raw %1 may reach stderr.
    EXPECT_EQ(got.err.find("%1"), std::string::npos);
#endif
}

TEST(QmtitleHelp, ReportsTheShellValueWhenThePageIsMissing)
{
    // The run folder gets the real DLL from the build folder but no help page.
    const std::string folder = RunFolder("no_page", "Quillmar.dll", false);
    const Outcome got = RunProgram(folder + "\\qmtitle.exe", "help --open");
    EXPECT_EQ(got.exitCode, 1u);
    // A shell value of 2 is reported on stdout with its meaning and gives exit 1, with the path on
    // stderr.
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
        // The test DLL's OpenHelp returns the value this variable holds.
        ScopedVariable value("QMTITLE_TEST_SHELL_VALUE", std::to_string(c.value));
        // Command and option are matched regardless of case.
        const Outcome got = RunProgram(folder + "\\qmtitle.exe", "HELP --Open");
        // Values above 32 mean the shell succeeded; every value from 0 to 32 is a failure, named
        // where the tool knows it.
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
        // A size of 0 means no version resource, which leaves data empty.
        data.resize(GetFileVersionInfoSizeA(path.c_str(), &ignored));
        // A failed read clears data, so the test's check for empty covers both failures.
        if (!data.empty() && !GetFileVersionInfoA(path.c_str(), 0, static_cast<DWORD>(data.size()), data.data()))
            data.clear();
    }

    // The value under `path`, or null.
    const void *Query(const char *path)
    {
        void *value = nullptr;
        UINT length = 0;
        // The pointer points into data, so it is valid only while this object lives.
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
    // The translation pair is a language and a code page; 0x0409 with 1200, which is 0x04B0, form
    // 040904B0, the block queried below.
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
        // Each string is looked up in the 040904B0 block and compared as ANSI text.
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
        // With an existing .html association the recorder changes nothing, and the test checks
        // this and stops.
        preexisting_ = RegOpenKeyExA(HKEY_CLASSES_ROOT, ".html", 0, KEY_READ, &existing) == ERROR_SUCCESS;
        if (preexisting_) {
            RegCloseKey(existing);
            return;
        }
        DeleteFileA(record_.c_str());
        // cmd writes the argument the shell passes as %1 into the record file, followed by CR LF.
        const std::string command = "C:\\windows\\system32\\cmd.exe /c echo %1>\"" + record_ + "\"";
        // RegSetValueA sets the default value of the key, linking .html to the test's own type and
        // giving that type an open command.
        RegSetValueA(HKEY_CLASSES_ROOT, ".html", REG_SZ, ProgId, 0);
        RegSetValueA(HKEY_CLASSES_ROOT, (std::string(ProgId) + "\\shell\\open\\command").c_str(), REG_SZ,
                     command.c_str(), 0);
    }
    ~PageOpenRecorder()
    {
        if (preexisting_)
            return;
        // Removes only the keys this object created, and only when it created them.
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
        // Polls 100 times at 100 ms, ten seconds in all, until the file ends in a line feed, so a
        // half-written line is not taken.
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
    // The registry is changed only in a prefix without an .html association; elsewhere the test
    // stops here.
    ASSERT_FALSE(recorder.preexisting()) << "this Wine prefix already has an .html association";
    // The test's own current directory, the build folder, has no help page.
    const Outcome got = RunProgram(folder + "\\qmtitle.exe", "help --open");
    EXPECT_EQ(got.exitCode, 0u) << got.out << got.err;
    long value = 0;
    char meaning[16] = "";
    // %15[^\r] reads the meaning up to CR and at most 15 characters, matching the 16-byte buffer.
    ASSERT_EQ(sscanf(got.out.c_str(), "OpenHelp returned %ld: %15[^\r]", &value, meaning), 2) << got.out;
    EXPECT_GT(value, 32);
    EXPECT_STREQ(meaning, "opened");
    EXPECT_EQ(got.err, "");
    // The recorded path is the page beside the copied executable, not in the test's current
    // directory.
    EXPECT_EQ(recorder.Recorded(), folder + "\\help\\index.html\r\n");
}

}  // namespace
