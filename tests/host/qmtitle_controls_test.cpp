// qmtitle inside the form of another process (tests/control_form.exe): list, find and
// wait with --in and --control, get and set --control, one deadline for a whole listing
// of a form that does not answer, and listings of top-level windows that never wait.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "support/control_form_process.h"
#include "host/qmtitle_run.h"

namespace {

const char FormProgram[] = "tests\\control_form.exe";

// The form's controls in the platform's order, with the names Quillmar.dll gives them
// (ranks over the whole form, the panel's two included) and their texts.
struct Control {
    int id;
    const char *name;
    const char *text;
};
const Control Controls[] = {
    {101, "Edit1", "first edit"}, {102, "Button1", "OK"},    {103, "Static1", "Name:"},
    {104, "QuillmarPanel1", ""},  {201, "Button2", "Inner"}, {202, "Edit2", "inner edit"},
    {105, "Edit3", "typed fifteen"}, {106, "Button3", "Count"},
};

const Control &ControlOf(int id)
{
    for (const Control &control : Controls)
        if (control.id == id)
            return control;
    ADD_FAILURE() << "no control " << id << " in the table";
    return Controls[0];
}

// The caption the system holds for `window`, in UTF-8, as the platform reads it.
std::string Caption(HWND window)
{
    wchar_t caption[256];
    const int length = InternalGetWindowText(window, caption, 256);
    return Utf8(std::wstring(caption, length > 0 ? length : 0));
}

class QmtitleControls : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(IsWindow(form.form())) << "no form from " << FormProgram; }

    std::string Form() const { return HandleNumber(form.form()); }
    // The line of control `id` as a listing prints it, with its text `text`.
    std::string Line(int id, const std::string &text) const
    {
        return HandleNumber(form.Control(id)) + "\t" + ControlOf(id).name + "\t" + text + "\n";
    }
    std::string Line(int id) const { return Line(id, ControlOf(id).text); }
    // The lines of the controls `ids`, in this order.
    std::string Lines(const std::vector<int> &ids) const
    {
        std::string lines;
        for (int id : ids)
            lines += Line(id);
        return lines;
    }

    ControlForm form{FormProgram, "--at 200 150"};
};

TEST_F(QmtitleControls, ListInPrintsEveryWindowInsideWithItsNameAndItsOwnText)
{
    const Outcome got = Qmtitle("list --in " + Form());
    EXPECT_EQ(got.exitCode, 0u) << got.err;
    // Edit3 was given its text after it was created: only the control itself has it.
    EXPECT_EQ(got.out, Lines({101, 102, 103, 104, 201, 202, 105, 106}));
    EXPECT_EQ(got.err, "");
    // Inside the panel: its two, named by their rank in the whole form.
    const Outcome panel = Qmtitle("list --in " + HandleNumber(form.Control(104)));
    EXPECT_EQ(panel.exitCode, 0u) << panel.err;
    EXPECT_EQ(panel.out, Lines({201, 202}));
    // A hidden control is listed too, and a text of any kind is escaped as titles are.
    ShowWindow(form.Control(103), SW_HIDE);
    ASSERT_TRUE(SetWindowTextW(form.Control(202), L"invoice\x202E" L"fdp.exe\t\xD55C"));
    const Outcome whole = Qmtitle("list --in " + Form());
    EXPECT_EQ(whole.out, Lines({101, 102, 103, 104, 201}) + Line(202, "invoice\\u202efdp.exe\\t\xED\x95\x9C") +
                             Lines({105, 106}));
    const Outcome none = Qmtitle("list --in 0");
    EXPECT_EQ(none.exitCode, 1u);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "qmtitle: 0 is not a window\n");
}

// Each object's fields as jq reads them, split by unit separators: those of every
// window, then a control's.
const char ControlFields[] =
    "[(.hwnd | tostring), .title, .class, (.pid | tostring), .process, (.visible | tostring), "
    "([.rect.left, .rect.top, .rect.right, .rect.bottom] | map(tostring) | join(\",\")), "
    "(.parent | tostring), .control, (.id | tostring), (.answered | tostring)] | join(\"\\u001f\") + \"\\n\"";

// A row of ControlFields.
std::string Row(std::initializer_list<std::string> values)
{
    std::string joined;
    for (const std::string &value : values)
        joined += (joined.empty() ? "" : "\x1f") + value;
    return joined + "\n";
}

std::string RectText(HWND window)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) + "," +
           std::to_string(rect.bottom);
}

