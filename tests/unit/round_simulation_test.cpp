// Minutes of a local round, updates only: four helicopters that wander, dodge
// and are brought back now and then, and the herd growing every five seconds.
// After every frame the herd's timing, its collisions and removals and the
// state of every bull are checked; the same seed plays the same round again.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "game/enemy_manager.h"
#include "game/map.h"
#include "game/player_manager.h"
#include "support/arena_session.h"
#include "support/session_access.h"

namespace {

// 20 x 13: a ring with five gaps (one in a corner cell, so six entries) and
// walls inside.
const std::vector<std::string> RING = {
    ".#######.###########", //
    "#S................S#", //
    "#..................#", //
    "#...###......###...#", //
    "#.....#......#......", //
    "#..................#", //
    "...........#.......#", //
    "#..........#.......#", //
    "#....#.............#", //
    "#....#....####.....#", //
    "#..................#", //
    "#S................S#", //
    "#########.##########", //
};

// Multiples of 1/128 s, so the spawn countdown adds up exactly; some frames
// take no time at all.
const double FRAME_TIMES[] = {0.015625, 0.0, 0.03125, 0.125, 0.0078125, 0.25, 0.046875, 0.0};

constexpr double ROUND_SECONDS = 300.0;
constexpr double REVIVE_EVERY = 20.0;

const Heading DODGES[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, 1}};

struct RoundRecord {
    int spawns = 0;
    int destructions = 0;
    int removals = 0;
    int deaths = 0;
    int deflections = 0;
    int charges = 0;
    int explosionsSeen = 0;
    std::string finalState;
};

// What a frame left behind, to compare with the next.
struct HerdSnapshot {
    uint32_t length = 0;
    std::set<uint32_t> present;
    std::set<uint32_t> destroyed;
    std::set<uint32_t> charging;
    std::set<uint32_t> deflected;
    int explosions = 0;
};

HerdSnapshot snapshot() {
    HerdSnapshot s;
    s.length = EnemyManager::herdLength();
    for (uint32_t id = 0; id < s.length; ++id) {
        const Enemy* bull = EnemyManager::find(id);
        if (bull == nullptr)
            continue;
        s.present.insert(id);
        if (bull->isDestroyed())
            s.destroyed.insert(id);
        if (bull->charging)
            s.charging.insert(id);
        if (bull->deflected)
            s.deflected.insert(id);
    }
    s.explosions = EnemyManager::explosionCount();
    return s;
}

bool isUnit(int32_t v) {
    return v >= -1 && v <= 1;
}

void checkBull(const Enemy& bull, const Map& map, uint32_t id, double time) {
    SCOPED_TRACE(::testing::Message() << "bull " << id << " at " << time << " s");
    EXPECT_EQ(bull.id, id);
    EXPECT_GE(bull.tileX, -1);
    EXPECT_LE(bull.tileX, map.getWidth());
    EXPECT_GE(bull.tileY, -1);
    EXPECT_LE(bull.tileY, map.getHeight());
    EXPECT_TRUE(isUnit(bull.dirX) && isUnit(bull.dirY));
    EXPECT_TRUE(bull.dirX == 0 || bull.dirY == 0) << "one axis at a time";
    EXPECT_TRUE(isUnit(bull.nextDirX) && isUnit(bull.nextDirY));
    EXPECT_TRUE(bull.nextDirX != 0 || bull.nextDirY != 0) << "a heading is never (0, 0)";
    EXPECT_GE(bull.kind, Normal);
    EXPECT_LE(bull.kind, FastThrusters);
    EXPECT_GE(bull.angle, 0.0f);
    EXPECT_LE(bull.angle, 270.0f);
    EXPECT_GT(bull.propellerAngle, -360.0f);
    EXPECT_LT(bull.propellerAngle, 360.0f);
    if (bull.charging) {
        // 14 only for thrusters turned during the charge; a bull turned while
        // walking keeps its deflected flag into a charge at 7.
        if (bull.speed != BULL_CHARGE_SPEED) {
            EXPECT_EQ(bull.speed, BULL_DEFLECTED_THRUSTER_SPEED);
            EXPECT_EQ(bull.kind, FastThrusters);
            EXPECT_TRUE(bull.deflected);
        }
        EXPECT_NE(bull.kind, Fast) << "a fast bull charges on its thrusters";
    } else {
        EXPECT_EQ(bull.speed, BULL_WALK_SPEED);
        EXPECT_NE(bull.kind, FastThrusters);
        EXPECT_FALSE(bull.curveUsed);
        EXPECT_EQ(bull.knuckleCount, 0);
    }
    EXPECT_GE(bull.knuckleCount, 0);
    EXPECT_LE(bull.knuckleCount, KNUCKLE_POSTPONEMENTS);
    if (bull.kind != Knuckle) {
        EXPECT_EQ(bull.knuckleCount, 0);
    }
    if (bull.kind != Curve) {
        EXPECT_FALSE(bull.curveUsed);
    }
}

