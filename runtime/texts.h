// Texts: NUL-terminated code page 936 strings, each a heap block with one holder,
// or the static EmptyText. A byte of 0x80 or more leads a two-byte character.
#pragma once
#include <stdint.h>

using Text = char *;

extern const char EmptyText[1];

// A caller's string taken in: EmptyText for null, else a heap copy.
Text CopyInText(const char *s);
// -1, 0 or 1, comparing bytes as unsigned; null counts as the empty text.
int CompareTexts(const char *a, const char *b);
bool IsEmptyText(const char *t);
// n spaces, or null when n < 1.
Text MakeBlankText(int32_t n);
// A copy without leading and trailing 0x20 and A1 A1, or null when nothing else is left.
Text TrimSpaces(const char *t);
// The decimal integer at the start of t, as atoi reads it after full-width forms are narrowed.
int32_t TextToInteger(const char *t);
// A copy with full-width forms narrowed to their one-byte forms, or null.
Text FoldToHalfWidth(const char *t);
// n bytes from p as a text, or null when n < 1.
Text MakeTextFromBytes(const char *p, int32_t n);
// Replaces every occurrence of pattern in *textp that starts at a character
// boundary. On a match *textp becomes a new C-heap block of the old length plus
// one, and the old text is freed if releaseOld is set. The replacement must not
// be longer than the pattern. Returns 1 if anything was replaced, else 0.
int ReplaceAllInText(char **textp, const char *pattern, const char *replacement, bool releaseOld);
