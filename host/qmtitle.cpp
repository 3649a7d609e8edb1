// qmtitle: lists, finds, reads, sets, waits for and watches window titles through
// Quillmar.dll from a shell. This file holds the usage, the exit table and the
// dispatcher, which stands on the commands; the command line is read below them.
#include <windows.h>
#include <vector>
#include "qmtitle_help.h"
#include "qmtitle_library.h"
#include "qmtitle_output.h"
#include "qmtitle_request.h"
#include "qmtitle_wait.h"
#include "qmtitle_windows.h"

static const wchar_t Usage[] =
    L"usage: qmtitle list [--all] [--json] [FILTERS]\n"
    L"       qmtitle find [--all] [--json] [--exact] [FILTERS] [TEXT]\n"
    L"       qmtitle get [--json] [--timeout DURATION] HWND\n"
    L"       qmtitle set [--timeout DURATION] HWND TITLE\n"
    L"       qmtitle wait [--all] [--json] [--exact] [--gone] [--timeout DURATION] [--interval DURATION] [FILTERS] [TEXT]\n"
    L"       qmtitle watch [--timeout DURATION] [--count N] [--interval DURATION] HWND\n"
    L"       qmtitle help [--open]\n"
    L"\n"
    L"  list   the visible top-level windows that have a title, one a line: handle, a tab,\n"
    L"         the title; with --all hidden windows too\n"
    L"  find   the windows of list that the filters and TEXT let through: the title contains\n"
    L"         TEXT in any case (with --exact: the whole title is TEXT); exit status 1 and no\n"
    L"         output when none does\n"
    L"  get    print the whole title of window HWND\n"
    L"  set    set the title of window HWND to TITLE (\"\" clears it)\n"
    L"  wait   wait until a window of find exists and print its line, or with --gone until\n"
    L"         none does; exit status 1 when the timeout ends first\n"
    L"  watch  print the title of window HWND, then a line each time it changes, until N\n"
    L"         changes were printed (status 0), the window goes away (6) or the timeout\n"
    L"         ends first (1)\n"
    L"  help   print this text; with --open open help\\index.html beside qmtitle.exe\n"
    L"\n"
    L"FILTERS: --class NAME (the window class), --pid N (the process id), --process NAME\n"
    L"(the executable's file name, .exe may be left out); names match in any case. find\n"
    L"and wait take filters alone, without TEXT.\n"
    L"--json prints one JSON object a line, in UTF-8: hwnd, hex, title, class, pid,\n"
    L"process and visible.\n"
    L"\n"
    L"DURATION is a number and its unit: 500ms, 2s, 1.5s; a bare number is refused.\n"
    L"  option      get, set                        wait, watch\n"
    L"  --timeout   how long a window may take to   how long the command runs\n"
    L"              answer (default 1s)             (default: no limit)\n"
    L"  --interval  -                               time between looks (default 100ms)\n"
    L"\n"
    L"HWND is a signed or unsigned 32-bit decimal number (-65520 and 4294901776 are the\n"
    L"same handle) or hexadecimal with 0x (0xFFFF0010); list, find and wait print it as\n"
    L"unsigned decimal. A title is printed on one line: tab, carriage return, line feed\n"
    L"and backslash as \\t, \\r, \\n and \\\\, other control characters (U+0000-U+001F,\n"
    L"U+007F-U+009F) as \\xHH, and U+2028, U+2029 and a lone surrogate as \\uHHHH.\n"
    L"\n"
    L"Lines end in LF on a file or pipe, in CR LF on a console. On a console text shows\n"
    L"as it is. Into a file or pipe it goes as UTF-8, or with --ansi as code page 936\n"
    L"(GBK) bytes, where a character that code page lacks becomes one ?; --json is UTF-8\n"
    L"always. --utf8 is accepted and changes nothing.\n"
    L"Options may stand anywhere; after -- every word is an argument. Commands and\n"
    L"options ignore case. Quillmar.dll is loaded from the folder of qmtitle.exe.\n"
    L"\n"
    L"Exit status: 0 done, 1 nothing found or timed out (no such window, no match, the\n"
    L"timeout ended first, no help page), 2 usage error, 3 Quillmar.dll could not be\n"
    L"loaded, 4 a window did not respond, 5 the system or the window refused (or a title\n"
    L"kept growing while read), 6 the watched window went away.\n";

static const wchar_t UsageHint[] = L"run 'qmtitle help' for usage\n";

static int Run(const Quillmar &quillmar, const Request &request)
{
    switch (request.command) {
    case Command::List:
    case Command::Find: return ListWindows(quillmar, request);
    case Command::Get: return GetTitle(quillmar, request);
    case Command::Set: return SetTitle(quillmar, request);
    case Command::Wait: return WaitForWindow(quillmar, request);
    case Command::Watch: return WatchTitle(quillmar, request);
    case Command::Help: return OpenHelpPage(quillmar);
    }
    return NothingFound;
}

static bool Named(const std::wstring &word, const wchar_t *name)
{
    return !_wcsicmp(word.c_str(), name);
}

static bool AsksForUsage(const std::vector<std::wstring> &arguments)
{
    if (arguments.size() != 1)
        return false;
    const std::wstring &word = arguments[0];
    return word == L"/?" || word == L"-h" || Named(word, L"--help");
}

int main()
{
    const std::vector<std::wstring> arguments = CommandLineArguments();
    Request request;
    if (!AsksForUsage(arguments)) {
        const std::wstring problem = ReadCommandLine(arguments, request);
        EncodeFilesAs(request.ansi ? FileEncoding::Ansi : FileEncoding::Utf8);
        if (!problem.empty()) {
            Complain(problem);
            WriteText(Channel::Err, UsageHint);
            return BadArguments;
        }
    }
    if (request.command == Command::Help && !request.openPage) {
        WriteText(Channel::Out, Usage);
        return Done;
    }
    Quillmar quillmar = {};
    const int loaded = LoadQuillmar(quillmar);
    return loaded == Done ? Run(quillmar, request) : loaded;
}
