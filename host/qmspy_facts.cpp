// The facts of a window as the texts of the inspector's fields. Everything here may
// wait on another window (never longer than its timeout): it runs on the worker.
#include "qmspy_facts.h"
#include <wchar.h>

static bool IsHighSurrogate(wchar_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

static bool IsLowSurrogate(wchar_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Paired surrogates pass through as they are; a high unit counts as lone when it is last or not
// followed by a low one, and a low unit counts as lone when it is first or not preceded by a high
// one.
static bool LoneSurrogateAt(const std::wstring &text, size_t at)
{
    if (IsHighSurrogate(text[at]))
        return at + 1 >= text.size() || !IsLowSurrogate(text[at + 1]);
    return IsLowSurrogate(text[at]) && (at == 0 || !IsHighSurrogate(text[at - 1]));
}

// Units that would break the line or reorder what follows them on screen.
static bool HidesItself(wchar_t unit)
{
    return unit == 0x2028 || unit == 0x2029 || (unit >= 0x202A && unit <= 0x202E) ||
           (unit >= 0x2066 && unit <= 0x2069);
}

static std::wstring HexEscape(const wchar_t *prefix, wchar_t unit, int digits)
{
    static const wchar_t Digits[] = L"0123456789abcdef";
    std::wstring escape = prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        escape += Digits[(unit >> shift) & 0xF];
    return escape;
}

std::wstring Escaped(const std::wstring &text)
{
    std::wstring shown;
    // Goes unit by unit, not character by character, so a valid surrogate pair is copied one half
    // at a time, and only a lone half is escaped.
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t unit = text[i];
        if (unit == L'\t')
            shown += L"\\t";
        else if (unit == L'\r')
            shown += L"\\r";
        else if (unit == L'\n')
            shown += L"\\n";
        else if (unit == L'\\')
            shown += L"\\\\";
        else if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F))
            shown += HexEscape(L"\\x", unit, 2);
        else if (HidesItself(unit) || LoneSurrogateAt(text, i))
            shown += HexEscape(L"\\u", unit, 4);
        else
            shown += unit;
    }
    return shown;
}

// The whole text through `read` (a length query, then the text, again while it grows):
// the length, or the DLL's status when it is not one.
template <typename Read>
static int ReadWhole(Read read, std::wstring &text)
{
    // A negative answer to the length query skips the loop and is returned as the status.
    int length = read(nullptr, 0);
    // The text is read at most four times; if it is still growing after that, the last length
    // reported is returned, and `text` holds whatever the last read gave.
    for (int tries = 0; length >= 0 && tries < 4; ++tries) {
        // One unit more than the length, for the terminator the DLL writes.
        std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
        const int got = read(&buffer[0], length + 1);
        if (got < 0)
            return got;
        // Trims the buffer at its first null, so a read that filled less than the buffer leaves no
        // trailing zeros.
        buffer.resize(wcslen(buffer.c_str()));   // a cut moves back to a character's boundary
        text.swap(buffer);
        // A result no larger than the buffer's length means the text fit; a larger one is the new
        // length, so the loop tries again with room for it.
        if (got <= length)
            return got;
        length = got;
    }
    return length;
}

static std::wstring DecimalNumber(HWND window)
{
    // Only the low 32 bits are kept, so a 64-bit handle prints as an unsigned 32-bit number:
    // 0x1234 gives "4660".
    return std::to_wstring(static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window) & 0xFFFFFFFFu));
}

static std::wstring HexNumber(HWND window)
{
    wchar_t hex[16];
    wsprintfW(hex, L"0x%lX", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window) & 0xFFFFFFFFu));
    return hex;
}

// The executable's file name of process `pid`, or empty when the system does not tell.
static std::wstring ExecutableName(DWORD pid)
{
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return L"";
    wchar_t path[MAX_PATH * 2];
    // On input this is the buffer's capacity; on success the call replaces it with the path's
    // length without the terminator, which is then used just below.
    DWORD size = MAX_PATH * 2;
    const BOOL known = QueryFullProcessImageNameW(process, 0, path, &size);
    CloseHandle(process);
    if (!known)
        return L"";
    const std::wstring whole(path, size);
    // When there is no separator, find_last_of gives npos, and npos + 1 wraps to 0, so the whole
    // path is returned.
    return whole.substr(whole.find_last_of(L"\\/") + 1);
}

static std::wstring Pair(LONG a, LONG b, const wchar_t *between)
{
    return std::to_wstring(a) + between + std::to_wstring(b);
}

static std::wstring ClassOf(HWND window)
{
    wchar_t name[260];
    const int length = GetClassNameW(window, name, 260);
    // A failed call returns 0, which gives an empty name.
    return std::wstring(name, length > 0 ? length : 0);
}

// The name Quillmar.dll gives a control; empty for a top-level window.
static std::wstring NameOf(const QuillmarExports &quillmar, HWND window)
{
    std::wstring name;
    ReadWhole([&](wchar_t *buffer, int capacity) { return quillmar.GetControlNameW(window, buffer, capacity); },
              name);
    return name;
}

