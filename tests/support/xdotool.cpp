/*
 * Starts xdotool without waiting for it; a failed start fails the calling test through
 * ASSERT_TRUE, which returns only from this function.
 */
#include "support/xdotool.h"
#include <gtest/gtest.h>
#include "support/piped_process.h"

void Xdotool(const std::string &arguments)
{
    std::wstring command = L"/usr/bin/xdotool " + Widened(arguments);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        << "xdotool did not start: " << GetLastError();
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
}
