// Clock and medians for the benchmark.
#include "bench/timing.h"
#include <stdio.h>

// Computed on the first call and cached in the static; for example, a frequency of 10,000,000
// ticks per second gives 100 ns per tick.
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

// The vector is taken by value, so sorting leaves the caller's copy alone. For example, with four
// values and q = 0.5, position = 1.5, which gives the midpoint of values[1] and values[2]. q = 1
// returns back() through the early return.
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

void PrintHeader(const char *what)
{
    printf("\n%-52s %7s %13s %12s %12s %s\n", what, "ratio", "(quartiles)", "library", "baseline",
           "rounds x calls");
}

void PrintRow(const std::string &name, const Comparison &c)
{
    printf("%-52s %6.2fx  (%.2f-%.2f) %9.0f ns %9.0f ns %3dx%d\n", name.c_str(), c.ratio, c.ratioLow,
           c.ratioHigh, c.libraryNs, c.baselineNs, c.rounds, c.callsPerRound);
}
