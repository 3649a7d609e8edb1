// Reading a window's title, trimmed, and keeping it for the caller until the next read.
#include "window/titles.h"
#include "include/quillmar.h"
#include "runtime/call_guard.h"
#include "runtime/heap.h"
#include "runtime/texts.h"

static constexpr CallSitePosition GetWindowTextSite = {67174411, 54};
static constexpr int TitleRoom = 255;

QM_EXTERNAL_ENTRY(GetWindowTextEntry, "user32", "GetWindowTextA")

Text ReadWindowTitle(HWND window)
{
    // A null handle, or one that names no window (any more), is a window
    // without text. Some platforms fill the buffer with leftovers for these
    // instead of leaving it alone: a null handle, or a destroyed window's
    // handle once a newer window has taken its place.
    if (!window || !IsWindow(window))
        return nullptr;
    Text working = MakeBlankText(TitleRoom);
    GuardedCall<int>(GetWindowTextSite, GetWindowTextEntry.slot, window, working, TitleRoom);
    Text result = TrimSpaces(working);
    ReleaseBlock(working);
    return result;
}

extern "C" const char *WINAPI MOD_GetWindowText(HWND window)
{
    Text result = ReadWindowTitle(window);
    // The previous text stays valid for the whole of the read.
    ReleaseBlock(RetainedWindowText);
    RetainedWindowText = result;
    return result;
}
