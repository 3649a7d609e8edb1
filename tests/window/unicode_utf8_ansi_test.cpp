// ANSI windows of a process whose ANSI code page is UTF-8, where a character
// takes three bytes: a title cut to its room in bytes is shorter in units than
// under a double-byte code page, and must still read whole.
#include <gtest/gtest.h>
#include "support/box_watcher.h"
#include "window/unicode_support.h"

unsigned TestCodePage = 65001;

namespace {

TEST(Utf8AnsiWindows, TitlesOfThreeByteCharactersReadWhole)
{
    ASSERT_EQ(GetACP(), 65001u) << "this program's manifest asks for UTF-8 as its ANSI code page";
    UnicodeExports dll;
    ASSERT_TRUE(dll.GetW && dll.GetUtf8);
    UnicodeWindow here(L"", Procedure::Ansi);
    WindowOnItsOwnThread there(L"", Procedure::Ansi);
    ASSERT_FALSE(IsWindowUnicode(here.handle()));
    // 341 characters of three bytes fill 1023 bytes; the ones past it are cut
    // off when a room of 1024 units is read as bytes.
    for (size_t count : {254u, 300u, 341u, 342u, 400u, 700u, 2000u}) {
        const std::wstring title(count, L'\x4E2D');
        for (HWND window : {here.handle(), there.handle()}) {
            SCOPED_TRACE(std::to_string(count) + (window == here.handle() ? ", calling thread" : ", other thread"));
            ASSERT_TRUE(SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.c_str())));
            std::wstring platform(8192, L'\0');
            platform.resize(GetWindowTextW(window, &platform[0], 8192));
            ASSERT_EQ(Escaped(platform), Escaped(title)) << "the platform keeps every character";
            int status = 0;
            EXPECT_EQ(Escaped(dll.ReadW(window, &status)), Escaped(title));
            EXPECT_EQ(status, static_cast<int>(count));
            EXPECT_EQ(Hex(dll.ReadUtf8(window, &status)), Hex(Utf8(title)));
        }
    }
}

}   // namespace
