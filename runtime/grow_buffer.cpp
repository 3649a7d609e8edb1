// The scratch buffer of text replacement.
#include <windows.h>
#include <string.h>
#include "runtime/grow_buffer.h"

// Room asked for beyond what is needed, and how far a block may be too large before it shrinks.
static constexpr int32_t Slack = 128;
static constexpr int32_t ShrinkThreshold = 256;

GrowBuffer::~GrowBuffer()
{
    Release();
}

bool GrowBuffer::Append(const void *bytes, int32_t count)
{
    if (count < 1)
        return true;
    const int32_t needed = size + count;
    if (!data) {
        void *block = HeapAlloc(GetProcessHeap(), 0, needed + Slack);
        if (!block)
            return false;
        data = static_cast<char *>(block);
        capacity = needed + Slack;
    } else if (capacity < needed || capacity - needed > ShrinkThreshold) {
        void *block = HeapReAlloc(GetProcessHeap(), 0, data, needed + Slack);
        if (!block)
            return false;
        data = static_cast<char *>(block);
        capacity = needed + Slack;
    }
    memcpy(data + size, bytes, count);
    size = needed;
    return true;
}

void GrowBuffer::Release()
{
    if (data)
        HeapFree(GetProcessHeap(), 0, data);
    data = nullptr;
    capacity = 0;
    size = 0;
}
