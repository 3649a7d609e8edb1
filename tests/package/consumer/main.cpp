// Names a window by its handle, sets its title and reads it back through the DLL.
#include <cstdio>
#include <cstring>
#include "quillmar.h"

int main()
{
    QMInit();
    HWND window = CreateWindowA("STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 80, nullptr,
                                nullptr, nullptr, nullptr);
    char handle[16];
    std::snprintf(handle, sizeof handle, "%ld", static_cast<long>(reinterpret_cast<LONG_PTR>(window)));
    const int set = MOD_SetWindowText(handle, "\xA1\xA1" "consumer\xA1\xA1");
    const char *title = MOD_GetWindowText(window);
    std::printf("set %d, title [%s], help %ld\n", set, title ? title : "", static_cast<long>(OpenHelp()));
    DestroyWindow(window);
    return set && title && std::strcmp(title, "consumer") == 0 ? 0 : 1;
}
