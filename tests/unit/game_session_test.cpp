// Rounds as the session runs them: a real local game on a real arena, with
// helicopters killed by hand and the clock driven by the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "engine/input_manager.h"
#include "engine/resource_path.h"
#include "game/enemy_manager.h"
#include "game/engine_screen.h"
#include "game/fast_forward.h"
#include "game/game_modules.h"
#include "game/map.h"
#include "game/notices.h"
#include "game/pilots.h"
#include "game/player_manager.h"
#include "net/network_link.h"
#include "support/display.h"
#include "support/free_port.h"

namespace {

class GameSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The rules need no display: the arenas are read from their files.
        setDataRoot(CORRIVANE_BUILD_DIR);
        std::srand(7);
        InputManager::update();
        screen.startGame();
    }
    void TearDown() override { GameModules::resetToStartUp(); }

    // Advances in fixed steps and does not shorten the last one, so the time should be a multiple
    // of the step. The small margin absorbs the rounding of repeated addition: 2.9 seconds are 58
    // steps of 0.05, and a sum just short of 2.9 must not add a 59th.
    void run(double seconds, double step = 0.05) {
        for (double t = 0; t < seconds - 1e-9; t += step)
            screen.update(step);
    }
    // The slot must be occupied, since the player is used without a null check; a removed slot may
    // not be passed here.
    void kill(int slot) { PlayerManager::getPlayer(slot)->kill(); }
    int score(int slot) { return PlayerManager::getPlayer(slot)->getScore(); }

    // GoogleTest builds a new fixture for each test, so no screen is shared. It is constructed
    // before SetUp opens the window.
    EngineScreen screen{EngineScreen::NO_RESOURCES};
};

TEST_F(GameSessionTest, ALocalGameStartsAtOnceWithFourHelicoptersOnTheSpawns) {
    EXPECT_EQ(screen.getState(), STATE_GAME);
    EXPECT_TRUE(screen.isStarted());
    ASSERT_NE(screen.getMap(), nullptr);
    EXPECT_GE(screen.getMapNumber(), 1);
    EXPECT_LE(screen.getMapNumber(), 3);
    EXPECT_EQ(screen.getLocalPlayerId(), -1) << "a local game flies every slot";
    for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
        const Player* player = PlayerManager::getPlayer(slot);
        ASSERT_NE(player, nullptr);
        EXPECT_FALSE(player->isDead());
        EXPECT_TRUE(screen.getMap()->inBounds(player->tileX, player->tileY));
    }
    EXPECT_EQ(EnemyManager::aliveCount(), 0) << "the first bull comes five seconds in";
}

TEST_F(GameSessionTest, ThreeDeadDecideTheRoundAndTheSurvivorScoresThreeSecondsLater) {
    kill(0);
    kill(1);
    screen.update(0.01);
    EXPECT_EQ(screen.getRoundEndTimer(), 0.0) << "two alive: the round goes on";
    kill(3);
    screen.update(0.01);
    // The update that decides the round sets the full delay and takes none of its own 0.01 off, so
    // an exact comparison holds.
    EXPECT_EQ(screen.getRoundEndTimer(), 3.0);
    EXPECT_EQ(screen.getWinner(), 2);
    const int mapNumber = screen.getMapNumber();
    run(2.9);
    EXPECT_EQ(score(2), 0) << "the point comes only when the delay is over";
    EXPECT_TRUE(PlayerManager::getPlayer(0)->isDead());
    // 2.9 seconds left about 0.1 of the delay; these four steps carry it past zero, which gives
    // the point and revives everyone.
    run(0.2);
    EXPECT_EQ(score(2), 1);
    EXPECT_EQ(screen.getRoundEndTimer(), 0.0);
    EXPECT_EQ(screen.getMapNumber(), mapNumber) << "the next round is on the same arena";
    for (int slot = 0; slot < MAX_PLAYERS; ++slot)
        EXPECT_FALSE(PlayerManager::getPlayer(slot)->isDead()) << "slot " << slot;
}

