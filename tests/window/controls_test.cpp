// Controls of another process (tests/control_form.exe): their texts, their
// names, finding them by name or ID, the window at a point, and picking a
// window with a real click of the X pointer.
#include <gtest/gtest.h>
#include <functional>
#include <vector>
#include "support/box_watcher.h"
#include "support/control_form_process.h"
#include "support/xdotool.h"
#include "window/unicode_support.h"

namespace {

const char Form[] = "tests\\control_form.exe";

// Adds the control exports of the DLL to the Unicode ones; each is null when missing, and SetUp
// checks only Pick.
struct ControlExports : UnicodeExports {
    ControlExports()
    {
        CaptionW = ExportOf<decltype(CaptionW)>(module, "QM_GetWindowCaptionW");
        NameW = ExportOf<decltype(NameW)>(module, "QM_GetControlNameW");
        NameUtf8 = ExportOf<decltype(NameUtf8)>(module, "QM_GetControlNameUtf8");
        FindW = ExportOf<decltype(FindW)>(module, "QM_FindControlW");
        FindUtf8 = ExportOf<decltype(FindUtf8)>(module, "QM_FindControlUtf8");
        AtPoint = ExportOf<decltype(AtPoint)>(module, "QM_WindowFromPoint");
        Pick = ExportOf<decltype(Pick)>(module, "QM_PickWindow");
    }
    // Reads through NameW into 300 units; a negative result is a status, gives an empty name and
    // reaches the caller only through `status`.
    std::wstring Name(HWND control, int *status = nullptr)
    {
        wchar_t name[300];
        const int length = NameW(control, name, 300);
        if (status)
            *status = length;
        return length < 0 ? L"" : name;
    }

