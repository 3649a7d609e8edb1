// qmspy frozen: by its checkbox, its keys and the finder dragged onto a window; the
// fields that stay on the frozen window and keep its facts current; and a new text
// set on it, with the outcome in words.
#include <gtest/gtest.h>
#include "host/qmspy_run.h"
#include "support/box_watcher.h"
#include "support/control_form_process.h"
#include "support/xdotool.h"
#include "window/unicode_support.h"

namespace {

// The form program that each test starts; SetUp names it when no form window shows up.
const char Form[] = "tests\\control_form.exe";

// Each test gets its own form, started with "--at 60 80", and its own inspector process. Members
// are built in declaration order, so the form exists before the inspector starts.
class FrozenSpy : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(IsWindow(form.form())) << "no form from " << Form;
        ASSERT_TRUE(IsWindow(spy.window())) << "no window of qmspy.exe";
    }
    // Puts the pointer 20, 10 inside `window` and waits until the handle field names it, so every
    // later check starts from a known target. An ASSERT here returns only from this helper, not
    // from the test.
    void PointAt(HWND window)
    {
        ASSERT_TRUE(MovePointer(Inside(window, 20, 10)));
        ASSERT_TRUE(spy.WaitForField(HandleField, HandleText(window)))
            << "the fields show " << Escaped(spy.Field(HandleField)) << ", not " << Escaped(HandleText(window));
    }
    // Clicks `id` of the inspector with the X pointer.
    void Click(int id)
    {
        // xdotool clicks wherever the pointer is, so the pointer goes to the control's middle
        // first.
        ASSERT_TRUE(MovePointer(Middle(spy.Control(id))));
        Xdotool("click 1");
    }
    // The pointer moves onto `window`, and for six looks the fields stay on `frozen`.
    void StaysOn(HWND frozen, HWND window)
    {
        ASSERT_TRUE(MovePointer(Inside(window, 20, 10)));
        Serve(600);
        // EXPECT rather than ASSERT, so the test still runs its later checks after a failed hold.
        EXPECT_EQ(spy.Field(HandleField), HandleText(frozen));
    }
    ControlForm form{Form, "--at 60 80"};
    SpyProcess spy;
};

TEST_F(FrozenSpy, TheCheckboxAndF5FreezeAndThawTheFields)
{
    // Control 101 is frozen first; 106 is where the pointer goes while the freeze holds.
    const HWND edit = form.Control(101), count = form.Control(106);
    PointAt(edit);
    Click(FreezeBox);
    ASSERT_TRUE(WaitUntil([&] { return spy.Frozen(); }));
    wchar_t title[64];
    GetWindowTextW(spy.window(), title, 64);
    EXPECT_EQ(std::wstring(title), L"Quillmar Spy - frozen");
    StaysOn(edit, count);
    // The inspector has the keyboard since the click.
    Xdotool("key F5");
    EXPECT_TRUE(WaitUntil([&] { return !spy.Frozen(); }));
    // StaysOn left the pointer on count, so once thawed the fields must follow it there.
    EXPECT_TRUE(spy.WaitForField(HandleField, HandleText(count)));
    GetWindowTextW(spy.window(), title, 64);
    EXPECT_EQ(std::wstring(title), L"Quillmar Spy");
    Xdotool("key F5");
    ASSERT_TRUE(WaitUntil([&] { return spy.Frozen(); }));
    // The second freeze took the window under the pointer, count, not edit, which was frozen
    // first.
    StaysOn(count, edit);
}

TEST_F(FrozenSpy, CtrlAltFFreezesFromAnotherProgramsWindow)
{
    const HWND edit = form.Control(101), count = form.Control(106);
    PointAt(count);
    // A click on the form gives it the keyboard.
    Xdotool("click 1");
    // The form must count the click before the keys are sent, so the shortcut is shown to work
    // while another program's window has the keyboard.
    ASSERT_TRUE(WaitUntil([&] { return form.Clicks() == 1; }));
    Xdotool("key ctrl+alt+f");
    ASSERT_TRUE(WaitUntil([&] { return spy.Frozen(); }));
    StaysOn(count, edit);
    Xdotool("key ctrl+alt+f");
    EXPECT_TRUE(WaitUntil([&] { return !spy.Frozen(); }));
    EXPECT_TRUE(spy.WaitForField(HandleField, HandleText(edit)));
}

TEST_F(FrozenSpy, TheFrozenWindowsFactsStayCurrent)
{
    const HWND edit = form.Control(105), count = form.Control(106);
    PointAt(edit);
    Click(FreezeBox);
    ASSERT_TRUE(WaitUntil([&] { return spy.Frozen(); }));
    // Text, enabled state and visibility are changed through the API while the freeze holds on
    // control 105, and each change must show in its field. The two-second timeout keeps a busy
    // form from hanging the test.
    SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"changed \x6C49"), SMTO_NORMAL, 2000, nullptr);
    EXPECT_TRUE(spy.WaitForField(TextField, L"changed \x6C49"));
    EnableWindow(edit, FALSE);
    EXPECT_TRUE(spy.WaitForField(EnabledField, L"disabled"));
    ShowWindow(edit, SW_HIDE);
    EXPECT_TRUE(spy.WaitForField(VisibleField, L"hidden"));
    StaysOn(edit, count);
}

