// What listing the controls of a form costs with qmtitle (list --in, a process of its
// own) against a plain loop of the platform's calls over the same controls in this
// process (EnumChildWindows, then SendMessageTimeoutW with WM_GETTEXTLENGTH and
// WM_GETTEXT, a timeout of a second for each control), on a form of another process
// with 58 controls, calm and with its thread busy. In between, the DLL calls that
// qmtitle makes for each control (QM_GetWindowTextW and QM_GetControlNameW), made
// from this process, without qmtitle's start.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <functional>
#include <string>
#include <vector>
#include "bench/timing.h"
#include "support/control_form_process.h"

namespace {

using GetTextFn = int(WINAPI *)(HWND, wchar_t *, int, unsigned int);
using GetNameFn = int(WINAPI *)(HWND, wchar_t *, int);

[[noreturn]] void Fail(const char *what)
{
    fprintf(stderr, "controls bench: %s\n", what);
    fflush(stderr);
    ExitProcess(2);
}

std::string Directory()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string directory(path, length);
    return directory.substr(0, directory.find_last_of("\\/") + 1);
}

double Milliseconds(long long ticks)
{
    return static_cast<double>(ticks) * NanosecondsPerTick() / 1e6;
}

BOOL CALLBACK Collect(HWND window, LPARAM list)
{
    reinterpret_cast<std::vector<HWND> *>(list)->push_back(window);
    return TRUE;
}

// The plain loop: every control of `form` asked for its text, a second each.
// Returns how many answered; their texts go to `texts`.
int PlainLoop(HWND form, std::vector<std::wstring> &texts)
{
    std::vector<HWND> controls;
    EnumChildWindows(form, Collect, reinterpret_cast<LPARAM>(&controls));
    texts.assign(controls.size(), L"");
    int answered = 0;
    for (size_t i = 0; i < controls.size(); ++i) {
        DWORD_PTR length = 0;
        if (!SendMessageTimeoutW(controls[i], WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 1000, &length))
            continue;
        std::wstring text(length + 1, L'\0');
        DWORD_PTR copied = 0;
        if (!SendMessageTimeoutW(controls[i], WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(&text[0]),
                                 SMTO_ABORTIFHUNG, 1000, &copied))
            continue;
        text.resize(copied);
        texts[i] = text;
        ++answered;
    }
    return answered;
}

// The DLL calls qmtitle makes for each control, from this process: its text within what
// is left of one second for all (with `texts`), and its name (with `names`).
int DllLoop(HWND form, GetTextFn getText, GetNameFn getName, bool texts, bool names)
{
    std::vector<HWND> controls;
    EnumChildWindows(form, Collect, reinterpret_cast<LPARAM>(&controls));
    const ULONGLONG deadline = GetTickCount64() + 1000;
    int answered = 0;
    for (HWND control : controls) {
        wchar_t text[256], name[300];
        const ULONGLONG now = GetTickCount64();
        if (texts && now < deadline && getText(control, text, 256, static_cast<unsigned int>(deadline - now)) >= 0)
            ++answered;
        if (names)
            getName(control, name, 300);
    }
    return answered;
}

// Milliseconds that `f` takes.
template <typename F>
double Timed(F f)
{
    const long long start = Ticks();
    f();
    return Milliseconds(Ticks() - start);
}

// Runs qmtitle.exe with `arguments`, its output into the file `output`; its run time
// in milliseconds, from CreateProcess to its end.
double RunQmtitle(const std::string &arguments, const std::string &output)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE file = CreateFileA(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        Fail("cannot write qmtitle's output");
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = file;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string line = "\"" + Directory() + "qmtitle.exe\" " + arguments;
    PROCESS_INFORMATION info = {};
    const long long start = Ticks();
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
        Fail("cannot start qmtitle.exe");
    WaitForSingleObject(info.hProcess, INFINITE);
    const long long end = Ticks();
    DWORD code = 1;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    CloseHandle(file);
    if (code != 0)
        Fail("qmtitle.exe did not end with 0");
    return Milliseconds(end - start);
}

std::string ReadAll(const std::string &path)
{
    std::string bytes;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char chunk[4096];
    DWORD got = 0;
    while (file != INVALID_HANDLE_VALUE && ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return bytes;
}

// The texts of qmtitle's lines (handle, tab, name, tab, text), as UTF-16.
std::vector<std::wstring> ListedTexts(const std::string &listing)
{
    std::vector<std::wstring> texts;
    size_t at = 0;
    while (at < listing.size()) {
        const size_t end = listing.find('\n', at);
        const std::string line = listing.substr(at, end - at);
        const size_t tab = line.find('\t', line.find('\t') + 1);
        const std::string text = tab == std::string::npos ? "" : line.substr(tab + 1);
        std::wstring wide(text.size(), L'\0');
        wide.resize(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                                        static_cast<int>(wide.size())));
        texts.push_back(wide);
        at = end == std::string::npos ? listing.size() : end + 1;
    }
    return texts;
}

