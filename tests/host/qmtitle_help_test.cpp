// qmtitle help --open: the page beside qmtitle.exe and what the shell's value means.
#include <gtest/gtest.h>
#include <windows.h>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>
#include <string>
#include "host/qmtitle_run.h"

namespace {

TEST(QmtitleHelp, WithoutItsOwnPageSaysSoAndAsksTheShellNothing)
{
    // The stand-in's OpenHelp would report the page opened.
    const std::string folder = RunFolder("no_page", "tests\\stand_in_quillmar.dll", false);
    ScopedVariable value("QMTITLE_TEST_SHELL_VALUE", "33");
    const Outcome got = RunProgram(folder + "\\qmtitle.exe", "help --open");
    EXPECT_EQ(got.exitCode, 1u);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "qmtitle: there is no help page at " + folder + "\\help\\index.html\n");
}

TEST(QmtitleHelp, ExplainsEachValueTheShellCanGive)
{
    // A stand-in DLL whose OpenHelp returns the value the test chooses.
    const std::string folder = RunFolder("stand_in", "tests\\stand_in_quillmar.dll", true);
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

// Associates .html with a command that writes the path it is given into `record`,
// so that the shell's "open" of a page can be seen; removes the association again.
class PageOpenRecorder {
public:
    explicit PageOpenRecorder(const std::string &record) : record_(record)
    {
        HKEY existing;
        preexisting_ = RegOpenKeyExA(HKEY_CLASSES_ROOT, ".html", 0, KEY_READ, &existing) == ERROR_SUCCESS;
        if (preexisting_) {
            RegCloseKey(existing);
            return;
        }
        DeleteFileA(record_.c_str());
        const std::string command = "C:\\windows\\system32\\cmd.exe /c echo %1>\"" + record_ + "\"";
        RegSetValueA(HKEY_CLASSES_ROOT, ".html", REG_SZ, ProgId, 0);
        RegSetValueA(HKEY_CLASSES_ROOT, (std::string(ProgId) + "\\shell\\open\\command").c_str(), REG_SZ,
                     command.c_str(), 0);
    }
    ~PageOpenRecorder()
    {
        if (preexisting_)
            return;
        RegDeleteTreeA(HKEY_CLASSES_ROOT, ProgId);
        RegDeleteKeyA(HKEY_CLASSES_ROOT, ".html");
        DeleteFileA(record_.c_str());
    }
    PageOpenRecorder(const PageOpenRecorder &) = delete;
    PageOpenRecorder &operator=(const PageOpenRecorder &) = delete;

    bool preexisting() const { return preexisting_; }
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

private:
    static constexpr const char *ProgId = "QuillmarTest.Page";
    std::string record_;
    bool preexisting_ = false;
};

TEST(QmtitleHelp, OpensThePageBesideItselfFromAnyCurrentDirectory)
{
    const std::string folder = RunFolder("with_page", "Quillmar.dll", true);
    PageOpenRecorder recorder(BuildFolder() + "\\tests\\qmtitle_runs\\opened.txt");
    ASSERT_FALSE(recorder.preexisting()) << "this Wine prefix already has an .html association";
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
    ASSERT_FALSE(recorder.preexisting()) << "this Wine prefix already has an .html association";
    const Outcome got = RunProgram(folder + "\\qmtitle.exe", "help --open");
    EXPECT_EQ(got.exitCode, 1u);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "qmtitle: there is no help page at " + folder + "\\help\\index.html\n");
    Sleep(2000);
    EXPECT_EQ(ReadFileBytes(BuildFolder() + "\\tests\\qmtitle_runs\\opened_from_path.txt"), "");
}

// The lines of `text` that begin with `start`, from there on.
std::vector<std::string> LinesFrom(const std::string &text, const std::string &start)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(at, end - at);
        const size_t found = line.find(start);
        if (found != std::string::npos && line.find_first_not_of(' ') == found)
            lines.push_back(line.substr(found));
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

TEST(QmtitleHelp, ThePageShowsTheUsageAndExitTableOfQmtitleHelp)
{
    const std::string page = ReadFileBytes(BuildFolder() + "\\tests\\qmtitle_help\\index.html");
    const size_t start = page.find("<pre id=\"qmtitle-usage\">");
    const size_t end = page.find("</pre>", start);
    ASSERT_NE(end, std::string::npos) << "no qmtitle usage on the help page";
    const size_t table = page.find("<table id=\"qmtitle-exit\">");
    ASSERT_NE(table, std::string::npos) << "no exit table on the help page";
    const Outcome help = Qmtitle("help");
    ASSERT_EQ(help.exitCode, 0u);

    // The synopsis lines, one a command, alike to the letter.
    const size_t code = page.find("<code>", start) + 6;
    std::string usage = help.out;
    ASSERT_EQ(usage.compare(0, 7, "usage: "), 0);
    usage.replace(0, 7, "       ");
    const std::vector<std::string> synopsis = LinesFrom(usage, "qmtitle ");
    EXPECT_EQ(synopsis.size(), 7u);
    EXPECT_EQ(LinesFrom(page.substr(code, end - code), "qmtitle "), synopsis);

    const std::string exitText = help.out.substr(help.out.find("Exit status:"));
    const std::vector<int> usageStatuses = ExitStatuses(exitText, ": ", " ");
    std::vector<int> statuses = ExitStatuses(exitText, ", ", " ");
    statuses.insert(statuses.begin(), usageStatuses.begin(), usageStatuses.end());
    EXPECT_EQ(ExitStatuses(page.substr(table, page.find("</table>", table) - table), "<td>", "</td>"), statuses);
    EXPECT_EQ(statuses, std::vector<int>({0, 1, 2, 3, 4, 5, 6}));
}

}  // namespace
