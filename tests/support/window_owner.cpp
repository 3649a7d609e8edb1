// A second process that owns one top-level window, for tests that work across processes.
//
//   window_owner.exe [--utf8] [--sleep MS] TITLE [TIMEOUT_MS]
//
// Creates a visible Unicode window titled TITLE, writes its handle in decimal and a
// newline to stdout and flushes. With --sleep its thread then sleeps MS milliseconds
// without serving its queue, as a hung window does. It then serves its message
// queue (a title set from another process arrives as WM_SETTEXT) until its stdin
// reaches end of file or TIMEOUT_MS (default 30000) pass, writes the title the
// window has at that moment and a newline, and exits with 0. The title is written
// as ANSI bytes, or as UTF-8 with --utf8. Exit code 2: bad arguments; 3: no window.
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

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

int main()
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    bool utf8 = false;
    DWORD sleep = 0;
    int first = 1;
    for (; first < argc && argv[first][0] == L'-' && argv[first][1] == L'-'; ++first) {
        if (!wcscmp(argv[first], L"--utf8"))
            utf8 = true;
        else if (!wcscmp(argv[first], L"--sleep") && first + 1 < argc)
            sleep = wcstoul(argv[++first], nullptr, 10);
        else
            break;
    }
    if (argc - first < 1 || argc - first > 2) {
        fprintf(stderr, "usage: window_owner [--utf8] [--sleep MS] TITLE [TIMEOUT_MS]\n");
        return 2;
    }
    const DWORD timeout = argc - first == 2 ? wcstoul(argv[first + 1], nullptr, 10) : 30000;

    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"QuillmarWindowOwner";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, argv[first], WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  10, 10, 300, 120, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!window)
        return 3;
    printf("%lu\n", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)));
    fflush(stdout);
    Sleep(sleep);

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

    static wchar_t wide[65536];
    static char title[4 * 65536];
    GetWindowTextW(window, wide, 65536);
    WideCharToMultiByte(utf8 ? CP_UTF8 : CP_ACP, 0, wide, -1, title, sizeof title, nullptr, nullptr);
    printf("%s\n", title);
    fflush(stdout);
    DestroyWindow(window);
    // The reader may still be blocked on stdin: end the process without waiting for it.
    if (reader)
        CloseHandle(reader);
    ExitProcess(0);
}
