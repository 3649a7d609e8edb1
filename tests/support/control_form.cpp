// A second process that owns a form of controls, for tests of control names,
// control texts, the window at a point and picking by click.
//
//   control_form.exe [--at X Y] [--controls N] [--loose] [TITLE]
//
// Creates a visible Unicode window titled TITLE (default "Quillmar Form") at
// X, Y on the screen (default 100, 100), 440 x 320, holding, in this order:
//   EDIT 101 "first edit", BUTTON 102 "OK", STATIC 103 "Name:",
//   a "QuillmarPanel" 104 holding BUTTON 201 "Inner" and EDIT 202 "inner edit",
//   EDIT 105 (created empty, then given "typed fifteen"), BUTTON 106 "Count",
//   and with --controls N, N more EDITs 1000, 1001, ... "field 0", "field 1", ...
// With --loose it also creates, below the form, a top-level window that keeps a text of
// its own: a "QuillmarLoose" window with the style of a control (WS_CHILD) whose parent
// is the desktop, whose caption is "loose caption" and which answers WM_GETTEXT with
// "loose text".
// Writes the form's handle in decimal and a newline to stdout, then serves its
// messages and reads lines from stdin:
//   stall MS   writes "stalled", then its thread serves nothing for MS ms
//   clicks     writes "clicks N": how many times a button was clicked
//   text ID    writes the text of control ID (a direct child or one in the panel), as UTF-8
// At the end of stdin it writes "done" and exits with 0. Exit code 2: bad
// arguments; 3: no window.
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

enum : UINT { StallMessage = WM_APP + 1, ClicksMessage, TextMessage, EndMessage };

static int clicks;   // BN_CLICKED seen from any button

static void WriteLine(const char *line)
{
    printf("%s\n", line);
    fflush(stdout);
}

static HWND FindControl(HWND form, int id)
{
    HWND control = GetDlgItem(form, id);
    return control ? control : GetDlgItem(GetDlgItem(form, 104), id);
}

static LRESULT CALLBACK PanelProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
        ++clicks;
    return DefWindowProcW(window, message, wParam, lParam);
}

static LRESULT CALLBACK FormProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED)
            ++clicks;
        return 0;
    case StallMessage:
        WriteLine("stalled");
        Sleep(static_cast<DWORD>(wParam));
        return 0;
    case ClicksMessage: {
        char line[32];
        snprintf(line, sizeof line, "clicks %d", clicks);
        WriteLine(line);
        return 0;
    }
    case TextMessage: {
        static wchar_t wide[65536];
        static char text[4 * 65536];
        wide[0] = L'\0';
        GetWindowTextW(FindControl(window, static_cast<int>(wParam)), wide, 65536);
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, nullptr, nullptr);
        WriteLine(text);
        return 0;
    }
    case EndMessage:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

