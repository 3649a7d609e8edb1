// Running qmspy.exe from its tests: its window and fields, read from this process as
// a script would, the X pointer moved onto windows, and waiting while this thread's
// windows are served.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <functional>
#include <string>

// The inspector's control IDs, as the README lists them.
enum SpyControl {
    HandleField = 1001, HexField, TextField, ClassField, CharsetField, NameField, IdField, TopHandleField,
    TopTitleField, PidField, ProcessField, RectField, SizeField, ClientField, VisibleField, EnabledField,
    RespondingField,
    StatusField = 1030, FreezeBox, NewTextField, SetButton, Finder
};

// qmspy.exe started from `folder` (the build folder when empty), and closed at the end.
class SpyProcess {
public:
    explicit SpyProcess(const std::string &folder = "");
    ~SpyProcess();
    SpyProcess(const SpyProcess &) = delete;
    SpyProcess &operator=(const SpyProcess &) = delete;

    // Its window, once it shows; null when it never did.
    HWND window() const { return window_; }
    HWND Control(int id) const { return GetDlgItem(window_, id); }
    // The text of control `id`, asked for with WM_GETTEXT as a script would ask;
    // "(no answer)" when the inspector does not answer within a second.
    std::wstring Field(int id) const;
    // Waits (serving) until field `id` reads `text`; false after `ms`.
    bool WaitForField(int id, const std::wstring &text, DWORD ms = 5000) const;
    bool Frozen() const;

private:
    PROCESS_INFORMATION process_ = {};
    HWND window_ = nullptr;
};

// A top-level window of this process, 200 x 120 at `at`, of a class registered as
// Unicode or as ANSI.
class OwnWindow {
public:
    OwnWindow(bool unicode, const std::wstring &title, POINT at);
    ~OwnWindow();
    OwnWindow(const OwnWindow &) = delete;
    OwnWindow &operator=(const OwnWindow &) = delete;
    HWND handle() const { return window_; }
    void Destroy();

private:
    HWND window_;
};

// Serves this thread's windows for `ms`.
void Serve(DWORD ms);
// Waits up to `ms` for `done`, serving meanwhile.
bool WaitUntil(const std::function<bool()> &done, DWORD ms = 5000);
// Moves the X pointer to `point`; true once the platform sees it there.
bool MovePointer(POINT point);
// The point `dx`, `dy` from the top-left corner of `window` on the screen.
POINT Inside(HWND window, int dx, int dy);
POINT Middle(HWND window);
// A window's handle as qmtitle prints it: unsigned 32-bit decimal.
std::wstring HandleText(HWND window);

// Checks, until `ms` have passed or `done` holds, that the inspector's thread serves
// its queue within 500 ms each time it is asked; fails the test when it does not.
void KeepsAnswering(const SpyProcess &spy, DWORD ms, const std::function<bool()> &done = nullptr);
