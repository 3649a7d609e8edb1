/*
 * Runs a background thread that, every 5 ms, enumerates the visible dialog-class windows of this
 * process. For each new one it records the caption, the text and the buttons, optionally echoes a
 * line to stderr, then closes the box by posting an OK command. The thread appends to boxes_ under
 * lock_, so Boxes() copies the list under the same lock, and WaitFor polls those copies. closed_
 * is used only by Poll on that thread; it keeps a box that is still closing from being recorded
 * twice. The destructor signals stop_ and joins the thread before deleting the lock the thread
 * uses.
 */
#include "support/box_watcher.h"
#include <stdio.h>
#include <algorithm>

std::string Hex(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        // High nibble first, so 0xA1 becomes "A1".
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string BoxLine(const std::string &caption, const std::string &text)
{
    // Both parts are in hex, so a ':' or a line break inside a caption cannot break the one-line
    // format.
    return "BOX " + Hex(caption) + ":" + Hex(text);
}

BoxWatcher::BoxWatcher(bool echo) : echo_(echo)
{
    InitializeCriticalSection(&lock_);
    stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

BoxWatcher::~BoxWatcher()
{
    SetEvent(stop_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(stop_);
    DeleteCriticalSection(&lock_);
}

std::vector<BoxRecord> BoxWatcher::Boxes()
{
    EnterCriticalSection(&lock_);
    std::vector<BoxRecord> copy = boxes_;
    LeaveCriticalSection(&lock_);
    return copy;
}

bool BoxWatcher::WaitFor(size_t count, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    while (Boxes().size() < count) {
        // Unsigned subtraction keeps the elapsed time right across a wrap of the tick count.
        if (GetTickCount() - start > milliseconds)
            return false;
        Sleep(5);
    }
    return true;
}

DWORD WINAPI BoxWatcher::Run(void *self)
{
    auto *watcher = static_cast<BoxWatcher *>(self);
    while (WaitForSingleObject(watcher->stop_, 5) == WAIT_TIMEOUT)
        watcher->Poll();
    return 0;
}

struct Found {
    DWORD process;
    std::vector<HWND> boxes;
};

static BOOL CALLBACK CollectBox(HWND window, LPARAM context)
{
    auto *found = reinterpret_cast<Found *>(context);
    char className[16] = {};
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == found->process && GetClassNameA(window, className, sizeof className) &&
        strcmp(className, "#32770") == 0 && IsWindowVisible(window))
        found->boxes.push_back(window);
    return TRUE;
}

void BoxWatcher::Poll()
{
    Found found{GetCurrentProcessId(), {}};
    EnumWindows(CollectBox, reinterpret_cast<LPARAM>(&found));
    // Forget boxes that are gone, so a reused handle counts as a new box.
    closed_.erase(std::remove_if(closed_.begin(), closed_.end(),
                                 [](HWND w) { return !IsWindow(w); }),
                  closed_.end());
    for (HWND box : found.boxes) {
        if (std::find(closed_.begin(), closed_.end(), box) != closed_.end())
            continue;
        char caption[1100] = {};
        char text[1100] = {};
        GetWindowTextA(box, caption, sizeof caption);
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        // onlyOkButton holds only when IDOK exists and IDCANCEL, IDYES and IDNO are all absent.
        BoxRecord record{caption, text,
                         GetDlgItem(box, IDOK) != nullptr && GetDlgItem(box, IDCANCEL) == nullptr &&
                             GetDlgItem(box, IDYES) == nullptr && GetDlgItem(box, IDNO) == nullptr,
                         GetWindow(box, GW_OWNER) != nullptr};
        if (echo_) {
            fprintf(stderr, "%s\n", BoxLine(record.caption, record.text).c_str());
            fflush(stderr);
        }
        EnterCriticalSection(&lock_);
        boxes_.push_back(record);
        LeaveCriticalSection(&lock_);
        closed_.push_back(box);
        // Posted rather than sent, so the polling thread never waits on the box's own thread.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
}
