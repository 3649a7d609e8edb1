// The detach sequence and the fatal stop that runs it before ending the process.
#include "runtime/detach.h"

HINSTANCE ModuleHandle;      // this module; set at process attach, before anything else
Hook CleanupHook;            // ModuleCleanup, set at process attach
Hook FinalDetachHook;        // ReleaseLoadedLibraries once the binder has loaded a library
static bool DetachDone;      // set by the first run of DetachSequence; a fatal stop runs it
                             // before ExitProcess, and the platform's detach would run it again

void DetachSequence()
{
    if (DetachDone)
        return;
    DetachDone = true;
    if (CleanupHook)
        CleanupHook();
    if (FinalDetachHook)
        FinalDetachHook();
}

void TerminateModule(UINT exitCode)
{
    DetachSequence();
    ExitProcess(exitCode);
}
