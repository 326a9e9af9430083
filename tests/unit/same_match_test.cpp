// A match takes its time only from the steps it is handed and its chance only
// from its seeded generators: stepped twice from the same seed by the same
// uneven steps, it is the same match second after second.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/resource_path.h"
#include "game/engine_screen.h"
#include "game/fingerprint.h"
#include "game/game_modules.h"
#include "game/pilots.h"
#include "game/player_manager.h"

namespace {

// Easy pilots: their rounds end within minutes.
// The passes of a loaded machine: many of no time at all, most a frame or
// so, now and then a long one.
const double STEPS[] = {0.0, 0.001, 0.016, 0.0, 0.017, 0.004, 0.033, 0.0, 0.016, 0.09, 0.002};

struct Match {
    std::vector<uint64_t> fingerprints; // one at the end of each game second
    int points = 0;                     // of every helicopter at the end
};

Match playMatch(unsigned seed, int gameSeconds) {
    GameModules::resetToStartUp();
    setDataRoot(CORRIVANE_BUILD_DIR);
    std::srand(seed);
    Pilots::configure(Pilots::MAX_LOCAL_PILOTS, PilotLevel::EASY, seed);
    Match match;
    {
        EngineScreen screen(EngineScreen::NO_RESOURCES);
        screen.startGame(GAME_LOCAL);
        double now = 0.0;
        size_t pass = 0;
        while (static_cast<int>(match.fingerprints.size()) < gameSeconds) {
            const double step = STEPS[pass++ % (sizeof STEPS / sizeof STEPS[0])];
            screen.update(step);
            now += step;
            if (now >= static_cast<double>(match.fingerprints.size() + 1))
                match.fingerprints.push_back(Fingerprint::ofMatch());
        }
        for (int slot = 0; slot < MAX_PLAYERS; ++slot)
            match.points += PlayerManager::getPlayer(slot)->getScore();
    }
    GameModules::resetToStartUp();
    Pilots::configure(0, PilotLevel::NORMAL, 1);
    return match;
}

TEST(SameMatch, TenMinutesOfFourPilotsPlayTheSameTwiceFromTheSameSeedAndSteps) {
    const int tenMinutes = 600;
    const Match first = playMatch(26, tenMinutes);
    const Match second = playMatch(26, tenMinutes);
    ASSERT_EQ(first.fingerprints.size(), second.fingerprints.size());
    for (size_t s = 0; s < first.fingerprints.size(); ++s)
        ASSERT_EQ(first.fingerprints[s], second.fingerprints[s]) << "parted at second " << s + 1;
    EXPECT_GT(first.points, 0) << "rounds were decided, not one long stand-off";
    EXPECT_EQ(first.points, second.points);
}

TEST(SameMatch, AnotherSeedPlaysAnotherMatch) {
    const Match first = playMatch(26, 30);
    const Match other = playMatch(27, 30);
    EXPECT_NE(first.fingerprints, other.fingerprints);
}

} // namespace
