// What the inspector shows of a window, read through Quillmar.dll and the platform,
// each fact as the text of its field.
#pragma once
#include <windows.h>
#include <string>
#include "qmspy_library.h"

// The fields of facts, in the order of their control IDs: Handle has FirstFieldId.
enum Field {
    Handle,       // unsigned 32-bit decimal, as qmtitle prints it
    HandleHex,    // 0x and hexadecimal
    Text,         // the title, or the text a control keeps; escaped
    ClassName,
    Charset,      // "Unicode" or "ANSI": the window's procedure
    ControlName,  // "Edit2"; empty for a top-level window
    ControlId,    // decimal; empty for a top-level window
    TopHandle,    // the top-level window that holds it (itself for a top-level one)
    TopTitle,
    ProcessId,
    ProcessName,  // the executable's file name
    WindowRect,   // on the screen: left, top, right, bottom
    Size,         // of the rectangle: width x height
    ClientSize,
    Visible,      // "visible" or "hidden"
    Enabled,      // "enabled" or "disabled"
    Responding,   // "yes", or "no" and why
    FieldCount
};
const int FirstFieldId = 1001;

// How long a window is given to answer a read, and a set.
const unsigned ReadTimeoutMs = 150;
const unsigned SetTimeoutMs = 1000;

// What a look at a window found.
struct Facts {
    unsigned generation = 0;      // of the request that asked
    HWND window = nullptr;        // none: no window was there
    bool own = false;             // the window is the inspector's own, shown never
    RECT rect = {};               // on the screen
    std::wstring fields[FieldCount];
    std::wstring status;          // after a set: how it went; empty otherwise
};

// The facts of the window at `point` of the screen, the innermost control there.
Facts FactsAtPoint(const QuillmarExports &quillmar, POINT point);
// The facts of `window`.
Facts FactsOfWindow(const QuillmarExports &quillmar, HWND window);
// Sets the text of `window` and reads its facts after; `status` says how it went.
Facts SetAndRead(const QuillmarExports &quillmar, HWND window, const std::wstring &text);

// `text` on one line that shows every character: controls, separators, bidirectional
// overrides and isolates and lone surrogates as escapes, backslash doubled.
std::wstring Escaped(const std::wstring &text);
