// Handing a UTF-16 text over to a buffer the caller owns, in UTF-16 or UTF-8, the
// way snprintf does; and taking a UTF-8 argument in.
#pragma once
#include <windows.h>

// Writes as much of `text` (`length` units) as fits in `capacity` units and a
// NUL, never splitting a surrogate pair; capacity 0 touches nothing. Returns
// `length`.
int GiveWide(const wchar_t *text, int length, wchar_t *buffer, int capacity);

// The same in UTF-8, never splitting a sequence, with an unpaired surrogate as
// U+FFFD. Returns the full length in bytes, or QM_ERROR_FAILED (the buffer then
// holds "").
int GiveUtf8(const wchar_t *text, int length, char *buffer, int capacity);

// `text` as UTF-16 in `room` (`units` units) with its NUL. Returns the length,
// -1 when `text` is not well-formed UTF-8, -2 when it does not fit.
int TakeUtf8(const char *text, wchar_t *room, int units);
