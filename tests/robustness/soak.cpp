// The soak: alternating MOD_SetWindowText and MOD_GetWindowText calls on two real
// windows, every read checked, and the process's resources compared before and
// after: the busy bytes and blocks of every heap of the process, the handle
// count, and the GDI and USER object counts. The tolerance is zero: each must be
// back exactly where it started.
//
//   robustness_soak [CALLS]     CALLS defaults to 1000000
//
// Exit code 0 when every read was right and nothing grew, 1 otherwise.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

typedef const char *(WINAPI *GetTitle)(HWND);
typedef int(WINAPI *SetTitle)(const char *, const char *);

struct Resources {
    unsigned long long busyBytes = 0;   // over every heap of the process
    unsigned long busyBlocks = 0;
    DWORD handleCount = 0;              // as the platform reports it (0: not reported)
    UINT_PTR nextHandle = 0;            // the value a new handle gets: handles are reused lowest first
    DWORD gdiObjects = 0;
    DWORD userObjects = 0;
};

Resources Measure()
{
    Resources r;
    std::vector<HANDLE> heaps(256);
    heaps.resize(GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
    for (HANDLE heap : heaps) {
        if (!HeapLock(heap))
            continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heap, &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
                r.busyBytes += entry.cbData;
                ++r.busyBlocks;
            }
        }
        HeapUnlock(heap);
    }
    GetProcessHandleCount(GetCurrentProcess(), &r.handleCount);
    HANDLE probe = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    r.nextHandle = reinterpret_cast<UINT_PTR>(probe);
    CloseHandle(probe);
    r.gdiObjects = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    r.userObjects = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    return r;
}

std::string FullWidthDigits(const std::string &digits)
{
    std::string out;
    for (char d : digits) {
        out += '\xA3';
        out += static_cast<char>(0xB0 + d - '0');
    }
    return out;
}

struct Title {
    std::string set;        // what is set
    std::string expected;   // what reading gives back
};

}  // namespace

int main(int argc, char **argv)
{
    const unsigned long calls = argc > 1 ? strtoul(argv[1], nullptr, 10) : 1000000;
    HMODULE dll = LoadLibraryA("Quillmar.dll");
    if (!dll) {
        printf("cannot load Quillmar.dll\n");
        return 1;
    }
    auto get = reinterpret_cast<GetTitle>(reinterpret_cast<void *>(GetProcAddress(dll, "MOD_GetWindowText")));
    auto set = reinterpret_cast<SetTitle>(reinterpret_cast<void *>(GetProcAddress(dll, "MOD_SetWindowText")));

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "QuillmarSoak";
    RegisterClassA(&windowClass);
    HWND windows[2];
    std::string handleTexts[2][2];   // half-width and full-width digits
    for (int i = 0; i < 2; ++i) {
        windows[i] = CreateWindowExA(0, "QuillmarSoak", "soak", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                     nullptr, windowClass.hInstance, nullptr);
        handleTexts[i][0] = std::to_string(reinterpret_cast<UINT_PTR>(windows[i]));
        handleTexts[i][1] = FullWidthDigits(handleTexts[i][0]);
    }

    const Title titles[] = {
        {"  soak  ", "soak"},
        {"\xA1\xA1\xC4\xCD\xBE\xC3\xD0\xD4\xA1\xA1", "\xC4\xCD\xBE\xC3\xD0\xD4"},   // 耐久性
        {" 12 \xA1\xA1 34\t", "12 \xA1\xA1 34\t"},
        {std::string(300, 'L'), std::string(254, 'L')},
        {"x", "x"},
    };
    constexpr unsigned titleCount = sizeof titles / sizeof titles[0];

    unsigned long wrong = 0;
    auto run = [&](unsigned long count) {
        for (unsigned long i = 0; i < count; ++i) {
            const unsigned long pair = i / 2;
            const int which = pair % 2;
            const Title &title = titles[(pair / 2) % titleCount];
            if (i % 2 == 0) {
                if (!set(handleTexts[which][(pair / 4) % 2].c_str(), title.set.c_str()))
                    ++wrong;
            } else {
                const char *read = get(windows[which]);
                if (!read || title.expected != read)
                    ++wrong;
            }
        }
    };
    // Brings both windows and the retained text to the same state before each measurement.
    auto settle = [&] {
        set(handleTexts[0][0].c_str(), "settled");
        set(handleTexts[1][0].c_str(), "settled");
        get(windows[0]);
    };

    run(1000);   // the first call binds GetWindowTextA; let one-time set-up happen first
    settle();
    const Resources before = Measure();
    const DWORD start = GetTickCount();
    run(calls);
    const DWORD elapsed = GetTickCount() - start;
    settle();
    const Resources after = Measure();

    printf("%lu alternating set/get calls on 2 windows in %lu ms (%.2f us a call), %lu wrong\n", calls,
           static_cast<unsigned long>(elapsed), calls ? 1000.0 * elapsed / calls : 0.0, wrong);
    printf("heap busy bytes   %llu -> %llu\n", before.busyBytes, after.busyBytes);
    printf("heap busy blocks  %lu -> %lu\n", before.busyBlocks, after.busyBlocks);
    printf("handle count      %lu -> %lu%s\n", before.handleCount, after.handleCount,
           before.handleCount ? "" : " (not reported by this platform)");
    printf("next handle value %#llx -> %#llx\n", static_cast<unsigned long long>(before.nextHandle),
           static_cast<unsigned long long>(after.nextHandle));
    printf("GDI objects       %lu -> %lu%s\n", before.gdiObjects, after.gdiObjects,
           before.gdiObjects ? "" : " (not reported by this platform)");
    printf("USER objects      %lu -> %lu%s\n", before.userObjects, after.userObjects,
           before.userObjects ? "" : " (not reported by this platform)");

    const bool same = before.busyBytes == after.busyBytes && before.busyBlocks == after.busyBlocks &&
                      before.handleCount == after.handleCount && before.nextHandle == after.nextHandle &&
                      before.gdiObjects == after.gdiObjects && before.userObjects == after.userObjects;
    printf("%s\n", wrong == 0 && same ? "PASS" : "FAIL");
    for (HWND window : windows)
        DestroyWindow(window);
    FreeLibrary(dll);
    return wrong == 0 && same ? 0 : 1;
}
