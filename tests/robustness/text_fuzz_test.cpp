// Random code page 936 texts through the four text operations (trimming, folding to
// half width, reading an integer, replacing), each against a small model written
// here. Every input ends at the last readable byte of a page, so a read past its
// terminator faults. The seed is fixed; QUILLMAR_FUZZ_SEED picks another and
// QUILLMAR_FUZZ_COUNT another number of texts per operation. A failure prints the
// input in hex and the seed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <random>
#include <string>
#include <vector>
#include "module/lifecycle.h"
#include "runtime/heap.h"
#include "runtime/texts.h"
#include "support/box_watcher.h"

namespace {

uint32_t Setting(const char *name, uint32_t fallback)
{
    const char *value = getenv(name);
    return value && *value ? static_cast<uint32_t>(strtoul(value, nullptr, 10)) : fallback;
}

const uint32_t Seed = Setting("QUILLMAR_FUZZ_SEED", 20261213);
const uint32_t Count = Setting("QUILLMAR_FUZZ_COUNT", 100000);
constexpr int ReportedFailures = 5;

// Holds the input so that its terminator is the last readable byte.
class PageEndSlot {
public:
    PageEndSlot()
    {
        base_ = static_cast<char *>(VirtualAlloc(nullptr, 2 * Page, MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        VirtualProtect(base_ + Page, Page, PAGE_NOACCESS, &old);
    }
    ~PageEndSlot() { VirtualFree(base_, 0, MEM_RELEASE); }
    PageEndSlot(const PageEndSlot &) = delete;
    PageEndSlot &operator=(const PageEndSlot &) = delete;

    char *Place(const std::string &text)
    {
        char *at = base_ + Page - text.size() - 1;
        memcpy(at, text.c_str(), text.size() + 1);
        return at;
    }

private:
    static constexpr size_t Page = 4096;
    char *base_ = nullptr;
};

// --- the models: a text as code page 936 characters, a lead byte taking the next byte

struct Character {
    size_t start;
    size_t length;
};

std::vector<Character> Characters(const std::string &text)
{
    std::vector<Character> out;
    for (size_t i = 0; i < text.size();) {
        const size_t length = static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size() ? 2 : 1;
        out.push_back({i, length});
        i += length;
    }
    return out;
}

bool IsSpace(const std::string &text, const Character &c)
{
    const std::string bytes = text.substr(c.start, c.length);
    return bytes == " " || bytes == "\xA1\xA1";
}

// Empty for "no text" (the library's null).
std::string TrimModel(const std::string &text)
{
    const std::vector<Character> chars = Characters(text);
    size_t first = 0, last = chars.size();
    while (first < last && IsSpace(text, chars[first]))
        ++first;
    while (last > first && IsSpace(text, chars[last - 1]))
        --last;
    if (first == last)
        return "";
    return text.substr(chars[first].start, chars[last - 1].start + chars[last - 1].length - chars[first].start);
}

// The replacement scan: a match only where a character starts, then on past the
// pattern; otherwise on by one character (two bytes from a lead byte).
std::string ReplaceModel(const std::string &text, const std::string &pattern, const std::string &replacement,
                         bool &matched)
{
    std::string out;
    matched = false;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, pattern.size(), pattern) == 0) {
            out += replacement;
            i += pattern.size();
            matched = true;
        } else {
            const size_t step = static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1;
            out += text.substr(i, step);
            i += step;
        }
    }
    return out;
}

// Folding over the alphabet the fold generator draws from: A1 A1 and the
// full-width forms A3 A1 .. A3 FD become one byte; everything else stays.
std::string FoldModel(const std::string &text)
{
    std::string out;
    for (const Character &c : Characters(text)) {
        const unsigned char lead = text[c.start];
        const unsigned char trail = c.length == 2 ? text[c.start + 1] : 0;
        if (lead == 0xA1 && trail == 0xA1)
            out += ' ';
        else if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFD)
            out += static_cast<char>(trail - 0x80);
        else
            out += text.substr(c.start, c.length);
    }
    return out;
}

