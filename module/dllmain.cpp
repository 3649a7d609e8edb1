// The library's entry point.
#include "module/lifecycle.h"
#include "runtime/heap.h"

// On process attach, records the module handle and the process heap, then runs ModuleInit and
// keeps the cleanup it returns as CleanupHook; on detach, runs DetachSequence; always returns
// TRUE.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        ModuleHandle = instance;
        ProcessHeap = GetProcessHeap();
        CleanupHook = ModuleInit();
        break;
    case DLL_PROCESS_DETACH:
        DetachSequence();
        break;
    default:
        break;
    }
    return TRUE;
}