// Wandering and dodging stand in for the pilots' keys.
void steerHelicopters(long frame) {
    for (int32_t slot = 0; slot < MAX_PLAYERS; ++slot) {
        Player* pilot = PlayerManager::getPlayer(slot);
        if (pilot == nullptr || pilot->isDead() || pilot->dirX != 0 || pilot->dirY != 0)
            continue;
        const long turn = frame / 7 + slot * 3;
        if (turn % 5 == 0 && pilot->dodgeTime <= 0) {
            const Heading dodge = DODGES[(frame / 11 + slot) % 6];
            pilot->dodgeX = dodge.x;
            pilot->dodgeY = dodge.y;
            pilot->dodgeTime = 1.0;
            pilot->dodgeUsed = false;
        } else if (pilot->dodgeTime <= 0) {
            const int32_t way = turn % 2 == 0 ? 1 : -1;
            if (turn % 3 == 0)
                pilot->setDirY(sessionMap(), way);
            else
                pilot->setDirX(sessionMap(), way);
        }
    }
}

int deadHelicopters() {
    int dead = 0;
    for (int32_t slot = 0; slot < MAX_PLAYERS; ++slot)
        dead += PlayerManager::getPlayer(slot)->isDead() ? 1 : 0;
    return dead;
}

std::string describeRound() {
    std::ostringstream out;
    for (uint32_t id = 0; id < EnemyManager::herdLength(); ++id) {
        const Enemy* b = EnemyManager::find(id);
        if (b == nullptr) {
            out << id << ":-;";
            continue;
        }
        out << id << ":" << b->tileX << "," << b->tileY << "," << b->dirX << b->dirY << ","
            << b->progress << "," << b->kind << b->charging << b->deflected << ";";
    }
    for (int32_t slot = 0; slot < MAX_PLAYERS; ++slot) {
        const Player* p = PlayerManager::getPlayer(slot);
        out << "p" << slot << ":" << p->tileX << "," << p->tileY << "," << p->isDead() << ";";
    }
    return out.str();
}