TEST_F(FrozenSpy, AFrozenWindowThatGoesAwayIsSaidToBeGone)
{
    // A top-level window of this test process at 600, 600, so the test can destroy it while it is
    // frozen.
    OwnWindow window(true, L"short-lived", POINT{600, 600});
    PointAt(window.handle());
    Click(FreezeBox);
    ASSERT_TRUE(WaitUntil([&] { return spy.Frozen(); }));
    // Taken before Destroy, because the expected status names the handle the window had.
    const std::wstring handle = HandleText(window.handle());
    window.Destroy();
    EXPECT_TRUE(spy.WaitForField(StatusField, L"The frozen window " + handle + L" is gone. F5 follows the pointer again."))
        << Escaped(spy.Field(StatusField));
    EXPECT_EQ(spy.Field(HandleField), L"");
    EXPECT_EQ(spy.Field(TextField), L"");
}

TEST_F(FrozenSpy, ANewTextIsSetOnTheFrozenWindowAndTheOutcomeShownInWords)
{
    const HWND typed = form.Control(105);
    PointAt(typed);
    Click(FreezeBox);
    ASSERT_TRUE(WaitUntil([&] { return spy.Frozen(); }));
    const std::wstring text = L"caf\xE9 \xD83D\xDE00 \x6C49\x5B57";
    ASSERT_TRUE(SendMessageTimeoutW(spy.Control(NewTextField), WM_SETTEXT, 0,
                                    reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL, 2000, nullptr));
    Click(SetButton);
    EXPECT_TRUE(spy.WaitForField(StatusField, L"Set the text of " + HandleText(typed) + L"."))
        << Escaped(spy.Field(StatusField));
    // The control's own text must equal the UTF-8 of what was sent; both sides pass through Hex
    // before the comparison.
    EXPECT_EQ(Hex(form.Text(105)), Hex(Utf8(text)));   // what the control itself holds
    EXPECT_EQ(spy.Field(TextField), text);

    // A busy window: the set gives up after its timeout, and the inspector answers meanwhile.
    form.Stall(4000);
    ASSERT_TRUE(SendMessageTimeoutW(spy.Control(NewTextField), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"late"),
                                    SMTO_NORMAL, 2000, nullptr));
    Click(SetButton);
    const std::wstring notSet = L"Not set: " + HandleText(typed) +
                                L" did not answer within 1000 ms (not responding); it may still take the text "
                                L"when it wakes.";
    KeepsAnswering(spy, 3000, [&] { return spy.Field(StatusField) == notSet; });
    EXPECT_EQ(spy.Field(StatusField), notSet);
}

// The outline while the finder is dragged: the inspector's window of that class.
HWND VisibleOutline(DWORD pid)
{
    // FindWindowExW with a null parent walks the top-level windows of the outline class, each call
    // resuming after the previous hit. The first one that is visible and belongs to `pid` is
    // returned, so an outline of any other process is passed over; null when there is none.
    HWND outline = nullptr;
    while ((outline = FindWindowExW(nullptr, outline, L"QuillmarSpyOutline", nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(outline, &owner);
        if (owner == pid && IsWindowVisible(outline))
            return outline;
    }
    return nullptr;
}

TEST_F(FrozenSpy, TheFinderOutlinesTheWindowUnderItAndSelectsItOnRelease)
{
    const HWND ok = form.Control(102), edit = form.Control(101);
    DWORD pid = 0;
    GetWindowThreadProcessId(spy.window(), &pid);
    ASSERT_TRUE(MovePointer(Middle(spy.Control(Finder))));
    Xdotool("mousedown 1");
    Serve(300);
    const POINT onOk = Inside(ok, 30, 12);
    // The pointer first stops 40 pixels left of and 40 below the point on OK, then after 0.2 s
    // moves onto it, so the drag crosses over to the target instead of starting on it.
    Xdotool("mousemove " + std::to_string(onOk.x - 40) + " " + std::to_string(onOk.y + 40) + " sleep 0.2 mousemove " +
            std::to_string(onOk.x) + " " + std::to_string(onOk.y));
    EXPECT_TRUE(spy.WaitForField(HandleField, HandleText(ok)));
    HWND outline = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (outline = VisibleOutline(pid)) != nullptr; })) << "no outline";
    RECT framed, target;
    GetWindowRect(ok, &target);
    // The outline must cover exactly the OK button's window rectangle.
    ASSERT_TRUE(WaitUntil([&] { return GetWindowRect(outline, &framed) && EqualRect(&framed, &target); }))
        << "the outline frames " << framed.left << ", " << framed.top << ", " << framed.right << ", " << framed.bottom;
    EXPECT_FALSE(spy.Frozen());

    Xdotool("mouseup 1");
    ASSERT_TRUE(WaitUntil([&] { return spy.Frozen(); }));
    EXPECT_TRUE(WaitUntil([&] { return VisibleOutline(pid) == nullptr; })) << "the outline stayed";
    StaysOn(ok, edit);
    // The release over the button must not press it: the form counts no click.
    EXPECT_EQ(form.Clicks(), 0) << "the release pressed the button under it";
}

}  // namespace
