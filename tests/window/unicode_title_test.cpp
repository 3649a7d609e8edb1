// QM_GetWindowTextW/Utf8 and QM_SetWindowTextW/Utf8 on real windows: whole titles
// in every language, lengths and cuts, the errors, and windows of other threads.
#include <gtest/gtest.h>
#include <wchar.h>
#include "support/box_watcher.h"
#include "support/iat_patch.h"
#include "window/unicode_support.h"

namespace {

const std::wstring Korean = L"\xD55C\xAD6D\xC5B4 \xC81C\xBAA9";   // Korean for "Korean title"
// Two UTF-16 units but four UTF-8 bytes, so the two encodings report different lengths for it.
const std::wstring Emoji = L"\xD83D\xDE00";                       // U+1F600, a surrogate pair

std::wstring LongTitle()
{
    // Each piece is five units (one CJK character, the two-unit emoji, 'x' and a zero-width
    // space). 1000 pieces reach exactly 5000, so the resize never splits the pair.
    std::wstring title;
    while (title.size() < 5000)
        title += L"\x4E2D" + Emoji + L"x\x200B";
    title.resize(5000);
    return title;
}

HWND DestroyedWindow()
{
    // The temporary is destroyed at the end of this statement, so the handle returned names a
    // window that no longer exists.
    HWND window = UnicodeWindow(L"gone").handle();
    return window;
}

class UnicodeTitles : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(dll.module, nullptr);
        ASSERT_TRUE(dll.GetW && dll.GetUtf8 && dll.SetW && dll.SetUtf8);
    }
    void TearDown() override { EXPECT_TRUE(boxes.Boxes().empty()) << "the Unicode functions show no box"; }
    UnicodeExports dll;
    BoxWatcher boxes;
};

TEST_F(UnicodeTitles, EveryTitleRoundTripsWholeInBothEncodings)
{
    const struct Row {
        const char *what;
        std::wstring title;
    } rows[] = {
        {"Korean", Korean},
        {"an emoji", L"smile " + Emoji},
        {"a zero-width space", L"Page\x200B - Browser"},
        {"Latin-1", L"caf\xE9 \xC9" L"COLE"},
        {"Chinese", L"\x4E2D\x6587\x6807\x9898"},
        {"spaces at both ends, kept", L"  \x3000padded\x3000  "},
        {"empty", L""},
        {"5,000 units", LongTitle()},
    };
    UnicodeWindow window(L"start");
    int status = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Each title is first checked against the platform's own Title. Then come the length-only
        // call (null buffer, capacity 0) and ReadW, all counted in UTF-16 units, e.g. "smile "
        // plus the emoji is 8.
        ASSERT_EQ(dll.SetW(window.handle(), row.title.c_str(), 0), 0);
        EXPECT_EQ(Escaped(window.Title()), Escaped(row.title));
        EXPECT_EQ(dll.GetW(window.handle(), nullptr, 0, 0), static_cast<int>(row.title.size()));
        EXPECT_EQ(Escaped(dll.ReadW(window.handle(), &status)), Escaped(row.title));
        EXPECT_EQ(status, static_cast<int>(row.title.size()));

        const std::string utf8 = Utf8(row.title);
        // Without this, a SetUtf8 that changed nothing would still pass on the title SetW left
        // behind.
        ASSERT_EQ(dll.SetW(window.handle(), L"between", 0), 0);
        ASSERT_EQ(dll.SetUtf8(window.handle(), utf8.c_str(), 0), 0);
        EXPECT_EQ(Escaped(window.Title()), Escaped(row.title));
        // Counted in bytes this time: the same "smile " row gives 10.
        EXPECT_EQ(dll.GetUtf8(window.handle(), nullptr, 0, 0), static_cast<int>(utf8.size()));
        EXPECT_EQ(Hex(dll.ReadUtf8(window.handle(), &status)), Hex(utf8));
        EXPECT_EQ(status, static_cast<int>(utf8.size()));
    }
}

