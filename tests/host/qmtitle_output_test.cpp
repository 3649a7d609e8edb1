// qmtitle's output: JSON that jq reads, pipes in UTF-8 or code page 936, and consoles.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <memory>
#include <vector>
#include <string>
#include "support/test_window.h"
#include "support/window_owner_process.h"
#include "host/qmtitle_run.h"

namespace {

// --- output

TEST(QmtitleJson, EveryFieldParsesAndMatchesTheWindowsOwnFacts)
{
    const std::wstring title = L"qm-json \xD55C\xAE00 \xD83D\xDE00 \x200B\t\"quoted\" back\\slash";
    UnicodeWindow shown(title);
    UnicodeWindow hidden(L"qm-json hidden", false);
    WindowOwner owner(BuildFolder() + "\\tests\\window_owner.exe", "qm-json owner");
    ASSERT_NE(owner.window(), nullptr);
    DWORD ownerPid = 0;
    GetWindowThreadProcessId(owner.window(), &ownerPid);
    const std::string ownPid = std::to_string(GetCurrentProcessId());
    const auto hex = [](HWND window) {
        char text[16];
        wsprintfA(text, "0x%lX", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window) & 0xFFFFFFFFu));
        return std::string(text);
    };
    // Each window's fields as jq reads them, split by unit separators.
    const std::string fields = "select(.title | startswith(\"qm-json\")) | [(.hwnd | tostring), .hex, .title, "
                               ".class, (.pid | tostring), .process, (.visible | tostring)] | join(\"\\u001f\") "
                               "+ \"\\n\"";
    const auto row = [](std::initializer_list<std::string> values) {
        std::string joined;
        for (const std::string &value : values)
            joined += (joined.empty() ? "" : "\x1f") + value;
        return joined + "\n";
    };
    const std::string shownRow = row({HandleNumber(shown.handle()), hex(shown.handle()), Utf8(title),
                                      "QmtitleTestWide", ownPid, "qmtitle_test.exe", "true"});
    const std::string hiddenRow = row({HandleNumber(hidden.handle()), hex(hidden.handle()), "qm-json hidden",
                                       "QmtitleTestWide", ownPid, "qmtitle_test.exe", "false"});
    const std::string ownerRow = row({HandleNumber(owner.window()), hex(owner.window()), "qm-json owner",
                                      "QuillmarWindowOwner", std::to_string(ownerPid), "window_owner.exe", "true"});

    const Outcome listed = Qmtitle("list --all --json");
    EXPECT_EQ(listed.exitCode, 0u) << listed.err;
    const std::string all = Jq(fields, listed.out);
    EXPECT_TRUE(HasLineOnce(all, shownRow));
    EXPECT_TRUE(HasLineOnce(all, hiddenRow));
    EXPECT_TRUE(HasLineOnce(all, ownerRow));
    // Every line is one object, and every window of the listing is one line.
    EXPECT_EQ(Jq("1", listed.out), std::string(std::count(listed.out.begin(), listed.out.end(), '\n'), '1'));

    const Outcome found = QmtitleW(L"--ansi find --json \"\x200B\t\\\"quoted\\\"\"");
    EXPECT_EQ(found.exitCode, 0u) << found.err;
    EXPECT_EQ(Jq(fields, found.out), shownRow);
    const Outcome got = Qmtitle("get --json " + HandleNumber(owner.window()));
    EXPECT_EQ(Jq(fields, got.out), ownerRow);
    // Strings are escaped as JSON requires; the rest of the title is UTF-8 as it is.
    EXPECT_NE(found.out.find("\"title\":\"qm-json \xED\x95\x9C\xEA\xB8\x80 \xF0\x9F\x98\x80 \xE2\x80\x8B\\u0009"
                             "\\\"quoted\\\" back\\\\slash\""),
              std::string::npos)
        << found.out;
}

