// Probes for what the text routines do with memory: a page fenced by no-access
// pages, and a log of the heap calls made through this program's own imports.
#pragma once
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <optional>
#include <string>
#include "support/iat_patch.h"

// One read-write page between two no-access pages. Bytes placed at its end run
// into the upper fence, bytes placed at its start follow the lower one, so a
// routine that reads a byte outside them faults.
class FencedPage {
public:
    static constexpr size_t Size = 4096;

    FencedPage()
        : base_(static_cast<char *>(VirtualAlloc(nullptr, 3 * Size, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS)))
    {
    }
    ~FencedPage() { VirtualFree(base_, 0, MEM_RELEASE); }
    FencedPage(const FencedPage &) = delete;
    FencedPage &operator=(const FencedPage &) = delete;

    // The bytes, terminator included, end on the last byte before the upper fence.
    const char *TextAtEnd(const std::string &text, bool readOnly = true)
    {
        return Place(Size - text.size() - 1, text.c_str(), text.size() + 1, readOnly);
    }
    // The text starts on the first byte after the lower fence.
    const char *TextAtStart(const std::string &text, bool readOnly = true)
    {
        return Place(0, text.c_str(), text.size() + 1, readOnly);
    }
    // Raw bytes without a terminator, ending at the upper fence.
    const char *BytesAtEnd(const std::string &bytes)
    {
        return Place(Size - bytes.size(), bytes.data(), bytes.size(), true);
    }

private:
    const char *Place(size_t offset, const char *bytes, size_t count, bool readOnly)
    {
        DWORD old = 0;
        char *page = base_ + Size;
        VirtualProtect(page, Size, PAGE_READWRITE, &old);
        memset(page, 0x5A, Size);
        memcpy(page + offset, bytes, count);
        if (readOnly)
            VirtualProtect(page, Size, PAGE_READONLY, &old);
        return page + offset;
    }

    char *base_;
};

// Every process-heap and C-heap call that code linked into this program makes
// while the log is running. The library's routines call HeapAlloc, HeapReAlloc,
// HeapFree, malloc and free through this program's import slots, which the log
// points at recorders; it puts them back when stopped or destroyed. Records sit
// in a fixed array, so that recording never allocates.
class HeapCallLog {
public:
    enum Kind { Alloc, ReAlloc, Free, Malloc, CFree };
    struct Call {
        Kind kind;
        DWORD flags;
        SIZE_T size;
        void *block;    // the block handed in (ReAlloc, Free, CFree)
        void *result;   // the block handed back (Alloc, ReAlloc, Malloc)
    };

    HeapCallLog()
    {
        Active = this;
        const HMODULE self = GetModuleHandleA(nullptr);
        alloc_.emplace(self, "kernel32.dll", "HeapAlloc", reinterpret_cast<void *>(RecordAlloc));
        reAlloc_.emplace(self, "kernel32.dll", "HeapReAlloc", reinterpret_cast<void *>(RecordReAlloc));
        free_.emplace(self, "kernel32.dll", "HeapFree", reinterpret_cast<void *>(RecordFree));
        malloc_.emplace(self, "msvcrt.dll", "malloc", reinterpret_cast<void *>(RecordMalloc));
        cFree_.emplace(self, "msvcrt.dll", "free", reinterpret_cast<void *>(RecordCFree));
    }
    ~HeapCallLog() { Stop(); }
    HeapCallLog(const HeapCallLog &) = delete;
    HeapCallLog &operator=(const HeapCallLog &) = delete;

    bool Applied() const
    {
        return alloc_->Applied() && reAlloc_->Applied() && free_->Applied() && malloc_->Applied() &&
               cFree_->Applied();
    }
    void Stop()
    {
        cFree_.reset();
        malloc_.reset();
        free_.reset();
        reAlloc_.reset();
        alloc_.reset();
        if (Active == this)
            Active = nullptr;
    }

    size_t Count() const { return count_; }
    const Call &operator[](size_t i) const { return calls_[i]; }
    size_t CountOf(Kind kind) const
    {
        size_t n = 0;
        for (size_t i = 0; i < count_; ++i)
            n += calls_[i].kind == kind;
        return n;
    }
    // Whether the block was handed to HeapFree (or free, for C-heap blocks).
    bool Released(const void *block, Kind kind = Free) const
    {
        for (size_t i = 0; i < count_; ++i)
            if (calls_[i].kind == kind && calls_[i].block == block)
                return true;
        return false;
    }

    bool refuseAlloc = false;     // HeapAlloc gives null without calling the heap
    bool refuseReAlloc = false;   // HeapReAlloc likewise

private:
    static constexpr size_t Capacity = 256;

    void Record(const Call &call)
    {
        if (count_ < Capacity)
            calls_[count_++] = call;
    }

    template <typename F>
    static F Original(const std::optional<IatPatch> &patch)
    {
        return reinterpret_cast<F>(patch->Original());
    }

    static LPVOID WINAPI RecordAlloc(HANDLE heap, DWORD flags, SIZE_T size)
    {
        void *result = Active->refuseAlloc
                           ? nullptr
                           : Original<decltype(&HeapAlloc)>(Active->alloc_)(heap, flags, size);
        Active->Record({Alloc, flags, size, nullptr, result});
        return result;
    }
    static LPVOID WINAPI RecordReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T size)
    {
        void *result = Active->refuseReAlloc
                           ? nullptr
                           : Original<decltype(&HeapReAlloc)>(Active->reAlloc_)(heap, flags, block, size);
        Active->Record({ReAlloc, flags, size, block, result});
        return result;
    }
    static BOOL WINAPI RecordFree(HANDLE heap, DWORD flags, LPVOID block)
    {
        Active->Record({Free, flags, 0, block, nullptr});
        return Original<decltype(&HeapFree)>(Active->free_)(heap, flags, block);
    }
    static void *__cdecl RecordMalloc(size_t size)
    {
        void *result = Original<void *(__cdecl *)(size_t)>(Active->malloc_)(size);
        Active->Record({Malloc, 0, size, nullptr, result});
        return result;
    }
    static void __cdecl RecordCFree(void *block)
    {
        Active->Record({CFree, 0, 0, block, nullptr});
        Original<void(__cdecl *)(void *)>(Active->cFree_)(block);
    }

    static inline HeapCallLog *Active = nullptr;

    Call calls_[Capacity] = {};
    size_t count_ = 0;
    std::optional<IatPatch> alloc_, reAlloc_, free_, malloc_, cFree_;
};
