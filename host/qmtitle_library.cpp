// Loading Quillmar.dll from the folder of qmtitle.exe and binding its functions, with
// the reason in words when that fails, a DLL of the other machine included.
#include <string.h>
#include "qmtitle_library.h"
#include "qmtitle_output.h"

// The system's own words for an error, without the line break at the end. An insert
// %1 names `subject`; other inserts are left out rather than shown unfilled.
static std::wstring SystemText(DWORD error, const std::wstring &subject)
{
    // The system allocates the text itself; with FORMAT_MESSAGE_IGNORE_INSERTS any %N in it stays
    // in `raw` as written, for the loop below to handle.
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    const std::wstring raw = length ? std::wstring(text, length) : L"no description";
    LocalFree(text);
    std::wstring words;
    // An insert is % followed by a digit 1 to 9 and any further digits; %1 becomes `subject` and
    // any other insert is dropped. Example: "Cannot open %1 for %2." with subject C:\x.dll gives
    // "Cannot open C:\x.dll for ." A % without such a digit stays.
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == L'%' && i + 1 < raw.size() && raw[i + 1] >= L'1' && raw[i + 1] <= L'9') {
            if (raw[i + 1] == L'1')
                words += subject;
            ++i;
            while (i + 1 < raw.size() && raw[i + 1] >= L'0' && raw[i + 1] <= L'9')
                ++i;
        } else {
            words += raw[i];
        }
    }
    // Trailing CR, LF and spaces are trimmed, so the text ends where the sentence does.
    while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' || words.back() == L' '))
        words.pop_back();
    return words;
}

static std::wstring ErrorText(DWORD error, const std::wstring &subject)
{
    return L"error " + std::to_wstring(error) + L": " + SystemText(error, subject);
}

std::wstring OwnFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // Zero is failure and MAX_PATH a cut-off path; either gives the empty folder that callers read
    // as "cannot tell".
    if (length == 0 || length >= MAX_PATH)
        return L"";
    const std::wstring whole(path, length);
    const size_t slash = whole.find_last_of(L'\\');
    // The trailing backslash is kept so that callers append a file name: C:\Tools\qmtitle.exe
    // gives C:\Tools\.
    return slash == std::wstring::npos ? L"" : whole.substr(0, slash + 1);
}

// The bitness a DLL was built for, from its file header: 32, 64, or 0 when unknown.
static int DllBits(const std::wstring &path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    IMAGE_DOS_HEADER dos = {};
    DWORD got = 0;
    WORD machine = 0;
    DWORD signature = 0;
    // The chain reads the DOS header, checks its MZ signature, seeks to e_lfanew, checks the PE
    // signature and only then reads the Machine field that follows it; any step that fails leaves
    // machine at 0, so the result is 0.
    if (ReadFile(file, &dos, sizeof dos, &got, nullptr) && got == sizeof dos && dos.e_magic == IMAGE_DOS_SIGNATURE &&
        SetFilePointer(file, dos.e_lfanew, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
        ReadFile(file, &signature, sizeof signature, &got, nullptr) && signature == IMAGE_NT_SIGNATURE)
        ReadFile(file, &machine, sizeof machine, &got, nullptr);
    CloseHandle(file);
    return machine == IMAGE_FILE_MACHINE_I386 ? 32 : machine == IMAGE_FILE_MACHINE_AMD64 ? 64 : 0;
}

// 32 in a 32-bit build and 64 in a 64-bit one, from the pointer size.
static const int OwnBits = sizeof(void *) * 8;

static std::wstring Machine(int bits)
{
    // Any value but 32 reads as 64-bit, so callers pass only 32 or 64.
    return bits == 32 ? L"32-bit (x86)" : L"64-bit (x64)";
}

static std::wstring Package(int bits)
{
    return bits == 32 ? L"win32" : L"win64";
}

// Why the DLL at `path` did not load.
static std::wstring LoadProblem(const std::wstring &path, DWORD error)
{
    // The header is read only for ERROR_BAD_EXE_FORMAT; a DLL of this build's own bitness, or one
    // whose header cannot be read, gets the plain message. Example: a 64-bit qmtitle.exe meeting a
    // 32-bit DLL names the win64 package.
    const int bits = error == ERROR_BAD_EXE_FORMAT ? DllBits(path) : 0;
    if (bits == 0 || bits == OwnBits)
        return L"cannot load " + path + L" (" + ErrorText(error, path) + L")";
    return L"cannot load " + path + L": it is the " + Machine(bits) + L" DLL and this qmtitle.exe is " +
           Machine(OwnBits) + L"; qmtitle.exe and Quillmar.dll must come from one package, the " + Package(OwnBits) +
           L" package for this qmtitle.exe (" + ErrorText(error, path) + L")";
}

template <typename F>
static bool Bind(HMODULE dll, const std::wstring &path, const char *name, F &slot)
{
    slot = reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(dll, name)));
    if (!slot) {
        // Taken right after GetProcAddress fails, before ErrorText calls FormatMessageW.
        const DWORD error = GetLastError();
        Complain(path + L" has no function " + std::wstring(name, name + strlen(name)) + L" (" +
                 ErrorText(error, path) + L")");
    }
    return slot != nullptr;
}

int LoadQuillmar(Quillmar &quillmar)
{
    const std::wstring folder = OwnFolder();
    if (folder.empty()) {
        const DWORD error = GetLastError();
        Complain(L"cannot tell the folder of qmtitle.exe (" + ErrorText(error, L"qmtitle.exe") + L")");
        return NoLibrary;
    }
    const std::wstring path = folder + L"Quillmar.dll";
    HMODULE dll = LoadLibraryW(path.c_str());
    if (!dll) {
        Complain(LoadProblem(path, GetLastError()));
        return NoLibrary;
    }
    // The && chain stops at the first missing function, so only that one is reported and the slots
    // after it keep what they held.
    const bool bound = Bind(dll, path, "QM_GetWindowTextW", quillmar.GetWindowTextW) &&
                       Bind(dll, path, "QM_SetWindowTextW", quillmar.SetWindowTextW) &&
                       Bind(dll, path, "OpenHelp", quillmar.OpenHelp) &&
                       Bind(dll, path, "QM_GetWindowCaptionW", quillmar.GetWindowCaptionW) &&
                       Bind(dll, path, "QM_GetControlNameW", quillmar.GetControlNameW) &&
                       Bind(dll, path, "QM_FindControlW", quillmar.FindControlW) &&
                       Bind(dll, path, "QM_WindowFromPoint", quillmar.WindowFromPoint) &&
                       Bind(dll, path, "QM_PickWindow", quillmar.PickWindow);
    return bound ? Done : NoLibrary;
}
