// qmtitle help --open: the page beside qmtitle.exe and what the shell's value means.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>
#include <string>
#include "host/qmtitle_run.h"

namespace {

TEST(QmtitleHelp, WithoutItsOwnPageSaysSoAndAsksTheShellNothing)
{
    // The stand-in's OpenHelp would report the page opened.
    const std::string folder = RunFolder("no_page", "tests\\stand_in_quillmar_controls.dll", false);
    ScopedVariable value("QMTITLE_TEST_SHELL_VALUE", "33");
    const Outcome got = RunProgram(folder + "\\qmtitle.exe", "help --open");
    EXPECT_EQ(got.exitCode, 1u);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "qmtitle: there is no help page at " + folder + "\\help\\index.html\n");
}

TEST(QmtitleHelp, ExplainsEachValueTheShellCanGive)
{
    // A stand-in DLL whose OpenHelp returns the value the test chooses.
    const std::string folder = RunFolder("stand_in", "tests\\stand_in_quillmar_controls.dll", true);
    struct Case {
        int value;
        const char *meaning;
    };
    const Case cases[] = {
        {2, "file not found"},
        {3, "path not found"},
        {5, "access denied"},
        {8, "out of memory"},
        {26, "sharing violation"},
        {27, "the file association is incomplete"},
        {31, "no program is registered for .html files"},
        {32, "a DLL was not found"},
        {0, "the shell could not open it and gave no reason qmtitle knows"},
        {30, "the shell could not open it and gave no reason qmtitle knows"},
        {33, "opened"},
        {42, "opened"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        ScopedVariable value("QMTITLE_TEST_SHELL_VALUE", std::to_string(c.value));
        const Outcome got = RunProgram(folder + "\\qmtitle.exe", "HELP --Open");
        const bool opened = c.value > 32;
        EXPECT_EQ(got.exitCode, opened ? 0u : 1u);
        EXPECT_EQ(got.out, "OpenHelp returned " + std::to_string(c.value) + ": " + c.meaning + "\n");
        EXPECT_EQ(got.err, opened ? "" : "qmtitle: the shell could not open " + folder + "\\help\\index.html\n");
    }
}

// The default value of a registry key for a scope: set on the way in (the key made
// when there was none), and on the way out put back as it was, or the key deleted.
class ScopedDefaultValue {
public:
    ScopedDefaultValue(HKEY root, const std::string &key, const std::string &value) : root_(root), key_(key)
    {
        HKEY existing;
        existed_ = RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &existing) == ERROR_SUCCESS;
        if (existed_) {
            char old[1024] = "";
            DWORD size = sizeof old;
            hadValue_ = RegQueryValueExA(existing, nullptr, nullptr, nullptr, reinterpret_cast<BYTE *>(old), &size) ==
                        ERROR_SUCCESS;
            old_ = hadValue_ ? std::string(old) : "";
            RegCloseKey(existing);
        }
        RegSetValueA(root, key.c_str(), REG_SZ, value.c_str(), 0);
    }
    ~ScopedDefaultValue()
    {
        if (!existed_) {
            RegDeleteTreeA(root_, key_.c_str());
            return;
        }
        HKEY key;
        if (RegOpenKeyExA(root_, key_.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return;
        if (hadValue_)
            RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(old_.c_str()),
                           static_cast<DWORD>(old_.size() + 1));
        else
            RegDeleteValueA(key, nullptr);
        RegCloseKey(key);
    }
    ScopedDefaultValue(const ScopedDefaultValue &) = delete;
    ScopedDefaultValue &operator=(const ScopedDefaultValue &) = delete;

private:
    HKEY root_;
    std::string key_;
    bool existed_ = false;
    bool hadValue_ = false;
    std::string old_;
};

// The class that the shell's merged view of the classes (HKCR) gives .html.
std::string HtmlClass()
{
    char value[256] = "";
    LONG size = sizeof value;
    return RegQueryValueA(HKEY_CLASSES_ROOT, ".html", value, &size) == ERROR_SUCCESS ? value : "";
}

// Associates .html with a command that writes the path it is given into `record`, for
// the test alone, whatever the machine has registered: in the per-user classes, which
// take precedence over the machine's on Windows, and where the merged view does not
// read them (Wine reads the machine's alone) in the machine's classes too. Everything
// is put back as it was afterwards.
class PageOpenRecorder {
public:
    explicit PageOpenRecorder(const std::string &record) : record_(record)
    {
        DeleteFileA(record_.c_str());
        const std::string command = "C:\\windows\\system32\\cmd.exe /c echo %1>\"" + record_ + "\"";
        const std::string userClasses = "Software\\Classes\\";
        userProgId_.reset(new ScopedDefaultValue(HKEY_CURRENT_USER, userClasses + ProgId + OpenCommand, command));
        userHtml_.reset(new ScopedDefaultValue(HKEY_CURRENT_USER, userClasses + ".html", ProgId));
        if (HtmlClass() == ProgId)
            return;
        machineProgId_.reset(new ScopedDefaultValue(HKEY_CLASSES_ROOT, std::string(ProgId) + OpenCommand, command));
        machineHtml_.reset(new ScopedDefaultValue(HKEY_CLASSES_ROOT, ".html", ProgId));
    }
    ~PageOpenRecorder()
    {
        // The values first, then the keys of the class that were made for it.
        userHtml_.reset();
        machineHtml_.reset();
        userProgId_.reset();
        machineProgId_.reset();
        RegDeleteTreeA(HKEY_CURRENT_USER, (std::string("Software\\Classes\\") + ProgId).c_str());
        RegDeleteTreeA(HKEY_CLASSES_ROOT, ProgId);
        DeleteFileA(record_.c_str());
    }
    PageOpenRecorder(const PageOpenRecorder &) = delete;
    PageOpenRecorder &operator=(const PageOpenRecorder &) = delete;

    // What the command wrote, once it has written a whole line (up to ten seconds).
    std::string Recorded() const
    {
        for (int i = 0; i < 100; ++i) {
            const std::string bytes = ReadFileBytes(record_);
            if (!bytes.empty() && bytes.back() == '\n')
                return bytes;
            Sleep(100);
        }
        return ReadFileBytes(record_);
    }

    static constexpr const char *ProgId = "QuillmarTest.Page";

private:
    static constexpr const char *OpenCommand = "\\shell\\open\\command";
    std::string record_;
    std::unique_ptr<ScopedDefaultValue> userProgId_, userHtml_, machineProgId_, machineHtml_;
};

TEST(QmtitleHelp, OpensThePageBesideItselfFromAnyCurrentDirectory)
{
    const std::string folder = RunFolder("with_page", "Quillmar.dll", true);
    PageOpenRecorder recorder(BuildFolder() + "\\tests\\qmtitle_runs\\opened.txt");
    ASSERT_EQ(HtmlClass(), PageOpenRecorder::ProgId);
    // The test's own current directory, the build folder, has no help page.
    const Outcome got = RunProgram(folder + "\\qmtitle.exe", "help --open");
    EXPECT_EQ(got.exitCode, 0u) << got.out << got.err;
    long value = 0;
    char meaning[16] = "";
    ASSERT_EQ(sscanf(got.out.c_str(), "OpenHelp returned %ld: %15[^\n]", &value, meaning), 2) << got.out;
    EXPECT_GT(value, 32);
    EXPECT_STREQ(meaning, "opened");
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(recorder.Recorded(), folder + "\\help\\index.html\r\n");
}

// Puts `folder` first on the search path of this process and its children for a scope.
class SearchPathFirst {
public:
    explicit SearchPathFirst(const std::string &folder)
    {
        char path[32768] = "";
        GetEnvironmentVariableA("PATH", path, sizeof path);
        old_ = path;
        SetEnvironmentVariableA("PATH", (folder + ";" + old_).c_str());
    }
    ~SearchPathFirst() { SetEnvironmentVariableA("PATH", old_.c_str()); }
    SearchPathFirst(const SearchPathFirst &) = delete;
    SearchPathFirst &operator=(const SearchPathFirst &) = delete;

private:
    std::string old_;
};

TEST(QmtitleHelp, NeverOpensAPageFoundOnTheSearchPath)
{
    // The shell would find this page for the DLL's relative path: qmtitle must not ask it.
    const std::string folder = RunFolder("no_page_path_has_one", "Quillmar.dll", false);
    const std::string elsewhere = RunFolder("page_on_path", nullptr, true);
    SearchPathFirst path(elsewhere);
    PageOpenRecorder recorder(BuildFolder() + "\\tests\\qmtitle_runs\\opened_from_path.txt");
    ASSERT_EQ(HtmlClass(), PageOpenRecorder::ProgId);
    const Outcome got = RunProgram(folder + "\\qmtitle.exe", "help --open");
    EXPECT_EQ(got.exitCode, 1u);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "qmtitle: there is no help page at " + folder + "\\help\\index.html\n");
    Sleep(2000);
    EXPECT_EQ(ReadFileBytes(BuildFolder() + "\\tests\\qmtitle_runs\\opened_from_path.txt"), "");
}

