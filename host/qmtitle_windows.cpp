// Windows as qmtitle sees them: reading their texts, telling their facts, filtering
// the top-level windows, printing, and the commands list, find, get and set.
#include "qmtitle_windows.h"
#include "qmtitle_controls.h"
#include "qmtitle_output.h"

// The room a first read gives a text, in UTF-16 units; most texts fit.
static const int FirstRoom = 256;
// How many reads a text that keeps growing past its room is given to fit.
static const int TitleReadTries = 16;

// A whole text through `read(buffer, capacity)`, which answers as the DLL's reads do:
// the full length whether or not it fitted, or a status below 0.
template <typename Read>
static int ReadWhole(Read read, std::wstring &text)
{
    text.clear();
    std::wstring buffer(FirstRoom, L'\0');
    for (int attempt = 0; attempt < TitleReadTries; ++attempt) {
        const int capacity = static_cast<int>(buffer.size());
        const int length = read(&buffer[0], capacity);
        if (length < 0)
            return length;
        // Only a length that fits the room is the whole text; a longer one grew (or was
        // longer from the start) and is read again with room for it and some growth.
        if (length < capacity) {
            text.assign(buffer, 0, static_cast<size_t>(length));
            return 0;
        }
        if (length > 0x7FFFFFFF - 64 - length / 4)
            break;
        buffer.assign(static_cast<size_t>(length) + 64 + length / 4, L'\0');
    }
    return TitleKeptGrowing;
}

int ReadTitle(const Quillmar &quillmar, HWND window, unsigned int timeout, std::wstring &title)
{
    return ReadWhole(
        [&](wchar_t *buffer, int capacity) { return quillmar.GetWindowTextW(window, buffer, capacity, timeout); },
        title);
}

int ReadTitleBefore(const Quillmar &quillmar, HWND window, ULONGLONG deadline, std::wstring &title)
{
    return ReadWhole(
        [&](wchar_t *buffer, int capacity) {
            const ULONGLONG now = GetTickCount64();
            // The DLL takes 0 for its default of a second: nothing left is no question.
            if (now >= deadline)
                return static_cast<int>(StatusTimeout);
            return quillmar.GetWindowTextW(window, buffer, capacity, static_cast<unsigned int>(deadline - now));
        },
        title);
}

