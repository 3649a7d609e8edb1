// A second process that owns one top-level window, for tests that work across processes.
//
//   window_owner.exe TITLE [TIMEOUT_MS]
//
// Creates a visible window titled TITLE (ANSI bytes, as given), writes its handle in
// decimal and a newline to stdout and flushes. It then serves its message queue (a
// title set from another process arrives as WM_SETTEXT) until its stdin reaches end
// of file or TIMEOUT_MS (default 30000) pass, writes the title the window has at
// that moment and a newline, and exits with 0. Exit code 2: bad arguments; 3: no window.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

static DWORD WINAPI WaitForStdinEnd(void *mainThread)
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char scrap[64];
    DWORD got = 0;
    while (ReadFile(input, scrap, sizeof scrap, &got, nullptr) && got > 0) {
    }
    PostThreadMessageA(static_cast<DWORD>(reinterpret_cast<UINT_PTR>(mainThread)), WM_QUIT, 0, 0);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: window_owner TITLE [TIMEOUT_MS]\n");
        return 2;
    }
    const DWORD timeout = argc == 3 ? static_cast<DWORD>(strtoul(argv[2], nullptr, 10)) : 30000;

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "QuillmarWindowOwner";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, windowClass.lpszClassName, argv[1], WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  10, 10, 300, 120, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!window)
        return 3;
    printf("%lu\n", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)));
    fflush(stdout);

    // The reader thread posts WM_QUIT to this thread; make sure its queue exists first.
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    void *self = reinterpret_cast<void *>(static_cast<UINT_PTR>(GetCurrentThreadId()));
    HANDLE reader = CreateThread(nullptr, 0, WaitForStdinEnd, self, 0, nullptr);

    const DWORD deadline = GetTickCount() + timeout;
    bool quit = false;
    while (!quit) {
        const DWORD now = GetTickCount();
        if (static_cast<LONG>(deadline - now) <= 0)
            break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, deadline - now, QS_ALLINPUT);
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                break;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }

    char title[512] = "";
    GetWindowTextA(window, title, sizeof title);
    printf("%s\n", title);
    fflush(stdout);
    DestroyWindow(window);
    // The reader may still be blocked on stdin: end the process without waiting for it.
    if (reader)
        CloseHandle(reader);
    ExitProcess(0);
}
