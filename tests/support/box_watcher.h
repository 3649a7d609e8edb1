// Finds the message boxes this process shows, records their bytes and closes them,
// so that every box is asserted exactly and no test waits on one.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

struct BoxRecord {
    std::string caption;
    std::string text;
    bool onlyOkButton;   // the box has an OK button and no other
    bool hasOwner;
};

class BoxWatcher {
public:
    // With echo set, each box is also written to stderr as a line
    // "BOX <caption hex>:<text hex>" before it is closed: a child process of a
    // death test reports its boxes this way.
    explicit BoxWatcher(bool echo = false);
    ~BoxWatcher();
    BoxWatcher(const BoxWatcher &) = delete;
    BoxWatcher &operator=(const BoxWatcher &) = delete;

    std::vector<BoxRecord> Boxes();
    // Waits until at least `count` boxes were seen, up to `milliseconds`.
    bool WaitFor(size_t count, DWORD milliseconds = 5000);

private:
    static DWORD WINAPI Run(void *self);
    void Poll();

    HANDLE thread_ = nullptr;
    HANDLE stop_ = nullptr;
    bool echo_;
    CRITICAL_SECTION lock_;
    std::vector<BoxRecord> boxes_;
    std::vector<HWND> closed_;
};

// Upper-case hex of the bytes, as BoxWatcher echoes them.
std::string Hex(const std::string &bytes);
// The line a death test's child writes for a box, for matching its stderr.
std::string BoxLine(const std::string &caption, const std::string &text);