// The UTF-16 of `utf8` with qmtitle's escapes undone: in text \t, \r, \n, \\, \xhh and
// \uhhhh; in JSON \", \\ and \uhhhh (lowercase hexadecimal). False on any other escape.
bool Unescape(const std::string &utf8, bool json, std::wstring &title)
{
    std::wstring wide(utf8.size(), L'\0');
    wide.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0],
                                    static_cast<int>(wide.size())));
    const auto hex = [&](size_t at, size_t digits, wchar_t &unit) {
        unit = 0;
        for (size_t i = at; i < at + digits; ++i) {
            if (i >= wide.size() || !((wide[i] >= L'0' && wide[i] <= L'9') || (wide[i] >= L'a' && wide[i] <= L'f')))
                return false;
            unit = static_cast<wchar_t>(unit * 16 + (wide[i] <= L'9' ? wide[i] - L'0' : wide[i] - L'a' + 10));
        }
        return true;
    };
    title.clear();
    for (size_t i = 0; i < wide.size(); ++i) {
        if (wide[i] != L'\\') {
            title += wide[i];
            continue;
        }
        const wchar_t kind = i + 1 < wide.size() ? wide[++i] : L'\0';
        wchar_t unit = 0;
        if (kind == L'\\' || (json && kind == L'"'))
            unit = kind;
        else if (!json && (kind == L't' || kind == L'r' || kind == L'n'))
            unit = kind == L't' ? L'\t' : kind == L'r' ? L'\r' : L'\n';
        else if ((kind == L'u' && hex(i + 1, 4, unit)) || (!json && kind == L'x' && hex(i + 1, 2, unit)))
            i += kind == L'u' ? 4 : 2;
        else
            return false;
        title += unit;
    }
    return true;
}

// Whether `bytes` hold no control character but tab and line feed, no DEL, no C1
// control, no line or paragraph separator and no bidirectional control, as UTF-8.
::testing::AssertionResult NoRawControl(const std::string &bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        const unsigned char next = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        const unsigned char third = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        // U+2028-U+202E (E2 80 A8-AE) and U+2066-U+2069 (E2 81 A6-A9).
        const bool separatorOrBidi = byte == 0xE2 && ((next == 0x80 && third >= 0xA8 && third <= 0xAE) ||
                                                      (next == 0x81 && third >= 0xA6 && third <= 0xA9));
        if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F || (byte == 0xC2 && next >= 0x80 && next <= 0x9F) ||
            separatorOrBidi)
            return ::testing::AssertionFailure() << "raw control at byte " << i << " of:\n" << bytes;
    }
    return ::testing::AssertionSuccess();
}

// The lines of `output` that begin with `start`.
std::vector<std::string> LinesStartingWith(const std::string &output, const std::string &start)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < output.size()) {
        const size_t end = output.find('\n', at);
        const std::string line = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.compare(0, start.size(), start) == 0)
            lines.push_back(line);
        at = end == std::string::npos ? output.size() : end + 1;
    }
    return lines;
}

// The title of a text line, handle and tab left out, or of a JSON object, escaped as
// written; fails unless there is exactly one line for `window`.
::testing::AssertionResult TitleOfWindow(const std::string &output, HWND window, bool json, std::string &title)
{
    const std::string start = json ? "{\"hwnd\":" + HandleNumber(window) + "," : HandleNumber(window) + "\t";
    const std::vector<std::string> lines = LinesStartingWith(output, start);
    if (lines.size() != 1)
        return ::testing::AssertionFailure() << lines.size() << " lines for window " << HandleNumber(window)
                                             << " in:\n" << output;
    if (!json) {
        title = lines[0].substr(start.size());
        return ::testing::AssertionSuccess();
    }
    const size_t open = lines[0].find("\"title\":\"");
    size_t close = open + 9;
    while (close < lines[0].size() && lines[0][close] != '"')
        close += lines[0][close] == '\\' ? 2 : 1;
    if (open == std::string::npos || close >= lines[0].size())
        return ::testing::AssertionFailure() << "no title in " << lines[0];
    title = lines[0].substr(open + 9, close - open - 9);
    return ::testing::AssertionSuccess();
}

