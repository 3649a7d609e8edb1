// What every part of qmtitle shares: the exit statuses, the request the command line
// makes and how it is read, and the DLL's functions. The commands stand on this file;
// the dispatcher in qmtitle.cpp stands on the commands.
#pragma once
#include <windows.h>
#include <stdint.h>
#include <string>
#include <vector>

enum ExitStatus {
    Done = 0,
    NothingFound = 1,    // no such window or control, no match, the timeout ended first, a pick ended, no help page
    BadArguments = 2,
    NoLibrary = 3,       // Quillmar.dll or one of its functions could not be loaded
    NotResponding = 4,   // a window did not answer within the timeout
    Refused = 5,         // the system or the window refused, or a title never held still
    WindowGone = 6,      // the watched window went away
};

enum class Command { List, Find, Get, Set, Wait, Watch, At, Pick, Help };

// Which windows list, find and wait look at.
struct WindowFilter {
    bool inside = false;        // the windows inside `in` (--in) rather than the top-level windows
    HWND in = nullptr;
    std::wstring control;       // the control of this name or ID: inside `in`, or of get's and
                                // set's window; empty for any, or for the window itself
    bool all = false;           // hidden windows too
    std::wstring text;          // a title contains it (whole title with exact); empty for any title
    bool exact = false;
    std::wstring className;     // empty for any class
    bool pidGiven = false;
    DWORD pid = 0;
    std::wstring process;       // the executable's file name; empty for any
};

// How long a window is given to answer when the command line does not say.
const DWORD DefaultAnswerTime = 1000;

// What the command line asks for.
struct Request {
    Command command = Command::Help;
    WindowFilter filter;
    HWND window = nullptr;      // get, set, watch
    std::wstring title;         // set
    POINT point = {};           // at: a point of the screen
    bool inner = false;         // at, pick: the innermost control rather than its top-level window
    bool json = false;
    bool ansi = false;          // files and pipes get code page 936 bytes
    DWORD timeout = DefaultAnswerTime;   // milliseconds: answer time of get, set and listings of
                                         // controls; run time of wait, watch and pick
    bool timeoutGiven = false;
    bool gone = false;          // wait until no window matches
    unsigned count = 0;         // watch: changes to print, 0 for no limit
    DWORD interval = 100;       // wait and watch: milliseconds between looks
    bool openPage = false;      // help --open
};

// Fills `request` from the command-line words. Empty when they make sense, else the
// problem in one line; `request.ansi` is filled either way.
std::wstring ReadCommandLine(const std::vector<std::wstring> &words, Request &request);

// The functions of Quillmar.dll that qmtitle calls.
struct Quillmar {
    int(WINAPI *GetWindowTextW)(HWND, wchar_t *, int, unsigned int);
    int(WINAPI *SetWindowTextW)(HWND, const wchar_t *, unsigned int);
    INT_PTR(WINAPI *OpenHelp)();
    int(WINAPI *GetWindowCaptionW)(HWND, wchar_t *, int);
    int(WINAPI *GetControlNameW)(HWND, wchar_t *, int);
    int(WINAPI *FindControlW)(HWND, const wchar_t *, HWND *);
    int(WINAPI *WindowFromPoint)(int, int, int, HWND *);
    int(WINAPI *PickWindow)(int, unsigned int, HANDLE, HWND *);
};

// The DLL's status codes and flags, as its header defines them.
enum QuillmarStatus {
    StatusNoWindow = -1,
    StatusTimeout = -2,
    StatusAccessDenied = -4,
    StatusNoControl = -7,
    StatusCancelled = -8,
};
const int InnerFlag = 1;   // QM_INNER

// The handle's 32 significant bits, the same on 32- and 64-bit Windows.
inline uint32_t HandleNumber(HWND window)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
}

// A handle from its 32 bits, sign-extended as the platform extends them.
inline HWND HandleFromNumber(uint32_t number)
{
    return reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<int32_t>(number)));
}

inline std::wstring HandleText(HWND window)
{
    return std::to_wstring(HandleNumber(window));
}