TEST_F(QmtitleControls, JsonGivesEachControlItsRectParentNameIdAndWhetherItAnswered)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(form.form(), &pid);
    const auto row = [&](int id, const char *className, const std::string &text, const char *answered) {
        const HWND control = form.Control(id);
        const HWND parent = id / 100 == 2 ? form.Control(104) : form.form();
        return Row({HandleNumber(control), text, className, std::to_string(pid), "control_form.exe", "true",
                    RectText(control), HandleNumber(parent), ControlOf(id).name, std::to_string(id), answered});
    };
    const Outcome listed = Qmtitle("list --json --in " + Form());
    EXPECT_EQ(listed.exitCode, 0u) << listed.err;
    EXPECT_EQ(Jq(ControlFields, listed.out),
              row(101, "Edit", "first edit", "true") + row(102, "Button", "OK", "true") +
                  row(103, "Static", "Name:", "true") + row(104, "QuillmarPanel", "", "true") +
                  row(201, "Button", "Inner", "true") + row(202, "Edit", "inner edit", "true") +
                  row(105, "Edit", "typed fifteen", "true") + row(106, "Button", "Count", "true"));
    const Outcome got = Qmtitle("get --json --control button3 " + Form());
    EXPECT_EQ(Jq(ControlFields, got.out), row(106, "Button", "Count", "true"));
    // A top-level window gains its rect, and no field of a control.
    const Outcome top = Qmtitle("find --json --pid " + std::to_string(pid));
    EXPECT_EQ(Jq("[(.hwnd | tostring), .title, ([.rect.left, .rect.top, .rect.right, .rect.bottom] | map(tostring) | "
                 "join(\",\")), (has(\"parent\") or has(\"control\") or has(\"id\") or has(\"answered\") | "
                 "tostring)] | join(\"\\u001f\") + \"\\n\"",
                 top.out),
              Row({Form(), "Quillmar Form", RectText(form.form()), "false"}));
}

TEST_F(QmtitleControls, AFormThatDoesNotAnswerIsListedWithinOneDeadlineWithTheCaptionsTheSystemHolds)
{
    // The form sleeps far longer than the listing's deadline, and shorter than a deadline
    // for each of its eight controls would last: with one deadline every control is
    // listed before the form wakes, unanswered; a listing that waited for each in turn
    // would outlast the sleep and find the last controls answering.
    std::string captions;
    for (const Control &control : Controls)
        captions += Row({HandleNumber(form.Control(control.id)), Caption(form.Control(control.id)), "false"});
    form.Stall(2500);
    Running run(BuildFolder() + "\\qmtitle.exe", L"list --json --timeout 400ms --in " + WideText(Form()));
    const Outcome got = run.Finish(20000);
    EXPECT_EQ(got.exitCode, 0u) << got.err;
    EXPECT_EQ(Jq("[(.hwnd | tostring), .title, (.answered | tostring)] | join(\"\\u001f\") + \"\\n\"", got.out),
              captions);
    EXPECT_GE(run.elapsed(), 400u);   // the first control was asked, and given the whole deadline
    Sleep(2500);
    // Awake again, it answers: the same listing gives the controls' own texts.
    const Outcome awake = Qmtitle("list --timeout 400ms --in " + Form());
    EXPECT_EQ(awake.out, Lines({101, 102, 103, 104, 201, 202, 105, 106}));
}

