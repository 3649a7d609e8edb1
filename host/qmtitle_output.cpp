// qmtitle's conversions between GBK, UTF-16 and UTF-8, its writes to consoles,
// files and pipes, and how it escapes and searches GBK titles.
#include "qmtitle_output.h"
#include <shellapi.h>

static const UINT Gbk = 936;

// Whether text for files and pipes goes out as UTF-8; set once, from --utf8.
static bool Utf8ForFiles = false;

void WriteUtf8ToFiles()
{
    Utf8ForFiles = true;
}

std::wstring WideFromGbk(const std::string &gbk)
{
    if (gbk.empty())
        return std::wstring();
    const int size = static_cast<int>(gbk.size());
    std::wstring wide(MultiByteToWideChar(Gbk, 0, gbk.data(), size, nullptr, 0), L'\0');
    MultiByteToWideChar(Gbk, 0, gbk.data(), size, &wide[0], static_cast<int>(wide.size()));
    return wide;
}

static std::string Encode(UINT codePage, const std::wstring &wide, BOOL *replaced)
{
    if (wide.empty())
        return std::string();
    const int size = static_cast<int>(wide.size());
    std::string bytes(WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), size, &bytes[0], static_cast<int>(bytes.size()), nullptr,
                        replaced);
    return bytes;
}

std::string Utf8FromGbk(const std::string &gbk)
{
    return Encode(CP_UTF8, WideFromGbk(gbk), nullptr);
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

// A console shows UTF-16 as it is; bytes it would read in its own code page.
static bool WriteConsoleText(HANDLE console, const std::wstring &wide)
{
    return WriteAll(wide, [console](const wchar_t *data, DWORD count, DWORD *wrote) {
        return WriteConsoleW(console, data, count, wrote, nullptr);
    });
}

bool WriteText(Channel channel, const std::string &gbk)
{
    const HANDLE handle = GetStdHandle(channel == Channel::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD mode;
    if (GetConsoleMode(handle, &mode))
        return WriteConsoleText(handle, WideFromGbk(gbk));
    return WriteBytes(handle, Utf8ForFiles ? Utf8FromGbk(gbk) : gbk);
}

std::vector<Argument> CommandLineArguments()
{
    std::vector<Argument> arguments;
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return arguments;
    for (int i = 1; i < count; ++i) {
        BOOL replaced = FALSE;
        std::string gbk = Encode(Gbk, wide[i], &replaced);
        arguments.push_back({gbk, !replaced});
    }
    LocalFree(wide);
    return arguments;
}

// --- GBK titles

static bool IsLeadByte(unsigned char byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}

// The length in bytes of the GBK character at `text`: 2 for a lead byte with its trail.
static size_t CharacterLength(const unsigned char *text)
{
    return IsLeadByte(text[0]) && text[1] ? 2 : 1;
}

// The title as one line: tab, CR, LF and backslash escaped. A trail byte 0x5C is part
// of its character, not a backslash.
std::string EscapedTitle(const char *title)
{
    std::string line;
    const unsigned char *at = reinterpret_cast<const unsigned char *>(title);
    for (size_t length; *at; at += length) {
        length = CharacterLength(at);
        switch (length == 1 ? *at : 0) {
        case '\t': line += "\\t"; break;
        case '\r': line += "\\r"; break;
        case '\n': line += "\\n"; break;
        case '\\': line += "\\\\"; break;
        default: line.append(reinterpret_cast<const char *>(at), length);
        }
    }
    return line;
}

static unsigned char FoldAscii(unsigned char byte)
{
    return byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte;
}

// Whether `text` stands at `title`, character by character of the title: the bytes of
// a double-byte character compare exactly, single bytes with ASCII case folded.
static bool TextAt(const unsigned char *title, const std::string &text)
{
    const unsigned char *want = reinterpret_cast<const unsigned char *>(text.c_str());
    size_t at = 0;
    while (at < text.size()) {
        if (!title[at])
            return false;
        if (CharacterLength(title + at) == 2) {
            if (at + 1 >= text.size() || title[at] != want[at] || title[at + 1] != want[at + 1])
                return false;
            at += 2;
        } else {
            if (FoldAscii(title[at]) != FoldAscii(want[at]))
                return false;
            at += 1;
        }
    }
    return true;
}

// Whether `text` occurs in `title` starting on a character boundary.
bool TitleContains(const char *title, const std::string &text)
{
    const unsigned char *at = reinterpret_cast<const unsigned char *>(title);
    for (; *at; at += CharacterLength(at))
        if (TextAt(at, text))
            return true;
    return false;
}
