// Windows of another process (tests/window_owner.exe): set and read, GBK included;
// a window whose owner has exited; and an owner that has stopped serving its
// messages, which holds up setting a title but not reading one. A hung thread of
// the calling process holds up both.
#include <gtest/gtest.h>
#include <string>
#include "support/box_watcher.h"
#include "support/test_window.h"
#include "support/window_owner_process.h"
#include "robustness/threads.h"

namespace {

// 窗口标题 (window title), framed by a full-width and a half-width space.
const std::string GbkTitle = "\xB4\xB0\xBF\xDA\xB1\xEA\xCC\xE2";

class OtherProcess : public testing::Test {
protected:
    QuillmarDll dll;
    BoxWatcher boxes;
};

TEST_F(OtherProcess, TitlesAreSetAndReadIncludingGbk)
{
    WindowOwner owner("tests\\window_owner.exe", "\xA1\xA1" + GbkTitle + " ");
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
    WindowOwner owner("tests\\window_owner.exe", "short-lived");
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
    WindowOwner owner("tests\\window_owner.exe", "\xB9\xD2\xC6\xF0");   // 挂起 (hung)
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
