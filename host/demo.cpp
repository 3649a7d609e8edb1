// Loads Quillmar.dll the way a script host does and shows it at work on a real
// window: titles set from a decimal handle text (half-width and full-width
// digits), read back trimmed, a Korean title with an emoji set and read back
// whole through the Unicode functions, and the argument box for an empty handle,
// which a watcher thread closes. The window then stays up, showing what happened,
// until the file named on the command line appears (a screenshot is taken
// meanwhile) or ten seconds have passed.
#include <windows.h>
#include <stdio.h>
#include <wchar.h>
#include <string>
#include <vector>

typedef const char *(WINAPI *GetTitleFn)(HWND);
typedef int(WINAPI *SetTitleFn)(const char *, const char *);
typedef INT_PTR(WINAPI *OpenHelpFn)();
typedef void(WINAPI *InitFn)();
typedef int(WINAPI *GetTitleWFn)(HWND, wchar_t *, int, unsigned int);
typedef int(WINAPI *GetTitleUtf8Fn)(HWND, char *, int, unsigned int);
typedef int(WINAPI *SetTitleWFn)(HWND, const wchar_t *, unsigned int);

// Texts in code page 936.
static const char DemoTitle[] = "Quillmar \xD1\xDD\xCA\xBE\xB4\xB0\xBF\xDA";   // "Quillmar 演示窗口"
static const char HalfWidthNote[] = " (\xB0\xEB\xBD\xC7\xBE\xE4\xB1\xFA)";        // " (半角句柄)"
static const char FullWidthNote[] = " (\xC8\xAB\xBD\xC7\xBE\xE4\xB1\xFA)";        // " (全角句柄)"
static const char FullWidthSpace[] = "\xA1\xA1";
static const wchar_t UnicodeTitle[] = L"Quillmar \xB370\xBAA8 \xD83D\xDE00";   // "Quillmar 데모 😀"

static std::vector<std::wstring> Lines;   // what happened; painted in the window
static bool Failed;                      // set when the library did something else than expected

template <typename F>
static F Export(HMODULE dll, const char *name)
{
    return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(dll, name)));
}

static std::wstring FromGbk(const std::string &text)
{
    std::wstring wide(text.size() + 1, L'\0');
    wide.resize(MultiByteToWideChar(936, 0, text.c_str(), -1, &wide[0], static_cast<int>(wide.size())));
    if (!wide.empty())
        wide.pop_back();   // the terminator
    return wide;
}

// The console of a Unix terminal speaks UTF-8.
static std::string Utf8(const std::wstring &text)
{
    std::string out(text.size() * 3 + 1, '\0');
    out.resize(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], static_cast<int>(out.size()),
                                   nullptr, nullptr));
    if (!out.empty())
        out.pop_back();   // the terminator
    return out;
}

static void Report(const std::wstring &line)
{
    Lines.push_back(line);
    printf("%s\n", Utf8(line).c_str());
}

// A line in code page 936, the text of the original functions.
static void Report(const std::string &line)
{
    Report(FromGbk(line));
}

static void Check(bool ok, const std::string &what)
{
    if (!ok) {
        Failed = true;
        Report("UNEXPECTED: " + what);
    }
}

static std::string Quoted(const char *text)
{
    return text ? "\"" + std::string(text) + "\"" : "NULL";
}

static LRESULT CALLBACK DemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        HFONT font = CreateFontA(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "WenQuanYi Zen Hei");
        HGDIOBJ old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        int y = 10;
        for (const std::wstring &line : Lines) {
            TextOutW(dc, 12, y, line.c_str(), static_cast<int>(line.size()));
            y += 22;
        }
        SelectObject(dc, old);
        DeleteObject(font);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

static void Pump(DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(10);
    } while (GetTickCount() - start < milliseconds);
}

// The watcher: finds the library's message box, notes its caption and text, closes it.
struct SeenBox {
    std::string caption, text;
    HANDLE done;
};

