// Enumerating top-level windows, telling their facts, filtering them, and the commands
// that print or change them: list, find, get and set.
#include "qmtitle_windows.h"
#include "qmtitle_output.h"

// The room a first read gives a title, in UTF-16 units; most titles fit.
static const int FirstRoom = 256;
// How many reads a title that keeps growing past its room is given to fit.
static const int TitleReadTries = 16;

int ReadTitle(const Quillmar &quillmar, HWND window, unsigned int timeout, std::wstring &title)
{
    title.clear();
    std::wstring buffer(FirstRoom, L'\0');
    for (int attempt = 0; attempt < TitleReadTries; ++attempt) {
        const int capacity = static_cast<int>(buffer.size());
        const int length = quillmar.GetWindowTextW(window, &buffer[0], capacity, timeout);
        if (length < 0)
            return length;
        // Only a length that fits the room is the whole title; a longer one grew (or was
        // longer from the start) and is read again with room for it and some growth.
        if (length < capacity) {
            title.assign(buffer, 0, static_cast<size_t>(length));
            return 0;
        }
        if (length > 0x7FFFFFFF - 64 - length / 4)
            break;
        buffer.assign(static_cast<size_t>(length) + 64 + length / 4, L'\0');
    }
    return TitleKeptGrowing;
}

static std::wstring ClassName(HWND window)
{
    wchar_t name[256];
    const int length = GetClassNameW(window, name, 256);
    return std::wstring(name, length > 0 ? length : 0);
}

// The file name of the executable that process `pid` runs, or empty.
static std::wstring ProcessName(DWORD pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return L"";
    wchar_t path[1024];
    DWORD size = 1024;
    const BOOL known = QueryFullProcessImageNameW(process, 0, path, &size);
    CloseHandle(process);
    if (!known)
        return L"";
    const std::wstring whole(path, size);
    const size_t slash = whole.find_last_of(L"\\/");
    return slash == std::wstring::npos ? whole : whole.substr(slash + 1);
}

// Equal, with every letter that has a case matching either case.
static bool SameIgnoringCase(const std::wstring &a, const std::wstring &b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

static bool TitleMatches(const std::wstring &title, const WindowFilter &filter)
{
    if (filter.text.empty())
        return true;
    if (filter.exact)
        return SameIgnoringCase(title, filter.text);
    return FindStringOrdinal(FIND_FROMSTART, title.c_str(), static_cast<int>(title.size()), filter.text.c_str(),
                             static_cast<int>(filter.text.size()), TRUE) >= 0;
}

// "notepad" names notepad.exe as well as "notepad.exe" does.
static bool ProcessMatches(const std::wstring &name, const std::wstring &wanted)
{
    return SameIgnoringCase(name, wanted) || SameIgnoringCase(name, wanted + L".exe");
}

static WindowFacts FactsOf(HWND window, const std::wstring &title)
{
    WindowFacts facts = {window, title, ClassName(window), 0, L"", IsWindowVisible(window) != FALSE};
    GetWindowThreadProcessId(window, &facts.pid);
    facts.process = ProcessName(facts.pid);
    return facts;
}

static BOOL CALLBACK CollectWindow(HWND window, LPARAM list)
{
    reinterpret_cast<std::vector<HWND> *>(list)->push_back(window);
    return TRUE;
}

// Whether `window` passes the filters that need no title: visibility, process id, class.
static bool PassesCheapFilters(HWND window, const WindowFilter &filter)
{
    if (!filter.all && !IsWindowVisible(window))
        return false;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (filter.pidGiven && pid != filter.pid)
        return false;
    return filter.className.empty() || SameIgnoringCase(ClassName(window), filter.className);
}

std::vector<WindowFacts> MatchingWindows(const Quillmar &quillmar, const WindowFilter &filter)
{
    std::vector<HWND> windows;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
    std::vector<WindowFacts> matching;
    for (HWND window : windows) {
        if (!PassesCheapFilters(window, filter))
            continue;
        std::wstring title;
        // A window that went away or did not answer is left out.
        if (ReadTitle(quillmar, window, DefaultAnswerTime, title) != 0 || title.empty() || !TitleMatches(title, filter))
            continue;
        const WindowFacts facts = FactsOf(window, title);
        if (filter.process.empty() || ProcessMatches(facts.process, filter.process))
            matching.push_back(facts);
    }
    return matching;
}

void PrintWindow(const WindowFacts &facts, bool json)
{
    if (!json) {
        Say(Channel::Out, HandleText(facts.window) + L"\t" + EscapedTitle(facts.title));
        return;
    }
    wchar_t hex[16];
    wsprintfW(hex, L"0x%X", HandleNumber(facts.window));
    const std::wstring object =
        L"{\"hwnd\":" + HandleText(facts.window) + L",\"hex\":\"" + hex + L"\",\"title\":" + JsonString(facts.title) +
        L",\"class\":" + JsonString(facts.className) + L",\"pid\":" + std::to_wstring(facts.pid) +
        L",\"process\":" + (facts.process.empty() ? std::wstring(L"null") : JsonString(facts.process)) +
        L",\"visible\":" + (facts.visible ? L"true" : L"false") + L"}\n";
    WriteText(Channel::Out, object, true);
}

int ReportStatus(int status, HWND window, const wchar_t *action)
{
    const std::wstring handle = HandleText(window);
    switch (status) {
    case StatusNoWindow:
        Complain(handle + L" is not a window");
        return NothingFound;
    case StatusTimeout:
        Complain(L"window " + handle + L" is not responding");
        return NotResponding;
    case StatusAccessDenied:
        Complain(L"the system refused access to window " + handle);
        return Refused;
    case TitleKeptGrowing:
        Complain(L"the title of window " + handle + L" kept growing while it was read");
        return Refused;
    default:
        Complain(std::wstring(L"could not ") + action + L" window " + handle + L" (Quillmar.dll status " +
                 std::to_wstring(status) + L")");
        return Refused;
    }
}

int ListWindows(const Quillmar &quillmar, const Request &request)
{
    const std::vector<WindowFacts> windows = MatchingWindows(quillmar, request.filter);
    for (const WindowFacts &facts : windows)
        PrintWindow(facts, request.json);
    // An empty listing is an answer; a find that found nothing is not.
    return windows.empty() && request.command == Command::Find ? NothingFound : Done;
}

int GetTitle(const Quillmar &quillmar, const Request &request)
{
    std::wstring title;
    const int status = ReadTitle(quillmar, request.window, request.timeout, title);
    if (status != 0)
        return ReportStatus(status, request.window, L"read the title of");
    if (request.json)
        PrintWindow(FactsOf(request.window, title), true);
    else
        Say(Channel::Out, EscapedTitle(title));
    return Done;
}

int SetTitle(const Quillmar &quillmar, const Request &request)
{
    const int status = quillmar.SetWindowTextW(request.window, request.title.c_str(), request.timeout);
    return status == 0 ? Done : ReportStatus(status, request.window, L"set the title of");
}
