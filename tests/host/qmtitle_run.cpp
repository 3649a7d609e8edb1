// Running qmtitle.exe from qmtitle's tests, and the checks on its lines.
#include "host/qmtitle_run.h"
#include <algorithm>
#include <cstdio>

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

// Wine's 64-bit loader, as installed here without its preloader, sits at 0x7d000000 and
// the system puts its heap up to 1 GiB above it: about once in two thousand starts the
// heap covers 0x7ffe0000, where Wine then maps the shared user data, and the new process
// dies before it runs ("failed to map the shared user data: c0000018" on Wine's stderr),
// which CreateProcessW reports as ERROR_INTERNAL_ERROR. That error alone is tried again;
// a program that cannot start fails every try.
static const int StartTries = 3;

Running::Running(const std::string &program, const std::wstring &arguments, HANDLE console)
    : program_(program), started_(GetTickCount())
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = console ? console : out_.write;
    startup.hStdError = err_.write;
    for (int attempt = 1;; ++attempt) {
        std::wstring commandLine = L"\"" + WideFromGbk(program) + L"\" " + arguments;
        started_ = GetTickCount();
        if (CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                           &process_))
            break;
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == StartTries) {
            ADD_FAILURE() << "cannot start " << program << " (error " << error << ", try " << attempt << ")";
            break;
        }
        printf("%s did not start (error %lu, Wine's loader): starting it again\n", program.c_str(),
               static_cast<unsigned long>(error));
    }
    out_.Start();
    err_.Start();
}

Outcome RunProgramW(const std::string &program, const std::wstring &arguments, HANDLE console)
{
    return Running(program, arguments, console).Finish();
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

// UTF-8 of UTF-16 text, as the platform converts it.
std::string Utf8(const std::wstring &text)
{
    std::string bytes(text.size() * 4, '\0');
    bytes.resize(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0],
                                     static_cast<int>(bytes.size()), nullptr, nullptr));
    return bytes;
}

std::wstring WideText(const std::string &ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

// The handle as qmtitle prints it, in UTF-16 for a command line.
std::wstring HandleW(HWND window)
{
    return WideText(HandleNumber(window));
}

// Whether `line` (handle, tab, title, LF) is one of the lines of `listing`, and only once.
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

const char UsageHint[] = "run 'qmtitle help' for usage\n";

std::string Jq(const std::string &program, const std::string &input)
{
    // The build folder is on Z:, the root of the host's file system.
    const std::string folder = BuildFolder() + "\\tests\\qmtitle_runs\\jq";
    CreateDirectoryA((BuildFolder() + "\\tests\\qmtitle_runs").c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    if (folder.compare(0, 3, "Z:\\") != 0) {
        ADD_FAILURE() << "the build folder " << folder << " is not on Z:";
        return "";
    }
    std::string unixFolder = folder.substr(2);
    std::replace(unixFolder.begin(), unixFolder.end(), '\\', '/');
    const auto write = [&](const char *name, const std::string &bytes) {
        HANDLE file = CreateFileA((folder + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                  nullptr);
        DWORD wrote = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
        CloseHandle(file);
    };
    DeleteFileA((folder + "\\status").c_str());
    write("input.json", input);
    write("program.jq", program);
    // Wine neither waits for a host process nor hands it our pipes: the script leaves
    // its output and then its status in files.
    write("run.sh", "cd '" + unixFolder + "' && jq -j -f program.jq input.json > output 2>&1; echo $? > status.new"
                    " && mv status.new status\n");
    std::wstring command = L"sh " + std::wstring(unixFolder.begin(), unixFolder.end()) + L"/run.sh";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(L"Z:\\bin\\sh", &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        ADD_FAILURE() << "cannot start sh for jq (error " << GetLastError() << ")";
        return "";
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int i = 0; i < 200 && ReadFileBytes(folder + "\\status").empty(); ++i)
        Sleep(50);
    const std::string status = ReadFileBytes(folder + "\\status");
    const std::string output = ReadFileBytes(folder + "\\output");
    if (status != "0\n") {
        ADD_FAILURE() << "jq ended with '" << status << "': " << output << "\ninput:\n" << input;
        return "";
    }
    return output;
}
