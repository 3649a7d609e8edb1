/*
 * Starts qmspy.exe and reads its controls from this process with timed window messages, the way an
 * outside script would. It also creates this process's own test windows, moves the X pointer, and
 * keeps this thread's message queue served while tests wait. Serve and WaitUntil underlie
 * everything else: SpyProcess and KeepsAnswering poll through WaitUntil, so this thread's windows
 * stay responsive while a condition is awaited. KeepsAnswering times posted selections to tell
 * whether the inspector's thread is still serving its queue.
 */
#include "host/qmspy_run.h"
#include <wchar.h>
#include <vector>
#include "support/xdotool.h"

namespace {

// Shared with FindSpyWindow through EnumWindows: pid is the process to match, and found stays null
// until a window matches.
struct Search {
    DWORD pid;
    HWND found;
};

// Returning FALSE stops the enumeration at the first visible QuillmarSpy window of that process.
// Hidden windows of the class, and those of other processes, are passed over.
BOOL CALLBACK FindSpyWindow(HWND window, LPARAM search)
{
    auto *s = reinterpret_cast<Search *>(search);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t name[64];
    if (pid == s->pid && GetClassNameW(window, name, 64) && !wcscmp(name, L"QuillmarSpy") &&
        IsWindowVisible(window)) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

// The buffer is MAX_PATH characters, and the return value of GetCurrentDirectoryA is not checked.
std::string CurrentFolder()
{
    char folder[MAX_PATH];
    GetCurrentDirectoryA(sizeof folder, folder);
    return folder;
}

}  // namespace

SpyProcess::SpyProcess(const std::string &folder)
{
    const std::string from = folder.empty() ? CurrentFolder() : folder;
    // The folder is widened one byte per character and quoted so that spaces survive.
    // CreateProcessW may write into its command line, so a writable buffer is passed rather than a
    // literal.
    std::wstring command = L"\"" + std::wstring(from.begin(), from.end()) + L"\\qmspy.exe\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_)) {
        ADD_FAILURE() << "qmspy.exe did not start from " << from << ": " << GetLastError();
        // Zeroing process_ leaves hProcess null, which tells the destructor there is nothing to
        // close.
        process_ = {};
        return;
    }
    Search search = {process_.dwProcessId, nullptr};
    // Enumerates all top-level windows again on each poll, for up to 20 s, until the spy's window
    // appears.
    WaitUntil([&] {
        EnumWindows(FindSpyWindow, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
    }, 20000);
    window_ = search.found;
    // Up once it says how things stand.
    WaitUntil([&] { return window_ && !Field(StatusField).empty(); });
}

// Asks the spy to close, allows it 5 s, and otherwise terminates it with status 99 so that no
// process outlives the test.
SpyProcess::~SpyProcess()
{
    if (!process_.hProcess)
        return;
    if (window_)
        PostMessageW(window_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_.hProcess, 5000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "qmspy.exe did not end when closed";
        TerminateProcess(process_.hProcess, 99);
        WaitForSingleObject(process_.hProcess, 5000);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

std::wstring SpyProcess::Field(int id) const
{
    const HWND control = Control(id);
    DWORD_PTR length = 0;
    // Each of the two messages gets its own one-second limit, so a stalled inspector costs the
    // caller at most about two seconds.
    if (!control || !SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 1000, &length))
        return L"(no answer)";
    // One extra slot holds the terminating NUL that WM_GETTEXT writes.
    std::vector<wchar_t> text(length + 1);
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL,
                             1000, &got))
        return L"(no answer)";
    // Uses the count that was actually copied rather than the earlier length, in case the text
    // shrank between the two messages.
    return std::wstring(text.data(), got);
}

bool SpyProcess::WaitForField(int id, const std::wstring &text, DWORD ms) const
{
    return WaitUntil([&] { return Field(id) == text; }, ms);
}

bool SpyProcess::Frozen() const
{
    DWORD_PTR state = 0;
    // False both when the box is unchecked and when the inspector does not answer within a second.
    return SendMessageTimeoutW(Control(FreezeBox), BM_GETCHECK, 0, 0, SMTO_NORMAL, 1000, &state) &&
           state == BST_CHECKED;
}

