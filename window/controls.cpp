// Controls by name: a control is called by its class and its rank among the
// windows of that class inside its top-level window ("Edit2"), counted from 1
// in the order the platform enumerates the top-level window's descendants.
#include <wchar.h>
#include "window/caller_text.h"
#include "include/quillmar.h"

namespace {

// Class names are at most 256 units; a name adds at most ten digits.
constexpr int ClassUnits = 257;
constexpr int NameUnits = ClassUnits + 10;

struct ClassName {
    wchar_t text[ClassUnits];
    int length;
};

void ReadClass(HWND window, ClassName &name)
{
    name.length = GetClassNameW(window, name.text, ClassUnits);
    if (name.length < 0)
        name.length = 0;
}

bool SamePrefixIgnoringCase(const wchar_t *a, const wchar_t *b, int length)
{
    return CompareStringOrdinal(a, length, b, length, TRUE) == CSTR_EQUAL;
}

// The top-level window that holds `window`, or null when `window` is itself one.
HWND TopLevelOf(HWND window)
{
    const HWND top = GetAncestor(window, GA_ROOT);
    return top && top != window ? top : nullptr;
}

// Counting the control's rank: windows of its class up to and including it.
struct RankCount {
    HWND control;
    ClassName wanted;
    ClassName seen;
    int rank;
    bool reached;
};

BOOL CALLBACK CountRank(HWND window, LPARAM context)
{
    auto &count = *reinterpret_cast<RankCount *>(context);
    ReadClass(window, count.seen);
    if (count.seen.length == count.wanted.length &&
        SamePrefixIgnoringCase(count.seen.text, count.wanted.text, count.seen.length))
        ++count.rank;
    if (window != count.control)
        return TRUE;
    count.reached = true;
    return FALSE;
}

// `text` as a control ID: one to ten decimal digits that fit 32 bits.
bool ReadId(const wchar_t *text, int length, DWORD &id)
{
    if (length < 1 || length > 10)
        return false;
    ULONGLONG value = 0;
    for (int i = 0; i < length; ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return false;
        value = value * 10 + (text[i] - L'0');
    }
    if (value > 0xFFFFFFFFull)
        return false;
    id = static_cast<DWORD>(value);
    return true;
}

// The rank a name ends in: digits without a leading zero, after at least one
// unit of class; 0 when `tail` is not that.
int ReadRank(const wchar_t *tail, int length)
{
    if (length < 1 || length > 9 || tail[0] == L'0')
        return 0;
    int rank = 0;
    for (int i = 0; i < length; ++i) {
        if (tail[i] < L'0' || tail[i] > L'9')
            return 0;
        rank = rank * 10 + (tail[i] - L'0');
    }
    return rank;
}

// Looking for a control by name or ID among the descendants of the top-level
// window, within those of `within`. A name is split nowhere: each window's
// class is tried as the name's beginning, so a class ending in digits is no
// trouble, and the ranks are counted for each such class by its length.
struct Search {
    HWND within;
    bool byId;
    DWORD id;
    const wchar_t *name;
    int nameLength;
    int ranks[NameUnits];
    ClassName seen;
    HWND found;
};

bool Inside(const Search &search, HWND window)
{
    return !search.within || IsChild(search.within, window);
}

BOOL CALLBACK Visit(HWND window, LPARAM context)
{
    auto &search = *reinterpret_cast<Search *>(context);
    if (search.byId) {
        if (static_cast<DWORD>(GetWindowLongPtrW(window, GWLP_ID)) != search.id || !Inside(search, window))
            return TRUE;
        search.found = window;
        return FALSE;
    }
    ReadClass(window, search.seen);
    const int length = search.seen.length;
    if (length < 1 || length >= search.nameLength ||
        !SamePrefixIgnoringCase(search.seen.text, search.name, length))
        return TRUE;
    const int rank = ReadRank(search.name + length, search.nameLength - length);
    if (!rank || ++search.ranks[length] != rank || !Inside(search, window))
        return TRUE;
    search.found = window;
    return FALSE;
}

int FindControl(HWND window, const wchar_t *control, int length, HWND *found)
{
    if (!IsWindow(window))
        return QM_ERROR_NO_WINDOW;
    Search search = {};
    search.byId = ReadId(control, length, search.id);
    search.name = control;
    search.nameLength = length;
    if (!search.byId && length >= NameUnits)
        return QM_ERROR_NO_CONTROL;
    // Ranks count over the whole top-level window, whichever part of it the
    // caller asked about.
    HWND top = TopLevelOf(window);
    if (top)
        search.within = window;
    else
        top = window;
    EnumChildWindows(top, Visit, reinterpret_cast<LPARAM>(&search));
    if (!search.found)
        return IsWindow(window) ? QM_ERROR_NO_CONTROL : QM_ERROR_NO_WINDOW;
    *found = search.found;
    return 0;
}

// The name of `control` in `name`; its length, or a QM_ERROR_ code.
int NameControl(HWND control, wchar_t *name)
{
    if (!IsWindow(control))
        return QM_ERROR_NO_WINDOW;
    const HWND top = TopLevelOf(control);
    if (!top)
        return QM_ERROR_NO_CONTROL;
    RankCount count = {};
    count.control = control;
    ReadClass(control, count.wanted);
    EnumChildWindows(top, CountRank, reinterpret_cast<LPARAM>(&count));
    if (!count.reached || !count.wanted.length)
        return IsWindow(control) ? QM_ERROR_FAILED : QM_ERROR_NO_WINDOW;
    wmemcpy(name, count.wanted.text, count.wanted.length);
    return count.wanted.length + wsprintfW(name + count.wanted.length, L"%d", count.rank);
}

// The name of `control` handed to the caller's buffer by `give`, or the status
// with "" in the buffer.
template <typename Unit>
int GiveName(HWND control, Unit *buffer, int capacity, int (*give)(const wchar_t *, int, Unit *, int))
{
    if (capacity < 0 || (!buffer && capacity > 0))
        return QM_ERROR_INVALID_ARGUMENT;
    wchar_t name[NameUnits];
    const int length = NameControl(control, name);
    if (length >= 0)
        return give(name, length, buffer, capacity);
    if (capacity)
        buffer[0] = 0;
    return length;
}

}   // namespace

extern "C" int WINAPI QM_GetControlNameW(HWND control, wchar_t *buffer, int capacity)
{
    return GiveName(control, buffer, capacity, GiveWide);
}

extern "C" int WINAPI QM_GetControlNameUtf8(HWND control, char *buffer, int capacity)
{
    return GiveName(control, buffer, capacity, GiveUtf8);
}

extern "C" int WINAPI QM_FindControlW(HWND window, const wchar_t *control, HWND *found)
{
    if (!found)
        return QM_ERROR_INVALID_ARGUMENT;
    *found = nullptr;
    if (!control || !*control)
        return QM_ERROR_INVALID_ARGUMENT;
    return FindControl(window, control, static_cast<int>(wcslen(control)), found);
}

extern "C" int WINAPI QM_FindControlUtf8(HWND window, const char *control, HWND *found)
{
    if (!found)
        return QM_ERROR_INVALID_ARGUMENT;
    *found = nullptr;
    if (!control || !*control)
        return QM_ERROR_INVALID_ARGUMENT;
    wchar_t wide[NameUnits];
    const int length = TakeUtf8(control, wide, NameUnits);
    if (length == -1)
        return QM_ERROR_INVALID_UTF8;
    if (length < 0)
        return IsWindow(window) ? QM_ERROR_NO_CONTROL : QM_ERROR_NO_WINDOW;
    return FindControl(window, wide, length, found);
}
