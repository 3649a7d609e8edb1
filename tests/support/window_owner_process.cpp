/*
 * Starts window_owner.exe with a quoted title and the lifetime as its timeout, and takes the first
 * line it writes as its window's handle. Finish closes the owner's stdin, reads the title line it
 * then writes and waits for it to exit; later calls return an empty string.
 */
#include "support/window_owner_process.h"
#include <stdlib.h>

static HWND HandleFromLine(const std::string &line)
{
    // An empty line, as at the end of the output, parses to 0 and so gives a null handle.
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(line.c_str(), nullptr, 10)));
}

WindowOwner::WindowOwner(const std::string &program, const std::string &title, DWORD lifetime)
    : process_(L"\"" + Widened(program) + L"\" \"" + Widened(title) + L"\" " + std::to_wstring(lifetime))
{
    if (process_.running())
        window_ = HandleFromLine(process_.ReadLine());
}

WindowOwner::WindowOwner(const std::string &program, const std::wstring &title, const std::string &options,
                         DWORD lifetime)
    : process_(L"\"" + Widened(program) + L"\" " + Widened(options) + L" \"" + title + L"\" " +
               std::to_wstring(lifetime))
{
    if (process_.running())
        window_ = HandleFromLine(process_.ReadLine());
}

std::string WindowOwner::HandleText() const
{
    return std::to_string(reinterpret_cast<UINT_PTR>(window_));
}

std::string WindowOwner::Finish()
{
    if (finished_)
        return "";
    finished_ = true;
    process_.CloseInput();
    std::string title = process_.ReadLine();
    process_.Wait();
    return title;
}
