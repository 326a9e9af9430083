// Tile-to-tile movement on a real arena reached through the session screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/engine_screen.h"
#include "game/map.h"
#include "game/moving_thing.h"
#include "support/session_access.h"

namespace {

// 12 x 10: gaps in the border at (0, 5), (11, 5), (5, 0) and (5, 9); one
// interior wall at (3, 7).
const std::vector<std::string> ARENA = {
    "#####.######", //
    "#S........S#", //
    "#..........#", //
    "#..........#", //
    "#..........#", //
    "............", //
    "#..........#", //
    "#..#.......#", //
    "#S........S#", //
    "#####.######", //
};
// These must match the rows of ARENA, because the wrap-around test derives its expected
// coordinates from them.
constexpr int ARENA_WIDTH = 12;
constexpr int ARENA_HEIGHT = 10;

// Googletest builds a new fixture for each test, so every test gets its own screen and arena. The
// things themselves are plain local values that are not registered with the screen; a test moves
// them by calling update itself.
class MovingThingTest : public ::testing::Test {
  protected:
    // The arena must be in place before a test body runs, since the bodies ask sessionMap() and
    // sessionPlay() for it right away.
    void SetUp() override { screen.adoptMap(new Map(Layout::fromRows(ARENA)), 1); }

    // At the default speed of 4 tiles a second, a frame of 0.0625 s gains 0.25 of a tile and 0.25
    // s a whole one. These are exact in binary, which is why the tests can compare progress with
    // EXPECT_EQ.
    MovingThing thingAt(int x, int y, float speed = 4.0f) {
        MovingThing thing(speed);
        thing.setTile(x, y);
        return thing;
    }

    // Several short updates are not the same as one long one: a single update gains at most one
    // tile and drops the rest.
    static void run(MovingThing& thing, int updates, double dt) {
        for (int i = 0; i < updates; ++i)
            thing.update(sessionPlay(), dt);
    }