    int(WINAPI *CaptionW)(HWND, wchar_t *, int);
    int(WINAPI *NameW)(HWND, wchar_t *, int);
    int(WINAPI *NameUtf8)(HWND, char *, int);
    int(WINAPI *FindW)(HWND, const wchar_t *, HWND *);
    int(WINAPI *FindUtf8)(HWND, const char *, HWND *);
    int(WINAPI *AtPoint)(int, int, int, HWND *);
    int(WINAPI *Pick)(int, unsigned int, HANDLE, HWND *);
};

class Controls : public testing::Test {
protected:
    // Stops the test when the DLL, its pick export or the form's window is missing, since every
    // test below needs all three.
    void SetUp() override
    {
        ASSERT_NE(dll.module, nullptr);
        ASSERT_NE(dll.Pick, nullptr);
        ASSERT_TRUE(IsWindow(form.form())) << "no form from " << Form;
    }
    ControlExports dll;
    // Declared after dll, so the form starts after the DLL has loaded and is ended before it is
    // freed.
    ControlForm form{Form, "--at 200 150"};
};

// The controls of the form in the order it created them, panel's two inside.
const struct {
    // Each expected name is the class plus the rank among controls of that class over the whole
    // form: Edit2 lies in the panel, so the edit after the panel is Edit3.
    int id;
    const wchar_t *name;
} Named[] = {{101, L"Edit1"},   {102, L"Button1"}, {103, L"Static1"}, {104, L"QuillmarPanel1"},
             {201, L"Button2"}, {202, L"Edit2"},   {105, L"Edit3"},   {106, L"Button3"}};

TEST_F(Controls, AControlIsAskedForItsTextSoAReadGivesWhatASetWrote)
{
    // Control 105 is expected to start with the text "typed fifteen".
    const HWND typed = form.Control(105);
    EXPECT_EQ(Escaped(dll.ReadW(typed)), "typed fifteen");
    EXPECT_EQ(dll.ReadUtf8(typed), "typed fifteen");
    // A Latin letter, a surrogate pair and two CJK characters, so the UTF-16 and UTF-8 forms
    // differ in length.
    const std::wstring text = L"caf\xE9 \xD83D\xDE00 \x6C49\x5B57";
    ASSERT_EQ(dll.SetW(typed, text.c_str(), 0), 0);
    int status = 0;
    EXPECT_EQ(Escaped(dll.ReadW(typed, &status)), Escaped(text));
    // The status counts UTF-16 units, the pair as two: 10 for this text.
    EXPECT_EQ(status, static_cast<int>(text.size()));
    EXPECT_EQ(Hex(dll.ReadUtf8(typed)), Hex(Utf8(text)));
    EXPECT_EQ(Hex(form.Text(105)), Hex(Utf8(text)));   // what the control itself holds
    // A control's text longer than the first room the DLL reads into.
    const std::wstring longText(3000, L'\x6C49');
    ASSERT_EQ(dll.SetW(form.Control(202), longText.c_str(), 0), 0);
    EXPECT_EQ(Escaped(dll.ReadW(form.Control(202), &status)), Escaped(longText));
    EXPECT_EQ(status, 3000);
}

TEST_F(Controls, AControlOfAStalledFormTimesOutWhileCaptionsAnswerAtOnce)
{
    // The form's thread serves nothing for 3 s, far longer than the 300 ms that the reads below
    // allow.
    form.Stall(3000);
    int status = 0;
    // A control's text needs an answer from its thread, so the read gives up after 300 ms with -2
    // and an empty text.
    EXPECT_EQ(dll.ReadW(form.Control(101), &status, 300), L"");
    EXPECT_EQ(status, -2);
    // The form's title and a control's caption come from the system, without a wait.
    EXPECT_EQ(Escaped(dll.ReadW(form.form(), &status, 300)), "Quillmar Form");
    wchar_t caption[64];
    // The return is the caption's length: 2 for "OK", 13 for "Quillmar Form".
    EXPECT_EQ(dll.CaptionW(form.Control(102), caption, 64), 2);
    EXPECT_EQ(Escaped(caption), "OK");
    EXPECT_EQ(dll.CaptionW(form.form(), caption, 64), 13);
    EXPECT_EQ(Escaped(caption), "Quillmar Form");
}

TEST_F(Controls, CaptionsOfEveryLengthAreReadWholeAndCutLikeSnprintf)
{
    // Lengths on each side of 1023 and 1024, and 5000, which still fits the 6000-unit buffer.
    for (int length : {0, 1022, 1023, 1024, 5000}) {
        const std::wstring title(length, L'\xE9');
        ASSERT_EQ(dll.SetW(form.form(), title.c_str(), 0), 0);
        std::wstring read(6000, L'#');
        // Like snprintf, the full length comes back whatever the room.
        EXPECT_EQ(dll.CaptionW(form.form(), &read[0], 6000), length) << length;
        EXPECT_EQ(read.c_str(), title) << length;
        // Room 3 holds two characters and a terminator; small[3] staying '#' shows nothing is
        // written past the stated room.
        wchar_t small[4] = {L'#', L'#', L'#', L'#'};
        EXPECT_EQ(dll.CaptionW(form.form(), small, 3), length) << length;
        EXPECT_EQ(std::wstring(small), title.substr(0, 2)) << length;
        EXPECT_EQ(small[3], L'#') << length;
    }
    const std::wstring pair = L"a\xD83D\xDE00";
    ASSERT_EQ(dll.SetW(form.form(), pair.c_str(), 0), 0);
    wchar_t cut[3];
    // Room 3 would hold "a" and half of the pair, so only "a" is written, yet the full length 3 is
    // returned.
    EXPECT_EQ(dll.CaptionW(form.form(), cut, 3), 3);
    EXPECT_EQ(std::wstring(cut), L"a");   // never half a pair
    // -1 for a null window, -3 for a null buffer with nonzero room.
    EXPECT_EQ(dll.CaptionW(nullptr, cut, 3), -1);
    EXPECT_EQ(dll.CaptionW(form.form(), nullptr, 3), -3);
}

TEST_F(Controls, EachControlIsNamedByItsClassAndRankInsideTheWholeForm)
{
    for (const auto &row : Named) {
        SCOPED_TRACE(row.id);
        int status = 0;
        EXPECT_EQ(Escaped(dll.Name(form.Control(row.id), &status)), Escaped(row.name));
        EXPECT_EQ(status, static_cast<int>(wcslen(row.name)));
        char utf8[64];
        EXPECT_EQ(dll.NameUtf8(form.Control(row.id), utf8, 64), static_cast<int>(wcslen(row.name)));
        EXPECT_EQ(FromUtf8(utf8), row.name);
    }
    int status = 0;
    EXPECT_EQ(dll.Name(form.form(), &status), L"");
    EXPECT_EQ(status, -7);   // a top-level window has no name
    EXPECT_EQ(dll.Name(nullptr, &status), L"");
    EXPECT_EQ(status, -1);
    wchar_t cut[6] = L"#####";
    // "QuillmarPanel1" has 14 characters; room 5 holds four and a terminator, and the return is
    // still 14.
    EXPECT_EQ(dll.NameW(form.Control(104), cut, 5), 14);
    EXPECT_EQ(std::wstring(cut), L"Quil");
    // A null buffer with room 0 only asks for the length; with room 5 it is refused with -3.
    EXPECT_EQ(dll.NameW(form.Control(104), nullptr, 0), 14);
    EXPECT_EQ(dll.NameW(form.Control(104), nullptr, 5), -3);
}

TEST_F(Controls, AControlIsFoundByItsNameInAnyCaseOrByItsId)
{
    // Decimal text finds by ID; "Edit0", "Edit01", "Edit" and "1" match nothing, and inside the
    // panel neither Edit1 nor 106 is found, as both lie outside it.
    const struct {
        HWND within;
        const char *control;
        // 0 when found; otherwise -7 for no match, -3 for empty text, -5 for the text ending in
        // byte C3, -1 for a null window.
        int status;
        int id;   // of the control found
    } rows[] = {
        {form.form(), "Edit1", 0, 101},          {form.form(), "edit2", 0, 202},
        {form.form(), "BUTTON3", 0, 106},        {form.form(), "quillmarpanel1", 0, 104},
        {form.form(), "105", 0, 105},            {form.form(), "201", 0, 201},
        {form.form(), "Static1", 0, 103},        {form.form(), "Edit4", -7, 0},
        {form.form(), "Edit0", -7, 0},           {form.form(), "Edit01", -7, 0},
        {form.form(), "Edit", -7, 0},            {form.form(), "1", -7, 0},
        {form.form(), "99999999999", -7, 0},     {form.form(), "", -3, 0},
        {form.form(), "Edit\xC3", -5, 0},        {nullptr, "Edit1", -1, 0},
        // Inside the panel: names keep their rank in the whole form.
        {form.Control(104), "Edit2", 0, 202},    {form.Control(104), "button2", 0, 201},
        {form.Control(104), "Edit1", -7, 0},     {form.Control(104), "106", -7, 0},
        {form.Control(104), "202", 0, 202},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.control);
        // Non-null at the start, so the test sees that a failed search writes null.
        HWND found = reinterpret_cast<HWND>(1);
        EXPECT_EQ(dll.FindUtf8(row.within, row.control, &found), row.status);
        EXPECT_EQ(found, row.id ? form.Control(row.id) : nullptr);
        // The -5 row is tried through the UTF-8 export only.
        if (row.status == -5)
            continue;
        found = reinterpret_cast<HWND>(1);
        EXPECT_EQ(dll.FindW(row.within, FromUtf8(row.control).c_str(), &found), row.status);
        EXPECT_EQ(found, row.id ? form.Control(row.id) : nullptr);
    }
    // A null out-pointer and a null name are each refused with -3.
    EXPECT_EQ(dll.FindW(form.form(), L"Edit1", nullptr), -3);
    HWND found = nullptr;
    EXPECT_EQ(dll.FindW(form.form(), nullptr, &found), -3);
}

