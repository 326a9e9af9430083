// One bull on small arenas: where it enters, how it meets helicopters, and
// every rule of its decision at rest, case by case with the draws it takes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "game/enemy.h"
#include "game/map.h"
#include "game/player_manager.h"
#include "net/network_link.h"
#include "support/arena_session.h"
#include "support/loopback_link.h"
#include "support/session_access.h"

// Stays outside the unnamed namespace below, because EXPECT_EQ compares inside gtest's own
// templates and finds this operator through argument-dependent lookup on Heading. Moved in with
// the test helpers, it would no longer be visible there.
bool operator==(const Heading& a, const Heading& b) {
    return a.x == b.x && a.y == b.y;
}

// gtest picks up this operator the same way when an expectation fails, so a wrong direction reads
// as "(0, -1)" instead of a dump of raw bytes.
std::ostream& operator<<(std::ostream& out, const Heading& h) {
    return out << "(" << h.x << ", " << h.y << ")";
}

namespace {

const Heading RIGHT{1, 0};
const Heading LEFT{-1, 0};
// Rows are numbered from the top of the map, so a positive y leads down the screen.
const Heading DOWN{0, 1};
const Heading UP{0, -1};
const Heading STILL{0, 0};
// Diagonals are headings, not steps: the bull keeps (1, 1) as the way it wants to go while each
// single step it starts runs along one axis, as the Diagonal cases check.
const Heading DOWN_RIGHT{1, 1};
const Heading UP_RIGHT{1, -1};

// 11 x 9, walled, one gap in the top border at (5, 0); the bull stands in the
// middle at (5, 4) with (6, 4) right, (4, 4) left, (5, 5) below, (5, 3) above.
const std::vector<std::string> ARENA = {
    "#####.#####", //
    "#S.......S#", //
    "#.........#", //
    "#.........#", //
    "#.........#", //
    "#.........#", //
    "#.........#", //
    "#S.......S#", //
    "###########", //
};
const GridPoint MIDDLE{5, 4};

// The direction the bull has chosen for its next step. It can differ from the step under way: a
// bull turned by a helicopter gets a new heading at once but first finishes the step it is in.
Heading headingOf(const Enemy& bull) {
    return Heading{bull.nextDirX, bull.nextDirY};
}

// The direction of the step under way, (0, 0) for a bull at rest. After a decision, a heading
// paired with a motion of STILL means that the bull chose a way but found it blocked.
Heading motionOf(const Enemy& bull) {
    return Heading{bull.dirX, bull.dirY};
}

// Checks that the bull took exactly the draws of the case, no more, no fewer.
void expectDrawsTaken(unsigned seed, size_t count) {
    // Takes one more draw and compares it with the draw at that position in the seed's sequence,
    // counting from zero. After a decision with two draws this must be the one at index 2; a
    // decision that drew once or three times would leave the generator elsewhere. The generator
    // must have been seeded with the same seed just before the decision, and this check itself
    // uses up a draw.
    const int next = std::rand();
    EXPECT_EQ(next, drawAt(seed, count)) << "the decision took another number of draws";
}

// ---------------------------------------------------------------- entering

struct EntryCase {
    // Also becomes part of the test's name, so it has to be unique within its table and made of
    // letters, digits and underscores, as gtest demands.
    const char* name;
    // The map as text, one string for each row, with '#' for a wall and '.' for open ground.
    std::vector<std::string> rows;
    std::vector<DrawWish> draws; // the entry pick
    // Where the bull must appear: one tile beyond the border, so one coordinate is -1 or equal to
    // the map's width or height.
    GridPoint tile;
    Heading heading;
};

// Cases show by name in test lists.
void PrintTo(const EntryCase& c, std::ostream* out) {
    *out << c.name;
}

// Instantiated below with the prefix Gaps, so its tests are listed under Gaps/BullEntry. The plain
// TEST named BullEntry further down therefore forms a suite of its own and does not use this
// fixture.
class BullEntry : public ::testing::TestWithParam<EntryCase> {};

// Builds a bull from the map alone and checks its whole starting state. The bull is already under
// way, with motion equal to heading, but it has covered none of its first step.
TEST_P(BullEntry, StartsOutsideTheGapMovingInwardFacingUp) {
    const EntryCase& c = GetParam();
    ArenaSession session(c.rows);
    // Must come before the constructor, because that is where the bull picks its entry. Seeded
    // afterwards, the two corner cases would get an arbitrary one of their two entries.
    std::srand(seedFor(c.draws));
    const Enemy bull(sessionMap(), Curve, 7);

    EXPECT_EQ(bull.tileX, c.tile.x);
    EXPECT_EQ(bull.tileY, c.tile.y);
    EXPECT_EQ(headingOf(bull), c.heading);
    EXPECT_EQ(motionOf(bull), c.heading);
    EXPECT_EQ(bull.progress, 0.0f);
    // The bull faces up whichever border it comes from. Its angle does not follow the entry
    // heading, not even as a target to turn towards.
    EXPECT_EQ(bull.angle, 0.0f);
    EXPECT_EQ(bull.targetAngle, 0.0f);
    EXPECT_EQ(bull.speed, BULL_WALK_SPEED);
    EXPECT_EQ(bull.id, 7u);
    EXPECT_EQ(bull.kind, Curve);
    EXPECT_FALSE(bull.charging || bull.deflected || bull.curveUsed || bull.destroyed);
    EXPECT_EQ(bull.knuckleCount, 0);
    // Slots count from 0, so -1 is the value that means no helicopter has turned this bull.
    EXPECT_EQ(bull.lastDeflector, -1);
    EXPECT_EQ(bull.propellerAngle, 0.0f);
}

// The entry tile is the gap moved one tile outwards. In the bottom case the map is 9 wide and 5
// high, so the gap at (4, 4) gives (4, 5) and the bull heads up; in the right case (8, 2) gives
// (9, 2). With a single gap the wish list is empty, since no draw could change the result. The
// corner gap at (0, 0) touches two borders and so offers two entries: pick(2, 0) takes (0, -1) and
// pick(2, 1) takes (-1, 0).
INSTANTIATE_TEST_SUITE_P(
    Gaps, BullEntry,
    ::testing::Values(EntryCase{"top", ARENA, {}, {5, -1}, DOWN},
                      EntryCase{"bottom",
                                {"#########", "#S.....S#", "#.......#", "#S.....S#", "####.####"},
                                {},
                                {4, 5},
                                UP},
                      EntryCase{"left",
                                {"#########", "#S.....S#", "........#", "#S.....S#", "#########"},
                                {},
                                {-1, 2},
                                RIGHT},
                      EntryCase{"right",
                                {"#########", "#S.....S#", "#........", "#S.....S#", "#########"},
                                {},
                                {9, 2},
                                LEFT},
                      // A gap in a corner cell gives an entry above it and, later, one beside it.
                      EntryCase{"cornerAbove",
                                {".########", "#S.....S#", "#.......#", "#S.....S#", "#########"},
                                {pick(2, 0)},
                                {0, -1},
                                DOWN},
                      EntryCase{"cornerBeside",
                                {".########", "#S.....S#", "#.......#", "#S.....S#", "#########"},
                                {pick(2, 1)},
                                {-1, 0},
                                RIGHT}),
    [](const auto& info) { return std::string(info.param.name); });

struct EntryHeadingCase {
    GridPoint entry;
    Heading heading;
};

// Checks the border test on its own, without a bull. On an 11 x 9 map the columns outside the grid
// are -1 and 11 and the rows outside are -1 and 9. The last four cases lie beyond a corner and fix
// the order of the checks: (-1, 9) matches both left and bottom, and must give RIGHT, not UP.
TEST(BullEntryHeading, FirstMatchingBorderWins) {
    ArenaSession session(ARENA); // 11 x 9
    const EntryHeadingCase cases[] = {
        {{-1, 4}, RIGHT},
        {{11, 4}, LEFT},
        {{5, -1}, DOWN},
        {{5, 9}, UP},
        // Outside two borders at once: the column decides before the row.
        {{-1, -1}, RIGHT},
        {{11, 9}, LEFT},
        {{-1, 9}, RIGHT},
        {{11, -1}, LEFT},
    };
    for (const EntryHeadingCase& c : cases) {
        EXPECT_EQ(Enemy::entryHeading(session.map(), c.entry.x, c.entry.y), c.heading)
            << "entry (" << c.entry.x << ", " << c.entry.y << ")";
    }
}

// The suite name ends in DeathTest so that gtest runs it ahead of the ordinary suites. In the
// threadsafe style the child process starts the test program afresh and runs this test up to the
// statement that dies, so the session is built again in the child.
TEST(BullEntryHeadingDeathTest, AnEntryInsideTheGridStopsTheProgram) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    ArenaSession session(ARENA);
    // The two opposite corners are the extremes of the grid, columns 0 to 10 and rows 0 to 8. A
    // border check that is off by one would accept one of them as an entry.
    for (const GridPoint inside : {GridPoint{0, 0}, GridPoint{10, 8}, MIDDLE}) {
        // The text is a pattern searched for in the child's error output. Dying is not enough: the
        // message must match too, so a change to the assertion's wording or to the source file's
        // name shows up here.
        EXPECT_DEATH(Enemy::entryHeading(session.map(), inside.x, inside.y),
                     "Assertion failed: false, file enemy");
    }
}

