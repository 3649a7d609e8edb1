// The exports that need nothing beyond the module frame.
#include <windows.h>
#include <shellapi.h>
#include "include/quillmar.h"
#include "runtime/call_guard.h"
#include "runtime/texts.h"

// OpenHelp opens help\index.html with the shell's open verb, calling ShellExecuteA through
// GuardedCall tagged with this call site, and returns the shell's result as an integer; QMInit
// does nothing.
static constexpr CallSitePosition OpenHelpSite = {67174429, 0};

static HINSTANCE OpenHelpPage()
{
    return GuardedCall<HINSTANCE>(OpenHelpSite, ShellExecuteA, HWND(nullptr), "open",
                                  "help\\index.html", EmptyText, EmptyText,
                                  SW_SHOWNORMAL);
}

extern "C" INT_PTR WINAPI OpenHelp()
{
    // The value is only a status: above 32 means success, 32 or less is the shell's error code.
    return reinterpret_cast<INT_PTR>(OpenHelpPage());
}

extern "C" void WINAPI QMInit()
{
}
