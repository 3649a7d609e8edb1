// The test runner's main: the tests speak code page 936 and refuse to run in any other.
#include <windows.h>
#include <stdio.h>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (GetACP() != 936) {
        fprintf(stderr, "The ANSI code page is %u, not 936: run the tests with LC_ALL=zh_CN.UTF-8.\n",
                GetACP());
        return 2;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
