// The real X pointer and keyboard, driven by xdotool on the display of this Wine.
#pragma once
#include <windows.h>
#include <string>

// Starts xdotool with `arguments`; Wine starts Unix programs too. Its process cannot
// be waited for: the caller waits for what it does.
void Xdotool(const std::string &arguments);
