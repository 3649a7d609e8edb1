// The finder: a crosshair a person drags from the inspector onto any window, and the
// outline that marks the window under it meanwhile.
#pragma once
#include <windows.h>

// Sent to the finder's parent while a drag goes on; lParam holds the pointer's screen
// point (GET_X_LPARAM, GET_Y_LPARAM).
const UINT FinderMoved = WM_APP + 2;     // the button went down, or the pointer moved with it down
const UINT FinderDropped = WM_APP + 3;   // the button was released there
const UINT FinderCancelled = WM_APP + 4; // the drag lost the mouse to something else

// Registers the window classes of the finder ("QuillmarSpyFinder", a child control)
// and of the outline.
bool RegisterFinderClasses(HINSTANCE instance);

// A hidden outline: a topmost frame that the pointer and clicks pass through.
HWND CreateOutline(HINSTANCE instance);
// Frames `rect` of the screen, `thickness` pixels wide, on top of every window.
void ShowOutline(HWND outline, const RECT &rect, int thickness);
void HideOutline(HWND outline);
