// MOD_SetWindowText on real windows: which window a handle text names, titles
// set byte for byte, the argument boxes, and no memory kept behind.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "runtime/memory_probes.h"
#include "support/box_watcher.h"
#include "support/iat_patch.h"
#include "support/test_window.h"
#include "support/heap_census.h"

namespace {

const std::string Caption = "\xB4\xED\xCE\xF3";   // "错误"
const std::string HandleBox = "\xB4\xB0\xBF\xDA\xBE\xE4\xB1\xFA\xB2\xBB\xC4\xDC\xCE\xAA\xBF\xD5";
const std::string TitleBox = "\xB4\xB0\xBF\xDA\xB1\xEA\xCC\xE2\xB2\xBB\xC4\xDC\xCE\xAA\xBF\xD5";

// The decimal digits written as full-width characters (A3 B0 to A3 B9).
std::string FullWidth(const std::string &digits)
{
    std::string out;
    for (char c : digits) {
        out += '\xA3';
        out += static_cast<char>(0xB0 + (c - '0'));
    }
    return out;
}

// What the DLL handed to MessageBoxA.
struct BoxCall {
    HWND owner;
    std::string text, caption;
    UINT style;
};
std::vector<BoxCall> BoxCalls;
void *RealMessageBox;

int WINAPI RecordMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style)
{
    BoxCalls.push_back({owner, text ? text : "(null)", caption ? caption : "(null)", style});
    return reinterpret_cast<decltype(&MessageBoxA)>(RealMessageBox)(owner, text, caption, style);
}

// Answers every box with OK at once, without showing it.
int WINAPI AnswerOk(HWND owner, LPCSTR text, LPCSTR caption, UINT style)
{
    BoxCalls.push_back({owner, text ? text : "(null)", caption ? caption : "(null)", style});
    return IDOK;
}

class TitleWrite : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(dll.module, nullptr);
        ASSERT_NE(window.handle(), nullptr);
        BoxCalls.clear();
    }
    void TearDown() override { EXPECT_EQ(boxes.Boxes().size(), expectedBoxes) << "boxes nobody expected"; }

    QuillmarDll dll;
    TestWindow window{"before"};
    BoxWatcher boxes;            // closes every box the test causes
    size_t expectedBoxes = 0;
};

TEST_F(TitleWrite, EveryFormOfTheHandleNumberAddressesTheWindow)
{
    const std::string d = window.HandleText();
    const struct Row {
        const char *form;
        std::string handle;
    } rows[] = {
        {"decimal", d},
        {"full-width digits", FullWidth(d)},
        {"number then letters", d + "abc"},
        {"number then a space and more digits", d + " 99"},
        {"number then a full-width solidus", d + "\xA3\xAF" "12"},
        {"number then a full-width reverse solidus", FullWidth(d) + "\xA3\xDC" "7"},
        {"leading spaces", "  " + d},
        {"leading tab", "\t" + d},
        {"leading full-width space", "\xA1\xA1" + FullWidth(d)},
        {"plus sign", "+" + d},
        {"full-width plus sign", "\xA3\xAB" + FullWidth(d)},
        {"leading zeros", "000" + d},
        // What a 64-bit host prints for the handle: its low 32 bits as a signed
        // or as an unsigned number (the same digits for a handle below 2^31).
        {"(int)(INT_PTR)hwnd", std::to_string(static_cast<int>(reinterpret_cast<INT_PTR>(window.handle())))},
        {"unsigned low 32 bits", std::to_string(static_cast<uint32_t>(reinterpret_cast<UINT_PTR>(window.handle())))},
    };
    ASSERT_LT(reinterpret_cast<UINT_PTR>(window.handle()), 0x80000000u) << "a window handle at or above 2^31";
    for (const Row &row : rows) {
        SCOPED_TRACE(row.form);
        ASSERT_TRUE(SetWindowTextA(window.handle(), "before"));
        const std::string title = std::string("set from ") + row.form;
        EXPECT_NE(dll.SetWindowText(row.handle.c_str(), title.c_str()), 0);
        EXPECT_EQ(window.Title(), title);
    }
}

TEST_F(TitleWrite, TitleIsSetByteForByteUntrimmed)
{
    std::string longTitle;
    for (int i = 0; i < 1500; ++i)
        longTitle += i % 3 ? "\xB2\xE2" : "a";
    const std::string rows[] = {
        " ",
        "\xA1\xA1",
        "\t",
        "\xB2\xE2\xCA\xD4\xB1\xEA\xCC\xE2",                    // "测试标题"
        "  \xA1\xA1" "padded \xB0\xA1\xA1\xA2 \xA1\xA1  ",
        "\xB4\xB0\xBF\xDA 0x10 / \\ \xA3\xAF",
        longTitle,
    };
    const std::string handle = window.HandleText();
    for (const std::string &title : rows) {
        SCOPED_TRACE(title.size() > 40 ? "long title" : Hex(title));
        ASSERT_TRUE(SetWindowTextA(window.handle(), "before"));
        EXPECT_NE(dll.SetWindowText(handle.c_str(), title.c_str()), 0);
        EXPECT_EQ(Hex(window.Title()), Hex(title));
    }
}