// A bull still outside the grid is in the middle of its first step and must not look for targets.
// The helicopter stands in its row from the start, so charging too early would show at the first
// check.
TEST(BullEntry, WalksInWithoutDecidingUntilItsFirstStepEndsInTheGrid) {
    ArenaSession session(
        {"#########", "#S.....S#", "........#", "#S.....S#", "#########"}); // entry (-1, 2)
    session.addPlayer(0, 5, 2); // in line, but only a bull at rest looks
    Enemy bull(sessionMap(), Normal, 0);
    const unsigned seed = seedFor({});
    // Seeded after the bull has been built, so that a draw for the entry pick does not count among
    // those checked below.
    std::srand(seed);

    // 0.2 s at 2.5 tiles a second is 0.5 of a tile, so the bull is still counted on its starting
    // column -1.
    bull.update(sessionPlay(), 0.2); // half a step at 2.5 tiles a second
    EXPECT_EQ(bull.tileX, -1);
    EXPECT_FALSE(bull.charging);
    EXPECT_EQ(bull.targetAngle, 0.0f);
    expectDrawsTaken(seed, 0);

    // Another 0.3 s adds 0.75 of a tile, 1.25 in all, which is enough to end the step. The
    // decision and the start of the next step happen within this same update.
    bull.update(sessionPlay(), 0.3); // the step ends on (0, 2), inside: it rests and decides
    EXPECT_EQ(bull.tileX, 0);
    EXPECT_TRUE(bull.charging);
    EXPECT_EQ(motionOf(bull), RIGHT);
    // Angles grow counter-clockwise from facing up: 90 is left, 180 is down and 270 is right. The
    // helicopter angles in the contact cases follow the same scale.
    EXPECT_EQ(bull.targetAngle, 270.0f);
}

// ---------------------------------------------------------------- propeller

TEST(BullPropeller, SpinsBackwardsAndStaysWithinOneTurn) {
    // The propeller loses 1000 degrees a second and the result is brought back within one turn
    // with its sign kept. From -100, half a second gives -600, which becomes -240; from 0, a full
    // second gives -1000, which becomes -280. The start at 350 shows that a positive angle may
    // stay positive: 350 - 200 = 150.
    struct Case {
        float start;
        double dt;
        float after;
    };
    const Case cases[] = {
        {0.0f, 0.1, -100.0f},  {-100.0f, 0.5, -240.0f}, {10.0f, 0.001, 9.0f},
        {-20.0f, 0.0, -20.0f}, {0.0f, 1.0, -280.0f},    {350.0f, 0.2, 150.0f},
    };
    ArenaSession session(ARENA);
    for (const Case& c : cases) {
        auto bull = makeBull(Normal, 0, MIDDLE, RIGHT);
        // Together with a speed of zero this holds the bull at progress 0.1 even for the case that
        // lasts a full second. Left at rest, it would take a decision in each case.
        bull->dirX = 1; // mid-step, so nothing but moving and spinning happens
        bull->progress = 0.1f;
        bull->speed = 0.0f;
        bull->propellerAngle = c.start;
        bull->update(sessionPlay(), c.dt);
        // Compared with a tolerance, since the float angle and the double time step need not give
        // the decimal value exactly.
        EXPECT_NEAR(bull->propellerAngle, c.after, 1e-3) << "from " << c.start << " by " << c.dt;
    }
}

// ---------------------------------------------------------------- contact

struct ContactCase {
    const char* name;
    // Also decides where the bull starts: it is placed one step back from the helicopter along
    // this direction.
    Heading motion; // STILL: at rest on the helicopter's tile
    EnemyKind kind;
    bool charging;
    float speed;
    // The way the helicopter dodges. It becomes the bull's new heading if the bull is turned, and
    // a dodge in the bull's own running direction does not turn it.
    Heading dodge;
    // Whether any time is left in the stance. A dodge direction without time left, as in
    // stanceOver, protects nobody.
    bool stanceRunning;
    // A stance turns one bull. Once it is used, the next bull kills even while time is left.
    bool stanceUsed;
    // The slot of the helicopter that turned this bull last, or -1. As long as the two share a
    // tile, that helicopter is left alone.
    int32_t lastDeflector;
    // When false, the helicopter stands at (6, 7), three tiles below the meeting point, so there
    // is no contact.
    bool sameTile;
    // afterwards
    bool killed;
    bool turned;
    int32_t lastDeflectorAfter;
    // Being turned changes the pace of a charging FastThrusters bull; the other bulls in the table
    // keep the speed they had.
    float speedAfter;
    float helicopterAngle; // 45 where the helicopter is not turned to face the bull
};

// Cases show by name in test lists.
void PrintTo(const ContactCase& c, std::ostream* out) {
    *out << c.name;
}

class BullContact : public ::testing::TestWithParam<ContactCase> {};

// The helicopter stands on (6, 4); a moving bull is six tenths into the step
// that brings it there, so its nearest tile is the helicopter's.
std::unique_ptr<Enemy> bullReaching(const ContactCase& c) {
    const GridPoint helicopter{6, 4};
    // Steps back against the motion. A bull running right starts at (5, 4), one running up at (6,
    // 5); for STILL the subtraction changes nothing and the bull stands on the helicopter's tile.
    const GridPoint start{helicopter.x - c.motion.x, helicopter.y - c.motion.y};
    // A bull at rest still needs a heading for the decision that follows the contact. Up leads to
    // open ground at (6, 3), so it can walk on.
    const Heading heading = c.motion == STILL ? UP : c.motion;
    auto bull = makeBull(c.kind, 0, start, heading);
    bull->dirX = c.motion.x;
    bull->dirY = c.motion.y;
    // Contact goes by the nearest tile, and that changes over at half a step. 0.6 lies past the
    // half, so the bull counts as being on (6, 4) while its own tile is still the one it started
    // from.
    bull->progress = c.motion == STILL ? 0.0f : 0.6f;
    bull->charging = c.charging;
    bull->speed = c.speed;
    bull->lastDeflector = c.lastDeflector;
    return bull;
}

// Runs one update for each row of the table and checks both sides of the meeting: the helicopter's
// life, stance and angle, and the bull's heading, speed and memory of who turned it.
TEST_P(BullContact, KillsOrIsTurned) {
    const ContactCase& c = GetParam();
    ArenaSession session(ARENA);
    Player& pilot = c.sameTile ? session.addPlayer(0, 6, 4) : session.addPlayer(0, 6, 7);
    // 45 is not one of the angles 0, 90, 180 and 270 that facing a bull gives, so a helicopter
    // that was not turned can be told from one that was.
    pilot.angle = pilot.targetAngle = 45.0f;
    pilot.dodgeX = c.dodge.x;
    pilot.dodgeY = c.dodge.y;
    pilot.dodgeTime = c.stanceRunning ? 0.5 : 0.0;
    pilot.dodgeUsed = c.stanceUsed;
    auto bull = bullReaching(c);
    // Read before the update, because a bull that is not turned must come out with the very
    // heading it went in with.
    const Heading before = headingOf(*bull);
    const float progressBefore = bull->progress;
    // A bull at rest decides after the contact: let it walk straight on.
    std::srand(seedFor({noRandomTurn()}));

    // With no time passing, contact is judged but nothing moves. That is why progress can be
    // compared for equality below.
    bull->update(sessionPlay(), 0.0);

    EXPECT_EQ(pilot.isDead(), c.killed);
    EXPECT_EQ(bull->deflected, c.turned);
    // The stance counts as used if this bull was turned by it, or if it had been used before the
    // meeting.
    EXPECT_EQ(pilot.isDodgeUsed(), c.turned || c.stanceUsed);
    // A turned bull takes over the dodge as it is, diagonal included: with a dodge of (1, -1) its
    // heading becomes (1, -1).
    EXPECT_EQ(headingOf(*bull), c.turned ? c.dodge : before);
    EXPECT_EQ(bull->lastDeflector, c.lastDeflectorAfter);
    EXPECT_EQ(bull->speed, c.speedAfter);
    EXPECT_EQ(pilot.angle, c.helicopterAngle);
    // Meeting a helicopter neither starts nor ends a charge. Only the pace and the heading may
    // change here.
    EXPECT_EQ(bull->charging, c.charging);
    if (!(c.motion == STILL)) {
        // A bull in mid-step finishes that step whatever happened on the tile.
        EXPECT_EQ(motionOf(*bull), c.motion);
        EXPECT_EQ(bull->progress, progressBefore);
    }
}

