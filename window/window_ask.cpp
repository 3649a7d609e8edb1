// Asking a window with a deadline.
#include "window/window_ask.h"
#include "include/quillmar.h"

static constexpr unsigned int DefaultTimeoutMs = 1000;
// The longest wait one send is given: the platform reads a larger timeout as
// negative, and 0xFFFFFFFF as no limit at all.
static constexpr ULONGLONG LongestSendMs = 0x7FFFFFFF;

WindowHome FindWindowHome(HWND window)
{
    // The owner's thread is known exactly for a window that exists, so this
    // one question also answers IsWindow.
    DWORD process = 0;
    const DWORD thread = window ? GetWindowThreadProcessId(window, &process) : 0;
    if (!thread)
        return WindowHome::NoWindow;
    if (thread == GetCurrentThreadId())
        return WindowHome::CallingThread;
    if (process != GetCurrentProcessId())
        return WindowHome::OtherProcess;
    return WindowHome::OtherThreadOfThisProcess;
}

ULONGLONG DeadlineAfter(unsigned int timeoutMs)
{
    // A zero timeout never reaches the platform: some systems wait for the
    // whole hang when given one.
    return GetTickCount64() + (timeoutMs ? timeoutMs : DefaultTimeoutMs);
}

int SendBeforeDeadline(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                       ULONGLONG deadline, LRESULT *answer)
{
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline)
        return QM_ERROR_TIMEOUT;
    const ULONGLONG left = deadline - now;
    DWORD_PTR result = 0;
    SetLastError(ERROR_SUCCESS);
    if (SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                            static_cast<UINT>(left < LongestSendMs ? left : LongestSendMs), &result)) {
        *answer = static_cast<LRESULT>(result);
        return 0;
    }
    const DWORD error = GetLastError();
    if (!IsWindow(window))
        return QM_ERROR_NO_WINDOW;
    if (error == ERROR_ACCESS_DENIED)
        return QM_ERROR_ACCESS_DENIED;
    // A send given up on a hung window sets no error on some systems.
    if (error == ERROR_TIMEOUT || error == ERROR_SUCCESS)
        return QM_ERROR_TIMEOUT;
    return QM_ERROR_FAILED;
}

void *TryAllocate(SIZE_T bytes)
{
    return HeapAlloc(GetProcessHeap(), 0, bytes);
}

void Release(void *block)
{
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}
