// What Quillmar.dll costs over calling the platform directly, on real windows,
// in one process and one run. Prints ratios first (library / baseline), then
// the medians per call, the first call through the binder, heap blocks per call
// and whether memory grows with the number of calls.
#include <windows.h>
#include <cpuid.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include "bench/heap_count.h"
#include "bench/timing.h"
#include "bench/unicode_bench.h"
#include "support/window_owner_process.h"
#include "runtime/call_guard.h"
#include "runtime/heap.h"
#include "runtime/texts.h"
#include "window/titles.h"

namespace {

using GetTitleFn = const char *(WINAPI *)(HWND);
using SetTitleFn = int(WINAPI *)(const char *, const char *);
using PlatformGetTextFn = int(WINAPI *)(HWND, LPSTR, int);

const char *volatile Sink;   // keeps results alive so that no call is optimised away
int volatile IntSink;

// Reports the failure on stderr and ends the whole process with exit code 2, so no later
// measurement runs on a broken setup.
[[noreturn]] void Fail(const char *what)
{
    fprintf(stderr, "bench: %s\n", what);
    fflush(stderr);
    ExitProcess(2);
}

template <typename F>
F Export(HMODULE module, const char *name)
{
    // Converts the FARPROC through void * into the wanted function pointer type; an export that is
    // absent yields null, which each caller checks.
    return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

// The loaded module and its two title exports; whoever gets one must pass the module to
// FreeLibrary.
struct Dll {
    HMODULE module;
    GetTitleFn get;
    SetTitleFn set;
};

// Fails unless the module loads and both MOD_ exports resolve, so callers may call get and set
// without null checks.
Dll LoadQuillmar(const std::string &path)
{
    Dll dll = {LoadLibraryA(path.c_str()), nullptr, nullptr};
    if (!dll.module)
        Fail("cannot load Quillmar.dll");
    dll.get = Export<GetTitleFn>(dll.module, "MOD_GetWindowText");
    dll.set = Export<SetTitleFn>(dll.module, "MOD_SetWindowText");
    if (!dll.get || !dll.set)
        Fail("Quillmar.dll lacks its title exports");
    return dll;
}

// The running program's folder, with its trailing separator; if the path has no separator,
// find_last_of gives npos, npos + 1 wraps to 0, and the result is empty.
std::string Directory()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string directory(path, length);
    return directory.substr(0, directory.find_last_of("\\/") + 1);
}

// Two-byte characters of code page 936: window, title, test (6 characters, 12 bytes).
const char CharacterCycle[] = "\xB4\xB0\xBF\xDA\xB1\xEA\xCC\xE2\xB2\xE2\xCA\xD4";

// Appends two-byte pairs until the size reaches `bytes`, so an odd count overshoots by one; for
// 120 it takes 60 pairs, cycling i % 12 through 0, 2, ..., 10 five times.
std::string GbkTitle(size_t bytes)
{
    std::string title;
    for (size_t i = 0; title.size() < bytes; i += 2)
        title.append(CharacterCycle + i % 12, 2);
    return title;
}

struct Titles {
    const char *name;
    std::string text;
};

// The handle's value in decimal, as the text a host would pass to MOD_SetWindowText; 16 bytes hold
// the ten digits of any 32-bit unsigned long.
std::string HalfWidthHandle(HWND window)
{
    char text[16];
    snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)));
    return text;
}

// The same number in full-width digits: A3 B0 is zero, A3 B9 nine.
std::string FullWidthHandle(HWND window)
{
    // Maps each decimal digit to the pair A3, B0 + digit, e.g. '7' gives A3 B7, so the text has
    // twice the bytes of the half-width form.
    std::string text;
    for (char digit : HalfWidthHandle(window)) {
        text += '\xA3';
        text += static_cast<char>(0xB0 + (digit - '0'));
    }
    return text;
}

std::string PlatformTitle(HWND window)
{
    // Zero-filled, so a failed GetWindowTextA still returns an empty string.
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// The baseline of a read: the platform call into a 255-byte buffer and a plain
// trim of 0x20 at both ends, in place.
const char *BaselineRead(HWND window, char (&buffer)[255])
{
    // GetWindowTextA copies at most 254 characters plus the terminator into the 255 bytes, so
    // `end` stays inside the buffer when the terminator is written below.
    const int length = GetWindowTextA(window, buffer, sizeof buffer);
    char *start = buffer;
    // A zero or negative length leaves start == end, and the result is the empty string.
    char *end = buffer + (length > 0 ? length : 0);
    while (start < end && *start == ' ')
        ++start;
    while (end > start && end[-1] == ' ')
        --end;
    *end = '\0';
    return start;
}

HWND OwnWindow()
{
    // The window belongs to this thread, so its messages are served only when this thread pumps
    // them (see PumpMessages).
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "QuillmarBenchWindow";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "QuillmarBenchWindow", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!window)
        Fail("cannot create a window");
    return window;
}

