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
#include "game/enemy.h"
#include "game/enemy_manager.h"
#include "game/map.h"
#include "game/moving_thing.h"
#include "game/player_manager.h"
#include "support/bench_game.h"
#include "support/display.h"
#include "support/main_loop_rate.h"
#include "support/session_access.h"
#include "support/timed_loop.h"

namespace {

constexpr double FRAME_SECONDS = 0.016;
constexpr double SETTLE_SECONDS = 20.0;
constexpr unsigned SEED = 11;
constexpr uint32_t RATE_WINDOW_MS = 2000;
constexpr double CAP_DRAWS_PER_SECOND = 62.5;
constexpr int MOVER_WINDOWS = 5;
constexpr uint32_t MOVER_WINDOW_MS = 2000;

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
        drawGameFrame(game.screen());
        loop.paused([&] {
            game.screen().update(FRAME_SECONDS);
            if (game.needsRestore(bulls))
                game.restore(bulls);
        });
    }
    state.counters["frame_share"] = loop.shareOf(FRAME_SECONDS);
}

// A mover that walks to and fro between the walls of one row of the arena,
// one tile per step, as bulls do: at each tile the rest of the step is
// dropped, so the fewer and longer the passes, the more distance it loses.
class RowWalker {
  public:
    RowWalker(float speed, Map& map) : thing(speed), play{map} {
        for (int32_t y = 0; y < map.getHeight() && !placed; ++y)
            for (int32_t x = 0; x + 1 < map.getWidth() && !placed; ++x)
                if (map.isFree(x, y) && map.isFree(x + 1, y)) {
                    thing.setTile(x, y);
                    placed = true;
                }
    }
    void update(double dt) {
        if (thing.dirX == 0 && !thing.setDirX(play.map, heading)) {
            heading = -heading;
            thing.setDirX(play.map, heading);
        }
        const int32_t before = thing.tileX;
        thing.update(play, dt);
        steps += thing.tileX != before ? 1 : 0;
        seconds += dt;
    }
    // Distance covered over what the speed promises.
    double shareOfSpeed() const { return steps / seconds / thing.speed; }

  private:
    MovingThing thing;
    PlayContext play;
    int32_t heading = 1;
    bool placed = false;
    long steps = 0;
    double seconds = 0;
};

struct Movers {
    Movers(Map& map)
        : fastest(BULL_DEFLECTED_THRUSTER_SPEED, map), charge(BULL_CHARGE_SPEED, map),
          walk(BULL_WALK_SPEED, map) {}
    RowWalker fastest, charge, walk;
    long passes = 0;
};

// The passes of the main loop as above for a window of wall clock, by default
// or with --gentle (resting a millisecond while the next draw is further
// off), the movers stepping with every pass.
void runMoversFor(LocalGame& game, Movers& movers, bool gentle, uint32_t windowMs) {
    const uint32_t frameTime = static_cast<uint32_t>(1000 / getFrameCap());
    const uint32_t start = wallClockMs();
    uint32_t previousTick = start, lastDrawTick = 0;
    while (wallClockMs() - start < windowMs) {
        ++movers.passes;
        const uint32_t now = wallClockMs();
        const double dt = (now - previousTick) / 1000.0;
        previousTick = now;
        game.screen().update(dt);
        for (RowWalker* mover : {&movers.fastest, &movers.charge, &movers.walk})
            mover->update(dt);
        if (game.needsRestore(0))
            game.restore(0);
        if (!isDrawDue(wallClockMs(), lastDrawTick, frameTime, getFrameCap())) {
            if (gentle && isRestDue(wallClockMs(), lastDrawTick, frameTime, getFrameCap()))
                SDL_Delay(REST_MS);
            continue;
        }
        lastDrawTick = wallClockMs();
        drawGameFrame(game.screen());
    }
}

// Movers at the fastest bull's speed (a thruster bull turned during its
// charge), a charge's and a walk's, in a local game drawn at its cap, the
// loop running by default and with --gentle in turn, five windows of each:
// the share of their speed they keep, and what resting costs the fastest.
void moverSpeed(benchmark::State& state) {
    openBenchWindow();
    LocalGame& game = steadyScene(1, 0, EngineScreen::LOAD_RESOURCES, SEED, SETTLE_SECONDS);
    Map& map = sessionMap();
    Movers busy(map), gentle(map);
    for (auto _ : state) {
        for (int window = 0; window < MOVER_WINDOWS; ++window) {
            runMoversFor(game, busy, false, MOVER_WINDOW_MS);
            runMoversFor(game, gentle, true, MOVER_WINDOW_MS);
        }
    }
    const double seconds = MOVER_WINDOWS * MOVER_WINDOW_MS / 1000.0;
    state.counters["fastest_kept"] = busy.fastest.shareOfSpeed();
    state.counters["charge_kept"] = busy.charge.shareOfSpeed();
    state.counters["walk_kept"] = busy.walk.shareOfSpeed();
    state.counters["gentle_fastest_kept"] = gentle.fastest.shareOfSpeed();
    state.counters["gentle_charge_kept"] = gentle.charge.shareOfSpeed();
    state.counters["gentle_walk_kept"] = gentle.walk.shareOfSpeed();
    state.counters["gentle_fastest_cost"] =
        1.0 - gentle.fastest.shareOfSpeed() / busy.fastest.shareOfSpeed();
    state.counters["passes_per_second"] = busy.passes / seconds;
    state.counters["gentle_passes_per_second"] = gentle.passes / seconds;
}

void drawRate(benchmark::State& state) {
    openBenchWindow();
    const int bulls = static_cast<int>(state.range(0));
    LocalGame& game = steadyScene(1, bulls, EngineScreen::LOAD_RESOURCES, SEED, SETTLE_SECONDS);
    double drawsPerSecond = 0;
    for (auto _ : state)
        drawsPerSecond = mainLoopDrawsPerSecond(game, bulls, RATE_WINDOW_MS);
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
BENCHMARK(moverSpeed)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(drawRate)->ArgName("bulls")->Arg(0)->Arg(50)->Iterations(1)->UseRealTime()->Unit(
    benchmark::kMillisecond);

BENCHMARK_MAIN();