static BOOL CALLBACK FindBox(HWND window, LPARAM context)
{
    auto *found = reinterpret_cast<HWND *>(context);
    DWORD process = 0;
    char className[16] = {};
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
        GetClassNameA(window, className, sizeof className) && lstrcmpA(className, "#32770") == 0) {
        *found = window;
        return FALSE;
    }
    return TRUE;
}

static DWORD WINAPI WatchForBox(void *context)
{
    auto *seen = static_cast<SeenBox *>(context);
    for (int tries = 0; tries < 1000; ++tries) {
        HWND box = nullptr;
        EnumWindows(FindBox, reinterpret_cast<LPARAM>(&box));
        if (box) {
            char text[256] = {};
            GetWindowTextA(box, text, sizeof text);
            seen->caption = text;
            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);   // the static control holding the message
            seen->text = text;
            Sleep(500);   // long enough to be seen
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            break;
        }
        Sleep(10);
    }
    SetEvent(seen->done);
    return 0;
}

static std::string FullWidthDigits(const std::string &digits)
{
    std::string out;
    for (char c : digits) {
        out += '\xA3';
        out += static_cast<char>(0xB0 + (c - '0'));   // A3 B0 is the full-width 0
    }
    return out;
}

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    const char *shotDone = argc > 1 ? argv[1] : nullptr;

    HMODULE dll = LoadLibraryA("Quillmar.dll");
    if (!dll) {
        printf("cannot load Quillmar.dll (error %lu)\n", GetLastError());
        return 1;
    }
    auto init = Export<InitFn>(dll, "QMInit");
    auto openHelp = Export<OpenHelpFn>(dll, "OpenHelp");
    auto getTitle = Export<GetTitleFn>(dll, "MOD_GetWindowText");
    auto setTitle = Export<SetTitleFn>(dll, "MOD_SetWindowText");
    auto getTitleW = Export<GetTitleWFn>(dll, "QM_GetWindowTextW");
    auto getTitleUtf8 = Export<GetTitleUtf8Fn>(dll, "QM_GetWindowTextUtf8");
    auto setTitleW = Export<SetTitleWFn>(dll, "QM_SetWindowTextW");
    if (!init || !openHelp || !getTitle || !setTitle || !getTitleW || !getTitleUtf8 || !setTitleW) {
        printf("an export is missing\n");
        return 1;
    }
    init();
    Report(std::string(sizeof(void *) == 8 ? "64" : "32") + "-bit Quillmar.dll loaded; QMInit returned");

    // A Unicode window: one whose procedure is ANSI keeps its title in code page
    // 936 and would lose the Korean title by itself, whoever sets it.
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DemoProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"QuillmarDemoWindow";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"untitled", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 40,
                                  40, 760, 340, nullptr, nullptr, wc.hInstance, nullptr);
    if (!window) {
        printf("cannot create the demo window (error %lu)\n", GetLastError());
        return 1;
    }
    Pump(300);
    char handle[16];
    // The handle as a 32-bit integer in decimal, the form both builds of the DLL take.
    wsprintfA(handle, "%d", static_cast<int>(reinterpret_cast<INT_PTR>(window)));

    // 1. Half-width digits, a title with spaces around it.
    std::string title = std::string("  ") + DemoTitle + HalfWidthNote + "  ";
    int set = setTitle(handle, title.c_str());
    Report("MOD_SetWindowText(\"" + std::string(handle) + "\", " + Quoted(title.c_str()) + ") = " +
           std::to_string(set));
    Check(set != 0, "the title was not set");
    const char *read = getTitle(window);
    Report("MOD_GetWindowText -> " + Quoted(read));
    Check(read && std::string(read) == std::string(DemoTitle) + HalfWidthNote, "the title read back differs");

    // 2. The same handle in full-width digits, full-width spaces around the title.
    const std::string wideHandle = FullWidthDigits(handle);
    title = std::string(FullWidthSpace) + DemoTitle + FullWidthNote + FullWidthSpace;
    set = setTitle(wideHandle.c_str(), title.c_str());
    Report("MOD_SetWindowText(\"" + wideHandle + "\", " + Quoted(title.c_str()) + ") = " + std::to_string(set));
    Check(set != 0, "the title was not set");
    read = getTitle(window);
    Report("MOD_GetWindowText -> " + Quoted(read));
    Check(read && std::string(read) == std::string(DemoTitle) + FullWidthNote, "the title read back differs");

    // 3. A title in Korean with an emoji (a surrogate pair), which code page 936
    // lacks: set in UTF-16, read back whole after a length query.
    set = setTitleW(window, UnicodeTitle, 0);
    Report(L"QM_SetWindowTextW(window, \"" + std::wstring(UnicodeTitle) + L"\", 0) = " + std::to_wstring(set));
    Check(set == 0, "QM_SetWindowTextW did not return 0");
    const int length = getTitleW(window, nullptr, 0, 0);
    const int capacity = length > 0 ? length + 1 : 1;
    std::wstring wide(capacity, L'\0');
    const int full = getTitleW(window, &wide[0], capacity, 0);
    wide.resize(wcslen(wide.c_str()));   // up to the NUL
    Report(L"QM_GetWindowTextW(window, NULL, 0, 0) = " + std::to_wstring(length) + L" (UTF-16 units)");
    Report(L"QM_GetWindowTextW(window, buffer, " + std::to_wstring(capacity) + L", 0) = " +
           std::to_wstring(full) + L" -> \"" + wide + L"\"");
    Check(length == static_cast<int>(wcslen(UnicodeTitle)) && full == length && wide == UnicodeTitle,
          "the Unicode title read back differs");
    const int bytes = getTitleUtf8(window, nullptr, 0, 0);
    Report(L"QM_GetWindowTextUtf8(window, NULL, 0, 0) = " + std::to_wstring(bytes) + L" UTF-8 bytes");
    Check(bytes == static_cast<int>(Utf8(UnicodeTitle).size()), "the UTF-8 length differs");

    // 4. An empty handle text: the library's argument box, closed by the watcher.
    SeenBox box;
    box.done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(CreateThread(nullptr, 0, WatchForBox, &box, 0, nullptr));
    set = setTitle("", "ignored");
    WaitForSingleObject(box.done, 15000);
    Report("MOD_SetWindowText(\"\", \"ignored\") = " + std::to_string(set) + " after the box [" + box.caption +
           "] \"" + box.text + "\"");
    Check(box.caption == "\xB4\xED\xCE\xF3" && box.text == "\xB4\xB0\xBF\xDA\xBE\xE4\xB1\xFA\xB2\xBB\xC4\xDC\xCE\xAA\xBF\xD5",
          "the argument box was not the empty-handle box");
    Check(set == 0, "the refused call did not return 0");

    // 5. No window: null, and no box.
    read = getTitle(nullptr);
    Report("MOD_GetWindowText(NULL) -> " + Quoted(read));
    Check(!read, "a null handle gave a text");

    // OpenHelp hands help\index.html, relative to the current folder, to the
    // shell and returns the shell's answer. The demo runs in its build folder,
    // which has no help page, so the shell's "file not found" (2) is the answer
    // expected here; a host keeps the help folder beside it.
    const INT_PTR help = openHelp();
    if (help > 32)
        Report("OpenHelp() = " + std::to_string(static_cast<long>(help)) + ": the shell opened help\\index.html");
    else
        Report("OpenHelp() = " + std::to_string(static_cast<long>(help)) +
               (help == ERROR_FILE_NOT_FOUND
                    ? ": the shell's \"file not found\", as expected here (no help\\index.html in this folder)"
                    : ": the shell could not open help\\index.html"));

    InvalidateRect(window, nullptr, TRUE);
    Pump(500);
    RECT frame;
    GetWindowRect(window, &frame);
    printf("READY %ld %ld %ld %ld\n", frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
    if (shotDone) {
        for (int waited = 0; waited < 10000 && GetFileAttributesA(shotDone) == INVALID_FILE_ATTRIBUTES;
             waited += 100)
            Pump(100);
    }
    DestroyWindow(window);
    FreeLibrary(dll);
    printf("unloaded; %s\n", Failed ? "SOMETHING WENT WRONG" : "everything behaved as expected");
    return Failed ? 1 : 0;
}
