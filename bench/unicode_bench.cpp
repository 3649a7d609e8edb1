// The Unicode exports against the platform calls a host would make itself:
// IsWindow + GetWindowTextW for a read, SetWindowTextW for a write, on a
// Unicode window of the calling thread, interleaved in one run.
#include "bench/unicode_bench.h"
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include "bench/timing.h"

namespace {

using GetWFn = int(WINAPI *)(HWND, wchar_t *, int, unsigned int);
using GetUtf8Fn = int(WINAPI *)(HWND, char *, int, unsigned int);
using SetWFn = int(WINAPI *)(HWND, const wchar_t *, unsigned int);

// Every timed call stores its result here; because the store is volatile it cannot be dropped, so
// the calls being timed cannot be optimised away.
int volatile Sink;

template <typename F>
F Export(HMODULE module, const char *name)
{
    // The cast through void* turns the FARPROC from GetProcAddress into the typed pointer; the
    // result is nullptr when the name is not exported.
    return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

// The class is registered with RegisterClassW and DefWindowProcW, so the window is a Unicode one
// and keeps its title in UTF-16. The function returns null if CreateWindowExW fails, and the
// caller checks for that.
HWND UnicodeWindow()
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"QuillmarBenchUnicodeWindow";
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                           nullptr, windowClass.hInstance, nullptr);
}

}  // namespace

void MeasureUnicode(const std::string &path)
{
    HMODULE module = LoadLibraryA(path.c_str());
    auto getW = Export<GetWFn>(module, "QM_GetWindowTextW");
    auto getUtf8 = Export<GetUtf8Fn>(module, "QM_GetWindowTextUtf8");
    auto setW = Export<SetWFn>(module, "QM_SetWindowTextW");
    HWND window = UnicodeWindow();
    // Any missing export or a missing window ends the run with exit code 2 before anything is
    // timed.
    if (!getW || !getUtf8 || !setW || !window) {
        fprintf(stderr, "bench: no Unicode exports or no Unicode window\n");
        ExitProcess(2);
    }

    PrintHeader("Unicode exports, calling thread");
    const struct {
        const char *name;
        const wchar_t *title;
    } titles[] = {
        {"short title (6 units)", L"\x8BB0\x4E8B\x672C \xD55C\xAE00"},
        {"120-unit title", nullptr},
    };
    // Every third unit, starting at i = 0, is an ASCII letter and the others are 0xAC00 + i. For
    // example, i = 0 gives 'a', i = 1 gives 0xAC01, and i = 3 gives 'd'.
    wchar_t longTitle[121];
    for (int i = 0; i < 120; ++i)
        longTitle[i] = i % 3 ? L'\xAC00' + i : L'a' + i % 26;
    longTitle[120] = L'\0';
    for (const auto &t : titles) {
        const wchar_t *title = t.title ? t.title : longTitle;
        // The title is set with the platform call, so both sides start from the same stored text.
        SetWindowTextW(window, title);
        wchar_t mine[512], theirs[512];
        // 1536 bytes is three times 512, since one UTF-16 unit becomes at most three UTF-8 bytes.
        char bytes[1536];
        // Both sides must read the same before either is timed.
        if (getW(window, mine, 512, 0) != GetWindowTextW(window, theirs, 512) || wcscmp(mine, theirs)) {
            fprintf(stderr, "bench: QM_GetWindowTextW and GetWindowTextW disagree\n");
            ExitProcess(2);
        }
        const std::string name = t.name;
        // The baseline checks IsWindow before reading, as a host calling the platform itself
        // would.
        PrintRow("QM_GetWindowTextW, " + name,
                 Compare([&] { Sink = getW(window, mine, 512, 0); },
                         [&] { Sink = IsWindow(window) ? GetWindowTextW(window, theirs, 512) : -1; }));
        // The UTF-8 read is measured against the same UTF-16 baseline, so its ratio includes the
        // cost of conversion.
        PrintRow("QM_GetWindowTextUtf8, " + name,
                 Compare([&] { Sink = getUtf8(window, bytes, sizeof bytes, 0); },
                         [&] { Sink = IsWindow(window) ? GetWindowTextW(window, theirs, 512) : -1; }));
        // Writes get 201 rounds instead of Compare's default of 101.
        PrintRow("QM_SetWindowTextW, " + name,
                 Compare([&] { Sink = setW(window, title, 0); }, [&] { Sink = SetWindowTextW(window, title); },
                         201));
    }

    // Where the time of a read goes: the pieces the export adds to the platform read.
    printf("\n%-52s %12s\n", "pieces of a Unicode read, calling thread", "per call");
    // Only an out-parameter for GetWindowThreadProcessId; its value is never read.
    DWORD process = 0;
    // The window still holds the last title set, the 120-unit one, which is why the read piece is
    // labelled with 120 units.
    const struct {
        const char *name;
        double ns;
    } pieces[] = {
        {"IsWindow", TimeAlone([&] { Sink = IsWindow(window); })},
        {"GetWindowThreadProcessId", TimeAlone([&] { Sink = GetWindowThreadProcessId(window, &process); })},
        {"GetWindowTextW, 120 units", TimeAlone([&] {
             wchar_t buffer[256];
             Sink = GetWindowTextW(window, buffer, 256);
         })},
        {"WideCharToMultiByte to UTF-8, 120 units", TimeAlone([&] {
             char buffer[512];
             // The explicit length of 120 converts the units without the terminator.
             Sink = WideCharToMultiByte(CP_UTF8, 0, longTitle, 120, buffer, sizeof buffer, nullptr, nullptr);
         })},
    };
    for (const auto &piece : pieces)
        printf("%-52s %9.0f ns\n", piece.name, piece.ns);
    DestroyWindow(window);
    FreeLibrary(module);
}
