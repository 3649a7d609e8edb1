// qmtitle: reads and sets window titles through Quillmar.dll from a shell. It loads
// the DLL at run time, as script hosts do, from the folder that holds qmtitle.exe.
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <vector>

enum ExitStatus {
    Done = 0,
    Failed = 1,
    BadArguments = 2,
    NoLibrary = 3,
};

// Commands are matched without regard to case, as Windows tools do.
static const char Usage[] =
    "usage: qmtitle list\n"
    "       qmtitle get HWND\n"
    "       qmtitle set HWND TITLE\n"
    "       qmtitle help\n"
    "\n"
    "  list  the top-level windows that have a title: handle, a tab, the title\n"
    "  get   print the title of window HWND (an empty line when it has none)\n"
    "  set   set the title of window HWND to TITLE (quote a title with spaces)\n"
    "  help  open help\\index.html beside qmtitle.exe and print the shell's value\n"
    "\n"
    "HWND is decimal (131140) or hexadecimal with 0x (0x20044). Titles are\n"
    "code page 936 (GBK) bytes. Quillmar.dll is loaded from the folder of qmtitle.exe.\n"
    "Exit status: 0 done, 1 failed, 2 bad arguments, 3 Quillmar.dll not usable.\n";

struct Quillmar {
    const char *(WINAPI *GetWindowText)(HWND);
    int(WINAPI *SetWindowText)(const char *, const char *);
    INT_PTR(WINAPI *OpenHelp)();
    void(WINAPI *Init)();
};

static int Refuse(const char *problem)
{
    fprintf(stderr, "qmtitle: %s\n\n%s", problem, Usage);
    return BadArguments;
}

// The folder of qmtitle.exe, with its trailing backslash.
static bool OwnFolder(char *folder, DWORD size)
{
    const DWORD length = GetModuleFileNameA(nullptr, folder, size);
    if (length == 0 || length >= size)
        return false;
    char *lastSlash = strrchr(folder, '\\');
    if (!lastSlash)
        return false;
    lastSlash[1] = '\0';
    return true;
}

template <typename F>
static bool Bind(HMODULE dll, const char *name, F &slot)
{
    slot = reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(dll, name)));
    if (!slot)
        fprintf(stderr, "qmtitle: Quillmar.dll has no function %s\n", name);
    return slot != nullptr;
}

static bool LoadQuillmar(Quillmar &quillmar)
{
    char path[MAX_PATH + 16];
    if (!OwnFolder(path, MAX_PATH)) {
        fprintf(stderr, "qmtitle: cannot tell the folder of qmtitle.exe\n");
        return false;
    }
    strcat(path, "Quillmar.dll");
    HMODULE dll = LoadLibraryA(path);
    if (!dll) {
        fprintf(stderr, "qmtitle: cannot load %s (error %lu)\n", path, GetLastError());
        return false;
    }
    return Bind(dll, "MOD_GetWindowText", quillmar.GetWindowText) &&
           Bind(dll, "MOD_SetWindowText", quillmar.SetWindowText) &&
           Bind(dll, "OpenHelp", quillmar.OpenHelp) && Bind(dll, "QMInit", quillmar.Init);
}

// A handle in decimal or in hexadecimal after 0x, up to 32 bits, and nothing else.
static bool ParseHandle(const char *text, HWND &window)
{
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char *digits = hex ? text + 2 : text;
    const unsigned base = hex ? 16 : 10;
    if (!*digits)
        return false;
    unsigned long long value = 0;
    for (const char *p = digits; *p; ++p) {
        unsigned digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (hex && *p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else if (hex && *p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        else
            return false;
        value = value * base + digit;
        if (value > 0xFFFFFFFFull)
            return false;
    }
    window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(value));
    return true;
}

static unsigned long HandleNumber(HWND window)
{
    return static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window));
}

static BOOL CALLBACK CollectWindow(HWND window, LPARAM list)
{
    reinterpret_cast<std::vector<HWND> *>(list)->push_back(window);
    return TRUE;
}

static int ListWindows(const Quillmar &quillmar)
{
    std::vector<HWND> windows;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows) {
        const char *title = quillmar.GetWindowText(window);
        if (title)
            printf("%lu\t%s\n", HandleNumber(window), title);
    }
    return Done;
}

static int GetTitle(const Quillmar &quillmar, HWND window)
{
    if (!IsWindow(window)) {
        fprintf(stderr, "qmtitle: %lu is not a window\n", HandleNumber(window));
        return Failed;
    }
    const char *title = quillmar.GetWindowText(window);
    printf("%s\n", title ? title : "");
    return Done;
}

static int SetTitle(const Quillmar &quillmar, HWND window, const char *title)
{
    if (!IsWindow(window)) {
        fprintf(stderr, "qmtitle: %lu is not a window\n", HandleNumber(window));
        return Failed;
    }
    // The DLL reads the handle with atoi: hand it the signed 32-bit value, so that
    // handles above 2^31 survive.
    char handleText[16];
    sprintf(handleText, "%ld", static_cast<long>(static_cast<LONG>(HandleNumber(window))));
    if (!quillmar.SetWindowText(handleText, title)) {
        fprintf(stderr, "qmtitle: the title of window %lu was not set\n", HandleNumber(window));
        return Failed;
    }
    return Done;
}

static int OpenHelpPage(const Quillmar &quillmar)
{
    // OpenHelp opens help\index.html relative to the current directory; the page
    // is installed beside qmtitle.exe.
    char folder[MAX_PATH] = "";
    if (OwnFolder(folder, sizeof folder))
        SetCurrentDirectoryA(folder);
    else
        folder[0] = '\0';
    const INT_PTR shell = quillmar.OpenHelp();
    printf("OpenHelp returned %ld\n", static_cast<long>(shell));
    if (shell <= 32) {
        fprintf(stderr, "qmtitle: the shell could not open %shelp\\index.html\n", folder);
        return Failed;
    }
    return Done;
}

int main(int argc, char **argv)
{
    if (argc < 2)
        return Refuse("no command given");
    const char *command = argv[1];
    if (!strcmp(command, "/?") || !strcmp(command, "-h") || !strcmp(command, "--help")) {
        fputs(Usage, stdout);
        return Done;
    }

    int needed;
    if (!_stricmp(command, "list") || !_stricmp(command, "help"))
        needed = 2;
    else if (!_stricmp(command, "get"))
        needed = 3;
    else if (!_stricmp(command, "set"))
        needed = 4;
    else
        return Refuse("unknown command");
    if (argc < needed)
        return Refuse(needed == 4 && argc == 3 ? "TITLE is missing" : "HWND is missing");
    if (argc > needed)
        return Refuse("too many arguments");

    HWND window = nullptr;
    if (needed >= 3 && !ParseHandle(argv[2], window))
        return Refuse("HWND is not a number");
    if (needed == 4 && !argv[3][0])
        return Refuse("TITLE must not be empty");

    Quillmar quillmar = {};
    if (!LoadQuillmar(quillmar))
        return NoLibrary;
    quillmar.Init();
    if (!_stricmp(command, "list"))
        return ListWindows(quillmar);
    if (!_stricmp(command, "help"))
        return OpenHelpPage(quillmar);
    if (!_stricmp(command, "get"))
        return GetTitle(quillmar, window);
    return SetTitle(quillmar, window, argv[3]);
}
