// qmtitle wait and watch: windows that appear, go away and change their titles.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "support/window_owner_process.h"
#include "host/qmtitle_run.h"

namespace {

// --- wait and watch

TEST(QmtitleWait, ReturnsOnceAWindowOfAnotherProcessAppears)
{
    // The wait starts before any matching window exists, so it has to keep polling until the owner
    // process creates one; --process and --class narrow the match without any TEXT.
    Running wait(BuildFolder() + "\\qmtitle.exe", L"wait --timeout 20s --process window_owner --class QuillmarWindowOwner");
    // This second of head start means the wait is already polling when the window appears, and it
    // is why the elapsed bound below adds 1000 ms.
    Sleep(1000);
    // The window belongs to a separate process, so wait has to find windows that other processes
    // own.
    WindowOwner owner(BuildFolder() + "\\tests\\window_owner.exe", "qm-wait-appears \xB1\xEA");
    ASSERT_NE(owner.window(), nullptr);
    // The 25 s limit lies beyond the 20 s timeout, so a wait that missed the window can still end
    // by itself within it.
    const Outcome got = wait.Finish(25000);
    EXPECT_EQ(got.exitCode, 0u) << got.err;
    // Filters alone, without TEXT.
    EXPECT_EQ(got.out, HandleNumber(owner.window()) + "\tqm-wait-appears \xE6\xA0\x87\n");
    // Polled every 100 ms: it ends soon after the owner, far from its 20 s.
    EXPECT_LT(wait.elapsed(), 1000u + 4000u);
}

TEST(QmtitleWait, WithGoneReturnsOnceTheLastMatchingWindowCloses)
{
    WindowOwner owner(BuildFolder() + "\\tests\\window_owner.exe", "qm-wait-gone");
    ASSERT_NE(owner.window(), nullptr);
    // The TEXT is upper case and the title is lower case, so the match folds case; --gone makes
    // the wait end only once no matching window remains.
    Running wait(BuildFolder() + "\\qmtitle.exe", L"wait --gone --timeout 20s --interval 50ms QM-WAIT-GONE");
    Sleep(1000);
    // A second later the window is still open, so the --gone wait has printed nothing and is still
    // running.
    EXPECT_EQ(wait.OutputSoFar(), "");
    // Closing the owner removes the only matching window, which should end the wait within a few
    // 50 ms polls.
    owner.Finish();
    const Outcome got = wait.Finish(25000);
    EXPECT_EQ(got.exitCode, 0u) << got.err;
    EXPECT_EQ(got.out, "");
    EXPECT_LT(wait.elapsed(), 1000u + 4000u);
}

TEST(QmtitleWait, AndWatchEndWithOneAtTheTimeoutEvenWhenItFallsWithinAnInterval)
{
    // This window stays open through every case, so neither --gone nor --exact can succeed, and
    // watch always has a title to print.
    UnicodeWindow present(L"qm-wait-timeout present");
    const std::wstring handle = HandleW(present.handle());
    struct Case {
        std::wstring arguments;
        std::string out;
        DWORD timeout;   // milliseconds, as the arguments say
    };
    const Case cases[] = {
        {L"wait --timeout 0.7s qm-wait-timeout-absent", "", 700},
        {L"wait --timeout 700ms --gone qm-wait-timeout", "", 700},
        {L"wait --timeout 700ms --exact qm-wait-timeout", "", 700},
        {L"watch --timeout 0.5s " + handle, "qm-wait-timeout present\n", 500},
        // The last pause is cut at the timeout.
        {L"wait --timeout 700ms --interval 20s qm-wait-timeout-absent", "", 700},
        {L"watch --timeout 500ms --interval 20s " + handle, "qm-wait-timeout present\n", 500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Utf8(c.arguments));
        Running run(BuildFolder() + "\\qmtitle.exe", c.arguments);
        const Outcome got = run.Finish(30000);
        // Both wait and watch end with status 1 when the timeout passes, and write nothing to
        // stderr.
        EXPECT_EQ(got.exitCode, 1u);
        EXPECT_EQ(got.out, c.out);
        EXPECT_EQ(got.err, "");
        EXPECT_GE(run.elapsed(), c.timeout - 50);
        // With --interval 20s, the upper bound of timeout plus 4 s holds only if the last pause is
        // cut at the timeout.
        EXPECT_LT(run.elapsed(), c.timeout + 4000u);
    }
}

TEST(QmtitleWait, AndWatchWithAnIntervalAloneRunPastTheDefaultSecondOfGet)
{
    // --interval is no --timeout: without one, both run until their window comes.
    UnicodeWindow watched(L"qm-interval-alone 0");
    Running wait(BuildFolder() + "\\qmtitle.exe", L"wait --interval 50ms qm-interval-appears");
    // --count 1 counts changes after the first title, so the expected output has two lines.
    Running watch(BuildFolder() + "\\qmtitle.exe", L"watch --count 1 --interval 20ms " + HandleW(watched.handle()));
    // Waiting for the first line makes sure the watch has read the starting title before it
    // changes.
    ASSERT_TRUE(watch.WaitForLines(1, 10000)) << watch.OutputSoFar();
    // Two seconds outlasts get's one-second default, which shows that --interval alone sets no
    // timeout.
    Sleep(2000);
    EXPECT_EQ(wait.OutputSoFar(), "");
    UnicodeWindow appeared(L"qm-interval-appears");
    SetWindowTextW(watched.handle(), L"qm-interval-alone 1");
    const Outcome waited = wait.Finish(20000);
    EXPECT_EQ(waited.exitCode, 0u) << waited.err;
    EXPECT_EQ(waited.out, HandleNumber(appeared.handle()) + "\tqm-interval-appears\n");
    const Outcome watchedOut = watch.Finish(20000);
    EXPECT_EQ(watchedOut.exitCode, 0u) << watchedOut.err;
    EXPECT_EQ(watchedOut.out, "qm-interval-alone 0\nqm-interval-alone 1\n");
}

TEST(QmtitleWatch, PrintsTheTitleAndEachChangeInOrder)
{
    UnicodeWindow window(L"qm-watch 0");
    Running watch(BuildFolder() + "\\qmtitle.exe",
                  L"watch --count 3 --interval 20ms --timeout 30s " + HandleW(window.handle()));
    const std::wstring changes[] = {L"qm-watch \xD55C 1", L"qm-watch\t2", L"qm-watch 3 \xD83D\xDE00"};
    for (size_t i = 0; i < 3; ++i) {
        // Each change waits until the line before it is printed, so no title is overwritten before
        // the watch has polled it.
        ASSERT_TRUE(watch.WaitForLines(i + 1, 10000)) << watch.OutputSoFar();
        SetWindowTextW(window.handle(), changes[i].c_str());
    }
    const Outcome got = watch.Finish(20000);
    EXPECT_EQ(got.exitCode, 0u) << got.err;
    // The tab comes out as a backslash and t, and the wide titles come out as UTF-8.
    EXPECT_EQ(got.out, "qm-watch 0\nqm-watch \xED\x95\x9C 1\nqm-watch\\t2\nqm-watch 3 \xF0\x9F\x98\x80\n");
}

TEST(QmtitleWatch, EndsWithSixWhenTheWindowGoesAway)
{
    UnicodeWindow window(L"qm-watch-gone");
    // Without --count, the watch runs until its 30 s timeout or until the window closes.
    Running watch(BuildFolder() + "\\qmtitle.exe", L"watch --timeout 30s " + HandleW(window.handle()));
    ASSERT_TRUE(watch.WaitForLines(1, 10000));
    window.Close();
    const Outcome gone = watch.Finish(20000);
    // Status 6 marks a watched window that went away, which is distinct from the timeout's 1.
    EXPECT_EQ(gone.exitCode, 6u);
    EXPECT_EQ(gone.out, "qm-watch-gone\n");
    EXPECT_EQ(gone.err, "");
    // This is far under 30 s, so closing the window ended the watch, not the timeout.
    EXPECT_LT(watch.elapsed(), 10000u);
}

}  // namespace
