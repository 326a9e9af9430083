#pragma once
// Shares of a budget for Google Benchmark loops that pause now and then: the
// wall clock of the loop less its pauses, per iteration. (The library's own
// rate counters print a share as a time.)
#include <benchmark/benchmark.h>

#include "support/subprocess.h"

class TimedLoop {
  public:
    explicit TimedLoop(benchmark::State& state) : state(state), start(monotonicSeconds()) {}

    // Runs work outside the measured time.
    template <class Work> void paused(Work&& work) {
        const double pauseStart = monotonicSeconds();
        state.PauseTiming();
        work();
        state.ResumeTiming();
        pausedSeconds += monotonicSeconds() - pauseStart;
    }

    // Call after the loop: the measured seconds per iteration over the budget.
    double shareOf(double budgetSeconds) const {
        const double measured = monotonicSeconds() - start - pausedSeconds;
        return measured / static_cast<double>(state.iterations()) / budgetSeconds;
    }

  private:
    benchmark::State& state;
    double start;
    double pausedSeconds = 0;
};
