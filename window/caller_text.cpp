// Texts crossing into the caller's buffers.
#include <string.h>
#include "window/caller_text.h"
#include "window/window_ask.h"
#include "include/quillmar.h"

namespace {

// Most texts convert on the stack; a longer one gets a block of its own.
constexpr int RoomBytes = 3 * 1024;

int ToUtf8(const wchar_t *text, int length, char *bytes, int room)
{
    return WideCharToMultiByte(CP_UTF8, 0, text, length, bytes, room, nullptr, nullptr);
}

}   // namespace

int GiveWide(const wchar_t *text, int length, wchar_t *buffer, int capacity)
{
    // Like snprintf, a zero capacity only reports the length and never touches the buffer, which
    // may then be null.
    if (capacity == 0)
        return length;
    int units = length;
    if (length >= capacity) {
        units = capacity - 1;
        // Stepping back one unit keeps a surrogate pair whole: with capacity 4 and a pair at units
        // 2 and 3, units falls from 3 to 2.
        if (units > 0 && IS_HIGH_SURROGATE(text[units - 1]) && IS_LOW_SURROGATE(text[units]))
            --units;
    }
    memcpy(buffer, text, units * sizeof(wchar_t));
    buffer[units] = L'\0';
    return length;
}

int GiveUtf8(const wchar_t *text, int length, char *buffer, int capacity)
{
    if (length == 0) {
        if (capacity)
            buffer[0] = '\0';
        return 0;
    }
    // A UTF-16 unit takes at most three bytes: in a buffer that large the
    // whole text fits, and one conversion does.
    if (capacity - 1 >= 3LL * length) {
        // The room passed leaves out one byte for the NUL written after the text.
        const int bytes = ToUtf8(text, length, buffer, capacity - 1);
        if (bytes <= 0) {
            buffer[0] = '\0';
            return QM_ERROR_FAILED;
        }
        buffer[bytes] = '\0';
        return bytes;
    }
    // Measures the full length in bytes, which is also the result when the text is cut.
    const int full = ToUtf8(text, length, nullptr, 0);
    if (full <= 0) {
        if (capacity)
            buffer[0] = '\0';
        return QM_ERROR_FAILED;
    }
    if (capacity == 0)
        return full;
    if (full <= capacity - 1) {
        ToUtf8(text, length, buffer, capacity - 1);
        buffer[full] = '\0';
        return full;
    }
    char room[RoomBytes];
    char *whole = full <= RoomBytes ? room : static_cast<char *>(TryAllocate(full));
    if (!whole || ToUtf8(text, length, whole, full) != full) {
        if (whole != room)
            Release(whole);
        buffer[0] = '\0';
        return QM_ERROR_FAILED;
    }
    // Backs up over continuation bytes to a lead byte: two three-byte characters (6 bytes) in
    // capacity 5 give cut 4, then 3, so one whole character.
    int cut = capacity - 1;
    while (cut > 0 && (whole[cut] & 0xC0) == 0x80)
        --cut;
    memcpy(buffer, whole, cut);
    buffer[cut] = '\0';
    if (whole != room)
        Release(whole);
    return full;
}

int TakeUtf8(const char *text, wchar_t *room, int units)
{
    // With length -1 the count includes the NUL, hence taken - 1.
    const int taken = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, room, units);
    if (taken > 0)
        return taken - 1;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return -1;
    // A failed sizing call means malformed input rather than too little room.
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0) ? -2 : -1;
}