void PrintMachine()
{
    // CPUID leaves 0x80000002 to 0x80000004 each fill four registers, 16 bytes each, giving the
    // 48-byte brand string in the 12 words.
    unsigned int brand[12] = {};
    for (unsigned int i = 0; i < 3; ++i)
        __get_cpuid(0x80000002 + i, &brand[4 * i], &brand[4 * i + 1], &brand[4 * i + 2], &brand[4 * i + 3]);
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const char *wine = "none";
    const char *sysname = "Windows";
    const char *release = "";
    // wine_get_version and wine_get_host_version exist in ntdll only under Wine; on Windows both
    // lookups return null and the defaults "none" and "Windows" are printed.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (auto version = Export<const char *(CDECL *)()>(ntdll, "wine_get_version"))
        wine = version();
    if (auto host = Export<void(CDECL *)(const char **, const char **)>(ntdll, "wine_get_host_version"))
        host(&sysname, &release);
    const char *cpu = reinterpret_cast<const char *>(brand);
    // Brand strings may be padded with leading spaces, which are skipped.
    while (*cpu == ' ')
        ++cpu;
    printf("machine: %s, %lu logical processors; %s %s; Wine %s; code page %u; clock %.0f ns/tick\n", cpu,
           system.dwNumberOfProcessors, sysname, release, wine, GetACP(), NanosecondsPerTick());
}

void CheckRead(const Dll &dll, HWND window, const std::string &title)
{
    char buffer[255];
    // Both reads must give exactly the expected title before any timing, so each timed pair does
    // the same work; a null library result also fails.
    const char *library = dll.get(window);
    const char *baseline = BaselineRead(window, buffer);
    if (!library || title != library || title != baseline)
        Fail("library and baseline read different titles");
}

void MeasureReads(const Dll &dll, HWND own, HWND other, const std::vector<Titles> &titles)
{
    PrintHeader("MOD_GetWindowText vs GetWindowTextA + trim");
    const struct {
        const char *name;
        HWND window;
    } windows[] = {{"calling thread", own}, {"other process", other}};
    for (const auto &w : windows) {
        for (const auto &t : titles) {
            SetWindowTextA(w.window, t.text.c_str());
            CheckRead(dll, w.window, t.text);
            // Copied into a local so both timed lambdas capture a plain handle rather than going
            // through the loop variable.
            HWND window = w.window;
            char buffer[255];
            const Comparison c = Compare([&] { Sink = dll.get(window); },
                                         [&] { Sink = BaselineRead(window, buffer); });
            PrintRow(std::string("get, ") + w.name + ", " + t.name, c);
        }
    }
}

void MeasureWrites(const Dll &dll, HWND own, HWND other, const std::string &title)
{
    PrintHeader("MOD_SetWindowText vs atoi + SetWindowTextA");
    const struct {
        const char *name;
        HWND window;
    } windows[] = {{"calling thread", own}, {"other process", other}};
    for (const auto &w : windows) {
        // Computed once per window, since the baseline always parses this half-width form,
        // whatever form the library gets.
        const std::string halfWidth = HalfWidthHandle(w.window);
        const std::string forms[2][2] = {{"half-width handle", halfWidth},
                                         {"full-width handle", FullWidthHandle(w.window)}};
        for (const auto &form : forms) {
            const char *handleText = form[1].c_str();
            const char *newTitle = title.c_str();
            // Resets the title first, so the check below proves that dll.set wrote it rather than
            // finding it already there.
            SetWindowTextA(w.window, "x");
            if (!dll.set(handleText, newTitle) || PlatformTitle(w.window) != title)
                Fail("MOD_SetWindowText did not set the title");
            // The baseline reads the half-width number: a host calling the
            // platform itself has no full-width form to narrow.
            const char *baselineHandle = halfWidth.c_str();
            // SetWindowTextA's time jumps between two levels under Wine: more and
            // shorter rounds, so that fewer pairs straddle a jump.
            const Comparison c = Compare(
                [&] { IntSink = dll.set(handleText, newTitle); },
                [&] {
                    // atoi turns the decimal text back into the handle, the host-side work the
                    // library's parse is compared with.
                    HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(atoi(baselineHandle)));
                    IntSink = SetWindowTextA(window, newTitle);
                },
                401, 1e5);
            PrintRow(std::string("set, ") + w.name + ", " + form[0], c);
        }
    }
}

