// Bad input through the real DLL: null and empty arguments, a title of 1 MiB,
// handle texts that atoi reads oddly, invalid code page 936 sequences, and windows
// that are gone or belong to another thread. Each has its stated result; nothing
// is read past a terminator (texts end at a page that cannot be read) and nothing
// is written where it should not be.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "support/box_watcher.h"
#include "support/iat_patch.h"
#include "support/test_window.h"
#include "robustness/threads.h"

namespace {

const std::string ErrorCaption = "\xB4\xED\xCE\xF3";
const std::string EmptyHandleBox = "\xB4\xB0\xBF\xDA\xBE\xE4\xB1\xFA\xB2\xBB\xC4\xDC\xCE\xAA\xBF\xD5";
const std::string EmptyTitleBox = "\xB4\xB0\xBF\xDA\xB1\xEA\xCC\xE2\xB2\xBB\xC4\xDC\xCE\xAA\xBF\xD5";

// A text whose terminator is the last readable byte: the page after it cannot be
// read, so a scan past the terminator faults instead of passing unseen.
class TextAtPageEnd {
public:
    explicit TextAtPageEnd(const std::string &bytes)
    {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        const size_t page = info.dwPageSize;
        const size_t pages = (bytes.size() + 1 + page - 1) / page;
        base_ = static_cast<char *>(VirtualAlloc(nullptr, (pages + 1) * page, MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        VirtualProtect(base_ + pages * page, page, PAGE_NOACCESS, &old);
        text_ = base_ + pages * page - bytes.size() - 1;
        memcpy(text_, bytes.c_str(), bytes.size() + 1);
        original_ = bytes;
    }
    ~TextAtPageEnd() { VirtualFree(base_, 0, MEM_RELEASE); }
    TextAtPageEnd(const TextAtPageEnd &) = delete;
    TextAtPageEnd &operator=(const TextAtPageEnd &) = delete;

    const char *get() const { return text_; }
    bool Unchanged() const { return memcmp(text_, original_.c_str(), original_.size() + 1) == 0; }

private:
    char *base_ = nullptr;
    char *text_ = nullptr;
    std::string original_;
};

std::string Printable(const std::string &bytes)
{
    return "\"" + Hex(bytes) + "\" (hex)";
}

// Full-width digits (A3 B0 .. A3 B9) for the decimal text; every other digit when `mixed`.
std::string FullWidth(const std::string &digits, bool mixed = false)
{
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (mixed && i % 2 == 1) {
            out += digits[i];
        } else {
            out += '\xA3';
            out += static_cast<char>(0xB0 + digits[i] - '0');
        }
    }
    return out;
}

// Trimmed as the DLL promises: no 0x20 or A1 A1 at either end, characters walked whole.
std::string Trimmed(const std::string &text)
{
    std::vector<std::pair<size_t, size_t>> pieces;   // start, length of non-space characters
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = text[i];
        size_t length = c >= 0x80 && i + 1 < text.size() ? 2 : 1;
        const bool space = c == 0x20 || (c == 0xA1 && length == 2 && static_cast<unsigned char>(text[i + 1]) == 0xA1);
        if (!space)
            pieces.push_back({i, length});
        i += length;
    }
    if (pieces.empty())
        return "";
    return text.substr(pieces.front().first, pieces.back().first + pieces.back().second - pieces.front().first);
}

std::string DirectTitle(HWND window, int room)
{
    std::string title(room, '\0');
    title.resize(GetWindowTextA(window, &title[0], room));
    return title;
}

class BadInput : public testing::Test {
protected:
    QuillmarDll dll;
    BoxWatcher boxes;
};

struct ArgumentRow {
    const char *name;
    bool handle;            // pass the window's handle text (else: the row's own handle text)
    const char *handleText;
    const char *title;
    const std::string *box; // the one box expected, or none
};

TEST_F(BadInput, NullAndEmptyArgumentsShowOneBoxAndLeaveTheWindowAlone)
{
    const ArgumentRow rows[] = {
        {"both null", false, nullptr, nullptr, &EmptyHandleBox},
        {"both empty", false, "", "", &EmptyHandleBox},
        {"null handle, title", false, nullptr, "t", &EmptyHandleBox},
        {"empty handle, title", false, "", "t", &EmptyHandleBox},
        {"handle, null title", true, nullptr, nullptr, &EmptyTitleBox},
        {"handle, empty title", true, nullptr, "", &EmptyTitleBox},
    };
    TestWindow window("sentinel");
    size_t seen = 0;
    for (const ArgumentRow &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string handle = window.HandleText();
        EXPECT_EQ(dll.SetWindowText(row.handle ? handle.c_str() : row.handleText, row.title), 0);
        ASSERT_TRUE(boxes.WaitFor(++seen));
        const BoxRecord box = boxes.Boxes().back();
        EXPECT_EQ(box.caption, ErrorCaption);
        EXPECT_EQ(box.text, *row.box);
        EXPECT_EQ(window.Title(), "sentinel");
    }
    SetLastError(0xdeadbeef);
    EXPECT_EQ(dll.GetWindowText(nullptr), nullptr);
    Sleep(100);   // a box would have been seen by now
    EXPECT_EQ(boxes.Boxes().size(), seen);
}

TEST_F(BadInput, MebibyteTitleIsSetWholeAndReadBackAsItsFirst254Bytes)
{
    std::string title;
    while (title.size() < (1u << 20))
        title += "ab \xB0\xA1" "cde";   // 啊 among ASCII, eight bytes a round
    title.resize(1u << 20);
    const TextAtPageEnd argument(title);
    TestWindow window("sentinel");

    EXPECT_NE(dll.SetWindowText(window.HandleText().c_str(), argument.get()), 0);
    EXPECT_TRUE(argument.Unchanged());
    EXPECT_TRUE(DirectTitle(window.handle(), (1 << 20) + 16) == title) << "the window's title differs";

    const char *read = dll.GetWindowText(window.handle());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::string(read), title.substr(0, 254));
    EXPECT_TRUE(boxes.Boxes().empty());
}

