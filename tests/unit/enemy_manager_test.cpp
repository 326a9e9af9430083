// The herd on small arenas: the spawn countdown, the kinds drawn, collisions
// and removals, explosions, ids, and what the host and a joined machine send
// and take over real ENet on loopback.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <deque>

#include <GL/gl.h>
#include <SDL.h>
#include <SDL_mixer.h>

#include "engine/inv_texture.h"
#include "engine/resource_path.h"
#include "game/enemy_manager.h"
#include "game/explosion.h"
#include "game/map.h"
#include "game/player_manager.h"
#include "game/sound_cues.h"
#include "net/network_link.h"
#include "support/arena_session.h"
#include "support/display.h"
#include "support/herd_scene.h"
#include "support/loopback_link.h"
#include "support/session_access.h"

using namespace HerdScene;

namespace {

class HerdTest : public ::testing::Test {
  protected:
    ArenaSession session{ARENA};
};

// ---------------------------------------------------------------- spawning

struct SpawnCase {
    const char* name;
    std::vector<double> frames;
    // Needs one entry per entry of `frames`, since the test indexes both with the same counter.
    std::vector<uint32_t> herdAfter; // the herd's length after each frame
    double timerAfter;
};

// Cases show by name in test lists.
void PrintTo(const SpawnCase& c, std::ostream* out) {
    *out << c.name;
}

class HerdSpawning : public ::testing::TestWithParam<SpawnCase> {};

// A bull enters when the timer reaches zero or less, and the timer is then set to 5.0 rather than
// increased by it. In theRestOfTheFrameIsLost, 4.75 leaves 0.25 and the next 0.5 takes it to
// -0.25; the timer restarts at 5.0, not 4.75. For the same reason a frame of 12 seconds gives one
// bull, not two.
TEST_P(HerdSpawning, CountsDownAndSetsTheTimerBack) {
    const SpawnCase& c = GetParam();
    ArenaSession session(ARENA);
    ASSERT_EQ(EnemyManager::getSpawnTimer(), 5.0);
    for (size_t i = 0; i < c.frames.size(); ++i) {
        // Bulls that have entered are moved by these updates as well, but the test looks only at
        // the count and the timer.
        EnemyManager::update(sessionPlay(), c.frames[i]);
        EXPECT_EQ(EnemyManager::herdLength(), c.herdAfter[i]) << "after frame " << i;
    }
    EXPECT_EQ(EnemyManager::getSpawnTimer(), c.timerAfter);
}

// Frame times are multiples of 1/64 s, so the countdown is exact.
INSTANTIATE_TEST_SUITE_P(
    Frames, HerdSpawning,
    ::testing::Values(
        SpawnCase{"firstBullAfterFiveSeconds", {4.5, 0.25, 0.25}, {0, 0, 1}, 5.0},
        SpawnCase{"oneLongFrame", {5.0}, {1}, 5.0},
        SpawnCase{"theRestOfTheFrameIsLost", {4.75, 0.5}, {0, 1}, 5.0},
        SpawnCase{"anOverlongFrameGivesOneBull", {12.0}, {1}, 5.0},
        SpawnCase{"emptyFramesCountNothing", {0.0, 0.0, 4.9375, 0.0, 0.0625}, {0, 0, 0, 0, 1}, 5.0},
        SpawnCase{"everyFiveSecondsAfterTheSpawnFrame",
                  {4.9375, 0.125, 4.9375, 0.0, 0.0625},
                  {0, 1, 1, 1, 2},
                  5.0},
        SpawnCase{"halfway", {2.5, 2.5, 2.5}, {0, 1, 1}, 2.5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HerdTest, SpawnedBullsEnterThroughTheGapWithIdsInOrder) {
    // Calls spawn directly, so the countdown plays no part and the three bulls arrive without any
    // update between them.
    for (int i = 0; i < 3; ++i)
        EnemyManager::spawn(sessionArena());
    ASSERT_EQ(EnemyManager::herdLength(), 3u);
    for (uint32_t id = 0; id < 3; ++id) {
        const Enemy* bull = EnemyManager::find(id);
        ASSERT_NE(bull, nullptr);
        EXPECT_EQ(bull->id, id);
        EXPECT_EQ(bull->tileX, 5);
        // Row -1 lies just outside the map, above the gap, and a dirY of 1 leads down into the
        // arena.
        EXPECT_EQ(bull->tileY, -1);
        EXPECT_EQ(bull->dirY, 1);
    }
}

// The timer restarts even when no bull can enter: 5 - 3 = 2, then 2 - 2 = 0 gives 5 again, the
// empty frame changes nothing, 5 - 4 = 1, and 1 - 1.5 falls below zero and gives 5 once more.
TEST(HerdWithoutGaps, SpawnsNoBullButKeepsCountingDown) {
    ArenaSession session(CLOSED_ARENA);
    ASSERT_FALSE(session.map().hasEntries());
    const double frames[] = {3.0, 2.0, 0.0, 4.0, 1.5};
    const double timers[] = {2.0, 5.0, 5.0, 1.0, 5.0};
    for (size_t i = 0; i < 5; ++i) {
        EnemyManager::update(sessionPlay(), frames[i]);
        EXPECT_EQ(EnemyManager::getSpawnTimer(), timers[i]) << "after frame " << i;
        EXPECT_EQ(EnemyManager::herdLength(), 0u);
    }
    // Id 0 is the next one due, so only the lack of an entry can be what refuses it.
    EnemyManager::createWithId(sessionArena(), 0); // what a host might announce all the same
    EXPECT_EQ(EnemyManager::herdLength(), 0u);
}

// The first draw modulo 100 decides whether the bull is special, with 0 to 33 meaning yes, so the
// share is 34 in 100. Only then does the second draw, modulo 3, choose among kinds 1 to 3. Every
// first remainder is tried instead of sampling, so the counts are exact.
TEST_F(HerdTest, AThirdOfTheDrawsGiveASpecialKindSplitEvenly) {
    int counts[ENEMY_KIND_COUNT] = {};
    for (int remainder = 0; remainder < 100; ++remainder) {
        const bool special = remainder <= 33;
        // For an ordinary bull the second draw does not matter, so one pass is enough.
        for (int second = 0; second < (special ? 3 : 1); ++second) {
            // Emptying the herd makes each spawned bull id 0, which the lookup below relies on.
            EnemyManager::reset();
            // seedFor supplies a seed whose first two rand() results leave the picked remainders.
            // Seeding comes right before spawn, because any draw in between would shift the
            // sequence.
            std::srand(seedFor({pick(100, remainder), pick(3, second)}));
            EnemyManager::spawn(sessionArena());
            const int32_t kind = EnemyManager::find(0)->kind;
            EXPECT_EQ(kind, special ? 1 + second : Normal)
                << "draw remainder " << remainder << ", second " << second;
            ++counts[kind];
        }
    }
    // Each special remainder was tried with all three second draws.
    EXPECT_EQ(counts[Normal], 66);
    // 34 special remainders, each tried once with every second draw, give each special kind 34
    // bulls.
    EXPECT_EQ(counts[Fast], 34);
    EXPECT_EQ(counts[Curve], 34);
    EXPECT_EQ(counts[Knuckle], 34);
    // This kind exists, and has a picture, but spawning does not draw it.
    EXPECT_EQ(counts[FastThrusters], 0);
}

// ---------------------------------------------------------------- collisions

TEST_F(HerdTest, WalkingBullsOnOneTilePassThroughEachOther) {
    heldBull(MIDDLE, false);
    heldBull(MIDDLE, false);
    // Sharing a tile is not enough for a collision: at least one of the two has to be charging.
    EnemyManager::update(sessionPlay(), 0.01);
    EXPECT_FALSE(EnemyManager::find(0)->isDestroyed());
    EXPECT_FALSE(EnemyManager::find(1)->isDestroyed());
    EXPECT_EQ(EnemyManager::explosionCount(), 0);
}

// All three charge, so only their tiles can keep them apart. One neighbour shares the column and
// the other the row, which would expose a check that compares a single coordinate.
TEST_F(HerdTest, BullsOnDifferentTilesDoNotCollide) {
    heldBull(MIDDLE, true);
    heldBull(GridPoint{MIDDLE.x, MIDDLE.y + 1}, true); // same column
    heldBull(GridPoint{MIDDLE.x + 1, MIDDLE.y}, true); // same row
    EnemyManager::update(sessionPlay(), 0.01);
    EXPECT_EQ(EnemyManager::aliveCount(), 3);
    EXPECT_EQ(EnemyManager::explosionCount(), 0);
}

// A collision marks both bulls as destroyed, but each update takes out just one destroyed bull,
// starting with the lowest slot. Bull 0 is therefore gone after the very update that judged the
// collision, and bull 1 after the next.
TEST_F(HerdTest, AChargeIntoAnotherBullDestroysBothAndTheyLeaveOneAFrame) {
    heldBull(MIDDLE, false);
    heldBull(MIDDLE, true);
    EnemyManager::update(sessionPlay(), 0.01);
    ASSERT_EQ(EnemyManager::explosionCount(), 1);
    EXPECT_EQ(EnemyManager::getExplosions()[0].x, MIDDLE.x);
    EXPECT_EQ(EnemyManager::getExplosions()[0].y, MIDDLE.y);
    EXPECT_EQ(EnemyManager::find(0), nullptr) << "the lower slot leaves first";
    ASSERT_NE(EnemyManager::find(1), nullptr);
    EXPECT_TRUE(EnemyManager::find(1)->isDestroyed());

    EnemyManager::update(sessionPlay(), 0.01);
    EXPECT_EQ(EnemyManager::find(1), nullptr);
    // A bull's id is its slot number, so slots are emptied and not closed up; otherwise the bulls
    // behind would change their ids.
    EXPECT_EQ(EnemyManager::herdLength(), 2u) << "slots stay, empty";
}

// Explosions are stepped in order until one ends, which goes; those of two
// frames, read back now and then with steps of nothing among the others,
// must each have had exactly the steps of their own lives.
TEST_F(HerdTest, ExplosionsOfTwoFramesEachHaveTheStepsOfTheirOwnLives) {
    // The steps add up to 0.962, well over the 0.58 an explosion lives. The second one, born in
    // frame 3, still gets enough of them to end, even though it misses a step when the first one
    // goes.
    const double steps[] = {0.02,  0.0, 0.03,  0.016, 0.0,   0.05, 0.016, 0.1, 0.2,
                            0.016, 0.1, 0.016, 0.0,   0.016, 0.05, 0.016, 0.3, 0.016};
    // A different tile keeps the two pairs from colliding with each other, and lets x tell which
    // explosion was read back.
    const GridPoint second{MIDDLE.x + 2, MIDDLE.y};
    // A model of the manager's list, built from real Explosion objects that are stepped here one
    // frame at a time.
    std::deque<Explosion> expected;
    for (size_t frame = 0; frame < sizeof steps / sizeof steps[0]; ++frame) {
        SCOPED_TRACE(::testing::Message() << "frame " << frame);
        // One walking and one charging bull on a tile make exactly one explosion.
        if (frame == 0 || frame == 3) {
            const GridPoint tile = frame == 0 ? MIDDLE : second;
            heldBull(tile, false);
            heldBull(tile, true);
            // Added before the update because an explosion already takes the step of the frame it
            // is born in.
            expected.emplace_back(tile.x, tile.y);
        }
        EnemyManager::update(sessionPlay(), steps[frame]);
        // Mirrors the manager's rule: once an explosion ends, those behind it get no step in that
        // frame. Leaving the loop is also needed because erase() invalidates the iterator.
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            it->update(steps[frame]);
            if (it->isFinished()) {
                expected.erase(it);
                break;
            }
        }
        ASSERT_EQ(EnemyManager::explosionCount(), static_cast<int>(expected.size()));
        // Reads back in frames 2, 6, 10 and 14 and in the last, 17. The other frames ask only for
        // the count.
        if (frame % 4 != 2 && frame + 1 != sizeof steps / sizeof steps[0])
            continue; // read back only now and then, so steps wait to be taken
        const std::deque<Explosion>& read = EnemyManager::getExplosions();
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(read[i].x, expected[i].x);
            // Exact equality holds only if the same steps were taken in the same order. Merging
            // waiting steps into one sum could round differently and would lose flips, since a
            // single update flips the picture at most once.
            EXPECT_EQ(read[i].frame, expected[i].frame);
            EXPECT_EQ(read[i].life, expected[i].life);
            EXPECT_EQ(read[i].blinkTimer, expected[i].blinkTimer);
        }
    }
    EXPECT_TRUE(expected.empty()) << "both explosions end within these steps";
}

// Both bulls stand on tiles of their own, (4, 4) and (6, 4), and are halfway to (5, 4). From a
// progress of 0.5 on, the tile ahead counts as the nearest, so they meet there and the explosion
// is placed at x 5.
TEST_F(HerdTest, NearestTilesDecideNotTheTilesStoodOn) {
    Enemy& a = heldBull(GridPoint{4, 4}, true);
    a.progress = 0.5f; // halfway to (5, 4): nearest is (5, 4)
    Enemy& b = heldBull(GridPoint{6, 4}, false);
    b.dirX = -1;
    b.progress = 0.5f;
    // A step of zero leaves both at exactly 0.5 while collisions are still judged.
    EnemyManager::update(sessionPlay(), 0.0);
    ASSERT_EQ(EnemyManager::explosionCount(), 1);
    EXPECT_EQ(EnemyManager::getExplosions()[0].x, 5);
}

// Collisions are judged pair by pair, and a bull already hit by one pair still counts in the next.
// With only bull 0 charging, (0, 1) and (0, 2) explode while (1, 2), both walking, does not; with
// all three charging, all three pairs do.
TEST(HerdCollisions, EveryCollidingPairOfThreeBullsExplodes) {
    struct Case {
        bool charging[3];
        int explosions;
    };
    const Case cases[] = {
        {{true, false, false}, 2}, // (0, 1) and (0, 2)
        {{false, false, true}, 2}, // (0, 2) and (1, 2)
        {{false, true, false}, 2}, // (0, 1) and (1, 2)
        {{true, true, true}, 3},   {{false, false, false}, 0},
    };
    for (const Case& c : cases) {
        // Building the session again empties the herd, so each case starts with bull 0.
        ArenaSession session(ARENA);
        for (bool charging : c.charging)
            heldBull(MIDDLE, charging);
        EnemyManager::update(sessionPlay(), 0.01);
        EXPECT_EQ(EnemyManager::explosionCount(), c.explosions)
            << c.charging[0] << c.charging[1] << c.charging[2];
        // A single charging bull is enough to destroy all three, as it collides with both others.
        // If none charges, nobody leaves.
        const int leaving = c.explosions > 0 ? 3 : 0;
        // The update that judged the collisions has already removed the first bull; the loop below
        // gives the other two their one update each.
        EXPECT_EQ(EnemyManager::aliveCount(), 3 - (leaving > 0 ? 1 : 0));
        for (int frame = 1; frame < leaving; ++frame)
            EnemyManager::update(sessionPlay(), 0.01);
        EXPECT_EQ(EnemyManager::aliveCount(), 3 - leaving);
    }
}

TEST_F(HerdTest, ADestroyedBullStillMovesKillsAndCollidesUntilItLeaves) {
    heldBull(MIDDLE, true);
    heldBull(MIDDLE, false);
    // Slot 2 is the last of the three to go, so this reference stays usable through both updates.
    Enemy& last = heldBull(MIDDLE, false);
    EnemyManager::update(sessionPlay(), 0.01);
    ASSERT_TRUE(last.isDestroyed());
    ASSERT_EQ(EnemyManager::aliveCount(), 2) << "bulls 1 and 2 wait, destroyed";
    ASSERT_EQ(EnemyManager::explosionCount(), 2);

    // Before they leave, a helicopter flies onto their tile and a charging
    // bull runs into them.
    Player& pilot = session.addPlayer(0, MIDDLE.x, MIDDLE.y);
    // Becomes bull 3, because the emptied slot 0 still counts towards the herd's length.
    heldBull(MIDDLE, true);
    // At 2.5 tiles a second a step of 0.01 adds 0.025, taking the progress from 0.1 to 0.125.
    last.speed = 2.5f;
    EnemyManager::update(sessionPlay(), 0.01);
    EXPECT_TRUE(pilot.isDead());
    // The two explosions from before are still running, and bull 3 adds one with each of the two
    // waiting bulls. Bulls 1 and 2 both walk, so they add none between them.
    EXPECT_EQ(EnemyManager::explosionCount(), 4) << "(1, 3) and (2, 3)";
    EXPECT_EQ(EnemyManager::find(1), nullptr);
    ASSERT_EQ(EnemyManager::find(2), &last);
    EXPECT_FLOAT_EQ(last.progress, 0.125f) << "it still moves";
    // Marked but still present: bull 1 used up this frame's one removal.
    EXPECT_TRUE(EnemyManager::find(3)->isDestroyed());
}

// The new bull takes the herd's length, 2, and not the free slot 0. Messages name a bull by its
// id, so reusing one could apply news of the old bull to the new.
TEST_F(HerdTest, IdsAreNotReusedAfterACollision) {
    heldBull(MIDDLE, true);
    heldBull(MIDDLE, false);
    EnemyManager::update(sessionPlay(), 0.01);
    // The second update is needed because only one destroyed bull leaves in each.
    EnemyManager::update(sessionPlay(), 0.01);
    ASSERT_EQ(EnemyManager::aliveCount(), 0);
    EnemyManager::spawn(sessionArena());
    EXPECT_EQ(EnemyManager::herdLength(), 3u);
    EXPECT_EQ(EnemyManager::find(0), nullptr);
    EXPECT_EQ(EnemyManager::find(1), nullptr);
    ASSERT_NE(EnemyManager::find(2), nullptr);
    EXPECT_EQ(EnemyManager::find(2)->id, 2u);
}

TEST_F(HerdTest, ResetEmptiesTheHerdAndStartsTheIdsAgain) {
    heldBull(MIDDLE, true);
    heldBull(MIDDLE, false);
    // A single update leaves the herd in mid-collision, with bull 1 waiting to go and an explosion
    // running, so reset has both to clear.
    EnemyManager::update(sessionPlay(), 0.01);
    ASSERT_EQ(EnemyManager::explosionCount(), 1);
    EnemyManager::reset();
    // Unlike remove, which keeps the emptied slot, reset drops the slots themselves, and that is
    // why the next bull is id 0 again.
    EXPECT_EQ(EnemyManager::herdLength(), 0u);
    EXPECT_EQ(EnemyManager::explosionCount(), 0);
    EXPECT_EQ(EnemyManager::getSpawnTimer(), 5.0);
    EnemyManager::spawn(sessionArena());
    EXPECT_EQ(EnemyManager::find(0)->id, 0u);
}

// ---------------------------------------------------------------- ids from the host

TEST_F(HerdTest, CreateWithIdFillsGapsAndIgnoresKnownIds) {
    // Announcing id 3 to an empty herd first adds empty slots 0 to 2, so that the bull's id and
    // its slot agree.
    EnemyManager::createWithId(sessionArena(), 3);
    ASSERT_EQ(EnemyManager::herdLength(), 4u);
    for (uint32_t id = 0; id < 3; ++id)
        EXPECT_EQ(EnemyManager::find(id), nullptr) << id;
    Enemy* announced = EnemyManager::find(3);
    ASSERT_NE(announced, nullptr);
    EXPECT_EQ(announced->id, 3u);
    // An announcement carries nothing but the id; the kind travels in EnemyStateMessage, so a new
    // copy begins as Normal.
    EXPECT_EQ(announced->kind, Normal);
    EXPECT_EQ(announced->tileY, -1);

    EnemyManager::createWithId(sessionArena(), 3);
    // Slot 1 is empty but already below the herd's length, so it is not filled. A repeated or late
    // announcement thus cannot bring back a bull that has gone.
    EnemyManager::createWithId(sessionArena(), 1);
    // The same pointer shows that the known bull was kept and not replaced by a new one.
    EXPECT_EQ(EnemyManager::find(3), announced);
    EXPECT_EQ(EnemyManager::find(1), nullptr);
    EnemyManager::createWithId(sessionArena(), 4);
    EXPECT_EQ(EnemyManager::herdLength(), 5u);
}

// An id may be at most MAX_ID_GAP beyond the herd's length, which limits how many empty slots a
// single announcement can create. From length 0 the highest id is 1024, giving length 1025; from
// there 2049 is accepted and 2050 refused.
TEST_F(HerdTest, CreateWithIdRefusesIdsFarBeyondTheHerd) {
    EnemyManager::createWithId(sessionArena(), EnemyManager::MAX_ID_GAP); // 1024 empty slots first
    ASSERT_EQ(EnemyManager::herdLength(), EnemyManager::MAX_ID_GAP + 1);
    const uint32_t length = EnemyManager::herdLength();
    // The first value is one past the limit. UINT32_MAX is included because adding one to it wraps
    // round to 0, which a careless comparison would let through.
    for (const uint32_t far : {length + EnemyManager::MAX_ID_GAP + 1, 0x7fffffffu, UINT32_MAX}) {
        EnemyManager::createWithId(sessionArena(), far);
        EXPECT_EQ(EnemyManager::herdLength(), length) << far;
        EXPECT_EQ(EnemyManager::find(far), nullptr);
    }
    // Exactly at the limit, to show that the refusals above did not come from a bound set too low.
    EnemyManager::createWithId(sessionArena(), length + EnemyManager::MAX_ID_GAP);
    EXPECT_EQ(EnemyManager::herdLength(), length + EnemyManager::MAX_ID_GAP + 1);
}

TEST_F(HerdTest, RemoveAndFindStayWithinTheHerd) {
    heldBull(MIDDLE, false);
    heldBull(MIDDLE, false);
    EnemyManager::remove(0);
    EXPECT_EQ(EnemyManager::find(0), nullptr);
    // Removing from an already empty slot changes nothing.
    EnemyManager::remove(0);
    // Id 2 is the first one past the two slots, and UINT32_MAX would become -1 if it were
    // converted to a signed index.
    for (const uint32_t beyond : {2u, 100u, UINT32_MAX}) {
        EnemyManager::remove(beyond);
        EXPECT_EQ(EnemyManager::find(beyond), nullptr);
    }
    EXPECT_EQ(EnemyManager::herdLength(), 2u);
    EXPECT_NE(EnemyManager::find(1), nullptr);
}

TEST(HerdDeathTest, AddingABullUnderAnotherIdStopsTheProgram) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // In the threadsafe style gtest starts a child process that runs this test again from its top,
    // so the arena is built there too before the failing call.
    ArenaSession session(ARENA);
    // The herd is empty, so the only id that add would accept is 0. The parentheses are escaped
    // because the expected message is a regular expression.
    EXPECT_DEATH(EnemyManager::add(new Enemy(sessionMap(), Normal, 5)),
                 "Assertion failed: bull->id == herd.size\\(\\), file enemymanager");
}

