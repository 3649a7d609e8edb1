// A child process whose standard input and output are pipes of ours.
#pragma once
#include <windows.h>
#include <string>

class PipedProcess {
public:
    // Starts `command` (a whole command line); running() tells whether it did.
    explicit PipedProcess(const std::wstring &command);
    // Closes its stdin, gives it 10 s to end, and ends it otherwise.
    ~PipedProcess();
    PipedProcess(const PipedProcess &) = delete;
    PipedProcess &operator=(const PipedProcess &) = delete;

    bool running() const { return process_ != nullptr; }
    void WriteLine(const std::string &line);
    // One line of its stdout without the line end; "" at its end.
    std::string ReadLine();
    // Closes its stdin; it sees end of file.
    void CloseInput();
    // Waits up to 10 s for it to end.
    void Wait();

private:
    HANDLE process_ = nullptr;
    HANDLE input_ = nullptr;    // our end of its standard input
    HANDLE output_ = nullptr;   // our end of its standard output
};

// `text` in the ANSI code page as UTF-16, for command lines.
std::wstring Widened(const std::string &text, UINT codePage = CP_ACP);
