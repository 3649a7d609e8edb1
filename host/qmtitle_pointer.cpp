// at and pick: the DLL finds the window at a point or under a click (its hit test and
// its hooks), and qmtitle prints it as a listing would: a control as a control line,
// a top-level window as a line of list.
#include "qmtitle_pointer.h"
#include "qmtitle_output.h"
#include "qmtitle_windows.h"

// Prints the line of `window`: a control's text asked of it, a top-level window's the
// caption the system holds, as in the listings.
static int PrintFoundWindow(const Quillmar &quillmar, HWND window, bool json)
{
    std::wstring caption;
    const int status = ReadCaption(quillmar, window, caption);
    if (status != 0)
        return ReportStatus(status, window, L"read the title of");
    WindowFacts facts = FactsOf(quillmar, window, caption, false);
    std::wstring text;
    if (facts.control && ReadTitle(quillmar, window, DefaultAnswerTime, text) == 0) {
        facts.title = text;
        facts.answered = true;
    }
    PrintWindow(facts, json);
    return Done;
}

int WindowAtPoint(const Quillmar &quillmar, const Request &request)
{
    HWND window = nullptr;
    const int status = quillmar.WindowFromPoint(request.point.x, request.point.y, request.inner ? InnerFlag : 0,
                                                &window);
    const std::wstring point = std::to_wstring(request.point.x) + L", " + std::to_wstring(request.point.y);
    if (status == StatusNoWindow) {
        Complain(L"no window at " + point);
        return NothingFound;
    }
    if (status != 0) {
        Complain(L"could not find the window at " + point + L" (Quillmar.dll status " + std::to_wstring(status) + L")");
        return Refused;
    }
    return PrintFoundWindow(quillmar, window, request.json);
}

// Set while a pick waits, by Ctrl+C or Ctrl+Break, to end the pick as Esc does.
static HANDLE CancelPick;

static BOOL WINAPI CancelOnInterrupt(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    SetEvent(CancelPick);
    return TRUE;
}

// A pick without --timeout waits as long as the DLL can be asked to.
static const unsigned int LongestPick = 0xFFFFFFFF;

int PickWindow(const Quillmar &quillmar, const Request &request)
{
    CancelPick = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!CancelPick || !SetConsoleCtrlHandler(CancelOnInterrupt, TRUE)) {
        Complain(L"cannot watch for Ctrl+C (error " + std::to_wstring(GetLastError()) + L")");
        return Refused;
    }
    if (IsConsole(Channel::Err))
        Complain(L"click a window to pick it, or press Esc");
    HWND picked = nullptr;
    const int status = quillmar.PickWindow(request.inner ? InnerFlag : 0,
                                           request.timeoutGiven ? request.timeout : LongestPick, CancelPick, &picked);
    SetConsoleCtrlHandler(CancelOnInterrupt, FALSE);
    switch (status) {
    case 0:
        return PrintFoundWindow(quillmar, picked, request.json);
    case StatusCancelled:
    case StatusTimeout:
        return NothingFound;
    case StatusNoWindow:
        Complain(L"no window where the click landed");
        return NothingFound;
    default:
        Complain(L"could not watch the mouse (Quillmar.dll status " + std::to_wstring(status) + L")");
        return Refused;
    }
}