OwnWindow::OwnWindow(bool unicode, const std::wstring &title, POINT at)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (unicode) {
        WNDCLASSW wide = {};
        wide.lpfnWndProc = DefWindowProcW;
        wide.hInstance = instance;
        wide.lpszClassName = L"SpyTestUnicode";
        // Registering a second time fails because the class already exists; the return is ignored
        // and CreateWindowExW uses the existing class.
        RegisterClassW(&wide);
        window_ = CreateWindowExW(0, L"SpyTestUnicode", title.c_str(), WS_POPUP | WS_VISIBLE | WS_BORDER, at.x, at.y,
                                  200, 120, nullptr, nullptr, instance, nullptr);
    } else {
        WNDCLASSA narrow = {};
        narrow.lpfnWndProc = DefWindowProcA;
        narrow.hInstance = instance;
        narrow.lpszClassName = "SpyTestAnsi";
        RegisterClassA(&narrow);
        window_ = CreateWindowExA(0, "SpyTestAnsi", "", WS_POPUP | WS_VISIBLE | WS_BORDER, at.x, at.y, 200, 120,
                                  nullptr, nullptr, instance, nullptr);
        // The ANSI window is created untitled and then given its title through the wide call, so
        // the title does not pass through a narrow string.
        SetWindowTextW(window_, title.c_str());
    }
    // Gives the new window 100 ms of message handling so it is shown and painted before a test
    // looks at it.
    Serve(100);
}

OwnWindow::~OwnWindow()
{
    Destroy();
}

void OwnWindow::Destroy()
{
    if (window_)
        DestroyWindow(window_);
    window_ = nullptr;
}

void Serve(DWORD ms)
{
    const DWORD start = GetTickCount();
    // The do-while makes at least one pass even when ms is 0. Unsigned subtraction of tick counts
    // stays correct across a GetTickCount wraparound.
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Sleeps for up to 10 ms, or until new input arrives, so the loop does not spin.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (GetTickCount() - start < ms);
}

bool WaitUntil(const std::function<bool()> &done, DWORD ms)
{
    const DWORD start = GetTickCount();
    // done is checked before the first wait. The deadline can be overrun by one Serve(20) plus the
    // time done itself takes.
    while (!done()) {
        if (GetTickCount() - start > ms)
            return false;
        Serve(20);
    }
    return true;
}

bool MovePointer(POINT point)
{
    Xdotool("mousemove " + std::to_string(point.x) + " " + std::to_string(point.y));
    // Waits up to the default 5 s for the platform's cursor position to match exactly.
    return WaitUntil([&] {
        POINT now;
        return GetCursorPos(&now) && now.x == point.x && now.y == point.y;
    });
}

POINT Inside(HWND window, int dx, int dy)
{
    RECT rect;
    GetWindowRect(window, &rect);
    // Screen coordinates of the outer rectangle, frame included. For example, a window at left 200
    // with dx 10 gives x = 210.
    return POINT{rect.left + dx, rect.top + dy};
}

POINT Middle(HWND window)
{
    RECT rect;
    GetWindowRect(window, &rect);
    // Integer halves: left 200 and right 401 give x = 300.
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

std::wstring HandleText(HWND window)
{
    // Keeps only the lower 32 bits and prints them unsigned, so a sign-extended handle such as
    // 0xFFFFFFFFFFFF1234 prints as 4294906420.
    return std::to_wstring(static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window) & 0xFFFFFFFFu));
}

void KeepsAnswering(const SpyProcess &spy, DWORD ms, const std::function<bool()> &done)
{
    // A sent message would not tell: a thread waiting in SendMessage still takes those.
    // A selection posted to the inspector's input field is made only when its queue is served.
    const HWND input = spy.Control(NewTextField);
    // A selection needs at least two characters, so a shorter text is replaced by "probe".
    if (spy.Field(NewTextField).size() < 2)
        SendMessageTimeoutW(input, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"probe"), SMTO_NORMAL, 500, nullptr);
    const int length = static_cast<int>(spy.Field(NewTextField).size());
    ASSERT_GE(length, 2) << "the input field holds no text to select";
    const DWORD start = GetTickCount();
    DWORD longest = 0;
    for (int round = 0; GetTickCount() - start < ms && !(done && done()); ++round) {
        // at runs from 0 to length - 2, so the selection at..at+1 always stays inside the text.
        // With "probe" (length 5), at cycles through 0, 1, 2, 3.
        const int at = round % (length - 1);
        const DWORD asked = GetTickCount();
        PostMessageW(input, EM_SETSEL, at, at + 1);
        const bool made = WaitUntil([&] {
            DWORD_PTR selection = 0;
            return SendMessageTimeoutW(input, EM_GETSEL, 0, 0, SMTO_NORMAL, 500, &selection) &&
                   LOWORD(selection) == at && HIWORD(selection) == at + 1;
        }, 500);
        const DWORD took = GetTickCount() - asked;
        longest = took > longest ? took : longest;
        // ASSERT_TRUE leaves the function on the first miss, so longest_answer_ms is then not
        // recorded.
        ASSERT_TRUE(made) << "the inspector served nothing for 500 ms, " << asked - start << " ms into the wait";
    }
    // Recorded only when every round was answered within 500 ms.
    testing::Test::RecordProperty("longest_answer_ms", static_cast<int>(longest));
}
