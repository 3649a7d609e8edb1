#include "support/window_owner_process.h"
#include <stdlib.h>

static std::wstring Widened(const std::string &text, UINT codePage)
{
    std::wstring wide(text.size() + 1, L'\0');
    wide.resize(MultiByteToWideChar(codePage, 0, text.c_str(), -1, &wide[0], static_cast<int>(wide.size())) - 1);
    return wide;
}

WindowOwner::WindowOwner(const std::string &program, const std::string &title, DWORD lifetime)
{
    Start(L"\"" + Widened(program, CP_ACP) + L"\" \"" + Widened(title, CP_ACP) + L"\" " +
          std::to_wstring(lifetime));
}

WindowOwner::WindowOwner(const std::string &program, const std::wstring &title, const std::string &options,
                         DWORD lifetime)
{
    Start(L"\"" + Widened(program, CP_ACP) + L"\" " + Widened(options, CP_ACP) + L" \"" + title + L"\" " +
          std::to_wstring(lifetime));
}

void WindowOwner::Start(const std::wstring &command)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE childInput = nullptr, childOutput = nullptr;
    if (!CreatePipe(&childInput, &input_, &inherit, 0) || !CreatePipe(&output_, &childOutput, &inherit, 0))
        return;
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring line = command;
    PROCESS_INFORMATION info = {};
    if (CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
        process_ = info.hProcess;
        CloseHandle(info.hThread);
    }
    CloseHandle(childInput);
    CloseHandle(childOutput);
    if (process_)
        window_ = reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(ReadLine().c_str(), nullptr, 10)));
}

WindowOwner::~WindowOwner()
{
    Finish();
    if (process_) {
        if (WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0)
            TerminateProcess(process_, 1);
        CloseHandle(process_);
    }
    if (output_)
        CloseHandle(output_);
}

std::string WindowOwner::HandleText() const
{
    return std::to_string(reinterpret_cast<UINT_PTR>(window_));
}

std::string WindowOwner::Finish()
{
    if (!input_)
        return "";
    CloseHandle(input_);
    input_ = nullptr;
    std::string title = ReadLine();
    if (process_)
        WaitForSingleObject(process_, 10000);
    return title;
}

std::string WindowOwner::ReadLine()
{
    std::string line;
    char c;
    DWORD got = 0;
    while (ReadFile(output_, &c, 1, &got, nullptr) && got == 1 && c != '\n')
        line += c;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}