TEST_F(UnicodeTitles, AGbkTitleSetThroughTheAnsiExportReadsAsItsUnicode)
{
    UnicodeWindow window;
    char handle[24];
    // The ANSI export takes the window as decimal text, and it reports success as nonzero, unlike
    // the Unicode exports' 0.
    snprintf(handle, sizeof handle, "%ld", static_cast<long>(reinterpret_cast<LONG_PTR>(window.handle())));
    ASSERT_NE(dll.SetWindowText(handle, "\xD6\xD0\xCE\xC4\xB1\xEA\xCC\xE2"), 0);   // GBK for the title below
    EXPECT_EQ(Escaped(dll.ReadW(window.handle())), Escaped(L"\x4E2D\x6587\x6807\x9898"));
    // Three UTF-8 bytes for each of the four characters.
    EXPECT_EQ(Hex(dll.ReadUtf8(window.handle())), Hex("\xE4\xB8\xAD\xE6\x96\x87\xE6\xA0\x87\xE9\xA2\x98"));
}

// Each row: the capacity, and what the buffer holds after the call up to its NUL.
// Past the NUL the sentinel stays; the return value is always the full length.
TEST_F(UnicodeTitles, ASmallBufferGetsWholeCharactersOnlyAndTheFullLength)
{
    UnicodeWindow window(L"ab" + Emoji + L"c");   // 5 units
    // Capacity counts the NUL, so capacity n leaves room for n - 1 units, and a pair that would be
    // split is dropped. At capacity 4 three units fit, but the third would be a lone high
    // surrogate, so only "ab" is written. The return stays 5 throughout.
    const struct {
        int capacity;
        std::wstring written;
    } wide[] = {{1, L""}, {2, L"a"}, {3, L"ab"}, {4, L"ab"}, {5, L"ab" + Emoji}, {6, L"ab" + Emoji + L"c"},
                {9, L"ab" + Emoji + L"c"}};
    for (const auto &row : wide) {
        SCOPED_TRACE("UTF-16 capacity " + std::to_string(row.capacity));
        wchar_t buffer[10];
        wmemset(buffer, 0xAAAA, 10);
        EXPECT_EQ(dll.GetW(window.handle(), buffer, row.capacity, 0), 5);
        EXPECT_EQ(Escaped(std::wstring(buffer, wcsnlen(buffer, 10))), Escaped(row.written));
        // Units past the text and its one NUL keep 0xAAAA, e.g. capacity 9 writes units 0 to 5 and
        // leaves 6 to 9 alone.
        for (size_t i = row.written.size() + 1; i < 10; ++i)
            EXPECT_EQ(buffer[i], 0xAAAA) << "unit " << i;
    }

    ASSERT_EQ(dll.SetW(window.handle(), (L"a\xE9" + Emoji).c_str(), 0), 0);   // 1 + 2 + 4 bytes
    // A character is written only when all its bytes and the NUL fit. Capacity 3 keeps just "a",
    // since é needs two bytes plus the NUL. Capacity 7 leaves six usable bytes, too few for the
    // four-byte emoji after "a" and é.
    const struct {
        int capacity;
        std::string written;
    } bytes[] = {{1, ""},
                 {2, "a"},
                 {3, "a"},
                 {4, "a\xC3\xA9"},
                 {5, "a\xC3\xA9"},
                 {7, "a\xC3\xA9"},
                 {8, "a\xC3\xA9\xF0\x9F\x98\x80"},
                 {13, "a\xC3\xA9\xF0\x9F\x98\x80"}};
    for (const auto &row : bytes) {
        SCOPED_TRACE("UTF-8 capacity " + std::to_string(row.capacity));
        char buffer[16];
        memset(buffer, 0x55, sizeof buffer);
        EXPECT_EQ(dll.GetUtf8(window.handle(), buffer, row.capacity, 0), 7);
        EXPECT_EQ(Hex(std::string(buffer, strnlen(buffer, sizeof buffer))), Hex(row.written));
        for (size_t i = row.written.size() + 1; i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], 0x55) << "byte " << i;
    }

    // Capacity 0 asks for the length only and leaves the buffer alone.
    wchar_t wideSentinel = 0xAAAA;
    char byteSentinel = 0x55;
    // The title is now "a", é and the pair: 4 units, 7 bytes.
    EXPECT_EQ(dll.GetW(window.handle(), &wideSentinel, 0, 0), 4);
    EXPECT_EQ(dll.GetUtf8(window.handle(), &byteSentinel, 0, 0), 7);
    EXPECT_EQ(wideSentinel, 0xAAAA);
    EXPECT_EQ(byteSentinel, 0x55);

    // Two characters of three bytes each: the whole title needs a capacity of 7.
    ASSERT_EQ(dll.SetW(window.handle(), L"\x4E2D\x6587", 0), 0);
    // Capacity 6 leaves five usable bytes, room for only one three-byte character; the return is
    // the full 6 either way.
    for (const auto &row : {std::make_pair(6, std::string("\xE4\xB8\xAD")),
                            std::make_pair(7, std::string("\xE4\xB8\xAD\xE6\x96\x87"))}) {
        SCOPED_TRACE("UTF-8 capacity " + std::to_string(row.first) + " for two Chinese characters");
        char buffer[8];
        memset(buffer, 0x55, sizeof buffer);
        EXPECT_EQ(dll.GetUtf8(window.handle(), buffer, row.first, 0), 6);
        EXPECT_EQ(Hex(std::string(buffer, strnlen(buffer, sizeof buffer))), Hex(row.second));
    }
}

