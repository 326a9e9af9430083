// Drawing in the game's own window on a private X server with Mesa's software
// renderer, at 1024 x 768:
// - drawArena: the arena alone, by the per-cell reference and by the form
//   prepared once per map, on each of the three arenas;
// - gameFrame: a whole frame of a local game (clear, the session's draw, the
//   buffer swap) with four helicopters and 0 to 100 bulls, drawn as fast as
//   it goes; "frame_share" is its time over the 16 ms frame;
// - drawActors: the helicopters with their badges and the bulls, without the
//   arena and the swap: the most that batching them could save;
// - drawRate: the main loop as the game runs it, updates on every pass and a
//   draw when 16 ms have passed since the last, for two seconds of wall
//   clock: "draws_per_second", and "cap_share", that over the cap's 62.5.
// Run under `taskset -c 0,1` for the two-core figures.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <SDL.h>

#include "app/clock.h"
#include "app/frame.h"
#include "app/settings.h"
#include "engine/input_manager.h"
#include "game/arena_renderer.h"
#include "game/enemy_manager.h"
#include "game/map.h"
#include "game/player_manager.h"
#include "support/bench_game.h"
#include "support/display.h"
#include "support/session_access.h"
#include "support/timed_loop.h"

namespace {

constexpr double FRAME_SECONDS = 0.016;
constexpr double SETTLE_SECONDS = 20.0;
constexpr unsigned SEED = 11;
constexpr uint32_t RATE_WINDOW_MS = 2000;
constexpr double CAP_DRAWS_PER_SECOND = 62.5;

void drawFrame(EngineScreen& screen) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    screen.draw();
    SDL_GL_SwapBuffers();
}

void drawArenaByCell(benchmark::State& state) {
    openBenchWindow();
    LocalGame& game =
        steadyScene(static_cast<int>(state.range(0)), 0, EngineScreen::LOAD_RESOURCES, SEED, 0);
    for (auto _ : state) {
        clearFramebuffer();
        game.screen().getMap()->draw();
        glFinish();
    }
}

void drawArenaPrepared(benchmark::State& state) {
    openBenchWindow();
    steadyScene(static_cast<int>(state.range(0)), 0, EngineScreen::LOAD_RESOURCES, SEED, 0);
    for (auto _ : state) {
        clearFramebuffer();
        ArenaRenderer::draw();
        glFinish();
    }
    state.counters["batches"] = ArenaRenderer::batchCount();
}

void drawActors(benchmark::State& state) {
    openBenchWindow();
    const int bulls = static_cast<int>(state.range(0));
    steadyScene(1, bulls, EngineScreen::LOAD_RESOURCES, SEED, SETTLE_SECONDS);
    for (auto _ : state) {
        clearFramebuffer();
        PlayerManager::drawAll(sessionMap());
        EnemyManager::draw(sessionMap());
        glFinish();
    }
}

void gameFrame(benchmark::State& state) {
    openBenchWindow();
    const int bulls = static_cast<int>(state.range(0));
    LocalGame& game = steadyScene(1, bulls, EngineScreen::LOAD_RESOURCES, SEED, SETTLE_SECONDS);
    TimedLoop loop(state);
    for (auto _ : state) {
        drawFrame(game.screen());
        loop.paused([&] {
            game.screen().update(FRAME_SECONDS);
            if (game.needsRestore(bulls))
                game.restore(bulls);
        });
    }
    state.counters["frame_share"] = loop.shareOf(FRAME_SECONDS);
}

// The passes of app/frame.cpp's main loop, with the game's own draw gate, for
// a window of wall clock: draws per second over the intervals between the
// first draw and the last.
double runMainLoopFor(LocalGame& game, int bulls, uint32_t windowMs) {
    const uint32_t frameTime = static_cast<uint32_t>(1000 / getFrameCap());
    const uint32_t start = wallClockMs();
    uint32_t previousTick = start;
    uint32_t lastDrawTick = 0, firstDrawTick = 0;
    int draws = 0;
    while (wallClockMs() - start < windowMs) {
        InputManager::update();
        SDL_Event event;
        while (SDL_PollEvent(&event))
            InputManager::handleEvent(event);
        const uint32_t now = wallClockMs();
        game.screen().update((now - previousTick) / 1000.0);
        previousTick = now;
        if (game.needsRestore(bulls))
            game.restore(bulls);
        if (!isDrawDue(wallClockMs(), lastDrawTick, frameTime, getFrameCap()))
            continue;
        lastDrawTick = wallClockMs();
        if (draws++ == 0)
            firstDrawTick = lastDrawTick;
        drawFrame(game.screen());
    }
    return draws < 2 ? 0.0 : (draws - 1) * 1000.0 / (lastDrawTick - firstDrawTick);
}

void drawRate(benchmark::State& state) {
    openBenchWindow();
    const int bulls = static_cast<int>(state.range(0));
    LocalGame& game = steadyScene(1, bulls, EngineScreen::LOAD_RESOURCES, SEED, SETTLE_SECONDS);
    double drawsPerSecond = 0;
    for (auto _ : state)
        drawsPerSecond = runMainLoopFor(game, bulls, RATE_WINDOW_MS);
    state.counters["draws_per_second"] = drawsPerSecond;
    state.counters["cap_share"] = drawsPerSecond / CAP_DRAWS_PER_SECOND;
}

} // namespace

BENCHMARK(drawArenaByCell)
    ->ArgName("arena")
    ->DenseRange(1, 3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(drawArenaPrepared)
    ->ArgName("arena")
    ->DenseRange(1, 3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(drawActors)
    ->ArgName("bulls")
    ->Arg(0)
    ->Arg(50)
    ->Arg(100)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(gameFrame)
    ->ArgName("bulls")
    ->Arg(0)
    ->Arg(10)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(drawRate)->ArgName("bulls")->Arg(0)->Arg(50)->Iterations(1)->UseRealTime()->Unit(
    benchmark::kMillisecond);

BENCHMARK_MAIN();
