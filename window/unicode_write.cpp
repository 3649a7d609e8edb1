// Setting a window's title from UTF-16 or UTF-8 text, within a deadline.
#include <string.h>
#include <wchar.h>
#include "window/window_ask.h"
#include "include/quillmar.h"

namespace {

int SendTitle(HWND window, const wchar_t *title, ULONGLONG deadline)
{
    LRESULT taken = FALSE;
    const int status = SendBeforeDeadline(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title),
                                          deadline, &taken);
    if (status)
        return status;
    return taken ? 0 : QM_ERROR_FAILED;
}

int SetTitle(HWND window, const wchar_t *title, unsigned int timeoutMs)
{
    switch (FindWindowHome(window)) {
    case WindowHome::NoWindow:
        return QM_ERROR_NO_WINDOW;
    case WindowHome::CallingThread:
        SetLastError(ERROR_SUCCESS);
        if (SetWindowTextW(window, title))
            return 0;
        if (!IsWindow(window))
            return QM_ERROR_NO_WINDOW;
        return GetLastError() == ERROR_ACCESS_DENIED ? QM_ERROR_ACCESS_DENIED : QM_ERROR_FAILED;
    case WindowHome::OtherProcess:
        // The platform copies the text across to the other process.
        return SendTitle(window, title, DeadlineAfter(timeoutMs));
    case WindowHome::OtherThreadOfThisProcess:
        break;
    }
    // The window's thread reads the text where it lies: give it a copy of our
    // own, left behind if the thread does not answer in time, because it may
    // still read it when it wakes, long after the caller's text is gone.
    const size_t bytes = (wcslen(title) + 1) * sizeof(wchar_t);
    auto *copy = static_cast<wchar_t *>(TryAllocate(bytes));
    if (!copy)
        return QM_ERROR_FAILED;
    memcpy(copy, title, bytes);
    const int status = SendTitle(window, copy, DeadlineAfter(timeoutMs));
    if (status != QM_ERROR_TIMEOUT)
        Release(copy);
    return status;
}

}   // namespace

extern "C" int WINAPI QM_SetWindowTextW(HWND window, const wchar_t *title, unsigned int timeoutMs)
{
    if (!title)
        return QM_ERROR_INVALID_ARGUMENT;
    return SetTitle(window, title, timeoutMs);
}

extern "C" int WINAPI QM_SetWindowTextUtf8(HWND window, const char *title, unsigned int timeoutMs)
{
    if (!title)
        return QM_ERROR_INVALID_ARGUMENT;
    wchar_t room[256];
    wchar_t *wide = room;
    wchar_t *block = nullptr;
    if (!MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, title, -1, room, 256)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return QM_ERROR_INVALID_UTF8;
        const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, title, -1, nullptr, 0);
        if (!units)
            return QM_ERROR_INVALID_UTF8;
        block = static_cast<wchar_t *>(TryAllocate(units * sizeof(wchar_t)));
        if (!block)
            return QM_ERROR_FAILED;
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, title, -1, block, units);
        wide = block;
    }
    const int status = SetTitle(window, wide, timeoutMs);
    Release(block);
    return status;
}