// ---------------------------------------------------------------- explosions

TEST(Explosion, ShowsWhiteFirstThenBlinksAndEndsAfterItsLife) {
    // The blink timer runs across updates: two steps of 0.035 together give the first flip. After
    // 0.49 seconds frame 1 shows; 0.06 more is too short for a flip, and the last 0.04 both flips
    // the picture and takes the total to 0.59, past the life of 0.58.
    Explosion explosion(3, 4);
    EXPECT_EQ(explosion.frame, 0);
    EXPECT_FALSE(explosion.isFinished());
    struct Step {
        double dt;
        int frame;
        bool finished;
    };
    const Step steps[] = {
        {0.035, 0, false}, {0.035, 1, false}, {0.07, 0, false}, {0.07, 1, false}, {0.07, 0, false},
        {0.07, 1, false},  {0.07, 0, false},  {0.07, 1, false}, {0.06, 1, false}, {0.04, 0, true},
    };
    for (const Step& step : steps) {
        explosion.update(step.dt);
        EXPECT_EQ(explosion.frame, step.frame) << "life left " << explosion.life;
        EXPECT_EQ(explosion.isFinished(), step.finished) << "life left " << explosion.life;
    }
}

TEST(Explosion, ALongFrameFlipsOnceAndSetsTheBlinkBack) {
    Explosion explosion(0, 0);
    explosion.update(0.5);
    EXPECT_EQ(explosion.frame, 1);
    // This is the telling check. Seven periods of 0.07 fit into 0.5, and seven flips would end on
    // frame 1 as well; only a timer set back to a full period shows that there was a single flip
    // and that the rest of the step was dropped.
    EXPECT_EQ(explosion.blinkTimer, EXPLOSION_BLINK_PERIOD);
    EXPECT_FALSE(explosion.isFinished());
    explosion.update(0.1);
    EXPECT_TRUE(explosion.isFinished()) << "0.58 seconds are up";
}

