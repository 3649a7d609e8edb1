// Setting a window's title from a handle given as decimal text.
#include "window/titles.h"
#include "include/quillmar.h"
#include "runtime/call_guard.h"
#include "runtime/heap.h"
#include "runtime/texts.h"

static constexpr CallSitePosition SetWindowTextSite = {67174428, 120};

static const char ArgumentCaption[] = "\xB4\xED\xCE\xF3";   // error
// The window handle must not be empty.
static const char EmptyHandleText[] = "\xB4\xB0\xBF\xDA\xBE\xE4\xB1\xFA\xB2\xBB\xC4\xDC\xCE\xAA\xBF\xD5";
// The window title must not be empty.
static const char EmptyTitleText[] = "\xB4\xB0\xBF\xDA\xB1\xEA\xCC\xE2\xB2\xBB\xC4\xDC\xCE\xAA\xBF\xD5";

int WriteWindowTitle(const char *handleText, const char *title)
{
    if (IsEmptyText(handleText))
        return MessageBoxA(nullptr, EmptyHandleText, ArgumentCaption, MB_OK | MB_ICONERROR) - 1;
    if (IsEmptyText(title))
        return MessageBoxA(nullptr, EmptyTitleText, ArgumentCaption, MB_OK | MB_ICONERROR) - 1;
    const HWND window = reinterpret_cast<HWND>(static_cast<intptr_t>(TextToInteger(handleText)));
    return GuardedCall<BOOL>(SetWindowTextSite, SetWindowTextA, window, title);
}

extern "C" int WINAPI MOD_SetWindowText(const char *windowHandle, const char *title)
{
    Text handleCopy = CopyInText(windowHandle);
    Text titleCopy = CopyInText(title);
    const int result = WriteWindowTitle(handleCopy, titleCopy);
    ReleaseBlock(handleCopy);
    ReleaseBlock(titleCopy);
    return result;
}
