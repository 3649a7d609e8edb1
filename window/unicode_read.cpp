// Reading a window's whole title into the caller's buffer, as UTF-16 or UTF-8.
#include <string.h>
#include "window/caller_text.h"
#include "window/window_ask.h"
#include "include/quillmar.h"

namespace {

constexpr int RoomUnits = 1024;
constexpr int MostUnits = 0x10000000;   // far beyond any title; keeps the sizes in range

// A whole title, NUL-terminated: in `room` when it fits there, else in `block`.
struct WideTitle {
    wchar_t *text;
    int length;
    wchar_t *block;
    wchar_t room[RoomUnits];
};

void StartTitle(WideTitle &title)
{
    title.text = title.room;
    title.length = 0;
    title.block = nullptr;
    title.room[0] = L'\0';
}

void SettleTitle(WideTitle &title, wchar_t *text, LRESULT length)
{
    title.text = text;
    title.length = static_cast<int>(length);
    text[length] = L'\0';
}

// A window that answers without a message from us: one of the calling thread
// (the platform calls its procedure directly) or of another process (the
// platform hands back the stored caption). Reads again with more room while
// the title fills it.
int ReadDirectly(HWND window, bool callingThread, WideTitle &title)
{
    wchar_t *buffer = title.room;
    int size = RoomUnits;
    for (;;) {
        int copied = GetWindowTextW(window, buffer, size);
        if (copied < 0)
            copied = 0;
        int next = size < MostUnits ? size * 2 : 0;
        if (copied < size - 1) {
            if (copied == 0 && !IsWindow(window))
                return QM_ERROR_NO_WINDOW;
            // An ANSI procedure of the calling thread has its text cut to the
            // room in bytes, so a short answer from one proves nothing while
            // the platform's length, an upper bound for it, does not fit. A
            // unit is at most four bytes of any code page, and a cut leaves at
            // most three bytes unused: a shorter answer was never cut. A
            // length beyond any title is the procedure's word against its own
            // answer, and the answer stands.
            const bool mayBeCut = callingThread && 4LL * copied >= size - 4 && !IsWindowUnicode(window);
            const int bound = mayBeCut ? GetWindowTextLengthW(window) : 0;
            if (bound < size - 1 || bound >= MostUnits) {
                SettleTitle(title, buffer, copied);
                return 0;
            }
            if (bound + 2 > next)
                next = bound + 2;
        }
        Release(title.block);
        title.block = nullptr;
        if (!next)
            return QM_ERROR_FAILED;
        size = next;
        title.block = static_cast<wchar_t *>(TryAllocate(size * sizeof(wchar_t)));
        if (!title.block)
            return QM_ERROR_FAILED;
        buffer = title.block;
    }
}

// A window of another thread: asked with WM_GETTEXTLENGTH and WM_GETTEXT within
// the deadline. A thread of this process writes the reply into the memory it is
// given, so that is always a block of ours, and one that gave up is never
// released: the thread may still write into it when it wakes. For another
// process the platform copies the reply over only while we wait for it.
int ReadBySending(HWND window, bool sameProcess, ULONGLONG deadline, WideTitle &title)
{
    LRESULT length = 0;
    int status = SendBeforeDeadline(window, WM_GETTEXTLENGTH, 0, 0, deadline, &length);
    for (;;) {
        if (status)
            return status;
        if (length < 0)
            length = 0;
        if (length >= MostUnits)
            return QM_ERROR_FAILED;
        // Room for one unit more than the length, so that a title that grew
        // in between shows itself by filling the room.
        const LRESULT size = length + 2;
        auto *block = static_cast<wchar_t *>(TryAllocate(size * sizeof(wchar_t)));
        if (!block)
            return QM_ERROR_FAILED;
        block[0] = L'\0';
        LRESULT copied = 0;
        status = SendBeforeDeadline(window, WM_GETTEXT, size, reinterpret_cast<LPARAM>(block),
                                    deadline, &copied);
        if (status == QM_ERROR_TIMEOUT) {
            if (!sameProcess)
                Release(block);
            return status;
        }
        if (status == 0 && copied < size - 1) {
            title.block = block;
            SettleTitle(title, block, copied < 0 ? 0 : copied);
            return 0;
        }
        Release(block);
        length = copied * 2;
    }
}

// A control keeps its text itself: the caption the system holds for it may be
// stale or empty. A top-level window's caption is what the system shows.
bool IsControl(HWND window)
{
    return (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) != 0;
}

int ReadWideTitle(HWND window, unsigned int timeoutMs, WideTitle &title)
{
    StartTitle(title);
    switch (FindWindowHome(window)) {
    case WindowHome::NoWindow:
        return QM_ERROR_NO_WINDOW;
    case WindowHome::OtherThreadOfThisProcess:
        return ReadBySending(window, true, DeadlineAfter(timeoutMs), title);
    case WindowHome::CallingThread:
        return ReadDirectly(window, true, title);
    case WindowHome::OtherProcess:
        break;
    }
    if (IsControl(window))
        return ReadBySending(window, false, DeadlineAfter(timeoutMs), title);
    return ReadDirectly(window, false, title);
}

// The caption the system holds for any window, read without a message: again
// with more room while it fills the room, since a short answer is the only
// proof that nothing was cut.
int ReadCaption(HWND window, WideTitle &title)
{
    StartTitle(title);
    if (!IsWindow(window))
        return QM_ERROR_NO_WINDOW;
    wchar_t *buffer = title.room;
    int size = RoomUnits;
    for (;;) {
        int copied = InternalGetWindowText(window, buffer, size);
        if (copied < 0)
            copied = 0;
        if (copied < size - 1) {
            if (copied == 0 && !IsWindow(window))
                return QM_ERROR_NO_WINDOW;
            SettleTitle(title, buffer, copied);
            return 0;
        }
        Release(title.block);
        title.block = nullptr;
        if (size >= MostUnits)
            return QM_ERROR_FAILED;
        size *= 2;
        title.block = static_cast<wchar_t *>(TryAllocate(size * sizeof(wchar_t)));
        if (!title.block)
            return QM_ERROR_FAILED;
        buffer = title.block;
    }
}

// Hand a read's outcome to the caller: the title's length, or the status with
// "" in the buffer. Either way the title's block is released.
int GiveTitleWide(WideTitle &title, int status, wchar_t *buffer, int capacity)
{
    const int result = status ? status : GiveWide(title.text, title.length, buffer, capacity);
    if (status && capacity)
        buffer[0] = L'\0';
    Release(title.block);
    return result;
}

int GiveTitleUtf8(WideTitle &title, int status, char *buffer, int capacity)
{
    // The platform's conversion writes an unpaired surrogate as U+FFFD.
    const int result = status ? status : GiveUtf8(title.text, title.length, buffer, capacity);
    if (status && capacity)
        buffer[0] = '\0';
    Release(title.block);
    return result;
}

}   // namespace