TEST(QmtitleOutput, AHostileTitleIsOneLineThatDrivesNoTerminalAndGivesTheTitleBack)
{
    struct Case {
        const char *name;
        std::wstring title;
        const char *text;   // the escaped title of a text line, where the form matters
        const wchar_t *jsonTitle;   // the title JSON gives back, when not the title itself
    };
    std::wstring c0, c1;
    for (wchar_t unit = 1; unit < 0x20; ++unit)
        c0 += unit;
    for (wchar_t unit = 0x7F; unit < 0xA0; ++unit)
        c1 += unit;
    const Case cases[] = {
        {"terminal sequences", L"qm-hostile \x1b]0;INJECTED\x07\x1b[31m red",
         "qm-hostile \\x1b]0;INJECTED\\x07\\x1b[31m red", nullptr},
        {"every C0 control", L"qm-hostile " + c0, nullptr, nullptr},
        {"DEL and every C1 control", L"qm-hostile " + c1, nullptr, nullptr},
        {"line breaks", L"qm-hostile 1\r\n2\x0b" L"3\x0c" L"4\x85" L"5\x2028" L"6\x2029" L"7",
         "qm-hostile 1\\r\\n2\\x0b3\\x0c4\\x855\\u20286\\u20297", nullptr},
        {"lone surrogates beside a pair", L"qm-hostile \xD800 \xDC00 \xD83D\xDE00 \xDBFF",
         "qm-hostile \\ud800 \\udc00 \xF0\x9F\x98\x80 \\udbff",
         // JSON has U+FFFD for each: strict readers, jq among them, refuse a lone one.
         L"qm-hostile \xFFFD \xFFFD \xD83D\xDE00 \xFFFD"},
        {"bidirectional controls", L"qm-hostile invoice\x202E" L"fdp.exe \x202A\x202B\x202C\x202D\x2066\x2067\x2068\x2069",
         "qm-hostile invoice\\u202efdp.exe \\u202a\\u202b\\u202c\\u202d\\u2066\\u2067\\u2068\\u2069", nullptr},
        // Zero-width characters and the neighbours of the escaped ranges stay as they are.
        {"zero-width and neighbours", L"qm-hostile \x200B\x200C\x200D\x200E\x200F \x2029\x202F \x2065\x206A",
         "qm-hostile \xE2\x80\x8B\xE2\x80\x8C\xE2\x80\x8D\xE2\x80\x8E\xE2\x80\x8F \\u2029\xE2\x80\xAF "
         "\xE2\x81\xA5\xE2\x81\xAA",
         nullptr},
        {"escapes written out", L"qm-hostile C:\\x1b \\u2028 \\\\ \t", "qm-hostile C:\\\\x1b \\\\u2028 \\\\\\\\ \\t",
         nullptr},
    };
    std::vector<std::unique_ptr<UnicodeWindow>> windows;
    for (const Case &c : cases)
        windows.emplace_back(new UnicodeWindow(c.title));
    const Outcome listed = Qmtitle("list");
    const Outcome listedJson = Qmtitle("list --json");
    EXPECT_TRUE(NoRawControl(listed.out));
    EXPECT_TRUE(NoRawControl(listedJson.out));
    // Every line of the JSON listing is one object.
    EXPECT_EQ(Jq("1", listedJson.out), std::string(std::count(listedJson.out.begin(), listedJson.out.end(), '\n'), '1'));
    for (size_t i = 0; i < windows.size(); ++i) {
        const Case &c = cases[i];
        const HWND window = windows[i]->handle();
        ASSERT_EQ(windows[i]->Title(), c.title) << c.name;
        const std::string handle = HandleNumber(window);
        const Outcome got = Qmtitle("get " + handle);
        const Outcome gotJson = Qmtitle("get --json " + handle);
        const Outcome watched = Qmtitle("watch --timeout 200ms " + handle);
        struct Output {
            const char *command;
            std::string out;
            bool json;
        };
        const Output outputs[] = {
            {"list", listed.out, false},
            {"list --json", listedJson.out, true},
            {"get", handle + "\t" + got.out, false},
            {"get --json", gotJson.out, true},
            {"watch", handle + "\t" + watched.out, false},
        };
        for (const Output &output : outputs) {
            SCOPED_TRACE(std::string(c.name) + ", " + output.command);
            EXPECT_TRUE(NoRawControl(output.out));
            std::string escaped;
            std::wstring title;
            ASSERT_TRUE(TitleOfWindow(output.out, window, output.json, escaped));
            EXPECT_TRUE(Unescape(escaped, output.json, title)) << escaped;
            EXPECT_EQ(title, output.json && c.jsonTitle ? c.jsonTitle : c.title) << escaped;
            if (c.text && !output.json) {
                EXPECT_EQ(escaped, c.text);
            }
        }
    }
}

