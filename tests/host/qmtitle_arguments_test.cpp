// How qmtitle reads its command line: handles, options, and the one-line refusal of
// bad arguments; help without the DLL.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "host/qmtitle_run.h"

namespace {

// Every way of writing the same handle must reach the window. Out-of-range values and malformed
// values each get their own fixed message with status 2; well-formed numbers that name no window
// get status 1.
TEST(QmtitleArguments, HandlesAreSignedOrUnsigned32BitDecimalOrHexadecimal)
{
    // Wine takes a handle whose upper 16 bits are 0xFFFF for the window with the same
    // lower 16 bits, so such a handle names a real window here.
    UnicodeWindow window(L"qm handle");
    const unsigned long low = static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window.handle()));
    // Keeps the window's lower 16 bits under 0xFFFF. For example, a low value of 0x1234 gives
    // 0xFFFF1234, which is 4294906420 unsigned.
    const unsigned long high = 0xFFFF0000ul | LOWORD(low);
    // Casting through LONG sign-extends the value on 64-bit, so the handle passed to IsWindow is
    // the one the platform would get from a negative 32-bit value.
    ASSERT_TRUE(IsWindow(reinterpret_cast<HWND>(static_cast<LONG_PTR>(static_cast<LONG>(high)))));
    wchar_t lowHex[16], highHex[16];
    wsprintfW(lowHex, L"0x%lx", low);
    wsprintfW(highHex, L"0X%lX", high);
    // The exact stderr lines expected for status 2, before UsageHint is appended.
    const std::string range = "qmtitle: HWND out of range (-2147483648 to 4294967295, or up to 0xFFFFFFFF)\n";
    const std::string notANumber = "qmtitle: HWND is not a number\n";
    // exitCode 0 means the title is printed; 1 means the number names no window; 2 means the
    // argument is refused.
    struct Case {
        std::wstring handle;
        DWORD exitCode;
        std::string err;   // without the usage hint
    };
    // The first five spell the same window as unsigned decimal, lowercase hex, the high form in
    // decimal, its negative signed form (4294906420 - 4294967296 = -60876 in the example), and
    // uppercase hex. Negative or all-ones values are reported back in their unsigned form. One
    // past either end of the range is refused, and so is a hex value with nine significant digits
    // even when leading zeros pad it. Anything malformed is refused as not a number, even an
    // overlong digit string with a stray suffix.
    const Case cases[] = {
        {WideText(std::to_string(low)), 0, ""},
        {lowHex, 0, ""},
        {WideText(std::to_string(high)), 0, ""},
        {WideText(std::to_string(static_cast<long long>(high) - 0x100000000ll)), 0, ""},
        {highHex, 0, ""},
        {L"0", 1, "qmtitle: 0 is not a window\n"},
        {L"-1", 1, "qmtitle: 4294967295 is not a window\n"},
        {L"-2147483648", 1, "qmtitle: 2147483648 is not a window\n"},
        {L"0xffffffff", 1, "qmtitle: 4294967295 is not a window\n"},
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
        // Each handle is passed as the only argument of get.
        const Outcome got = QmtitleW(L"get " + c.handle);
        EXPECT_EQ(got.exitCode, c.exitCode);
        // Stdout carries the window title only on success, and stays empty on either kind of
        // error.
        EXPECT_EQ(got.out, c.exitCode == 0 ? "qm handle\n" : "");
        // Only argument errors (status 2) are followed by the usage hint.
        EXPECT_EQ(got.err, c.exitCode == 2 ? c.err + UsageHint : c.err);
    }
}

// --- the command line

