// The module's lifetime inside the host: its slots, the detach sequence and the fatal stop.
#pragma once
#include <windows.h>

using Text = char*;
using Hook = void (*)();

extern HINSTANCE ModuleHandle;
extern Hook CleanupHook;
extern Hook FinalDetachHook;
extern Text RetainedWindowText;

// The exit code of every fatal stop: a failure must not look like success to
// whatever started the host.
constexpr UINT FatalExitCode = 1;

Hook ModuleInit();
int StartupRoutine();
void ModuleCleanup();
void DetachSequence();
[[noreturn]] void TerminateModule(UINT exitCode);
