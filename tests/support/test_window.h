// Real top-level windows on the calling thread, and loading the built DLL.
#pragma once
#include <windows.h>
#include <string>

class TestWindow {
public:
    explicit TestWindow(const char *title = "");
    ~TestWindow();
    TestWindow(const TestWindow &) = delete;
    TestWindow &operator=(const TestWindow &) = delete;

    HWND handle() const { return window_; }
    // The handle as the decimal text MOD_SetWindowText takes.
    std::string HandleText() const;
    // The title as the platform reports it (up to 64 KiB).
    std::string Title() const;

private:
    HWND window_;
};

// The exports of Quillmar.dll, loaded from the test's working directory (the build directory).
struct QuillmarDll {
    QuillmarDll();
    ~QuillmarDll();
    QuillmarDll(const QuillmarDll &) = delete;
    QuillmarDll &operator=(const QuillmarDll &) = delete;

    HMODULE module;
    const char *(WINAPI *GetWindowText)(HWND);
    int(WINAPI *SetWindowText)(const char *, const char *);
    INT_PTR(WINAPI *OpenHelp)();
    void(WINAPI *Init)();
};

// A function pointer from GetProcAddress, cast to its real type.
template <typename F>
F ExportOf(HMODULE module, const char *name)
{
    return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}
