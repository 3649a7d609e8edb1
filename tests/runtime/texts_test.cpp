// The text operations on code page 936 strings: taking in, comparing, blank
// texts, trimming, narrowing full-width forms and reading integers.
#include <gtest/gtest.h>
#include <limits.h>
#include <algorithm>
#include <random>
#include <string>
#include <vector>
#include "runtime/detach.h"
#include "runtime/heap.h"
#include "runtime/texts.h"
#include "runtime/memory_probes.h"
#include "support/box_watcher.h"

namespace {

// A null result, told apart from any text in a table.
const char *const NoText = nullptr;

// Renders bytes as quoted upper-case hex, so a trace of a code page 936 row stays readable and a
// null pointer shows as null, never as an empty text.
std::string Show(const char *text)
{
    return text ? "\"" + Hex(text) + "\"" : "null";
}

class Texts : public testing::Test {
protected:
    // Each test gets a fresh fixture, so ModuleHandle and ProcessHeap are set before the first
    // routine runs in every test body.
    Texts()
    {
        // The routines are linked into this program: its image holds EmptyText.
        ModuleHandle = GetModuleHandleA(nullptr);
        ProcessHeap = GetProcessHeap();
    }

    // Hands out inputs placed against a fence. A routine that reads past a terminator, reads
    // before a start, or writes to its input faults instead of passing by chance.
    FencedPage page;
};

TEST_F(Texts, CopyInTextOfNullIsEmptyTextAndAllocatesNothing)
{
    HeapCallLog log;
    // Checked first, so the zero count below means that nothing was allocated rather than that the
    // log never hooked the heap.
    ASSERT_TRUE(log.Applied());
    Text copy = CopyInText(nullptr);
    // Logging stops before the expectations, so only calls made by the routine are counted.
    log.Stop();
    EXPECT_EQ(copy, EmptyText);
    EXPECT_EQ(log.Count(), 0u);
    ReleaseBlock(copy);   // passes over EmptyText
    // The terminator is intact after the release, so EmptyText was neither freed nor overwritten.
    EXPECT_EQ(EmptyText[0], '\0');
}

TEST_F(Texts, CopyInTextCopiesEveryByteIntoANewZeroedBlock)
{
    const char *rows[] = {"", " ", "abc", "\xB4\xB0\xBF\xDA" " x", "\xA1\xA1\xA1"};
    for (const char *row : rows) {
        SCOPED_TRACE(Show(row));
        // Against the end of the page, a read of even one byte past the terminator faults, so the
        // copy reads exactly strlen + 1 bytes.
        const char *source = page.TextAtEnd(row);
        HeapCallLog log;
        Text copy = CopyInText(source);
        log.Stop();
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log[0].kind, HeapCallLog::Alloc);
        EXPECT_EQ(log[0].flags, static_cast<DWORD>(HEAP_ZERO_MEMORY));
        // For example, "abc" gives a block of 4 bytes, and even "" gets a fresh 1-byte block,
        // unlike null, which gives EmptyText.
        EXPECT_EQ(log[0].size, strlen(row) + 1);
        EXPECT_EQ(copy, log[0].result);
        EXPECT_NE(copy, EmptyText);
        EXPECT_STREQ(copy, row);
        ReleaseBlock(copy);
    }
}

