#include "support/pilot_rounds.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "game/enemy_manager.h"
#include "game/map.h"
#include "game/pilots.h"
#include "game/player_manager.h"
#include "support/arena_session.h"
#include "support/session_access.h"

namespace {

constexpr double FRAME_SECONDS = 1.0 / 60.0;

bool isPilot(Flier flier, PilotLevel& level) {
    switch (flier) {
    case Flier::EASY:
        level = PilotLevel::EASY;
        return true;
    case Flier::NORMAL:
        level = PilotLevel::NORMAL;
        return true;
    case Flier::HARD:
        level = PilotLevel::HARD;
        return true;
    case Flier::STILL:
    default:
        // Leaves level untouched, so a caller may read it only after a true result.
        return false;
    }
}

} // namespace

const char* flierName(Flier flier) {
    switch (flier) {
    case Flier::EASY:
        return "easy";
    case Flier::NORMAL:
        return "normal";
    case Flier::HARD:
        return "hard";
    case Flier::STILL:
    default:
        return "still";
    }
}

std::vector<std::string> arenaRows(int arena) {
    std::ifstream file(std::string(CORRIVANE_SOURCE_DIR) + "/Resource/maps/map" +
                       std::to_string(arena) + ".txt");
    std::vector<std::string> rows;
    // Blank lines are dropped. A file that cannot be opened gives no rows rather than an error.
    for (std::string line; std::getline(file, line);)
        if (!line.empty())
            rows.push_back(line);
    return rows;
}

RoundResult playRound(const std::vector<std::string>& rows, const Flier fliers[4], unsigned seed,
                      double capSeconds, bool untilDecided) {
    ArenaSession session(rows);
    for (int slot = 0; slot < MAX_PLAYERS; ++slot)
        PlayerManager::add(new Player(slot));
    session.screen.resetRound();
    std::srand(seed);
    Pilots::configure(0, PilotLevel::NORMAL, seed);
    Pilots::clear();
    for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
        PilotLevel level;
        if (isPilot(fliers[slot], level))
            Pilots::fly(slot, level);
    }
    RoundResult result;
    double now = 0;
    int fallen = 0;
    while (now < capSeconds && fallen < MAX_PLAYERS) {
        Pilots::update(sessionPlay(), FRAME_SECONDS);
        // Built after the pilots decide: it carries the keys they hold now.
        const PlayContext play = sessionPlay();
        PlayerManager::updateAll(play, FRAME_SECONDS);
        EnemyManager::update(play, FRAME_SECONDS);
        now += FRAME_SECONDS;
        for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
            if (result.deathSeconds[slot] < 0 && PlayerManager::getPlayer(slot)->isDead()) {
                result.deathSeconds[slot] = now;
                ++fallen;
            }
        }
        if (!result.decided && fallen >= MAX_PLAYERS - 1) {
            result.decided = true;
            for (int slot = 0; slot < MAX_PLAYERS; ++slot)
                if (result.deathSeconds[slot] < 0)
                    result.winner = slot;
            if (untilDecided)
                break;
        }
    }
    result.endSeconds = now;
    result.bullsDestroyed =
        static_cast<int>(EnemyManager::herdLength()) - EnemyManager::aliveCount();
    Pilots::clear();
    return result;
}

// Takes a copy, so sorting leaves the caller's order alone. The values 10, 1, 3, 2 give (2 + 3) /
// 2 = 2.5, and an empty list gives 0.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
