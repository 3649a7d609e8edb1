// The fatal run-time error report.
#pragma once
#include <stdint.h>

// Shows the report for run-time error `number` at the call site (first,
// second) in a box captioned "error" and ends the process.
extern "C" [[noreturn]] void RaiseRuntimeError(uint32_t number, int32_t first, int32_t second);

// Shows `text` in an error box (style 0x10, no owner) and ends the process.
[[noreturn]] void StopWithBox(const char *text, const char *caption);

extern const char *const RuntimeErrorTexts[12];
extern const char RuntimeErrorFormat[];
extern const char ErrorCaption[];
