// Loading Quillmar.dll from the folder of qmspy.exe, with the reason in words when
// that fails.
#include "qmspy_library.h"
#include <string.h>
#include <algorithm>

// The system's words for `error`, on one line.
static std::wstring SystemText(DWORD error)
{
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
    // `text`, hence the cast of &text; LocalFree releases it afterwards.
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    // A length of zero means the system has no text for `error`.
    std::wstring words = length ? std::wstring(text, length) : L"no description";
    LocalFree(text);
    // Line breaks become spaces and trailing spaces are trimmed, so a message ending in CR LF
    // reads as one line, as "error N: words".
    std::replace(words.begin(), words.end(), L'\r', L' ');
    std::replace(words.begin(), words.end(), L'\n', L' ');
    while (!words.empty() && words.back() == L' ')
        words.pop_back();
    return L"error " + std::to_wstring(error) + L": " + words;
}

// The path of Quillmar.dll beside this program; empty when the folder cannot be told.
static std::wstring DllPath()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut short, so it is treated like a failure: no
    // folder, no path.
    if (length == 0 || length >= MAX_PATH)
        return L"";
    const std::wstring whole(path, length);
    const size_t slash = whole.find_last_of(L'\\');
    return slash == std::wstring::npos ? L"" : whole.substr(0, slash + 1) + L"Quillmar.dll";
}

template <typename F>
static bool Bind(HMODULE dll, const char *name, F &slot, std::wstring &problem)
{
    slot = reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(dll, name)));
    // Only the first missing name is kept, so the message names one function even when several are
    // absent.
    if (!slot && problem.empty())
        problem = std::wstring(name, name + strlen(name));
    return slot != nullptr;
}

std::wstring LoadQuillmar(QuillmarExports &quillmar)
{
    const std::wstring path = DllPath();
    if (path.empty())
        return L"Cannot tell the folder of qmspy.exe (" + SystemText(GetLastError()) + L").";
    // Only the copy beside the program: another one on the search path may be of another version.
    const HMODULE dll = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!dll) {
        const DWORD error = GetLastError();
        // A missing DLL and a DLL of the other bitness get their own wording; any other error
        // falls to the generic one.
        const std::wstring what = error == ERROR_MOD_NOT_FOUND ? L"Quillmar.dll is missing: "
                                  : error == ERROR_BAD_EXE_FORMAT
                                      ? L"Quillmar.dll is of the other machine (32- or 64-bit): "
                                      : L"Quillmar.dll cannot be loaded: ";
        return what + L"qmspy.exe needs the one of its own package beside it, at " + path + L" (" +
               SystemText(error) + L").";
    }
    std::wstring missing;
    // Every Bind runs even after one fails, so each slot is assigned, null where the DLL lacks
    // that function.
    Bind(dll, "QM_GetWindowTextW", quillmar.GetWindowTextW, missing);
    Bind(dll, "QM_GetWindowCaptionW", quillmar.GetWindowCaptionW, missing);
    Bind(dll, "QM_SetWindowTextW", quillmar.SetWindowTextW, missing);
    Bind(dll, "QM_GetControlNameW", quillmar.GetControlNameW, missing);
    Bind(dll, "QM_WindowFromPoint", quillmar.WindowFromPoint, missing);
    if (missing.empty())
        return L"";
    return path + L" has no function " + missing +
           L": it is older than qmspy.exe; use the Quillmar.dll of the same package.";
}
