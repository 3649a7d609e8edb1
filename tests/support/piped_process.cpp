/*
 * Runs a child process with its standard input and output on anonymous pipes, and writes and reads
 * them a line at a time; its standard error is ours. The destructor closes stdin before waiting,
 * so a child that reads to end of file can end by itself.
 */
#include "support/piped_process.h"

std::wstring Widened(const std::string &text, UINT codePage)
{
    std::wstring wide(text.size() + 1, L'\0');
    // The count MultiByteToWideChar returns includes the terminator, hence the -1.
    wide.resize(MultiByteToWideChar(codePage, 0, text.c_str(), -1, &wide[0], static_cast<int>(wide.size())) - 1);
    return wide;
}

PipedProcess::PipedProcess(const std::wstring &command)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE childInput = nullptr, childOutput = nullptr;
    if (!CreatePipe(&childInput, &input_, &inherit, 0) || !CreatePipe(&output_, &childOutput, &inherit, 0))
        return;
    // Our ends must not be inherited, or the child would hold the write end of its own stdin and
    // never see end of file.
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // Wine's 64-bit loader loses about one start in two thousand, before the
    // program runs, and CreateProcessW reports ERROR_INTERNAL_ERROR: that error
    // alone is tried again.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        std::wstring line = command;
        PROCESS_INFORMATION info = {};
        if (CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
            process_ = info.hProcess;
            CloseHandle(info.hThread);
            break;
        }
        if (GetLastError() != ERROR_INTERNAL_ERROR)
            break;
    }
    // Once the child's ends are closed here, ReadLine sees end of file as soon as the child exits.
    CloseHandle(childInput);
    CloseHandle(childOutput);
}

PipedProcess::~PipedProcess()
{
    CloseInput();
    if (process_) {
        // A child still running after 10 s is ended with exit code 1.
        if (WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0)
            TerminateProcess(process_, 1);
        CloseHandle(process_);
    }
    if (output_)
        CloseHandle(output_);
}

void PipedProcess::WriteLine(const std::string &line)
{
    const std::string whole = line + "\n";
    DWORD written = 0;
    if (input_)
        WriteFile(input_, whole.data(), static_cast<DWORD>(whole.size()), &written, nullptr);
}

std::string PipedProcess::ReadLine()
{
    std::string line;
    char c;
    DWORD got = 0;
    // One byte per read, so nothing after the newline is taken from the pipe.
    while (output_ && ReadFile(output_, &c, 1, &got, nullptr) && got == 1 && c != '\n')
        line += c;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

void PipedProcess::CloseInput()
{
    if (input_)
        CloseHandle(input_);
    input_ = nullptr;
}

void PipedProcess::Wait()
{
    if (process_)
        WaitForSingleObject(process_, 10000);
}
