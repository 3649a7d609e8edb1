// Top-level windows as qmtitle sees them: their facts, the filters of list, find and
// wait, and the one line or JSON object each is printed as.
#pragma once
#include <vector>
#include "qmtitle_request.h"

struct WindowFacts {
    HWND window;
    std::wstring title;
    std::wstring className;
    DWORD pid;
    std::wstring process;   // the executable's file name; empty when the system does not say
    bool visible;
};

// What ReadTitle gives when the title outgrew every room it was read into.
const int TitleKeptGrowing = -1000;

// The whole title of `window` through the DLL, into `title`; 0, the DLL's status code
// or TitleKeptGrowing.
int ReadTitle(const Quillmar &quillmar, HWND window, unsigned int timeout, std::wstring &title);

// The top-level windows that `filter` lets through, with a title, in the system's order.
std::vector<WindowFacts> MatchingWindows(const Quillmar &quillmar, const WindowFilter &filter);

// Prints a window: handle, a tab and the escaped title, or one JSON object.
void PrintWindow(const WindowFacts &facts, bool json);

// list and find; get and set.
int ListWindows(const Quillmar &quillmar, const Request &request);
int GetTitle(const Quillmar &quillmar, const Request &request);
int SetTitle(const Quillmar &quillmar, const Request &request);

// Says what the DLL's status `status` for `window` means and gives the exit status.
int ReportStatus(int status, HWND window, const wchar_t *action);
