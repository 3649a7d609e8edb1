// Clock and medians for the benchmark.
#include "bench/timing.h"

double NanosecondsPerTick()
{
    static double value = 0;
    if (value == 0) {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        value = 1e9 / static_cast<double>(frequency.QuadPart);
    }
    return value;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