// Times each of `cases` once a round for `rounds` rounds, in an order that turns by one
// each round, so that drift of the machine falls on all of them alike.
std::vector<std::vector<double>> Interleaved(int rounds, const std::vector<std::function<double()>> &cases)
{
    std::vector<std::vector<double>> times(cases.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < cases.size(); ++i) {
            const size_t which = (i + round) % cases.size();
            times[which].push_back(cases[which]());
        }
    return times;
}

void PrintTimes(const char *what, const std::vector<double> &times, const char *note = "")
{
    printf("%-58s %9.1f ms  (%.1f-%.1f, %zu runs)%s\n", what, Median(times), Quantile(times, 0), Quantile(times, 1),
           times.size(), note);
}

// How long the form's thread sleeps for each busy run: longer than any run takes before
// the system counts the thread as hung (five seconds), so that every run meets it busy.
constexpr DWORD BusyMs = 8000;

}  // namespace

int main()
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    const std::string folder = Directory();
    HMODULE dll = LoadLibraryA((folder + "Quillmar.dll").c_str());
    const auto getText = reinterpret_cast<GetTextFn>(reinterpret_cast<void *>(GetProcAddress(dll, "QM_GetWindowTextW")));
    const auto getName = reinterpret_cast<GetNameFn>(reinterpret_cast<void *>(GetProcAddress(dll, "QM_GetControlNameW")));
    if (!getText || !getName)
        Fail("cannot load Quillmar.dll and its exports");
    ControlForm form(folder + "quillmar_bench_form.exe", "--controls 50");
    if (!IsWindow(form.form()))
        Fail("the form showed no window");
    const std::string in = "list --in " + std::to_string(static_cast<unsigned long>(
                                               reinterpret_cast<UINT_PTR>(form.form()) & 0xFFFFFFFFu));
    const std::string output = folder + "controls_bench_listing.txt";

    // Both sides read the same texts before either is timed.
    std::vector<std::wstring> texts;
    if (PlainLoop(form.form(), texts) != 58)
        Fail("the form does not have 58 controls that answer");
    RunQmtitle(in, output);
    if (ListedTexts(ReadAll(output)) != texts)
        Fail("qmtitle and the plain loop read different texts");
    printf("Listing the 58 controls of a form of another process (control_form --controls 50)\n\n");

    printf("Calm form\n");
    const std::vector<std::vector<double>> runs =
        Interleaved(21, {[&] { return RunQmtitle(in, output); },
                         [&] { return RunQmtitle("get " + in.substr(10), output); },
                         [&] { return RunQmtitle(in + " --class none", output); }});
    PrintTimes("qmtitle list --in FORM (a process of its own)", runs[0]);
    PrintTimes("qmtitle get FORM (the start alone: one caption)", runs[1]);
    PrintTimes("qmtitle list --in FORM --class none (no control asked)", runs[2]);
    const HWND window = form.form();
    const std::vector<std::vector<double>> loops = Interleaved(
        51, {[&] { return Timed([&] { PlainLoop(window, texts); }); },
             [&] { return Timed([&] { DllLoop(window, getText, getName, true, true); }); },
             [&] { return Timed([&] { DllLoop(window, getText, getName, true, false); }); },
             [&] { return Timed([&] { DllLoop(window, getText, getName, false, true); }); }});
    PrintTimes("plain loop in this process", loops[0]);
    PrintTimes("the DLL calls qmtitle makes, in this process", loops[1]);
    PrintTimes("  of them QM_GetWindowTextW alone", loops[2]);
    PrintTimes("  of them QM_GetControlNameW alone", loops[3]);

    printf("\nBusy form: its thread asleep for %lu ms from the start of each run\n",
           static_cast<unsigned long>(BusyMs));
    std::vector<double> qmtitle, plain, plainAnswered;
    for (int i = 0; i < 3; ++i) {
        form.Stall(BusyMs);
        long long start = Ticks();
        qmtitle.push_back(RunQmtitle(in + " --json", output));
        const std::string listing = ReadAll(output);
        size_t unanswered = 0;
        for (size_t at = listing.find("\"answered\":false"); at != std::string::npos;
             at = listing.find("\"answered\":false", at + 1))
            ++unanswered;
        if (unanswered != 58)
            Fail("qmtitle listed a control of the busy form as answered");
        Sleep(static_cast<DWORD>(BusyMs - Milliseconds(Ticks() - start) + 500));
        form.Clicks();   // awake again

        form.Stall(BusyMs);
        start = Ticks();
        plainAnswered.push_back(PlainLoop(form.form(), texts));
        plain.push_back(Milliseconds(Ticks() - start));
        const double passed = Milliseconds(Ticks() - start);
        if (passed < BusyMs)
            Sleep(static_cast<DWORD>(BusyMs - passed + 500));
        form.Clicks();
    }
    PrintTimes("qmtitle list --in FORM (--timeout 1s for the listing)", qmtitle, "  58 of 58 unanswered");
    char note[64];
    snprintf(note, sizeof note, "  %.0f of 58 answered", Median(plainAnswered));
    PrintTimes("plain loop (1 s for each control)", plain, note);
    DeleteFileA(output.c_str());
    return 0;
}