    EngineScreen screen{EngineScreen::NO_RESOURCES};
};

TEST_F(MovingThingTest, StartsLevelWithTheGivenSpeed) {
    const MovingThing thing(2.5f);
    EXPECT_EQ(thing.speed, 2.5f);
    EXPECT_EQ(thing.angle, 0.0f);
    EXPECT_EQ(thing.targetAngle, 0.0f);
}

TEST_F(MovingThingTest, AStepRightTakesFourQuarterFramesAndEndsAtRest) {
    MovingThing thing = thingAt(5, 5);
    ASSERT_TRUE(thing.setDirX(sessionMap(), 1));
    // The request sets direction and target heading at once, while tile and progress change only
    // in update.
    EXPECT_EQ(thing.targetAngle, 270.0f);
    EXPECT_EQ(thing.dirX, 1);

    run(thing, 3, 0.0625);
    EXPECT_EQ(thing.tileX, 5) << "still on the way after three quarters";
    EXPECT_EQ(thing.progress, 0.75f);
    EXPECT_EQ(thing.dirX, 1);

    // The fourth quarter brings progress to 1. That moves the tile on by one, resets progress and
    // clears the direction, so the thing rests until it is asked again.
    thing.update(sessionPlay(), 0.0625);
    EXPECT_EQ(thing.tileX, 6);
    EXPECT_EQ(thing.tileY, 5);
    EXPECT_EQ(thing.progress, 0.0f);
    EXPECT_EQ(thing.dirX, 0);
}

TEST_F(MovingThingTest, EachDirectionSetsItsHeadingWithoutTurningYet) {
    // Headings run counterclockwise from up: 0 is up, 90 left, 180 down and 270 right. A vertical
    // direction of 1 means down, because rows are counted from the top.
    const struct {
        bool horizontal;
        int dir;
        float heading;
    } cases[] = {{true, 1, 270.0f}, {true, -1, 90.0f}, {false, 1, 180.0f}, {false, -1, 0.0f}};
    for (const auto& c : cases) {
        MovingThing thing = thingAt(5, 5);
        // 45 is none of the four headings, so the test can tell a target that was set from one
        // that was left alone, including the upward case, whose heading equals the default of 0.
        thing.angle = 45.0f;
        thing.targetAngle = 45.0f;
        ASSERT_TRUE(c.horizontal ? thing.setDirX(sessionMap(), c.dir)
                                 : thing.setDirY(sessionMap(), c.dir));
        EXPECT_EQ(thing.targetAngle, c.heading) << c.horizontal << " " << c.dir;
        EXPECT_EQ(thing.angle, 45.0f) << "the heading turns in later updates";
    }
}

TEST_F(MovingThingTest, RefusedRequestsChangeNothing) {
    // The last two rows ask for open floor, at (5, 6) and (6, 5), so the step under way on the
    // other axis is the only reason to refuse. A direction of 0 is refused even at rest and so
    // cannot serve to stop a thing.
    const struct {
        const char* what;
        int x, y;
        int dirX, dirY;
        bool horizontal;
        int dir;
    } cases[] = {
        {"into a wall to the right", 2, 7, 0, 0, true, 1},
        {"into a wall below", 3, 6, 0, 0, false, 1},
        {"into the crowd on the left", 1, 3, 0, 0, true, -1},
        {"into the crowd above", 3, 1, 0, 0, false, -1},
        {"no horizontal direction", 5, 5, 0, 0, true, 0},
        {"no vertical direction", 5, 5, 0, 0, false, 0},
        {"vertical while stepping sideways", 5, 5, 1, 0, false, 1},
        {"sideways while stepping vertically", 5, 5, 0, -1, true, 1},
    };
    for (const auto& c : cases) {
        MovingThing thing = thingAt(c.x, c.y);
        thing.dirX = c.dirX;
        thing.dirY = c.dirY;
        // Things in motion get some progress so that a refused request which restarted the step
        // would be noticed.
        thing.progress = (c.dirX != 0 || c.dirY != 0) ? 0.25f : 0.0f;
        const float progressBefore = thing.progress;
        EXPECT_FALSE(c.horizontal ? thing.setDirX(sessionMap(), c.dir)
                                  : thing.setDirY(sessionMap(), c.dir))
            << c.what;
        EXPECT_EQ(thing.dirX, c.dirX) << c.what;
        EXPECT_EQ(thing.dirY, c.dirY) << c.what;
        EXPECT_EQ(thing.progress, progressBefore) << c.what;
        EXPECT_EQ(thing.targetAngle, 0.0f) << c.what;
        EXPECT_EQ(thing.tileX, c.x) << c.what;
    }
}

TEST_F(MovingThingTest, ReversingKeepsTheDrawnPositionAndReturnsToTheStartingTile) {
    const Map& map = *screen.getMap();
    MovingThing thing = thingAt(5, 5);
    ASSERT_TRUE(thing.setDirX(sessionMap(), 1));
    run(thing, 2, 0.0625);
    ASSERT_EQ(thing.progress, 0.5f);
    // The drawn place follows from tile + direction * progress. Before the reversal that is 5 + 1
    // * 0.5 and after it 5 + (-1) * (-0.5), both 5.5, which is why the reversal flips both signs
    // and leaves the tile alone.
    const Vector2 before = thing.drawnPosition(map);

    ASSERT_TRUE(thing.setDirX(sessionMap(), -1));
    EXPECT_EQ(thing.tileX, 5);
    EXPECT_EQ(thing.progress, -0.5f);
    EXPECT_EQ(thing.dirX, -1);
    EXPECT_EQ(thing.targetAngle, 90.0f);
    EXPECT_EQ(thing.drawnPosition(map), before) << "no jump on a reversal";

    // At speed 4 this frame adds 0.5 and brings progress from -0.5 to 0. A step on its way back
    // ends at 0, not at 1, since its tile is already the one it returns to.
    thing.update(sessionPlay(), 0.125);
    EXPECT_EQ(thing.tileX, 5);
    EXPECT_EQ(thing.progress, 0.0f);
    EXPECT_EQ(thing.dirX, 0) << "back at rest on the starting tile";
}

TEST_F(MovingThingTest, ReversingTwiceHeadsForTheDestinationAgain) {
    MovingThing thing = thingAt(5, 5);
    ASSERT_TRUE(thing.setDirY(sessionMap(), 1));
    thing.update(sessionPlay(), 0.125);
    ASSERT_TRUE(thing.setDirY(sessionMap(), -1));
    EXPECT_EQ(thing.progress, -0.5f);
    // The second reversal turns -0.5 back into 0.5 with the original direction, so half a tile
    // remains and the next 0.125 s arrives at row 6.
    ASSERT_TRUE(thing.setDirY(sessionMap(), 1));
    EXPECT_EQ(thing.progress, 0.5f);
    EXPECT_EQ(thing.dirY, 1);
    thing.update(sessionPlay(), 0.125);
    EXPECT_EQ(thing.tileY, 6);
    EXPECT_EQ(thing.dirY, 0);
}

TEST_F(MovingThingTest, TheReturnEndsOnTheStartingTileWithTheRestOfTheFrameDropped) {
    MovingThing thing = thingAt(5, 5);
    ASSERT_TRUE(thing.setDirX(sessionMap(), 1));
    thing.update(sessionPlay(), 0.0625);
    ASSERT_TRUE(thing.setDirX(sessionMap(), -1)); // progress -0.25
    thing.update(sessionPlay(), 0.25);            // would reach +0.75
    // The frame is worth a full tile, from -0.25 to 0.75. The step ends on passing 0, so the
    // surplus must not carry the thing on toward tile 4.
    EXPECT_EQ(thing.tileX, 5);
    EXPECT_EQ(thing.progress, 0.0f);
    EXPECT_EQ(thing.dirX, 0);
}

TEST_F(MovingThingTest, OneUpdateGainsAtMostOneTile) {
    // At speed 4 these frames are worth 1, 1.2, 4 and 20 tiles. The row is open to the right of
    // the start, so it is the limit per update and not a wall that stops each of them at tile 6.
    const double frames[] = {0.25, 0.3, 1.0, 5.0};
    for (double dt : frames) {
        MovingThing thing = thingAt(5, 5);
        ASSERT_TRUE(thing.setDirX(sessionMap(), 1));
        thing.update(sessionPlay(), dt);
        EXPECT_EQ(thing.tileX, 6) << dt;
        EXPECT_EQ(thing.progress, 0.0f) << "the overflow is dropped, dt " << dt;
        EXPECT_EQ(thing.dirX, 0) << dt;
    }
}

TEST_F(MovingThingTest, CarryingOnAsksForTheTileBeyondTheDestination) {
    // Stepping right from (1, 7) toward (2, 7): the tile beyond is the wall at (3, 7).
    MovingThing blocked = thingAt(1, 7);
    // At rest the request looks at the neighbouring tile, (2, 7), which is open. The same request
    // in mid-step looks one tile further and meets the wall.
    ASSERT_TRUE(blocked.setDirX(sessionMap(), 1));
    blocked.update(sessionPlay(), 0.125);
    EXPECT_FALSE(blocked.setDirX(sessionMap(), 1));
    EXPECT_EQ(blocked.progress, 0.5f) << "the step under way goes on";
    blocked.update(sessionPlay(), 0.125);
    EXPECT_EQ(blocked.tileX, 2);
    EXPECT_EQ(blocked.dirX, 0);

    MovingThing open = thingAt(5, 5);
    ASSERT_TRUE(open.setDirX(sessionMap(), 1));
    open.update(sessionPlay(), 0.125);
    // A granted request in mid-step does not queue another step: progress stays as it was, and the
    // thing still stops on arrival. To keep walking it has to ask again from the new tile.
    EXPECT_TRUE(open.setDirX(sessionMap(), 1));
    EXPECT_EQ(open.progress, 0.5f);
    open.update(sessionPlay(), 0.125);
    EXPECT_EQ(open.tileX, 6);
    EXPECT_EQ(open.dirX, 0) << "it stops on arrival all the same";
}

TEST_F(MovingThingTest, NearestTileRoundsTowardTheWayOfTravel) {
    // The result is tile + direction * progress, rounded, with an exact half going the way of
    // travel: 5 - 0.5 gives 4 when heading left, but 5 - 0.5 gives 5 when heading right on a way
    // back. With direction 0 progress has no effect.
    const struct {
        int dir;
        float progress;
        int nearest;
    } cases[] = {
        {1, 0.49f, 5},  {1, 0.5f, 6},  {1, 0.0f, 5},   {-1, 0.49f, 5}, {-1, 0.5f, 4},
        {-1, -0.5f, 5}, {1, -0.5f, 5}, {1, -0.51f, 4}, {0, 0.9f, 5},   {0, -0.9f, 5},
    };
    for (const auto& c : cases) {
        // The other coordinate is 9, unlike any expected result, so a mix-up of the two axes would
        // show.
        MovingThing horizontal = thingAt(5, 9);
        horizontal.dirX = c.dir;
        horizontal.progress = c.progress;
        EXPECT_EQ(horizontal.getNearestX(), c.nearest) << c.dir << " " << c.progress;
        EXPECT_EQ(horizontal.getNearestY(), 9);

        MovingThing vertical = thingAt(9, 5);
        vertical.dirY = c.dir;
        vertical.progress = c.progress;
        EXPECT_EQ(vertical.getNearestY(), c.nearest) << c.dir << " " << c.progress;
        EXPECT_EQ(vertical.getNearestX(), 9);
    }
}

// Counts the updates of a turn and checks that every heading on the way lies
// between the two ends, so a turn across the 0/360 seam would show.
TEST_F(MovingThingTest, TurnsThePlainWayAtSixHundredDegreesASecond) {
    // A frame of 0.01 s turns 6 degrees, so 90 degrees take 15 updates and 270 take 45. At 0.04 s
    // it is 24 degrees, and the fourth update covers only the remaining 18. From 270 to 0 the turn
    // goes down through 180, although crossing the seam would be shorter.
    const struct {
        float from, to;
        double dt;
        int updates;
    } cases[] = {
        {0.0f, 90.0f, 0.01, 15},  {90.0f, 0.0f, 0.01, 15},   {270.0f, 0.0f, 0.01, 45},
        {0.0f, 270.0f, 0.01, 45}, {90.0f, 270.0f, 0.01, 30}, {180.0f, 90.0f, 0.01, 15},
        {0.0f, 90.0f, 0.04, 4},   {270.0f, 0.0f, 0.05, 9},   {0.0f, 90.0f, 0.05, 3},
    };
    for (const auto& c : cases) {
        MovingThing thing = thingAt(5, 5);
        // The headings are set directly and no direction is given, so the updates turn the thing
        // without moving it.
        thing.angle = c.from;
        thing.targetAngle = c.to;
        const float low = std::min(c.from, c.to);
        const float high = std::max(c.from, c.to);
        int updates = 0;
        float previous = c.from;
        // The cap ends the loop if the heading keeps missing its target, so the test then fails on
        // the count and does not hang.
        while (thing.angle != c.to && updates < 1000) {
            thing.update(sessionPlay(), c.dt);
            ++updates;
            EXPECT_GE(thing.angle, low) << c.from << "->" << c.to;
            EXPECT_LE(thing.angle, high) << c.from << "->" << c.to;
            // Comparing both orders also covers downward turns: there the heading must not rise
            // above the previous one.
            EXPECT_EQ(thing.angle > previous, c.to > c.from) << "one way only";
            previous = thing.angle;
        }
        EXPECT_EQ(updates, c.updates) << c.from << "->" << c.to << " dt " << c.dt;
        EXPECT_EQ(thing.angle, c.to) << "lands exactly on the target";
    }
}

TEST_F(MovingThingTest, ALongFrameTurnsByTheRemainderOf360) {
    // The turn is 600 * dt modulo 360. One second gives 600 and leaves 240, so 270 drops to 30;
    // two seconds give 1200 and leave 120.
    const struct {
        float from, to;
        double dt;
        float after;
    } cases[] = {
        {0.0f, 270.0f, 1.0, 240.0f},
        {270.0f, 0.0f, 1.0, 30.0f},
        {0.0f, 270.0f, 2.0, 120.0f},
        {0.0f, 90.0f, 0.7, 60.0f}, // 420 mod 360 stops short of the target
    };
    for (const auto& c : cases) {
        MovingThing thing = thingAt(5, 5);
        thing.angle = c.from;
        thing.targetAngle = c.to;
        thing.update(sessionPlay(), c.dt);
        // A tolerance is needed here because 0.7 has no exact binary form.
        EXPECT_FLOAT_EQ(thing.angle, c.after) << c.from << "->" << c.to << " dt " << c.dt;
        // Ten updates of 60 degrees are more than enough, since the largest rest is 150 degrees,
        // from 120 to 270.
        run(thing, 10, 0.1);
        EXPECT_EQ(thing.angle, c.to) << "later updates finish the turn";
    }
}

// Off the grid a thing keeps stepping, comes in on the far side and stops on
// the first tile of the grid.
TEST_F(MovingThingTest, WrapsAroundThroughTheGapsInTheBorder) {
    // The way round takes three steps: leaving to the left from 0 leads to -1, then to 12 just
    // outside the right edge, then to 11. The tiles -1 and 12 lie outside the grid, so code that
    // handles a moving thing must expect such coordinates.
    const struct {
        const char* way;
        int x, y;
        bool horizontal;
        int dir;
        std::vector<int> path; // the moving coordinate after each quarter second
        int finalX, finalY;
    } cases[] = {
        {"left", 0, 5, true, -1, {-1, ARENA_WIDTH, ARENA_WIDTH - 1}, ARENA_WIDTH - 1, 5},
        {"right", ARENA_WIDTH - 1, 5, true, 1, {ARENA_WIDTH, -1, 0}, 0, 5},
        {"up", 5, 0, false, -1, {-1, ARENA_HEIGHT, ARENA_HEIGHT - 1}, 5, ARENA_HEIGHT - 1},
        {"down", 5, ARENA_HEIGHT - 1, false, 1, {ARENA_HEIGHT, -1, 0}, 5, 0},
    };
    for (const auto& c : cases) {
        MovingThing thing = thingAt(c.x, c.y);
        // One request is enough for the whole way, and it must be granted although the tile asked
        // for lies outside the grid.
        ASSERT_TRUE(c.horizontal ? thing.setDirX(sessionMap(), c.dir)
                                 : thing.setDirY(sessionMap(), c.dir))
            << c.way;
        for (size_t i = 0; i < c.path.size(); ++i) {
            // Each update is worth exactly one tile at speed 4, so every entry of the path can be
            // checked in turn.
            thing.update(sessionPlay(), 0.25);
            EXPECT_EQ(c.horizontal ? thing.tileX : thing.tileY, c.path[i]) << c.way << " " << i;
            const bool last = i + 1 == c.path.size();
            const int dir = c.horizontal ? thing.dirX : thing.dirY;
            EXPECT_EQ(dir, last ? 0 : c.dir) << c.way << " stops only back in the grid, " << i;
        }
        EXPECT_EQ(thing.tileX, c.finalX) << c.way;
        EXPECT_EQ(thing.tileY, c.finalY) << c.way;
        EXPECT_EQ(thing.progress, 0.0f) << c.way;
    }
}

TEST_F(MovingThingTest, SetPositionTruncatesTowardZero) {
    // Truncation differs from rounding down only below zero: -0.5 becomes 0 and not -1, and -1.9
    // becomes -1. A fraction is dropped however large, so 10.99 becomes 10.
    const struct {
        Vector2 p;
        int x, y;
    } cases[] = {
        {{3.0f, 7.0f}, 3, 7},
        {{-0.5f, 2.9f}, 0, 2},
        {{-1.9f, 10.99f}, -1, 10},
    };
    for (const auto& c : cases) {
        MovingThing thing = thingAt(8, 8);
        // A step is put under way first, to show that placing a thing neither ends the step nor
        // resets its progress.
        thing.dirX = 1;
        thing.progress = 0.5f;
        thing.setPosition(c.p);
        EXPECT_EQ(thing.tileX, c.x) << c.p.x;
        EXPECT_EQ(thing.tileY, c.y) << c.p.y;
        EXPECT_EQ(thing.dirX, 1) << "nothing else changes";
        EXPECT_EQ(thing.progress, 0.5f);
    }
}

TEST_F(MovingThingTest, AMoveRecordCarriesTheWholeMovementState) {
    // The state is one that can occur in mid-play: off the grid, on the way back and in the middle
    // of a turn. Negative tile, direction and progress must all come through unchanged.
    MovingThing source = thingAt(-1, 7, 2.5f);
    source.dirX = -1;
    source.progress = -0.375f;
    source.angle = 123.5f;
    source.targetAngle = 270.0f;

    const MoveMessage message = source.makeMoveMessage(3, true);
    EXPECT_EQ(message.id, 3u);
    EXPECT_TRUE(message.isPlayer);
    // Whether the record is a player's comes from the argument; the thing itself is the same in
    // both calls.
    EXPECT_FALSE(source.makeMoveMessage(7, false).isPlayer);

    // The receiver starts with different values, so a field that is not taken over would show. Its
    // dirY of 1 has to become 0, or it would move on both axes at once.
    MovingThing copy = thingAt(4, 4, 4.0f);
    copy.dirY = 1;
    copy.progress = 0.75f;
    copy.applyMoveMessage(message);
    EXPECT_EQ(copy.tileX, -1);
    EXPECT_EQ(copy.tileY, 7);
    EXPECT_EQ(copy.dirX, -1);
    EXPECT_EQ(copy.dirY, 0);
    EXPECT_EQ(copy.progress, -0.375f);
    EXPECT_EQ(copy.angle, 123.5f);
    EXPECT_EQ(copy.targetAngle, 270.0f);
    EXPECT_EQ(copy.speed, 2.5f);
}

TEST_F(MovingThingTest, DrawnPositionSlidesThirtyTwoPixelsPerTile) {
    const Map& map = *screen.getMap();
    MovingThing thing = thingAt(4, 6);
    // Measuring from the tile's own screen position keeps the test independent of where the map is
    // drawn.
    const Vector2 anchor = map.tileToScreen(4, 6);
    thing.dirY = -1;
    thing.progress = 0.25f;
    // A quarter of 32 pixels is 8, and it is negative here because up means a smaller y on the
    // screen.
    EXPECT_EQ(thing.drawnPosition(map), anchor + Vector2(0.0f, -8.0f));
    // The vertical direction is cleared before the horizontal one is set, since a thing steps
    // along one axis at a time and the same progress would otherwise count for both.
    thing.dirY = 0;
    thing.dirX = 1;
    EXPECT_EQ(thing.drawnPosition(map), anchor + Vector2(8.0f, 0.0f));
}

} // namespace
