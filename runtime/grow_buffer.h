// A growable byte buffer on the process heap, released when it goes out of scope.
#pragma once
#include <stdint.h>

class GrowBuffer {
public:
    virtual ~GrowBuffer();
    // Appends count bytes; false (and the buffer unchanged) when the heap refuses.
    bool Append(const void *bytes, int32_t count);
    void Release();

    char *data = nullptr;   // block of the process heap, null when empty
    int32_t capacity = 0;   // bytes allocated
    int32_t size = 0;       // bytes in use
};
static_assert(sizeof(GrowBuffer) == 2 * sizeof(void *) + 8, "vtable pointer, data, capacity, size");
