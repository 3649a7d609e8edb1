// Runs window_owner.exe: a second process that owns a window with a given title.
#pragma once
#include <windows.h>
#include <string>
#include "support/piped_process.h"

class WindowOwner {
public:
    // Starts `program` with the title and a lifetime in milliseconds, and reads
    // back the handle of its window (null when it did not start).
    WindowOwner(const std::string &program, const std::string &title, DWORD lifetime = 60000);
    // The same with a Unicode title and the owner's options ("--utf8 --sleep 3000").
    WindowOwner(const std::string &program, const std::wstring &title, const std::string &options,
                DWORD lifetime = 60000);
    WindowOwner(const WindowOwner &) = delete;
    WindowOwner &operator=(const WindowOwner &) = delete;

    HWND window() const { return window_; }
    std::string HandleText() const;
    DWORD GuiThread() const { return GetWindowThreadProcessId(window_, nullptr); }

    // Closes the owner's stdin; it prints its window's last title and exits.
    std::string Finish();

private:
    PipedProcess process_;
    HWND window_ = nullptr;
    bool finished_ = false;
};