const float W = BULL_WALK_SPEED;
const float C = BULL_CHARGE_SPEED;

// A helicopter survives a first contact when its stance is running, unused, and not aimed along
// the bull's motion. It then turns to face where the bull came from: a bull running right arrives
// from the left, which is 90, and one running down arrives from above, which is 0. A standing bull
// comes from nowhere, so any dodge turns it and the helicopter keeps its 45. The two cases with
// lastDeflector 0 and no stance show the memory at work: on the same tile it is kept and the
// helicopter lives, apart it goes back to -1.
INSTANTIATE_TEST_SUITE_P(
    Stances, BullContact,
    ::testing::Values(
        // name, motion, kind, charging, speed, dodge, running, used, lastDeflector, sameTile,
        //   killed, turned, lastDeflectorAfter, speedAfter, helicopterAngle
        ContactCase{"noStanceWalking", RIGHT, Normal, false, W, STILL, false, false, -1, true, true,
                    false, -1, W, 45},
        ContactCase{"noStanceCharging", DOWN, Normal, true, C, STILL, false, false, -1, true, true,
                    false, -1, C, 45},
        ContactCase{"noStanceBullStanding", STILL, Normal, false, W, STILL, false, false, -1, true,
                    true, false, -1, W, 45},
        ContactCase{"dodgeAlongTheBull", RIGHT, Normal, true, C, RIGHT, true, false, -1, true, true,
                    false, -1, C, 45},
        ContactCase{"dodgeBackTheWayItCame", RIGHT, Normal, true, C, LEFT, true, false, -1, true,
                    false, true, 0, C, 90},
        ContactCase{"dodgeUpFromABullRunningRight", RIGHT, Normal, false, W, UP, true, false, -1,
                    true, false, true, 0, W, 90},
        ContactCase{"dodgeDownFromABullRunningLeft", LEFT, Normal, false, W, DOWN, true, false, -1,
                    true, false, true, 0, W, 270},
        ContactCase{"dodgeRightFromABullRunningDown", DOWN, Normal, false, W, RIGHT, true, false,
                    -1, true, false, true, 0, W, 0},
        ContactCase{"dodgeLeftFromABullRunningUp", UP, Normal, false, W, LEFT, true, false, -1,
                    true, false, true, 0, W, 180},
        ContactCase{"diagonalDodge", RIGHT, Normal, false, W, UP_RIGHT, true, false, -1, true,
                    false, true, 0, W, 90},
        ContactCase{"standingBullTurnedByAnyDodge", STILL, Normal, false, W, RIGHT, true, false, -1,
                    true, false, true, 0, W, 45},
        ContactCase{"stanceAlreadyTurnedABull", RIGHT, Normal, false, W, UP, true, true, -1, true,
                    true, false, -1, W, 45},
        ContactCase{"stanceOver", RIGHT, Normal, false, W, UP, false, false, -1, true, true, false,
                    -1, W, 45},
        ContactCase{"ignoredByTheBullItJustTurned", RIGHT, Normal, false, W, STILL, false, false, 0,
                    true, false, false, 0, W, 45},
        ContactCase{"partedFromTheBullItTurned", RIGHT, Normal, false, W, STILL, false, false, 0,
                    false, false, false, -1, W, 45},
        ContactCase{"apart", RIGHT, Normal, true, C, STILL, false, false, -1, false, false, false,
                    -1, C, 45},
        ContactCase{"thrustersTurnedRunAt14", RIGHT, FastThrusters, true, C, UP, true, false, -1,
                    true, false, true, 0, BULL_DEFLECTED_THRUSTER_SPEED, 90},
        ContactCase{"fastTurnedWhileWalkingKeepsItsPace", RIGHT, Fast, false, W, UP, true, false,
                    -1, true, false, true, 0, W, 90}),
    [](const auto& info) { return std::string(info.param.name); });

// Two bulls reach the helicopter from opposite sides during one dodge with time to spare. The
// first uses up the stance, and the time still left does not help against the second.
TEST(BullContact, SecondBullInTheSameStanceKills) {
    ArenaSession session(ARENA);
    Player& pilot = session.addPlayer(0, 6, 4);
    pilot.dodgeX = 0;
    pilot.dodgeY = -1;
    pilot.dodgeTime = 1.0;
    auto first = makeBull(Normal, 0, {5, 4}, RIGHT);
    first->dirX = 1;
    first->progress = 0.6f;
    // Not along the dodge: only the used stance condemns the helicopter.
    auto second = makeBull(Normal, 1, {7, 4}, LEFT);
    second->dirX = -1;
    second->progress = 0.6f;

    // The order of the two updates matters: whichever bull is updated first is the one that gets
    // turned.
    first->update(sessionPlay(), 0.0);
    EXPECT_FALSE(pilot.isDead());
    EXPECT_EQ(headingOf(*first), UP);
    second->update(sessionPlay(), 0.0);
    EXPECT_TRUE(pilot.isDead());
    EXPECT_FALSE(second->deflected);
}

// Plays contact, parting and a second contact by setting progress by hand. The helicopter's
// immunity lasts for one meeting and must not carry over to the next.
TEST(BullContact, ALaterMeetingWithTheSameHelicopterIsJudgedAfresh) {
    ArenaSession session(ARENA);
    Player& pilot = session.addPlayer(0, 6, 4);
    pilot.dodgeX = 0;
    pilot.dodgeY = -1;
    pilot.dodgeTime = 1.0;
    auto bull = makeBull(Normal, 0, {5, 4}, RIGHT);
    bull->dirX = 1;
    bull->progress = 0.6f;
    bull->speed = 0.0f; // hold it on the tile while the stance runs out

    bull->update(sessionPlay(), 0.0);
    ASSERT_EQ(bull->lastDeflector, 0);
    // With the stance gone, the bull's memory of slot 0 is the one thing that protects the
    // helicopter in the next update.
    pilot.dodgeTime = 0.0;
    bull->update(sessionPlay(), 0.0); // still together: left alone
    EXPECT_FALSE(pilot.isDead());

    bull->progress = 0.2f; // nearest tile back on (5, 4): they have parted
    bull->update(sessionPlay(), 0.0);
    // Parting clears the memory, which is what allows the next contact to be judged.
    EXPECT_EQ(bull->lastDeflector, -1);
    // Past the half again, so the nearest tile is back on (6, 4). The helicopter now has neither a
    // stance nor immunity.
    bull->progress = 0.6f;
    bull->update(sessionPlay(), 0.0);
    EXPECT_TRUE(pilot.isDead());
}

// ---------------------------------------------------------------- deciding

// The flags and heading of a bull before or after one decision.
struct BullState {
    EnemyKind kind;
    bool charging;
    bool deflected;
    bool curveUsed;
    // How many times a Knuckle has put off the end of its charge. It runs from 0 to 4; the next
    // occasion after the fourth ends the charge and sets it back to 0.
    int32_t knuckleCount;
    Heading heading;
    float speed;
};

