// Timing by rounds: library and baseline rounds alternate, and each figure is a median.
#pragma once
#include <windows.h>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// Nanoseconds per QueryPerformanceCounter tick.
double NanosecondsPerTick();

inline long long Ticks()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// The q-quantile (0 to 1) of the values, by linear interpolation; Median is q = 0.5.
double Quantile(std::vector<double> values, double q);
inline double Median(std::vector<double> values) { return Quantile(std::move(values), 0.5); }

// Time per call of `calls` back-to-back calls of `f`, in nanoseconds.
template <typename F>
double TimeRound(F &f, int calls)
{
    const long long start = Ticks();
    for (int i = 0; i < calls; ++i)
        f();
    return static_cast<double>(Ticks() - start) * NanosecondsPerTick() / calls;
}

struct Comparison {
    double ratio;         // median over rounds of library time / the neighbouring baseline time
    double ratioLow;      // first and third quartile of those ratios
    double ratioHigh;
    double libraryNs;     // median time per call
    double baselineNs;
    int callsPerRound;
    int rounds;
};

// Runs `rounds` pairs of rounds, library first in even pairs and baseline first
// in odd ones, so that drift of the machine falls on both sides alike. A round
// lasts about `roundNs`: short rounds keep each pair close together in time.
template <typename L, typename B>
Comparison Compare(L library, B baseline, int rounds = 101, double roundNs = 5e5)
{
    for (int i = 0; i < 4; ++i) {   // warm caches, heap and the window's text
        library();
        baseline();
    }
    const double probe = std::max(TimeRound(library, 8), TimeRound(baseline, 8));
    const int calls = static_cast<int>(std::clamp(roundNs / std::max(probe, 1.0), 2.0, 20000.0));
    TimeRound(library, calls);
    TimeRound(baseline, calls);

    std::vector<double> libraryTimes, baselineTimes, ratios;
    for (int r = 0; r < rounds; ++r) {
        double l, b;
        if (r % 2 == 0) {
            l = TimeRound(library, calls);
            b = TimeRound(baseline, calls);
        } else {
            b = TimeRound(baseline, calls);
            l = TimeRound(library, calls);
        }
        libraryTimes.push_back(l);
        baselineTimes.push_back(b);
        ratios.push_back(l / b);
    }
    return {Median(ratios), Quantile(ratios, 0.25), Quantile(ratios, 0.75), Median(libraryTimes),
            Median(baselineTimes), calls, rounds};
}

// Median time per call of `f` alone, over `rounds` rounds of about `roundNs`.
template <typename F>
double TimeAlone(F f, int rounds = 51, double roundNs = 2e5)
{
    for (int i = 0; i < 4; ++i)
        f();
    const int calls = static_cast<int>(std::clamp(roundNs / std::max(TimeRound(f, 8), 1.0), 2.0, 20000.0));
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r)
        times.push_back(TimeRound(f, calls));
    return Median(times);
}

// A table of comparisons: its heading, then one row a comparison.
void PrintHeader(const char *what);
void PrintRow(const std::string &name, const Comparison &c);