BOOL CALLBACK Collect(HWND child, LPARAM list)
{
    // Appends to the vector whose address comes as the LPARAM; TRUE keeps the enumeration going.
    reinterpret_cast<std::vector<HWND> *>(list)->push_back(child);
    return TRUE;
}

// Every descendant of `window`, in the platform's order.
std::vector<HWND> Descendants(HWND window)
{
    std::vector<HWND> all;
    // EnumChildWindows visits grandchildren too, so the two controls inside the panel are
    // included.
    EnumChildWindows(window, Collect, reinterpret_cast<LPARAM>(&all));
    return all;
}

TEST(ControlNames, EveryControlOfABigFormIsFoundAgainByItsName)
{
    ControlExports dll;
    ControlForm form(Form, "--controls 50");
    ASSERT_TRUE(IsWindow(form.form()));
    const std::vector<HWND> all = Descendants(form.form());
    // The 8 controls of Named plus the 50 added fields: 58.
    ASSERT_EQ(all.size(), 58u);
    std::vector<std::wstring> names;
    for (HWND control : all) {
        const std::wstring name = dll.Name(control);
        SCOPED_TRACE(Escaped(name));
        HWND found = nullptr;
        // Each control's own name must lead back to that control, those in the panel included.
        EXPECT_EQ(dll.FindW(form.form(), name.c_str(), &found), 0);
        EXPECT_EQ(found, control);
        names.push_back(name);
    }
    EXPECT_EQ(names.back(), L"Edit53");   // the 50 fields follow the three edits
}

