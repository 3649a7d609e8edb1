// Loads Quillmar.dll the way a script host does and shows each export at work.
#include <windows.h>
#include <stdio.h>

typedef const char *(WINAPI *GetTitleFn)(HWND);
typedef int(WINAPI *SetTitleFn)(const char *, const char *);
typedef INT_PTR(WINAPI *OpenHelpFn)();
typedef void(WINAPI *InitFn)();

template <typename F>
static F Export(HMODULE dll, const char *name)
{
    return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(dll, name)));
}

int main()
{
    HMODULE dll = LoadLibraryA("Quillmar.dll");
    if (!dll) {
        printf("cannot load Quillmar.dll (error %lu)\n", GetLastError());
        return 1;
    }
    printf("loaded Quillmar.dll at %p\n", static_cast<void *>(dll));
    auto init = Export<InitFn>(dll, "QMInit");
    auto openHelp = Export<OpenHelpFn>(dll, "OpenHelp");
    auto getTitle = Export<GetTitleFn>(dll, "MOD_GetWindowText");
    auto setTitle = Export<SetTitleFn>(dll, "MOD_SetWindowText");
    if (!init || !openHelp || !getTitle || !setTitle) {
        printf("an export is missing\n");
        return 1;
    }
    init();
    printf("QMInit returned\n");
    printf("OpenHelp returned %ld (above 32 means the shell opened help\\index.html)\n",
           static_cast<long>(openHelp()));
    FreeLibrary(dll);
    printf("unloaded\n");
    return 0;
}