TEST_F(UnicodeTitles, ALongTitleIsCutAtACharacterBoundaryToo)
{
    const std::wstring title = std::wstring(300, L'x') + Emoji + std::wstring(300, L'\x4E2D');
    UnicodeWindow window(title);
    // 300 + 2 + 300 = 602 units in all. Capacity 302 allows 301 units, but unit 301 would be the
    // high surrogate, so the cut falls after the x's.
    std::wstring wide(301, L'\0');
    EXPECT_EQ(dll.GetW(window.handle(), &wide[0], 302, 0), 602);
    EXPECT_EQ(Escaped(wide.c_str()), Escaped(std::wstring(300, L'x')));
    std::string bytes(303, '\0');
    // Capacity 304 allows 303 bytes, too few for the emoji's four after 300 x's. The full length
    // is 1204 bytes.
    EXPECT_EQ(dll.GetUtf8(window.handle(), &bytes[0], 304, 0), 300 + 4 + 900);
    EXPECT_EQ(Hex(bytes.c_str()), Hex(std::string(300, 'x')));
}

TEST_F(UnicodeTitles, AnUnpairedSurrogateReadsAsTheReplacementCharacterInUtf8)
{
    const struct {
        std::wstring title;
        std::string utf8;
    } rows[] = {
        {L"x\xD800y", "x\xEF\xBF\xBDy"},
        {L"\xDC00", "\xEF\xBF\xBD"},
        {L"a\xD83D", "a\xEF\xBF\xBD"},
        {L"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {L"ok" + Emoji, "ok\xF0\x9F\x98\x80"},
    };
    UnicodeWindow window;
    // ReadW gives the lone surrogates back unchanged. Only UTF-8 replaces each with three bytes,
    // e.g. "x\xD800y" becomes 5 bytes. A low surrogate before a high one is two unpaired halves,
    // so it yields two replacements.
    for (const auto &row : rows) {
        SCOPED_TRACE(Escaped(row.title));
        ASSERT_EQ(dll.SetW(window.handle(), row.title.c_str(), 0), 0);
        EXPECT_EQ(Escaped(dll.ReadW(window.handle())), Escaped(row.title));
        int status = 0;
        EXPECT_EQ(Hex(dll.ReadUtf8(window.handle(), &status)), Hex(row.utf8));
        EXPECT_EQ(status, static_cast<int>(row.utf8.size()));
    }
}

TEST_F(UnicodeTitles, BadArgumentsComeFirstThenWindowsThatAreNone)
{
    UnicodeWindow window(L"kept");
    const HWND destroyed = DestroyedWindow();
    // Asserted on the next lines not to be a window handle.
    const HWND notAWindow = reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x1234));
    ASSERT_FALSE(IsWindow(destroyed));
    ASSERT_FALSE(IsWindow(notAWindow));
    const struct Row {
        const char *what;
        HWND window;
        bool buffer;
        int capacity;
        int expected;   // -3 leaves the buffer untouched; -1 empties it
    } rows[] = {
        {"negative capacity", window.handle(), true, -1, -3},
        {"negative capacity of a null window", nullptr, true, -1, -3},
        {"null buffer with a capacity", window.handle(), false, 5, -3},
        {"null buffer with a capacity, null window", nullptr, false, 5, -3},
        {"null window", nullptr, true, 8, -1},
        {"null window, length only", nullptr, false, 0, -1},
        {"null window, room for the NUL only", nullptr, true, 1, -1},
        {"destroyed window", destroyed, true, 8, -1},
        {"not a window", notAWindow, true, 8, -1},
    };
    // Argument errors (-3) win over window errors (-1): a null window with a negative capacity or
    // a null buffer still gives -3.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        wchar_t wide[8];
        wmemset(wide, 0xAAAA, 8);
        char bytes[8];
        memset(bytes, 0x55, 8);
        EXPECT_EQ(dll.GetW(row.window, row.buffer ? wide : nullptr, row.capacity, 0), row.expected);
        EXPECT_EQ(dll.GetUtf8(row.window, row.buffer ? bytes : nullptr, row.capacity, 0), row.expected);
        // Only -1 with room in the buffer writes a NUL at unit 0, e.g. the capacity-1 row. Unit 1
        // is never written by any row.
        const bool emptied = row.expected == -1 && row.capacity > 0;
        EXPECT_EQ(wide[0], emptied ? 0 : 0xAAAA);
        EXPECT_EQ(bytes[0], emptied ? 0 : 0x55);
        EXPECT_EQ(wide[1], 0xAAAA);
        EXPECT_EQ(bytes[1], 0x55);
    }

    const struct {
        const char *what;
        HWND window;
        bool title;
        int expected;
    } sets[] = {
        {"null title", window.handle(), false, -3},
        {"null title, null window", nullptr, false, -3},
        {"null window", nullptr, true, -1},
        {"destroyed window", destroyed, true, -1},
        {"not a window", notAWindow, true, -1},
    };
    for (const auto &row : sets) {
        SCOPED_TRACE(row.what);
        // The same order holds for sets: a null title gives -3 even with a null window.
        EXPECT_EQ(dll.SetW(row.window, row.title ? L"new" : nullptr, 0), row.expected);
        EXPECT_EQ(dll.SetUtf8(row.window, row.title ? "new" : nullptr, 0), row.expected);
    }
    // None of the failed sets changed the title.
    EXPECT_EQ(Escaped(window.Title()), "kept");
}

