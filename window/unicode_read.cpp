// Reading a window's whole title into the caller's buffer, as UTF-16 or UTF-8.
#include <string.h>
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

// A window of another thread of this process: asked with WM_GETTEXTLENGTH and
// WM_GETTEXT within the deadline. Its thread writes the reply into the memory
// it is given, so that is always a block of ours, and one that gave up is
// never released: the thread may still write into it when it wakes.
int ReadBySending(HWND window, ULONGLONG deadline, WideTitle &title)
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
        if (status == QM_ERROR_TIMEOUT)
            return status;
        if (status == 0 && copied < size - 1) {
            title.block = block;
            SettleTitle(title, block, copied < 0 ? 0 : copied);
            return 0;
        }
        Release(block);
        length = copied * 2;
    }
}

int ReadWideTitle(HWND window, unsigned int timeoutMs, WideTitle &title)
{
    StartTitle(title);
    switch (FindWindowHome(window)) {
    case WindowHome::NoWindow:
        return QM_ERROR_NO_WINDOW;
    case WindowHome::OtherThreadOfThisProcess:
        return ReadBySending(window, DeadlineAfter(timeoutMs), title);
    case WindowHome::CallingThread:
        return ReadDirectly(window, true, title);
    case WindowHome::OtherProcess:
        break;
    }
    return ReadDirectly(window, false, title);
}

// The units that fit before the NUL, moved back so as not to split a surrogate pair.
int WideCut(const wchar_t *text, int length, int capacity)
{
    if (length < capacity)
        return length;
    int units = capacity - 1;
    if (units > 0 && IS_HIGH_SURROGATE(text[units - 1]) && IS_LOW_SURROGATE(text[units]))
        --units;
    return units;
}

int ToUtf8(const wchar_t *text, int length, char *bytes, int room)
{
    return WideCharToMultiByte(CP_UTF8, 0, text, length, bytes, room, nullptr, nullptr);
}

// Writes the title into the caller's buffer as UTF-8, cut before a sequence
// that does not fit whole; returns the title's full length in bytes.
int EncodeUtf8(const wchar_t *text, int length, char *buffer, int capacity)
{
    if (length == 0) {
        if (capacity)
            buffer[0] = '\0';
        return 0;
    }
    // A UTF-16 unit takes at most three bytes: in a buffer that large the
    // whole title fits, and one conversion does.
    if (capacity - 1 >= 3LL * length) {
        const int bytes = ToUtf8(text, length, buffer, capacity - 1);
        if (bytes <= 0)
            return QM_ERROR_FAILED;
        buffer[bytes] = '\0';
        return bytes;
    }
    const int full = ToUtf8(text, length, nullptr, 0);
    if (full <= 0)
        return QM_ERROR_FAILED;
    if (capacity == 0)
        return full;
    if (full <= capacity - 1) {
        ToUtf8(text, length, buffer, capacity - 1);
        buffer[full] = '\0';
        return full;
    }
    char room[3 * RoomUnits];
    char *whole = full <= static_cast<int>(sizeof room) ? room : static_cast<char *>(TryAllocate(full));
    if (!whole || ToUtf8(text, length, whole, full) != full) {
        if (whole != room)
            Release(whole);
        buffer[0] = '\0';
        return QM_ERROR_FAILED;
    }
    int cut = capacity - 1;
    while (cut > 0 && (whole[cut] & 0xC0) == 0x80)
        --cut;
    memcpy(buffer, whole, cut);
    buffer[cut] = '\0';
    if (whole != room)
        Release(whole);
    return full;
}

}   // namespace

extern "C" int WINAPI QM_GetWindowTextW(HWND window, wchar_t *buffer, int capacity, unsigned int timeoutMs)
{
    if (capacity < 0 || (!buffer && capacity > 0))
        return QM_ERROR_INVALID_ARGUMENT;
    WideTitle title;
    const int status = ReadWideTitle(window, timeoutMs, title);
    if (status) {
        Release(title.block);
        if (capacity)
            buffer[0] = L'\0';
        return status;
    }
    if (capacity) {
        const int units = WideCut(title.text, title.length, capacity);
        memcpy(buffer, title.text, units * sizeof(wchar_t));
        buffer[units] = L'\0';
    }
    Release(title.block);
    return title.length;
}

extern "C" int WINAPI QM_GetWindowTextUtf8(HWND window, char *buffer, int capacity, unsigned int timeoutMs)
{
    if (capacity < 0 || (!buffer && capacity > 0))
        return QM_ERROR_INVALID_ARGUMENT;
    WideTitle title;
    int result = ReadWideTitle(window, timeoutMs, title);
    // The platform's conversion writes an unpaired surrogate as U+FFFD.
    if (result == 0)
        result = EncodeUtf8(title.text, title.length, buffer, capacity);
    Release(title.block);
    if (result < 0 && capacity)
        buffer[0] = '\0';
    return result;
}
