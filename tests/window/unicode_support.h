// The Unicode exports of Quillmar.dll, and Unicode windows to try them on.
#pragma once
#include <windows.h>
#include <string>
#include "support/test_window.h"

// The DLL loaded as QuillmarDll does, with its Unicode exports beside.
struct UnicodeExports : QuillmarDll {
    UnicodeExports();

    int(WINAPI *GetW)(HWND, wchar_t *, int, unsigned int);
    int(WINAPI *GetUtf8)(HWND, char *, int, unsigned int);
    int(WINAPI *SetW)(HWND, const wchar_t *, unsigned int);
    int(WINAPI *SetUtf8)(HWND, const char *, unsigned int);

    // The whole title through GetW / GetUtf8 with room to spare; the status
    // when it is not a length.
    std::wstring ReadW(HWND window, int *status = nullptr, unsigned int timeoutMs = 0);
    std::string ReadUtf8(HWND window, int *status = nullptr, unsigned int timeoutMs = 0);
};

// What a test window's procedure does.
enum class Procedure {
    Plain,           // the platform's own Unicode procedure
    RefusesTitles,   // answers FALSE to WM_SETTEXT and keeps its title
    Ansi,            // the platform's own, in a class registered as ANSI
    TakesItsTime,    // sleeps SlowMessageMs inside WM_SETTEXT and WM_GETTEXT
};
constexpr DWORD SlowMessageMs = 1500;
// The text pointer that the last WM_SETTEXT or WM_GETTEXT to a TakesItsTime
// window carried.
extern const void *volatile SlowMessageText;

// A top-level window on the calling thread, Unicode unless its procedure says
// otherwise.
class UnicodeWindow {
public:
    explicit UnicodeWindow(const std::wstring &title = L"", Procedure procedure = Procedure::Plain);
    ~UnicodeWindow();
    UnicodeWindow(const UnicodeWindow &) = delete;
    UnicodeWindow &operator=(const UnicodeWindow &) = delete;

    HWND handle() const { return window_; }
    // The title as the platform holds it.
    std::wstring Title() const;

private:
    HWND window_;
};

// A Unicode window on a thread of its own, which serves its messages until it
// is told to stop, and can be told to stop serving for a while.
class WindowOnItsOwnThread {
public:
    explicit WindowOnItsOwnThread(const std::wstring &title, Procedure procedure = Procedure::Plain);
    ~WindowOnItsOwnThread();
    WindowOnItsOwnThread(const WindowOnItsOwnThread &) = delete;
    WindowOnItsOwnThread &operator=(const WindowOnItsOwnThread &) = delete;

    HWND handle() const { return window_; }
    // The thread stops serving its queue until Wake.
    void Stall();
    void Wake();

private:
    static DWORD WINAPI Run(void *self);

    std::wstring title_;
    Procedure procedure_;
    HWND window_ = nullptr;
    HANDLE ready_, stall_, stalled_, wake_, thread_;
    DWORD threadId_ = 0;
};

std::string Utf8(const std::wstring &text);
std::wstring FromUtf8(const std::string &text);
// Printable form of a UTF-16 text for failure messages: \uXXXX for all but ASCII.
std::string Escaped(const std::wstring &text);
