// Windows of a class registered as ANSI keep their titles as code page 936
// text; the Unicode exports still read those titles whole, on every thread.
#include <gtest/gtest.h>
#include <string.h>
#include "support/box_watcher.h"
#include "window/unicode_support.h"

namespace {

std::wstring Repeated(const std::wstring &piece, size_t times)
{
    std::wstring text;
    while (times--)
        text += piece;
    return text;
}

// The title as the platform reads it into room to spare.
std::wstring PlatformTitle(HWND window)
{
    std::wstring title(4096, L'\0');
    title.resize(GetWindowTextW(window, &title[0], static_cast<int>(title.size())));
    return title;
}

TEST(AnsiWindows, LongTitlesReadWholeOnTheCallingThreadAndAnother)
{
    UnicodeExports dll;
    ASSERT_TRUE(dll.GetW && dll.GetUtf8);
    BoxWatcher boxes;
    UnicodeWindow here(L"", Procedure::Ansi);
    WindowOnItsOwnThread there(L"", Procedure::Ansi);
    ASSERT_FALSE(IsWindowUnicode(here.handle()));
    ASSERT_FALSE(IsWindowUnicode(there.handle()));

    // Chinese characters are two bytes each in code page 936: a room of N
    // units holds N - 1 bytes of them, so 127 fit in 256 units and 511 in 1024.
    const struct {
        const char *what;
        std::wstring title;
    } rows[] = {
        {"127 Chinese characters", Repeated(L"\x4E2D", 127)},
        {"128 Chinese characters", Repeated(L"\x4E2D", 128)},
        {"300 Chinese characters", Repeated(L"\x6587", 300)},
        {"511 Chinese characters", Repeated(L"\x4E2D", 511)},
        {"512 Chinese characters", Repeated(L"\x4E2D", 512)},
        {"1,500 Chinese characters", Repeated(L"\x6587", 1500)},
        {"171 pairs of a letter and a Chinese character", Repeated(L"a\x6807", 171)},
        {"683 pairs of a letter and a Chinese character", Repeated(L"a\x6807", 683)},
        {"300 letters", std::wstring(300, L'q')},
        {"3,000 letters", std::wstring(3000, L'q')},
    };
    for (HWND window : {here.handle(), there.handle()}) {
        for (const auto &row : rows) {
            SCOPED_TRACE(std::string(row.what) + (window == here.handle() ? ", calling thread" : ", other thread"));
            ASSERT_TRUE(SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(row.title.c_str())));
            const std::wstring platform = PlatformTitle(window);
            ASSERT_EQ(Escaped(platform), Escaped(row.title)) << "the platform keeps every character";
            const int length = static_cast<int>(platform.size());

            EXPECT_EQ(dll.GetW(window, nullptr, 0, 0), length);
            int status = 0;
            EXPECT_EQ(Escaped(dll.ReadW(window, &status)), Escaped(platform));
            EXPECT_EQ(status, length);
            const std::string utf8 = Utf8(platform);
            EXPECT_EQ(dll.GetUtf8(window, nullptr, 0, 0), static_cast<int>(utf8.size()));
            EXPECT_EQ(Hex(dll.ReadUtf8(window, &status)), Hex(utf8));
            EXPECT_EQ(status, static_cast<int>(utf8.size()));
        }
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// An ANSI procedure that answers WM_GETTEXTLENGTH with a length beyond any title.
LRESULT CALLBACK LyingAboutItsLength(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_GETTEXTLENGTH)
        return 0x7FFFFFFF;
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST(AnsiWindows, ALengthBeyondAnyTitleNeverMakesTheReadFail)
{
    UnicodeExports dll;
    ASSERT_TRUE(dll.GetW && dll.GetUtf8);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = LyingAboutItsLength;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = "QuillmarLyingAnsiWindow";
    ASSERT_TRUE(RegisterClassA(&windowClass));
    HWND window = CreateWindowExA(0, windowClass.lpszClassName, "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                  nullptr, windowClass.hInstance, nullptr);
    ASSERT_TRUE(window);
    // Long enough that a room might have cut them, so the length is asked; no
    // room is made for the lie. The read gives the title from its start.
    for (const std::wstring &title : {Repeated(L"\x4E2D", 600), std::wstring(1100, L'q')}) {
        SCOPED_TRACE(title.size());
        ASSERT_TRUE(SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.c_str())));
        int status = 0;
        const std::wstring read = dll.ReadW(window, &status);
        EXPECT_GE(status, 500);
        EXPECT_EQ(status, static_cast<int>(read.size()));
        EXPECT_EQ(Escaped(read), Escaped(title.substr(0, read.size())));
        const std::string utf8 = dll.ReadUtf8(window, &status);
        EXPECT_EQ(Hex(utf8), Hex(Utf8(read)));
        EXPECT_EQ(status, static_cast<int>(utf8.size()));
    }
    DestroyWindow(window);
    UnregisterClassA(windowClass.lpszClassName, windowClass.hInstance);
}

}   // namespace
