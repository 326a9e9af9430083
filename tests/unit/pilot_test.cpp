// The computer pilot: its decisions against small arenas with a bull placed
// to charge, the keys it holds for them, seeded headless rounds that it plays
// against the herd (and against pilots of other levels), and what it costs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "game/enemy_manager.h"
#include "game/pilot.h"
#include "game/pilots.h"
#include "game/player_manager.h"
#include "support/arena_session.h"
#include "support/pilot_rounds.h"
#include "support/session_access.h"

// Allocations counted while a test asks for it.
namespace {
std::atomic<bool> countingAllocations{false};
std::atomic<long> allocations{0};
} // namespace

// Both sides go through malloc and free, which is what the warning cannot see.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (countingAllocations)
        ++allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

// 12 x 12, the border closed: no bull can walk in while a case is looked at.
const std::vector<std::string> OPEN = {
    "############", //
    "#S........S#", //
    "#..........#", //
    "#..........#", //
    "#..........#", //
    "#..........#", //
    "#..........#", //
    "#..........#", //
    "#..........#", //
    "#..........#", //
    "#S........S#", //
    "############", //
};

BullSight charging(int32_t x, int32_t y, int32_t dx, int32_t dy) {
    BullSight bull;
    bull.tileX = bull.nearestX = x;
    bull.tileY = bull.nearestY = y;
    bull.dirX = bull.headingX = dx;
    bull.dirY = bull.headingY = dy;
    bull.charging = true;
    return bull;
}

BullSight resting(int32_t x, int32_t y, int32_t hx, int32_t hy) {
    BullSight bull;
    bull.tileX = bull.nearestX = x;
    bull.tileY = bull.nearestY = y;
    bull.headingX = hx;
    bull.headingY = hy;
    return bull;
}

struct Expected {
    Pilot::Intent intent;
    // For a move: the tile, or (with offLine) only a tile off this row (y >= 0)
    // or column (x >= 0). For a dodge: its direction.
    int32_t x, y;
    bool offLine;
    HeldKeys keys;
};

HeldKeys keysOf(bool up, bool down, bool left, bool right, bool dodge) {
    HeldKeys keys;
    keys.up = up;
    keys.down = down;
    keys.left = left;
    keys.right = right;
    keys.dodge = dodge;
    return keys;
}

struct Case {
    const char* name;
    std::vector<std::string> rows;
    GridPoint helicopter;
    std::vector<BullSight> bulls;
    Expected expected;
};

std::vector<std::string> rowsWith(const std::vector<GridPoint>& walls) {
    return withWalls(OPEN, walls);
}

// A one-tile pocket at (5, 5): walls left, right and below, open above.
const std::vector<GridPoint> POCKET = {{4, 5}, {6, 5}, {5, 6}};
// A corridor along row 5 from column 3 to 8, closed at its right end.
const std::vector<GridPoint> CORRIDOR = {{3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}, {3, 6},
                                         {4, 6}, {5, 6}, {6, 6}, {7, 6}, {8, 6}, {9, 5}};
// A wall two tiles above (5, 5), so a stance upward would turn the bull soon.
const std::vector<GridPoint> LOW_CEILING = {{4, 3}, {5, 3}, {6, 3}};

ArenaSight sightOf(const Map& map, GridPoint helicopter, const std::vector<BullSight>& bulls) {
    ArenaSight sight;
    sight.map = &map;
    HelicopterSight& own = sight.helicopters[0];
    own.present = true;
    own.tileX = own.nearestX = helicopter.x;
    own.tileY = own.nearestY = helicopter.y;
    sight.bulls = bulls.data();
    sight.bullCount = bulls.size();
    return sight;
}