TEST_F(QmtitleControls, FindAndListInTakeTheFiltersAndAControlsNameOrId)
{
    const std::string panel = HandleNumber(form.Control(104));
    DWORD pid = 0;
    GetWindowThreadProcessId(form.form(), &pid);
    struct Case {
        std::string arguments;
        std::vector<int> found;   // in the platform's order; find ends with 1 when none
    };
    const Case cases[] = {
        {"find --in " + Form() + " --control edit3", {105}},
        {"find --in " + Form() + " --control 105", {105}},
        {"find --in " + Form() + " --control BUTTON2", {201}},
        {"find --in " + Form() + " --control quillmarpanel1", {104}},
        {"find --in " + Form() + " --control Edit9", {}},
        {"find --in " + Form() + " --control 999", {}},
        {"find --in " + Form() + " typed", {105}},
        {"find --in " + Form() + " EDIT", {101, 202}},
        {"find --in " + Form() + " --exact ok", {102}},
        {"find --in " + Form() + " --class button", {102, 201, 106}},
        {"find --in " + Form() + " --class button --control Button2 inner", {201}},
        {"find --in " + Form() + " --control Button2 OK", {}},
        {"find --in " + Form() + " --process control_form --class static", {103}},
        {"find --in " + Form() + " --pid " + std::to_string(pid) + " --class quillmarpanel", {104}},
        {"find --in " + Form() + " --pid " + std::to_string(GetCurrentProcessId()), {}},
        {"find --in " + panel + " --control Edit2", {202}},
        {"find --in " + panel + " --control 201", {201}},
        {"find --in " + panel + " --control Edit1", {}},
        {"find --in " + panel + " --control 105", {}},
        {"find --in " + panel, {201, 202}},
        {"list --in " + Form() + " --control Edit9", {}},
        {"list --in " + Form() + " --control edit1", {101}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome got = Qmtitle(c.arguments);
        const bool list = c.arguments.compare(0, 4, "list") == 0;
        EXPECT_EQ(got.exitCode, c.found.empty() && !list ? 1u : 0u);
        EXPECT_EQ(got.out, Lines(c.found));
        EXPECT_EQ(got.err, "");
    }
}

TEST_F(QmtitleControls, WaitInReturnsOnceAControlsTextMatches)
{
    Running wait(BuildFolder() + "\\qmtitle.exe",
                 L"wait --in " + WideText(Form()) + L" --control Edit2 --timeout 20s changed");
    Sleep(1000);
    EXPECT_EQ(wait.OutputSoFar(), "");
    ASSERT_TRUE(SetWindowTextW(form.Control(202), L"changed \x00E9"));
    const Outcome got = wait.Finish(25000);
    EXPECT_EQ(got.exitCode, 0u) << got.err;
    EXPECT_EQ(got.out, Line(202, "changed \xC3\xA9"));
    EXPECT_LT(wait.elapsed(), 1000u + 4000u);

    const Outcome gone = Qmtitle("wait --gone --in " + Form() + " --control Edit3 --timeout 300ms typed");
    EXPECT_EQ(gone.exitCode, 1u);
    const Outcome noWindow = Qmtitle("wait --in 0 --timeout 300ms x");
    EXPECT_EQ(noWindow.exitCode, 1u);
    EXPECT_EQ(noWindow.err, "qmtitle: 0 is not a window\n");
}

TEST_F(QmtitleControls, GetAndSetReadAndWriteAControlOfAWindowInOneStep)
{
    for (const char *control : {"Edit3", "edit3", "105"}) {
        SCOPED_TRACE(control);
        const Outcome got = Qmtitle("get " + Form() + " --control " + control);
        EXPECT_EQ(got.exitCode, 0u) << got.err;
        EXPECT_EQ(got.out, "typed fifteen\n");
    }
    const std::wstring text = L"new \x00E9 \xD83D\xDE00";
    const Outcome set = QmtitleW(L"set --control EDIT2 " + WideText(Form()) + L" \"" + text + L"\"");
    EXPECT_EQ(set.exitCode, 0u) << set.err;
    EXPECT_EQ(set.out, "");
    EXPECT_EQ(form.Text(202), Utf8(text));
    EXPECT_EQ(Qmtitle("get --control 202 " + Form()).out, Utf8(text) + "\n");

    // A control that is not there is "nothing found", as a window that is not there is.
    struct Case {
        std::string arguments;
        std::string err;
    };
    const Case cases[] = {
        {"get " + Form() + " --control Edit9", "qmtitle: window " + Form() + " has no control Edit9\n"},
        {"set " + Form() + " --control Edit9 x", "qmtitle: window " + Form() + " has no control Edit9\n"},
        {"get " + HandleNumber(form.Control(104)) + " --control Edit1",
         "qmtitle: window " + HandleNumber(form.Control(104)) + " has no control Edit1\n"},
        {"get 0 --control Edit1", "qmtitle: 0 is not a window\n"},
        {"set 0 --control Edit1 x", "qmtitle: 0 is not a window\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome got = Qmtitle(c.arguments);
        EXPECT_EQ(got.exitCode, 1u);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, c.err);
    }
    EXPECT_EQ(form.Text(101), "first edit");

    // get asks the control itself, within its timeout.
    form.Stall(2000);
    const Outcome stalled = Qmtitle("get --timeout 300ms --control Edit1 " + Form());
    EXPECT_EQ(stalled.exitCode, 4u);
    EXPECT_EQ(stalled.err, "qmtitle: window " + HandleNumber(form.Control(101)) + " is not responding\n");
}

struct LooseSearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK LookForLoose(HWND window, LPARAM context)
{
    auto &search = *reinterpret_cast<LooseSearch *>(context);
    DWORD pid = 0;
    wchar_t name[32] = L"";
    GetWindowThreadProcessId(window, &pid);
    GetClassNameW(window, name, 32);
    if (pid != search.pid || lstrcmpW(name, L"QuillmarLoose") != 0)
        return TRUE;
    search.found = window;
    return FALSE;
}

// The top-level window of the form's process that keeps a text of its own (--loose).
HWND LooseWindow(DWORD pid)
{
    LooseSearch search = {pid, nullptr};
    EnumWindows(LookForLoose, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

TEST(QmtitleListing, TopLevelWindowsAreListedWithTheCaptionTheSystemHoldsAndNeverAsked)
{
    ControlForm form(FormProgram, "--at 200 150 --loose");
    ASSERT_TRUE(IsWindow(form.form()));
    DWORD pid = 0;
    GetWindowThreadProcessId(form.form(), &pid);
    const HWND loose = LooseWindow(pid);
    ASSERT_NE(loose, nullptr);
    ASSERT_EQ(Caption(loose), "loose caption");
    const std::string line = HandleNumber(loose) + "\tloose caption\n";
    const std::string find = "find --pid " + std::to_string(pid) + " --class quillmarloose";
    EXPECT_TRUE(HasLineOnce(Qmtitle("list").out, line));
    EXPECT_EQ(Qmtitle(find).out, line);
    // get asks the window, which keeps another text than the system holds for it.
    EXPECT_EQ(Qmtitle("get " + HandleNumber(loose)).out, "loose text\n");
    // Nor does a listing wait while the window's thread sleeps.
    form.Stall(3000);
    const Outcome stalled = Qmtitle(find);
    EXPECT_EQ(stalled.exitCode, 0u);
    EXPECT_EQ(stalled.out, line);
}

}  // namespace
