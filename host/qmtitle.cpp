// qmtitle: lists, finds, reads, sets, waits for and watches the titles of windows and
// the texts of controls, and names the window at a point or under a click, through
// Quillmar.dll from a shell. This file holds the usage, the exit table and the
// dispatcher, which stands on the commands; the command line is read below them.
#include <windows.h>
#include <vector>
#include "qmtitle_help.h"
#include "qmtitle_library.h"
#include "qmtitle_output.h"
#include "qmtitle_pointer.h"
#include "qmtitle_request.h"
#include "qmtitle_wait.h"
#include "qmtitle_windows.h"

static const wchar_t Usage[] =
    L"usage: qmtitle list [--all] [--json] [--timeout DURATION] [FILTERS]\n"
    L"       qmtitle find [--all] [--json] [--exact] [--timeout DURATION] [FILTERS] [TEXT]\n"
    L"       qmtitle get [--json] [--timeout DURATION] [--control NAME|ID] HWND\n"
    L"       qmtitle set [--timeout DURATION] [--control NAME|ID] HWND TITLE\n"
    L"       qmtitle wait [--all] [--json] [--exact] [--gone] [--timeout DURATION]\n"
    L"                    [--interval DURATION] [FILTERS] [TEXT]\n"
    L"       qmtitle watch [--timeout DURATION] [--count N] [--interval DURATION] HWND\n"
    L"       qmtitle at [--inner] [--json] X Y\n"
    L"       qmtitle pick [--inner] [--json] [--timeout DURATION]\n"
    L"       qmtitle help [--open]\n"
    L"\n"
    L"  list   the visible top-level windows that have a title, one a line: handle, a tab,\n"
    L"         the title; with --all hidden windows too. With --in HWND every window inside\n"
    L"         window HWND, hidden and untitled ones too, in the system's order: handle, a\n"
    L"         tab, the control's name, a tab, its text\n"
    L"  find   the windows of list that the filters and TEXT let through: the title contains\n"
    L"         TEXT in any case (with --exact: the whole title is TEXT); exit status 1 and no\n"
    L"         output when none does\n"
    L"  get    print the whole title of window HWND, or with --control the text of its\n"
    L"         control NAME|ID\n"
    L"  set    set the title of window HWND to TITLE (\"\" clears it), or with --control the\n"
    L"         text of its control NAME|ID\n"
    L"  wait   wait until a window of find exists and print its line, or with --gone until\n"
    L"         none does; exit status 1 when the timeout ends first\n"
    L"  watch  print the title of window HWND, then a line each time it changes, until N\n"
    L"         changes were printed (status 0), the window goes away (6) or the timeout\n"
    L"         ends first (1)\n"
    L"  at     print the line of the top-level window at point X, Y of the screen, or with\n"
    L"         --inner of the innermost control there (a control's line as with --in)\n"
    L"  pick   wait for a click of the left mouse button anywhere, keep it from pressing\n"
    L"         what it lands on, and print the line of the window clicked as at does; Esc,\n"
    L"         Ctrl+C and the timeout end it with exit status 1\n"
    L"  help   print this text; with --open open help\\index.html beside qmtitle.exe\n"
    L"\n"
    L"FILTERS: --class NAME (the window class), --pid N (the process id), --process NAME\n"
    L"(the executable's file name, .exe may be left out); names match in any case.\n"
    L"--in HWND looks at the windows inside window HWND instead of the top-level windows,\n"
    L"and --control NAME|ID with it at that control alone. find and wait take filters\n"
    L"alone, without TEXT.\n"
    L"A control's NAME is its class and its rank among the windows of that class in its\n"
    L"top-level window, counted from 1 in the system's order (Edit1, Button2), in any\n"
    L"case; digits alone are its control ID. Quillmar.dll names controls and finds them.\n"
    L"The titles of top-level windows are read as the system holds them: a listing never\n"
    L"waits on a window. With --in each control is asked for its text, all of them within\n"
    L"one --timeout (default 1s; each look of wait gives them a second, past its --timeout\n"
    L"if need be); a control that did not answer in time is listed with the text the\n"
    L"system holds.\n"
    L"--json prints one JSON object a line, in UTF-8: hwnd, hex, title, class, pid,\n"
    L"process, visible and rect (left, top, right, bottom on the screen); for a control\n"
    L"also parent, control (its name), id and answered (false: the text the system holds).\n"
    L"\n"
    L"DURATION is a number and its unit: 500ms, 2s, 1.5s; a bare number is refused.\n"
    L"  option      get, set, list --in, find --in     wait, watch, pick\n"
    L"  --timeout   how long windows may take to       how long the command runs\n"
    L"              answer (default 1s)                (default: no limit)\n"
    L"  --interval  -                                  time between looks (default 100ms)\n"
    L"\n"
    L"HWND is a signed or unsigned 32-bit decimal number (-65520 and 4294901776 are the\n"
    L"same handle) or hexadecimal with 0x (0xFFFF0010); qmtitle prints it as unsigned\n"
    L"decimal. X and Y are signed decimal pixels. A title, a text and a name are printed\n"
    L"on one line: tab, carriage return, line feed and backslash as \\t, \\r, \\n and \\\\,\n"
    L"other control characters (U+0000-U+001F, U+007F-U+009F) as \\xHH, and U+2028,\n"
    L"U+2029, the bidirectional controls (U+202A-U+202E, U+2066-U+2069) and a lone\n"
    L"surrogate as \\uHHHH.\n"
    L"\n"
    L"Lines end in LF on a file or pipe, in CR LF on a console. On a console text shows\n"
    L"as it is. Into a file or pipe it goes as UTF-8, or with --ansi as code page 936\n"
    L"(GBK) bytes, where a character that code page lacks becomes one ?; --json is UTF-8\n"
    L"always. --utf8 is accepted and changes nothing.\n"
    L"Options may stand anywhere; after -- every word is an argument. Commands and\n"
    L"options ignore case. Quillmar.dll is loaded from the folder of qmtitle.exe.\n"
    L"\n"
    L"Exit status: 0 done, 1 nothing found or timed out (no such window or control, no\n"
    L"match, the timeout ended first, a pick ended by Esc or Ctrl+C, no help page), 2 usage\n"
    L"error, 3 Quillmar.dll could not be loaded, 4 a window did not respond, 5 the system\n"
    L"or the window refused (or a title kept growing while read), 6 the watched window\n"
    L"went away.\n";