TEST(QmtitleArguments, AnArgumentErrorIsOneLineAndAHintWithStatusTwo)
{
    // The title is checked at the end, so none of the refused set commands may have changed the
    // window.
    UnicodeWindow window(L"unchanged");
    const std::wstring handle = HandleW(window.handle());
    struct Case {
        std::wstring arguments;
        const char *problem;
    };
    // Covers a missing or unknown command, an option with a value reported under its bare name,
    // options on a command they do not go with, options that need another option or a value, X and
    // Y outside the 32-bit signed range, and extra arguments. After --, even an option-like word
    // is taken as the command.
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
        {L"watch", "HWND is missing"},
        {L"get --all " + handle, "--all goes with list, find and wait only"},
        {L"set " + handle + L" x --json", "--json goes with list, find, get, wait, at and pick only"},
        {L"list --gone", "--gone goes with wait only"},
        {L"find --count 2 x", "--count goes with watch only"},
        {L"help --all", "--all goes with list, find and wait only"},
        {L"get " + handle + L" --open", "--open goes with help only"},
        {L"list --exact", "--exact goes with find and wait only"},
        {L"list --timeout 5s", "--timeout needs --in with list and find"},
        {L"at --timeout 1s 1 2", "--timeout goes with list, find, get, set, wait, watch and pick only"},
        {L"list --control Edit1", "--control needs --in with list, find and wait"},
        {L"find --control=1 x", "--control needs --in with list, find and wait"},
        {L"watch --control Edit1 " + handle, "--control goes with list, find, get, set and wait only"},
        {L"get --control= " + handle, "--control takes a control's name or ID"},
        {L"get --in 1 " + handle, "--in goes with list, find and wait only"},
        {L"list --in", "--in needs a value"},
        {L"list --in x", "--in HWND is not a number"},
        {L"find --in 4294967296", "--in HWND out of range (-2147483648 to 4294967295, or up to 0xFFFFFFFF)"},
        {L"list --inner", "--inner goes with at and pick only"},
        {L"pick --interval 1s", "--interval goes with wait and watch only"},
        {L"at", "X is missing"},
        {L"at 5", "Y is missing"},
        {L"at x 5", "X is not a whole number from -2147483648 to 2147483647"},
        {L"at 1.5 2", "X is not a whole number from -2147483648 to 2147483647"},
        {L"at 0x10 2", "X is not a whole number from -2147483648 to 2147483647"},
        {L"at -2147483649 5", "X is not a whole number from -2147483648 to 2147483647"},
        {L"at 5 2147483648", "Y is not a whole number from -2147483648 to 2147483647"},
        {L"at 5 --inner -", "Y is not a whole number from -2147483648 to 2147483647"},
        {L"at 1 2 3", "too many arguments"},
        {L"pick 5", "too many arguments"},
        {L"find --interval 5s x", "--interval goes with wait and watch only"},
        {L"get " + handle + L" --timeout", "--timeout needs a value"},
        {L"watch --count 0 " + handle, "--count takes a number from 1 to 4294967295"},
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
        // Each case must be refused the same way: status 2, nothing on stdout, one line naming the
        // problem, then the hint.
        EXPECT_EQ(got.exitCode, 2u);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, "qmtitle: " + std::string(c.problem) + "\n" + UsageHint);
    }
    EXPECT_EQ(window.Title(), L"unchanged");
}

