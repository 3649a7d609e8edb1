// Set-up of the module at attach, and the cleanup that the detach sequence runs.
#include "module/lifecycle.h"
#include "runtime/heap.h"

Text RetainedWindowText;     // the text MOD_GetWindowText returned last; replaced on every call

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
