// Windows of another process (tests/window_owner.exe): set and read, GBK included;
// a window whose owner has exited; and an owner that has stopped serving its
// messages, which holds up setting a title but not reading one. A hung thread of
// the calling process holds up both.
#include <gtest/gtest.h>
#include <string>
#include "support/box_watcher.h"
#include "support/test_window.h"
#include "robustness/threads.h"

namespace {

// Runs window_owner.exe with a title and reads back the handle of its window.
class WindowOwner {
public:
    explicit WindowOwner(const std::string &title)
    {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE inputRead = nullptr, outputWrite = nullptr;
        CreatePipe(&inputRead, &input_, &inherit, 0);
        CreatePipe(&output_, &outputWrite, &inherit, 0);
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = inputRead;
        startup.hStdOutput = outputWrite;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::string command = "tests\\window_owner.exe \"" + title + "\" 60000";
        PROCESS_INFORMATION info = {};
        if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
            process_ = info.hProcess;
            CloseHandle(info.hThread);
        }
        CloseHandle(inputRead);
        CloseHandle(outputWrite);
        window_ = reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(ReadLine().c_str(), nullptr, 10)));
    }
    ~WindowOwner()
    {
        Finish();
        if (process_ && WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0)
            TerminateProcess(process_, 1);
        if (process_)
            CloseHandle(process_);
        CloseHandle(output_);
    }
    WindowOwner(const WindowOwner &) = delete;
    WindowOwner &operator=(const WindowOwner &) = delete;

    HWND window() const { return window_; }
    std::string HandleText() const { return std::to_string(reinterpret_cast<UINT_PTR>(window_)); }

    // Closes the owner's stdin; it prints its window's title and exits.
    std::string Finish()
    {
        if (!input_)
            return "";
        CloseHandle(input_);
        input_ = nullptr;
        std::string title = ReadLine();
        WaitForSingleObject(process_, 10000);
        return title;
    }

    DWORD GuiThread() const { return GetWindowThreadProcessId(window_, nullptr); }

private:
    std::string ReadLine()
    {
        std::string line;
        char c;
        DWORD got = 0;
        while (ReadFile(output_, &c, 1, &got, nullptr) && got == 1 && c != '\n')
            line += c;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }

    HANDLE process_ = nullptr;
    HANDLE input_ = nullptr;
    HANDLE output_ = nullptr;
    HWND window_ = nullptr;
};

// 窗口标题 (window title), framed by a full-width and a half-width space.
const std::string GbkTitle = "\xB4\xB0\xBF\xDA\xB1\xEA\xCC\xE2";

class OtherProcess : public testing::Test {
protected:
    QuillmarDll dll;
    BoxWatcher boxes;
};

TEST_F(OtherProcess, TitlesAreSetAndReadIncludingGbk)
{
    WindowOwner owner("\xA1\xA1" + GbkTitle + " ");
    ASSERT_TRUE(IsWindow(owner.window()));
    DWORD ownerProcess = 0;
    GetWindowThreadProcessId(owner.window(), &ownerProcess);
    ASSERT_NE(ownerProcess, GetCurrentProcessId());

    const char *read = dll.GetWindowText(owner.window());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Hex(read), Hex(GbkTitle));

    const std::string newTitle = "\xD0\xC2 \xB1\xEA\xCC\xE2 new";   // 新 标题 new
    EXPECT_NE(dll.SetWindowText(owner.HandleText().c_str(), newTitle.c_str()), 0);
    read = dll.GetWindowText(owner.window());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Hex(read), Hex(newTitle));
    // The owner itself sees the new title.
    EXPECT_EQ(Hex(owner.Finish()), Hex(newTitle));
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(OtherProcess, WindowWhoseOwnerHasExitedReadsAsNullAndIsNotSet)
{
    WindowOwner owner("short-lived");
    const HWND window = owner.window();
    ASSERT_TRUE(IsWindow(window));
    EXPECT_EQ(owner.Finish(), "short-lived");
    ASSERT_FALSE(IsWindow(window));
    EXPECT_EQ(dll.GetWindowText(window), nullptr);
    EXPECT_EQ(dll.SetWindowText(owner.HandleText().c_str(), "new"), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The platform keeps the title of every window: reading another process's window
// takes the stored text and sends nothing, while setting one sends WM_SETTEXT and
// waits for the owner to answer.
TEST_F(OtherProcess, HungOwnerHoldsUpSettingButNotReading)
{
    WindowOwner owner("\xB9\xD2\xC6\xF0");   // 挂起 (hung)
    HANDLE gui = OpenThread(THREAD_SUSPEND_RESUME, FALSE, owner.GuiThread());
    ASSERT_NE(gui, nullptr);
    ASSERT_NE(SuspendThread(gui), static_cast<DWORD>(-1));

    std::string read = "(still waiting)";
    {
        CallOnThread reading([&] {
            const char *title = dll.GetWindowText(owner.window());
            read = title ? title : "(null)";
        });
        EXPECT_TRUE(reading.FinishesWithin(10000)) << "reading waited for the hung owner";
        if (HasFailure())
            ResumeThread(gui);
    }
    EXPECT_EQ(Hex(read), Hex("\xB9\xD2\xC6\xF0"));

    int setResult = -1;
    {
        CallOnThread setting([&] { setResult = dll.SetWindowText(owner.HandleText().c_str(), "resumed"); });
        // Any wait would do: the call cannot end before the owner answers.
        EXPECT_FALSE(setting.FinishesWithin(1000)) << "setting did not wait for the owner";
        ResumeThread(gui);
        EXPECT_TRUE(setting.FinishesWithin(10000)) << "setting did not end once the owner answered";
    }
    CloseHandle(gui);
    EXPECT_NE(setResult, 0);
    const char *after = dll.GetWindowText(owner.window());
    EXPECT_STREQ(after, "resumed");
    EXPECT_EQ(owner.Finish(), "resumed");
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Within the calling process the platform asks the window itself for its title, so
// a thread that does not serve its messages holds up reading as well as setting.
// This is outside what the DLL promises; the test shows it.
using ThisProcess = OtherProcess;

TEST_F(ThisProcess, HungThreadHoldsUpReadingAndSetting)
{
    WindowOnAnotherThread other("\xB9\xD2\xC6\xF0");
    HANDLE gui = OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetWindowThreadProcessId(other.handle(), nullptr));
    ASSERT_NE(gui, nullptr);
    ASSERT_NE(SuspendThread(gui), static_cast<DWORD>(-1));
    std::string read = "(still waiting)";
    {
        CallOnThread reading([&] {
            const char *title = dll.GetWindowText(other.handle());
            read = title ? title : "(null)";
        });
        EXPECT_FALSE(reading.FinishesWithin(1000)) << "reading did not wait for the hung thread";
        ResumeThread(gui);
        EXPECT_TRUE(reading.FinishesWithin(10000));
    }
    EXPECT_EQ(Hex(read), Hex("\xB9\xD2\xC6\xF0"));
    ASSERT_NE(SuspendThread(gui), static_cast<DWORD>(-1));
    int setResult = -1;
    {
        CallOnThread setting([&] { setResult = dll.SetWindowText(other.HandleText().c_str(), "resumed"); });
        EXPECT_FALSE(setting.FinishesWithin(1000)) << "setting did not wait for the hung thread";
        ResumeThread(gui);
        EXPECT_TRUE(setting.FinishesWithin(10000));
    }
    CloseHandle(gui);
    EXPECT_NE(setResult, 0);
    EXPECT_STREQ(dll.GetWindowText(other.handle()), "resumed");
    EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
