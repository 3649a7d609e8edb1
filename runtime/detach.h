// The module's handle, its detach hooks, the detach sequence and the one road
// out of the process. The frame fills the slots at attach; the runtime only
// calls through them.
#pragma once
#include <windows.h>

using Hook = void (*)();

extern HINSTANCE ModuleHandle;
extern Hook CleanupHook;
extern Hook FinalDetachHook;

// The exit code of every fatal stop: a failure must not look like success to
// whatever started the host.
constexpr UINT FatalExitCode = 1;

// CleanupHook, then FinalDetachHook; runs at most once per load.
void DetachSequence();
// Runs the detach sequence and ends the host process.
[[noreturn]] void TerminateModule(UINT exitCode);
