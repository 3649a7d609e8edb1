// Window title services: the inner routines behind the two title exports.
#pragma once
#include <windows.h>
#include "module/lifecycle.h"
#include "runtime/binding.h"

// Shows the argument box for an empty handle text or title, else sets the
// title; returns what the last call inside left (see MOD_SetWindowText).
int WriteWindowTitle(const char *handleText, const char *title);
// The window's title without surrounding spaces, as a new Text, or null.
Text ReadWindowTitle(HWND window);

extern "C" ExternalEntry GetWindowTextEntry;