TEST(QmtitleOutput, PipesGetUtf8OrWithAnsiCodePage936Bytes)
{
    // 标题, a backslash, U+3000, then Thai ก and an emoji, which code page 936 lacks: each
    // is one character, and one ?.
    UnicodeWindow window(L"qm enc \x6807\x9898 \\ \x3000\x0E01x\xD83D\xDE00y");
    const std::string handle = HandleNumber(window.handle());
    const std::string utf8 = "qm enc \xE6\xA0\x87\xE9\xA2\x98 \\\\ \xE3\x80\x80\xE0\xB8\x81x\xF0\x9F\x98\x80y\n";
    const std::string gbk = "qm enc \xB1\xEA\xCC\xE2 \\\\ \xA1\xA1?x?y\n";
    struct Case {
        std::string arguments;
        std::string out;
    };
    const Case cases[] = {
        {"get " + handle, utf8},
        {"--utf8 get " + handle, utf8},
        {"find \xB1\xEA\xCC\xE2", handle + "\t" + utf8},
        {"get " + handle + " --ANSI", gbk},
        {"--ansi find \xB1\xEA\xCC\xE2", handle + "\t" + gbk},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome got = Qmtitle(c.arguments);
        EXPECT_EQ(got.exitCode, 0u) << got.err;
        EXPECT_EQ(got.out, c.out);
    }
    EXPECT_TRUE(HasLineOnce(Qmtitle("list").out, handle + "\t" + utf8));
    // Messages follow the same rule.
    EXPECT_EQ(QmtitleW(L"--ansi \x6807").err, "qmtitle: unknown command '\xB1\xEA'\n" + std::string(UsageHint));
    EXPECT_EQ(QmtitleW(L"\x6807").err, "qmtitle: unknown command '\xE6\xA0\x87'\n" + std::string(UsageHint));
}

// A console of this process for a scope, with a screen buffer that a child can take as
// its stdout, in output code page `codePage`.
class ConsoleScreen {
public:
    explicit ConsoleScreen(UINT codePage)
    {
        // The test may already hang on a console that is not ours to read.
        FreeConsole();
        if (!AllocConsole())
            return;
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        screen_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
        SetConsoleOutputCP(codePage);
    }
    ~ConsoleScreen()
    {
        if (screen_ != INVALID_HANDLE_VALUE)
            CloseHandle(screen_);
        FreeConsole();
    }
    ConsoleScreen(const ConsoleScreen &) = delete;
    ConsoleScreen &operator=(const ConsoleScreen &) = delete;

    HANDLE handle() const { return screen_; }
    // The characters of the first row, without the blanks after them.
    std::wstring FirstRow() const
    {
        std::wstring row(80, L'\0');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen_, &row[0], static_cast<DWORD>(row.size()), COORD{0, 0}, &read);
        row.resize(read);
        while (!row.empty() && row.back() == L' ')
            row.pop_back();
        return row;
    }

private:
    HANDLE screen_ = INVALID_HANDLE_VALUE;
};

TEST(QmtitleOutput, AConsoleShowsChineseTitlesWhateverItsCodePage)
{
    TestWindow window("qm console \xB1\xEA\xCC\xE2 \xA1\xA1x");
    const std::string handle = HandleNumber(window.handle());
    // In code page 437 the GBK bytes of the title would show as other characters.
    for (const char *option : {"", "--utf8 ", "--ansi "}) {
        SCOPED_TRACE(option);
        ConsoleScreen console(437);
        ASSERT_NE(console.handle(), INVALID_HANDLE_VALUE) << "no console (error " << GetLastError() << ")";
        ASSERT_EQ(GetConsoleOutputCP(), 437u);
        const Outcome got = RunProgramW(BuildFolder() + "\\qmtitle.exe",
                                        WideFromGbk(std::string(option) + "get " + handle), console.handle());
        EXPECT_EQ(got.exitCode, 0u) << got.err;
        EXPECT_EQ(console.FirstRow(), L"qm console \x6807\x9898 \x3000x");
    }
}

}  // namespace
