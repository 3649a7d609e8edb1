// The windows inside a window, for list, find and wait with --in, and the control that
// get and set --control name. A control's name and how a name or an ID finds it are the
// DLL's to say: qmtitle asks it and never works either out itself.
#include "qmtitle_controls.h"
#include "qmtitle_output.h"

static BOOL CALLBACK CollectControl(HWND window, LPARAM list)
{
    reinterpret_cast<std::vector<HWND> *>(list)->push_back(window);
    return TRUE;
}

// The windows inside `filter.in` to ask for their texts: all of them, or the one
// --control names.
static std::vector<HWND> Candidates(const Quillmar &quillmar, const WindowFilter &filter)
{
    std::vector<HWND> windows;
    if (filter.control.empty()) {
        EnumChildWindows(filter.in, CollectControl, reinterpret_cast<LPARAM>(&windows));
        return windows;
    }
    HWND found = nullptr;
    if (quillmar.FindControlW(filter.in, filter.control.c_str(), &found) == 0)
        windows.push_back(found);
    return windows;
}

std::vector<WindowFacts> MatchingControls(const Quillmar &quillmar, const WindowFilter &filter, ULONGLONG deadline)
{
    std::vector<WindowFacts> matching;
    for (HWND window : Candidates(quillmar, filter)) {
        if (!PassesCheapFilters(window, filter, true))
            continue;
        // The one deadline is shared: a control that keeps the listing waiting leaves
        // the controls after it what is left, and nothing once it is spent.
        std::wstring text;
        const int asked = ReadTitleBefore(quillmar, window, deadline, text);
        if (asked == StatusNoWindow || (asked != 0 && ReadCaption(quillmar, window, text) != 0))
            continue;   // gone meanwhile
        // The text first: a name is the dearest fact of a control, and is asked for only
        // for those that pass.
        if (!TitleMatches(text, filter))
            continue;
        const WindowFacts facts = FactsOf(quillmar, window, text, asked == 0);
        if (PassesTextFilters(facts, filter))
            matching.push_back(facts);
    }
    return matching;
}

int FindNamedControl(const Quillmar &quillmar, const Request &request, HWND &window)
{
    const std::wstring &control = request.filter.control;
    if (control.empty())
        return Done;
    HWND found = nullptr;
    const int status = quillmar.FindControlW(window, control.c_str(), &found);
    if (status == 0) {
        window = found;
        return Done;
    }
    if (status != StatusNoControl)
        return ReportStatus(status, window, L"look for a control in");
    Complain(L"window " + HandleText(window) + L" has no control " + EscapedTitle(control));
    return NothingFound;
}