TEST_F(UnicodeTitles, MalformedUtf8IsRefusedAndTheTitleLeftAsItWas)
{
    const struct {
        const char *what;
        std::string title;
    } rows[] = {
        {"overlong NUL", "\xC0\x80"},
        {"overlong C1", "a\xC1\xBF"},
        {"overlong three bytes", "\xE0\x80\xAF"},
        {"overlong four bytes", "\xF0\x82\x82\xAC"},
        {"encoded high surrogate", "\xED\xA0\x80"},
        {"encoded low surrogate", "x\xED\xBF\xBFx"},
        {"truncated two bytes at the end", "ab\xC3"},
        {"truncated three bytes", "\xE4\xB8"},
        {"truncated four bytes before text", "\xF0\x9F\x98z"},
        {"byte F5", "\xF5\x80\x80\x80"},
        {"byte FF", "a\xFF"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"stray continuation byte", "\x80"},
        {"stray continuation inside text", "ok\xBFok"},
        {"malformed after 300 good bytes", std::string(300, 'x') + "\xC0\x80"},
    };
    UnicodeWindow window(L"kept");
    // Every malformed sequence gives -5 without touching the title. That includes the last row,
    // where the first 300 bytes are valid, so no prefix of a bad title is ever applied.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(dll.SetUtf8(window.handle(), row.title.c_str(), 0), -5);
        EXPECT_EQ(Escaped(window.Title()), "kept");
    }
    EXPECT_EQ(dll.SetUtf8(nullptr, "\xC0\x80", 0), -5) << "the title is looked at before the window";
}

