// The inspector's controls: which there are, their IDs, their font and where they go.
#pragma once
#include <windows.h>

// Control IDs besides the fields' (FirstFieldId + Field); scripts and tests find
// the controls by them.
const int StatusId = 1030;      // how things stand, in words
const int FreezeId = 1031;      // the checkbox
const int NewTextId = 1032;     // the text to set on the frozen window
const int SetId = 1033;         // the button that sets it
const int FinderId = 1034;      // the crosshair to drag

// Creates every control of `inspector`.
void CreateControls(HWND inspector, HINSTANCE instance);
// The DPI of the monitor `window` is on.
UINT WindowDpi(HWND window);
// The message font of the system for `dpi`; the caller deletes it.
HFONT CreateInspectorFont(UINT dpi);
// Gives every control of `inspector` `font`.
void ApplyFont(HWND inspector, HFONT font);
// The client area that shows every control at `dpi`.
SIZE ClientSizeFor(UINT dpi);
// Places every control for the client area's width and `dpi`.
void Layout(HWND inspector, UINT dpi);