// Loads and unloads the DLL for every sample: the first MOD_GetWindowText binds
// GetWindowTextA, the second finds it bound.
void MeasureFirstCalls(const std::string &path, HWND window)
{
    const int samples = 101;
    std::vector<double> load, first, second, unload, ratios;
    for (int s = 0; s < samples; ++s) {
        // Five timestamps split one sample into load, first call, second call and unload.
        const long long t0 = Ticks();
        Dll dll = LoadQuillmar(path);
        const long long t1 = Ticks();
        Sink = dll.get(window);
        const long long t2 = Ticks();
        Sink = dll.get(window);
        const long long t3 = Ticks();
        FreeLibrary(dll.module);
        const long long t4 = Ticks();
        // The module must be gone, or the next LoadLibraryA would find it loaded and its first
        // call already bound.
        if (GetModuleHandleA("Quillmar.dll"))
            Fail("Quillmar.dll stayed loaded after FreeLibrary");
        const double ns = NanosecondsPerTick();
        load.push_back((t1 - t0) * ns);
        first.push_back((t2 - t1) * ns);
        second.push_back((t3 - t2) * ns);
        unload.push_back((t4 - t3) * ns);
        // The divisor is at least one tick, so a second call measured as zero ticks cannot divide
        // by zero; e.g. 5000 ticks then 1000 ticks gives 5.00x.
        ratios.push_back(static_cast<double>(t2 - t1) / std::max(t3 - t2, 1LL));
    }
    printf("\nfirst call through the binder (DLL loaded and unloaded per sample, %d samples)\n", samples);
    printf("%-52s %7.2fx %9.0f ns %9.0f ns\n", "get, first call / second call", Median(ratios), Median(first),
           Median(second));
    printf("%-52s %9.0f ns\n", "LoadLibraryA of Quillmar.dll", Median(load));
    printf("%-52s %9.0f ns\n", "FreeLibrary of Quillmar.dll", Median(unload));
}

// The entry itself, linked into this program: a call through the bound slot
// against a direct call of GetWindowTextA, and the binding on its own.
void MeasureEntry(HWND window)
{
    // user32's own address of GetWindowTextA, against which the slot is checked after binding.
    PlatformGetTextFn platform = Export<PlatformGetTextFn>(GetModuleHandleA("user32.dll"), "GetWindowTextA");
    char buffer[255];
    auto throughSlot = [&] {
        // Calls whatever the slot currently holds: the first-call routine right after a reset, the
        // bound address after it.
        IntSink = reinterpret_cast<PlatformGetTextFn>(GetWindowTextEntry.slot)(window, buffer, 255);
    };
    auto direct = [&] { IntSink = GetWindowTextA(window, buffer, 255); };

    const int samples = 1001;
    std::vector<double> first, later, ratios;
    for (int s = 0; s < samples; ++s) {
        // Resetting the slot each sample makes the first timed call the binding call again.
        GetWindowTextEntry.slot = reinterpret_cast<void *>(GetWindowTextEntry.firstCall);
        const long long t0 = Ticks();
        throughSlot();
        const long long t1 = Ticks();
        throughSlot();
        const long long t2 = Ticks();
        first.push_back((t1 - t0) * NanosecondsPerTick());
        later.push_back((t2 - t1) * NanosecondsPerTick());
        ratios.push_back(static_cast<double>(t1 - t0) / std::max(t2 - t1, 1LL));
    }
    // After the last sample's binding call, the slot must hold exactly user32's address, or the
    // bound and direct calls below would not compare the same function.
    if (GetWindowTextEntry.slot != reinterpret_cast<void *>(platform))
        Fail("the bound entry slot does not hold user32's GetWindowTextA");
    printf("\nthe GetWindowTextA entry (slot reset to its first-call routine per sample, %d samples)\n", samples);
    printf("%-52s %7.2fx %9.0f ns %9.0f ns\n", "entry, binding call / next call", Median(ratios), Median(first),
           Median(later));
    PrintHeader("bound entry vs direct GetWindowTextA");
    PrintRow("entry, bound slot / direct call, calling thread", Compare(throughSlot, direct));
    printf("after binding the slot holds user32!GetWindowTextA (%p)\n", reinterpret_cast<void *>(platform));
}

