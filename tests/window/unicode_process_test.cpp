// The Unicode exports on windows of other processes: of this machine and of the
// other one, and a process whose window thread sleeps. Each owner reports its
// window's final title itself.
#include <gtest/gtest.h>
#include "support/box_watcher.h"
#include "support/window_owner_process.h"
#include "window/unicode_support.h"

namespace {

const char Owner[] = "tests\\window_owner.exe";
// Korean, an emoji and a zero-width space: nothing code page 936 could carry whole.
const std::wstring Mixed = L"\xD55C\xAD6D\xC5B4 \xD83D\xDE00\x200B caf\xE9";

class OtherProcess : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(dll.module, nullptr); }
    void Exercise(const char *owner)
    {
        WindowOwner process(owner, Mixed, "--utf8");
        ASSERT_TRUE(IsWindow(process.window())) << "no window from " << owner;
        int status = 0;
        EXPECT_EQ(Escaped(dll.ReadW(process.window(), &status)), Escaped(Mixed));
        EXPECT_EQ(status, static_cast<int>(Mixed.size()));
        EXPECT_EQ(Hex(dll.ReadUtf8(process.window(), &status)), Hex(Utf8(Mixed)));

        const std::wstring second = L"\xC81C\xBAA9 \x200B" + std::wstring(400, L'\xE9');
        ASSERT_EQ(dll.SetW(process.window(), second.c_str(), 0), 0);
        EXPECT_EQ(Escaped(dll.ReadW(process.window())), Escaped(second));
        const std::wstring third = L"\xD83D\xDE00 third";
        ASSERT_EQ(dll.SetUtf8(process.window(), Utf8(third).c_str(), 0), 0);
        EXPECT_EQ(Hex(process.Finish()), Hex(Utf8(third)));
    }
    UnicodeExports dll;
    BoxWatcher boxes;
};

TEST_F(OtherProcess, TitlesInEveryLanguageAreReadWholeAndSet)
{
    Exercise(Owner);
}

#ifdef QUILLMAR_PEER_OWNER
TEST_F(OtherProcess, TitlesInEveryLanguageCrossBetween32And64BitProcesses)
{
    ASSERT_NE(GetFileAttributesA(QUILLMAR_PEER_OWNER), INVALID_FILE_ATTRIBUTES)
        << "the other machine's window owner is missing: " << QUILLMAR_PEER_OWNER;
    Exercise(QUILLMAR_PEER_OWNER);
}
#endif

// The owner's thread sleeps 3 s right after it shows its window: short of the
// 5 s after which the platform may count it as hung and refuse sends at once.
TEST_F(OtherProcess, ASleepingProcessNeverHoldsUpAReadAndTimesOutASet)
{
    const ULONGLONG sleepEnds = GetTickCount64() + 3000;
    WindowOwner process(Owner, Mixed, "--utf8 --sleep 3000");
    ASSERT_TRUE(IsWindow(process.window()));

    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(Escaped(dll.ReadW(process.window(), nullptr, 500)), Escaped(Mixed));
    EXPECT_EQ(Hex(dll.ReadUtf8(process.window(), nullptr, 500)), Hex(Utf8(Mixed)));
    EXPECT_LT(GetTickCount64() - start, 400u) << "a read waited on the sleeping thread";

    start = GetTickCount64();
    EXPECT_EQ(dll.SetW(process.window(), L"late", 500), -2);
    const ULONGLONG took = GetTickCount64() - start;
    EXPECT_GE(took + 50, 500u) << "gave up before the timeout";
    EXPECT_LT(took, 2000u) << "waited for the sleeping thread";
    ASSERT_LT(GetTickCount64(), sleepEnds) << "the machine was too slow to tell a timeout from the sleep";

    while (GetTickCount64() < sleepEnds + 300)
        Sleep(50);
    EXPECT_EQ(dll.SetW(process.window(), L"awake", 2000), 0);
    EXPECT_EQ(Escaped(dll.ReadW(process.window())), "awake");
    EXPECT_EQ(process.Finish(), "awake");
}

}   // namespace
