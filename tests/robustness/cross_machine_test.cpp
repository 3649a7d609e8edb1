// Windows of a process of the other machine: from the 64-bit suite the win32
// build's window owner, from the 32-bit suite the win64 one. Titles, GBK
// included, are read and set across the two, through the handle number the
// owner prints. Built only when the build knows the other machine's folder
// (QUILLMAR_PEER_BUILD); a missing owner there is a failure, not a skip.
#include <gtest/gtest.h>
#include <string>
#include "support/box_watcher.h"
#include "support/test_window.h"
#include "support/window_owner_process.h"

namespace {

const char PeerOwner[] = QUILLMAR_PEER_OWNER;

bool RunsUnderWow64(HANDLE process)
{
    BOOL wow64 = FALSE;
    return IsWow64Process(process, &wow64) && wow64;
}

class OtherMachine : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(GetFileAttributesA(PeerOwner), INVALID_FILE_ATTRIBUTES)
            << "the other machine's window owner is missing: " << PeerOwner
            << " (build both machines: scripts/build.sh)";
        ASSERT_NE(dll.module, nullptr);
    }
    QuillmarDll dll;
    BoxWatcher boxes;
};

TEST_F(OtherMachine, TitlesAreReadAndSetAcrossIncludingGbk)
{
    // 窗口标题 (window title) between a full-width and a half-width space.
    const std::string gbk = "\xB4\xB0\xBF\xDA\xB1\xEA\xCC\xE2";
    WindowOwner owner(PeerOwner, "\xA1\xA1" + gbk + " ");
    ASSERT_TRUE(IsWindow(owner.window())) << "no window from " << PeerOwner;
    DWORD ownerId = 0;
    GetWindowThreadProcessId(owner.window(), &ownerId);
    HANDLE ownerProcess = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ownerId);
    ASSERT_NE(ownerProcess, nullptr);
    EXPECT_NE(RunsUnderWow64(ownerProcess), RunsUnderWow64(GetCurrentProcess()))
        << "the owner runs on this process's machine";
    CloseHandle(ownerProcess);

    const char *read = dll.GetWindowText(owner.window());
    EXPECT_EQ(Hex(read ? read : "(null)"), Hex(gbk));

    std::string longTitle;
    while (longTitle.size() < 300)
        longTitle += "\xB2\xE2\xCA\xD4";   // 测试
    const struct Row {
        const char *what;
        std::string title, read;
    } rows[] = {
        {"GBK between spaces", "  \xD0\xC2 \xB1\xEA\xCC\xE2 new\xA1\xA1", "\xD0\xC2 \xB1\xEA\xCC\xE2 new"},
        {"300 bytes of GBK", longTitle, longTitle.substr(0, 254)},
        {"ASCII", "plain", "plain"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_NE(dll.SetWindowText(owner.HandleText().c_str(), row.title.c_str()), 0);
        char direct[512] = "";
        GetWindowTextA(owner.window(), direct, sizeof direct);
        EXPECT_EQ(Hex(direct), Hex(row.title));
        read = dll.GetWindowText(owner.window());
        EXPECT_EQ(Hex(read ? read : "(null)"), Hex(row.read));
    }
    // The owner itself sees the last title.
    EXPECT_EQ(owner.Finish(), "plain");
    EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
