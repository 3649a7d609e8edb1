// The test runner's main: the tests speak code page 936 and refuse to run in any other;
// a crash ends the run at once.
#include <windows.h>
#include <stdio.h>
#include <gtest/gtest.h>

// A stray access ends the run with its address instead of waiting in the
// platform's crash dialog.
static LONG WINAPI ReportFault(EXCEPTION_POINTERS *info)
{
    const EXCEPTION_RECORD *record = info->ExceptionRecord;
    fprintf(stderr, "FAULT %08lX at %p touching %p\n", record->ExceptionCode, record->ExceptionAddress,
            record->NumberParameters > 1 ? reinterpret_cast<void *>(record->ExceptionInformation[1]) : nullptr);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

// The ANSI code page the tests are written for; a program whose manifest asks
// for another one defines its own.
__attribute__((weak)) unsigned TestCodePage = 936;

int main(int argc, char **argv)
{
    SetUnhandledExceptionFilter(ReportFault);
    if (GetACP() != TestCodePage) {
        fprintf(stderr, "The ANSI code page is %u, not %u: run the tests with LC_ALL=zh_CN.UTF-8.\n", GetACP(),
                TestCodePage);
        return 2;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