// The title or text of `window` into `facts`, and whether it answered.
static void ReadText(const QuillmarExports &quillmar, HWND window, Facts &facts)
{
    std::wstring text;
    const int status = ReadWhole(
        [&](wchar_t *buffer, int capacity) { return quillmar.GetWindowTextW(window, buffer, capacity, ReadTimeoutMs); },
        text);
    // Only a timeout falls back to the caption; any other failure leaves `text` as the first read
    // left it.
    if (status == QM_ERROR_TIMEOUT)
        ReadWhole([&](wchar_t *buffer, int capacity) { return quillmar.GetWindowCaptionW(window, buffer, capacity); },
                  text);
    facts.fields[Text] = Escaped(text);
    // The system's own hung verdict comes before the timeout check, so a window can be reported as
    // not responding even when its text was read.
    if (IsHungAppWindow(window))
        facts.fields[Responding] = L"no: the system counts it as not responding";
    else if (status == QM_ERROR_TIMEOUT)
        facts.fields[Responding] = L"no: it did not answer within " + std::to_wstring(ReadTimeoutMs) +
                                   L" ms (Text shows the caption the system holds)";
    else
        facts.fields[Responding] = L"yes";
}

Facts FactsOfWindow(const QuillmarExports &quillmar, HWND window)
{
    Facts facts;
    // A handle that is not a window gives default facts: a null window and empty fields.
    if (!IsWindow(window))
        return facts;
    facts.window = window;
    facts.fields[Handle] = DecimalNumber(window);
    facts.fields[HandleHex] = HexNumber(window);
    ReadText(quillmar, window, facts);
    facts.fields[ClassName] = Escaped(ClassOf(window));
    facts.fields[Charset] = IsWindowUnicode(window) ? L"Unicode" : L"ANSI";
    const HWND top = GetAncestor(window, GA_ROOT);
    // For a top-level window GA_ROOT returns the window itself, so the control name and ID stay
    // empty, as the header promises.
    if (top && top != window) {
        facts.fields[ControlName] = Escaped(NameOf(quillmar, window));
        facts.fields[ControlId] = std::to_wstring(GetDlgCtrlID(window));
    }
    // If GetAncestor returns null, the window is shown as its own top-level window.
    facts.fields[TopHandle] = DecimalNumber(top ? top : window);
    std::wstring topTitle;
    ReadWhole([&](wchar_t *buffer, int capacity) { return quillmar.GetWindowCaptionW(top, buffer, capacity); },
              topTitle);
    facts.fields[TopTitle] = Escaped(topTitle);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    facts.fields[ProcessId] = std::to_wstring(pid);
    facts.fields[ProcessName] = Escaped(ExecutableName(pid));
    GetWindowRect(window, &facts.rect);
    const RECT &r = facts.rect;
    facts.fields[WindowRect] = Pair(r.left, r.top, L", ") + L", " + Pair(r.right, r.bottom, L", ");
    facts.fields[Size] = Pair(r.right - r.left, r.bottom - r.top, L" x ");
    RECT client = {};
    GetClientRect(window, &client);
    // A client rectangle always starts at 0, 0, so its right and bottom are its width and height.
    facts.fields[ClientSize] = Pair(client.right, client.bottom, L" x ");
    facts.fields[Visible] = IsWindowVisible(window) ? L"visible" : L"hidden";
    facts.fields[Enabled] = IsWindowEnabled(window) ? L"enabled" : L"disabled";
    return facts;
}

Facts FactsAtPoint(const QuillmarExports &quillmar, POINT point)
{
    HWND found = nullptr;
    // A nonzero status or a null window both give empty facts, which mean that no window was
    // found.
    if (quillmar.WindowFromPoint(point.x, point.y, QM_INNER, &found) != 0 || !found)
        return Facts();
    DWORD pid = 0;
    GetWindowThreadProcessId(found, &pid);
    // A window of the inspector's own process is marked `own` and none of its fields are read.
    if (pid != GetCurrentProcessId())
        return FactsOfWindow(quillmar, found);
    Facts own;
    own.window = found;
    own.own = true;
    return own;
}

// How a set ended, in words.
static std::wstring SetOutcome(int status, HWND window)
{
    const std::wstring handle = DecimalNumber(window);
    // A status of 0 means the set succeeded; any code not listed is printed as a number.
    switch (status) {
    case 0:
        return L"Set the text of " + handle + L".";
    case QM_ERROR_TIMEOUT:
        return L"Not set: " + handle + L" did not answer within " + std::to_wstring(SetTimeoutMs) +
               L" ms (not responding); it may still take the text when it wakes.";
    case QM_ERROR_NO_WINDOW:
        return L"Not set: " + handle + L" is no longer a window.";
    case QM_ERROR_ACCESS_DENIED:
        return L"Not set: the system refused (" + handle + L" belongs to a more privileged process).";
    case QM_ERROR_FAILED:
        return L"Not set: " + handle + L" refused the text.";
    default:
        return L"Not set: Quillmar.dll answered " + std::to_wstring(status) + L".";
    }
}

Facts SetAndRead(const QuillmarExports &quillmar, HWND window, const std::wstring &text)
{
    const int status = quillmar.SetWindowTextW(window, text.c_str(), SetTimeoutMs);
    // The facts are read again whatever the status was, so the fields show the window as it is
    // after the attempt.
    Facts facts = FactsOfWindow(quillmar, window);
    facts.status = SetOutcome(status, window);
    return facts;
}
