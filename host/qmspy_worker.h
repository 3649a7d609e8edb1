// The thread that asks other windows, so that the inspector's own thread never waits
// on one: it takes the newest request and posts the Facts it finds to the inspector.
#pragma once
#include <windows.h>
#include <string>
#include "qmspy_facts.h"

// Posted to the inspector with a Facts * in lParam, which the inspector deletes.
const UINT FactsMessage = WM_APP + 1;

class Worker {
public:
    // Starts the thread; it posts to `inspector` and calls `quillmar`, which must outlive it.
    Worker(HWND inspector, const QuillmarExports &quillmar);
    // Waits a moment for the thread to end (a read never takes longer than its timeout).
    ~Worker();
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    // Each replaces a request not yet taken up, but a look never replaces a set.
    void LookAt(POINT point, unsigned generation);
    void LookAt(HWND window, unsigned generation);
    void Set(HWND window, const std::wstring &text, unsigned generation);

private:
    enum class Kind { None, Point, Window, Set };
    struct Request {
        Kind kind = Kind::None;
        POINT point = {};
        HWND window = nullptr;
        std::wstring text;
        unsigned generation = 0;
    };
    static DWORD WINAPI Run(void *self);
    void Ask(const Request &request);
    Facts Answer(const Request &request) const;

    HWND inspector_;
    const QuillmarExports &quillmar_;
    CRITICAL_SECTION lock_;   // guards next_ and stop_
    Request next_;            // the newest request; Kind::None once taken
    bool stop_ = false;
    HANDLE wake_;             // set when there is a request or the thread is to stop
    HANDLE thread_;
};
