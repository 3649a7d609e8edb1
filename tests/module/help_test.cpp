// OpenHelp: what it hands the shell, and what the host sees when the help page is missing.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <stdint.h>
#include <stdio.h>
#include <string>
#include "support/box_watcher.h"
#include "support/iat_patch.h"
#include "support/test_window.h"

namespace {

// What the DLL last handed to the shell.
struct ShellCall {
    int calls;
    HWND owner;
    std::string operation, file;
    const char *parameters, *directory;
    INT show;
} Shell;
INT_PTR ShellAnswer;

HINSTANCE WINAPI RecordingShellExecute(HWND owner, const char *operation, const char *file,
                                       const char *parameters, const char *directory, INT show)
{
    ++Shell.calls;
    Shell.owner = owner;
    Shell.operation = operation ? operation : "(null)";
    Shell.file = file ? file : "(null)";
    Shell.parameters = parameters;
    Shell.directory = directory;
    Shell.show = show;
    return reinterpret_cast<HINSTANCE>(ShellAnswer);
}

TEST(OpenHelp, OpensTheRelativeHelpPageAndReturnsTheShellsValueUnchanged)
{
    QuillmarDll dll;
    ASSERT_NE(dll.module, nullptr);
    IatPatch patch(dll.module, "shell32.dll", "ShellExecuteA", reinterpret_cast<void *>(RecordingShellExecute));
    ASSERT_TRUE(patch.Applied());
    BoxWatcher boxes;

    // The last answer fills every bit of the word: the result comes back whole on both machines.
    for (INT_PTR answer : {INT_PTR(2), INT_PTR(32), INT_PTR(33), INT_PTR(0x7FFFFFFF), INT_PTR(-1),
                           static_cast<INT_PTR>(static_cast<uintptr_t>(0xA5C3B4D2E1F00718ull))}) {
        SCOPED_TRACE(testing::Message() << "shell answers " << answer);
        Shell = {};
        ShellAnswer = answer;
        EXPECT_EQ(dll.OpenHelp(), answer);
        ASSERT_EQ(Shell.calls, 1);
        EXPECT_EQ(Shell.owner, nullptr);
        EXPECT_EQ(Shell.operation, "open");
        EXPECT_EQ(Shell.file, "help\\index.html");
        ASSERT_NE(Shell.parameters, nullptr);
        EXPECT_STREQ(Shell.parameters, "");
        ASSERT_NE(Shell.directory, nullptr);
        EXPECT_STREQ(Shell.directory, "");
        EXPECT_EQ(Shell.show, SW_SHOWNORMAL);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Makes a new empty folder the current directory, and goes back to the old one
// and removes the folder after. A folder left behind by a run that was killed
// mid-test (maybe one whose process had the same id) is passed over: the folder
// is always one this object made itself.
class EmptyCurrentDirectory {
public:
    EmptyCurrentDirectory()
    {
        GetCurrentDirectoryA(MAX_PATH, previous_);
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        bool made = false;
        for (unsigned attempt = 0; attempt < 1000 && !made; ++attempt) {
            snprintf(folder_, MAX_PATH, "%squillmar-help-%lu-%u", temp, GetCurrentProcessId(), attempt);
            made = CreateDirectoryA(folder_, nullptr);
            if (!made && GetLastError() != ERROR_ALREADY_EXISTS)
                break;
        }
        made_ = made;
        created_ = made && SetCurrentDirectoryA(folder_);
    }
    ~EmptyCurrentDirectory()
    {
        SetCurrentDirectoryA(previous_);
        if (made_)
            RemoveDirectoryA(folder_);
    }
    bool created() const { return created_; }

private:
    char previous_[MAX_PATH] = {};
    char folder_[MAX_PATH] = {};
    bool made_ = false;      // the folder is ours to remove
    bool created_ = false;   // and it is the current directory
};

TEST(OpenHelp, MissingHelpPageReturnsTheShellsFailureAndShowsNoBox)
{
    QuillmarDll dll;
    ASSERT_NE(dll.module, nullptr);
    EmptyCurrentDirectory folder;
    ASSERT_TRUE(folder.created());
    ASSERT_EQ(GetFileAttributesA("help\\index.html"), INVALID_FILE_ATTRIBUTES);
    BoxWatcher boxes;

    const INT_PTR result = dll.OpenHelp();
    const INT_PTR shellItself = reinterpret_cast<INT_PTR>(
        ShellExecuteA(nullptr, "open", "help\\index.html", "", "", SW_SHOWNORMAL));

    EXPECT_LE(result, 32);
    EXPECT_EQ(result, shellItself);
    // A box shown by the call would have held it until the watcher closed it.
    for (const BoxRecord &box : boxes.Boxes())
        ADD_FAILURE() << "box " << Hex(box.caption) << ":" << Hex(box.text);
}

}  // namespace