TEST_F(GameSessionTest, EmptySlotsCountAsDead) {
    PlayerManager::remove(2);
    PlayerManager::remove(3);
    // With slots 2 and 3 empty, this one death leaves slot 1 alone and decides the round.
    kill(0);
    screen.update(0.01);
    EXPECT_EQ(screen.getRoundEndTimer(), 3.0);
    EXPECT_EQ(screen.getWinner(), 1);
}

TEST_F(GameSessionTest, TheRecordedWinnerScoresEvenIfItDiesDuringTheDelay) {
    kill(0);
    kill(1);
    kill(2);
    screen.update(0.01);
    // The winner is already recorded as slot 3 by the update above. The point follows that record,
    // not a new count of the living when the delay ends.
    kill(3);
    run(3.1);
    EXPECT_EQ(score(3), 1);
}

TEST_F(GameSessionTest, NobodyScoresWhenTheLastOnesDieTogether) {
    // All four die before any update, so the round never sees a last survivor; it still ends after
    // the same delay, with winner -1.
    for (int slot = 0; slot < MAX_PLAYERS; ++slot)
        kill(slot);
    screen.update(0.01);
    EXPECT_EQ(screen.getWinner(), -1);
    run(3.1);
    for (int slot = 0; slot < MAX_PLAYERS; ++slot)
        EXPECT_EQ(score(slot), 0) << "slot " << slot;
}

// The banner of the delay names the recorded winner by its colour, and goes
// with the round.
TEST_F(GameSessionTest, TheBannerOfTheDelayNamesTheRecordedWinnerOrNobody) {
    // The slots not killed give the winner: killing 0, 1 and 3 leaves slot 2, which is Green.
    struct Case {
        std::set<int> killed;
        const char* banner;
    };
    const Case cases[] = {{{0, 1, 3}, "Green wins the round"},
                          {{1, 2, 3}, "Red wins the round"},
                          {{0, 2, 3}, "Blue wins the round"},
                          {{0, 1, 2}, "Yellow wins the round"},
                          {{0, 1, 2, 3}, "Nobody wins the round"}};
    for (const Case& c : cases) {
        for (int slot : c.killed)
            kill(slot);
        screen.update(0.01);
        EXPECT_EQ(Notices::getBanner(), c.banner);
        const int shownWinner = screen.getWinner();
        for (int slot = 0; slot < MAX_PLAYERS; ++slot)
            if (slot != shownWinner)
                kill(slot); // the winner recorded stays, and so does its banner
        run(2.5);
        EXPECT_EQ(Notices::getBanner(), c.banner);
        // 2.5 seconds left about 0.5 of the delay, so 0.6 ends it. The restart also revives all
        // four helicopters, which the next case relies on as it uses the same screen.
        run(0.6);
        EXPECT_EQ(Notices::getBanner(), "") << "the next round has begun";
    }
}

TEST_F(GameSessionTest, PKeyPausesALocalGameAndNothingRunsUntilItIsPressedAgain) {
    SDL_Event p = {};
    p.type = SDL_KEYDOWN;
    p.key.keysym.sym = SDLK_p;
    for (int slot = 1; slot < MAX_PLAYERS; ++slot)
        kill(slot);
    screen.update(0.01);
    const double spawnTimer = EnemyManager::getSpawnTimer();
    InputManager::handleEvent(p);
    screen.update(0.01);
    InputManager::update();
    EXPECT_TRUE(screen.isPaused());
    EXPECT_EQ(Notices::getBanner(), "Paused \u2014 P to go on");
    run(10.0);
    EXPECT_EQ(screen.getRoundEndTimer(), 3.0) << "the round's delay ran while paused";
    EXPECT_EQ(EnemyManager::getSpawnTimer(), spawnTimer) << "the herd's countdown ran";
    EXPECT_EQ(score(0), 0);
    InputManager::handleEvent(p);
    screen.update(0.01);
    InputManager::update();
    EXPECT_FALSE(screen.isPaused());
    EXPECT_EQ(Notices::getBanner(), "Red wins the round") << "the round's banner comes back";
    run(3.1);
    EXPECT_EQ(score(0), 1);
}

