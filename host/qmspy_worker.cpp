// The inspector's worker thread: one slot for the newest request, one thread to answer it.
#include "qmspy_worker.h"

Worker::Worker(HWND inspector, const QuillmarExports &quillmar) : inspector_(inspector), quillmar_(quillmar)
{
    InitializeCriticalSection(&lock_);
    wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

Worker::~Worker()
{
    EnterCriticalSection(&lock_);
    stop_ = true;
    LeaveCriticalSection(&lock_);
    SetEvent(wake_);
    // A set waits up to SetTimeoutMs; a thread still busy after that is left to the process's end.
    if (thread_ && WaitForSingleObject(thread_, SetTimeoutMs + 1000) == WAIT_OBJECT_0) {
        CloseHandle(thread_);
        CloseHandle(wake_);
        DeleteCriticalSection(&lock_);
    }
}

void Worker::Ask(const Request &request)
{
    EnterCriticalSection(&lock_);
    // A set waiting to be taken up is never lost to a look; it reads the facts after anyway.
    if (next_.kind != Kind::Set || request.kind == Kind::Set)
        next_ = request;
    LeaveCriticalSection(&lock_);
    SetEvent(wake_);
}

void Worker::LookAt(POINT point, unsigned generation)
{
    Request request;
    request.kind = Kind::Point;
    request.point = point;
    request.generation = generation;
    Ask(request);
}

void Worker::LookAt(HWND window, unsigned generation)
{
    Request request;
    request.kind = Kind::Window;
    request.window = window;
    request.generation = generation;
    Ask(request);
}

void Worker::Set(HWND window, const std::wstring &text, unsigned generation)
{
    Request request;
    request.kind = Kind::Set;
    request.window = window;
    request.text = text;
    request.generation = generation;
    Ask(request);
}

Facts Worker::Answer(const Request &request) const
{
    switch (request.kind) {
    case Kind::Point:
        return FactsAtPoint(quillmar_, request.point);
    case Kind::Window:
        return FactsOfWindow(quillmar_, request.window);
    default:
        return SetAndRead(quillmar_, request.window, request.text);
    }
}

DWORD WINAPI Worker::Run(void *self)
{
    Worker &worker = *static_cast<Worker *>(self);
    for (;;) {
        WaitForSingleObject(worker.wake_, INFINITE);
        EnterCriticalSection(&worker.lock_);
        const bool stop = worker.stop_;
        const Request request = worker.next_;
        worker.next_ = Request();
        LeaveCriticalSection(&worker.lock_);
        if (stop)
            return 0;
        if (request.kind == Kind::None)
            continue;
        Facts *facts = new Facts(worker.Answer(request));
        facts->generation = request.generation;
        if (!PostMessageW(worker.inspector_, FactsMessage, 0, reinterpret_cast<LPARAM>(facts)))
            delete facts;
    }
}