// The plain starting point: walking pace with no flags set. It is also what a bull looks like
// after its charge has ended, since that clears the flags and the count.
BullState walking(EnemyKind kind, Heading heading) {
    return BullState{kind, false, false, false, 0, heading, BULL_WALK_SPEED};
}
// The speed is a parameter because a turned FastThrusters bull charges faster than the others.
BullState chargingAt(EnemyKind kind, Heading heading, float speed = BULL_CHARGE_SPEED) {
    return BullState{kind, true, false, false, 0, heading, speed};
}
// This helper and the two after it take a state by value and return the changed copy, so they can
// be nested: curveSpent(turned(chargingAt(Curve, UP))) is a charging Curve bull that was turned
// and has used its curve.
BullState turned(BullState s) {
    s.deflected = true;
    return s;
}
BullState curveSpent(BullState s) {
    s.curveUsed = true;
    return s;
}
BullState postponed(BullState s, int32_t count) {
    s.knuckleCount = count;
    return s;
}

struct Helicopter {
    // Candidates are lined up by slot, so it is this number, not the distance, that decides which
    // target a draw of pick(2, 0) means.
    int32_t slot;
    GridPoint tile;
    bool dead;
};

// One decision of a bull standing at (5, 4). The walls, helicopters and draws are the complete
// input; an empty list means none of them.
struct DecisionCase {
    const char* name;
    BullState before;
    // Added to ARENA for this case. Most rows use the neighbour names R, L, D and U defined below.
    std::vector<GridPoint> walls;
    std::vector<Helicopter> helicopters;
    // The draws the decision must take, in order. They serve twice: a seed is looked up that
    // yields them, and their number is compared with what was really taken. A wish too many fails
    // the case just as one too few does.
    std::vector<DrawWish> draws;
    BullState after;
    Heading motion; // the step started, STILL when none could start
    // Stays -1 except where a helicopter stands on the bull's own tile. There it names that
    // helicopter's slot, so that the contact before the decision does not kill it.
    int32_t lastDeflector = -1;
};

// Cases show by name in test lists.
void PrintTo(const DecisionCase& c, std::ostream* out) {
    *out << c.name;
}

class BullDecision : public ::testing::TestWithParam<DecisionCase> {};

// Builds the position, runs one update and checks the whole state. The tables below supply the
// cases under the prefixes Targeting, Walking, Charging, Curve, Knuckle and Diagonal.
TEST_P(BullDecision, AtRest) {
    const DecisionCase& c = GetParam();
    ArenaSession session(withWalls(ARENA, c.walls));
    for (const Helicopter& h : c.helicopters) {
        Player& pilot = session.addPlayer(h.slot, h.tile.x, h.tile.y);
        if (h.dead)
            pilot.kill();
    }
    auto bull = makeBull(c.before.kind, 0, MIDDLE, c.before.heading);
    bull->charging = c.before.charging;
    bull->deflected = c.before.deflected;
    bull->curveUsed = c.before.curveUsed;
    bull->knuckleCount = c.before.knuckleCount;
    bull->speed = c.before.speed;
    bull->lastDeflector = c.lastDeflector;
    const unsigned seed = seedFor(c.draws);
    // Done right before the update so that the draw at index 0 is the first one of the decision.
    // Anything that draws in between would shift the count checked at the end.
    std::srand(seed);

    // An update of zero length still lets a bull at rest decide and start a step, but covers no
    // ground. The tile must therefore still be MIDDLE afterwards.
    bull->update(sessionPlay(), 0.0);

    EXPECT_EQ(headingOf(*bull), c.after.heading);
    // Differs from the heading in two kinds of case: when the chosen way is blocked, and when the
    // heading is diagonal.
    EXPECT_EQ(motionOf(*bull), c.motion);
    EXPECT_EQ(bull->speed, c.after.speed);
    EXPECT_EQ(bull->charging, c.after.charging);
    EXPECT_EQ(bull->kind, c.after.kind);
    EXPECT_EQ(bull->deflected, c.after.deflected);
    EXPECT_EQ(bull->curveUsed, c.after.curveUsed);
    EXPECT_EQ(bull->knuckleCount, c.after.knuckleCount);
    EXPECT_EQ(bull->tileX, MIDDLE.x);
    EXPECT_EQ(bull->tileY, MIDDLE.y);
    expectDrawsTaken(seed, c.draws.size());
    // Choosing a direction harms nobody: the helicopters that were alive before are alive
    // afterwards, including the one sharing the bull's tile.
    for (const Helicopter& h : c.helicopters)
        EXPECT_EQ(PlayerManager::getPlayer(h.slot)->isDead(), h.dead) << "slot " << h.slot;
}

const GridPoint R{6, 4}; // the bull's neighbours
const GridPoint L{4, 4};
const GridPoint D{5, 5};
const GridPoint U{5, 3};

// A target is a living helicopter in the bull's row or column, on another tile, with no wall
// between. If there is one, the bull charges at it and a single draw picks among the candidates,
// even when there is just one: pick(1, 0). If there is none, that draw is replaced by the one for
// a random turn. In deadHelicopterIsNoCandidate slot 0 drops out, leaving slots 1 and 2, so
// pick(2, 1) means slot 2 at (5, 1) and the bull goes up. A Fast bull changes its kind to
// FastThrusters as it starts.
INSTANTIATE_TEST_SUITE_P(
    Targeting, BullDecision,
    ::testing::Values(DecisionCase{"chargesAlongTheRowToTheRight",
                                   walking(Normal, UP),
                                   {},
                                   {{0, {8, 4}, false}},
                                   {pick(1, 0)},
                                   chargingAt(Normal, RIGHT),
                                   RIGHT},
                      DecisionCase{"chargesAlongTheRowToTheLeft",
                                   walking(Normal, UP),
                                   {},
                                   {{1, {2, 4}, false}},
                                   {pick(1, 0)},
                                   chargingAt(Normal, LEFT),
                                   LEFT},
                      DecisionCase{"chargesUpTheColumn",
                                   walking(Normal, DOWN),
                                   {},
                                   {{2, {5, 1}, false}},
                                   {pick(1, 0)},
                                   chargingAt(Normal, UP),
                                   UP},
                      DecisionCase{"chargesDownTheColumn",
                                   walking(Normal, UP),
                                   {},
                                   {{3, {5, 7}, false}},
                                   {pick(1, 0)},
                                   chargingAt(Normal, DOWN),
                                   DOWN},
                      DecisionCase{"noTargetBehindAWall",
                                   walking(Normal, UP),
                                   {{7, 4}},
                                   {{0, {8, 4}, false}},
                                   {noRandomTurn()},
                                   walking(Normal, UP),
                                   UP},
                      DecisionCase{"noTargetWhenDead",
                                   walking(Normal, UP),
                                   {},
                                   {{0, {8, 4}, true}},
                                   {noRandomTurn()},
                                   walking(Normal, UP),
                                   UP},
                      DecisionCase{"noTargetOnADiagonal",
                                   walking(Normal, UP),
                                   {},
                                   {{0, {8, 6}, false}},
                                   {noRandomTurn()},
                                   walking(Normal, UP),
                                   UP},
                      DecisionCase{"noTargetOnTheBullsOwnTile",
                                   walking(Normal, UP),
                                   {},
                                   {{0, MIDDLE, false}},
                                   {noRandomTurn()},
                                   walking(Normal, UP),
                                   UP,
                                   0},
                      DecisionCase{"firstOfTwoCandidatesInSlotOrder",
                                   walking(Normal, DOWN),
                                   {},
                                   {{1, {8, 4}, false}, {3, {5, 1}, false}},
                                   {pick(2, 0)},
                                   chargingAt(Normal, RIGHT),
                                   RIGHT},
                      DecisionCase{"secondOfTwoCandidatesInSlotOrder",
                                   walking(Normal, DOWN),
                                   {},
                                   {{1, {8, 4}, false}, {3, {5, 1}, false}},
                                   {pick(2, 1)},
                                   chargingAt(Normal, UP),
                                   UP},
                      DecisionCase{"deadHelicopterIsNoCandidate",
                                   walking(Normal, DOWN),
                                   {},
                                   {{0, {2, 4}, true}, {1, {8, 4}, false}, {2, {5, 1}, false}},
                                   {pick(2, 1)},
                                   chargingAt(Normal, UP),
                                   UP},
                      DecisionCase{"fastBullLightsItsThrusters",
                                   walking(Fast, UP),
                                   {},
                                   {{0, {8, 4}, false}},
                                   {pick(1, 0)},
                                   chargingAt(FastThrusters, RIGHT),
                                   RIGHT},
                      DecisionCase{"chargingBullLooksForNoTarget",
                                   chargingAt(Normal, RIGHT),
                                   {},
                                   {{0, {5, 1}, false}},
                                   {},
                                   chargingAt(Normal, RIGHT),
                                   RIGHT}),
    [](const auto& info) { return std::string(info.param.name); });

