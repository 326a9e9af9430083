// A long local round, updates only, as fast as the machine goes, with the
// frame times of a real run. Every game minute it prints the herd and the
// resident memory; at the end it checks that memory stayed flat apart from
// the herd itself. Build with -DCORRIVANE_SANITIZE=ON to have the sanitizers
// watch it.
//
//   soak [game minutes, default 60] [arena, default 0] [seed, default 1]
//
// Arena 0 is a ring whose four helicopters sit in closed pens: no bull ever
// sees one, so none charges, none collides, and the herd piles up by one bull
// every five seconds for the whole round. On arenas 1 to 3 the bulls charge
// and collide, and a helicopter that falls is brought back where it fell, so
// the round is never decided.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/enemy_manager.h"
#include "game/map.h"
#include "game/player_manager.h"
#include "support/bench_game.h"
#include "support/subprocess.h"

namespace {

// 31 x 23, gaps on every side; each spawn walled in on its eight sides.
const std::vector<std::string> PENS = {
    "#######.#######.#######.#######", //
    "#.............................#", //
    "#..###...................###..#", //
    "#..#S#...................#S#..#", //
    "#..###...................###..#", //
    "#.............................#", //
    "#..............................", //
    "..............................#", //
    "#.............................#", //
    "#.............................#", //
    "#.............................#", //
    "#.............................#", //
    "#.............................#", //
    "#.............................#", //
    "#.............................#", //
    "#..............................", //
    "..............................#", //
    "#.............................#", //
    "#..###...................###..#", //
    "#..#S#...................#S#..#", //
    "#..###...................###..#", //
    "#.............................#", //
    "#######.#######.#######.#######", //
};

// One frame of the main loop at its cap: the pass after a draw carries the
// draw's time, one comes in the same millisecond (a zero step), one carries
// the rest of the 16 ms.
const double FRAME_STEPS[] = {0.009, 0.0, 0.007};
constexpr double SECONDS_PER_REPORT = 60.0;
// Memory beyond the first minute's that no herd of this size explains: the
// slots (8 bytes each, never reused within a round) and the live bulls.
constexpr long SLACK_KB = 2048;
constexpr long BYTES_PER_SLOT = 8;
constexpr long BYTES_PER_BULL = 512;

struct Sample {
    double minute = 0;
    int alive = 0;
    uint32_t slots = 0;
    long residentKb = 0;
};

Sample sample(double gameSeconds) {
    return Sample{gameSeconds / 60.0, EnemyManager::aliveCount(), EnemyManager::herdLength(),
                  residentKb()};
}

void print(const Sample& s, long passes, int revivals, double wallSeconds) {
    std::printf("minute %5.1f  bulls %4d  slots %5u  rss %7ld kB  passes %9ld  revivals %5d  "
                "wall %6.1f s\n",
                s.minute, s.alive, s.slots, s.residentKb, passes, revivals, wallSeconds);
    std::fflush(stdout);
}

// What the herd can account for between two samples, in kilobytes.
long herdGrowthKb(const Sample& from, const Sample& to) {
    const long slots = static_cast<long>(to.slots) - static_cast<long>(from.slots);
    const long bulls = to.alive - from.alive;
    return (slots * BYTES_PER_SLOT + std::max(0L, bulls) * BYTES_PER_BULL) / 1024;
}

int deadHelicopters() {
    int dead = 0;
    for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
        const Player* player = PlayerManager::getPlayer(slot);
        dead += player != nullptr && player->isDead() ? 1 : 0;
    }
    return dead;
}

} // namespace

int main(int argc, char** argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 60.0;
    const int arena = argc > 2 ? std::atoi(argv[2]) : 0;
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atol(argv[3])) : 1u;
    openBenchWindow();
    LocalGame game = arena == 0 ? LocalGame(PENS, EngineScreen::NO_RESOURCES, seed)
                                : LocalGame(arena, EngineScreen::NO_RESOURCES, seed);

    const double wallStart = monotonicSeconds();
    double gameSeconds = 0, nextReport = SECONDS_PER_REPORT;
    long passes = 0;
    int revivals = 0, roundsDecided = 0;
    bool wasDecided = false;
    Sample first;
    bool haveFirst = false;
    while (gameSeconds < minutes * 60.0) {
        for (double step : FRAME_STEPS) {
            game.screen().update(step);
            ++passes;
            gameSeconds += step;
            revivals += deadHelicopters();
            game.reviveHelicopters();
            const bool decided = game.screen().getRoundEndTimer() > 0;
            roundsDecided += decided && !wasDecided ? 1 : 0; // all but one fell in one pass
            wasDecided = decided;
        }
        if (gameSeconds >= nextReport) {
            nextReport += SECONDS_PER_REPORT;
            const Sample now = sample(gameSeconds);
            print(now, passes, revivals, monotonicSeconds() - wallStart);
            if (!haveFirst) {
                first = now;
                haveFirst = true;
            }
        }
    }
    const Sample last = sample(gameSeconds);
    print(last, passes, revivals, monotonicSeconds() - wallStart);
    std::printf("rounds decided by three falling in one pass: %d\n", roundsDecided);
    if (!haveFirst)
        return 0;
    const long unexplainedKb = last.residentKb - first.residentKb - herdGrowthKb(first, last);
    std::printf("memory after the first minute: %+ld kB, of which the herd explains %ld kB\n",
                last.residentKb - first.residentKb, herdGrowthKb(first, last));
    if (unexplainedKb > SLACK_KB) {
        std::printf("memory grew by %ld kB more than the herd explains\n", unexplainedKb);
        return 1;
    }
    return 0;
}
