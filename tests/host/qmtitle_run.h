// Running qmtitle.exe from qmtitle's tests: its outcome, the programs and folders it
// runs from, windows whose titles any text survives, and the checks on its lines.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <string>

struct Outcome {
    DWORD exitCode;
    std::string out;
    std::string err;
};

std::string BuildFolder();

std::string ReadFileBytes(const std::string &path);

std::wstring WideFromGbk(const std::string &gbk);

// Waits for a process while serving this thread's windows: a title set on one of our
// windows from another process arrives here as WM_SETTEXT.
bool WaitServing(HANDLE process, DWORD milliseconds);

// The read end of a pipe and a thread that drains it into `bytes` until the writer closes.
struct PipeReader {
    HANDLE read = nullptr;
    HANDLE write = nullptr;   // inheritable, for the child
    HANDLE thread = nullptr;
    CRITICAL_SECTION lock;
    std::string bytes;

    PipeReader()
    {
        InitializeCriticalSection(&lock);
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
        WaitForSingleObject(thread, 10000);
        return Snapshot();
    }
    ~PipeReader()
    {
        if (write)
            CloseHandle(write);
        if (thread) {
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
    Running(const std::string &program, const std::wstring &arguments, HANDLE console = nullptr);
    ~Running()
    {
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
        Outcome outcome = {~0u, "", ""};
        if (process_.hProcess) {
            if (!WaitServing(process_.hProcess, milliseconds)) {
                ADD_FAILURE() << program_ << " did not finish";
                TerminateProcess(process_.hProcess, 99);
                WaitForSingleObject(process_.hProcess, 5000);
            }
            GetExitCodeProcess(process_.hProcess, &outcome.exitCode);
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
            process_ = {};
        }
        elapsed_ = GetTickCount() - started_;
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
    PROCESS_INFORMATION process_ = {};
};

Outcome RunProgramW(const std::string &program, const std::wstring &arguments, HANDLE console = nullptr);

// The same with a GBK command-line tail, as a host in code page 936 passes it.
Outcome RunProgram(const std::string &program, const std::string &arguments);

Outcome Qmtitle(const std::string &arguments);

Outcome QmtitleW(const std::wstring &arguments);

// The handle as qmtitle prints it: the low 32 bits in unsigned decimal.
std::string HandleNumber(HWND window);

// A folder of the build tree that holds a copy of qmtitle.exe, `dll` (a path in the build
// folder, or none) as Quillmar.dll, and the help page when asked.
std::string RunFolder(const char *name, const char *dll, bool withHelpPage);

// UTF-8 of UTF-16 text, as the platform converts it.
std::string Utf8(const std::wstring &text);

std::wstring WideText(const std::string &ascii);

// A top-level window of this thread whose title is stored as UTF-16, so that any title
// survives (a window of an ANSI class takes its title through code page 936).
class UnicodeWindow {
public:
    explicit UnicodeWindow(const std::wstring &title, bool visible = true)
    {
        static const ATOM atom = [] {
            WNDCLASSW windowClass = {};
            windowClass.lpfnWndProc = DefWindowProcW;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"QmtitleTestWide";
            return RegisterClassW(&windowClass);
        }();
        (void)atom;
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
        std::wstring title(4096, L'\0');
        title.resize(GetWindowTextW(window_, &title[0], static_cast<int>(title.size())));
        return title;
    }
    // Destroys the window now.
    void Close()
    {
        DestroyWindow(window_);
        window_ = nullptr;
    }

private:
    HWND window_ = nullptr;
};

// The handle as qmtitle prints it, in UTF-16 for a command line.
std::wstring HandleW(HWND window);

// Whether `line` (handle, tab, title, LF) is one of the lines of `listing`, and only once.
::testing::AssertionResult HasLineOnce(const std::string &listing, const std::string &line);

bool HasWindow(const std::string &listing, HWND window);

// Runs jq (a program of the Linux host, which Wine starts like any other) with the
// filter `program` over `input`; what it printed, or an empty string with a failure.
std::string Jq(const std::string &program, const std::string &input);

extern const char UsageHint[];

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
