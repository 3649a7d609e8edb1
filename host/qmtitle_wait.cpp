// wait and watch: they look at the windows again every interval. Title-change events
// are not raised on every system (Wine raises none); polling works everywhere. Each
// ending has its exit status: watch ends with Done after --count changes, WindowGone
// when its window goes away and NothingFound when the timeout ends first.
#include "qmtitle_wait.h"
#include "qmtitle_output.h"
#include "qmtitle_windows.h"

// Sleeps until the next look; false when the run time of `request` is over instead.
static bool NextLook(ULONGLONG start, const Request &request)
{
    DWORD pause = request.interval;
    if (request.timeoutGiven) {
        const ULONGLONG passed = GetTickCount64() - start;
        if (passed >= request.timeout)
            return false;
        if (request.timeout - passed < pause)
            pause = static_cast<DWORD>(request.timeout - passed);
    }
    Sleep(pause);
    return true;
}

int WaitForWindow(const Quillmar &quillmar, const Request &request)
{
    if (request.filter.inside && !IsWindow(request.filter.in))
        return ReportStatus(StatusNoWindow, request.filter.in, L"wait inside");
    const ULONGLONG start = GetTickCount64();
    do {
        // Each look gives the controls it asks a second of their own, even the last one
        // at the end of the run: a look cut short would judge controls by the captions
        // the system holds for them.
        const std::vector<WindowFacts> windows = MatchingWindows(quillmar, request.filter, DefaultAnswerTime);
        if (request.gone ? windows.empty() : !windows.empty()) {
            for (const WindowFacts &facts : windows)
                PrintWindow(facts, request.json);
            return Done;
        }
    } while (NextLook(start, request));
    return NothingFound;
}

int WatchTitle(const Quillmar &quillmar, const Request &request)
{
    std::wstring title;
    const int status = ReadTitle(quillmar, request.window, DefaultAnswerTime, title);
    if (status != 0)
        return ReportStatus(status, request.window, L"read the title of");
    Say(Channel::Out, EscapedTitle(title));
    const ULONGLONG start = GetTickCount64();
    unsigned changes = 0;
    while (NextLook(start, request)) {
        std::wstring now;
        const int read = ReadTitle(quillmar, request.window, DefaultAnswerTime, now);
        if (read == StatusNoWindow)
            return WindowGone;
        // A look that got no answer changes nothing.
        if (read != 0 || now == title)
            continue;
        title = now;
        Say(Channel::Out, EscapedTitle(title));
        if (request.count != 0 && ++changes >= request.count)
            return Done;
    }
    return NothingFound;
}