TEST_F(GameSessionTest, PInAHostedGameSaysForTwoSecondsThatNoNetworkGamePauses) {
    PlayerManager::clear();
    NetworkLink::setPort(freeLoopbackPort());
    NetworkLink::createServer();
    ASSERT_TRUE(NetworkLink::isServer());
    screen.startGame();
    SDL_Event p = {};
    p.type = SDL_KEYDOWN;
    p.key.keysym.sym = SDLK_p;
    InputManager::handleEvent(p);
    screen.update(0.01);
    InputManager::update();
    EXPECT_FALSE(screen.isPaused());
    const std::vector<std::string> said = {"No pause in a network game"};
    EXPECT_EQ(Notices::getPassing(), said);
    run(1.9);
    EXPECT_EQ(Notices::getPassing(), said) << "gone before its two seconds";
    run(0.15);
    EXPECT_TRUE(Notices::getPassing().empty()) << "still there after two seconds";
    NetworkLink::shutdown();
}

namespace {

void press(SDLKey key) {
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    InputManager::handleEvent(event);
}

} // namespace

// With pilots in slots 1 to 3, the round runs fast once the person's
// helicopter is out: eight updates a pass, each of the pass's own size.
TEST_F(GameSessionTest, OnceThePersonIsOutTheRoundRunsEightUpdatesOfTheSameSizeAPass) {
    for (int slot = 1; slot < MAX_PLAYERS; ++slot)
        Pilots::fly(slot, PilotLevel::NORMAL);
    screen.update(0.01);
    EXPECT_FALSE(screen.isRunningFast()) << "the person still flies";
    const RoundClock before = screen.getRoundClock();
    EXPECT_EQ(before.fast.updates, 0u);
    kill(0);
    screen.update(0.01);
    EXPECT_TRUE(screen.isRunningFast());
    EXPECT_EQ(Notices::getStatus(), "\u00d78, Space: normal speed");
    const RoundClock once = screen.getRoundClock();
    EXPECT_EQ(once.normal.updates, before.normal.updates) << "fast from the next pass on";
    EXPECT_EQ(once.fast.updates, 8u);
    screen.update(0.01);
    const RoundClock fast = screen.getRoundClock();
    EXPECT_EQ(fast.fast.updates, once.fast.updates + 8);
    EXPECT_NEAR(fast.fast.seconds - once.fast.seconds, 0.08, 1e-9);
    EXPECT_EQ(fast.fast.largestStep, 0.01) << "no update took a longer step";
    // A pass of two frames runs twice the updates, each of a frame at most.
    const unsigned beforeLong = screen.getRoundClock().fast.updates;
    screen.update(0.03);
    EXPECT_EQ(screen.getRoundClock().fast.updates, beforeLong + 16);
    EXPECT_EQ(screen.getRoundClock().fast.largestStep, 0.015);
    // A very slow pass gives each fast update a frame at most.
    screen.update(0.2);
    EXPECT_EQ(screen.getRoundClock().fast.largestStep, FastForward::LARGEST_STEP);
    EXPECT_EQ(screen.getRoundClock().fast.updates, beforeLong + 16 + 8 * FastForward::MOST_PARTS);

    press(SDLK_SPACE);
    screen.update(0.01);
    InputManager::update();
    EXPECT_FALSE(screen.isRunningFast()) << "Space asks for normal speed";
    EXPECT_EQ(Notices::getStatus(), "");
    const unsigned fastUpdates = screen.getRoundClock().fast.updates;
    screen.update(0.01);
    EXPECT_EQ(screen.getRoundClock().fast.updates, fastUpdates);
    press(SDLK_SPACE);
    screen.update(0.01);
    InputManager::update();
    EXPECT_TRUE(screen.isRunningFast()) << "and Space again for fast";

    // Decided: the three seconds after it, and the next round, at normal speed.
    kill(1);
    kill(2);
    screen.update(0.01);
    EXPECT_GT(screen.getRoundEndTimer(), 0.0);
    EXPECT_FALSE(screen.isRunningFast());
    run(3.1);
    EXPECT_FALSE(screen.isRunningFast()) << "the person flies again in the new round";
    Pilots::clear();
}

