// Timing by rounds: library and baseline rounds alternate, and each figure is a median.
#pragma once
#include <windows.h>
#include <algorithm>
#include <vector>

// Nanoseconds per QueryPerformanceCounter tick.
double NanosecondsPerTick();

inline long long Ticks()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double Median(std::vector<double> values);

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
    double libraryNs;     // median time per call
    double baselineNs;
    int callsPerRound;
    int rounds;
};

// Runs `rounds` pairs of rounds, library first in even pairs and baseline first
// in odd ones, so that drift of the machine falls on both sides alike. A round
// lasts about `roundNs`.
template <typename L, typename B>
Comparison Compare(L library, B baseline, int rounds = 31, double roundNs = 2e6)
{
    for (int i = 0; i < 4; ++i) {   // warm caches, heap and the window's text
        library();
        baseline();
    }
    const double probe = std::max(TimeRound(library, 8), TimeRound(baseline, 8));
    const int calls = static_cast<int>(std::clamp(roundNs / std::max(probe, 1.0), 4.0, 20000.0));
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
    return {Median(ratios), Median(libraryTimes), Median(baselineTimes), calls, rounds};
}
