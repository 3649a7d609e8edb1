// qmspy and the window under the pointer: the facts of controls and forms of another
// process, titles that hold anything, the inspector's own windows passed over, and a
// target whose thread is busy, which must never stop the inspector answering.
#include <gtest/gtest.h>
#include "host/qmspy_run.h"
#include "support/control_form_process.h"
#include "window/unicode_support.h"

namespace {

const char Form[] = "tests\\control_form.exe";

std::wstring HexHandle(HWND window)
{
    wchar_t hex[16];
    // Only the low 32 bits are written, in uppercase hex without leading zeros: a handle of
    // 0x000100A4 gives "0x100A4".
    swprintf(hex, 16, L"0x%lX", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window) & 0xFFFFFFFFu));
    return hex;
}

// Each test gets a fresh form, started with "--at 60 80", and a fresh inspector process.
class SpyOnAForm : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(IsWindow(form.form())) << "no form from " << Form;
        ASSERT_TRUE(IsWindow(spy.window())) << "no window of qmspy.exe";
    }
    // Moves the pointer onto `window` at `point` and waits until the fields show it.
    void PointAt(HWND window, POINT point)
    {
        ASSERT_TRUE(MovePointer(point));
        ASSERT_TRUE(spy.WaitForField(HandleField, HandleText(window)))
            << "the fields show " << Escaped(spy.Field(HandleField)) << ", not " << Escaped(HandleText(window));
    }
    ControlForm form{Form, "--at 60 80"};
    SpyProcess spy;
};

TEST_F(SpyOnAForm, TheFieldsShowTheFactsOfTheWindowUnderThePointer)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(form.form(), &pid);
    // One row per target: the control id (0 for the form), the pointer's offset inside it, and the
    // class, name and text the fields must show.
    const struct {
        int id;   // 0 for the form itself
        int dx, dy;
        const wchar_t *className, *name, *text;
    } rows[] = {
        {101, 20, 10, L"Edit", L"Edit1", L"first edit"},
        {106, 20, 10, L"Button", L"Button3", L"Count"},
        {202, 20, 10, L"Edit", L"Edit2", L"inner edit"},   // inside the panel
        {0, 380, 260, L"QuillmarForm", L"", L"Quillmar Form"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.id);
        // Id 0 selects the form itself, which is pointed at 380, 260.
        const HWND window = row.id ? form.Control(row.id) : form.form();
        PointAt(window, Inside(window, row.dx, row.dy));
        EXPECT_EQ(spy.Field(HexField), HexHandle(window));
        EXPECT_EQ(spy.Field(TextField), row.text);
        EXPECT_EQ(spy.Field(ClassField), row.className);
        EXPECT_EQ(spy.Field(CharsetField), L"Unicode");
        EXPECT_EQ(spy.Field(NameField), row.name);
        // The id field is empty for the form.
        EXPECT_EQ(spy.Field(IdField), row.id ? std::to_wstring(row.id) : L"");
        EXPECT_EQ(spy.Field(TopHandleField), HandleText(form.form()));
        EXPECT_EQ(spy.Field(TopTitleField), L"Quillmar Form");
        EXPECT_EQ(spy.Field(PidField), std::to_wstring(pid));
        EXPECT_EQ(spy.Field(ProcessField), L"control_form.exe");
        RECT rect, client;
        GetWindowRect(window, &rect);
        GetClientRect(window, &client);
        // The rectangle is given as left, top, right, bottom in screen coordinates, and the size
        // is its width and height.
        EXPECT_EQ(spy.Field(RectField), std::to_wstring(rect.left) + L", " + std::to_wstring(rect.top) + L", " +
                                            std::to_wstring(rect.right) + L", " + std::to_wstring(rect.bottom));
        EXPECT_EQ(spy.Field(SizeField),
                  std::to_wstring(rect.right - rect.left) + L" x " + std::to_wstring(rect.bottom - rect.top));
        // GetClientRect always starts at 0, 0, so right and bottom are the client width and
        // height.
        EXPECT_EQ(spy.Field(ClientField), std::to_wstring(client.right) + L" x " + std::to_wstring(client.bottom));
        EXPECT_EQ(spy.Field(VisibleField), L"visible");
        EXPECT_EQ(spy.Field(EnabledField), L"enabled");
        EXPECT_EQ(spy.Field(RespondingField), L"yes");
    }
    // A control's text is read from the control, so a change shows while the pointer rests.
    const HWND count = form.Control(106);
    PointAt(count, Inside(count, 20, 10));
    SendMessageTimeoutW(count, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Count again"), SMTO_NORMAL, 2000, nullptr);
    EXPECT_TRUE(spy.WaitForField(TextField, L"Count again"));
}

TEST_F(SpyOnAForm, OverItsOwnWindowTheInspectorKeepsShowingTheLastWindow)
{
    const HWND edit = form.Control(101);
    PointAt(edit, Inside(edit, 20, 10));
    // Each of the inspector's own controls in turn: pointing at any of them must leave the fields
    // on edit.
    for (int id : {TextField, Finder, StatusField}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(MovePointer(Middle(spy.Control(id))));
        Serve(600);   // six looks
        EXPECT_EQ(spy.Field(HandleField), HandleText(edit));
        EXPECT_EQ(spy.Field(TextField), L"first edit");
    }
}