void PrintPiece(const char *name, double ns)
{
    printf("%-60s %9.0f ns\n", name, ns);
}

// Where the time of a call goes: the platform call itself, the other platform
// calls that the call makes in the library's order, and the library's own
// routines (linked into this program), each timed alone.
void MeasurePieces(HWND window, HWND other, const std::vector<Titles> &titles)
{
    HANDLE heap = GetProcessHeap();
    char buffer[255];
    // Expects `titles` to be non-empty, with the short title first and the longest last.
    const std::string &shortTitle = titles.front().text;
    const std::string &longTitle = titles.back().text;
    SetWindowTextA(window, shortTitle.c_str());
    printf("\nwhere the time of one read goes (calling thread, short title; each piece alone)\n");
    const double platform = TimeAlone([&] { Sink = BaselineRead(window, buffer); });
    PrintPiece("GetWindowTextA + plain trim (the baseline)", platform);
    PrintPiece("HeapAlloc 256 + HeapFree (the working text)", TimeAlone([&] {
                   void *block = HeapAlloc(heap, 0, 256);
                   HeapFree(heap, 0, block);
               }));
    PrintPiece("HeapAlloc 7 + HeapFree (the result)", TimeAlone([&] {
                   void *block = HeapAlloc(heap, 0, 7);
                   HeapFree(heap, 0, block);
               }));
    PrintPiece("IsBadReadPtr", TimeAlone([&] { IntSink = IsBadReadPtr(buffer, 8); }));
    PrintPiece("IsWindow (the handle check before the read)", TimeAlone([&] { IntSink = IsWindow(window); }));
    PrintPiece("IsWindow, window of the other process", TimeAlone([&] { IntSink = IsWindow(other); }));
    // Seeds one 7-byte block, so the first timed pass has a previous result to free, as a read
    // does with the result of the read before it.
    void *previous = HeapAlloc(heap, 0, 7);
    // Each pass frees the result block allocated in the pass before and keeps its own, the order
    // in which the library's calls hand back their results.
    const double added = TimeAlone([&] {
        IntSink = IsWindow(window);
        void *working = HeapAlloc(heap, 0, 256);
        void *result = HeapAlloc(heap, 0, 7);
        IntSink = IsBadReadPtr(working, 8);
        HeapFree(heap, 0, working);
        IntSink = IsBadReadPtr(previous, 8);
        HeapFree(heap, 0, previous);
        previous = result;
    });
    // Frees the block left by the last pass.
    HeapFree(heap, 0, previous);
    PrintPiece("all platform calls a read adds, in the library's order", added);
    PrintPiece("MakeBlankText(255) + ReleaseBlock", TimeAlone([] { ReleaseBlock(MakeBlankText(255)); }));
    PrintPiece("TrimSpaces + ReleaseBlock, short title",
               TimeAlone([&] { ReleaseBlock(TrimSpaces(shortTitle.c_str())); }));
    PrintPiece("TrimSpaces + ReleaseBlock, 254-byte title",
               TimeAlone([&] { ReleaseBlock(TrimSpaces(longTitle.c_str())); }));
    // A fixed call-site position passed to GuardedCall.
    static constexpr CallSitePosition site = {0, 0};
    PrintPiece("GetWindowTextA alone", TimeAlone([&] { IntSink = GetWindowTextA(window, buffer, 255); }));
    PrintPiece("GetWindowTextA under the stack check",
               TimeAlone([&] { IntSink = GuardedCall<int>(site, GetWindowTextA, window, buffer, 255); }));
    // The ratio if the library did nothing but the baseline and those platform calls; e.g. 1000 ns
    // baseline plus 300 ns added gives 1.30x.
    printf("%-60s %9.2fx\n", "lowest ratio that the platform calls of a read allow", (platform + added) / platform);

    printf("\nwhere the time of one write goes (calling thread, short title; each piece alone)\n");
    const std::string halfWidth = HalfWidthHandle(window);
    const std::string fullWidth = FullWidthHandle(window);
    PrintPiece("atoi + SetWindowTextA (the baseline)", TimeAlone([&] {
                   IntSink = SetWindowTextA(reinterpret_cast<HWND>(static_cast<INT_PTR>(atoi(halfWidth.c_str()))),
                                            shortTitle.c_str());
               }, 31));
    PrintPiece("CopyInText x2 + ReleaseBlock x2", TimeAlone([&] {
                   Text handle = CopyInText(halfWidth.c_str());
                   Text title = CopyInText(shortTitle.c_str());
                   ReleaseBlock(handle);
                   ReleaseBlock(title);
               }));
    PrintPiece("TextToInteger, half-width handle", TimeAlone([&] { IntSink = TextToInteger(halfWidth.c_str()); }));
    PrintPiece("TextToInteger, full-width handle", TimeAlone([&] { IntSink = TextToInteger(fullWidth.c_str()); }));
    PrintPiece("LCMapStringA of the full-width handle (inside TextToInteger)", TimeAlone([&] {
                   // Narrows the full-width digits with the Simplified Chinese locale; the output
                   // length is the input length plus one, within the 255-byte buffer for any
                   // handle text.
                   IntSink = LCMapStringA(MAKELCID(MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), SORT_DEFAULT),
                                          LCMAP_HALFWIDTH, fullWidth.c_str(), static_cast<int>(fullWidth.size()),
                                          buffer, static_cast<int>(fullWidth.size() + 1));
               }));
}

