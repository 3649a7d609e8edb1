// The windows inside a window: listed with one deadline for all their texts, and a
// control of a window found by its name or ID, through the DLL, which holds that rule.
#pragma once
#include <vector>
#include "qmtitle_request.h"
#include "qmtitle_windows.h"

// Every window inside filter.in that `filter` lets through, in the platform's order
// (EnumChildWindows: depth first), hidden and untitled ones too. Each is asked for its
// text with what is left until `deadline` (of GetTickCount64); one that did not answer
// in time is listed with the caption the system holds and answered false.
std::vector<WindowFacts> MatchingControls(const Quillmar &quillmar, const WindowFilter &filter, ULONGLONG deadline);

// With a control given (request.filter.control), replaces `window` by its control of that name or ID; Done,
// or the exit status after saying why there is none. Without, leaves it alone: Done.
int FindNamedControl(const Quillmar &quillmar, const Request &request, HWND &window);