extern "C" int WINAPI QM_GetWindowTextW(HWND window, wchar_t *buffer, int capacity, unsigned int timeoutMs)
{
    if (capacity < 0 || (!buffer && capacity > 0))
        return QM_ERROR_INVALID_ARGUMENT;
    WideTitle title;
    return GiveTitleWide(title, ReadWideTitle(window, timeoutMs, title), buffer, capacity);
}

extern "C" int WINAPI QM_GetWindowTextUtf8(HWND window, char *buffer, int capacity, unsigned int timeoutMs)
{
    if (capacity < 0 || (!buffer && capacity > 0))
        return QM_ERROR_INVALID_ARGUMENT;
    WideTitle title;
    return GiveTitleUtf8(title, ReadWideTitle(window, timeoutMs, title), buffer, capacity);
}

extern "C" int WINAPI QM_GetWindowCaptionW(HWND window, wchar_t *buffer, int capacity)
{
    if (capacity < 0 || (!buffer && capacity > 0))
        return QM_ERROR_INVALID_ARGUMENT;
    WideTitle title;
    return GiveTitleWide(title, ReadCaption(window, title), buffer, capacity);
}

extern "C" int WINAPI QM_GetWindowCaptionUtf8(HWND window, char *buffer, int capacity)
{
    if (capacity < 0 || (!buffer && capacity > 0))
        return QM_ERROR_INVALID_ARGUMENT;
    WideTitle title;
    return GiveTitleUtf8(title, ReadCaption(window, title), buffer, capacity);
}