// xdotool's words for a click at `point`; the pointer comes from elsewhere, so that it moves.
std::string ClickAt(POINT point)
{
    // For point (300, 200): "mousemove 340 240 mousemove 300 200 sleep 0.2 click 1", so the
    // pointer arrives and rests 0.2 s before button 1 is pressed.
    return "mousemove " + std::to_string(point.x + 40) + " " + std::to_string(point.y + 40) + " mousemove " +
           std::to_string(point.x) + " " + std::to_string(point.y) + " sleep 0.2 click 1";
}

// A screen point inside `window`, `dx`, `dy` from its top-left corner.
POINT Inside(HWND window, int dx = 5, int dy = 5)
{
    RECT rect;
    GetWindowRect(window, &rect);
    // Screen coordinates: for a window whose corner is at (250, 180), the defaults give (255,
    // 185).
    return POINT{rect.left + dx, rect.top + dy};
}

TEST_F(Controls, TheWindowAtAPointIsTheTopLevelWindowOrTheInnermostControl)
{
    const struct {
        int id;   // 0 for the form itself
        int dx, dy;
    } rows[] = {{101, 5, 5}, {106, 5, 5}, {201, 3, 3}, {202, 5, 5}, {104, 200, 50}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.id);
        const POINT point = Inside(form.Control(row.id), row.dx, row.dy);
        HWND found = nullptr;
        // Mode 1 is expected to give the innermost control under the point and mode 0 the
        // top-level form, for each row.
        EXPECT_EQ(dll.AtPoint(point.x, point.y, 1, &found), 0);
        EXPECT_EQ(found, form.Control(row.id));
        EXPECT_EQ(dll.AtPoint(point.x, point.y, 0, &found), 0);
        EXPECT_EQ(found, form.form());
    }
    HWND found = reinterpret_cast<HWND>(1);
    // Mode 2 is refused with -3 and still writes null to found.
    EXPECT_EQ(dll.AtPoint(0, 0, 2, &found), -3);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(dll.AtPoint(0, 0, 0, nullptr), -3);
}