// Bull 0 collides with both others, which gives two explosions of the same age. The step of 0.6 is
// longer than either has left, yet the first one to end stops the pass, so the second keeps its
// life from the frame before and goes in the next update.
TEST(HerdExplosions, OnlyOneFinishedExplosionLeavesPerFrame) {
    ArenaSession session(ARENA);
    heldBull(MIDDLE, true);
    heldBull(MIDDLE, false);
    heldBull(MIDDLE, false);
    EnemyManager::update(sessionPlay(), 0.01);
    ASSERT_EQ(EnemyManager::explosionCount(), 2);
    EnemyManager::update(sessionPlay(), 0.6);
    ASSERT_EQ(EnemyManager::explosionCount(), 1);
    EXPECT_DOUBLE_EQ(EnemyManager::getExplosions()[0].life, EXPLOSION_LIFE - 0.01)
        << "the one behind skipped this frame";
    EnemyManager::update(sessionPlay(), 0.6);
    EXPECT_EQ(EnemyManager::explosionCount(), 0);
}

// ---------------------------------------------------------------- over the network

class NetworkedHerdTest : public LoopbackLinkTest {
  protected:
    // May come back with fewer packets than asked for, so callers assert the size before they
    // index the result.
    std::vector<RawPeer::Packet> sent(size_t count) {
        return remote->receive(NetworkLink::getServerHost(), count);
    }

