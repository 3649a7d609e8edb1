// The test bed's own test: programs that die half-way, each of which the judgement
// of tests/CMakeLists.txt (support/closing_line.sh) must count as failed. Each test
// is run alone, by a filter; every one of them is registered WILL_FAIL.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdlib.h>

namespace {

// gtest has written its opening line by now. The stack pointer is zeroed and a
// push faults with no stack left to report the fault on: under Wine the process
// may then end with code 0.
TEST(TestBed, DestroysItsStack)
{
#ifdef _WIN64
    asm volatile("xorl %%esp, %%esp\n\tpushq $0" ::: "memory");
#else
    asm volatile("xorl %%esp, %%esp\n\tpushl $0" ::: "memory");
#endif
}

// A process that ends with code 0 in the middle of a test.
TEST(TestBed, EndsTheProcessWithCodeZero)
{
    ExitProcess(0);
}

// Passes, so that gtest writes its closing line, and then ends the process with code 3.
TEST(TestBed, PassesThenTheProcessEndsWithCodeThree)
{
    atexit([] { ExitProcess(3); });
}

}  // namespace