TEST_F(UnicodeTitles, AWindowThatRefusesTheTitleGivesFailed)
{
    UnicodeWindow here(L"kept", Procedure::RefusesTitles);
    WindowOnItsOwnThread there(L"kept", Procedure::RefusesTitles);
    // Both the same-thread and the other-thread path report the refusal as -6, and the title stays
    // "kept".
    for (HWND window : {here.handle(), there.handle()}) {
        EXPECT_EQ(dll.SetW(window, L"new", 0), -6);
        EXPECT_EQ(dll.SetUtf8(window, "new", 0), -6);
        EXPECT_EQ(Escaped(dll.ReadW(window)), "kept");
    }
}

// The platform's refusals, brought about by the DLL's own imports answering so.
DWORD Refusal;
// Fails the way SendMessageTimeoutW does, with Refusal as the last error.
LRESULT WINAPI RefusedSend(HWND, UINT, WPARAM, LPARAM, UINT, UINT, PDWORD_PTR)
{
    SetLastError(Refusal);
    return 0;
}
// Fails the way SetWindowTextW does, with Refusal as the last error.
BOOL WINAPI RefusedSet(HWND, LPCWSTR)
{
    SetLastError(Refusal);
    return FALSE;
}

TEST_F(UnicodeTitles, ThePlatformsRefusalsBecomeTheirCodes)
{
    UnicodeWindow here(L"kept");
    WindowOnItsOwnThread there(L"kept");
    const struct {
        const char *import;
        DWORD error;
        bool otherThread;
        int expected;
    } rows[] = {
        {"SendMessageTimeoutW", ERROR_ACCESS_DENIED, true, -4},
        {"SendMessageTimeoutW", ERROR_TIMEOUT, true, -2},
        {"SendMessageTimeoutW", ERROR_SUCCESS, true, -2},   // given up on a hung window without a code
        {"SendMessageTimeoutW", ERROR_INVALID_PARAMETER, true, -6},
        {"SetWindowTextW", ERROR_ACCESS_DENIED, false, -4},
        {"SetWindowTextW", ERROR_INVALID_PARAMETER, false, -6},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.import) + " error " + std::to_string(row.error));
        Refusal = row.error;
        const void *stand_in = row.otherThread ? reinterpret_cast<const void *>(RefusedSend)
                                               : reinterpret_cast<const void *>(RefusedSet);
        // Declared inside the loop, so each patch lasts only for its own row.
        IatPatch patch(dll.module, "user32.dll", row.import, stand_in);
        ASSERT_TRUE(patch.Applied());
        const HWND window = row.otherThread ? there.handle() : here.handle();
        EXPECT_EQ(dll.SetW(window, L"new", 0), row.expected);
        EXPECT_EQ(dll.SetUtf8(window, "new", 0), row.expected);
        if (row.otherThread) {
            wchar_t buffer[8] = L"unset";
            // Reads of the other thread's window go through the same send, give the same code and
            // empty the buffer.
            EXPECT_EQ(dll.GetW(window, buffer, 8, 0), row.expected);
            EXPECT_EQ(buffer[0], 0);
        }
    }
    EXPECT_EQ(Escaped(dll.ReadW(here.handle())), "kept");
    EXPECT_EQ(Escaped(dll.ReadW(there.handle())), "kept");
}