TEST(PilotDecisions, TableOfSmallArenasWithABullPlacedToCharge) {
    const Case cases[] = {
        {"leaves the row of a charge coming at it",
         OPEN,
         {6, 5},
         {charging(1, 5, 1, 0)},
         {Pilot::MOVE, -1, 5, true, {}}},
        {"leaves the column of a charge coming down",
         OPEN,
         {5, 8},
         {charging(5, 2, 0, 1)},
         {Pilot::MOVE, 5, -1, true, {}}},
        {"leaves the row of a bull at rest, which charges when it looks",
         OPEN,
         {7, 5},
         {resting(2, 5, 0, -1)},
         {Pilot::MOVE, -1, 5, true, {}}},
        {"dodges a charge it cannot escape in a corridor, sending the bull back",
         rowsWith(CORRIDOR),
         {7, 5},
         {charging(4, 5, 1, 0)},
         {Pilot::DODGE, -1, 0, false, keysOf(false, false, true, false, true)}},
        {"dodges a bull one tile away the long way, away from the near wall",
         rowsWith(LOW_CEILING),
         {5, 5},
         {charging(4, 5, 1, 0)},
         {Pilot::DODGE, 0, 1, false, keysOf(false, true, false, false, true)}},
        {"never dodges along the bull's own travel, even with the longest run there",
         withWalls(OPEN, {{4, 4}, {4, 6}, {6, 5}, {3, 5}}),
         {5, 5},
         {charging(5, 4, 0, 1)},
         {Pilot::DODGE, 0, -1, false, keysOf(true, false, false, false, true)}},
        {"holds still in a pocket whose only way out is a charge's row",
         rowsWith(POCKET),
         {5, 5},
         {charging(3, 4, 1, 0)},
         {Pilot::MOVE, 5, 5, false, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArenaSession session(c.rows);
        Pilot pilot(PilotLevel::NORMAL, 1);
        const ArenaSight sight = sightOf(session.map(), c.helicopter, c.bulls);
        const HeldKeys keys = pilot.decide(sight, 0, 0.0);
        ASSERT_EQ(pilot.getIntent(), c.expected.intent);
        if (c.expected.intent == Pilot::DODGE) {
            EXPECT_EQ(pilot.getDodgeX(), c.expected.x);
            EXPECT_EQ(pilot.getDodgeY(), c.expected.y);
        } else if (c.expected.offLine) {
            if (c.expected.y >= 0) {
                EXPECT_NE(pilot.getTargetY(), c.expected.y) << "still in the row";
            }
            if (c.expected.x >= 0) {
                EXPECT_NE(pilot.getTargetX(), c.expected.x) << "still in the column";
            }
            const int32_t steps = std::abs(pilot.getTargetX() - c.helicopter.x) +
                                  std::abs(pilot.getTargetY() - c.helicopter.y);
            EXPECT_EQ(steps, 1) << "a neighbour, reached by one key";
            EXPECT_EQ(keys.vertical(), pilot.getTargetY() - c.helicopter.y);
            EXPECT_EQ(keys.horizontal(), pilot.getTargetX() - c.helicopter.x);
            EXPECT_FALSE(keys.dodge || keys.taunt);
            continue;
        } else {
            EXPECT_EQ(pilot.getTargetX(), c.expected.x);
            EXPECT_EQ(pilot.getTargetY(), c.expected.y);
        }
        EXPECT_EQ(keys.up, c.expected.keys.up);
        EXPECT_EQ(keys.down, c.expected.keys.down);
        EXPECT_EQ(keys.left, c.expected.keys.left);
        EXPECT_EQ(keys.right, c.expected.keys.right);
        EXPECT_EQ(keys.dodge, c.expected.keys.dodge);
        EXPECT_FALSE(keys.taunt);
    }
}

TEST(PilotDecisions, TauntsOnAnEmptyArenaAndNeverWithABullInLine) {
    ArenaSession session(OPEN);
    Pilot pilot(PilotLevel::NORMAL, 3);
    const std::vector<BullSight> none;
    bool taunted = false;
    GridPoint at = {5, 5};
    for (int look = 0; look < 100 && !taunted; ++look) {
        pilot.decide(sightOf(session.map(), at, none), 0, 0.5);
        taunted = pilot.getIntent() == Pilot::TAUNT;
        at = GridPoint{pilot.getTargetX(), pilot.getTargetY()}; // arrived by the next look
    }
    EXPECT_TRUE(taunted);

    const std::vector<BullSight> far = {resting(10, 5, 0, 1)};
    for (int look = 0; look < 100; ++look) {
        pilot.decide(sightOf(session.map(), {1, 1}, far), 0, 0.5);
        ASSERT_NE(pilot.getIntent(), Pilot::TAUNT);
    }
}

TEST(PilotDecisions, NoKeysForAHelicopterThatIsDeadOrInItsStance) {
    ArenaSession session(OPEN);
    Pilot pilot(PilotLevel::HARD, 1);
    const std::vector<BullSight> bulls = {charging(1, 5, 1, 0)};
    for (int state = 0; state < 3; ++state) {
        ArenaSight sight = sightOf(session.map(), {6, 5}, bulls);
        HelicopterSight& own = sight.helicopters[0];
        own.dead = state == 0;
        own.dodging = state == 1;
        own.taunting = state == 2;
        const HeldKeys keys = pilot.decide(sight, 0, 0.1);
        EXPECT_FALSE(keys.up || keys.down || keys.left || keys.right || keys.dodge || keys.taunt)
            << state;
    }
}

// A step under way is not given keys again; a turn back is one key.
TEST(PilotDecisions, KeysMidStepOnlyToTurnBack) {
    ArenaSession session(OPEN);
    Pilot pilot(PilotLevel::NORMAL, 1);
    // Stepping right from (5, 5) toward (6, 5), where a charge down column 6
    // arrives first: back to (5, 5).
    const std::vector<BullSight> bulls = {charging(6, 1, 0, 1)};
    ArenaSight sight = sightOf(session.map(), {5, 5}, bulls);
    HelicopterSight& own = sight.helicopters[0];
    own.dirX = 1;
    own.progress = 0.3f;
    const HeldKeys keys = pilot.decide(sight, 0, 0.0);
    ASSERT_EQ(pilot.getIntent(), Pilot::MOVE);
    EXPECT_EQ(pilot.getTargetX(), 5);
    EXPECT_TRUE(keys.left);
    EXPECT_FALSE(keys.right || keys.up || keys.down || keys.dodge);
}

// The same seed plays the same round; four normal pilots outlive helicopters
// that never move many times over, and bulls meet more often around them.
TEST(PilotRounds, FourPilotsPlayASeededRoundAgainstTheHerd) {
    const std::vector<std::string> rows = arenaRows(1);
    ASSERT_FALSE(rows.empty());
    const Flier pilots[4] = {Flier::NORMAL, Flier::NORMAL, Flier::NORMAL, Flier::NORMAL};
    const Flier still[4] = {Flier::STILL, Flier::STILL, Flier::STILL, Flier::STILL};
    const RoundResult flown = playRound(rows, pilots, 11, 300, false);
    const RoundResult again = playRound(rows, pilots, 11, 300, false);
    const RoundResult standing = playRound(rows, still, 11, 300, false);
    std::vector<double> flownTimes, stillTimes;
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(flown.deathSeconds[slot], again.deathSeconds[slot]) << slot;
        flownTimes.push_back(flown.deathSeconds[slot] < 0 ? 300 : flown.deathSeconds[slot]);
        stillTimes.push_back(standing.deathSeconds[slot] < 0 ? 300 : standing.deathSeconds[slot]);
    }
    EXPECT_GE(median(flownTimes), 5 * median(stillTimes));
    EXPECT_GT(flown.bullsDestroyed / flown.endSeconds,
              standing.bullsDestroyed / standing.endSeconds)
        << flown.bullsDestroyed << " in " << flown.endSeconds << " s against "
        << standing.bullsDestroyed << " in " << standing.endSeconds << " s";
}

TEST(PilotRounds, NormalOutlivesStandingStillFiveTimesAndHardBeatsEasyOnEveryArena) {
    constexpr int ROUNDS = 6;
    constexpr double CAP = 400;
    int hardWins = 0, easyWins = 0;
    for (int arena = 1; arena <= 3; ++arena) {
        SCOPED_TRACE(arena);
        const std::vector<std::string> rows = arenaRows(arena);
        std::vector<double> still, normal;
        for (int round = 0; round < ROUNDS; ++round) {
            const Flier stillFliers[4] = {Flier::STILL, Flier::STILL, Flier::STILL, Flier::STILL};
            const Flier normalFliers[4] = {Flier::NORMAL, Flier::NORMAL, Flier::NORMAL,
                                           Flier::NORMAL};
            const RoundResult a = playRound(rows, stillFliers, 100 + round, CAP, false);
            const RoundResult b = playRound(rows, normalFliers, 100 + round, CAP, false);
            for (int slot = 0; slot < 4; ++slot) {
                still.push_back(a.deathSeconds[slot] < 0 ? CAP : a.deathSeconds[slot]);
                normal.push_back(b.deathSeconds[slot] < 0 ? CAP : b.deathSeconds[slot]);
            }
            const Flier hard = Flier::HARD, easy = Flier::EASY;
            const Flier mixed[4] = {round % 2 ? easy : hard, round % 2 ? hard : easy,
                                    round % 2 ? easy : hard, round % 2 ? hard : easy};
            const RoundResult match = playRound(rows, mixed, 200 + round, CAP, true);
            if (match.winner >= 0)
                (mixed[match.winner] == hard ? hardWins : easyWins) += 1;
        }
        EXPECT_GE(median(normal), 5 * median(still));
    }
    EXPECT_GT(hardWins, 2 * easyWins) << "hard won " << hardWins << ", easy " << easyWins;
}

// Pilots, the helicopters and the herd of a crowded round: looking and
// deciding allocate nothing once the sight of the herd has grown to it.
TEST(PilotCost, DecidingAllocatesNothing) {
    ArenaSession session(arenaRows(2));
    for (int slot = 0; slot < MAX_PLAYERS; ++slot)
        PlayerManager::add(new Player(slot));
    session.screen.resetRound();
    std::srand(5);
    Pilots::configure(0, PilotLevel::NORMAL, 5);
    for (int slot = 0; slot < MAX_PLAYERS; ++slot)
        Pilots::fly(slot, slot < 2 ? PilotLevel::HARD : PilotLevel::EASY);
    while (EnemyManager::aliveCount() < 100)
        EnemyManager::spawn(&session.map());
    const double frame = 1.0 / 60.0;
    const PlayContext play = sessionPlay();
    Pilots::update(play, frame); // the sight of the herd grows to its size once
    long counted = 0;
    for (int pass = 0; pass < 600; ++pass) {
        allocations = 0;
        countingAllocations = true;
        Pilots::update(play, frame);
        countingAllocations = false;
        counted += allocations;
        const PlayContext held = sessionPlay(); // with the keys the pilots hold now
        PlayerManager::updateAll(held, frame);
        EnemyManager::update(held, frame);
        for (int slot = 0; slot < MAX_PLAYERS; ++slot)
            if (PlayerManager::getPlayer(slot)->isDead())
                PlayerManager::getPlayer(slot)->reset();
        while (EnemyManager::herdLength() - EnemyManager::aliveCount() > 0 &&
               EnemyManager::aliveCount() < 100)
            EnemyManager::spawn(&session.map()); // new ids grow the herd, not the sight
    }
    Pilots::clear();
    EXPECT_EQ(counted, 0);
}

TEST(Pilots, HandOverInALocalGameAndBack) {
    ArenaSession session(OPEN);
    for (int slot = 0; slot < MAX_PLAYERS; ++slot)
        PlayerManager::add(new Player(slot));
    Pilots::configure(2, PilotLevel::EASY, 1);
    const PlayContext play = sessionPlay();
    Pilots::seatForNewGame(play);
    EXPECT_FALSE(Pilots::flies(0));
    EXPECT_FALSE(Pilots::flies(1));
    EXPECT_TRUE(Pilots::flies(2));
    EXPECT_TRUE(Pilots::flies(3));
    EXPECT_EQ(Pilots::pilotOf(3)->getLevel(), PilotLevel::EASY);
    Pilots::toggle(play, 0);
    Pilots::toggle(play, 3);
    EXPECT_TRUE(Pilots::flies(0));
    EXPECT_FALSE(Pilots::flies(3));
    // The roster learns who the pilots fly from the context it is handed.
    EXPECT_FALSE(play.isPilotFlown(3));
    EXPECT_TRUE(play.isPilotFlown(0));
    EXPECT_TRUE(sessionPlay().isPilotFlown(0));
    Pilots::toggle(play, 7); // no such helicopter
    PlayerManager::remove(1);
    Pilots::toggle(play, 1); // an empty slot has nothing to fly
    EXPECT_FALSE(Pilots::flies(1));
    Pilots::clear();
    for (int slot = 0; slot < MAX_PLAYERS; ++slot)
        EXPECT_FALSE(Pilots::flies(slot));
    Pilots::configure(0, PilotLevel::NORMAL, 1);
}

// A pilot's helicopter obeys the keys it holds as a person's: it steps, and
// the step ends on the next tile.
TEST(Pilots, TheHelicopterObeysItsPilotLikeKeys) {
    ArenaSession session(OPEN);
    for (int slot = 0; slot < MAX_PLAYERS; ++slot)
        PlayerManager::add(new Player(slot));
    session.screen.resetRound();
    Pilots::configure(0, PilotLevel::NORMAL, 1);
    Pilots::fly(2, PilotLevel::HARD);
    const Player& flown = *PlayerManager::getPlayer(2);
    const int32_t startX = flown.tileX, startY = flown.tileY;
    bool moved = false;
    for (int pass = 0; pass < 600 && !moved; ++pass) {
        Pilots::update(sessionPlay(), 1.0 / 60);
        PlayerManager::updateAll(sessionPlay(), 1.0 / 60); // the keys they hold now
        moved = flown.tileX != startX || flown.tileY != startY || flown.tauntTime > 0;
    }
    EXPECT_TRUE(moved);
    const Player& still = *PlayerManager::getPlayer(1);
    EXPECT_EQ(still.dirX, 0);
    EXPECT_EQ(still.dirY, 0);
    Pilots::clear();
}

} // namespace