TEST(QmtitleArguments, EveryTimeoutAndIntervalTakesADurationWithItsUnitAndABareNumberIsRefused)
{
    // Durations take a unit, ms or s in either case. Seconds accept up to three decimals, and
    // every value must fall from 1ms to 2147483647ms. For example, 0.0001s rounds below 1ms, and
    // 2147484s is 2147484000ms, above the limit; both are refused.
    UnicodeWindow window(L"qm-duration");
    const std::wstring handle = HandleW(window.handle());
    struct Case {
        std::wstring arguments;
        DWORD exitCode;
        // A null pointer means the case must leave stderr empty.
        const char *refusedOption;   // with exit status 2
    };
    const Case cases[] = {
        {L"get --timeout 500ms " + handle, 0, nullptr},
        {L"get --timeout 1.5s " + handle, 0, nullptr},
        {L"get --timeout=2S " + handle, 0, nullptr},
        {L"get --timeout 2147483647ms " + handle, 0, nullptr},
        {L"set --timeout 250MS " + handle + L" qm-duration", 0, nullptr},
        {L"set --timeout 0.25s " + handle + L" qm-duration", 0, nullptr},
        {L"wait --timeout 500ms --interval 50ms qm-duration", 0, nullptr},
        {L"wait --timeout 1s --interval 0.05s qm-duration", 0, nullptr},
        // A watch that sees no change ends at its timeout.
        {L"watch --timeout 300ms --interval 20ms " + handle, 1, nullptr},
        {L"watch --timeout 0.3s --interval 0.02s " + handle, 1, nullptr},
        {L"get --timeout 500 " + handle, 2, "--timeout"},
        {L"set --timeout 500 " + handle + L" x", 2, "--timeout"},
        {L"wait --timeout 5 x", 2, "--timeout"},
        {L"wait --interval 100 x", 2, "--interval"},
        {L"watch --timeout 5 " + handle, 2, "--timeout"},
        {L"watch --interval 100 " + handle, 2, "--interval"},
        {L"get --timeout 0ms " + handle, 2, "--timeout"},
        {L"get --timeout 0s " + handle, 2, "--timeout"},
        {L"get --timeout 0.0001s " + handle, 2, "--timeout"},
        {L"get --timeout 1.5ms " + handle, 2, "--timeout"},
        {L"wait --timeout 1.2345s x", 2, "--timeout"},
        {L"wait --timeout 1.s x", 2, "--timeout"},
        {L"wait --timeout .5s x", 2, "--timeout"},
        {L"wait --timeout 2147483648ms x", 2, "--timeout"},
        {L"wait --timeout 2147484s x", 2, "--timeout"},
        {L"watch --timeout -1s " + handle, 2, "--timeout"},
        {L"watch --interval ms " + handle, 2, "--interval"},
        {L"watch --interval \"5 s\" " + handle, 2, "--interval"},
        {L"watch --interval 5sec " + handle, 2, "--interval"},
        {L"watch --interval 1e3ms " + handle, 2, "--interval"},
        {L"list --in " + handle + L" --timeout 300ms", 0, nullptr},
        {L"find --in " + handle + L" --timeout 300 x", 2, "--timeout"},
        {L"pick --timeout 5", 2, "--timeout"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i) + ": " + Utf8(c.arguments));
        const Outcome got = QmtitleW(c.arguments);
        EXPECT_EQ(got.exitCode, c.exitCode);
        // A refusal names the option and the allowed range, then the hint. Every other case must
        // leave stderr empty, including the watch cases that time out with status 1.
        EXPECT_EQ(got.err, c.refusedOption ? "qmtitle: " + std::string(c.refusedOption) +
                                                 " takes a duration with its unit, such as 500ms or 1.5s (1ms to "
                                                 "2147483647ms)\n" + UsageHint
                                           : "");
    }
    // The accepted set commands rewrite the same title, so any other title here means a refused
    // set acted.
    EXPECT_EQ(window.Title(), L"qm-duration");
}

TEST(QmtitleArguments, HelpPrintsTheUsageOnStdoutEvenWithoutTheDll)
{
    // qmtitle.exe is run from the folder RunFolder returns for this name, rather than from the
    // build folder.
    const std::string folder = RunFolder("help_without_dll", nullptr, false);
    // Help is recognized in any letter case, as /?, -h or --HELP, and after a global option such
    // as --ansi.
    for (const char *arguments : {"help", "HELP", "/?", "-h", "--HELP", "--ansi help"}) {
        SCOPED_TRACE(arguments);
        const Outcome got = RunProgram(folder + "\\qmtitle.exe", arguments);
        EXPECT_EQ(got.exitCode, 0u);
        // Position 0 means the usage begins on the first character of stdout, with nothing printed
        // before it.
        EXPECT_EQ(got.out.find("usage: qmtitle list [--all] [--json] [--timeout DURATION] [FILTERS]\n"), 0u) << got.out;
        EXPECT_NE(got.out.find("Exit status: 0 done, 1 nothing found or timed out"), std::string::npos);
        EXPECT_EQ(got.err, "");
    }
}

}  // namespace