std::string Word(unsigned long long value)
{
    char text[24];
    snprintf(text, sizeof text, "%#llx", value);
    return text;
}

// The handle SetWindowTextA receives, recorded on the way through.
HWND HandedWindow;

BOOL WINAPI RecordingSetWindowText(HWND window, LPCSTR title)
{
    HandedWindow = window;
    return SetWindowTextA(window, title);
}

// The handle text is read as a signed 32-bit number; on x64 that number is
// sign-extended to the pointer-sized handle, as the platform itself widens
// 32-bit handles. On i386 the two forms are the same 32 bits.
TEST_F(TitleWrite, HandleNumberReachesThePlatformAsASignExtended32BitValue)
{
    IatPatch patch(dll.module, "user32.dll", "SetWindowTextA", reinterpret_cast<void *>(RecordingSetWindowText));
    ASSERT_TRUE(patch.Applied());
    const UINT_PTR own = reinterpret_cast<UINT_PTR>(window.handle());
    const struct Row {
        std::string text;
        unsigned long long onI386, onX64;   // the handle handed on
    } rows[] = {
        {window.HandleText(), own, own},
        {"-1", 0xFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull},
        {"-65520", 0xFFFF0010ull, 0xFFFFFFFFFFFF0010ull},
        {"2147483647", 0x7FFFFFFFull, 0x7FFFFFFFull},
        {"-2147483648", 0x80000000ull, 0xFFFFFFFF80000000ull},
        {"4294967295", 0xFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull},   // the low 32 bits of a longer number
        {"\xA3\xAD\xA3\xB1", 0xFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull},            // full-width minus and one
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(Hex(row.text));
        HandedWindow = reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x5A5A));
        dll.SetWindowText(row.text.c_str(), "set");
        const unsigned long long expected = sizeof(HWND) == 8 ? row.onX64 : row.onI386;
        EXPECT_EQ(Word(reinterpret_cast<UINT_PTR>(HandedWindow)), Word(expected));
    }
    EXPECT_EQ(window.Title(), "set");
}

TEST_F(TitleWrite, HandleTextNamingNoWindowReturnsZeroQuietly)
{
    std::string gone;
    {
        TestWindow closed("closed");
        gone = closed.HandleText();
    }
    const std::string rows[] = {"abc", "0x10", "   ", "\xA1\xA1\xA1\xA1", "0", "\xA3\xAF" "5", gone};
    for (const std::string &handle : rows) {
        SCOPED_TRACE(Hex(handle));
        EXPECT_EQ(dll.SetWindowText(handle.c_str(), "changed"), 0);
        EXPECT_EQ(window.Title(), "before");
    }
}

TEST_F(TitleWrite, EmptyArgumentShowsOneErrorBoxAndChangesNothing)
{
    IatPatch patch(dll.module, "user32.dll", "MessageBoxA", reinterpret_cast<void *>(RecordMessageBox));
    ASSERT_TRUE(patch.Applied());
    RealMessageBox = patch.Original();
    const std::string handle = window.HandleText();
    enum Arg { Null, Empty, Given };
    const struct Row {
        Arg handle, title;
        const std::string &box;
    } rows[] = {
        {Null, Given, HandleBox}, {Empty, Given, HandleBox}, {Null, Null, HandleBox},
        {Empty, Null, HandleBox}, {Given, Null, TitleBox},  {Given, Empty, TitleBox},
    };
    auto argument = [](Arg arg, const char *given) { return arg == Null ? nullptr : arg == Empty ? "" : given; };
    const char *names[] = {"null", "empty", "given"};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string("handle ") + names[row.handle] + ", title " + names[row.title]);
        BoxCalls.clear();
        const size_t earlier = boxes.Boxes().size();
        EXPECT_EQ(dll.SetWindowText(argument(row.handle, handle.c_str()), argument(row.title, "changed")), 0);
        const std::vector<BoxRecord> all = boxes.Boxes();
        const std::vector<BoxRecord> shown(all.begin() + earlier, all.end());
        expectedBoxes += 1;
        ASSERT_EQ(BoxCalls.size(), 1u);
        EXPECT_EQ(BoxCalls[0].owner, nullptr);
        EXPECT_EQ(BoxCalls[0].style, static_cast<UINT>(MB_OK | MB_ICONERROR));
        EXPECT_EQ(Hex(BoxCalls[0].caption), Hex(Caption));
        EXPECT_EQ(Hex(BoxCalls[0].text), Hex(row.box));
        // The box the user saw, closed by the watcher before the call returned.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(Hex(shown[0].caption), Hex(Caption));
        EXPECT_EQ(Hex(shown[0].text), Hex(row.box));
        EXPECT_TRUE(shown[0].onlyOkButton);
        EXPECT_FALSE(shown[0].hasOwner);
        EXPECT_EQ(window.Title(), "before");
    }
    // The process goes on, and so does the library.
    BoxCalls.clear();
    EXPECT_NE(dll.SetWindowText(handle.c_str(), "after"), 0);
    EXPECT_EQ(window.Title(), "after");
    EXPECT_TRUE(BoxCalls.empty());
}

