// The binder: finds outside libraries and functions by name at their first call.
#include <stdlib.h>
#include <string.h>
#include "runtime/binding.h"
#include "runtime/failure.h"

LoadedLibraryTable LoadedLibraries;   // grows by one for each library the binder loads; never shrinks

static const char BindingCaption[] = "DLL ERROR";
// Cannot find the DLL file "%s" in the same directory. Please contact the author.
static const char MissingLibraryFormat[] =
    "\xCD\xAC\xC4\xBF\xC2\xBC\xCF\xC2\xCE\xDE\xB7\xA8\xD5\xD2\xB5\xBD"
    "DLL\xCE\xC4\xBC\xFE:\"%s\".\xC7\xEB\xD3\xEB\xD7\xF7\xD5\xDF\xC1\xAA\xCF\xB5.";
// Cannot locate the function "%s" in the DLL file "%s".
static const char MissingFunctionFormat[] =
    "\xCE\xDE\xB7\xA8\xB6\xA8\xCE\xBB"
    "DLL\xCE\xC4\xBC\xFE:\"%s\"\xB5\xB1\xD6\xD0\xB5\xC4\"%s\"\xBA\xAF\xCA\xFD.";

constexpr size_t WorkBufferSize = 1024;

// The message is formatted into the binder's work buffer; wsprintfA writes at most 1024 bytes.
[[noreturn]] static void ReportMissingLibrary(char *work, const char *library)
{
    wsprintfA(work, MissingLibraryFormat, library);
    StopWithBox(work, BindingCaption);
}

[[noreturn]] static void ReportMissingFunction(char *work, const char *library, const char *function)
{
    wsprintfA(work, MissingFunctionFormat, library, function);
    StopWithBox(work, BindingCaption);
}

static void RecordLoadedLibrary(HMODULE module)
{
    // A library past the table's end is not recorded: it stays loaded until
    // the process ends rather than being written past the table.
    if (LoadedLibraries.count >= MaxLoadedLibraries)
        return;
    LoadedLibraries.handles[LoadedLibraries.count] = module;
    if (LoadedLibraries.count == 0)
        FinalDetachHook = ReleaseLoadedLibraries;
    ++LoadedLibraries.count;
}

static FARPROC LookUp(HMODULE module, const char *function, char *work)
{
    if (function[0] == '#') {
        // Ordinals are 16-bit; anything else would reach GetProcAddress as a name pointer.
        const int ordinal = atoi(function + 1);
        if (ordinal < 1 || ordinal > 0xFFFF)
            return nullptr;
        return GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
    }
    const size_t length = strlen(function);
    if (length >= WorkBufferSize)
        return nullptr;
    memcpy(work, function, length + 1);
    // "name@@tail" is looked up as "name"; only the first '@' is examined.
    char *at = strchr(work, '@');
    if (at && at[1] == '@')
        *at = '\0';
    return GetProcAddress(module, work);
}

void *BindExternal(const char *library, const char *function, void **slot)
{
    char work[WorkBufferSize];
    HMODULE module = GetModuleHandleA(library);
    if (!module) {
        module = LoadLibraryA(library);
        if (!module)
            ReportMissingLibrary(work, library);
        RecordLoadedLibrary(module);
    }
    FARPROC address = LookUp(module, function, work);
    if (!address)
        ReportMissingFunction(work, library, function);
    *slot = reinterpret_cast<void *>(address);
    return *slot;
}

void *BindEntry(ExternalEntry *entry)
{
    return BindExternal(entry->library, entry->function, &entry->slot);
}

void ReleaseLoadedLibraries()
{
    for (int i = 0; i < MaxLoadedLibraries && LoadedLibraries.handles[i]; ++i)
        FreeLibrary(LoadedLibraries.handles[i]);
}