// The synopsis lines of `text`: those whose first word is "qmtitle", and those that go
// on with the options of the line before ("[--interval ..."), each from its first word.
std::vector<std::string> SynopsisLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(at, end - at);
        const size_t word = line.find_first_not_of(' ');
        if (word != std::string::npos && (line.compare(word, 8, "qmtitle ") == 0 ||
                                          (!lines.empty() && line.compare(word, 3, "[--") == 0)))
            lines.push_back(line.substr(word));
        at = end + 1;
    }
    return lines;
}

// The statuses of an exit table: each number after "<td>" or after ", " or ": " and
// before a space or "</td>", in `text`.
std::vector<int> ExitStatuses(const std::string &text, const char *before, const char *after)
{
    std::vector<int> statuses;
    for (size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
        const size_t digit = at + strlen(before);
        if (digit < text.size() && isdigit(static_cast<unsigned char>(text[digit])) &&
            text.compare(digit + 1, strlen(after), after) == 0)
            statuses.push_back(text[digit] - '0');
    }
    return statuses;
}

bool IsNamePart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Each option that `text` names ("--json"), once, in the order of their first mention.
std::vector<std::string> OptionsNamed(const std::string &text)
{
    std::vector<std::string> options;
    size_t at = text.find("--");
    while (at != std::string::npos) {
        size_t end = at + 2;
        while (end < text.size() && (IsNamePart(text[end]) || (text[end] == '-' && end + 1 < text.size() &&
                                                                IsNamePart(text[end + 1]) && end > at + 2)))
            ++end;
        const std::string option = text.substr(at, end - at);
        if (option.size() > 2 && std::find(options.begin(), options.end(), option) == options.end())
            options.push_back(option);
        at = text.find("--", end);
    }
    return options;
}

