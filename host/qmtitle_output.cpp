// qmtitle's writes to consoles, files and pipes, its conversions to UTF-8 and code
// page 936, and how it escapes titles for lines of text and of JSON.
#include "qmtitle_output.h"
#include <shellapi.h>

// How text for files and pipes is encoded; set once, from --ansi.
static FileEncoding EncodingForFiles = FileEncoding::Utf8;

void EncodeFilesAs(FileEncoding encoding)
{
    EncodingForFiles = encoding;
}

static bool IsHighSurrogate(wchar_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

static bool IsLowSurrogate(wchar_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Whether the unit at `at` is a surrogate that is not part of a pair.
static bool LoneSurrogateAt(const std::wstring &text, size_t at)
{
    const wchar_t unit = text[at];
    if (IsHighSurrogate(unit))
        return at + 1 >= text.size() || !IsLowSurrogate(text[at + 1]);
    return IsLowSurrogate(unit) && (at == 0 || !IsHighSurrogate(text[at - 1]));
}

// `text` with every surrogate that is not part of a pair replaced by U+FFFD.
static std::wstring PairedSurrogatesOnly(const std::wstring &text)
{
    std::wstring whole = text;
    for (size_t i = 0; i < whole.size(); ++i)
        if (LoneSurrogateAt(text, i))
            whole[i] = 0xFFFD;
    return whole;
}

// `text` for code page 936, which has no character beyond U+FFFF: each surrogate pair,
// and each lone surrogate, as one ? rather than one for each unit.
static std::wstring OneUnitPerCharacter(const std::wstring &text)
{
    std::wstring units;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool pair = IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]);
        units += pair || LoneSurrogateAt(text, i) ? L'?' : text[i];
        i += pair ? 1 : 0;
    }
    return units;
}

static std::string Encode(UINT codePage, const std::wstring &wide)
{
    if (wide.empty())
        return std::string();
    const int size = static_cast<int>(wide.size());
    std::string bytes(WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), size, &bytes[0], static_cast<int>(bytes.size()), nullptr,
                        nullptr);
    return bytes;
}

std::string Utf8FromWide(const std::wstring &text)
{
    return Encode(CP_UTF8, PairedSurrogatesOnly(text));
}

// Calls write(data, count, &wrote) until every unit is out; false on a failure or a stall.
template <typename Unit, typename Write>
static bool WriteAll(const std::basic_string<Unit> &text, Write write)
{
    size_t done = 0;
    while (done < text.size()) {
        DWORD wrote = 0;
        if (!write(text.data() + done, static_cast<DWORD>(text.size() - done), &wrote) || wrote == 0)
            return false;
        done += wrote;
    }
    return true;
}

static bool WriteBytes(HANDLE handle, const std::string &bytes)
{
    return WriteAll(bytes, [handle](const char *data, DWORD count, DWORD *wrote) {
        return WriteFile(handle, data, count, wrote, nullptr);
    });
}

// A console shows UTF-16 as it is, whatever its code page.
static bool WriteConsoleText(HANDLE console, const std::wstring &wide)
{
    return WriteAll(wide, [console](const wchar_t *data, DWORD count, DWORD *wrote) {
        return WriteConsoleW(console, data, count, wrote, nullptr);
    });
}

// A console ends its lines in CR LF.
static std::wstring ConsoleLines(const std::wstring &text)
{
    std::wstring lines;
    for (const wchar_t unit : text)
        lines += unit == L'\n' ? std::wstring(L"\r\n") : std::wstring(1, unit);
    return lines;
}

static HANDLE StandardHandle(Channel channel)
{
    return GetStdHandle(channel == Channel::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool IsConsole(Channel channel)
{
    DWORD mode;
    return GetConsoleMode(StandardHandle(channel), &mode) != FALSE;
}

bool WriteText(Channel channel, const std::wstring &text, bool utf8Always)
{
    const HANDLE handle = StandardHandle(channel);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD mode;
    if (GetConsoleMode(handle, &mode))
        return WriteConsoleText(handle, ConsoleLines(text));
    if (EncodingForFiles == FileEncoding::Ansi && !utf8Always)
        return WriteBytes(handle, Encode(936, OneUnitPerCharacter(text)));
    return WriteBytes(handle, Utf8FromWide(text));
}

void Say(Channel channel, const std::wstring &line)
{
    WriteText(channel, line + L"\n");
}

void Complain(const std::wstring &problem)
{
    Say(Channel::Err, L"qmtitle: " + problem);
}

std::vector<std::wstring> CommandLineArguments()
{
    std::vector<std::wstring> arguments;
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(wide[i]);
    LocalFree(wide);
    return arguments;
}

// Whether `unit` would end a line, drive a terminal or reorder the text around it: the
// C0 and C1 controls, DEL, the line and paragraph separators, and the bidirectional
// embeddings, overrides and isolates, which would show "invoice" U+202E "fdp.exe" as
// "invoiceexe.pdf". Zero-width characters move nothing and stay.
static bool IsControl(wchar_t unit)
{
    return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || unit == 0x2028 || unit == 0x2029 ||
           (unit >= 0x202A && unit <= 0x202E) || (unit >= 0x2066 && unit <= 0x2069);
}

// `unit` as `prefix` and `digits` lowercase hexadecimal digits.
static std::wstring HexEscape(const wchar_t *prefix, wchar_t unit, int digits)
{
    static const wchar_t Hex[] = L"0123456789abcdef";
    std::wstring escape = prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        escape += Hex[(unit >> shift) & 0xF];
    return escape;
}

std::wstring EscapedTitle(const std::wstring &title)
{
    std::wstring line;
    for (size_t i = 0; i < title.size(); ++i) {
        const wchar_t unit = title[i];
        if (unit == L'\t')
            line += L"\\t";
        else if (unit == L'\r')
            line += L"\\r";
        else if (unit == L'\n')
            line += L"\\n";
        else if (unit == L'\\')
            line += L"\\\\";
        else if (unit < 0x100 && IsControl(unit))
            line += HexEscape(L"\\x", unit, 2);
        else if (IsControl(unit) || LoneSurrogateAt(title, i))
            line += HexEscape(L"\\u", unit, 4);
        else
            line += unit;
    }
    return line;
}

std::wstring JsonString(const std::wstring &text)
{
    // A lone surrogate becomes U+FFFD: strict readers such as jq refuse its escape.
    std::wstring json = L"\"";
    for (const wchar_t unit : PairedSurrogatesOnly(text)) {
        if (unit == L'"' || unit == L'\\') {
            json += L'\\';
            json += unit;
        } else if (IsControl(unit)) {
            json += HexEscape(L"\\u", unit, 4);
        } else {
            json += unit;
        }
    }
    return json + L"\"";
}