// The first draw says whether to turn at random and is taken even when a wall forces the turn
// anyway. A turn goes to the other axis. With both sides open a second draw chooses: odd means
// down or right, even means up or left. With one side open that side is taken without a draw, so
// walls {R, D} leave up after one draw. With both closed the bull settles on up or left and stays
// where it is. A turn clears an earlier deflection, and a walking Knuckle has nothing to postpone.
INSTANTIATE_TEST_SUITE_P(Walking, BullDecision,
                         ::testing::Values(DecisionCase{"straightOnInTheOpen",
                                                        walking(Normal, RIGHT),
                                                        {},
                                                        {},
                                                        {noRandomTurn()},
                                                        walking(Normal, RIGHT),
                                                        RIGHT},
                                           DecisionCase{"randomTurnFromRightOddGoesDown",
                                                        walking(Normal, RIGHT),
                                                        {},
                                                        {},
                                                        {randomTurn(), oddDraw()},
                                                        walking(Normal, DOWN),
                                                        DOWN},
                                           DecisionCase{"randomTurnFromRightEvenGoesUp",
                                                        walking(Normal, RIGHT),
                                                        {},
                                                        {},
                                                        {randomTurn(), evenDraw()},
                                                        walking(Normal, UP),
                                                        UP},
                                           DecisionCase{"randomTurnFromDownOddGoesRight",
                                                        walking(Normal, DOWN),
                                                        {},
                                                        {},
                                                        {randomTurn(), oddDraw()},
                                                        walking(Normal, RIGHT),
                                                        RIGHT},
                                           DecisionCase{"randomTurnFromUpEvenGoesLeft",
                                                        walking(Normal, UP),
                                                        {},
                                                        {},
                                                        {randomTurn(), evenDraw()},
                                                        walking(Normal, LEFT),
                                                        LEFT},
                                           DecisionCase{"randomTurnForgetsADeflection",
                                                        turned(walking(Normal, RIGHT)),
                                                        {},
                                                        {},
                                                        {randomTurn(), oddDraw()},
                                                        walking(Normal, DOWN),
                                                        DOWN},
                                           DecisionCase{"walkingKnuckleTurnsWithoutPostponing",
                                                        walking(Knuckle, RIGHT),
                                                        {},
                                                        {},
                                                        {randomTurn(), oddDraw()},
                                                        walking(Knuckle, DOWN),
                                                        DOWN},
                                           DecisionCase{"wallAheadTurnsEvenWithoutTheDraw",
                                                        walking(Normal, RIGHT),
                                                        {R},
                                                        {},
                                                        {noRandomTurn(), oddDraw()},
                                                        walking(Normal, DOWN),
                                                        DOWN},
                                           DecisionCase{"wallAheadAndBelowGoesUp",
                                                        walking(Normal, RIGHT),
                                                        {R, D},
                                                        {},
                                                        {noRandomTurn()},
                                                        walking(Normal, UP),
                                                        UP},
                                           DecisionCase{"wallAheadAndAboveGoesDown",
                                                        walking(Normal, RIGHT),
                                                        {R, U},
                                                        {},
                                                        {noRandomTurn()},
                                                        walking(Normal, DOWN),
                                                        DOWN},
                                           DecisionCase{"boxedInHorizontallyPicksUpAndStays",
                                                        walking(Normal, RIGHT),
                                                        {R, U, D},
                                                        {},
                                                        {noRandomTurn()},
                                                        walking(Normal, UP),
                                                        STILL},
                                           DecisionCase{"wallBelowEvenGoesLeft",
                                                        walking(Normal, DOWN),
                                                        {D},
                                                        {},
                                                        {noRandomTurn(), evenDraw()},
                                                        walking(Normal, LEFT),
                                                        LEFT},
                                           DecisionCase{"wallBelowAndLeftGoesRight",
                                                        walking(Normal, DOWN),
                                                        {D, L},
                                                        {},
                                                        {noRandomTurn()},
                                                        walking(Normal, RIGHT),
                                                        RIGHT},
                                           DecisionCase{"wallBelowAndRightGoesLeft",
                                                        walking(Normal, DOWN),
                                                        {D, R},
                                                        {},
                                                        {noRandomTurn()},
                                                        walking(Normal, LEFT),
                                                        LEFT},
                                           DecisionCase{"boxedInVerticallyPicksLeftAndStays",
                                                        walking(Normal, DOWN),
                                                        {D, L, R},
                                                        {},
                                                        {noRandomTurn()},
                                                        walking(Normal, LEFT),
                                                        STILL}),
                         [](const auto& info) { return std::string(info.param.name); });

// A charge on open ground takes no draws, so nothing makes the bull turn before it meets a wall.
// At the wall it falls back to walking pace, forgets its deflection and turns like a walking bull,
// but takes just the draw for the side. FastThrusters becomes Fast again. The last case writes the
// speed as 14.0f instead of using the constant, and expects the bull to keep exactly that pace.
INSTANTIATE_TEST_SUITE_P(
    Charging, BullDecision,
    ::testing::Values(DecisionCase{"runsOnInTheOpenWithoutDrawing",
                                   chargingAt(Normal, RIGHT),
                                   {},
                                   {},
                                   {},
                                   chargingAt(Normal, RIGHT),
                                   RIGHT},
                      DecisionCase{"wallEndsTheChargeAndTurns",
                                   chargingAt(Normal, RIGHT),
                                   {R},
                                   {},
                                   {oddDraw()},
                                   walking(Normal, DOWN),
                                   DOWN},
                      DecisionCase{"deflectedNormalEndsAtTheWallToo",
                                   turned(chargingAt(Normal, RIGHT)),
                                   {R},
                                   {},
                                   {evenDraw()},
                                   walking(Normal, UP),
                                   UP},
                      DecisionCase{
                          "thrustersGoBackToFastAtTheWall",
                          turned(chargingAt(FastThrusters, RIGHT, BULL_DEFLECTED_THRUSTER_SPEED)),
                          {R},
                          {},
                          {oddDraw()},
                          walking(Fast, DOWN),
                          DOWN},
                      DecisionCase{"thrustersRunOnAt14",
                                   turned(chargingAt(FastThrusters, RIGHT, 14.0f)),
                                   {},
                                   {},
                                   {},
                                   turned(chargingAt(FastThrusters, RIGHT, 14.0f)),
                                   RIGHT}),
    [](const auto& info) { return std::string(info.param.name); });

// A charging Curve bull that was turned by a helicopter gets one free turn at a wall, at full pace
// and without a draw. The turn is to its own left: right, up, left, down, and round to right
// again. It is spent even when it leads into another wall, as with {R, U}, where the bull faces up
// and stands still. At the next wall the charge ends as usual and both flags are cleared. Without
// a deflection, or when merely walking, the bull behaves like the Normal kind.
INSTANTIATE_TEST_SUITE_P(Curve, BullDecision,
                         ::testing::Values(DecisionCase{"rightTurnsUp",
                                                        turned(chargingAt(Curve, RIGHT)),
                                                        {R},
                                                        {},
                                                        {},
                                                        curveSpent(turned(chargingAt(Curve, UP))),
                                                        UP},
                                           DecisionCase{"leftTurnsDown",
                                                        turned(chargingAt(Curve, LEFT)),
                                                        {L},
                                                        {},
                                                        {},
                                                        curveSpent(turned(chargingAt(Curve, DOWN))),
                                                        DOWN},
                                           DecisionCase{
                                               "downTurnsRight",
                                               turned(chargingAt(Curve, DOWN)),
                                               {D},
                                               {},
                                               {},
                                               curveSpent(turned(chargingAt(Curve, RIGHT))),
                                               RIGHT},
                                           DecisionCase{"upTurnsLeft",
                                                        turned(chargingAt(Curve, UP)),
                                                        {U},
                                                        {},
                                                        {},
                                                        curveSpent(turned(chargingAt(Curve, LEFT))),
                                                        LEFT},
                                           DecisionCase{"turnIntoAnotherWallStaysPut",
                                                        turned(chargingAt(Curve, RIGHT)),
                                                        {R, U},
                                                        {},
                                                        {},
                                                        curveSpent(turned(chargingAt(Curve, UP))),
                                                        STILL},
                                           DecisionCase{"notDeflectedEndsLikeNormal",
                                                        chargingAt(Curve, RIGHT),
                                                        {R},
                                                        {},
                                                        {oddDraw()},
                                                        walking(Curve, DOWN),
                                                        DOWN},
                                           DecisionCase{"secondWallEndsTheCharge",
                                                        curveSpent(turned(chargingAt(Curve, UP))),
                                                        {U},
                                                        {},
                                                        {evenDraw()},
                                                        walking(Curve, LEFT),
                                                        LEFT},
                                           DecisionCase{"openGroundNeedsNoCurve",
                                                        turned(chargingAt(Curve, RIGHT)),
                                                        {},
                                                        {},
                                                        {},
                                                        turned(chargingAt(Curve, RIGHT)),
                                                        RIGHT},
                                           DecisionCase{"walkingCurveJustTurns",
                                                        turned(walking(Curve, RIGHT)),
                                                        {R},
                                                        {},
                                                        {noRandomTurn(), oddDraw()},
                                                        walking(Curve, DOWN),
                                                        DOWN}),
                         [](const auto& info) { return std::string(info.param.name); });