TEST(QmtitleHelp, ThePageShowsTheUsageEveryOptionAndTheExitTableOfQmtitleHelp)
{
    const std::string page = ReadFileBytes(BuildFolder() + "\\tests\\qmtitle_help\\index.html");
    const size_t section = page.find("<section id=\"qmtitle\">");
    ASSERT_NE(section, std::string::npos) << "no qmtitle section on the help page";
    const std::string qmtitle = page.substr(section, page.find("</section>", section) - section);
    const size_t start = qmtitle.find("<pre id=\"qmtitle-usage\">");
    const size_t end = qmtitle.find("</pre>", start);
    ASSERT_NE(end, std::string::npos) << "no qmtitle usage on the help page";
    const size_t table = qmtitle.find("<table id=\"qmtitle-exit\">");
    ASSERT_NE(table, std::string::npos) << "no exit table on the help page";
    const Outcome help = Qmtitle("help");
    ASSERT_EQ(help.exitCode, 0u);

    // The synopsis lines, one a command, alike to the letter.
    const size_t code = qmtitle.find("<code>", start) + 6;
    std::string usage = help.out;
    ASSERT_EQ(usage.compare(0, 7, "usage: "), 0);
    usage.replace(0, 7, "       ");
    const std::vector<std::string> synopsis = SynopsisLines(usage.substr(0, usage.find("\n\n")));
    EXPECT_EQ(synopsis.size(), 10u);
    EXPECT_EQ(SynopsisLines(qmtitle.substr(code, end - code)), synopsis);

    // Every option the usage names, the page names as well (and says what it does).
    const std::vector<std::string> options = OptionsNamed(help.out);
    EXPECT_GE(options.size(), 16u);
    const std::vector<std::string> onThePage = OptionsNamed(qmtitle);
    for (const std::string &option : options)
        EXPECT_TRUE(std::find(onThePage.begin(), onThePage.end(), option) != onThePage.end())
            << option << " is not on the help page";

    const std::string exitText = help.out.substr(help.out.find("Exit status:"));
    const std::vector<int> usageStatuses = ExitStatuses(exitText, ": ", " ");
    std::vector<int> statuses = ExitStatuses(exitText, ", ", " ");
    statuses.insert(statuses.begin(), usageStatuses.begin(), usageStatuses.end());
    EXPECT_EQ(ExitStatuses(qmtitle.substr(table, qmtitle.find("</table>", table) - table), "<td>", "</td>"), statuses);
    EXPECT_EQ(statuses, std::vector<int>({0, 1, 2, 3, 4, 5, 6}));
}

}  // namespace