// Stand-ins for the platform that destroy the window and then fail, as the
// platform does when a window goes away in the middle of a call.
LRESULT WINAPI SendToVanishing(HWND window, UINT, WPARAM, LPARAM, UINT, UINT, PDWORD_PTR)
{
    // The send blocks until the owning thread has handled WM_CLOSE, so the window is already gone
    // when the failure is reported.
    SendMessageW(window, WM_CLOSE, 0, 0);   // its own thread destroys it
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
}
int WINAPI ReadVanishing(HWND window, LPWSTR buffer, int)
{
    DestroyWindow(window);
    buffer[0] = L'\0';
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
}
BOOL WINAPI SetVanishing(HWND window, LPCWSTR)
{
    DestroyWindow(window);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}

TEST_F(UnicodeTitles, AWindowDestroyedDuringTheCallGivesNoWindow)
{
    const struct {
        const char *import;
        const void *stand_in;
        bool otherThread, reads;
    } rows[] = {
        {"SendMessageTimeoutW", reinterpret_cast<const void *>(SendToVanishing), true, false},
        {"SendMessageTimeoutW", reinterpret_cast<const void *>(SendToVanishing), true, true},
        {"GetWindowTextW", reinterpret_cast<const void *>(ReadVanishing), false, true},
        {"SetWindowTextW", reinterpret_cast<const void *>(SetVanishing), false, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.import) + (row.reads ? ", read" : ", set"));
        UnicodeWindow here(L"doomed");
        WindowOnItsOwnThread there(L"doomed");
        const HWND window = row.otherThread ? there.handle() : here.handle();
        IatPatch patch(dll.module, "user32.dll", row.import, row.stand_in);
        ASSERT_TRUE(patch.Applied());
        wchar_t buffer[8] = L"unset";
        // Whichever import fails under a vanished window, both reads and sets give -1, and a read
        // leaves its buffer emptied.
        EXPECT_EQ(row.reads ? dll.GetW(window, buffer, 8, 0) : dll.SetW(window, L"new", 0), -1);
        EXPECT_FALSE(IsWindow(window));
        if (row.reads) {
            EXPECT_EQ(buffer[0], 0);
        }
    }
}

TEST_F(UnicodeTitles, AWindowOfAnotherThreadIsReadAndSetThroughItsQueue)
{
    WindowOnItsOwnThread there(Korean);
    EXPECT_EQ(Escaped(dll.ReadW(there.handle())), Escaped(Korean));
    EXPECT_EQ(Hex(dll.ReadUtf8(there.handle())), Hex(Utf8(Korean)));
    EXPECT_EQ(dll.GetW(there.handle(), nullptr, 0, 0), static_cast<int>(Korean.size()));
    // The titles include one of 5000 units and the empty one. The UTF-8 set prefixes "x" so it
    // always differs from the title SetW just set.
    for (const std::wstring &title : {L"new\x200B" + Emoji, LongTitle(), std::wstring()}) {
        SCOPED_TRACE(title.size());
        ASSERT_EQ(dll.SetW(there.handle(), title.c_str(), 0), 0);
        int status = 0;
        EXPECT_EQ(Escaped(dll.ReadW(there.handle(), &status)), Escaped(title));
        EXPECT_EQ(status, static_cast<int>(title.size()));
        ASSERT_EQ(dll.SetUtf8(there.handle(), Utf8(L"x" + title).c_str(), 0), 0);
        EXPECT_EQ(Hex(dll.ReadUtf8(there.handle(), &status)), Hex(Utf8(L"x" + title)));
    }
}

ULONGLONG Since(ULONGLONG start)
{
    return GetTickCount64() - start;
}

