// How qmtitle reads its command line: handles, options, and the one-line refusal of
// bad arguments; help without the DLL.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "host/qmtitle_run.h"

namespace {

TEST(QmtitleArguments, HandlesAreSignedOrUnsigned32BitDecimalOrHexadecimal)
{
    // Wine takes a handle whose upper 16 bits are 0xFFFF for the window with the same
    // lower 16 bits, so such a handle names a real window here.
    UnicodeWindow window(L"qm handle");
    const unsigned long low = static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window.handle()));
    const unsigned long high = 0xFFFF0000ul | LOWORD(low);
    ASSERT_TRUE(IsWindow(reinterpret_cast<HWND>(static_cast<LONG_PTR>(static_cast<LONG>(high)))));
    wchar_t lowHex[16], highHex[16];
    wsprintfW(lowHex, L"0x%lx", low);
    wsprintfW(highHex, L"0X%lX", high);
    const std::string range = "qmtitle: HWND out of range (-2147483648 to 4294967295, or up to 0xFFFFFFFF)\r\n";
    const std::string notANumber = "qmtitle: HWND is not a number\r\n";
    struct Case {
        std::wstring handle;
        DWORD exitCode;
        std::string err;   // without the usage hint
    };
    const Case cases[] = {
        {WideText(std::to_string(low)), 0, ""},
        {lowHex, 0, ""},
        {WideText(std::to_string(high)), 0, ""},
        {WideText(std::to_string(static_cast<long long>(high) - 0x100000000ll)), 0, ""},
        {highHex, 0, ""},
        {L"0", 1, "qmtitle: 0 is not a window\r\n"},
        {L"-1", 1, "qmtitle: 4294967295 is not a window\r\n"},
        {L"-2147483648", 1, "qmtitle: 2147483648 is not a window\r\n"},
        {L"0xffffffff", 1, "qmtitle: 4294967295 is not a window\r\n"},
        {L"4294967296", 2, range},
        {L"-2147483649", 2, range},
        {L"0x100000000", 2, range},
        {L"0x0000000FFFFFFFFF", 2, range},
        {L"99999999999999999999x", 2, notANumber},
        {L"12ab", 2, notANumber},
        {L"+5", 2, notANumber},
        {L"-", 2, notANumber},
        {L"-0x5", 2, notANumber},
        {L"0x", 2, notANumber},
        {L"0x1G", 2, notANumber},
        {L"1.5", 2, notANumber},
        {L"\"\"", 2, notANumber},
        {L"\xFF11\xFF12", 2, notANumber},   // full-width digits
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i) + ": " + Utf8(c.handle));
        const Outcome got = QmtitleW(L"get " + c.handle);
        EXPECT_EQ(got.exitCode, c.exitCode);
        EXPECT_EQ(got.out, c.exitCode == 0 ? "qm handle\r\n" : "");
        EXPECT_EQ(got.err, c.exitCode == 2 ? c.err + UsageHint : c.err);
    }
}

// --- the command line

TEST(QmtitleArguments, AnArgumentErrorIsOneLineAndAHintWithStatusTwo)
{
    UnicodeWindow window(L"unchanged");
    const std::wstring handle = HandleW(window.handle());
    struct Case {
        std::wstring arguments;
        const char *problem;
    };
    const Case cases[] = {
        {L"", "no command given"},
        {L"--utf8", "no command given"},
        {L"frob", "unknown command 'frob'"},
        {L"gte 1", "unknown command 'gte'"},
        {L"-- --all", "unknown command '--all'"},
        {L"list --bogus", "unknown option '--bogus'"},
        {L"list --bogus=1", "unknown option '--bogus'"},
        {L"get", "HWND is missing"},
        {L"set", "HWND is missing"},
        {L"set " + handle, "TITLE is missing"},
        {L"find", "TEXT is missing"},
        {L"find --all", "TEXT is missing"},
        {L"wait --gone", "TEXT is missing"},
        {L"watch", "HWND is missing"},
        {L"find \"\"", "TEXT must not be empty"},
        {L"wait \"\"", "TEXT must not be empty"},
        {L"get --all " + handle, "--all goes with list, find and wait only"},
        {L"set " + handle + L" x --json", "--json goes with list, find, get and wait only"},
        {L"list --gone", "--gone goes with wait only"},
        {L"find --count 2 x", "--count goes with watch only"},
        {L"help --all", "--all goes with list, find and wait only"},
        {L"get " + handle + L" --open", "--open goes with help only"},
        {L"list --exact", "--exact goes with find and wait only"},
        {L"list --timeout 5", "--timeout goes with get, set, wait and watch only"},
        {L"get " + handle + L" --timeout", "--timeout needs a value"},
        {L"get --timeout 0 " + handle, "--timeout takes milliseconds from 1 to 2147483647"},
        {L"set --timeout=2147483648 " + handle + L" x", "--timeout takes milliseconds from 1 to 2147483647"},
        {L"get --timeout 1.5 " + handle, "--timeout takes milliseconds from 1 to 2147483647"},
        {L"wait --timeout x y", "--timeout takes seconds here, such as 10 or 0.5"},
        {L"wait --timeout 1.2345 y", "--timeout takes seconds here, such as 10 or 0.5"},
        {L"wait --timeout 1. y", "--timeout takes seconds here, such as 10 or 0.5"},
        {L"watch --timeout -1 " + handle, "--timeout takes seconds here, such as 10 or 0.5"},
        {L"watch --count 0 " + handle, "--count takes a number from 1 to 4294967295"},
        {L"watch --interval 0 " + handle, "--interval takes milliseconds from 1 to 2147483647"},
        {L"list --pid x", "--pid takes a process id in decimal"},
        {L"list --pid -1", "--pid takes a process id in decimal"},
        {L"list --class=", "--class takes a name"},
        {L"list --process \"\"", "--process takes a name"},
        {L"list --all=1", "--all takes no value"},
        {L"--ansi --utf8 list", "--ansi and --utf8 do not go together"},
        {L"get 1 2", "too many arguments"},
        {L"list all", "too many arguments"},
        {L"help list", "too many arguments"},
        {L"find two words", "too many arguments"},
        {L"set " + handle + L" two words", "too many arguments"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i) + ": " + Utf8(c.arguments));
        const Outcome got = QmtitleW(c.arguments);
        EXPECT_EQ(got.exitCode, 2u);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, "qmtitle: " + std::string(c.problem) + "\r\n" + UsageHint);
    }
    EXPECT_EQ(window.Title(), L"unchanged");
}

TEST(QmtitleArguments, HelpPrintsTheUsageOnStdoutEvenWithoutTheDll)
{
    const std::string folder = RunFolder("help_without_dll", nullptr, false);
    for (const char *arguments : {"help", "HELP", "/?", "-h", "--HELP", "--ansi help"}) {
        SCOPED_TRACE(arguments);
        const Outcome got = RunProgram(folder + "\\qmtitle.exe", arguments);
        EXPECT_EQ(got.exitCode, 0u);
        EXPECT_EQ(got.out.find("usage: qmtitle list [--all] [--json] [FILTERS]\r\n"), 0u) << got.out;
        EXPECT_NE(got.out.find("Exit status: 0 done, 1 nothing found or timed out"), std::string::npos);
        EXPECT_EQ(got.err, "");
    }
}

}  // namespace
