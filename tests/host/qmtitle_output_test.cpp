// qmtitle's output: JSON that jq reads, pipes in UTF-8 or code page 936, and consoles.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <string>
#include "support/test_window.h"
#include "support/window_owner_process.h"
#include "host/qmtitle_run.h"

namespace {

// --- output

// Runs jq (a program of the Linux host, which Wine starts like any other) with the
// filter `program` over `input`; what it printed, or an empty string with a failure.
std::string Jq(const std::string &program, const std::string &input)
{
    // The build folder is on Z:, the root of the host's file system.
    const std::string folder = BuildFolder() + "\\tests\\qmtitle_runs\\jq";
    CreateDirectoryA((BuildFolder() + "\\tests\\qmtitle_runs").c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    if (folder.compare(0, 3, "Z:\\") != 0) {
        ADD_FAILURE() << "the build folder " << folder << " is not on Z:";
        return "";
    }
    std::string unixFolder = folder.substr(2);
    std::replace(unixFolder.begin(), unixFolder.end(), '\\', '/');
    const auto write = [&](const char *name, const std::string &bytes) {
        HANDLE file = CreateFileA((folder + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                  nullptr);
        DWORD wrote = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
        CloseHandle(file);
    };
    DeleteFileA((folder + "\\status").c_str());
    write("input.json", input);
    write("program.jq", program);
    // Wine neither waits for a host process nor hands it our pipes: the script leaves
    // its output and then its status in files.
    write("run.sh", "cd '" + unixFolder + "' && jq -j -f program.jq input.json > output 2>&1; echo $? > status.new"
                    " && mv status.new status\n");
    std::wstring command = L"sh " + std::wstring(unixFolder.begin(), unixFolder.end()) + L"/run.sh";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(L"Z:\\bin\\sh", &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        ADD_FAILURE() << "cannot start sh for jq (error " << GetLastError() << ")";
        return "";
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int i = 0; i < 200 && ReadFileBytes(folder + "\\status").empty(); ++i)
        Sleep(50);
    const std::string status = ReadFileBytes(folder + "\\status");
    const std::string output = ReadFileBytes(folder + "\\output");
    if (status != "0\n") {
        ADD_FAILURE() << "jq ended with '" << status << "': " << output << "\ninput:\n" << input;
        return "";
    }
    return output;
}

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

TEST(QmtitleJson, ControlCharactersAreEscapedAndALoneSurrogateBecomesAReplacement)
{
    UnicodeWindow window(L"qm-lone \xD800 \x0001\x001F end \xDC00");
    const Outcome got = Qmtitle("get --json " + HandleNumber(window.handle()));
    EXPECT_EQ(got.exitCode, 0u) << got.err;
    EXPECT_NE(got.out.find("\"title\":\"qm-lone \xEF\xBF\xBD \\u0001\\u001f end \xEF\xBF\xBD\""), std::string::npos)
        << got.out;
    EXPECT_EQ(Jq(".title | length", got.out), "18");
}

TEST(QmtitleOutput, PipesGetUtf8OrWithAnsiCodePage936Bytes)
{
    // 标题, a backslash, U+3000, Thai ก (not in code page 936).
    UnicodeWindow window(L"qm enc \x6807\x9898 \\ \x3000\x0E01x");
    const std::string handle = HandleNumber(window.handle());
    const std::string utf8 = "qm enc \xE6\xA0\x87\xE9\xA2\x98 \\ \xE3\x80\x80\xE0\xB8\x81x";
    const std::string utf8Line = handle + "\tqm enc \xE6\xA0\x87\xE9\xA2\x98 \\\\ \xE3\x80\x80\xE0\xB8\x81x\r\n";
    const std::string gbk = "qm enc \xB1\xEA\xCC\xE2 \\ \xA1\xA1?x";
    const std::string gbkLine = handle + "\tqm enc \xB1\xEA\xCC\xE2 \\\\ \xA1\xA1?x\r\n";
    struct Case {
        std::string arguments;
        std::string out;
    };
    const Case cases[] = {
        {"get " + handle, utf8 + "\r\n"},
        {"--utf8 get " + handle, utf8 + "\r\n"},
        {"find \xB1\xEA\xCC\xE2", utf8Line},
        {"get " + handle + " --ANSI", gbk + "\r\n"},
        {"--ansi find \xB1\xEA\xCC\xE2", gbkLine},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome got = Qmtitle(c.arguments);
        EXPECT_EQ(got.exitCode, 0u) << got.err;
        EXPECT_EQ(got.out, c.out);
    }
    EXPECT_TRUE(HasLineOnce(Qmtitle("list").out, utf8Line));
    // Messages follow the same rule.
    EXPECT_EQ(QmtitleW(L"--ansi \x6807").err, "qmtitle: unknown command '\xB1\xEA'\r\n" + std::string(UsageHint));
    EXPECT_EQ(QmtitleW(L"\x6807").err, "qmtitle: unknown command '\xE6\xA0\x87'\r\n" + std::string(UsageHint));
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