    ArenaSession session{ARENA};
};

uint8_t typeOf(const RawPeer::Packet& packet) {
    return packet.bytes.empty() ? 0xff : packet.bytes[0];
}

uint32_t valueOf(const RawPeer::Packet& packet) {
    ValueMessage message;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(unpack(packet.bytes.data(), packet.bytes.size(), message));
    return message.value;
}

TEST_F(NetworkedHerdTest, HostBroadcastsEachBullsStateThenItsMoveUnreliably) {
    host();
    heldBull(MIDDLE, true, Knuckle).knuckleCount = 2;
    heldBull(MIDDLE, false);
    Enemy& third = heldBull(GridPoint{2, 6}, false, Curve);
    // Leaves a hole in the middle of the herd, so the broadcast has to skip an empty slot and
    // still send the third bull under id 2.
    EnemyManager::remove(1);

    // No update has run, so these four packets come from the broadcast alone; adding or removing a
    // bull directly announces nothing.
    EnemyManager::broadcastStates();
    const auto packets = sent(4);
    ASSERT_EQ(packets.size(), 4u);
    const uint32_t ids[] = {0, 0, 2, 2};
    for (size_t i = 0; i < 4; ++i) {
        // Each bull sends two packets in a row, so even places hold states and odd places moves.
        const bool state = i % 2 == 0;
        EXPECT_EQ(typeOf(packets[i]), state ? MSG_ENEMY_STATE : MSG_MOVE) << i;
        // Pins the sizes on the wire, which both machines have to agree on.
        EXPECT_EQ(packets[i].bytes.size(), state ? 24u : 44u);
        EXPECT_EQ(packets[i].flags & ENET_PACKET_FLAG_RELIABLE, 0u) << "unreliable";
        if (state) {
            EnemyStateMessage message;
            ASSERT_TRUE(unpack(packets[i].bytes.data(), packets[i].bytes.size(), message));
            EXPECT_EQ(message.id, ids[i]);
        } else {
            MoveMessage message;
            ASSERT_TRUE(unpack(packets[i].bytes.data(), packets[i].bytes.size(), message));
            EXPECT_EQ(message.id, ids[i]);
            // MoveMessage serves players as well, and this flag is what keeps bull 0 apart from
            // player 0.
            EXPECT_FALSE(message.isPlayer);
        }
    }
    EnemyStateMessage first;
    ASSERT_TRUE(unpack(packets[0].bytes.data(), packets[0].bytes.size(), first));
    EXPECT_EQ(first.kind, Knuckle);
    EXPECT_TRUE(first.charging);
    EXPECT_EQ(first.knuckleCount, 2);
    MoveMessage last;
    ASSERT_TRUE(unpack(packets[3].bytes.data(), packets[3].bytes.size(), last));
    EXPECT_EQ(last.tileX, third.tileX);
    EXPECT_EQ(last.tileY, third.tileY);
}