// A Knuckle puts off the end of its charge four times and gives in on the fifth. Not deflected, it
// counts the walls it stands at and draws nothing. Deflected, it also takes the draw for a random
// turn at each decision, even in front of a wall, and a turn that comes up is postponed in the
// same way: in the open the count goes from 0 to 1 and the bull runs straight on. At count 4 the
// same draw ends the charge, a second draw picks the side, and the count returns to 0.
INSTANTIATE_TEST_SUITE_P(
    Knuckle, BullDecision,
    ::testing::Values(DecisionCase{"firstWallIsPostponed",
                                   chargingAt(Knuckle, RIGHT),
                                   {R},
                                   {},
                                   {},
                                   postponed(chargingAt(Knuckle, RIGHT), 1),
                                   STILL},
                      DecisionCase{"fourthPostponement",
                                   postponed(chargingAt(Knuckle, RIGHT), 3),
                                   {R},
                                   {},
                                   {},
                                   postponed(chargingAt(Knuckle, RIGHT), 4),
                                   STILL},
                      DecisionCase{"fifthTimeTheChargeEnds",
                                   postponed(chargingAt(Knuckle, RIGHT), 4),
                                   {R},
                                   {},
                                   {oddDraw()},
                                   walking(Knuckle, DOWN),
                                   DOWN},
                      DecisionCase{"undeflectedDrawsNothingInTheOpen",
                                   chargingAt(Knuckle, RIGHT),
                                   {},
                                   {},
                                   {},
                                   chargingAt(Knuckle, RIGHT),
                                   RIGHT},
                      DecisionCase{"deflectedRunsOnWithoutATurnDraw",
                                   turned(chargingAt(Knuckle, RIGHT)),
                                   {},
                                   {},
                                   {noRandomTurn()},
                                   turned(chargingAt(Knuckle, RIGHT)),
                                   RIGHT},
                      DecisionCase{"deflectedTurnDrawIsPostponedAndItRunsOn",
                                   turned(chargingAt(Knuckle, RIGHT)),
                                   {},
                                   {},
                                   {randomTurn()},
                                   postponed(turned(chargingAt(Knuckle, RIGHT)), 1),
                                   RIGHT},
                      DecisionCase{"deflectedFifthTurnDrawEndsTheCharge",
                                   postponed(turned(chargingAt(Knuckle, RIGHT)), 4),
                                   {},
                                   {},
                                   {randomTurn(), oddDraw()},
                                   walking(Knuckle, DOWN),
                                   DOWN},
                      DecisionCase{"deflectedAtAWallUsesUpAPostponement",
                                   postponed(turned(chargingAt(Knuckle, RIGHT)), 2),
                                   {R},
                                   {},
                                   {noRandomTurn()},
                                   postponed(turned(chargingAt(Knuckle, RIGHT)), 3),
                                   STILL},
                      DecisionCase{"deflectedAtAWallWithNoneLeftEnds",
                                   postponed(turned(chargingAt(Knuckle, RIGHT)), 4),
                                   {R},
                                   {},
                                   {noRandomTurn(), evenDraw()},
                                   walking(Knuckle, UP),
                                   UP}),
    [](const auto& info) { return std::string(info.param.name); });