void PrintCounts(const char *name, const HeapCounts &c)
{
    printf("%-52s %6ld %8lld B %6ld %8lld B %7ld\n", name, c.taken, c.takenBytes, c.givenBack, c.givenBackBytes,
           c.resized);
}

void CountHeapUse(const Dll &dll, HWND own, const std::vector<Titles> &titles, const std::string &title)
{
    // Fails if the DLL's heap imports cannot be redirected to the counters, since every count
    // below comes through them.
    CountingImports counting(dll.module);
    if (!counting.Applied())
        Fail("cannot patch the DLL's heap imports");
    printf("\nheap blocks of one call, counted in the DLL's imports (steady state, after one warm-up call)\n");
    printf("%-52s %6s %10s %6s %10s %7s\n", "", "taken", "bytes", "freed", "bytes", "resized");
    for (const auto &t : titles) {
        SetWindowTextA(own, t.text.c_str());
        Sink = dll.get(own);
        // Take discards what the warm-up call counted, so the next Take reports only the second,
        // steady-state call.
        counting.Take();
        Sink = dll.get(own);
        PrintCounts((std::string("get, ") + t.name).c_str(), counting.Take());
    }
    // An empty title is counted apart, as the case where the read returns null.
    SetWindowTextA(own, "");
    Sink = dll.get(own);
    counting.Take();
    Sink = dll.get(own);
    PrintCounts("get, empty title (null result)", counting.Take());

    const std::string handles[2] = {HalfWidthHandle(own), FullWidthHandle(own)};
    const char *names[2] = {"set, half-width handle", "set, full-width handle"};
    for (int i = 0; i < 2; ++i) {
        // Each write form is also warmed up once and then counted on its second call.
        IntSink = dll.set(handles[i].c_str(), title.c_str());
        counting.Take();
        IntSink = dll.set(handles[i].c_str(), title.c_str());
        PrintCounts(names[i], counting.Take());
    }
    // Full-width slashes make the narrowing copy the text twice on the C heap.
    const std::string slashed = HalfWidthHandle(own) + "\xA3\xAF\xA3\xDC";
    IntSink = dll.set(slashed.c_str(), title.c_str());
    counting.Take();
    IntSink = dll.set(slashed.c_str(), title.c_str());
    PrintCounts("set, handle followed by full-width / and \\", counting.Take());
}

void PrintSnapshot(const char *name, long calls, const HeapSnapshot &s, const HeapSnapshot &base)
{
    // Each absolute figure is followed by its change from `base`, e.g. 105 blocks against a base
    // of 100 prints 105 blocks (+5).
    printf("%-24s %7ld calls %5lld blocks (%+lld) %7lld B (%+lld)  resident %6lld KiB (%+lld)  committed %6lld KiB "
           "(%+lld)\n",
           name, calls, s.busyBlocks, s.busyBlocks - base.busyBlocks, s.busyBytes, s.busyBytes - base.busyBytes,
           s.workingSet / 1024, (s.workingSet - base.workingSet) / 1024, s.committed / 1024,
           (s.committed - base.committed) / 1024);
}

