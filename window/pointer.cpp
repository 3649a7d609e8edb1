// The window at a point of the screen, and the window a person clicks on.
#include "window/window_ask.h"
#include "include/quillmar.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;   // this module, as the linker places it

namespace {

// The window the platform's hit test finds at `point`: the innermost control
// there, or with `inner` false the top-level window that holds it.
HWND WindowAt(POINT point, bool inner)
{
    const HWND window = WindowFromPoint(point);
    if (!window || inner)
        return window;
    const HWND top = GetAncestor(window, GA_ROOT);
    return top ? top : window;
}

// One pick, served by a thread of its own that holds the low-level hooks and
// pumps their calls. The hooks learn which pick they serve from the list of
// picks running now, by the thread they run on.
struct Pick {
    DWORD thread;
    ULONGLONG deadline;
    HANDLE cancel;
    bool inner;
    enum { Waiting, Pressed, Released, Escaped } state;
    POINT point;
    int status;
    HWND picked;
    Pick *next;
};

// The picks running now; an entry lives on its caller's stack for the call.
SRWLOCK picksLock = SRWLOCK_INIT;
Pick *picks = nullptr;

Pick *PickOfThisThread()
{
    const DWORD thread = GetCurrentThreadId();
    AcquireSRWLockShared(&picksLock);
    Pick *pick = picks;
    while (pick && pick->thread != thread)
        pick = pick->next;
    ReleaseSRWLockShared(&picksLock);
    return pick;
}

void Enlist(Pick &pick)
{
    AcquireSRWLockExclusive(&picksLock);
    pick.next = picks;
    picks = &pick;
    ReleaseSRWLockExclusive(&picksLock);
}

void Unlist(Pick &pick)
{
    AcquireSRWLockExclusive(&picksLock);
    Pick **link = &picks;
    while (*link != &pick)
        link = &(*link)->next;
    *link = pick.next;
    ReleaseSRWLockExclusive(&picksLock);
}

// The left button's press picks; it and its release are swallowed, so that the
// click does not press what it lands on.
LRESULT CALLBACK WatchMouse(int code, WPARAM message, LPARAM details)
{
    Pick *pick = code == HC_ACTION ? PickOfThisThread() : nullptr;
    if (pick) {
        if (message == WM_LBUTTONDOWN && pick->state == Pick::Waiting) {
            pick->point = reinterpret_cast<const MSLLHOOKSTRUCT *>(details)->pt;
            pick->state = Pick::Pressed;
            return 1;
        }
        if (message == WM_LBUTTONUP && pick->state == Pick::Pressed) {
            pick->state = Pick::Released;
            return 1;
        }
    }
    return CallNextHookEx(nullptr, code, message, details);
}

LRESULT CALLBACK WatchKeys(int code, WPARAM message, LPARAM details)
{
    Pick *pick = code == HC_ACTION ? PickOfThisThread() : nullptr;
    if (pick && pick->state == Pick::Waiting && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) &&
        reinterpret_cast<const KBDLLHOOKSTRUCT *>(details)->vkCode == VK_ESCAPE) {
        pick->state = Pick::Escaped;
        return 1;
    }
    return CallNextHookEx(nullptr, code, message, details);
}

// How long a press waits for its release, to swallow that as well: up to the
// deadline, but at least a moment and never long.
constexpr ULONGLONG LeastReleaseWaitMs = 250;
constexpr ULONGLONG MostReleaseWaitMs = 2000;

ULONGLONG ReleaseDeadline(ULONGLONG pressedAt, ULONGLONG deadline)
{
    const ULONGLONG least = pressedAt + LeastReleaseWaitMs;
    const ULONGLONG most = pressedAt + MostReleaseWaitMs;
    const ULONGLONG end = deadline > least ? deadline : least;
    return end < most ? end : most;
}

// Pumps the hooks' calls until the pick has an answer: the press and its
// release, Esc, the cancel event or the deadline.
void Serve(Pick &pick)
{
    ULONGLONG releaseBy = 0;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        const ULONGLONG now = GetTickCount64();
        if (pick.state == Pick::Escaped) {
            pick.status = QM_ERROR_CANCELLED;
            return;
        }
        if (pick.state == Pick::Pressed && !releaseBy)
            releaseBy = ReleaseDeadline(now, pick.deadline);
        if (pick.state == Pick::Released || (releaseBy && now >= releaseBy)) {
            pick.picked = WindowAt(pick.point, pick.inner);
            pick.status = pick.picked ? 0 : QM_ERROR_NO_WINDOW;
            return;
        }
        const ULONGLONG end = releaseBy ? releaseBy : pick.deadline;
        if (now >= end) {
            pick.status = QM_ERROR_TIMEOUT;
            return;
        }
        const ULONGLONG left = end - now;
        const DWORD wait = static_cast<DWORD>(left < 0x7FFFFFFF ? left : 0x7FFFFFFF);
        const DWORD count = pick.cancel ? 1 : 0;
        const DWORD woke = MsgWaitForMultipleObjects(count, &pick.cancel, FALSE, wait, QS_ALLINPUT);
        if (count && woke == WAIT_OBJECT_0) {
            pick.status = QM_ERROR_CANCELLED;
            return;
        }
        if (woke == WAIT_FAILED) {
            pick.status = QM_ERROR_INVALID_ARGUMENT;
            return;
        }
    }
}

DWORD WINAPI RunPick(void *context)
{
    Pick &pick = *static_cast<Pick *>(context);
    pick.thread = GetCurrentThreadId();
    Enlist(pick);
    const HINSTANCE module = reinterpret_cast<HINSTANCE>(&__ImageBase);
    HHOOK mouse = SetWindowsHookExW(WH_MOUSE_LL, WatchMouse, module, 0);
    HHOOK keys = mouse ? SetWindowsHookExW(WH_KEYBOARD_LL, WatchKeys, module, 0) : nullptr;
    if (keys)
        Serve(pick);
    else
        pick.status = QM_ERROR_FAILED;
    if (keys)
        UnhookWindowsHookEx(keys);
    if (mouse)
        UnhookWindowsHookEx(mouse);
    Unlist(pick);
    return 0;
}

}   // namespace

extern "C" int WINAPI QM_WindowFromPoint(int x, int y, int flags, HWND *found)
{
    if (!found)
        return QM_ERROR_INVALID_ARGUMENT;
    *found = nullptr;
    if (flags & ~QM_INNER)
        return QM_ERROR_INVALID_ARGUMENT;
    *found = WindowAt(POINT{x, y}, flags & QM_INNER);
    return *found ? 0 : QM_ERROR_NO_WINDOW;
}

extern "C" int WINAPI QM_PickWindow(int flags, unsigned int timeoutMs, HANDLE cancel, HWND *picked)
{
    if (!picked)
        return QM_ERROR_INVALID_ARGUMENT;
    *picked = nullptr;
    if (flags & ~QM_INNER)
        return QM_ERROR_INVALID_ARGUMENT;
    Pick pick = {};
    pick.deadline = DeadlineAfter(timeoutMs);
    pick.cancel = cancel;
    pick.inner = (flags & QM_INNER) != 0;
    pick.status = QM_ERROR_FAILED;
    // The hooks need a thread that does nothing but pump for them: the caller's
    // own may have windows whose messages must not run inside this call.
    HANDLE thread = CreateThread(nullptr, 0, RunPick, &pick, 0, nullptr);
    if (!thread)
        return QM_ERROR_FAILED;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    *picked = pick.picked;
    return pick.status;
}