// The whole stall stays under the 5 s after which the platform may count the
// thread as hung and answer every later send at once.
TEST_F(UnicodeTitles, AStuckThreadOfThisProcessTimesOutAndWorksAgainOnceItWakes)
{
    WindowOnItsOwnThread there(L"before");
    // From here on every send to the window waits until Wake.
    there.Stall();
    wchar_t wide[16];
    char bytes[16];
    const struct {
        const char *what;
        unsigned int timeout;
        bool emptiesWide, emptiesBytes;
        int (*call)(UnicodeExports &, HWND, wchar_t *, char *, unsigned int);
    } rows[] = {
        {"read", 200, true, false,
         [](UnicodeExports &d, HWND w, wchar_t *b, char *, unsigned t) { return d.GetW(w, b, 16, t); }},
        {"length", 200, false, false,
         [](UnicodeExports &d, HWND w, wchar_t *, char *, unsigned t) { return d.GetW(w, nullptr, 0, t); }},
        {"read UTF-8", 200, false, true,
         [](UnicodeExports &d, HWND w, wchar_t *, char *b, unsigned t) { return d.GetUtf8(w, b, 16, t); }},
        {"set", 200, false, false,
         [](UnicodeExports &d, HWND w, wchar_t *, char *, unsigned t) { return d.SetW(w, L"late", t); }},
        {"set UTF-8", 200, false, false,
         [](UnicodeExports &d, HWND w, wchar_t *, char *, unsigned t) { return d.SetUtf8(w, "late", t); }},
        {"read, timeout 0", 0, true, false,
         [](UnicodeExports &d, HWND w, wchar_t *b, char *, unsigned t) { return d.GetW(w, b, 16, t); }},
        {"set, timeout 0", 0, false, false,
         [](UnicodeExports &d, HWND w, wchar_t *, char *, unsigned t) { return d.SetW(w, L"late", t); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        wmemset(wide, 0xAAAA, 16);
        memset(bytes, 0x55, 16);
        const ULONGLONG start = GetTickCount64();
        EXPECT_EQ(row.call(dll, there.handle(), wide, bytes, row.timeout), -2);
        const ULONGLONG took = Since(start);
        // Timeout 0 is expected to wait about a second, not forever. The whole stall adds up to 5
        // × 200 + 2 × 1000 + 200 = 3200 ms, under 5 s.
        const unsigned int meant = row.timeout ? row.timeout : 1000;
        // 50 ms of slack covers the tick counter's coarseness.
        EXPECT_GE(took + 50, meant) << "gave up before the timeout";
        EXPECT_LT(took, meant + 1500) << "waited past the timeout";
        // A read empties its buffer; the rest touch none.
        EXPECT_EQ(wide[0], row.emptiesWide ? 0 : 0xAAAA);
        EXPECT_EQ(bytes[0], row.emptiesBytes ? 0 : 0x55);
    }
    wchar_t late[16];
    wmemset(late, 0xAAAA, 16);
    // The message behind this timed-out read is still queued. Once woken, the thread handles it,
    // and the caller's buffer must not receive its text.
    EXPECT_EQ(dll.GetW(there.handle(), late, 16, 200), -2);
    EXPECT_EQ(late[0], 0);
    there.Wake();
    Sleep(200);
    EXPECT_EQ(late[0], 0) << "a read that gave up wrote into the caller's buffer";
    EXPECT_EQ(late[1], 0xAAAA) << "a read that gave up wrote into the caller's buffer";

    int status = -100;
    // Timeouts of 5000 ms give the woken thread time to work through the sends that queued up
    // while it was stalled.
    dll.ReadW(there.handle(), &status, 5000);
    EXPECT_GE(status, 0);
    EXPECT_EQ(dll.SetW(there.handle(), L"after", 5000), 0);
    EXPECT_EQ(Escaped(dll.ReadW(there.handle(), nullptr, 5000)), "after");
}

// Threads that each own a window set and read their own titles and read their
// neighbour's, all at once, for a while; every answer must be right.
constexpr int Threads = 4;
// windows[i] is filled by thread i before it counts itself in ready. rounds and failures are
// written only by their own thread and read by the test after every thread has ended.
struct Crowd {
    UnicodeExports *dll;
    HWND windows[Threads] = {};
    volatile LONG ready = 0, finished = 0, rounds[Threads] = {};
    std::string failures[Threads];
};
struct Member {
    Crowd *crowd;
    int index;
};

// PeekMessageW also serves neighbours' sent reads. A thread that stopped pumping would make those
// reads wait until their 5000 ms timeout.
void Pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

DWORD WINAPI CrowdMember(void *argument)
{
    const Member &member = *static_cast<Member *>(argument);
    Crowd &crowd = *member.crowd;
    // The neighbour wraps around: thread 3 reads thread 0's window.
    const int me = member.index, next = (me + 1) % Threads;
    const std::wstring mine = L"t" + std::to_wstring(me) + L"-";
    const std::wstring theirs = L"t" + std::to_wstring(next) + L"-";
    UnicodeWindow window(mine + L"0");
    crowd.windows[me] = window.handle();
    InterlockedIncrement(&crowd.ready);
    // Pumping while waiting keeps early threads answering, and no thread reads windows[next]
    // before it has been filled.
    while (crowd.ready < Threads)
        Pump();
    const ULONGLONG end = GetTickCount64() + 2000;
    for (int round = 1; GetTickCount64() < end; ++round) {
        const std::wstring title = mine + std::to_wstring(round) + L" " + Korean + Emoji;
        int status = 0;
        // Odd rounds go through UTF-8, even ones through UTF-16.
        const bool utf8 = round % 2;
        const int set = utf8 ? crowd.dll->SetUtf8(window.handle(), Utf8(title).c_str(), 5000)
                             : crowd.dll->SetW(window.handle(), title.c_str(), 5000);
        const std::wstring read = utf8 ? FromUtf8(crowd.dll->ReadUtf8(window.handle(), &status, 5000))
                                       : crowd.dll->ReadW(window.handle(), &status, 5000);
        int theirStatus = 0;
        const std::wstring other = crowd.dll->ReadW(crowd.windows[next], &theirStatus, 5000);
        // The neighbour's title changes all the time, so only its "tN-" prefix is checked. A later
        // failure overwrites an earlier one.
        if (set != 0 || read != title || status < 0 || theirStatus < 0 || other.compare(0, theirs.size(), theirs))
            crowd.failures[me] = "round " + std::to_string(round) + ": set " + std::to_string(set) + ", read " +
                                 Escaped(read) + ", neighbour " + Escaped(other) + " (" +
                                 std::to_string(theirStatus) + ")";
        crowd.rounds[me] = round;
        Pump();
    }
    // Keep serving the neighbours' reads until every thread is done.
    InterlockedIncrement(&crowd.finished);
    while (crowd.finished < Threads)
        Pump();
    return 0;
}

TEST_F(UnicodeTitles, ThreadsReadAndWriteTheirWindowsAtOnce)
{
    Crowd crowd;
    crowd.dll = &dll;
    Member members[Threads];
    HANDLE threads[Threads];
    for (int i = 0; i < Threads; ++i) {
        members[i] = {&crowd, i};
        threads[i] = CreateThread(nullptr, 0, CrowdMember, &members[i], 0, nullptr);
    }
    // Each thread runs about 2 s of rounds, so 30 s is a generous limit. More than 10 rounds per
    // thread shows the calls were not stalling one another.
    EXPECT_EQ(WaitForMultipleObjects(Threads, threads, TRUE, 30000), WAIT_OBJECT_0);
    for (int i = 0; i < Threads; ++i) {
        CloseHandle(threads[i]);
        EXPECT_GT(crowd.rounds[i], 10) << "thread " << i;
        EXPECT_EQ(crowd.failures[i], "") << "thread " << i;
    }
}

}   // namespace
