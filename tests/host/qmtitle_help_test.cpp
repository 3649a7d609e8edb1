// qmtitle help --open: the page beside qmtitle.exe and what the shell's value means.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <string>
#include "host/qmtitle_run.h"

namespace {

TEST(QmtitleHelp, ReportsTheShellValueWhenThePageIsMissing)
{
    const std::string folder = RunFolder("no_page", "Quillmar.dll", false);
    const Outcome got = RunProgram(folder + "\\qmtitle.exe", "help --open");
    EXPECT_EQ(got.exitCode, 1u);
    EXPECT_EQ(got.out, "OpenHelp returned 2: file not found\r\n");
    EXPECT_EQ(got.err, "qmtitle: the shell could not open " + folder + "\\help\\index.html\r\n");
}

TEST(QmtitleHelp, ExplainsEachValueTheShellCanGive)
{
    // A stand-in DLL whose OpenHelp returns the value the test chooses.
    const std::string folder = RunFolder("stand_in", "tests\\stand_in_quillmar.dll", false);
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
        EXPECT_EQ(got.out, "OpenHelp returned " + std::to_string(c.value) + ": " + c.meaning + "\r\n");
        EXPECT_EQ(got.err, opened ? "" : "qmtitle: the shell could not open " + folder + "\\help\\index.html\r\n");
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
    ASSERT_EQ(sscanf(got.out.c_str(), "OpenHelp returned %ld: %15[^\r]", &value, meaning), 2) << got.out;
    EXPECT_GT(value, 32);
    EXPECT_STREQ(meaning, "opened");
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(recorder.Recorded(), folder + "\\help\\index.html\r\n");
}

}  // namespace