// A pick on a thread of its own, so that this one can drive the pointer.
struct PickOnAThread {
    // The pick starts here; status 1 and picked 1 remain until it answers, so a pick that never
    // returned stays visible.
    PickOnAThread(ControlExports &dll, int flags, unsigned int timeoutMs, HANDLE cancel = nullptr)
        : dll(dll), flags(flags), timeoutMs(timeoutMs), cancel(cancel)
    {
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    // Waiting here keeps this object, which the thread writes into, alive while the pick runs, up
    // to 60 s.
    ~PickOnAThread() { Finish(); }
    // Waits for the answer.
    void Finish()
    {
        if (thread) {
            // 60 s exceeds the 20 s timeouts the tests give a pick.
            WaitForSingleObject(thread, 60000);
            CloseHandle(thread);
            thread = nullptr;
        }
    }
    static DWORD WINAPI Run(void *self)
    {
        auto *me = static_cast<PickOnAThread *>(self);
        // status and picked are written by this thread and read only after Finish has waited for
        // it.
        me->status = me->dll.Pick(me->flags, me->timeoutMs, me->cancel, &me->picked);
        return 0;
    }
    ControlExports &dll;
    int flags;
    unsigned int timeoutMs;
    HANDLE cancel;
    HANDLE thread = nullptr;
    int status = 1;
    HWND picked = reinterpret_cast<HWND>(1);
};

// Long enough for a pick's thread to hold its hooks before the click comes.
constexpr DWORD HooksSettle = 1000;

TEST_F(Controls, APickAnswersTheWindowClickedAndSwallowsTheClick)
{
    // A point 20,10 into button 106; the end of this test shows that a plain click there counts as
    // a click of the form.
    const POINT count = Inside(form.Control(106), 20, 10);
    // Flag 1 is expected to answer the control clicked, flag 0 the top-level form.
    for (int flags : {1, 0}) {
        SCOPED_TRACE(flags);
        PickOnAThread pick(dll, flags, 20000);
        Sleep(HooksSettle);
        Xdotool(ClickAt(count));
        pick.Finish();
        EXPECT_EQ(pick.status, 0);
        EXPECT_EQ(pick.picked, flags ? form.Control(106) : form.form());
        // A press that got through alone would leave the button held down.
        DWORD_PTR state = 0;
        // SMTO_ABORTIFHUNG and 5 s keep the test from hanging on a form that does not answer.
        ASSERT_TRUE(SendMessageTimeoutW(form.Control(106), BM_GETSTATE, 0, 0, SMTO_ABORTIFHUNG, 5000, &state));
        EXPECT_EQ(state & BST_PUSHED, 0u);
    }
    Sleep(500);   // a click that got through has reached the button by now
    EXPECT_EQ(form.Clicks(), 0) << "the click pressed the button under it";
    // Without a pick the same click does press it: the test's click is real.
    Xdotool(ClickAt(count));
    // Polls up to 50 times 100 ms, 5 s, for the click to be counted.
    for (int i = 0; i < 50 && form.Clicks() == 0; ++i)
        Sleep(100);
    EXPECT_EQ(form.Clicks(), 1);
}

TEST_F(Controls, EscTheCancelEventAndTheTimeoutEndAPick)
{
    const POINT label = Inside(form.Control(103));
    {
        PickOnAThread pick(dll, 0, 20000);
        Sleep(HooksSettle);
        // The pointer rests on the label, then Escape ends the pick with -8 and no window.
        Xdotool("mousemove " + std::to_string(label.x) + " " + std::to_string(label.y) + " sleep 0.2 key Escape");
        pick.Finish();
        EXPECT_EQ(pick.status, -8);
        EXPECT_EQ(pick.picked, nullptr);
    }
    HANDLE cancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
        PickOnAThread pick(dll, 0, 20000, cancel);
        // 200 ms lets the pick begin waiting before the event is set.
        Sleep(200);
        SetEvent(cancel);
        pick.Finish();
        EXPECT_EQ(pick.status, -8);
        EXPECT_EQ(pick.picked, nullptr);
    }
    CloseHandle(cancel);
    {
        // Nothing happens within 300 ms, so the pick ends with -2, the same status as a read that
        // timed out.
        PickOnAThread pick(dll, 0, 300);
        pick.Finish();
        EXPECT_EQ(pick.status, -2);
        EXPECT_EQ(pick.picked, nullptr);
    }
    HWND picked = reinterpret_cast<HWND>(1);
    EXPECT_EQ(dll.Pick(0, 300, reinterpret_cast<HANDLE>(0x1234), &picked), -3);   // no such handle
    // A flag of 4 and a null out-pointer are refused with -3 like the bad handle, and picked is
    // still set to null.
    EXPECT_EQ(dll.Pick(4, 300, nullptr, &picked), -3);
    EXPECT_EQ(picked, nullptr);
    EXPECT_EQ(dll.Pick(0, 300, nullptr, nullptr), -3);
}

}   // namespace
