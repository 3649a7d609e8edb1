// Windows as qmtitle sees them: their texts and facts, the filters of list, find and
// wait, the one line or JSON object each is printed as, and the commands that print or
// change them: list, find, get and set.
#pragma once
#include <vector>
#include "qmtitle_request.h"

struct WindowFacts {
    HWND window = nullptr;
    std::wstring title;           // a control's text
    std::wstring className;
    DWORD pid = 0;
    std::wstring process;         // the executable's file name; empty when the system does not say
    bool visible = false;
    RECT rect = {};               // on the screen
    bool control = false;         // a window inside a top-level window: the fields below count
    HWND parent = nullptr;
    std::wstring name;            // the control's name as the DLL gives it ("Edit2")
    DWORD id = 0;                 // the control ID
    bool answered = false;        // the text is the control's own answer, not the caption the system holds
};

// What a read gives when the text outgrew every room it was read into.
const int TitleKeptGrowing = -1000;

// The whole title of `window`, asked of the window through the DLL within `timeout`
// ms, into `title`; 0, the DLL's status code or TitleKeptGrowing.
int ReadTitle(const Quillmar &quillmar, HWND window, unsigned int timeout, std::wstring &title);

// The same, each question given what is left until `deadline` (of GetTickCount64);
// StatusTimeout without a question once nothing is left.
int ReadTitleBefore(const Quillmar &quillmar, HWND window, ULONGLONG deadline, std::wstring &title);

// The caption the system holds for `window`, read without a wait.
int ReadCaption(const Quillmar &quillmar, HWND window, std::wstring &caption);

// The facts of `window` with its text `title`; a control's as well when the DLL names
// it one, `answered` telling whether the text came from the control itself.
WindowFacts FactsOf(const Quillmar &quillmar, HWND window, const std::wstring &title, bool answered = true);

// Whether `window` passes the filters that need no text: visibility (unless
// `hiddenToo`), process id and class.
bool PassesCheapFilters(HWND window, const WindowFilter &filter, bool hiddenToo);

// Whether `title` passes the filter on the text: TEXT, whole with --exact.
bool TitleMatches(const std::wstring &title, const WindowFilter &filter);

// Whether a window of `facts` passes the filters on its text and its process.
bool PassesTextFilters(const WindowFacts &facts, const WindowFilter &filter);

// The windows that `filter` lets through, in the system's order: the top-level windows
// with a title, or every window inside filter.in, whose texts are asked for with one
// deadline `answerTime` ms away for all of them.
std::vector<WindowFacts> MatchingWindows(const Quillmar &quillmar, const WindowFilter &filter, DWORD answerTime);

// Prints a window: handle, a tab and the escaped title, for a control handle, a tab,
// its name, a tab and its text; or one JSON object.
void PrintWindow(const WindowFacts &facts, bool json);

// list and find; get and set.
int ListWindows(const Quillmar &quillmar, const Request &request);
int GetTitle(const Quillmar &quillmar, const Request &request);
int SetTitle(const Quillmar &quillmar, const Request &request);

// Says what the DLL's status `status` for `window` means and gives the exit status.
int ReportStatus(int status, HWND window, const wchar_t *action);
