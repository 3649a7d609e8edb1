// Text operations over code page 936 strings.
#include <windows.h>
#include <stdlib.h>
#include <string.h>
#include "runtime/texts.h"
#include "runtime/heap.h"
#include "runtime/grow_buffer.h"

const char EmptyText[1] = "";   // lies in the module image, so ReleaseBlock passes over it

static inline bool IsLeadByte(char c)
{
    return static_cast<uint8_t>(c) >= 0x80;
}

static inline bool IsFullWidthSpace(const char *p)
{
    return static_cast<uint8_t>(p[0]) == 0xA1 && static_cast<uint8_t>(p[1]) == 0xA1;
}

Text CopyInText(const char *s)
{
    if (!s)
        return const_cast<Text>(EmptyText);
    const size_t length = strlen(s);
    Text copy = static_cast<Text>(AllocZeroed(length + 1));
    memcpy(copy, s, length + 1);
    return copy;
}

int CompareTexts(const char *a, const char *b)
{
    if (!a)
        return !b || !*b ? 0 : -1;
    if (!b)
        return !*a ? 0 : 1;
    const int order = strcmp(a, b);   // compares as unsigned char
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

bool IsEmptyText(const char *t)
{
    return CompareTexts(t, EmptyText) == 0;
}

Text MakeBlankText(int32_t n)
{
    if (n < 1)
        return nullptr;
    Text text = static_cast<Text>(AllocBlock(n + 1));
    memset(text, ' ', n);
    text[n] = '\0';
    return text;
}

Text MakeTextFromBytes(const char *p, int32_t n)
{
    if (n < 1)
        return nullptr;
    Text text = static_cast<Text>(AllocBlock(n + 1));
    memcpy(text, p, n);
    text[n] = '\0';
    return text;
}

// The last byte of the last character from `start` on that is not a space;
// `start` holds no space. Walks character by character, so that a trail byte
// is never taken for a space or for the first byte of A1 A1.
static const char *LastNonSpace(const char *start)
{
    const char *p = start;
    const char *last = start;
    while (*p) {
        if (IsFullWidthSpace(p)) {
            p += 2;
        } else if (*p == ' ') {
            p += 1;
        } else if (!IsLeadByte(*p)) {
            last = p;
            p += 1;
        } else if (!p[1]) {
            last = p;        // a lead byte before the terminator stands alone
            p += 1;
        } else {
            last = p + 1;
            p += 2;
        }
    }
    return last;
}

Text TrimSpaces(const char *t)
{
    const char *p = t;
    while (*p) {
        if (*p == ' ')
            p += 1;
        else if (IsFullWidthSpace(p))
            p += 2;
        else
            break;
    }
    if (!*p)
        return nullptr;

    const char *start = p;
    // The byte before the terminator ends the text's last character, wherever
    // the character boundaries fall. Every space ends in 0x20 or A1, so when
    // that byte is neither, the last character is no space and the result runs
    // to the end: only a text that may end in spaces needs the walk.
    const char *end = start + strlen(start);
    const uint8_t final = static_cast<uint8_t>(end[-1]);
    const char *last = final != ' ' && final != 0xA1 ? end - 1 : LastNonSpace(start);
    return MakeTextFromBytes(start, static_cast<int32_t>(last - start + 1));
}

int ReplaceAllInText(char **textp, const char *pattern, const char *replacement, bool releaseOld)
{
    char *text = *textp;
    const size_t length = strlen(text);
    const size_t patternLength = strlen(pattern);
    const size_t replacementLength = strlen(replacement);
    if (length == 0 || patternLength == 0)
        return 0;

    GrowBuffer output;
    size_t segment = 0;
    size_t position = 0;
    int matches = 0;
    while (position < length) {
        if (strncmp(text + position, pattern, patternLength) == 0) {
            if (!output.Append(text + segment, position - segment) ||
                !output.Append(replacement, replacementLength))
                ReportOutOfMemory();
            ++matches;
            position += patternLength;
            segment = position;
        } else {
            position += IsLeadByte(text[position]) ? 2 : 1;
        }
    }
    if (matches == 0)
        return 0;

    if (!output.Append(text + segment, length - segment + 1))
        ReportOutOfMemory();
    char *replaced = static_cast<char *>(malloc(length + 1));
    if (!replaced)
        ReportOutOfMemory();
    memset(replaced, 0, length + 1);
    memcpy(replaced, output.data, output.size);
    output.Release();
    if (releaseOld)
        free(text);
    *textp = replaced;
    return 1;
}

Text FoldToHalfWidth(const char *t)
{
    if (!*t)
        return nullptr;

    // The replacements hand back new C-heap copies and never write through the
    // pointer they are given, so the caller's text stays as it was.
    char *work = const_cast<char *>(t);
    const int first = ReplaceAllInText(&work, "\xA3\xAF", "/", false);
    const int second = ReplaceAllInText(&work, "\xA3\xDC", "\\", first != 0);

    const size_t n = strlen(work);
    char *buffer = static_cast<char *>(malloc(n + 1));
    if (!buffer)
        ReportOutOfMemory();
    memset(buffer, 0, n + 1);
    // Zeroed beforehand, so a failed mapping leaves an empty text.
    LCMapStringA(MAKELCID(MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), SORT_DEFAULT),
                 LCMAP_HALFWIDTH, work, static_cast<int>(n), buffer, static_cast<int>(n + 1));
    if (first || second)
        free(work);

    Text result = MakeTextFromBytes(buffer, static_cast<int32_t>(strlen(buffer)));
    free(buffer);
    return result;
}

int32_t TextToInteger(const char *t)
{
    Text folded = FoldToHalfWidth(t);
    if (!folded)
        return 0;
    const int32_t value = atoi(folded);
    ReleaseBlock(folded);
    return value;
}