// Serves this thread's message queue, as a host with windows does.
void PumpMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Heap in use across the whole process after more and more calls, the
// library's and, for comparison, the bare platform call's.
void MeasureGrowth(const Dll &dll, HWND own, const std::string &title)
{
    printf("\nprocess memory against the number of calls (blocks and bytes in use in all heaps, resident and\n"
           "committed memory; change from the first line in parentheses; messages served every 1000 calls)\n");
    const std::string halfWidth = HalfWidthHandle(own);
    const std::string fullWidth = FullWidthHandle(own);
    SetWindowTextA(own, title.c_str());
    // `done` carries over between steps, so each step only adds calls: 1000, then 9000 more, then
    // 90000 more.
    const long steps[] = {1000, 10000, 100000};
    enum Kind { LibraryRead, LibraryWrite, PlatformWrite };
    const struct {
        const char *name;
        Kind kind;
    } kinds[] = {{"get, calling thread", LibraryRead},
                 {"set, full-width handle", LibraryWrite},
                 {"atoi + SetWindowTextA", PlatformWrite}};
    for (const auto &k : kinds) {
        long done = 0;
        // Taken at the first step, so the deltas show growth from 1000 to 100000 calls, apart from
        // one-time setup in the first thousand.
        HeapSnapshot base;
        for (long step : steps) {
            for (; done < step; ++done) {
                // The kind is chosen per call inside the loop, so all three kinds share the same
                // loop overhead.
                if (k.kind == LibraryRead)
                    Sink = dll.get(own);
                else if (k.kind == LibraryWrite)
                    IntSink = dll.set(fullWidth.c_str(), title.c_str());
                else
                    IntSink = SetWindowTextA(reinterpret_cast<HWND>(static_cast<INT_PTR>(atoi(halfWidth.c_str()))),
                                             title.c_str());
                // Fires on calls 999, 1999 and so on, once per thousand calls, so the window's
                // queued messages are served as in a host.
                if (done % 1000 == 999)
                    PumpMessages();
            }
            const HeapSnapshot now = TakeHeapSnapshot();
            if (step == steps[0])
                base = now;
            PrintSnapshot(k.name, done, now, base);
        }
    }
}

}  // namespace

// With the argument "unicode" only the Unicode exports are measured.
int main(int argc, char **argv)
{
    // Unbuffered, so each line appears as it is printed, even when a later Fail ends the process.
    setvbuf(stdout, nullptr, _IONBF, 0);
    // The test titles and full-width digits are code page 936 bytes; under any other ANSI code
    // page they would mean other characters.
    if (GetACP() != 936)
        Fail("the ANSI code page is not 936; run under LC_ALL=zh_CN.UTF-8");
    // A high priority and a single processor (mask 1) keep timings from moving between cores and
    // from yielding to most other work.
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
    SetThreadAffinityMask(GetCurrentThread(), 1);
    // The runtime's globals get this program's module and heap before any of its routines is timed
    // below.
    ModuleHandle = GetModuleHandleA(nullptr);
    ProcessHeap = GetProcessHeap();
    PrintMachine();

    const std::string path = Directory() + "Quillmar.dll";
    // The Unicode measurements load the DLL themselves from `path` and need neither window.
    if (argc > 1 && !strcmp(argv[1], "unicode")) {
        MeasureUnicode(path);
        return 0;
    }
    HWND own = OwnWindow();
    const std::string shortTitle = "\xBC\xC7\xCA\xC2\xB1\xBE";   // notepad, 6 bytes
    const std::vector<Titles> titles = {
        {"short title (6 B)", shortTitle}, {"120-byte title", GbkTitle(120)}, {"254-byte title", GbkTitle(254)}};
    SetWindowTextA(own, shortTitle.c_str());
    MeasureFirstCalls(path, own);
    MeasureEntry(own);

    // The window of another process: it ends when its standard input closes.
    WindowOwner owner(Directory() + "quillmar_bench_owner.exe", "", 600000);
    // Fails if the owner process shows no live window, since every cross-process measurement needs
    // it.
    if (!IsWindow(owner.window()))
        Fail("the window owner showed no window");
    Dll dll = LoadQuillmar(path);
    MeasureReads(dll, own, owner.window(), titles);
    MeasureWrites(dll, own, owner.window(), shortTitle);
    MeasurePieces(own, owner.window(), titles);
    CountHeapUse(dll, own, titles, shortTitle);
    MeasureGrowth(dll, own, shortTitle);
    MeasureUnicode(path);
    // Ends the owner process before this process unloads the DLL and destroys its own window.
    owner.Finish();
    FreeLibrary(dll.module);
    DestroyWindow(own);
    return 0;
}