// Results are exactly -1, 0 or 1. Bytes compare unsigned, so 80 sorts above 'z' (7A). Null
// compares as the empty text, so null against " " is -1.
TEST_F(Texts, CompareTextsOrdersUnsignedBytesAndTakesNullForEmpty)
{
    struct Row {
        const char *a, *b;
        int expected;
    } rows[] = {
        {nullptr, nullptr, 0},       {nullptr, EmptyText, 0},   {EmptyText, nullptr, 0},
        {nullptr, "", 0},            {nullptr, "a", -1},        {"a", nullptr, 1},
        {nullptr, " ", -1},          {"\xA1\xA1", nullptr, 1},  {"", "", 0},
        {"abc", "abc", 0},           {"abc", "abd", -1},        {"abd", "abc", 1},
        {"ab", "abc", -1},           {"abc", "ab", 1},          {"\x80", "z", 1},
        {"z", "\x80", -1},           {"\xB0\xA1", "\xB0\xA2", -1}, {"a\xFF", "a\x01", 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(Show(row.a) + " vs " + Show(row.b));
        EXPECT_EQ(CompareTexts(row.a, row.b), row.expected);
    }
}

// Only the first byte decides: a tab, a lone A1 or a full-width space is not empty.
TEST_F(Texts, IsEmptyTextOnlyForNullAndATerminatorFirst)
{
    struct Row {
        const char *text;
        bool empty;
    } rows[] = {
        {nullptr, true}, {EmptyText, true}, {"", true},         {" ", false},
        {"\t", false},   {"\xA1\xA1", false}, {"\xA1", false}, {"0", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(Show(row.text));
        EXPECT_EQ(IsEmptyText(row.text), row.empty);
    }
}

TEST_F(Texts, MakeBlankTextGivesNSpacesInABlockOfNPlusOne)
{
    // Every n below 1, down to INT_MIN, gives null with no heap call. For example, 255 gives 255
    // spaces in a 256-byte block that is not zeroed, unlike CopyInText's.
    for (int32_t n : {INT_MIN, -5, 0, 1, 2, 255}) {
        SCOPED_TRACE(n);
        HeapCallLog log;
        Text blank = MakeBlankText(n);
        log.Stop();
        if (n < 1) {
            EXPECT_EQ(blank, nullptr);
            EXPECT_EQ(log.Count(), 0u);
            continue;
        }
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log[0].kind, HeapCallLog::Alloc);
        EXPECT_EQ(log[0].flags, 0u);
        EXPECT_EQ(log[0].size, static_cast<SIZE_T>(n) + 1);
        EXPECT_EQ(blank, std::string(n, ' '));
        ReleaseBlock(blank);
    }
}

TEST_F(Texts, MakeTextFromBytesReadsExactlyNBytes)
{
    struct Row {
        const char *bytes;
        int32_t n;
        const char *expected;
    } rows[] = {
        {"abc", 0, NoText}, {"abc", -1, NoText}, {"abc", 3, "abc"},
        {"abc", 2, "ab"},   {"\xB0", 1, "\xB0"}, {"\xB0\xA1\xA1\xA1", 4, "\xB0\xA1\xA1\xA1"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(Show(row.bytes) + " n=" + std::to_string(row.n));
        // No terminator after the n bytes: the fence stops any read beyond them.
        const std::string bytes(row.bytes, row.n > 0 ? row.n : 0);
        Text text = MakeTextFromBytes(page.BytesAtEnd(bytes), row.n);
        if (!row.expected) {
            EXPECT_EQ(text, nullptr);
            continue;
        }
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, row.expected);
        ReleaseBlock(text);
    }
}

// A text is fenced at its end and then at its start: reading outside it faults,
// and writing to it faults too.
TEST_F(Texts, TrimSpacesRemovesHalfAndFullWidthSpacesAtCharacterBoundaries)
{
    // A null expectation means the text holds only half-width spaces and A1 A1 pairs, and nothing
    // is allocated. Tabs and line breaks are never trimmed.
    struct Row {
        const char *text, *expected;
    } rows[] = {
        {"", NoText},
        {"   ", NoText},
        {"\xA1\xA1\xA1\xA1", NoText},
        {" \xA1\xA1 \xA1\xA1", NoText},
        {"  ab  ", "ab"},
        {"\xA1\xA1" "ab" "\xA1\xA1", "ab"},
        {"a b", "a b"},
        {"a \xA1\xA1  b", "a \xA1\xA1  b"},
        {"\tab\t", "\tab\t"},
        {" \r\nab\n ", "\r\nab\n"},
        {"\xB0\xA1\xA1\xA1", "\xB0\xA1"},                 // "啊" then a full-width space
        {"\xB0\xA1\xA1\xA2", "\xB0\xA1\xA1\xA2"},         // "啊、": the A1 A1 across them is no space
        {"\xA1\xA1\xB0\xA1\xA1\xA2 ", "\xB0\xA1\xA1\xA2"},
        {"ab\xA1", "ab\xA1"},                             // a lone lead byte before the terminator
        {"a  \xA1", "a  \xA1"},
        {" \xA1", "\xA1"},
        {"\xA1\xA1\xA1", "\xA1"},
        {"  \x81 ", "\x81 "},                             // the trail byte 20 is no space
        {"x\x81\x20\x20", "x\x81\x20"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(Show(row.text));
        // Each row runs at both ends of the page, so a read before the first byte faults just as a
        // read past the terminator does.
        for (bool atEnd : {true, false}) {
            const char *text = atEnd ? page.TextAtEnd(row.text) : page.TextAtStart(row.text);
            HeapCallLog log;
            Text trimmed = TrimSpaces(text);
            log.Stop();
            // The input is unchanged, so trimming builds a new block rather than cutting in place.
            EXPECT_STREQ(text, row.text);
            if (!row.expected) {
                EXPECT_EQ(trimmed, nullptr);
                EXPECT_EQ(log.Count(), 0u);
                continue;
            }
            ASSERT_NE(trimmed, nullptr);
            EXPECT_EQ(Hex(trimmed), Hex(row.expected));
            ASSERT_EQ(log.Count(), 1u);
            // The block is sized to the result. For example, "  ab  " gives 3 bytes.
            EXPECT_EQ(log[0].size, strlen(row.expected) + 1);
            ReleaseBlock(trimmed);
        }
    }
}

// The trimmed text, worked out character by character: null when only spaces remain.
const char *TrimModel(const std::string &text, std::string &out)
{
    struct Piece {
        size_t start, length;
    };
    std::vector<Piece> pieces;
    for (size_t i = 0; i < text.size();) {
        // A byte of 80 or above with a byte after it is one two-byte character. So a lone lead
        // byte at the end stands alone, and 81 20 is one character, not a space.
        const size_t length = static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size() ? 2 : 1;
        pieces.push_back({i, length});
        i += length;
    }
    auto isSpace = [&](const Piece &p) {
        return text.compare(p.start, p.length, " ") == 0 || text.compare(p.start, p.length, "\xA1\xA1") == 0;
    };
    // last starts one past the final piece and only moves down.
    size_t first = 0, last = pieces.size();
    while (first < pieces.size() && isSpace(pieces[first]))
        ++first;
    // All spaces, or no pieces at all for "", gives null and leaves out untouched.
    if (first == pieces.size())
        return nullptr;
    // Needs no lower bound: the piece at first is not a space, so the loop stops there at the
    // latest.
    while (isSpace(pieces[last - 1]))
        --last;
    // For example, " \xA1" splits into a space and a lone A1. first = 1 and last = 2, so out is
    // "\xA1".
    out = text.substr(pieces[first].start, pieces[last - 1].start + pieces[last - 1].length - pieces[first].start);
    // Points into out, so it is valid only while out lives and stays unchanged.
    return out.c_str();
}

std::string RandomText(std::mt19937 &random)
{
    auto pick = [&](unsigned low, unsigned high) {
        return static_cast<char>(low + random() % (high - low + 1));
    };
    std::string text;
    // 0 to 13 pieces, so the empty text is drawn too. Cases 0 and 1 make the space twice as likely
    // as any other piece.
    const unsigned pieces = random() % 14;
    for (unsigned i = 0; i < pieces; ++i) {
        switch (random() % 9) {
        case 0:
        case 1: text += ' '; break;
        case 2: text += "\xA1\xA1"; break;
        case 3: text += '\t'; break;
        case 4: text += pick(0x21, 0x7E); break;
        case 5: {   // any two-byte character, trail byte 40 to FE
            text += pick(0x81, 0xFE);
            // A pick of 7F becomes FE, which is why the pick stops at FD: trails cover 40 to FE
            // with 7F left out.
            const char trail = pick(0x40, 0xFD);
            text += trail == 0x7F ? '\xFE' : trail;
            break;
        }
        // With case 7 next to it, an A1 A1 pair can straddle two characters, which must not be
        // trimmed.
        case 6: text += pick(0xB0, 0xF7); text += '\xA1'; break;   // ends in A1, like "啊"
        case 7: text += '\xA1'; text += pick(0xA2, 0xFE); break;   // starts with A1, like "、"
        case 8: text += pick(0x81, 0xFE); text += ' '; break;      // a trail byte of 20
        }
    }
    // One text in four ends in a lone lead byte, which the model keeps as a one-byte piece.
    if (random() % 4 == 0)
        text += pick(0x81, 0xFE);   // a lone lead byte before the terminator
    return text;
}

TEST_F(Texts, TrimSpacesAgreesWithACharacterModelOnRandomTexts)
{
    // A fixed seed, so a failing case index repeats on every run.
    std::mt19937 random(936);
    for (int i = 0; i < 4000; ++i) {
        const std::string input = RandomText(random);
        std::string modelOut;
        const char *expected = TrimModel(input, modelOut);
        for (bool atEnd : {true, false}) {
            const char *text = atEnd ? page.TextAtEnd(input) : page.TextAtStart(input);
            Text trimmed = TrimSpaces(text);
            // Both sides become strings, so a mismatch prints the bytes, and null stays apart from
            // "".
            const std::string got = trimmed ? "\"" + Hex(trimmed) + "\"" : "null";
            const std::string want = expected ? "\"" + Hex(expected) + "\"" : "null";
            // Stops at the first mismatch so one fault does not flood the log with thousands of
            // failures.
            ASSERT_EQ(got, want) << "case " << i << " input " << Show(input.c_str())
                                 << (atEnd ? " at the end of a page" : " at the start of a page");
            ReleaseBlock(trimmed);
        }
    }
}

// Full-width digits are A3 B0 to A3 B9, plus A3 AB, minus A3 AD.
TEST_F(Texts, TextToIntegerReadsDecimalAfterNarrowing)
{
    // Narrowing runs first, then a decimal read. A3 AF and A3 DC become '/' and '\\' and end the
    // digits, so "12/34" gives 12 and "/5" gives 0. Leading half-width spaces, full-width spaces
    // and tabs are skipped. A sign must touch a digit, so "- 5" and a doubled minus give 0. "0x10"
    // gives 0, not 16. The rows reach both ends of int32.
    struct Row {
        const char *text;
        int32_t expected;
    } rows[] = {
        {"123", 123},
        {"\xA3\xB1\xA3\xB2\xA3\xB3", 123},
        {"1\xA3\xB2" "3", 123},
        {"\xA3\xAD\xA3\xB1\xA3\xB2", -12},
        {"\xA3\xAB\xA3\xB7", 7},
        {"-12", -12},
        {"+7", 7},
        {"\xA1\xA1" "42", 42},
        {"  42abc", 42},
        {"\t42", 42},
        {"42 7", 42},
        {"12\xA3\xAF" "34", 12},
        {"12\xA3\xDC" "34", 12},
        {"12/34", 12},
        {"\xA3\xAF" "5", 0},
        {"0x10", 0},
        {"\xA3\xB0\xA3\xD8\xA3\xB1\xA3\xB0", 0},   // "0x10" in full width
        {"abc", 0},
        {"", 0},
        {"   ", 0},
        {"\xA1\xA1", 0},
        {"- 5", 0},
        {"\xA3\xAD\xA3\xAD" "5", 0},
        {"\xB0\xA1" "5", 0},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"007", 7},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(Show(row.text));
        // Read-only against the fence, so narrowing in place would fault. The next check confirms
        // the bytes are untouched.
        const char *text = page.TextAtEnd(row.text);
        EXPECT_EQ(TextToInteger(text), row.expected);
        EXPECT_STREQ(text, row.text);
    }
}

// The caller's text sits read-only against a fence; every scratch block taken
// inside the call goes back before it returns, and the caller's text is never
// handed to a release.
TEST_F(Texts, FoldToHalfWidthNarrowsAndKeepsOnlyItsResult)
{
    struct Row {
        const char *text, *expected;
    } rows[] = {
        {"", NoText},
        {"abc", "abc"},
        {"\xA3\xAF\xA3\xDC", "/\\"},
        {"\xA3\xB1\xA3\xB2\xA3\xB3", "123"},
        {"\xA3\xAB\xA3\xAD\xA1\xA1", "+- "},
        {"\x81\xA3\xAF\x40", "\x81\xA3\xAF\x40"},     // no solidus across two characters
        {"\xB0\xA1\xA3\xB1", "\xB0\xA1" "1"},
        {"\xB0\xA3\xA3\xAF", "\xB0\xA3/"},
        {"a\xA3\xAF" "b\xA3\xDC" "c\xA3\xAF", "a/b\\c/"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(Show(row.text));
        const char *text = page.TextAtEnd(row.text);
        HeapCallLog log;
        // Without a working hook, an empty log would prove nothing about scratch blocks.
        ASSERT_TRUE(log.Applied());
        Text folded = FoldToHalfWidth(text);
        log.Stop();
        EXPECT_STREQ(text, row.text);
        if (!row.expected) {
            EXPECT_EQ(folded, nullptr);
        } else {
            ASSERT_NE(folded, nullptr);
            EXPECT_EQ(Hex(folded), Hex(row.expected));
        }
        // Replays the log: an Alloc or Malloc adds its block, a ReAlloc swaps old for new, and any
        // other call removes its block. Only the result may remain.
        std::vector<void *> held;
        for (size_t i = 0; i < log.Count(); ++i) {
            const HeapCallLog::Call &call = log[i];
            // The input never appears as a block being released or reallocated.
            EXPECT_NE(call.block, text) << "call " << i;
            if (call.kind == HeapCallLog::Alloc || call.kind == HeapCallLog::Malloc)
                held.push_back(call.result);
            else if (call.kind == HeapCallLog::ReAlloc)
                std::replace(held.begin(), held.end(), call.block, call.result);
            else
                held.erase(std::remove(held.begin(), held.end(), call.block), held.end());
        }
        // For "", the result is null, so every block taken must have gone back.
        EXPECT_EQ(held, folded ? std::vector<void *>{folded} : std::vector<void *>{});
        ReleaseBlock(folded);
    }
}

// The return is 1 whenever anything was replaced, not a count: "a/b/" also gives 1. Matches start
// only at character boundaries and never overlap, so "aaa" with "aa" gives "ba".
TEST_F(Texts, ReplaceAllInTextMatchesOnlyAtCharacterBoundaries)
{
    struct Row {
        const char *text, *pattern, *replacement;
        const char *expected;   // null: nothing replaced
    } rows[] = {
        {"", "\xA3\xAF", "/", NoText},
        {"abc", "\xA3\xAF", "/", NoText},
        {"\x81\xA3\xAF\x40", "\xA3\xAF", "/", NoText},
        {"x\xA3", "\xA3\xAF", "/", NoText},
        {"\xA3\xAF", "\xA3\xAF", "/", "/"},
        {"a\xA3\xAF" "b\xA3\xAF", "\xA3\xAF", "/", "a/b/"},
        {"\xA3\xAF\xA3\xAF\xA3\xAF", "\xA3\xAF", "/", "///"},
        {"\xB0\xA3\xA3\xAF", "\xA3\xAF", "/", "\xB0\xA3/"},
        {"1\xA3\xDC" "2", "\xA3\xDC", "\\", "1\\2"},
        {"aaa", "aa", "b", "ba"},   // matches never overlap
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(Show(row.text) + " " + Show(row.pattern));
        const char *original = page.TextAtEnd(row.text);
        // The routine takes a char **. A row with no match must leave the pointer on the read-only
        // original.
        char *text = const_cast<char *>(original);
        HeapCallLog log;
        // false: the old text must not be freed even when a replacement is made.
        const int replaced = ReplaceAllInText(&text, row.pattern, row.replacement, false);
        log.Stop();
        EXPECT_STREQ(original, row.text);
        EXPECT_FALSE(log.Released(original, HeapCallLog::CFree));
        if (!row.expected) {
            EXPECT_EQ(replaced, 0);
            EXPECT_EQ(text, original);
            EXPECT_EQ(log.CountOf(HeapCallLog::Malloc), 0u);
            continue;
        }
        EXPECT_EQ(replaced, 1);
        ASSERT_NE(text, original);
        EXPECT_EQ(Hex(text), Hex(row.expected));
        // A zeroed C-heap block as large as the old text and its terminator.
        const size_t length = strlen(row.text);
        ASSERT_EQ(log.CountOf(HeapCallLog::Malloc), 1u);
        for (size_t i = 0; i < log.Count(); ++i) {
            if (log[i].kind == HeapCallLog::Malloc) {
                EXPECT_EQ(log[i].result, text);
                EXPECT_EQ(log[i].size, length + 1);
            }
        }
        for (size_t i = strlen(text); i <= length; ++i)
            EXPECT_EQ(text[i], '\0') << "byte " << i;
        // The result comes from malloc, so it goes back through free rather than ReleaseBlock.
        free(text);
    }
}

TEST_F(Texts, ReplaceAllInTextFreesTheOldTextOnlyWhenToldTo)
{
    for (bool releaseOld : {false, true}) {
        for (const char *row : {"a\xA3\xAF", "abc"}) {
            SCOPED_TRACE(Show(row) + (releaseOld ? " release old" : " keep old"));
            // Taken from malloc, so that a release of the old text would be a legal free.
            char *old = static_cast<char *>(malloc(strlen(row) + 1));
            strcpy(old, row);
            char *text = old;
            HeapCallLog log;
            const int replaced = ReplaceAllInText(&text, "\xA3\xAF", "/", releaseOld);
            log.Stop();
            // "abc" has no match, so even with releaseOld set, its text is not freed.
            EXPECT_EQ(log.Released(old, HeapCallLog::CFree), releaseOld && replaced);
            if (!(releaseOld && replaced))
                free(old);
            // The pointer moves only when a new block was made.
            if (text != old)
                free(text);
        }
    }
}

}  // namespace
