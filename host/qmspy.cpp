// Quillmar Spy: shows the facts of the window under the mouse pointer, read through
// Quillmar.dll, and keeps them current. Its own thread never asks another window
// anything: the worker does (qmspy_worker.cpp) and posts what it found.
#include <windows.h>
#include <windowsx.h>
#include <memory>
#include "qmspy_facts.h"
#include "qmspy_finder.h"
#include "qmspy_layout.h"
#include "qmspy_library.h"
#include "qmspy_worker.h"

namespace {

// Registered by CreateInspector together with the finder's classes.
const wchar_t SpyClass[] = L"QuillmarSpy";
const wchar_t Title[] = L"Quillmar Spy";
// The worker is asked for fresh facts once per 100 ms tick.
const UINT LookTimer = 1, LookIntervalMs = 100;
// The hot key id; a WM_HOTKEY with it leads to the same toggle as F5.
const int FreezeHotKey = 1;        // Ctrl+Alt+F, from any window
// A command id used only by the accelerator table and the hot key, never by a control.
const int ToggleFreezeId = 1100;   // F5 and Ctrl+F in the inspector

const wchar_t FollowingWords[] =
    L"Follows the pointer. Press F5 (Ctrl+Alt+F anywhere) to freeze, or drag the crosshair onto a window.";
const wchar_t FrozenWords[] =
    L"Frozen: the fields stay on this window. A new text below and Set change its title or text; "
    L"F5 follows the pointer again.";
const wchar_t DraggingWords[] = L"Release the button over a window to select it.";

// The inspector's state: set up by OnCreate, changed on the inspector's thread only.
struct Spy {
    // Filled in by LoadQuillmar in OnCreate and handed to the Worker.
    QuillmarExports quillmar = {};
    std::unique_ptr<Worker> worker;   // asks other windows; none when the DLL did not load
    HWND window = nullptr;            // the inspector
    HWND outline = nullptr;           // marks the window under the finder while it is dragged
    HFONT font = nullptr;             // for the DPI of the inspector's monitor
    UINT dpi = 96;
    bool frozen = false;              // the fields stay on `target`
    bool dragging = false;            // the finder is out on the screen
    unsigned generation = 0;          // grows at each freeze, thaw and drag; older answers are dropped
    HWND target = nullptr;            // the window the fields show
    std::wstring shown[FieldCount];   // what the fields show now
} spy;

void SetStatus(const std::wstring &words)
{
    SetDlgItemTextW(spy.window, StatusId, words.c_str());
}

// Raising the generation makes OnFacts drop answers asked for under the previous mode. New text
// and Set are enabled only while frozen, because OnSet needs a target.
void SetFrozen(bool frozen)
{
    spy.frozen = frozen;
    ++spy.generation;
    CheckDlgButton(spy.window, FreezeId, frozen ? BST_CHECKED : BST_UNCHECKED);
    SetWindowTextW(spy.window, frozen ? L"Quillmar Spy - frozen" : Title);
    EnableWindow(GetDlgItem(spy.window, NewTextId), frozen);
    EnableWindow(GetDlgItem(spy.window, SetId), frozen);
    SetStatus(frozen ? FrozenWords : FollowingWords);
}

// The target is taken from every answer, even while following, so freezing keeps the window shown
// last.
void ShowFacts(const Facts &facts)
{
    spy.target = facts.window;
    for (int field = 0; field < FieldCount; ++field) {
        // Only what changed: a selection in a field that did not change stays.
        if (facts.fields[field] != spy.shown[field]) {
            spy.shown[field] = facts.fields[field];
            SetDlgItemTextW(spy.window, FirstFieldId + field, spy.shown[field].c_str());
        }
    }
}

// The DPI client size is turned into a frame size and placed 16 px from the right and top of the
// work area. For example, with a work area ending at x = 1920 and a frame 500 wide, x = 1404.
void PlaceAtTopRight(HWND window)
{
    spy.dpi = WindowDpi(window);
    const SIZE client = ClientSizeFor(spy.dpi);
    RECT frame = {0, 0, client.cx, client.cy};
    AdjustWindowRectEx(&frame, GetWindowLongW(window, GWL_STYLE), FALSE, GetWindowLongW(window, GWL_EXSTYLE));
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    const int x = monitor.rcWork.right - width - 16;
    SetWindowPos(window, nullptr, x, monitor.rcWork.top + 16, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The DPI must come from PlaceAtTopRight before the font is created. The function returns true
// even when the DLL does not load, so the window still opens and shows the problem.
bool OnCreate(HWND window)
{
    spy.window = window;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    CreateControls(window, instance);
    spy.outline = CreateOutline(instance);
    PlaceAtTopRight(window);
    spy.font = CreateInspectorFont(spy.dpi);
    ApplyFont(window, spy.font);
    Layout(window, spy.dpi);
    SetFrozen(false);
    const std::wstring problem = LoadQuillmar(spy.quillmar);
    if (!problem.empty()) {
        // Nothing can be read without it: say so, and offer nothing that needs it.
        SetStatus(problem);
        for (int id : {FreezeId, FinderId, NewTextId, SetId})
            EnableWindow(GetDlgItem(window, id), FALSE);
        return true;
    }
    // The timer and hot key are set up only after the worker exists, so OnTimer calls it without
    // checking.
    spy.worker.reset(new Worker(window, spy.quillmar));
    SetTimer(window, LookTimer, LookIntervalMs, nullptr);
    RegisterHotKey(window, FreezeHotKey, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, 'F');
    return true;
}

// Each look reads the facts again: of the window under the pointer, or of the frozen one.
void OnTimer()
{
    POINT point;
    if (spy.dragging)
        return;
    if (spy.frozen && spy.target)
        spy.worker->LookAt(spy.target, spy.generation);
    else if (!spy.frozen && GetCursorPos(&point))
        spy.worker->LookAt(point, spy.generation);
}

// Takes ownership of the Facts the worker posted; the unique_ptr deletes it on every return path.
void OnFacts(Facts *answer)
{
    const std::unique_ptr<Facts> facts(answer);
    if (facts->generation != spy.generation)
        return;
    if (spy.dragging) {
        if (facts->window && !facts->own)
            ShowOutline(spy.outline, facts->rect, MulDiv(3, static_cast<int>(spy.dpi), 96));
        else
            HideOutline(spy.outline);
    }
    // The inspector never shows itself: over its own windows the fields stay as they are.
    if (facts->own)
        return;
    // When frozen, an answer without a window means the target is gone. ShowFacts then sets target
    // to null, so later ticks ask nothing until the user thaws.
    if (spy.frozen && spy.target && !facts->window)
        SetStatus(L"The frozen window " + spy.shown[Handle] + L" is gone. F5 follows the pointer again.");
    ShowFacts(*facts);
    if (!facts->status.empty())
        SetStatus(facts->status);
}

void OnSet()
{
    if (!spy.frozen || !spy.target) {
        SetStatus(L"Freeze the fields on a window first (F5, or drag the crosshair onto it).");
        return;
    }
    const HWND input = GetDlgItem(spy.window, NewTextId);
    // The +1 leaves room for the terminator; resize keeps only the characters actually copied.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(input)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(input, &text[0], static_cast<int>(text.size()))));
    SetStatus(L"Setting the text of " + spy.shown[Handle] + L"...");
    spy.worker->Set(spy.target, text, spy.generation);
}

// With no worker, because the DLL did not load, every command is ignored. IDOK, which
// IsDialogMessageW sends on Enter, also triggers a set.
void OnCommand(int id, int code)
{
    if (!spy.worker)
        return;
    if (id == FreezeId && code == BN_CLICKED)
        SetFrozen(IsDlgButtonChecked(spy.window, FreezeId) == BST_CHECKED);
    else if (id == ToggleFreezeId)
        SetFrozen(!spy.frozen);
    else if ((id == SetId && code == BN_CLICKED) || id == IDOK)
        OnSet();
}

// Only the first move of a drag raises the generation; later moves share it, so their answers all
// count.
void OnFinderMoved(LPARAM point)
{
    if (!spy.dragging) {
        spy.dragging = true;
        ++spy.generation;
        SetStatus(DraggingWords);
    }
    spy.worker->LookAt(POINT{GET_X_LPARAM(point), GET_Y_LPARAM(point)}, spy.generation);
}

// SetFrozen raises the generation before the look, so only the answer for the drop point counts,
// and ShowFacts makes its window the target.
void OnFinderDropped(LPARAM point)
{
    spy.dragging = false;
    HideOutline(spy.outline);
    SetFrozen(true);
    spy.worker->LookAt(POINT{GET_X_LPARAM(point), GET_Y_LPARAM(point)}, spy.generation);
}

void OnFinderCancelled()
{
    spy.dragging = false;
    HideOutline(spy.outline);
    SetFrozen(false);
}

// The new font is applied before the old one is deleted, so no control is left holding a deleted
// font.
void OnDpiChanged(UINT dpi, const RECT &suggested)
{
    spy.dpi = dpi;
    const HFONT old = spy.font;
    spy.font = CreateInspectorFont(dpi);
    ApplyFont(spy.window, spy.font);
    DeleteObject(old);
    SetWindowPos(spy.window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    Layout(spy.window, dpi);
}

// The minimum width is three fifths of the DPI client width, for example 300 for a client 500
// wide, and the height is the full height, both before the frame is added.
void OnMinMaxInfo(MINMAXINFO &limits)
{
    const SIZE client = ClientSizeFor(spy.dpi);
    RECT frame = {0, 0, client.cx * 3 / 5, client.cy};
    AdjustWindowRectEx(&frame, GetWindowLongW(spy.window, GWL_STYLE), FALSE,
                       GetWindowLongW(spy.window, GWL_EXSTYLE));
    limits.ptMinTrackSize.x = frame.right - frame.left;
    limits.ptMinTrackSize.y = frame.bottom - frame.top;
}

// The timer is stopped before the worker is released, so no tick asks a worker that is gone.
void OnDestroy()
{
    KillTimer(spy.window, LookTimer);
    UnregisterHotKey(spy.window, FreezeHotKey);
    spy.worker.reset();
    DestroyWindow(spy.outline);
    DeleteObject(spy.font);
    PostQuitMessage(0);
}

LRESULT CALLBACK SpyProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        return OnCreate(window) ? 0 : -1;
    case WM_SIZE:
        Layout(window, spy.dpi);
        return 0;
    case WM_DPICHANGED:
        // HIWORD(wParam) is the new DPI; lParam points at the rectangle the system suggests.
        OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT *>(lParam));
        return 0;
    case WM_GETMINMAXINFO:
        // This message can arrive during CreateWindowExW before WM_CREATE, while spy.window is
        // still null; the limits are left alone then.
        if (spy.window)
            OnMinMaxInfo(*reinterpret_cast<MINMAXINFO *>(lParam));
        return 0;
    case WM_TIMER:
        if (wParam == LookTimer)
            OnTimer();
        return 0;
    case FactsMessage:
        // lParam carries a Facts the worker allocated; OnFacts takes it over.
        OnFacts(reinterpret_cast<Facts *>(lParam));
        return 0;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_HOTKEY:
        if (wParam == FreezeHotKey)
            OnCommand(ToggleFreezeId, 0);
        return 0;
    case FinderMoved:
        OnFinderMoved(lParam);
        return 0;
    case FinderDropped:
        OnFinderDropped(lParam);
        return 0;
    case FinderCancelled:
        OnFinderCancelled();
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND CreateInspector(HINSTANCE instance)
{
    WNDCLASSW spyClass = {};
    spyClass.lpfnWndProc = SpyProcedure;
    spyClass.hInstance = instance;
    spyClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    spyClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    spyClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    spyClass.lpszClassName = SpyClass;
    if (!RegisterClassW(&spyClass) || !RegisterFinderClasses(instance))
        return nullptr;
    // The window is topmost, and WS_EX_CONTROLPARENT lets tab navigation reach its controls;
    // OnCreate sets its position and size again.
    return CreateWindowExW(WS_EX_TOPMOST | WS_EX_CONTROLPARENT, SpyClass, Title,
                           WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME, 0, 0, 100,
                           100, nullptr, nullptr, instance, nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, wchar_t *, int show)
{
    const HWND window = CreateInspector(instance);
    if (!window)
        return 1;
    ShowWindow(window, show);
    ACCEL keys[] = {{FVIRTKEY, VK_F5, ToggleFreezeId}, {FVIRTKEY | FCONTROL, 'F', ToggleFreezeId}};
    const HACCEL accelerators = CreateAcceleratorTableW(keys, 2);
    MSG message;
    // The loop also stops on -1, an error, not only on WM_QUIT. Accelerators are tried before
    // IsDialogMessageW, so F5 and Ctrl+F work while a control has focus.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (TranslateAcceleratorW(window, accelerators, &message) || IsDialogMessageW(window, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    DestroyAcceleratorTable(accelerators);
    // This is the code from PostQuitMessage(0) in OnDestroy.
    return static_cast<int>(message.wParam);
}
