// What the process heap (where the DLL takes its blocks) reports through its own walk.
#pragma once
#include <windows.h>
#include <stddef.h>

// Whether `block` is a block in use of the process heap.
bool IsBusyBlock(const void *block);
// The bytes of all blocks in use of the process heap.
size_t BusyBytes();
