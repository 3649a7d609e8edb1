// Set-up and teardown of the module's global state, and the one road out of the process.
#include "module/lifecycle.h"
#include "runtime/heap.h"

HINSTANCE ModuleHandle;      // this module; set at process attach, before anything else
Hook CleanupHook;            // ModuleCleanup, set at process attach
Hook FinalDetachHook;        // ReleaseLoadedLibraries once the binder has loaded a library
Text RetainedWindowText;     // the text MOD_GetWindowText returned last; replaced on every call
static bool DetachDone;      // set by the first run of DetachSequence; a fatal stop runs it
                             // before ExitProcess, and the platform's detach would run it again

int StartupRoutine()
{
    return 0;
}

Hook ModuleInit()
{
    // The loading thread may come with any floating-point state; give it the
    // default one (FNINIT: control word 0x037F, status 0, all registers empty)
    // and make string instructions run upwards.
    asm volatile("cld\n\tfninit" ::: "memory", "cc");
    StartupRoutine();
    return ModuleCleanup;
}

void ModuleCleanup()
{
    if (RetainedWindowText) {
        ReleaseBlock(RetainedWindowText);
        RetainedWindowText = nullptr;
    }
}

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