// A game the computer plays alone, or the person still in it, runs at its
// own pace; so does a host with a machine joined or its own helicopter alive.
TEST(FastForward, IsDueOnlyWhenNobodyAtTheMachineIsLeftAndNobodyElseWatches) {
    setDataRoot(CORRIVANE_BUILD_DIR); // the arena is read from its file
    EngineScreen screen{EngineScreen::NO_RESOURCES};
    screen.startGame();
    const PlayContext local{*screen.getMap(), ROLE_LOCAL, -1, &Pilots::heldKeys()};
    EXPECT_FALSE(FastForward::isDue(local, true, false, 0)) << "four people fly";
    for (int slot = 0; slot < MAX_PLAYERS; ++slot)
        Pilots::fly(slot, PilotLevel::EASY);
    EXPECT_FALSE(FastForward::isDue(local, true, false, 0)) << "only the computer flies";
    Pilots::land(0);
    PlayerManager::getPlayer(0)->kill();
    EXPECT_TRUE(FastForward::isDue(local, true, false, 0));
    EXPECT_FALSE(FastForward::isDue(local, true, true, 0)) << "the round is decided";
    EXPECT_FALSE(FastForward::isDue(local, false, false, 0)) << "not started";
    const PlayContext host{*screen.getMap(), ROLE_HOST, 0, &Pilots::heldKeys()};
    EXPECT_TRUE(FastForward::isDue(host, true, false, 0));
    EXPECT_FALSE(FastForward::isDue(host, true, false, 1)) << "a machine is joined";
    const PlayContext joined{*screen.getMap(), ROLE_JOINED, 0, nullptr};
    EXPECT_FALSE(FastForward::isDue(joined, true, false, 0));
    PlayerManager::getPlayer(0)->reset();
    const PlayContext hostAlive{*screen.getMap(), ROLE_HOST, 1, &Pilots::heldKeys()};
    EXPECT_FALSE(FastForward::isDue(hostAlive, true, false, 0)) << "the host's own flies";
    Pilots::clear();
    PlayerManager::clear();
}

TEST_F(GameSessionTest, ALonePlayerScoresEveryThreeSeconds) {
    for (int slot = 1; slot < MAX_PLAYERS; ++slot)
        PlayerManager::remove(slot);
    screen.update(0.01);
    EXPECT_EQ(screen.getRoundEndTimer(), 3.0) << "decided in its first update";
    // This is 61 steps, one more than the delay's 60, so a rounding remainder after the sixtieth
    // cannot hold the point back.
    run(3.05);
    EXPECT_EQ(score(0), 1);
    // The new round is decided again in its first update, and the delay runs anew.
    run(3.2);
    EXPECT_EQ(score(0), 2);
}

TEST_F(GameSessionTest, AZeroStepMovesNoTimer) {
    for (int slot = 1; slot < MAX_PLAYERS; ++slot)
        kill(slot);
    screen.update(0.01);
    for (int i = 0; i < 1000; ++i)
        screen.update(0.0);
    EXPECT_EQ(screen.getRoundEndTimer(), 3.0);
    // The herd's countdown starts at 5 and has lost only the 0.01 of the deciding update; the
    // thousand zero steps took nothing.
    EXPECT_DOUBLE_EQ(EnemyManager::getSpawnTimer(), 5.0 - 0.01);
}

TEST_F(GameSessionTest, EscapeLeavesForTheMenuWithTheRosterEmptied) {
    SDL_Event escape = {};
    escape.type = SDL_KEYDOWN;
    escape.key.keysym.sym = SDLK_ESCAPE;
    InputManager::handleEvent(escape);
    screen.update(0.01);
    InputManager::update();
    EXPECT_EQ(screen.getState(), STATE_MENU);
    // Slot 0 being the first free one shows that its player is gone.
    EXPECT_EQ(PlayerManager::firstFreeSlot(), 0);
    EXPECT_TRUE(NetworkLink::isLocal());
    EXPECT_NE(screen.getMap(), nullptr) << "the arena stays until the next game";
}

TEST_F(GameSessionTest, ARandomArenaIsAlwaysOneOfTheThree) {
    std::set<int> seen;
    // Reseeding before each load makes the draws repeatable, and thirty of them are enough for
    // each arena to turn up, which the size of the set checks at the end.
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::srand(seed);
        screen.loadMap(-1);
        const int n = screen.getMapNumber();
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 3);
        seen.insert(n);
    }
    EXPECT_EQ(seen.size(), 3u);
}

} // namespace