// With heading (1, 1) the tile that must be free is the diagonal one, (6, 5). If it is, the
// heading stays and the step goes along x to (6, 4), or along y to (5, 5) when (6, 4) is a wall.
// If (6, 5) is walled, the bull gives up the diagonal and turns vertical by the usual rule: odd
// for down, and no draw when the tile above is closed.
INSTANTIATE_TEST_SUITE_P(Diagonal, BullDecision,
                         ::testing::Values(DecisionCase{"stepsAlongXWhileTheDiagonalIsFree",
                                                        walking(Normal, DOWN_RIGHT),
                                                        {},
                                                        {},
                                                        {noRandomTurn()},
                                                        walking(Normal, DOWN_RIGHT),
                                                        RIGHT},
                                           DecisionCase{"wallOnTheDiagonalTurnsVertical",
                                                        walking(Normal, DOWN_RIGHT),
                                                        {{6, 5}},
                                                        {},
                                                        {noRandomTurn(), oddDraw()},
                                                        walking(Normal, DOWN),
                                                        DOWN},
                                           DecisionCase{"wallOnTheDiagonalAndAboveGoesDown",
                                                        walking(Normal, DOWN_RIGHT),
                                                        {{6, 5}, U},
                                                        {},
                                                        {noRandomTurn()},
                                                        walking(Normal, DOWN),
                                                        DOWN},
                                           DecisionCase{"wallBesideButDiagonalFreeStepsAlongY",
                                                        walking(Normal, DOWN_RIGHT),
                                                        {R},
                                                        {},
                                                        {noRandomTurn()},
                                                        walking(Normal, DOWN_RIGHT),
                                                        DOWN}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- over several frames

TEST(BullDecisions, UndeflectedKnuckleWaitsFourFramesAtTheWallThenTurns) {
    ArenaSession session(withWalls(ARENA, {R, U}));
    auto bull = makeBull(Knuckle, 0, MIDDLE, RIGHT);
    bull->charging = true;
    bull->speed = BULL_CHARGE_SPEED;
    // A blocked bull stays at rest, so it decides anew in each frame and uses up one postponement
    // each time. The count therefore equals the number of the frame.
    for (int frame = 1; frame <= 4; ++frame) {
        bull->update(sessionPlay(), 0.016);
        EXPECT_TRUE(bull->charging) << "frame " << frame;
        EXPECT_EQ(bull->knuckleCount, frame);
        EXPECT_EQ(motionOf(*bull), STILL);
    }
    bull->update(sessionPlay(), 0.016); // up is walled as well: it turns down without a draw
    EXPECT_FALSE(bull->charging);
    // The count starts over with the charge's end, so a later charge has its four postponements
    // again.
    EXPECT_EQ(bull->knuckleCount, 0);
    EXPECT_EQ(motionOf(*bull), DOWN);
    EXPECT_EQ(bull->speed, BULL_WALK_SPEED);
}

// A bull that cannot move must not be stuck for good. Its failed choice leaves it with a new
// heading, and the next decision starts from that one and tries the other axis.
TEST(BullDecisions, BoxedInBullDecidesAgainUntilAStepStarts) {
    ArenaSession session(withWalls(ARENA, {D, L, R}));
    auto bull = makeBull(Normal, 0, MIDDLE, DOWN);
    // One wish for each of the two decisions. Neither needs a draw for the side: in the first both
    // sides are closed, in the second just one is open.
    std::srand(seedFor({noRandomTurn(), noRandomTurn()}));
    bull->update(sessionPlay(), 0.016);
    EXPECT_EQ(headingOf(*bull), LEFT);
    EXPECT_EQ(motionOf(*bull), STILL);
    bull->update(sessionPlay(), 0.016); // left is a wall: turn vertical, only up is open
    EXPECT_EQ(headingOf(*bull), UP);
    EXPECT_EQ(motionOf(*bull), UP);
}

// The curve is spent in the first update although it gains no ground. The second update finds a
// wall ahead and no curve left, so the charge ends there. With just one side open at that point no
// seed is needed.
TEST(BullDecisions, CurveTurnedIntoASecondWallEndsTheChargeAtItsNextDecision) {
    ArenaSession session(withWalls(ARENA, {R, U}));
    auto bull = makeBull(Curve, 0, MIDDLE, RIGHT);
    bull->charging = true;
    bull->deflected = true;
    bull->speed = BULL_CHARGE_SPEED;
    bull->update(sessionPlay(), 0.016);
    EXPECT_TRUE(bull->curveUsed);
    EXPECT_EQ(headingOf(*bull), UP);
    EXPECT_EQ(motionOf(*bull), STILL);
    bull->update(sessionPlay(), 0.016); // right is walled too, so it walks off left without a draw
    EXPECT_FALSE(bull->charging);
    EXPECT_FALSE(bull->curveUsed);
    EXPECT_FALSE(bull->deflected);
    EXPECT_EQ(headingOf(*bull), LEFT);
    EXPECT_EQ(motionOf(*bull), LEFT);
}

// A charge is aimed once. The bull runs along its row to the last open tile, past the column where
// the target used to be, and does not follow it.
TEST(BullDecisions, ChargeKeepsItsLineAfterTheTargetMovesAndEndsAtTheBorder) {
    ArenaSession session(ARENA);
    Player& target = session.addPlayer(0, 8, 4);
    auto bull = makeBull(Normal, 0, MIDDLE, UP);
    // Needs no seed: with one candidate any draw picks it.
    bull->update(sessionPlay(), 0.0);
    ASSERT_TRUE(bull->charging);
    // Moves the target out of the bull's row, two tiles up. It also keeps the bull from running
    // into it at (8, 4).
    target.setTile(8, 2);
    // 0.15 s at 7 tiles a second is 1.05 tiles, which ends one step per update but not two. The
    // column therefore goes up by one each time.
    const double step = 0.15; // a little over one tile at 7 tiles a second
    for (int x = 6; x <= 9; ++x) {
        bull->update(sessionPlay(), step);
        EXPECT_EQ(bull->tileX, x);
        if (x < 9) {
            EXPECT_TRUE(bull->charging) << "at column " << x;
            EXPECT_EQ(motionOf(*bull), RIGHT);
        }
    }
    // (10, 4) is the crowd: at (9, 4) the charge is over.
    EXPECT_FALSE(bull->charging);
    EXPECT_EQ(bull->speed, BULL_WALK_SPEED);
    // The turn at the border goes up or down by an unseeded draw, so all that can be checked is
    // that the bull no longer heads sideways.
    EXPECT_EQ(bull->nextDirX, 0);
}

// Follows one bull from Fast to FastThrusters and back. At the end it stands at (7, 1) with the
// living helicopter in the same column at (7, 4) and nothing between them, yet it is not charging:
// the decision that ends a charge does not start another.
TEST(BullDecisions, ThrustersTurnedInTheirChargeRunAt14ThenWalkAsFast) {
    ArenaSession session(ARENA);
    Player& pilot = session.addPlayer(1, 7, 4);
    auto bull = makeBull(Fast, 0, MIDDLE, DOWN);
    bull->update(sessionPlay(), 0.0);
    ASSERT_EQ(bull->kind, FastThrusters);
    pilot.dodgeX = 0;
    pilot.dodgeY = -1;
    // Long enough to outlast the updates that follow, so the stance cannot run out before the bull
    // arrives.
    pilot.dodgeTime = 10.0;
    // 0.15 s at 7 tiles a second carries it over one tile, from (5, 4) to (6, 4).
    bull->update(sessionPlay(), 0.15); // on (6, 4) at rest
    // 0.08 s at 7 is 0.56 of a tile, past the half where the nearest tile becomes the
    // helicopter's.
    bull->update(sessionPlay(), 0.08); // more than half way to (7, 4): they meet
    EXPECT_FALSE(pilot.isDead());
    EXPECT_EQ(bull->speed, BULL_DEFLECTED_THRUSTER_SPEED);
    EXPECT_EQ(headingOf(*bull), UP);
    bull->update(sessionPlay(), 0.08); // arrives on (7, 4) and sets off up at 14
    EXPECT_EQ(bull->tileX, 7);
    EXPECT_EQ(motionOf(*bull), UP);
    EXPECT_TRUE(bull->charging);
    // The bull is still on the helicopter's tile, so its memory of slot 1 must hold; otherwise
    // this arrival would be judged as a new contact.
    EXPECT_EQ(bull->lastDeflector, 1);
    // 0.08 s at 14 is 1.12 tiles, again one tile for each update, from row 3 up to row 1. At 7
    // tiles a second the bull would fall behind these rows.
    for (int y = 3; y >= 1; --y) {
        bull->update(sessionPlay(), 0.08);
        EXPECT_EQ(bull->tileY, y);
    }
    // (7, 0) is the crowd: the charge ends at (7, 1).
    EXPECT_FALSE(bull->charging);
    EXPECT_EQ(bull->kind, Fast);
    EXPECT_EQ(bull->speed, BULL_WALK_SPEED);
    EXPECT_EQ(bull->lastDeflector, -1);
}

// ---------------------------------------------------------------- records

TEST(BullRecords, StateMessageCarriesTheFlags) {
    ArenaSession session(ARENA);
    auto bull = makeBull(Knuckle, 12, MIDDLE, LEFT);
    bull->charging = true;
    bull->deflected = true;
    bull->curveUsed = false;
    bull->knuckleCount = 3;
    const EnemyStateMessage message = bull->makeStateMessage();
    EXPECT_EQ(message.id, 12u);
    EXPECT_EQ(message.kind, Knuckle);
    EXPECT_TRUE(message.charging);
    EXPECT_TRUE(message.deflected);
    EXPECT_FALSE(message.curveUsed);
    EXPECT_EQ(message.knuckleCount, 3);
}

// The message differs from the bull in its id as well, 99 against 4, and is applied all the same.
// applyState does not compare ids, so finding the right bull is up to the caller.
TEST(BullRecords, AppliedStateSetsTheFlagsAndNothingElse) {
    ArenaSession session(ARENA);
    auto bull = makeBull(Normal, 4, MIDDLE, LEFT);
    bull->lastDeflector = 2;
    EnemyStateMessage message;
    message.id = 99;
    message.kind = Curve;
    message.charging = true;
    message.deflected = true;
    message.curveUsed = true;
    message.knuckleCount = 2;
    bull->applyState(message);
    EXPECT_EQ(bull->kind, Curve);
    EXPECT_TRUE(bull->charging && bull->deflected && bull->curveUsed);
    EXPECT_EQ(bull->knuckleCount, 2);
    EXPECT_EQ(bull->id, 4u);
    // The charging flag arrives without a speed: the bull keeps its walking pace although it now
    // counts as charging.
    EXPECT_EQ(bull->speed, BULL_WALK_SPEED);
    EXPECT_EQ(headingOf(*bull), LEFT);
    EXPECT_EQ(bull->lastDeflector, 2);
    EXPECT_EQ(bull->tileX, MIDDLE.x);
}

// A kind outside the known range must not end up in the bull. The rest of the message is still
// used, so charging is set even when the kind is refused.
TEST(BullRecords, AppliedStateKeepsTheKindWhenTheRecordNamesNone) {
    ArenaSession session(ARENA);
    auto bull = makeBull(Fast, 0, MIDDLE, LEFT);
    // One below the first kind, one past the last, and both ends of the int range.
    for (const int32_t bad : {-1, ENEMY_KIND_COUNT, INT_MAX, INT_MIN}) {
        EnemyStateMessage message;
        message.kind = bad;
        message.charging = true;
        bull->applyState(message);
        EXPECT_EQ(bull->kind, Fast) << bad;
        EXPECT_TRUE(bull->charging);
    }
}

// Applies the report of a turn made on another machine. The bull gets the heading and the pace
// that go with its kind, but the contact itself is not judged again here.
TEST(BullRecords, ReportedDeflectionTurnsTheBullOnTheHost) {
    struct Case {
        EnemyKind kind;
        Heading heading;
        float speedAfter;
    };
    const Case cases[] = {
        {Normal, UP, BULL_CHARGE_SPEED},
        {FastThrusters, LEFT, BULL_DEFLECTED_THRUSTER_SPEED},
        {Fast, DOWN_RIGHT, BULL_CHARGE_SPEED},
    };
    ArenaSession session(ARENA);
    // Stands on the bull's tile in the very slot the report names. The checks after the loop would
    // show if applying the report used up its stance or killed it.
    Player& pilot = session.addPlayer(3, MIDDLE.x, MIDDLE.y);
    for (const Case& c : cases) {
        auto bull = makeBull(c.kind, 5, MIDDLE, RIGHT);
        bull->charging = true;
        bull->speed = BULL_CHARGE_SPEED;
        // The last value names slot 3 as the one that turned the bull, yet lastDeflector must stay
        // -1: the reported slot is not copied.
        bull->applyDeflection(EnemyDeflectedMessage{5, c.heading.x, c.heading.y, 3});
        EXPECT_EQ(headingOf(*bull), c.heading);
        EXPECT_TRUE(bull->deflected);
        EXPECT_EQ(bull->speed, c.speedAfter);
        EXPECT_EQ(bull->lastDeflector, -1);
        EXPECT_TRUE(bull->charging);
    }
    EXPECT_FALSE(pilot.isDodgeUsed());
    EXPECT_FALSE(pilot.isDead());
}

// Each component may be -1, 0 or 1, and not both may be zero. With (0, 0) the bull would have no
// way to go, and with (2, 0) it would skip a tile. INT_MIN is in the list because it has no
// positive counterpart in an int, which trips a check that simply takes the absolute value.
TEST(BullRecords, ReportedDeflectionMustBeOneTileWay) {
    ArenaSession session(ARENA);
    const Heading refused[] = {{0, 0}, {2, 0}, {0, -5}, {INT_MIN, 1}, {1, INT_MAX}};
    for (const Heading& h : refused) {
        auto bull = makeBull(FastThrusters, 0, MIDDLE, RIGHT);
        bull->speed = BULL_CHARGE_SPEED;
        bull->applyDeflection(EnemyDeflectedMessage{0, h.x, h.y, 0});
        EXPECT_EQ(headingOf(*bull), RIGHT) << h;
        EXPECT_FALSE(bull->deflected);
        // For this kind an accepted report would have raised the speed. An unchanged speed shows
        // that the report was refused as a whole and not just its heading.
        EXPECT_EQ(bull->speed, BULL_CHARGE_SPEED);
    }
}

// ---------------------------------------------------------------- over the network

class NetworkedBullTest : public LoopbackLinkTest {
  protected:
    // Four helicopters without a stance on (6, 4), and a bull stepping onto it.
    std::unique_ptr<Enemy> bullAmongFourHelicopters() {
        // All slots are filled on one tile so that the bull touches each helicopter in the same
        // update. Whoever is judged dies, which makes the judged slots visible as deaths.
        for (int32_t slot = 0; slot < MAX_PLAYERS; ++slot)
            session.addPlayer(slot, 6, 4);
        auto bull = makeBull(Normal, 9, {5, 4}, RIGHT);
        bull->dirX = 1;
        // Past the half of its step, so its nearest tile is already (6, 4) and the first update
        // brings the contact.
        bull->progress = 0.6f;
        return bull;
    }

    // Built after the network fixture it derives from and destroyed before it, by the rules for
    // base classes and members.
    ArenaSession session{ARENA};
};

// Each machine decides the contacts of its own helicopter, where the pilot's dodge is known at
// first hand. A helicopter of another player stays alive here even when the bull is on top of it.
TEST_F(NetworkedBullTest, AJoinedMachineJudgesOnlyItsOwnHelicopter) {
    join();
    EngineScreenAccess::setLocalPlayerId(session.screen, 2);
    auto bull = bullAmongFourHelicopters();
    bull->update(sessionPlay(), 0.0);
    for (int32_t slot = 0; slot < MAX_PLAYERS; ++slot)
        EXPECT_EQ(PlayerManager::getPlayer(slot)->isDead(), slot == 2) << "slot " << slot;
}

// Hosting gives no right to judge the others: the same rule applies with slot 0 as the local
// player.
TEST_F(NetworkedBullTest, TheHostJudgesOnlyItsOwnHelicopter) {
    host();
    EngineScreenAccess::setLocalPlayerId(session.screen, 0);
    auto bull = bullAmongFourHelicopters();
    bull->update(sessionPlay(), 0.0);
    for (int32_t slot = 0; slot < MAX_PLAYERS; ++slot)
        EXPECT_EQ(PlayerManager::getPlayer(slot)->isDead(), slot == 0) << "slot " << slot;
}

TEST_F(NetworkedBullTest, AJoinedMachineReportsItsDeflectionToTheHostReliably) {
    join();
    EngineScreenAccess::setLocalPlayerId(session.screen, 3);
    Player& pilot = session.addPlayer(3, 6, 4);
    pilot.dodgeX = 0;
    pilot.dodgeY = 1;
    pilot.dodgeTime = 1.0;
    auto bull = makeBull(Normal, 9, {5, 4}, RIGHT);
    bull->dirX = 1;
    bull->progress = 0.6f;
    bull->update(sessionPlay(), 0.0);
    ASSERT_TRUE(bull->deflected);

    // The helicopter's stance goes first, so the host's copy shows the dodge.
    const auto packets = remote->receive(NetworkLink::getClientHost(), 2);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_NE(packets[0].flags & ENET_PACKET_FLAG_RELIABLE, 0u);
    PlayerMessage stance;
    ASSERT_TRUE(unpack(packets[0].bytes.data(), packets[0].bytes.size(), stance));
    EXPECT_EQ(stance.id, 3u);
    EXPECT_EQ(stance.dodgeY, 1);
    EXPECT_GT(stance.dodgeTime, 0.0f);
    EXPECT_NE(packets[1].flags & ENET_PACKET_FLAG_RELIABLE, 0u);
    ASSERT_EQ(packets[1].bytes.size(), 20u);
    EnemyDeflectedMessage report;
    ASSERT_TRUE(unpack(packets[1].bytes.data(), packets[1].bytes.size(), report));
    EXPECT_EQ(report.id, 9u);
    EXPECT_EQ(report.nextDirX, 0);
    EXPECT_EQ(report.nextDirY, 1);
    EXPECT_EQ(report.lastDeflector, 3);
}

// The host's own bull is turned directly, so there is nobody to report to. The deflection is
// asserted first; without it, an empty result would prove nothing.
TEST_F(NetworkedBullTest, TheHostSendsNoDeflectionReport) {
    host();
    EngineScreenAccess::setLocalPlayerId(session.screen, 0);
    Player& pilot = session.addPlayer(0, 6, 4);
    pilot.dodgeX = 0;
    pilot.dodgeY = 1;
    pilot.dodgeTime = 1.0;
    auto bull = makeBull(Normal, 9, {5, 4}, RIGHT);
    bull->dirX = 1;
    bull->progress = 0.6f;
    bull->update(sessionPlay(), 0.0);
    ASSERT_TRUE(bull->deflected);
    // That nothing was sent can be shown only by waiting a little while and finding the list still
    // empty.
    EXPECT_TRUE(remote->receiveFor(NetworkLink::getServerHost(), 50).empty());
}

// The position would set off a charge on a machine that decides for itself: a helicopter in the
// same row, with nothing between. A joined machine leaves the choice to the host, so the bull
// stands still and keeps its kind and heading.
TEST_F(NetworkedBullTest, AJoinedMachineMakesNoDecisions) {
    join();
    EngineScreenAccess::setLocalPlayerId(session.screen, 0);
    session.addPlayer(0, 8, 4);
    auto bull = makeBull(Fast, 0, MIDDLE, UP);
    const unsigned seed = seedFor({});
    std::srand(seed);
    // Ten updates give the bull ten chances to decide, one second in all.
    for (int frame = 0; frame < 10; ++frame)
        bull->update(sessionPlay(), 0.1);
    EXPECT_FALSE(bull->charging);
    EXPECT_EQ(bull->kind, Fast);
    EXPECT_EQ(motionOf(*bull), STILL);
    EXPECT_EQ(headingOf(*bull), UP);
    // Shows that the updates did run and that just the decision was held back. One second at 1000
    // degrees takes the propeller from 0 to about -280, well away from zero.
    EXPECT_NE(bull->propellerAngle, 0.0f) << "its propeller still spins";
    expectDrawsTaken(seed, 0);
}

} // namespace