int ReadCaption(const Quillmar &quillmar, HWND window, std::wstring &caption)
{
    return ReadWhole(
        [&](wchar_t *buffer, int capacity) { return quillmar.GetWindowCaptionW(window, buffer, capacity); },
        caption);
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

bool TitleMatches(const std::wstring &title, const WindowFilter &filter)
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

WindowFacts FactsOf(const Quillmar &quillmar, HWND window, const std::wstring &title, bool answered)
{
    WindowFacts facts;
    facts.window = window;
    facts.title = title;
    facts.className = ClassName(window);
    facts.visible = IsWindowVisible(window) != FALSE;
    GetWindowThreadProcessId(window, &facts.pid);
    facts.process = ProcessName(facts.pid);
    GetWindowRect(window, &facts.rect);
    // A window the DLL names is a control; a top-level window has no name.
    std::wstring name;
    if (ReadWhole([&](wchar_t *buffer, int capacity) { return quillmar.GetControlNameW(window, buffer, capacity); },
                  name) == 0) {
        facts.control = true;
        facts.name = name;
        facts.parent = GetAncestor(window, GA_PARENT);
        facts.id = static_cast<DWORD>(GetWindowLongPtrW(window, GWLP_ID));
        facts.answered = answered;
    }
    return facts;
}

static BOOL CALLBACK CollectWindow(HWND window, LPARAM list)
{
    reinterpret_cast<std::vector<HWND> *>(list)->push_back(window);
    return TRUE;
}

bool PassesCheapFilters(HWND window, const WindowFilter &filter, bool hiddenToo)
{
    if (!hiddenToo && !filter.all && !IsWindowVisible(window))
        return false;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (filter.pidGiven && pid != filter.pid)
        return false;
    return filter.className.empty() || SameIgnoringCase(ClassName(window), filter.className);
}

bool PassesTextFilters(const WindowFacts &facts, const WindowFilter &filter)
{
    return TitleMatches(facts.title, filter) &&
           (filter.process.empty() || ProcessMatches(facts.process, filter.process));
}

// The top-level windows with a title that `filter` lets through. Their titles are the
// captions the system holds: a listing never waits on a window.
static std::vector<WindowFacts> MatchingTopLevelWindows(const Quillmar &quillmar, const WindowFilter &filter)
{
    std::vector<HWND> windows;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
    std::vector<WindowFacts> matching;
    for (HWND window : windows) {
        if (!PassesCheapFilters(window, filter, false))
            continue;
        std::wstring title;
        // A window that went away is left out.
        if (ReadCaption(quillmar, window, title) != 0 || title.empty() || !TitleMatches(title, filter))
            continue;
        const WindowFacts facts = FactsOf(quillmar, window, title);
        if (PassesTextFilters(facts, filter))
            matching.push_back(facts);
    }
    return matching;
}

std::vector<WindowFacts> MatchingWindows(const Quillmar &quillmar, const WindowFilter &filter, DWORD answerTime)
{
    if (filter.inside)
        return MatchingControls(quillmar, filter, GetTickCount64() + answerTime);
    return MatchingTopLevelWindows(quillmar, filter);
}

static std::wstring JsonRect(const RECT &rect)
{
    return L"{\"left\":" + std::to_wstring(rect.left) + L",\"top\":" + std::to_wstring(rect.top) +
           L",\"right\":" + std::to_wstring(rect.right) + L",\"bottom\":" + std::to_wstring(rect.bottom) + L"}";
}

void PrintWindow(const WindowFacts &facts, bool json)
{
    if (!json) {
        const std::wstring name = facts.control ? EscapedTitle(facts.name) + L"\t" : L"";
        Say(Channel::Out, HandleText(facts.window) + L"\t" + name + EscapedTitle(facts.title));
        return;
    }
    wchar_t hex[16];
    wsprintfW(hex, L"0x%X", HandleNumber(facts.window));
    std::wstring object =
        L"{\"hwnd\":" + HandleText(facts.window) + L",\"hex\":\"" + hex + L"\",\"title\":" + JsonString(facts.title) +
        L",\"class\":" + JsonString(facts.className) + L",\"pid\":" + std::to_wstring(facts.pid) +
        L",\"process\":" + (facts.process.empty() ? std::wstring(L"null") : JsonString(facts.process)) +
        L",\"visible\":" + (facts.visible ? L"true" : L"false") + L",\"rect\":" + JsonRect(facts.rect);
    if (facts.control)
        object += L",\"parent\":" + HandleText(facts.parent) + L",\"control\":" + JsonString(facts.name) +
                  L",\"id\":" + std::to_wstring(facts.id) + L",\"answered\":" + (facts.answered ? L"true" : L"false");
    WriteText(Channel::Out, object + L"}\n", true);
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
    if (request.filter.inside && !IsWindow(request.filter.in))
        return ReportStatus(StatusNoWindow, request.filter.in, L"list the windows inside");
    const std::vector<WindowFacts> windows = MatchingWindows(quillmar, request.filter, request.timeout);
    for (const WindowFacts &facts : windows)
        PrintWindow(facts, request.json);
    // An empty listing is an answer; a find that found nothing is not.
    return windows.empty() && request.command == Command::Find ? NothingFound : Done;
}

int GetTitle(const Quillmar &quillmar, const Request &request)
{
    HWND window = request.window;
    const int found = FindNamedControl(quillmar, request, window);
    if (found != Done)
        return found;
    std::wstring title;
    const int status = ReadTitle(quillmar, window, request.timeout, title);
    if (status != 0)
        return ReportStatus(status, window, L"read the title of");
    if (request.json)
        PrintWindow(FactsOf(quillmar, window, title), true);
    else
        Say(Channel::Out, EscapedTitle(title));
    return Done;
}

int SetTitle(const Quillmar &quillmar, const Request &request)
{
    HWND window = request.window;
    const int found = FindNamedControl(quillmar, request, window);
    if (found != Done)
        return found;
    const int status = quillmar.SetWindowTextW(window, request.title.c_str(), request.timeout);
    return status == 0 ? Done : ReportStatus(status, window, L"set the title of");
}
