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

double Quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double position = q * static_cast<double>(values.size() - 1);
    const size_t below = static_cast<size_t>(position);
    if (below + 1 >= values.size())
        return values.back();
    const double fraction = position - static_cast<double>(below);
    return values[below] + fraction * (values[below + 1] - values[below]);
}
