// What four computer pilots cost a pass: their look at the arena and their
// decisions, with a herd of 100 bulls (and 10 and 1,000 beside it) on each of
// the three arenas, nothing drawn. The game advances between measured looks,
// the herd kept at its size and fallen helicopters flying again, so the
// pilots meet every situation of a crowded round. "frame_share" is their time
// per pass over the 16 ms frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "game/enemy_manager.h"
#include "game/pilots.h"
#include "game/player_manager.h"
#include "support/arena_session.h"
#include "support/pilot_rounds.h"
#include "support/session_access.h"

namespace {

constexpr double FRAME_SECONDS = 0.016;
constexpr double SETTLE_SECONDS = 10.0;
constexpr unsigned SEED = 7;

void keepScene(int bulls) {
    while (EnemyManager::aliveCount() < bulls)
        EnemyManager::spawn(sessionArena());
    for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
        Player* player = PlayerManager::getPlayer(slot);
        if (player->isDead())
            player->reset();
    }
}

void advance(const PlayContext& play, int bulls) {
    PlayerManager::updateAll(play, FRAME_SECONDS);
    EnemyManager::update(play, FRAME_SECONDS);
    keepScene(bulls);
}

void fourPilots(benchmark::State& state) {
    const int arena = static_cast<int>(state.range(0));
    const int bulls = static_cast<int>(state.range(1));
    ArenaSession session(arenaRows(arena));
    for (int slot = 0; slot < MAX_PLAYERS; ++slot)
        PlayerManager::add(new Player(slot));
    session.screen.resetRound();
    std::srand(SEED);
    Pilots::configure(0, PilotLevel::HARD, SEED);
    for (int slot = 0; slot < MAX_PLAYERS; ++slot)
        Pilots::fly(slot, slot % 2 == 0 ? PilotLevel::HARD : PilotLevel::NORMAL);
    keepScene(bulls);
    const PlayContext play = sessionPlay();
    for (double t = 0; t < SETTLE_SECONDS; t += FRAME_SECONDS) {
        Pilots::update(play, FRAME_SECONDS);
        advance(play, bulls);
    }
    double measured = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Pilots::update(play, FRAME_SECONDS);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        measured += took.count();
        advance(play, bulls);
    }
    Pilots::clear();
    state.counters["frame_share"] =
        measured / static_cast<double>(state.iterations()) / FRAME_SECONDS;
    state.SetLabel("arena " + std::to_string(arena) + ", " + std::to_string(bulls) + " bulls");
}

} // namespace

BENCHMARK(fourPilots)
    ->ArgNames({"arena", "bulls"})
    ->ArgsProduct({{1, 2, 3}, {10, 100, 1000}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