RoundRecord playRound(unsigned seed) {
    RoundRecord record;
    ArenaSession session(RING);
    const Map& map = session.map();
    for (int32_t slot = 0; slot < MAX_PLAYERS; ++slot)
        PlayerManager::add(new Player(slot));
    PlayerManager::resetPlayers(sessionMap());
    EnemyManager::reset();
    std::srand(seed);

    double time = 0.0;
    double sinceSpawn = 0.0; // exact: every frame time is a multiple of 1/128
    double nextRevival = REVIVE_EVERY;
    HerdSnapshot before = snapshot();
    for (long frame = 0; time < ROUND_SECONDS; ++frame) {
        const double dt = FRAME_TIMES[frame % (sizeof(FRAME_TIMES) / sizeof(FRAME_TIMES[0]))];
        steerHelicopters(frame);
        const int deadBefore = deadHelicopters();
        PlayerManager::updateAll(sessionPlay(), dt);
        EnemyManager::update(sessionPlay(), dt);
        time += dt;
        sinceSpawn += dt;
        SCOPED_TRACE(::testing::Message() << "frame " << frame << " at " << time << " s");

        const HerdSnapshot after = snapshot();
        const bool due = sinceSpawn >= EnemyManager::SPAWN_INTERVAL;
        EXPECT_EQ(after.length, before.length + (due ? 1 : 0))
            << "since the last spawn " << sinceSpawn << " s";
        if (due) {
            ++record.spawns;
            sinceSpawn = 0.0;
            EXPECT_EQ(EnemyManager::getSpawnTimer(), EnemyManager::SPAWN_INTERVAL);
        } else {
            EXPECT_EQ(EnemyManager::getSpawnTimer(), EnemyManager::SPAWN_INTERVAL - sinceSpawn);
        }

        // At most one bull leaves a frame: the lowest destroyed one.
        std::vector<uint32_t> removed;
        for (uint32_t id : before.present)
            if (after.present.count(id) == 0)
                removed.push_back(id);
        EXPECT_LE(removed.size(), 1u);
        if (removed.empty()) {
            EXPECT_TRUE(after.destroyed.empty()) << "a destroyed bull was left in place";
        } else {
            ++record.removals;
            for (uint32_t id : after.destroyed)
                EXPECT_GT(id, removed[0]) << "a lower destroyed bull should have gone first";
        }
        // Bulls destroyed in this frame: those newly marked, and the one that left
        // if it was marked and removed in the same frame.
        for (uint32_t id : after.destroyed)
            record.destructions += before.destroyed.count(id) == 0 ? 1 : 0;
        for (uint32_t id : removed)
            record.destructions += before.destroyed.count(id) == 0 ? 1 : 0;

        // At most one explosion ends a frame; each lies on a tile of the frame.
        EXPECT_GE(after.explosions, before.explosions - 1);
        record.explosionsSeen = std::max(record.explosionsSeen, after.explosions);
        for (const Explosion& e : EnemyManager::getExplosions()) {
            EXPECT_TRUE(e.x >= -1 && e.x <= map.getWidth() && e.y >= -1 && e.y <= map.getHeight());
            EXPECT_TRUE(e.frame == 0 || e.frame == 1);
        }

        for (uint32_t id : after.present)
            checkBull(*EnemyManager::find(id), map, id, time);
        for (uint32_t id : after.charging)
            record.charges += before.charging.count(id) == 0 ? 1 : 0;
        for (uint32_t id : after.deflected)
            record.deflections += before.deflected.count(id) == 0 ? 1 : 0;
        for (int32_t slot = 0; slot < MAX_PLAYERS; ++slot) {
            const Player* p = PlayerManager::getPlayer(slot);
            EXPECT_TRUE(p->tileX >= -1 && p->tileX <= map.getWidth() && p->tileY >= -1 &&
                        p->tileY <= map.getHeight())
                << "helicopter " << slot;
        }
        record.deaths += deadHelicopters() - deadBefore;

        if (time >= nextRevival) {
            PlayerManager::resetPlayers(sessionMap());
            nextRevival += REVIVE_EVERY;
        }
        before = snapshot();
        if (::testing::Test::HasFailure())
            break; // one broken frame says enough
    }
    record.finalState = describeRound();
    return record;
}

TEST(RoundSimulation, FiveMinutesOfALocalRoundKeepTheHerdInOrder) {
    const RoundRecord record = playRound(20240611);
    // One bull every five seconds plus the rest of a frame: a little under 60.
    EXPECT_GE(record.spawns, 55);
    EXPECT_LE(record.spawns, 60);
    // The round must have had all that the checks look at.
    EXPECT_GT(record.destructions, 0);
    EXPECT_GT(record.removals, 0);
    EXPECT_GT(record.explosionsSeen, 0);
    EXPECT_GT(record.deaths, 0);
    EXPECT_GT(record.deflections, 0);
    EXPECT_GT(record.charges, 0);
}

