/*
 * Resolves the four Unicode title exports from the module QuillmarDll holds, and wraps the two
 * readers so a test gets the title back as a string along with the raw status. It also builds test
 * windows of four procedure kinds, each class registered on first use and reused after that. One
 * such window can run on a thread of its own whose message loop a test can stall and wake through
 * events. Last come the UTF-8/UTF-16 conversions and an escaped, printable form for failure
 * messages.
 */
#include "window/unicode_support.h"
#include <stdio.h>

UnicodeExports::UnicodeExports()
{
    // Each pointer is looked up by export name in module; the title tests' SetUp asserts that all
    // four are non-null before any test uses them.
    GetW = ExportOf<decltype(GetW)>(module, "QM_GetWindowTextW");
    GetUtf8 = ExportOf<decltype(GetUtf8)>(module, "QM_GetWindowTextUtf8");
    SetW = ExportOf<decltype(SetW)>(module, "QM_SetWindowTextW");
    SetUtf8 = ExportOf<decltype(SetUtf8)>(module, "QM_SetWindowTextUtf8");
}

std::wstring UnicodeExports::ReadW(HWND window, int *status, unsigned int timeoutMs)
{
    // 20000 units leaves room for the longest title the tests set (5000 units) plus its NUL.
    std::wstring text(20000, L'\0');
    const int length = GetW(window, &text[0], static_cast<int>(text.size()), timeoutMs);
    if (status)
        *status = length;
    // A negative return is an error code, so the text comes back empty while *status keeps the
    // code, e.g. -2. Otherwise wcslen measures what was actually written. When the title was cut,
    // that is shorter than the returned full length.
    text.resize(length < 0 ? 0 : wcslen(text.c_str()));
    return text;
}

std::string UnicodeExports::ReadUtf8(HWND window, int *status, unsigned int timeoutMs)
{
    // Each UTF-16 unit becomes at most three UTF-8 bytes (a surrogate pair gives four for two
    // units), so 60000 bytes holds what 20000 units can.
    std::string text(60000, '\0');
    const int length = GetUtf8(window, &text[0], static_cast<int>(text.size()), timeoutMs);
    if (status)
        *status = length;
    text.resize(length < 0 ? 0 : strlen(text.c_str()));
    return text;
}

// volatile so that each read from a test thread is really performed, even though another thread's
// procedure writes it.
const void *volatile SlowMessageText;

static LRESULT CALLBACK RefusingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Answering FALSE without the default handling keeps the old title, and the sender sees the
    // set fail.
    if (message == WM_SETTEXT)
        return FALSE;
    return DefWindowProcW(window, message, wParam, lParam);
}

static LRESULT CALLBACK SlowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The pointer is recorded before the sleep, so a test can inspect it while the reply is still
    // held back. The default handling below copies the text only after SlowMessageMs.
    if (message == WM_SETTEXT || message == WM_GETTEXT) {
        SlowMessageText = reinterpret_cast<const void *>(lParam);
        Sleep(SlowMessageMs);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The platform may treat its own procedures as both ANSI and Unicode; this
// one is ANSI only.
static LRESULT CALLBACK AnsiProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

static const wchar_t *WindowClass(Procedure procedure)
{
    // Indexed by the Procedure value (Plain 0, RefusesTitles 1, Ansi 2, TakesItsTime 3), so names
    // must keep that order. A zero atom means not yet registered, and registration is tried again
    // on the next call.
    static ATOM atoms[4];
    static const wchar_t *const names[4] = {L"QuillmarUnicodeWindow", L"QuillmarRefusingWindow",
                                            L"QuillmarAnsiWindow", L"QuillmarSlowWindow"};
    const int kind = static_cast<int>(procedure);
    // Only the ANSI kind goes through RegisterClassA. Plain gets DefWindowProcW itself as its
    // procedure.
    if (!atoms[kind] && procedure == Procedure::Ansi) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = AnsiProcedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = "QuillmarAnsiWindow";
        atoms[kind] = RegisterClassA(&wc);
    } else if (!atoms[kind]) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = procedure == Procedure::RefusesTitles ? RefusingProcedure
                         : procedure == Procedure::TakesItsTime ? SlowProcedure
                                                                 : DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = names[kind];
        atoms[kind] = RegisterClassW(&wc);
    }
    return names[kind];
}

