// Test helpers: a window served by a thread of its own, and a call made on a thread
// of its own, so that a test can see whether it is waiting.
#pragma once
#include <windows.h>
#include <functional>
#include <string>
#include "support/test_window.h"

// A window on a thread of its own that serves its messages until told to stop.
class WindowOnAnotherThread {
public:
    explicit WindowOnAnotherThread(const char *title) : title_(title)
    {
        ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, Run, this, 0, &threadId_);
        WaitForSingleObject(ready_, 10000);
    }
    ~WindowOnAnotherThread()
    {
        PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
        WaitForSingleObject(thread_, 10000);
        CloseHandle(thread_);
        CloseHandle(ready_);
    }
    WindowOnAnotherThread(const WindowOnAnotherThread &) = delete;
    WindowOnAnotherThread &operator=(const WindowOnAnotherThread &) = delete;

    HWND handle() const { return window_->handle(); }
    std::string HandleText() const { return window_->HandleText(); }

private:
    static DWORD WINAPI Run(void *self)
    {
        auto *owner = static_cast<WindowOnAnotherThread *>(self);
        TestWindow window(owner->title_);
        owner->window_ = &window;
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
        SetEvent(owner->ready_);
        while (GetMessageA(&message, nullptr, 0, 0) > 0)
            DispatchMessageA(&message);
        return 0;
    }

    const char *title_;
    TestWindow *window_ = nullptr;
    HANDLE ready_ = nullptr;
    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
};

// Runs a call on a thread of its own, so that the test can see whether it is waiting.
class CallOnThread {
public:
    template <typename F>
    explicit CallOnThread(F call) : call_(call)
    {
        thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    ~CallOnThread()
    {
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
    CallOnThread(const CallOnThread &) = delete;
    CallOnThread &operator=(const CallOnThread &) = delete;

    bool FinishesWithin(DWORD milliseconds) { return WaitForSingleObject(thread_, milliseconds) == WAIT_OBJECT_0; }

private:
    static DWORD WINAPI Run(void *self)
    {
        static_cast<CallOnThread *>(self)->call_();
        return 0;
    }

    std::function<void()> call_;
    HANDLE thread_;
};