// The spawn is announced before the collisions of the same update are judged. Bull 1 stands apart
// at (2, 2) and so must not appear in any message.
TEST_F(NetworkedHerdTest, HostAnnouncesSpawnsAndBothBullsOfACollisionReliably) {
    host();
    heldBull(MIDDLE, false);
    heldBull(GridPoint{2, 2}, false);
    heldBull(MIDDLE, true);
    // Five seconds bring the countdown to zero in one step. The held bulls have speed 0, so even
    // this long a step leaves them on their tiles.
    EnemyManager::update(sessionPlay(), 5.0); // spawns bull 3 and judges (0, 2)
    const auto packets = sent(3);
    ASSERT_EQ(packets.size(), 3u);
    const uint8_t types[] = {MSG_ENEMY_SPAWN, MSG_ENEMY_DESTROYED, MSG_ENEMY_DESTROYED};
    const uint32_t values[] = {3, 0, 2};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(typeOf(packets[i]), types[i]) << i;
        EXPECT_EQ(packets[i].bytes.size(), 8u);
        EXPECT_EQ(valueOf(packets[i]), values[i]);
        // Spawns and removals are single events: a lost one would leave the other machine with a
        // bull too few or too many.
        EXPECT_NE(packets[i].flags & ENET_PACKET_FLAG_RELIABLE, 0u) << "reliable";
    }
}