// A seeded round folded frame by frame into one number: every bull's tile,
// heading, progress, kind and flags, every helicopter and every explosion.
uint64_t foldFrame(uint64_t hash, const std::string& text) {
    for (unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull; // FNV-1a
    return hash;
}

// A crowd makes far more explosions than end (one a frame), so only their
// number and the newest few are folded in.
std::string describeExplosions() {
    constexpr size_t NEWEST = 4;
    const std::deque<Explosion>& all = EnemyManager::getExplosions();
    std::ostringstream out;
    out << all.size() << ":";
    for (size_t i = all.size() > NEWEST ? all.size() - NEWEST : 0; i < all.size(); ++i)
        out << all[i].x << "," << all[i].y << "," << all[i].frame << ";";
    return out.str();
}

struct ReplayCase {
    const char* name;
    std::vector<std::string> arena;
    int herdAtStart; // bulls put in before the first frame, on top of the spawns
    unsigned seed;
    long frames;
    // The fingerprint the plain pass (every bull against every later one) gave.
    uint64_t allPairsFingerprint;
};

// 8 x 6: one entry, a pen where thousands of bulls crowd a few tiles.
const std::vector<std::string> PEN = {
    "########", //
    "#S....S#", //
    "#..##...", //
    "#......#", //
    "#S....S#", //
    "########", //
};

struct Replayed {
    uint64_t fingerprint = 0;
    int removals = 0; // bulls that left the herd after a collision
};

Replayed replay(const ReplayCase& c) {
    ArenaSession session(c.arena);
    for (int32_t slot = 0; slot < MAX_PLAYERS; ++slot)
        PlayerManager::add(new Player(slot));
    PlayerManager::resetPlayers(sessionMap());
    EnemyManager::reset();
    std::srand(c.seed);
    for (int i = 0; i < c.herdAtStart; ++i)
        EnemyManager::spawn(&sessionMap());
    Replayed replayed;
    uint64_t hash = 14695981039346656037ull;
    for (long frame = 0; frame < c.frames; ++frame) {
        const int aliveBefore = EnemyManager::aliveCount();
        const uint32_t lengthBefore = EnemyManager::herdLength();
        const double dt = FRAME_TIMES[frame % (sizeof(FRAME_TIMES) / sizeof(FRAME_TIMES[0]))];
        steerHelicopters(frame);
        PlayerManager::updateAll(sessionPlay(), dt);
        EnemyManager::update(sessionPlay(), dt);
        hash = foldFrame(foldFrame(hash, describeRound()), describeExplosions());
        const int spawned = static_cast<int>(EnemyManager::herdLength() - lengthBefore);
        replayed.removals += aliveBefore + spawned - EnemyManager::aliveCount();
        if (frame % 600 == 599)
            PlayerManager::resetPlayers(sessionMap());
    }
    replayed.fingerprint = hash;
    return replayed;
}

TEST(RoundSimulation, CrowdedRoundsPlayAsThePlainPassPlayedThem) {
    const ReplayCase cases[] = {
        {"a five-minute round on the ring", RING, 0, 77, 30000, 0xdc1db85e8f4e26b4ull},
        {"2,000 bulls on the ring", RING, 2000, 5, 600, 0xf16fee2324369d43ull},
        {"400 bulls in the pen", PEN, 400, 11, 600, 0xc1f2ac70d9f70623ull},
        {"100 bulls in the pen, a long while", PEN, 100, 3, 6000, 0xe5831b5fafc99f8eull},
    };
    for (const ReplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Replayed replayed = replay(c);
        EXPECT_EQ(replayed.fingerprint, c.allPairsFingerprint);
        EXPECT_GT(replayed.removals, 0) << "no collision: the case shows nothing";
    }
}

TEST(RoundSimulation, TheSameSeedPlaysTheSameRound) {
    const RoundRecord first = playRound(77);
    const RoundRecord again = playRound(77);
    EXPECT_EQ(first.finalState, again.finalState);
    EXPECT_EQ(first.destructions, again.destructions);
    const RoundRecord other = playRound(78);
    EXPECT_NE(first.finalState, other.finalState);
}

} // namespace