// Only TakesItsTime is created with an empty title. A RefusesTitles window is handed the title and
// refuses it, which the body then makes up for.
UnicodeWindow::UnicodeWindow(const std::wstring &title, Procedure procedure)
    : window_(CreateWindowExW(0, WindowClass(procedure), procedure == Procedure::TakesItsTime ? L"" : title.c_str(),
                              WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, GetModuleHandleW(nullptr),
                              nullptr))
{
    // A refusing procedure refuses the title given at creation too, and a slow
    // one would take its time over it.
    if (window_ && (procedure == Procedure::RefusesTitles || procedure == Procedure::TakesItsTime))
        DefWindowProcW(window_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.c_str()));
}

UnicodeWindow::~UnicodeWindow()
{
    if (window_)
        DestroyWindow(window_);
}

std::wstring UnicodeWindow::Title() const
{
    std::wstring title(70000, L'\0');
    // GetWindowTextW returns the count copied without the NUL, or 0 on failure, so the string is
    // cut to exactly the platform's title or left empty.
    title.resize(GetWindowTextW(window_, &title[0], static_cast<int>(title.size())));
    return title;
}

WindowOnItsOwnThread::WindowOnItsOwnThread(const std::wstring &title, Procedure procedure)
    : title_(title), procedure_(procedure)
{
    // ready_ is manual-reset so it stays signalled. The other three are auto-reset, so each Stall
    // or Wake is consumed once.
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    stall_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    stalled_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, Run, this, 0, &threadId_);
    // If the thread has not created its window within 10 s, construction still returns and
    // handle() stays null.
    WaitForSingleObject(ready_, 10000);
}

WindowOnItsOwnThread::~WindowOnItsOwnThread()
{
    // Waking first lets a stalled thread leave its wait on wake_ and get back to the loop that
    // sees WM_QUIT. The window is then destroyed on its own thread as Run returns.
    SetEvent(wake_);
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    WaitForSingleObject(thread_, 10000);
    CloseHandle(thread_);
    CloseHandle(ready_);
    CloseHandle(stall_);
    CloseHandle(stalled_);
    CloseHandle(wake_);
}

void WindowOnItsOwnThread::Stall()
{
    // The thread picks the event up between two messages; wait until it holds.
    SetEvent(stall_);
    // On return the thread is parked on wake_, so any message sent to the window from here on
    // waits until Wake.
    WaitForSingleObject(stalled_, 10000);
}

void WindowOnItsOwnThread::Wake()
{
    SetEvent(wake_);
}

DWORD WINAPI WindowOnItsOwnThread::Run(void *self)
{
    auto *me = static_cast<WindowOnItsOwnThread *>(self);
    UnicodeWindow window(me->title_, me->procedure_);
    me->window_ = window.handle();
    MSG message;
    // Peeking creates the thread's message queue before ready_ is signalled, so the destructor's
    // PostThreadMessageW has a queue to post to.
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    SetEvent(me->ready_);
    for (;;) {
        HANDLE events[] = {me->stall_};
        // If stall_ and input are both pending, the event wins, since it has the lowest index.
        const DWORD woke = MsgWaitForMultipleObjects(1, events, FALSE, INFINITE, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) {
            // Stalled: not a message served until woken.
            SetEvent(me->stalled_);
            WaitForSingleObject(me->wake_, INFINITE);
            continue;
        }
        // PeekMessageW also runs messages that other threads send with SendMessageTimeoutW. The
        // queue is drained fully before the next wait.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                return 0;
            DispatchMessageW(&message);
        }
    }
}

std::string Utf8(const std::wstring &text)
{
    // Three bytes per unit plus one covers any UTF-16 text. The explicit length converts no NUL,
    // and a failed conversion returns 0, which leaves an empty string.
    std::string bytes(text.size() * 3 + 1, '\0');
    bytes.resize(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0],
                                     static_cast<int>(bytes.size()), nullptr, nullptr));
    return bytes;
}

std::wstring FromUtf8(const std::string &text)
{
    // One UTF-8 byte never yields more than one UTF-16 unit, so size + 1 is enough.
    std::wstring wide(text.size() + 1, L'\0');
    wide.resize(MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &wide[0],
                                    static_cast<int>(wide.size())));
    return wide;
}

std::string Escaped(const std::wstring &text)
{
    std::string shown;
    for (wchar_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            char code[8];
            snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(c));
            shown += code;
        }
    }
    // Long texts show their first 200 characters and the unit count, e.g. LongTitle ends in
    // "...(5000 units)".
    if (shown.size() > 200)
        shown = shown.substr(0, 200) + "...(" + std::to_string(text.size()) + " units)";
    return shown;
}
