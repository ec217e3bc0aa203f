#pragma once

// A short run of a benchmark: `./brovix test` starts every benchmark once with BROVIX_BENCH_SHORT=1
// so that one which can no longer run fails the test command. A short run goes the way a measured
// run goes, with the fewest repetitions (one trip, one round, a second or two of real time), and
// gives no timing verdict: on a shared machine the figures say nothing. What makes a benchmark
// unable to run (a screen that does not open, a file that is not written) still ends it with 2.

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ZEQBench {

inline bool isShortRun()
{
    const char* value = std::getenv("BROVIX_BENCH_SHORT");
    return value && *value && std::strcmp(value, "0") != 0;
}

// How many times to repeat the measured work: `measured` in a measured run, `inShortRun` in a short one.
template <typename Count>
Count repetitions(Count measured, Count inShortRun = 1)
{
    return isShortRun() ? inShortRun : measured;
}

// The exit status of a benchmark that ran: 2 when it could not do its work (`ranThrough` false),
// else 0 within its budgets and 1 over them; a short run that ran through ends with 0.
inline int verdict(bool withinBudgets, bool ranThrough = true)
{
    if (!ranThrough)
        return 2;
    if (isShortRun()) {
        std::printf("short run: ran through; no timing verdict\n");
        return 0;
    }
    return withinBudgets ? 0 : 1;
}

} // namespace ZEQBench