int32_t IntegerModel(const std::string &text)
{
    const std::string folded = FoldModel(text);
    size_t i = 0;
    while (i < folded.size() && (folded[i] == ' ' || (folded[i] >= '\t' && folded[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < folded.size() && (folded[i] == '+' || folded[i] == '-'))
        negative = folded[i++] == '-';
    int32_t value = 0;
    for (; i < folded.size() && folded[i] >= '0' && folded[i] <= '9'; ++i)
        value = value * 10 + (folded[i] - '0');
    return negative ? -value : value;
}

// --- the generators

class Generator {
public:
    explicit Generator(uint32_t seed) : random_(seed) {}

    uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }
    bool OneIn(uint32_t n) { return Below(n) == 0; }
    char Byte(unsigned low, unsigned high) { return static_cast<char>(low + Below(high - low + 1)); }

    // Any two-byte character of the encoding: lead 81-FE, trail 40-FE but 7F.
    std::string AnyPair()
    {
        char trail;
        do
            trail = Byte(0x40, 0xFE);
        while (trail == '\x7F');
        return std::string(1, Byte(0x81, 0xFE)) + trail;
    }

    // Texts for trimming and replacing: spaces of both kinds, tabs, letters, any
    // character, pairs whose trail byte is A1 or 20, and bytes at random, so that
    // lone lead bytes fall before the terminator.
    std::string Mixed(size_t maxLength)
    {
        std::string text;
        const size_t length = Below(static_cast<uint32_t>(maxLength) + 1);
        while (text.size() < length) {
            switch (Below(10)) {
            case 0: case 1: text += ' '; break;
            case 2: case 3: text += "\xA1\xA1"; break;
            case 4: text += OneIn(2) ? '\t' : Byte('a', 'z'); break;
            case 5: text += AnyPair(); break;
            case 6: text += std::string(1, Byte(0x81, 0xFE)) + (OneIn(2) ? '\xA1' : ' '); break;
            case 7: text += OneIn(2) ? "\xA3\xAF" : "\xA3\xDC"; break;
            default: text += Byte(0x01, 0xFF); break;
            }
        }
        return text;
    }

    // Texts whose folding is known: ASCII, A1 A1, A3 A1 .. A3 FD but A3 A4 (which
    // the platform keeps), hanzi of GB 2312, and pairs that straddle A3 AF or A3 DC.
    std::string Foldable(size_t maxLength)
    {
        std::string text;
        const size_t length = Below(static_cast<uint32_t>(maxLength) + 1);
        while (text.size() < length)
            text += FoldableCharacter();
        return text;
    }

    std::string FoldableCharacter()
    {
        switch (Below(6)) {
        case 0: return std::string(1, Byte(0x20, 0x7E));
        case 1: return OneIn(2) ? "\t" : "\xA1\xA1";
        case 2: {
            char trail;
            do
                trail = Byte(0xA1, 0xFD);
            while (trail == '\xA4');
            return std::string("\xA3") + trail;
        }
        case 3: return std::string(1, Byte(0xB0, 0xD6)) + Byte(0xA1, 0xFE);
        case 4: return OneIn(2) ? "\xA3\xAF" : "\xA3\xDC";
        default: return OneIn(2) ? "\x81\xA3\xAF\x40" : "\x81\xA3\xDC\x41";   // no solidus inside
        }
    }

    // Texts that may start with a number: white space, a sign, up to nine digits
    // of either width, then anything foldable that is not a digit.
    std::string Numeric()
    {
        std::string text;
        for (uint32_t n = Below(4); n > 0; --n)
            text += OneIn(3) ? "\xA1\xA1" : std::string(1, " \t\n\r"[Below(4)]);
        switch (Below(5)) {
        case 0: text += '+'; break;
        case 1: text += '-'; break;
        case 2: text += "\xA3\xAB"; break;
        case 3: text += "\xA3\xAD"; break;
        default: break;
        }
        for (uint32_t n = Below(10); n > 0; --n) {
            const char digit = Byte('0', '9');
            text += OneIn(2) ? std::string(1, digit) : std::string("\xA3") + static_cast<char>(digit + 0x80);
        }
        for (uint32_t n = Below(5); n > 0; --n) {
            std::string c;
            do
                c = FoldableCharacter();
            while (IntegerModel("1" + c) != 1);   // a character that ends a number
            text += c;
        }
        return text;
    }

private:
    std::mt19937 random_;
};

class RandomTexts : public testing::Test {
protected:
    void SetUp() override
    {
        ModuleHandle = GetModuleHandleA(nullptr);
        ProcessHeap = GetProcessHeap();
        printf("seed %u, %u texts (QUILLMAR_FUZZ_SEED, QUILLMAR_FUZZ_COUNT)\n", Seed, Count);
    }

    // Records a failure with its input; true while more may be reported.
    bool Fail(const std::string &what, const std::string &input, const std::string &got, const std::string &expected)
    {
        ADD_FAILURE() << what << ", input " << Hex(input) << " (hex, seed " << Seed << "): got " << got
                      << ", expected " << expected;
        return ++failures_ < ReportedFailures;
    }

    PageEndSlot slot_;
    BoxWatcher boxes_;   // any box would be a failure: none of these roads shows one
    int failures_ = 0;
};

std::string Owned(Text text)
{
    std::string out = text ? text : "";
    ReleaseBlock(text);
    return out;
}

TEST_F(RandomTexts, TrimmingMatchesTheModel)
{
    Generator generate(Seed);
    for (uint32_t i = 0; i < Count; ++i) {
        const std::string input = generate.Mixed(40);
        const Text result = TrimSpaces(slot_.Place(input));
        const bool emptyNotNull = result && !*result;
        const std::string got = Owned(result);
        if ((emptyNotNull || got != TrimModel(input)) &&
            !Fail("trim", input, emptyNotNull ? "an empty text, not null" : Hex(got), Hex(TrimModel(input))))
            break;
    }
    EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(RandomTexts, ReplacingMatchesTheModelAndLeavesTheTextAlone)
{
    Generator generate(Seed + 1);
    for (uint32_t i = 0; i < Count; ++i) {
        const std::string input = generate.Mixed(40);
        // The library's own patterns, or a one- or two-byte piece of the text with a
        // replacement no longer than it.
        std::string pattern = generate.OneIn(2) ? "\xA3\xAF" : "\xA3\xDC";
        std::string replacement = pattern == "\xA3\xAF" ? "/" : "\\";
        if (generate.OneIn(2) && !input.empty()) {
            const size_t at = generate.Below(static_cast<uint32_t>(input.size()));
            pattern = input.substr(at, 1 + generate.Below(2));
            replacement = pattern.substr(0, 1 + generate.Below(static_cast<uint32_t>(pattern.size())));
            replacement[0] = 'R';
        }
        char *text = slot_.Place(input);
        char *const original = text;
        const int replaced = ReplaceAllInText(&text, pattern.c_str(), replacement.c_str(), false);
        bool matched = false;
        const std::string expected = ReplaceModel(input, pattern, replacement, matched);
        const std::string got = text;
        const bool ok = replaced == (matched ? 1 : 0) && (text != original) == matched && got == expected &&
                        memcmp(original, input.c_str(), input.size() + 1) == 0;
        if (text != original)
            free(text);
        if (!ok && !Fail("replacing " + Hex(pattern) + " by " + Hex(replacement), input,
                         Hex(got) + " (result " + std::to_string(replaced) + ")", Hex(expected)))
            break;
    }
}

TEST_F(RandomTexts, FoldingMatchesTheModelOnKnownCharacters)
{
    Generator generate(Seed + 2);
    for (uint32_t i = 0; i < Count; ++i) {
        const std::string input = generate.Foldable(40);
        const std::string got = Owned(FoldToHalfWidth(slot_.Place(input)));
        if (got != FoldModel(input) && !Fail("fold", input, Hex(got), Hex(FoldModel(input))))
            break;
    }
    EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(RandomTexts, FoldingAnyBytesNeverLengthensAndLeavesTheTextAlone)
{
    Generator generate(Seed + 3);
    for (uint32_t i = 0; i < Count; ++i) {
        const std::string input = generate.Mixed(40);
        const char *placed = slot_.Place(input);
        const Text folded = FoldToHalfWidth(placed);
        const std::string got = folded ? folded : "";
        const bool ok = (folded == nullptr || *folded != '\0') && got.size() <= input.size() &&
                        memcmp(placed, input.c_str(), input.size() + 1) == 0;
        ReleaseBlock(folded);
        if (!ok && !Fail("fold (empty, longer, or the caller's text changed)", input, Hex(got), "at most as long"))
            break;
    }
}

TEST_F(RandomTexts, ReadingIntegersMatchesTheModel)
{
    Generator generate(Seed + 4);
    for (uint32_t i = 0; i < Count; ++i) {
        const std::string input = generate.Numeric();
        const int32_t got = TextToInteger(slot_.Place(input));
        const int32_t expected = IntegerModel(input);
        if (got != expected && !Fail("integer", input, std::to_string(got), std::to_string(expected)))
            break;
    }
    EXPECT_TRUE(boxes_.Boxes().empty());
}

}  // namespace