TEST_F(SpyOnAForm, EveryCharacterOfATitleShowsOnOneLine)
{
    // Each row gives whether the test window is Unicode or ANSI, its title, and the one-line form
    // that both title fields must show.
    const struct {
        bool unicode;
        const wchar_t *title;
        const wchar_t *shown;
    } rows[] = {
        {true, L"tab\there\r\nnext\x1b[31m red\\", L"tab\\there\\r\\nnext\\x1b[31m red\\\\"},
        {true, L"\x7F\x85\x9F|\x2028\x2029", L"\\x7f\\x85\\x9f|\\u2028\\u2029"},
        {true, L"abc\x202E\x202A\x202B\x202C\x202D" L"def\x2066\x2067\x2068\x2069",
         L"abc\\u202e\\u202a\\u202b\\u202c\\u202d" L"def\\u2066\\u2067\\u2068\\u2069"},
        {true, L"lone \xD800 and \xDC00 pair \xD83D\xDE00", L"lone \\ud800 and \\udc00 pair \xD83D\xDE00"},
        {true, L"\x6C49\x5B57 \xC81C\xBAA9 \x200B", L"\x6C49\x5B57 \xC81C\xBAA9 \x200B"},
        {false, L"ansi \x6C49\x5B57", L"ansi \x6C49\x5B57"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(Escaped(row.title));
        // One top-level window of this test process per row, at 600, 600; the pointer goes 100, 60
        // inside it.
        const OwnWindow window(row.unicode, row.title, POINT{600, 600});
        PointAt(window.handle(), Inside(window.handle(), 100, 60));
        EXPECT_EQ(spy.Field(TextField), row.shown);
        EXPECT_EQ(spy.Field(TopTitleField), row.shown);
        // The charset and class fields tell an ANSI window from a Unicode one, and an ANSI title
        // still shows in full.
        EXPECT_EQ(spy.Field(CharsetField), row.unicode ? L"Unicode" : L"ANSI");
        EXPECT_EQ(spy.Field(ClassField), row.unicode ? L"SpyTestUnicode" : L"SpyTestAnsi");
    }
}

// The inspector's thread answers throughout, while the fields say what they can of
// a busy target: a control that does not answer its read, then a form the system
// counts as not responding (under Wine and Windows: no messages taken for 5 s).
TEST_F(SpyOnAForm, ABusyTargetShowsAsNotRespondingWhileTheInspectorKeepsAnswering)
{
    const HWND count = form.Control(106), edit = form.Control(101);
    PointAt(edit, Inside(edit, 20, 10));
    // The form's thread is busy for 8000 ms from here; the tick count marks the start so that
    // later waits fit inside the stall.
    form.Stall(8000);
    const DWORD stalled = GetTickCount();
    ASSERT_TRUE(MovePointer(Inside(count, 20, 10)));
    // Reading the control's text gives up after 150 ms, and the text field then shows the caption
    // the system holds.
    const std::wstring timedOut = L"no: it did not answer within 150 ms (Text shows the caption the system holds)";
    // The inspector must keep answering for up to 4000 ms while this state is awaited.
    KeepsAnswering(spy, 4000, [&] {
        return spy.Field(HandleField) == HandleText(count) && spy.Field(RespondingField) == timedOut;
    });
    EXPECT_EQ(spy.Field(HandleField), HandleText(count));
    EXPECT_EQ(spy.Field(RespondingField), timedOut);
    EXPECT_EQ(spy.Field(TextField), L"Count");   // as the system holds it
    EXPECT_EQ(spy.Field(NameField), L"Button3");
    EXPECT_EQ(spy.Field(IdField), L"106");

    // Then the form itself, which the system counts as not responding once its thread has taken no
    // messages for 5 s.
    ASSERT_TRUE(MovePointer(Inside(form.form(), 380, 260)));
    const std::wstring hung = L"no: the system counts it as not responding";
    // The wait is cut to end before the 8000 ms stall does, so the hung state is seen while it
    // lasts: 900 ms spent so far leaves 7000 ms.
    KeepsAnswering(spy, 7900 - (GetTickCount() - stalled), [&] {
        return spy.Field(HandleField) == HandleText(form.form()) && spy.Field(RespondingField) == hung;
    });
    EXPECT_EQ(spy.Field(RespondingField), hung);
    EXPECT_EQ(spy.Field(TextField), L"Quillmar Form");
    // Awake again, it answers again.
    KeepsAnswering(spy, 5000, [&] { return spy.Field(RespondingField) == L"yes"; });
    EXPECT_EQ(spy.Field(RespondingField), L"yes");
}

TEST(Spy, IsAlwaysOnTopAwareOfEachMonitorsDpiAndTitledQuillmarSpy)
{
    SpyProcess spy;
    ASSERT_TRUE(IsWindow(spy.window()));
    // The inspector stays above other windows, is per-monitor DPI aware, and carries its title
    // without the frozen mark.
    EXPECT_TRUE(GetWindowLongW(spy.window(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    const DPI_AWARENESS_CONTEXT context = GetWindowDpiAwarenessContext(spy.window());
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(context), DPI_AWARENESS_PER_MONITOR_AWARE);
    wchar_t title[64];
    GetWindowTextW(spy.window(), title, 64);
    EXPECT_EQ(std::wstring(title), L"Quillmar Spy");
}

}  // namespace
