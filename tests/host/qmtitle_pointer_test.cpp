// qmtitle at and pick on the form of another process (tests/control_form.exe): the
// window at a point, and the window a real click of the X pointer lands on (driven by
// xdotool), which the click must not press.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "support/control_form_process.h"
#include "support/xdotool.h"
#include "host/qmtitle_run.h"

namespace {

const char FormProgram[] = "tests\\control_form.exe";

// A screen point inside `window`, `dx`, `dy` from its top-left corner.
POINT Inside(HWND window, int dx, int dy)
{
    RECT rect;
    GetWindowRect(window, &rect);
    return POINT{rect.left + dx, rect.top + dy};
}

// xdotool's words to move the pointer to `point`, from elsewhere so that it moves.
std::string MoveTo(POINT point)
{
    return "mousemove " + std::to_string(point.x + 40) + " " + std::to_string(point.y + 40) + " mousemove " +
           std::to_string(point.x) + " " + std::to_string(point.y) + " sleep 0.2 ";
}

std::string Coordinates(POINT point)
{
    return std::to_string(point.x) + " " + std::to_string(point.y);
}

class QmtitlePointer : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(IsWindow(form.form())) << "no form from " << FormProgram; }

    // The line of the form as list prints it.
    std::string FormLine() const { return HandleNumber(form.form()) + "\tQuillmar Form\n"; }
    // The line of control `id` as list --in prints it.
    std::string ControlLine(int id, const char *name, const char *text) const
    {
        return HandleNumber(form.Control(id)) + "\t" + name + "\t" + text + "\n";
    }

    ControlForm form{FormProgram, "--at 200 150"};
};

TEST_F(QmtitlePointer, AtPrintsTheTopLevelWindowThereOrWithInnerTheInnermostControl)
{
    struct Case {
        POINT point;
        std::string inner;   // the line of --inner
    };
    const Case cases[] = {
        {Inside(form.Control(106), 20, 10), ControlLine(106, "Button3", "Count")},
        {Inside(form.Control(105), 5, 5), ControlLine(105, "Edit3", "typed fifteen")},
        {Inside(form.Control(202), 5, 5), ControlLine(202, "Edit2", "inner edit")},
        {Inside(form.Control(104), 200, 40), ControlLine(104, "QuillmarPanel1", "")},
        // No control there: the form itself, a top-level window's line.
        {Inside(form.form(), 400, 100), FormLine()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Coordinates(c.point));
        const Outcome top = Qmtitle("at " + Coordinates(c.point));
        EXPECT_EQ(top.exitCode, 0u) << top.err;
        EXPECT_EQ(top.out, FormLine());
        const Outcome inner = Qmtitle("at --inner " + Coordinates(c.point));
        EXPECT_EQ(inner.exitCode, 0u) << inner.err;
        EXPECT_EQ(inner.out, c.inner);
        EXPECT_EQ(inner.err, "");
    }
    const Outcome json = Qmtitle("at --json --inner " + Coordinates(Inside(form.Control(201), 3, 3)));
    EXPECT_EQ(Jq("[(.hwnd | tostring), .control, (.id | tostring), (.parent | tostring), (.answered | tostring), "
                 ".title] | join(\",\") + \"\\n\"",
                 json.out),
              HandleNumber(form.Control(201)) + ",Button2,201," + HandleNumber(form.Control(104)) + ",true,Inner\n");
}

// Long enough for qmtitle to start and its pick to hold its hooks before the click comes.
constexpr DWORD PickSettles = 2500;

TEST_F(QmtitlePointer, PickPrintsTheWindowClickedAndTheClickPressesNothing)
{
    const POINT count = Inside(form.Control(106), 20, 10);
    struct Case {
        const wchar_t *arguments;
        std::string out;
    };
    const Case cases[] = {
        // Without --timeout a pick waits as long as it takes.
        {L"pick --inner", ControlLine(106, "Button3", "Count")},
        {L"pick --timeout 20s", FormLine()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Utf8(c.arguments));
        Running pick(BuildFolder() + "\\qmtitle.exe", c.arguments);
        Sleep(PickSettles);
        Xdotool(MoveTo(count) + "click 1");
        const Outcome got = pick.Finish(25000);
        EXPECT_EQ(got.exitCode, 0u) << got.err;
        EXPECT_EQ(got.out, c.out);
        EXPECT_EQ(got.err, "");
    }
    Sleep(500);   // a click that got through has reached the button by now
    EXPECT_EQ(form.Clicks(), 0) << "the click pressed the button under it";
    // Without a pick the same click does press it: the test's click is real.
    Xdotool(MoveTo(count) + "click 1");
    for (int i = 0; i < 50 && form.Clicks() == 0; ++i)
        Sleep(100);
    EXPECT_EQ(form.Clicks(), 1);
}

TEST_F(QmtitlePointer, EscAndTheTimeoutEndAPickWithOneAndNoLine)
{
    Running escaped(BuildFolder() + "\\qmtitle.exe", L"pick --timeout 20s");
    Sleep(PickSettles);
    Xdotool(MoveTo(Inside(form.Control(103), 5, 5)) + "key Escape");
    const Outcome esc = escaped.Finish(25000);
    EXPECT_EQ(esc.exitCode, 1u);
    EXPECT_EQ(esc.out, "");
    EXPECT_EQ(esc.err, "");
    EXPECT_LT(escaped.elapsed(), 15000u);

    Running timed(BuildFolder() + "\\qmtitle.exe", L"pick --inner --timeout 700ms");
    const Outcome timeout = timed.Finish(20000);
    EXPECT_EQ(timeout.exitCode, 1u);
    EXPECT_EQ(timeout.out, "");
    EXPECT_EQ(timeout.err, "");
    EXPECT_GE(timed.elapsed(), 700u);
}

// A console of this process for a scope, which the programs it starts share; Ctrl+C on
// it reaches them, and this process lets it pass.
class SharedConsole {
public:
    SharedConsole()
    {
        FreeConsole();
        made_ = AllocConsole() != FALSE;
        SetConsoleCtrlHandler(LetPass, TRUE);
    }
    ~SharedConsole()
    {
        SetConsoleCtrlHandler(LetPass, FALSE);
        FreeConsole();
    }
    SharedConsole(const SharedConsole &) = delete;
    SharedConsole &operator=(const SharedConsole &) = delete;
    bool made() const { return made_; }

private:
    static BOOL WINAPI LetPass(DWORD) { return TRUE; }
    bool made_ = false;
};

TEST_F(QmtitlePointer, CtrlCEndsAPickWithOne)
{
    SharedConsole console;
    ASSERT_TRUE(console.made()) << "no console (error " << GetLastError() << ")";
    Running pick(BuildFolder() + "\\qmtitle.exe", L"pick --timeout 20s");
    Sleep(PickSettles);
    // To every process of the console; this one lets it pass.
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
    const Outcome got = pick.Finish(25000);
    // Without a handler of its own it would end as Ctrl+C ends a program (0xC000013A).
    EXPECT_EQ(got.exitCode, 1u);
    EXPECT_EQ(got.out, "");
    EXPECT_LT(pick.elapsed(), 15000u);
}

}  // namespace
