/*
 * Creates plain top-level windows of one class, registered on first use, and loads Quillmar.dll
 * with its exports looked up by name. Each export pointer is null when the DLL or that name is
 * missing.
 */
#include "support/test_window.h"
#include <stdio.h>

static const char *WindowClass()
{
    // Registration happens once per process while it succeeds; windows are created by class name,
    // not by the atom.
    static ATOM atom = 0;
    if (!atom) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "QuillmarTestWindow";
        atom = RegisterClassA(&wc);
    }
    return "QuillmarTestWindow";
}

TestWindow::TestWindow(const char *title)
    : window_(CreateWindowExA(0, WindowClass(), title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                              nullptr, nullptr, GetModuleHandleA(nullptr), nullptr))
{
}

TestWindow::~TestWindow()
{
    if (window_)
        DestroyWindow(window_);
}

std::string TestWindow::HandleText() const
{
    char text[16];
    snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window_)));
    return text;
}

std::string TestWindow::Title() const
{
    std::string title(65536, '\0');
    // GetWindowTextA returns the number of characters it copied, which trims the 64 KiB buffer
    // down to the title.
    title.resize(GetWindowTextA(window_, &title[0], static_cast<int>(title.size())));
    return title;
}

QuillmarDll::QuillmarDll() : module(LoadLibraryA("Quillmar.dll"))
{
    GetWindowText = ExportOf<decltype(GetWindowText)>(module, "MOD_GetWindowText");
    SetWindowText = ExportOf<decltype(SetWindowText)>(module, "MOD_SetWindowText");
    OpenHelp = ExportOf<decltype(OpenHelp)>(module, "OpenHelp");
    Init = ExportOf<decltype(Init)>(module, "QMInit");
}

QuillmarDll::~QuillmarDll()
{
    if (module)
        FreeLibrary(module);
}