// Follows the complaint on standard error when the command line cannot be read; the usage itself
// is not repeated there.
static const wchar_t UsageHint[] = L"run 'qmtitle help' for usage\n";

// Hands the request to the command that serves it and returns that command's exit status
// unchanged; list and find share one lister, and Help gets here only with --open, since main
// prints the usage itself otherwise.
static int Run(const Quillmar &quillmar, const Request &request)
{
    switch (request.command) {
    case Command::List:
    case Command::Find: return ListWindows(quillmar, request);
    case Command::Get: return GetTitle(quillmar, request);
    case Command::Set: return SetTitle(quillmar, request);
    case Command::Wait: return WaitForWindow(quillmar, request);
    case Command::Watch: return WatchTitle(quillmar, request);
    case Command::At: return WindowAtPoint(quillmar, request);
    case Command::Pick: return PickWindow(quillmar, request);
    // With --open only: OpenHelpPage opens help\index.html from the folder of qmtitle.exe.
    case Command::Help: return OpenHelpPage(quillmar);
    }
    // Reached only when request.command holds none of the values above; the program then ends with
    // NothingFound.
    return NothingFound;
}

// True when `word` equals `name` in any case: _wcsicmp returns zero on a case-insensitive match,
// so --HELP counts as --help.
static bool Named(const std::wstring &word, const wchar_t *name)
{
    return !_wcsicmp(word.c_str(), name);
}

// Only a lone argument counts: qmtitle -h alone asks for usage, while qmtitle list -h goes to
// ReadCommandLine like any other words. /? and -h must match exactly; --help matches in any case.
static bool AsksForUsage(const std::vector<std::wstring> &arguments)
{
    if (arguments.size() != 1)
        return false;
    const std::wstring &word = arguments[0];
    return word == L"/?" || word == L"-h" || Named(word, L"--help");
}

int main()
{
    // The program's own name is already dropped, so arguments[0] is the first word after it.
    const std::vector<std::wstring> arguments = CommandLineArguments();
    Request request;
    // For a lone usage request the command line is not read at all: `request` keeps its defaults
    // and files and pipes keep UTF-8, the initial encoding.
    if (!AsksForUsage(arguments)) {
        const std::wstring problem = ReadCommandLine(arguments, request);
        // The encoding is chosen before anything is written, so even the complaint below reaches a
        // file or pipe in it.
        EncodeFilesAs(request.ansi ? FileEncoding::Ansi : FileEncoding::Utf8);
        if (!problem.empty()) {
            Complain(problem);
            WriteText(Channel::Err, UsageHint);
            // A command line that cannot be read stops here, before the DLL is loaded, so a usage
            // error is reported even without Quillmar.dll.
            return BadArguments;
        }
    }
    // help without --open needs no DLL: the usage prints and the program ends with Done even where
    // Quillmar.dll is missing or of the other machine.
    if (request.command == Command::Help && !request.openPage) {
        WriteText(Channel::Out, Usage);
        return Done;
    }
    // Zero-initialized so that every slot is null until LoadQuillmar binds it; binding stops at
    // the first missing function, leaving the slots after it null.
    Quillmar quillmar = {};
    // LoadQuillmar has already said why on standard error whenever it returns anything but Done,
    // so main only passes that status on.
    const int loaded = LoadQuillmar(quillmar);
    return loaded == Done ? Run(quillmar, request) : loaded;
}
