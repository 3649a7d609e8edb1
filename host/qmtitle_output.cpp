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

// `text` with every surrogate that is not part of a pair replaced by U+FFFD.
static std::wstring PairedSurrogatesOnly(const std::wstring &text)
{
    std::wstring whole = text;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (IsHighSurrogate(whole[i]) && i + 1 < whole.size() && IsLowSurrogate(whole[i + 1]))
            ++i;
        else if (IsHighSurrogate(whole[i]) || IsLowSurrogate(whole[i]))
            whole[i] = 0xFFFD;
    }
    return whole;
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

bool WriteText(Channel channel, const std::wstring &text, bool utf8Always)
{
    const HANDLE handle = GetStdHandle(channel == Channel::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD mode;
    if (GetConsoleMode(handle, &mode))
        return WriteConsoleText(handle, text);
    if (EncodingForFiles == FileEncoding::Ansi && !utf8Always)
        return WriteBytes(handle, Encode(936, text));
    return WriteBytes(handle, Utf8FromWide(text));
}

void Say(Channel channel, const std::wstring &line)
{
    WriteText(channel, line + L"\r\n");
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

std::wstring EscapedTitle(const std::wstring &title)
{
    std::wstring line;
    for (const wchar_t unit : title) {
        switch (unit) {
        case L'\t': line += L"\\t"; break;
        case L'\r': line += L"\\r"; break;
        case L'\n': line += L"\\n"; break;
        case L'\\': line += L"\\\\"; break;
        default: line += unit;
        }
    }
    return line;
}

std::wstring JsonString(const std::wstring &text)
{
    static const wchar_t Hex[] = L"0123456789abcdef";
    std::wstring json = L"\"";
    for (const wchar_t unit : PairedSurrogatesOnly(text)) {
        if (unit == L'"' || unit == L'\\') {
            json += L'\\';
            json += unit;
        } else if (unit < 0x20) {
            json += L"\\u00";
            json += Hex[unit >> 4];
            json += Hex[unit & 0xF];
        } else {
            json += unit;
        }
    }
    return json + L"\"";
}