struct HandleRow {
    const char *name;
    std::string text;
    bool namesWindow;   // the text reads as the window's handle
};

TEST_F(BadInput, HandleTextsAddressWhatAtoiReadsAfterNarrowing)
{
    TestWindow window("before");
    const std::string w = window.HandleText();
    const unsigned long long value = reinterpret_cast<UINT_PTR>(window.handle());
    const HandleRow rows[] = {
        {"plain", w, true},
        {"eleven digits with leading zeros", "00000000000" + w, true},
        // msvcrt's atoi keeps the low 32 bits of a longer number
        {"one more than 2^32 times over", std::to_string(value + (1ull << 32)), true},
        {"twenty nines", "99999999999999999999", false},
        {"plus sign", "+" + w, true},
        {"minus sign", "-" + w, false},
        {"two signs", "+-" + w, false},
        {"C white space before", " \t\n\v\f\r" + w, true},
        {"control character before", "\x01" + w, false},
        {"control characters after", w + "\x01\x1F\x7F", true},
        {"full-width digits", FullWidth(w), true},
        {"half- and full-width digits mixed", FullWidth(w, true), true},
        {"full-width space and plus", "\xA1\xA1\xA3\xAB" + FullWidth(w), true},
        {"full-width minus", "\xA3\xAD" + FullWidth(w), false},
        {"full-width solidus ends the number", w + "\xA3\xAF" "99", true},
        {"full-width reverse solidus ends the number", w + "\xA3\xDC" "99", true},
        {"solidus ends the number", w + "/99", true},
        {"lone lead byte after the number", w + "\x81", true},
        {"lone lead byte after full-width digits", FullWidth(w) + "\x81", true},
        {"lead byte taking the first digit as its trail", "\x81" + w, false},
        {"lone lead byte only", "\x81", false},
        {"A1 before the terminator", "\xA1", false},
        {"spaces only", "   ", false},
        {"full-width spaces only", "\xA1\xA1\xA1\xA1", false},
        {"hexadecimal", "0x" + w, false},
    };
    for (const HandleRow &row : rows) {
        SCOPED_TRACE(std::string(row.name) + ": " + Printable(row.text));
        ASSERT_TRUE(SetWindowTextA(window.handle(), "before"));
        const TextAtPageEnd handle(row.text);
        const TextAtPageEnd title("after");
        const int result = dll.SetWindowText(handle.get(), title.get());
        EXPECT_EQ(result != 0, row.namesWindow);
        EXPECT_EQ(window.Title(), row.namesWindow ? "after" : "before");
        EXPECT_TRUE(handle.Unchanged());
        EXPECT_TRUE(title.Unchanged());
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// What the DLL hands to SetWindowTextA, recorded on the way through.
std::string HandedTitle;
const char *HandedPointer;

BOOL WINAPI RecordingSetWindowText(HWND window, LPCSTR title)
{
    HandedTitle = title;
    HandedPointer = title;
    return SetWindowTextA(window, title);
}

// True when the last character is a lead byte standing before the terminator.
bool EndsInLoneLeadByte(const std::string &text)
{
    size_t i = 0;
    size_t last = 0;
    while (i < text.size()) {
        last = i;
        i += static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1;
    }
    return !text.empty() && i > text.size() && static_cast<unsigned char>(text[last]) >= 0x80;
}

TEST_F(BadInput, InvalidSequencesInTitlesReachThePlatformAsTheyAre)
{
    // What the platform makes of the bytes is its own affair: the DLL hands them
    // over unchanged, so its window ends up like one set directly. Wine 8 takes
    // the terminator after a lone lead byte for its trail byte and stores
    // whatever follows in its own conversion buffer, so for those titles only
    // the handing over and a safe read-back are asserted.
    const std::string titles[] = {
        "abc\x81",          // a lead byte before the terminator
        "\xA1",             // A1 followed by NUL
        "\x80",             // not a lead byte of code page 936
        "\xFF\xFF",
        "\x81\x20\x81",     // a space as a trail byte, then a lone lead byte
        "\x01\x02\t\r\n",   // control characters
        "\xB0\xA1\xA1",     // 啊 and half a full-width space
        "\xA1\xA1\x81\x40", // a full-width space before a valid pair
    };
    IatPatch recording(dll.module, "user32.dll", "SetWindowTextA", reinterpret_cast<void *>(RecordingSetWindowText));
    ASSERT_TRUE(recording.Applied());
    TestWindow window("sentinel");
    TestWindow reference("sentinel");
    for (const std::string &title : titles) {
        SCOPED_TRACE(Printable(title));
        const TextAtPageEnd argument(title);
        HandedPointer = nullptr;
        EXPECT_NE(dll.SetWindowText(window.HandleText().c_str(), argument.get()), 0);
        EXPECT_TRUE(argument.Unchanged());
        EXPECT_EQ(Hex(HandedTitle), Hex(title));
        EXPECT_NE(HandedPointer, argument.get()) << "the DLL hands on its own copy";
        if (!EndsInLoneLeadByte(title)) {
            ASSERT_TRUE(SetWindowTextA(reference.handle(), title.c_str()));
            EXPECT_EQ(Hex(window.Title()), Hex(reference.Title()));
        }
        const char *read = dll.GetWindowText(window.handle());
        EXPECT_EQ(Hex(read ? read : ""), Hex(Trimmed(DirectTitle(window.handle(), 255))));
        EXPECT_TRUE(read == nullptr || *read != '\0') << "an empty text is returned as null";
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(BadInput, TitlesThePlatformCutsOrCannotConvertAreReadSafely)
{
    const std::wstring titles[] = {
        std::wstring(253, L'a') + L"\x554A" L"tail",   // the cut falls inside 啊
        std::wstring(252, L' ') + L"\x554A\x3000",      // 啊 at the cut behind 252 spaces
        L"\x0E01 Thai \x0E02",                          // characters code page 936 lacks
        L"\x3000\x3000" L"x\x3000",                     // full-width spaces around
    };
    TestWindow window;
    for (const std::wstring &title : titles) {
        ASSERT_TRUE(SetWindowTextW(window.handle(), title.c_str()));
        const std::string direct = DirectTitle(window.handle(), 255);
        SCOPED_TRACE(Printable(direct));
        const char *read = dll.GetWindowText(window.handle());
        EXPECT_EQ(Hex(read ? read : ""), Hex(Trimmed(direct)));
        EXPECT_LE(read ? strlen(read) : 0, 254u);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(BadInput, DestroyedWindowReadsAsNullAndIsNotSet)
{
    HWND gone;
    std::string goneText;
    {
        TestWindow window("was here");
        gone = window.handle();
        goneText = window.HandleText();
    }
    ASSERT_FALSE(IsWindow(gone));
    EXPECT_EQ(dll.GetWindowText(gone), nullptr);
    EXPECT_EQ(dll.SetWindowText(goneText.c_str(), "new"), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(BadInput, WindowOfAnotherThreadIsReadAndSet)
{
    WindowOnAnotherThread other("\xA1\xA1 \xC6\xF4\xB6\xAF \xA1\xA1");   // 启动 between spaces
    ASSERT_NE(GetWindowThreadProcessId(other.handle(), nullptr), GetCurrentThreadId());
    const char *read = dll.GetWindowText(other.handle());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::string(read), "\xC6\xF4\xB6\xAF");
    EXPECT_NE(dll.SetWindowText(other.HandleText().c_str(), "\xCD\xEA\xB3\xC9"), 0);   // 完成
    read = dll.GetWindowText(other.handle());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::string(read), "\xCD\xEA\xB3\xC9");
    EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