// What AnswerWith answers; MessageBoxA gives 0 when it cannot show its box.
int BoxAnswer;

int WINAPI AnswerWith(HWND owner, LPCSTR text, LPCSTR caption, UINT style)
{
    BoxCalls.push_back({owner, text ? text : "(null)", caption ? caption : "(null)", style});
    return BoxAnswer;
}

// An empty argument gives the box's answer minus one: 0 for its OK, and -1 when
// the box could not be shown at all.
TEST_F(TitleWrite, EmptyArgumentReturnsTheBoxsAnswerMinusOne)
{
    IatPatch patch(dll.module, "user32.dll", "MessageBoxA", reinterpret_cast<void *>(AnswerWith));
    ASSERT_TRUE(patch.Applied());
    const std::string handle = window.HandleText();
    const struct Row {
        const char *what;
        const char *handle, *title;
        int answer, result;
        const std::string &box;
    } rows[] = {
        {"empty handle, box not shown", "", "changed", 0, -1, HandleBox},
        {"empty title, box not shown", handle.c_str(), "", 0, -1, TitleBox},
        {"empty handle, OK", "", "changed", IDOK, 0, HandleBox},
        {"empty title, OK", handle.c_str(), "", IDOK, 0, TitleBox},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        BoxCalls.clear();
        BoxAnswer = row.answer;
        EXPECT_EQ(dll.SetWindowText(row.handle, row.title), row.result);
        ASSERT_EQ(BoxCalls.size(), 1u);
        EXPECT_EQ(Hex(BoxCalls[0].text), Hex(row.box));
        EXPECT_EQ(window.Title(), "before");
    }
}

// Both arguments end against a no-access page and sit in read-only memory: the
// call reads no byte beyond their terminators and writes none of them.
TEST_F(TitleWrite, ArgumentsAreOnlyReadUpToTheirTerminators)
{
    FencedPage handlePage, titlePage;
    const char *handle = handlePage.TextAtEnd(FullWidth(window.HandleText()));
    EXPECT_NE(dll.SetWindowText(handle, titlePage.TextAtEnd("\xB2\xE2\xCA\xD4")), 0);
    EXPECT_EQ(window.Title(), "\xB2\xE2\xCA\xD4");

    IatPatch patch(dll.module, "user32.dll", "MessageBoxA", reinterpret_cast<void *>(AnswerOk));
    ASSERT_TRUE(patch.Applied());
    EXPECT_EQ(dll.SetWindowText(handle, titlePage.TextAtEnd("")), 0);
    EXPECT_EQ(dll.SetWindowText(handlePage.TextAtEnd(""), titlePage.TextAtStart("x")), 0);
    ASSERT_EQ(BoxCalls.size(), 2u);
    EXPECT_EQ(BoxCalls[0].text, TitleBox);
    EXPECT_EQ(BoxCalls[1].text, HandleBox);
    EXPECT_EQ(window.Title(), "\xB2\xE2\xCA\xD4");
}

// No watcher thread here: it would allocate while the heap is counted.
TEST(TitleWriteMemory, ThousandsOfCallsOnBothRoadsKeepNothing)
{
    QuillmarDll dll;
    ASSERT_NE(dll.module, nullptr);
    TestWindow window("steady");
    IatPatch patch(dll.module, "user32.dll", "MessageBoxA", reinterpret_cast<void *>(AnswerOk));
    ASSERT_TRUE(patch.Applied());
    const std::string handle = window.HandleText();
    // Full-width digits and solidi send the handle text through every scratch copy.
    const std::string wide = "\xA1\xA1" + FullWidth(handle) + "\xA3\xAF\xA3\xDC" "1";
    auto round = [&] {
        int set = 0;
        set += dll.SetWindowText(handle.c_str(), "steady") != 0;
        set += dll.SetWindowText(wide.c_str(), "steady") != 0;
        set += dll.SetWindowText("abc", "steady") != 0;
        set += dll.SetWindowText(nullptr, "steady") != 0;
        set += dll.SetWindowText("", nullptr) != 0;
        set += dll.SetWindowText(handle.c_str(), "") != 0;
        return set;
    };
    for (int i = 0; i < 500; ++i)
        round();
    BoxCalls.clear();
    BoxCalls.reserve(10000);   // the record of boxes must not grow while the heap is counted

    const size_t before = BusyBytes();
    int set = 0;
    for (int i = 0; i < 3000; ++i)
        set += round();
    const size_t after = BusyBytes();

    EXPECT_EQ(set, 2 * 3000);
    EXPECT_EQ(BoxCalls.size(), 3u * 3000);
    EXPECT_LE(after, before) << "busy bytes grew from " << before << " to " << after;
    EXPECT_EQ(window.Title(), "steady");
}

}  // namespace
