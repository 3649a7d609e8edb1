// Outside functions bound at their first call.
#pragma once
#include <windows.h>
#include <stdint.h>
#include "runtime/detach.h"
#include "first_call_routine.h"   // runtime/x86 or runtime/x64, as the build chooses

// An outside function reached through a slot. Calls go to the address in
// `slot`: at first the entry's own first-call routine, which binds the entry
// and passes the call on; from then on the function itself.
struct ExternalEntry {
    const char *library;    // as handed to the platform; without extension it names a .dll
    const char *function;   // exported name, '#' and a decimal ordinal, or a name with an '@@' tail
    void *slot;
    void (*firstCall)();
};
static_assert(sizeof(ExternalEntry) == 4 * sizeof(void *), "library, function, slot, first-call routine");

constexpr int MaxLoadedLibraries = 100;

struct LoadedLibraryTable {
    HMODULE handles[MaxLoadedLibraries];   // libraries the binder loaded itself, oldest first
    int32_t count;
};
extern LoadedLibraryTable LoadedLibraries;

// Finds the library (loading it if it is not in the process yet) and the
// function, stores the address in *slot and returns it. A missing library or
// function shows its box and ends the process.
void *BindExternal(const char *library, const char *function, void **slot);
// Frees the libraries the binder loaded, oldest first.
void ReleaseLoadedLibraries();

// Reached from an entry's first-call routine; binds the entry and returns the function.
extern "C" void *BindEntry(ExternalEntry *entry);
// The shared tail of every first-call routine (first_call.S).
extern "C" void FirstCallThunk();

// Defines an ExternalEntry named `Name` together with its first-call routine:
// two instructions that hand the entry's address to FirstCallThunk.
#define QM_EXTERNAL_ENTRY(Name, Library, Function)                                    \
    extern "C" void Name##FirstCall();                                                \
    asm(QM_FIRST_CALL_ROUTINE(Name));                                                 \
    extern "C" {                                                                      \
    ExternalEntry Name = {Library, Function, reinterpret_cast<void *>(&Name##FirstCall), \
                          &Name##FirstCall};                                          \
    }