// Both bulls charge on one tile, which on the host would end in an explosion. Here the host alone
// decides, so the joined machine only moves its copies and waits to be told.
TEST_F(NetworkedHerdTest, AJoinedMachineNeitherSpawnsNorJudgesCollisions) {
    join();
    EnemyManager::createWithId(sessionArena(), 0);
    EnemyManager::createWithId(sessionArena(), 1);
    for (uint32_t id = 0; id < 2; ++id) {
        Enemy* bull = EnemyManager::find(id);
        bull->setTile(MIDDLE.x, MIDDLE.y);
        bull->dirX = 1;
        bull->dirY = 0;
        bull->progress = 0.1f;
        bull->charging = true;
    }
    // 20 frames of 0.75 are 15 seconds, enough for three spawns if the countdown ran at all.
    for (int frame = 0; frame < 20; ++frame)
        EnemyManager::update(sessionPlay(), 0.75);
    EXPECT_EQ(EnemyManager::herdLength(), 2u);
    EXPECT_EQ(EnemyManager::getSpawnTimer(), 5.0);
    EXPECT_EQ(EnemyManager::explosionCount(), 0);
    EXPECT_FALSE(EnemyManager::find(0)->isDestroyed());
    EXPECT_NE(EnemyManager::find(0)->tileX, MIDDLE.x) << "its copies still move";
    // Silence can only be shown by listening for a while, so this waits out a fixed time instead
    // of a number of packets.
    EXPECT_TRUE(remote->receiveFor(NetworkLink::getClientHost(), 50).empty());
}

TEST_F(NetworkedHerdTest, HostSendsNothingBeforeAnyBullExists) {
    host();
    EnemyManager::broadcastStates();
    EXPECT_TRUE(remote->receiveFor(NetworkLink::getServerHost(), 50).empty());
}

// ---------------------------------------------------------------- pictures and sounds

} // namespace
