// Asking a window for its title or giving it one, without ever waiting longer
// than the caller allowed: the core shared by the Unicode title exports.
#pragma once
#include <windows.h>

// Whose thread a window lives on, which decides how it may be asked; NoWindow
// for null and for a handle that names no window (any more).
enum class WindowHome { NoWindow, CallingThread, OtherProcess, OtherThreadOfThisProcess };
WindowHome FindWindowHome(HWND window);

// The moment a call's time runs out; timeoutMs 0 selects the default of 1000 ms.
ULONGLONG DeadlineAfter(unsigned int timeoutMs);

// Sends `message` with what is left until `deadline`, giving up at once on a
// window the platform counts as hung. Returns 0 with the answer in *answer,
// or a QM_ERROR_ code. After QM_ERROR_TIMEOUT the window may still handle the
// message later: memory that lParam points to must then outlive the call.
int SendBeforeDeadline(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                       ULONGLONG deadline, LRESULT *answer);

// Blocks of the process heap that may fail: the Unicode exports report that
// as a status instead of stopping the process.
void *TryAllocate(SIZE_T bytes);
void Release(void *block);
