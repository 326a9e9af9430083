// One game pass on the authority of a local game: four helicopters and a herd
// of 0 to 10,000 bulls on each of the three arenas. A pass here advances one
// whole frame (16 ms), the largest step a pass takes while the game draws at
// its cap, so bulls step, decide and charge as often as they ever do.
// "frame_share" is the time of a pass over the 16 ms frame.
#include <benchmark/benchmark.h>

#include "game/enemy_manager.h"
#include "support/bench_game.h"
#include "support/timed_loop.h"

namespace {

constexpr double FRAME_SECONDS = 0.016;
constexpr double SETTLE_SECONDS = 10.0;
constexpr unsigned SEED = 7;

void gamePass(benchmark::State& state) {
    openBenchWindow();
    const int arena = static_cast<int>(state.range(0));
    const int bulls = static_cast<int>(state.range(1));
    LocalGame& game = steadyScene(arena, bulls, EngineScreen::NO_RESOURCES, SEED, SETTLE_SECONDS);
    long restores = 0;
    TimedLoop loop(state);
    for (auto _ : state) {
        game.screen().update(FRAME_SECONDS);
        if (game.needsRestore(bulls)) {
            loop.paused([&] { game.restore(bulls); });
            ++restores;
        }
    }
    state.counters["frame_share"] = loop.shareOf(FRAME_SECONDS);
    state.counters["restores"] = static_cast<double>(restores);
    state.SetLabel("arena " + std::to_string(arena) + ", " + std::to_string(bulls) + " bulls");
}

} // namespace

BENCHMARK(gamePass)
    ->ArgNames({"arena", "bulls"})
    ->ArgsProduct({{1, 2, 3}, {0, 10, 100, 1000, 10000}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