static LRESULT CALLBACK LooseProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    static const wchar_t Own[] = L"loose text";
    const int length = static_cast<int>(wcslen(Own));
    if (message == WM_GETTEXTLENGTH)
        return length;
    if (message == WM_GETTEXT) {
        if (wParam == 0)
            return 0;
        lstrcpynW(reinterpret_cast<wchar_t *>(lParam), Own, static_cast<int>(wParam));
        return static_cast<LRESULT>(wParam) - 1 < length ? static_cast<LRESULT>(wParam) - 1 : length;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

static DWORD WINAPI ReadCommands(void *form)
{
    const HWND window = static_cast<HWND>(form);
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char line[256];
    size_t used = 0;
    char c;
    DWORD got = 0;
    while (ReadFile(input, &c, 1, &got, nullptr) && got == 1) {
        if (c != '\n') {
            if (used < sizeof line - 1)
                line[used++] = c;
            continue;
        }
        line[used] = '\0';
        used = 0;
        if (!strncmp(line, "stall ", 6))
            PostMessageW(window, StallMessage, strtoul(line + 6, nullptr, 10), 0);
        else if (!strncmp(line, "clicks", 6))
            PostMessageW(window, ClicksMessage, 0, 0);
        else if (!strncmp(line, "text ", 5))
            PostMessageW(window, TextMessage, strtoul(line + 5, nullptr, 10), 0);
    }
    PostMessageW(window, EndMessage, 0, 0);
    return 0;
}

static HWND AddControl(HWND parent, const wchar_t *windowClass, const wchar_t *text, int id, int x, int y,
                       int width, DWORD style = 0)
{
    return CreateWindowExW(0, windowClass, text, WS_CHILD | WS_VISIBLE | style, x, y, width, 24, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

int main()
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    int x = 100, y = 100, extra = 0, next = 1;
    bool loose = false;
    const wchar_t *title = L"Quillmar Form";
    for (; next < argc; ++next) {
        if (!wcscmp(argv[next], L"--at") && next + 2 < argc) {
            x = _wtoi(argv[next + 1]);
            y = _wtoi(argv[next + 2]);
            next += 2;
        } else if (!wcscmp(argv[next], L"--controls") && next + 1 < argc) {
            extra = _wtoi(argv[++next]);
        } else if (!wcscmp(argv[next], L"--loose")) {
            loose = true;
        } else if (next == argc - 1 && argv[next][0] != L'-') {
            title = argv[next];
        } else {
            fprintf(stderr, "usage: control_form [--at X Y] [--controls N] [--loose] [TITLE]\n");
            return 2;
        }
    }

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW formClass = {};
    formClass.lpfnWndProc = FormProcedure;
    formClass.hInstance = instance;
    formClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    formClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));   // the arrow
    formClass.lpszClassName = L"QuillmarForm";
    RegisterClassW(&formClass);
    WNDCLASSW panelClass = formClass;
    panelClass.lpfnWndProc = PanelProcedure;
    panelClass.lpszClassName = L"QuillmarPanel";
    RegisterClassW(&panelClass);

    const int height = 320 + 30 * ((extra + 3) / 4);
    HWND form = CreateWindowExW(0, formClass.lpszClassName, title, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU |
                                WS_VISIBLE, x, y, 440, height, nullptr, nullptr, instance, nullptr);
    if (!form)
        return 3;
    AddControl(form, L"EDIT", L"first edit", 101, 10, 10, 150, WS_BORDER);
    AddControl(form, L"BUTTON", L"OK", 102, 170, 10, 80);
    AddControl(form, L"STATIC", L"Name:", 103, 10, 44, 60);
    HWND panel = CreateWindowExW(0, panelClass.lpszClassName, L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 80, 300,
                                 60, form, reinterpret_cast<HMENU>(104), instance, nullptr);
    AddControl(panel, L"BUTTON", L"Inner", 201, 10, 10, 80);
    AddControl(panel, L"EDIT", L"inner edit", 202, 100, 10, 150, WS_BORDER);
    HWND typed = AddControl(form, L"EDIT", L"", 105, 10, 160, 150, WS_BORDER);
    SetWindowTextW(typed, L"typed fifteen");
    AddControl(form, L"BUTTON", L"Count", 106, 170, 160, 80);
    for (int i = 0; i < extra; ++i) {
        wchar_t text[32];
        swprintf(text, 32, L"field %d", i);
        AddControl(form, L"EDIT", text, 1000 + i, 10 + 100 * (i % 4), 200 + 30 * (i / 4), 90, WS_BORDER);
    }

    if (loose) {
        WNDCLASSW looseClass = formClass;
        looseClass.lpfnWndProc = LooseProcedure;
        looseClass.lpszClassName = L"QuillmarLoose";
        RegisterClassW(&looseClass);
        if (!CreateWindowExW(0, looseClass.lpszClassName, L"loose caption", WS_CHILD | WS_VISIBLE | WS_BORDER, x,
                             y + height + 20, 200, 24, GetDesktopWindow(), nullptr, instance, nullptr))
            return 3;
    }

    printf("%lu\n", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(form)));
    fflush(stdout);
    HANDLE reader = CreateThread(nullptr, 0, ReadCommands, form, 0, nullptr);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    WriteLine("done");
    DestroyWindow(form);
    // The reader has ended with stdin; end the process without waiting on it anyway.
    if (reader)
        CloseHandle(reader);
    ExitProcess(0);
}
