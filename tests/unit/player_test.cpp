// One helicopter on a real arena, flown through the real input path: key
// events go into the InputManager exactly as the main loop hands them over.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/settings.h"
#include "engine/input_manager.h"
#include "engine/inv_texture.h"
#include "game/engine_screen.h"
#include "game/game_modules.h"
#include "game/map.h"
#include "game/player.h"
#include "game/player_manager.h"
#include "net/network_link.h"
#include "support/display.h"
#include "support/free_port.h"
#include "support/player_fixture.h"
#include "support/session_access.h"

namespace {

// One picture for each 0.15 s update of a taunt. In terms of tauntFrame this is 0, 1, 1, 0, -1,
// -1, 0, 1: the swing goes right first, and each end is shown twice before it turns back.
const std::vector<PlayerFrame> TAUNT_SWING = {
    FRAME_OLE_FORWARD, FRAME_OLE_RIGHT, FRAME_OLE_RIGHT,   FRAME_OLE_FORWARD,
    FRAME_OLE_LEFT,    FRAME_OLE_LEFT,  FRAME_OLE_FORWARD, FRAME_OLE_RIGHT,
};

TEST_F(PlayerTest, ANewHelicopterIsAliveAtRestWithoutAScoreLabelWhenThereIsNoFont) {
    ASSERT_EQ(getFont(), nullptr);
    Player player(2);
    EXPECT_EQ(player.getId(), 2);
    EXPECT_EQ(player.speed, 4.0f);
    EXPECT_EQ(player.tileX, 0);
    EXPECT_EQ(player.tileY, 0);
    EXPECT_EQ(player.score, 0);
    EXPECT_FALSE(player.isDead());
    EXPECT_EQ(player.dodgeFrame, FRAME_OLE_FORWARD);
    EXPECT_EQ(player.tauntStep, 1);
    EXPECT_EQ(player.currentFrame(), FRAME_IDLE);
    EXPECT_EQ(player.scoreLabelNow(), nullptr);
    player.addPoint();
    EXPECT_EQ(player.score, 1);
    EXPECT_EQ(player.scoreLabelNow(), nullptr);
}

TEST_F(PlayerTest, ResetStartsARoundButKeepsTileHeadingScoreAndTheUsedStance) {
    // Every field gets a value other than its starting one, so the checks after reset() can tell a
    // field that was cleared from one that was left alone.
    Player player(1);
    player.setTile(4, 3);
    player.angle = 180.0f;
    player.targetAngle = 270.0f;
    player.dodgeUsed = true;
    player.score = 3;
    player.dirX = 1;
    player.progress = 0.5f;
    player.dodgeX = -1;
    player.dodgeY = 1;
    player.dodgeTime = 0.4;
    player.dodgeFrame = FRAME_OLE_LEFT;
    player.swayPhase = 2.0;
    player.tauntTime = 1.0;
    player.tauntFrameTime = 0.1;
    player.tauntFrame = -1;
    player.tauntStep = -1;
    player.dead = true;

    player.reset();
    EXPECT_EQ(player.tileX, 4);
    EXPECT_EQ(player.tileY, 3);
    EXPECT_EQ(player.angle, 180.0f);
    EXPECT_EQ(player.targetAngle, 270.0f);
    // The mark survives the reset; it is cleared when the next stance begins.
    EXPECT_TRUE(player.dodgeUsed);
    EXPECT_EQ(player.score, 3);
    EXPECT_EQ(player.dirX, 0);
    EXPECT_EQ(player.progress, 0.0f);
    EXPECT_EQ(player.dodgeX, 0);
    EXPECT_EQ(player.dodgeY, 0);
    EXPECT_EQ(player.dodgeTime, 0.0);
    EXPECT_EQ(player.dodgeFrame, FRAME_OLE_FORWARD);
    EXPECT_EQ(player.swayPhase, 0.0);
    EXPECT_EQ(player.tauntTime, 0.0);
    EXPECT_EQ(player.tauntFrameTime, 0.0);
    EXPECT_EQ(player.tauntFrame, 0);
    EXPECT_EQ(player.tauntStep, 1);
    EXPECT_FALSE(player.isDead());
}

TEST_F(PlayerTest, TheKeyTablesHoldTheFiveKeySets) {
    // The columns are up, down, left, right, taunt, dodge, in the order in which actual is filled
    // below. The codes are written as numbers so that a change to KEY_SETS has to be made here as
    // well. The fifth row combines the second row's directions with the first row's taunt and
    // dodge.
    const int expected[CONTROL_SLOTS][6] = {
        {119, 115, 97, 100, 304, 306},  {273, 274, 276, 275, 303, 305},
        {105, 107, 106, 108, 104, 110}, {262, 259, 258, 271, 263, 260},
        {273, 274, 276, 275, 304, 306},
    };
    for (int s = 0; s < CONTROL_SLOTS; ++s) {
        const int actual[6] = {KEY_SETS[s].up,    KEY_SETS[s].down,  KEY_SETS[s].left,
                               KEY_SETS[s].right, KEY_SETS[s].taunt, KEY_SETS[s].dodge};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(actual[k], expected[s][k]) << "control slot " << s << " key " << k;
    }
}

// Four helicopters in a local game: each key moves its own helicopter only.
TEST_F(PlayerTest, InALocalGameEachSlotAnswersToItsOwnKeys) {
    // Each row gives a key, the slot it belongs to and the direction that slot must take; up is
    // negative y.
    const struct {
        SDLKey key;
        int slot;
        int dirX, dirY;
    } cases[] = {
        {SDLK_w, 0, 0, -1},   {SDLK_s, 0, 0, 1},    {SDLK_a, 0, -1, 0},    {SDLK_d, 0, 1, 0},
        {SDLK_UP, 1, 0, -1},  {SDLK_DOWN, 1, 0, 1}, {SDLK_LEFT, 1, -1, 0}, {SDLK_RIGHT, 1, 1, 0},
        {SDLK_i, 2, 0, -1},   {SDLK_k, 2, 0, 1},    {SDLK_j, 2, -1, 0},    {SDLK_l, 2, 1, 0},
        {SDLK_KP6, 3, 0, -1}, {SDLK_KP3, 3, 0, 1},  {SDLK_KP2, 3, -1, 0},  {SDLK_KP_ENTER, 3, 1, 0},
    };
    for (const auto& c : cases) {
        Player* players[MAX_PLAYERS];
        // The helicopters stand at x = 4, 7, 10 and 13 on the middle row, so a step in any
        // direction meets neither a wall nor another helicopter.
        for (int s = 0; s < MAX_PLAYERS; ++s)
            players[s] = &playerAt(s, 4 + 3 * s, 3);
        press(c.key);
        // At 4 tiles a second this is a quarter of a tile. The step is still under way afterwards,
        // so its direction can be read; a finished step would have cleared it.
        PlayerManager::updateAll(sessionPlay(), 0.0625);
        for (int s = 0; s < MAX_PLAYERS; ++s) {
            const bool mine = s == c.slot;
            EXPECT_EQ(players[s]->dirX, mine ? c.dirX : 0) << "key " << c.key << " slot " << s;
            EXPECT_EQ(players[s]->dirY, mine ? c.dirY : 0) << "key " << c.key << " slot " << s;
        }
        release(c.key);
        PlayerManager::clear();
    }
}

TEST_F(PlayerTest, HoldingRightStepsJustUnderFourTilesASecond) {
    // The speed is 4, so an update adds 4 * dt to progress. With 0.0625 that is 0.25, and the tile
    // is reached on the fourth update. With 0.1 progress runs 0.4, 0.8, 1.2, and the 0.2 beyond
    // the tile is not carried into the next step. With 0.3 a single update gives 1.2, which still
    // counts as one tile.
    const struct {
        double dt;
        int updates;
        int tiles;
    } cases[] = {
        {0.0625, 32, 8}, // four updates a tile: 4 tiles a second
        {0.1, 30, 10},   // the rest of the third update is dropped: 0.3 s a tile
        {0.3, 10, 10},   // one tile per update at most
    };
    for (const auto& c : cases) {
        // Starting at x = 2, the longest run ends at x = 12, well short of the wall that would
        // spoil the count.
        Player& player = playerAt(0, 2, 2);
        press(SDLK_d);
        run(player, c.updates, c.dt);
        EXPECT_EQ(player.tileX, 2 + c.tiles) << "dt " << c.dt;
        EXPECT_EQ(player.tileY, 2);
        release(SDLK_d);
        PlayerManager::clear();
    }
}

TEST_F(PlayerTest, TurningRightFromUpGoesTheLongWayRoundIn045Seconds) {
    Player& player = playerAt(1, 2, 2);
    // Up is 0, left 90, down 180 and right 270 degrees. The turn adds 30 degrees each 0.05 s,
    // which is 600 a second: 90 after three updates, 180 after six, 240 after eight and 270 after
    // nine, or 0.45 s.
    press(SDLK_RIGHT);
    run(player, 3, 0.05);
    EXPECT_FLOAT_EQ(player.angle, 90.0f) << "facing left on the way";
    run(player, 3, 0.05);
    EXPECT_FLOAT_EQ(player.angle, 180.0f);
    run(player, 2, 0.05);
    EXPECT_LT(player.angle, 270.0f);
    player.update(sessionPlay(), 0.05);
    // Compared exactly, unlike the angles on the way, because the last step must land on the
    // target itself and leave no rounding error to turn through.
    EXPECT_EQ(player.angle, 270.0f);
}

TEST_F(PlayerTest, ADiagonalGoesSidewaysWhenItCan) {
    Player& open = playerAt(0, 5, 3);
    // Both keys stay down for the second half of the test as well, where the wall blocks the
    // sideways step and down is taken instead.
    press(SDLK_d);
    press(SDLK_s);
    open.update(sessionPlay(), 0.0625);
    EXPECT_EQ(open.dirX, 1);
    EXPECT_EQ(open.dirY, 0);
    PlayerManager::clear();

    Player& againstTheWall = playerAt(0, 18, 3); // (19, 3) is the crowd
    againstTheWall.update(sessionPlay(), 0.0625);
    EXPECT_EQ(againstTheWall.dirX, 0);
    EXPECT_EQ(againstTheWall.dirY, 1);
}

TEST_F(PlayerTest, TheDodgeStanceHoldsStillForOneSecond) {
    Player& player = playerAt(0, 5, 3);
    press(SDLK_LCTRL);
    press(SDLK_w);
    press(SDLK_LSHIFT); // the stance wins over the taunt
    // The update that notices the keys only starts the stance at its full second. Counting down
    // begins with the next one.
    player.update(sessionPlay(), 0.125);
    EXPECT_EQ(player.dodgeTime, 1.0);
    EXPECT_EQ(player.dodgeX, 0);
    EXPECT_EQ(player.dodgeY, -1);
    EXPECT_FALSE(player.isDodgeUsed());
    EXPECT_EQ(player.tauntTime, 0.0);
    EXPECT_EQ(player.currentFrame(), FRAME_OLE_FORWARD);
    // Seven updates of 0.125 s leave 0.125 s on the timer, so the stance still holds; the eighth
    // brings it to 0. These fractions are exact in binary, so the test may compare with 0.0
    // directly.
    for (int i = 0; i < 7; ++i) {
        player.update(sessionPlay(), 0.125);
        EXPECT_EQ(player.getDodgeY(), -1) << i;
        EXPECT_EQ(player.getDodgeX(), 0) << i;
        EXPECT_EQ(player.tileY, 3) << "no movement during the stance";
        EXPECT_EQ(player.dirY, 0);
    }
    player.update(sessionPlay(), 0.125);
    EXPECT_EQ(player.dodgeTime, 0.0);
    // The getter answers 0 outside a stance, while the field keeps the last direction. Code that
    // asks whether a dodge is on therefore has to use the getter or the timer, not the field.
    EXPECT_EQ(player.getDodgeY(), 0) << "the stance is over";
    EXPECT_EQ(player.dodgeY, -1) << "the direction itself stays";
    EXPECT_EQ(player.currentFrame(), FRAME_IDLE);
    player.update(sessionPlay(), 0.125);
    EXPECT_EQ(player.dodgeTime, 1.0) << "the keys still held start another stance";
}

TEST_F(PlayerTest, TheDodgeKeyAloneOrWhileSteppingLeavesTheOtherKeysInCharge) {
    Player& player = playerAt(0, 5, 3);
    press(SDLK_LCTRL);
    // Without a direction there is nothing to dodge towards, so the update goes on to look at the
    // other keys.
    player.update(sessionPlay(), 0.0625);
    EXPECT_EQ(player.dodgeTime, 0.0) << "no direction, no stance";

    press(SDLK_LSHIFT);
    player.update(sessionPlay(), 0.0625);
    EXPECT_EQ(player.dodgeTime, 0.0);
    EXPECT_EQ(player.tauntTime, 2.5) << "the taunt key is examined instead";
    PlayerManager::clear();

    // Progress for this half: 0.25 after the first update, 0.5 after the one where the dodge key
    // is already down, and then two more to reach tile 6. The arrival clears dirX, and only the
    // next update sees a helicopter at rest and starts the stance, towards the right key that is
    // still held.
    Player& stepping = playerAt(0, 5, 3);
    release(SDLK_LSHIFT);
    release(SDLK_LCTRL);
    press(SDLK_d);
    stepping.update(sessionPlay(), 0.0625);
    ASSERT_EQ(stepping.dirX, 1);
    press(SDLK_LCTRL);
    stepping.update(sessionPlay(), 0.0625);
    EXPECT_EQ(stepping.dodgeTime, 0.0) << "a stance starts only at rest";
    EXPECT_EQ(stepping.progress, 0.5f);
    run(stepping, 2, 0.0625);
    EXPECT_EQ(stepping.tileX, 6);
    EXPECT_EQ(stepping.dirX, 0);
    stepping.update(sessionPlay(), 0.0625);
    EXPECT_EQ(stepping.dodgeTime, 1.0) << "at rest on the new tile the stance starts";
    EXPECT_EQ(stepping.dodgeX, 1);
}

TEST_F(PlayerTest, TheTauntSwingsThroughTheOlePicturesHoldingEachEnd) {
    Player& player = playerAt(2, 5, 3);
    press(SDLK_h);
    press(SDLK_l); // steps wait while the taunt runs
    std::vector<PlayerFrame> shown;
    // The first update starts the taunt and shows its first picture, and each later one moves on
    // by one. The seven updates after the start take 1.05 s, so the 2.5 s taunt is still running
    // at the last picture.
    for (size_t i = 0; i < TAUNT_SWING.size(); ++i) {
        player.update(sessionPlay(), 0.15);
        shown.push_back(player.currentFrame());
    }
    EXPECT_EQ(shown, TAUNT_SWING);
    EXPECT_EQ(player.tileX, 5);
    EXPECT_EQ(player.dirX, 0);
}

TEST_F(PlayerTest, AHeldTauntKeyStartsTheTauntAgainWhenItEnds) {
    Player& player = playerAt(2, 5, 3);
    press(SDLK_h);
    // The starting update leaves the timer at the full 2.5 s, and the five after it use that up.
    // The key is looked at again only in the update after that.
    player.update(sessionPlay(), 0.5);
    EXPECT_EQ(player.tauntTime, 2.5);
    run(player, 5, 0.5);
    EXPECT_LE(player.tauntTime, 0.0);
    player.update(sessionPlay(), 0.5);
    EXPECT_EQ(player.tauntTime, 2.5);
    release(SDLK_h);
    run(player, 5, 0.5);
    // One update more than the taunt lasts, to show that nothing starts again once the key is up.
    player.update(sessionPlay(), 0.5);
    EXPECT_LE(player.tauntTime, 0.0);
    EXPECT_EQ(player.currentFrame(), FRAME_IDLE);
}

TEST_F(PlayerTest, ATauntStartedWhileSteppingLetsTheStepFinishThenStands) {
    Player& player = playerAt(0, 5, 3);
    press(SDLK_d);
    player.update(sessionPlay(), 0.0625);
    press(SDLK_LSHIFT);
    // The taunt may start in mid-step, here with progress at 0.5. The step keeps running beside
    // the taunt's timer; only the start of a new step has to wait.
    player.update(sessionPlay(), 0.0625);
    EXPECT_EQ(player.tauntTime, 2.5);
    run(player, 2, 0.0625);
    EXPECT_EQ(player.tileX, 6) << "the step under way completes";
    EXPECT_EQ(player.dirX, 0);
    // Let go, or the taunt would start again when it ends and the loop below would not finish. The
    // right key stays down.
    release(SDLK_LSHIFT);
    double standing = 0.0;
    // The timer has already lost 2 * 0.0625 s while the step was finishing, so 2.375 s remain.
    // Steps of 0.0625 are exact in binary and the loop ends exactly at 0.
    while (player.tauntTime > 0) {
        player.update(sessionPlay(), 0.0625);
        standing += 0.0625;
        EXPECT_EQ(player.tileX, 6);
        EXPECT_EQ(player.dirX, 0) << "the held right key waits for the taunt";
    }
    // The taunt counts down from the update after the one that noticed the key.
    EXPECT_DOUBLE_EQ(standing, 2.5 - 2 * 0.0625);
    player.update(sessionPlay(), 0.0625);
    EXPECT_EQ(player.dirX, 1) << "free again";
}

TEST_F(PlayerTest, AKilledHelicopterDropsBackToItsTileAndStopsEverything) {
    Player& player = playerAt(0, 5, 3);
    press(SDLK_d);
    run(player, 2, 0.0625);
    ASSERT_EQ(player.progress, 0.5f);
    ASSERT_GT(player.swayPhase, 0.0);
    // Set by hand so that there is a running timer to watch; the check further down shows that a
    // dead helicopter's timer stands still.
    player.tauntTime = 1.25;

    player.kill();
    EXPECT_TRUE(player.isDead());
    EXPECT_EQ(player.dirX, 0);
    EXPECT_EQ(player.dirY, 0);
    EXPECT_EQ(player.progress, 0.5f) << "kill leaves progress alone";
    EXPECT_EQ(player.swayPhase, 0.0);
    // Progress is still 0.5, but without a direction it moves nothing, so the picture sits on the
    // tile itself.
    EXPECT_EQ(player.drawnPosition(map()), map().tileToScreen(5, 3));
    EXPECT_EQ(player.currentFrame(), FRAME_DEATH);

    const float angleBefore = player.angle;
    press(SDLK_w);
    run(player, 8, 0.0625);
    EXPECT_EQ(player.tileX, 5);
    EXPECT_EQ(player.dirY, 0) << "no input after death";
    EXPECT_EQ(player.tauntTime, 1.25) << "the timers stop where they were";
    EXPECT_EQ(player.angle, angleBefore) << "no more turning";
    EXPECT_EQ(player.swayPhase, 0.0);

    // Reviving goes through reset(), which also clears the leftover progress. The keys are still
    // down, so the next update starts a step at once.
    player.reset();
    player.update(sessionPlay(), 0.0625);
    EXPECT_FALSE(player.isDead());
    EXPECT_NE(player.dirX, 0) << "flying again after the reset";
}

TEST_F(PlayerTest, TheSwayRunsWhileSteppingAndWrapsByAFullTurn) {
    Player& player = playerAt(0, 2, 3);
    press(SDLK_d);
    run(player, 5, 0.0625);
    // The phase grows by 17 radians a second, 1.0625 for each update here, so five updates give
    // 5.3125. The sixth makes 6.375, more than a full turn, and 6.283184 is subtracted, leaving
    // about 0.092.
    EXPECT_NEAR(player.swayPhase, 5 * 17 * 0.0625, 1e-9);
    player.update(sessionPlay(), 0.0625);
    EXPECT_NEAR(player.swayPhase, 6 * 17 * 0.0625 - 6.283184, 1e-9);
    release(SDLK_d);
    // Six updates are one and a half tiles, so two more finish the second step. The phase returns
    // to 0 only in the first update that begins at rest.
    run(player, 2, 0.0625);
    EXPECT_EQ(player.dirX, 0) << "the step under way has ended";
    EXPECT_GT(player.swayPhase, 0.0) << "its last update still swayed";
    player.update(sessionPlay(), 0.0625);
    EXPECT_EQ(player.swayPhase, 0.0) << "no sway at rest";
}

// A record from the machine that flies a helicopter can set both timers at once.
TEST_F(PlayerTest, ARunningTauntComesBeforeARunningStance) {
    Player player(0);
    player.setTile(5, 3);
    // The keys cannot bring about this state, since a running stance keeps the taunt from
    // starting, so both timers are set directly. They run one after the other: 0.25 s comes off
    // the taunt first, and the stance moves only once the taunt is at 0.
    player.tauntTime = 1.0;
    player.dodgeTime = 0.5;
    player.update(sessionPlay(), 0.25);
    EXPECT_EQ(player.tauntTime, 0.75);
    EXPECT_EQ(player.dodgeTime, 0.5) << "the stance waits while the taunt runs";
    player.tauntTime = 0.0;
    player.update(sessionPlay(), 0.25);
    EXPECT_EQ(player.dodgeTime, 0.25);
}

// A dead helicopter whose movement arrives from the network sways but stays put.
TEST_F(PlayerTest, TheSwayFollowsTheDirectionsEvenWhenDead) {
    Player player(0);
    player.setTile(5, 3);
    player.kill();
    // Must come after kill(), which clears the directions. The phase then grows by 17 * 0.1 = 1.7
    // although the helicopter is dead.
    player.dirX = 1;
    player.update(sessionPlay(), 0.1);
    EXPECT_NEAR(player.swayPhase, 1.7, 1e-9);
    EXPECT_EQ(player.progress, 0.0f) << "the dead do not move";
    EXPECT_EQ(player.tileX, 5);
}

TEST_F(PlayerTest, TheSwayMovesTheHelicopterAcrossItsHeading) {
    // The expected offset is 2 * sin(phase) pixels, multiplied by cos(angle) for x and by
    // sin(angle) for y. At 270 degrees and a quarter turn of phase that gives (0, -2); at 180
    // degrees and a twelfth of a turn, where the sine is a half, it gives (-1, 0).
    const struct {
        float angle;
        double phase;
        float dx, dy;
    } cases[] = {
        {0.0f, 1.5707963, 2.0f, 0.0f},    {0.0f, 4.712389, -2.0f, 0.0f},
        {270.0f, 1.5707963, 0.0f, -2.0f}, {90.0f, 1.5707963, 0.0f, 2.0f},
        {180.0f, 0.5235988, -1.0f, 0.0f}, {0.0f, 0.0, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        Player player(0);
        player.setTile(3, 2);
        player.angle = c.angle;
        player.swayPhase = c.phase;
        const Vector2 anchor = map().tileToScreen(3, 2);
        const Vector2 drawn = player.swayedPosition(map());
        // Only the distance from the tile's own position counts, so the map's place on the screen
        // does not matter. The tolerance covers the rounded phases in the table and the conversion
        // from degrees.
        EXPECT_NEAR(drawn.x - anchor.x, c.dx, 1e-4) << c.angle << " " << c.phase;
        EXPECT_NEAR(drawn.y - anchor.y, c.dy, 1e-4) << c.angle << " " << c.phase;
    }
}

TEST_F(PlayerTest, TurningABullFacesItAndShowsThePassToTheDodgedSide) {
    // The player turns to face the way the bull comes from, so a bull moving right makes it face
    // left, 90 degrees. Dodging up is then to its right hand. A dodge along the bull's own line
    // counts as the positive side: bull (1, 0) with dodge (1, 0) shows the same picture as with
    // dodge (0, 1). A bull without a direction leaves the heading alone and shows the forward
    // picture.
    const struct {
        int dx, dy;
        int dodgeX, dodgeY;
        float angle;
        PlayerFrame frame;
    } cases[] = {
        {1, 0, 0, -1, 90.0f, FRAME_OLE_RIGHT},   {1, 0, 0, 1, 90.0f, FRAME_OLE_LEFT},
        {-1, 0, 0, -1, 270.0f, FRAME_OLE_LEFT},  {-1, 0, 0, 1, 270.0f, FRAME_OLE_RIGHT},
        {0, 1, -1, 0, 0.0f, FRAME_OLE_LEFT},     {0, 1, 1, 0, 0.0f, FRAME_OLE_RIGHT},
        {0, -1, -1, 0, 180.0f, FRAME_OLE_RIGHT}, {0, -1, 1, 0, 180.0f, FRAME_OLE_LEFT},
        {1, 0, 1, 0, 90.0f, FRAME_OLE_LEFT},     {0, 1, 0, 1, 0.0f, FRAME_OLE_RIGHT},
        {0, 0, 1, 0, 45.0f, FRAME_OLE_FORWARD},
    };
    for (const auto& c : cases) {
        Player player(0);
        // No direction gives 45 degrees, so the rows that turn cannot pass by accident, and the
        // last row can show that nothing turned.
        player.angle = 45.0f;
        player.targetAngle = 45.0f;
        player.dodgeX = c.dodgeX;
        player.dodgeY = c.dodgeY;
        // The stance has to be running, because currentFrame() shows dodgeFrame only while this
        // timer is above 0.
        player.dodgeTime = 0.5;
        player.deflect(c.dx, c.dy);
        const std::string what = "bull (" + std::to_string(c.dx) + ", " + std::to_string(c.dy) +
                                 ") dodge (" + std::to_string(c.dodgeX) + ", " +
                                 std::to_string(c.dodgeY) + ")";
        EXPECT_TRUE(player.isDodgeUsed()) << what;
        EXPECT_EQ(player.angle, c.angle) << what;
        // If only the angle were set, the next update would start turning back towards the old
        // target.
        EXPECT_EQ(player.targetAngle, c.angle) << what << ": no turning afterwards";
        EXPECT_EQ(player.dodgeFrame, c.frame) << what;
        EXPECT_EQ(player.currentFrame(), c.frame) << what;
    }
}

TEST_F(PlayerTest, ANewStanceClearsTheUsedMark) {
    Player& player = playerAt(0, 5, 3);
    player.dodgeUsed = true;
    press(SDLK_LCTRL);
    press(SDLK_a);
    // The used mark belongs to a single stance, so starting another one gives the player a fresh
    // dodge.
    player.update(sessionPlay(), 0.1);
    EXPECT_FALSE(player.isDodgeUsed());
    EXPECT_EQ(player.getDodgeX(), -1);
}

TEST_F(PlayerTest, PicturesFollowTheLaterRuleOfTheList) {
    // The rules run idle, stance, taunt, death, and a later one hides the earlier: with both
    // timers running the taunt's forward picture replaces the stance's left one, and death
    // replaces everything. A tauntFrame of -1, 0 or 1 means left, forward or right. A timer just
    // below 0 counts as ended, since an update may overshoot.
    const struct {
        double dodgeTime, tauntTime;
        int tauntFrame;
        bool dead;
        PlayerFrame frame;
    } cases[] = {
        {0, 0, 0, false, FRAME_IDLE},          {0.5, 0, 0, false, FRAME_OLE_LEFT},
        {0, 1, -1, false, FRAME_OLE_LEFT},     {0, 1, 1, false, FRAME_OLE_RIGHT},
        {0.5, 1, 0, false, FRAME_OLE_FORWARD}, {0.5, 1, 1, true, FRAME_DEATH},
        {-0.1, -0.1, 1, false, FRAME_IDLE},
    };
    for (const auto& c : cases) {
        Player player(0);
        player.dodgeFrame = FRAME_OLE_LEFT;
        player.dodgeTime = c.dodgeTime;
        player.tauntTime = c.tauntTime;
        player.tauntFrame = c.tauntFrame;
        player.dead = c.dead;
        EXPECT_EQ(player.currentFrame(), c.frame)
            << c.dodgeTime << " " << c.tauntTime << " " << c.dead;
    }
}

TEST_F(PlayerTest, BadgesStandInARowFromRightToLeft) {
    // The values follow W/2 + (1.5 - slot) * (W/6), with W/6 cut to a whole number. For 1024 that
    // is 512 + 1.5 * 170 = 767 for slot 0, and each further slot stands 170 to the left. For 800
    // the spacing is 133, which gives the half pixels.
    const struct {
        int width;
        float x[MAX_PLAYERS];
    } cases[] = {
        {1024, {767.0f, 597.0f, 427.0f, 257.0f}},
        {1000, {749.0f, 583.0f, 417.0f, 251.0f}}, // W/6 is 166, not 166.67
        {800, {599.5f, 466.5f, 333.5f, 200.5f}},
    };
    for (const auto& c : cases)
        for (int slot = 0; slot < MAX_PLAYERS; ++slot)
            EXPECT_EQ(Player::badgeX(slot, c.width), c.x[slot]) << c.width << " slot " << slot;
}

TEST_F(PlayerTest, APlayerRecordCarriesTheStanceTauntScoreAndDeath) {
    Player player(3);
    player.dodgeX = -1;
    player.dodgeY = 0;
    player.dodgeTime = 0.1;
    player.dodgeUsed = true;
    player.tauntTime = 2.4;
    player.score = 5;
    player.dead = true;
    const PlayerMessage message = player.makePlayerMessage();
    EXPECT_EQ(message.id, 3u);
    EXPECT_EQ(message.dodgeX, -1);
    EXPECT_EQ(message.dodgeY, 0);
    // The record holds floats while the player holds doubles, so the expected value has to be the
    // float 0.1f; the double 0.1 would not compare equal.
    EXPECT_EQ(message.dodgeTime, 0.1f);
    EXPECT_TRUE(message.dodgeUsed);
    EXPECT_EQ(message.tauntTime, 2.4f);
    EXPECT_EQ(message.score, 5);
    EXPECT_TRUE(message.dead);
}

TEST_F(PlayerTest, ApplyingARecordLeavesPicturesPositionAndHeadingAlone) {
    // The fields set here are the ones a record does not carry. They get values other than their
    // starting ones, so that overwriting or resetting any of them would be noticed.
    Player player(1);
    player.setTile(7, 2);
    player.dirX = -1;
    player.progress = 0.25f;
    player.angle = 90.0f;
    player.targetAngle = 90.0f;
    player.dodgeFrame = FRAME_OLE_RIGHT;
    player.tauntFrame = -1;
    player.tauntStep = -1;
    player.tauntFrameTime = 0.05;

    PlayerMessage message;
    message.id = 1;
    message.dodgeX = 1;
    message.dodgeY = 0;
    // This and the 1.5 below are exact as floats, so they can be compared with doubles after the
    // conversion.
    message.dodgeTime = 0.75f;
    message.dodgeUsed = true;
    message.tauntTime = 1.5f;
    message.score = 4;
    message.dead = true;
    player.applyPlayerMessage(message);

    EXPECT_EQ(player.dodgeX, 1);
    EXPECT_EQ(player.dodgeY, 0);
    EXPECT_EQ(player.dodgeTime, 0.75);
    EXPECT_TRUE(player.dodgeUsed);
    EXPECT_EQ(player.tauntTime, 1.5);
    EXPECT_EQ(player.score, 4);
    EXPECT_TRUE(player.isDead());
    EXPECT_EQ(player.dodgeFrame, FRAME_OLE_RIGHT);
    EXPECT_EQ(player.tauntFrame, -1);
    EXPECT_EQ(player.tauntStep, -1);
    EXPECT_EQ(player.tauntFrameTime, 0.05);
    EXPECT_EQ(player.tileX, 7);
    EXPECT_EQ(player.dirX, -1) << "a received death does not stop the movement fields";
    EXPECT_EQ(player.progress, 0.25f);
    EXPECT_EQ(player.angle, 90.0f);

    message.dead = false;
    player.applyPlayerMessage(message);
    EXPECT_FALSE(player.isDead()) << "a record with dead clear revives";
}

TEST_F(PlayerTest, ApplyingTheScoreTakesNothingElse) {
    Player player(0);
    // Every other field a record carries, apart from the id and dodgeY, is set to something the
    // player does not have, so that taking over more than the score would show.
    PlayerMessage message;
    message.dodgeX = 1;
    message.dodgeTime = 1.0f;
    message.tauntTime = 2.0f;
    message.dead = true;
    message.dodgeUsed = true;
    message.score = 7;
    player.applyScore(message);
    EXPECT_EQ(player.score, 7);
    EXPECT_EQ(player.dodgeX, 0);
    EXPECT_EQ(player.dodgeTime, 0.0);
    EXPECT_EQ(player.tauntTime, 0.0);
    EXPECT_FALSE(player.isDead());
    EXPECT_FALSE(player.isDodgeUsed());
}

// In a hosted or joined game the machine's own helicopter flies with the
// arrows, left Shift and left Ctrl whatever its slot; the others take no keys.
class NetworkedPlayerTest : public PlayerTest {
  protected:
    void SetUp() override {
        // The screen and map come first, then ENet, which must be initialised before any test
        // creates a client or a server.
        PlayerTest::SetUp();
        ASSERT_EQ(enet_initialize(), 0);
    }
    void TearDown() override {
        // The base class shuts the link down, and that has to happen while ENet is still
        // initialised.
        PlayerTest::TearDown();
        enet_deinitialize();
    }

    // Runs the same check for a client and for a host. All four helicopters are present, so each
    // key is also shown to leave the three others alone.
    void checkOwnHelicopterUsesTheCommonKeys(int32_t ownSlot) {
        EngineScreenAccess::setLocalPlayerId(screen, ownSlot);
        Player* players[MAX_PLAYERS];
        for (int s = 0; s < MAX_PLAYERS; ++s)
            players[s] = &playerAt(s, 4 + 3 * s, 3);
        // The second row holds keys from the local sets of players 1, 3 and 4, which must move
        // nobody in a network game, not even the helicopter whose local keys they are.
        const struct {
            SDLKey key;
            int dirX, dirY;
        } moves[] = {
            {SDLK_UP, 0, -1}, {SDLK_DOWN, 0, 1}, {SDLK_LEFT, -1, 0}, {SDLK_RIGHT, 1, 0},
            {SDLK_w, 0, 0},   {SDLK_d, 0, 0},    {SDLK_i, 0, 0},     {SDLK_KP6, 0, 0},
        };
        for (const auto& m : moves) {
            press(m.key);
            // 0.1 s is 0.4 of a tile, so the step is still under way and its direction can be
            // read.
            PlayerManager::updateAll(sessionPlay(), 0.1);
            for (int s = 0; s < MAX_PLAYERS; ++s) {
                const bool own = s == ownSlot;
                EXPECT_EQ(players[s]->dirX, own ? m.dirX : 0) << "key " << m.key << " slot " << s;
                EXPECT_EQ(players[s]->dirY, own ? m.dirY : 0) << "key " << m.key << " slot " << s;
            }
            release(m.key);
            // 0.25 s is a whole tile at speed 4, enough to end any step. The key is released
            // first, so no new one follows it.
            PlayerManager::updateAll(sessionPlay(), 0.25); // finishes the step
            for (int s = 0; s < MAX_PLAYERS; ++s)
                players[s]->setTile(4 + 3 * s, 3);
        }

        // These are the local taunt keys of slots 1 and 2, the very slots this check is run for.
        // They stay down until TearDown.
        press(SDLK_RSHIFT);
        press(SDLK_h);
        PlayerManager::updateAll(sessionPlay(), 0.1);
        for (int s = 0; s < MAX_PLAYERS; ++s)
            EXPECT_EQ(players[s]->tauntTime, 0.0) << "no local taunt key counts, slot " << s;
        press(SDLK_LSHIFT);
        PlayerManager::updateAll(sessionPlay(), 0.1);
        for (int s = 0; s < MAX_PLAYERS; ++s)
            EXPECT_EQ(players[s]->tauntTime, s == ownSlot ? 2.5 : 0.0) << "slot " << s;
        release(SDLK_LSHIFT);
        // A running taunt would hold back the step and the stance tested next.
        players[ownSlot]->tauntTime = 0.0;

        press(SDLK_RCTRL);
        press(SDLK_DOWN);
        PlayerManager::updateAll(sessionPlay(), 0.1);
        // Right Ctrl is the local dodge key of slot 1. Since it does not count here, the down key
        // has started an ordinary step instead.
        EXPECT_EQ(players[ownSlot]->dodgeTime, 0.0) << "right Ctrl is no dodge key here";
        press(SDLK_LCTRL);
        // That step is undone by hand, because a stance starts only at rest. The down key is still
        // held and gives the stance its direction.
        players[ownSlot]->setTile(4 + 3 * ownSlot, 3);
        players[ownSlot]->dirY = 0;
        players[ownSlot]->progress = 0.0f;
        PlayerManager::updateAll(sessionPlay(), 0.1);
        EXPECT_EQ(players[ownSlot]->dodgeTime, 1.0);
        EXPECT_EQ(players[ownSlot]->dodgeY, 1);
    }
};

TEST_F(NetworkedPlayerTest, AJoinedMachineFliesOnlyItsOwnSlot) {
    // No connection is needed: creating the client is enough for the game to count as networked.
    NetworkLink::createClient();
    ASSERT_FALSE(NetworkLink::isLocal());
    checkOwnHelicopterUsesTheCommonKeys(1);
}

TEST_F(NetworkedPlayerTest, TheHostFliesItsOwnSlotWithTheCommonKeys) {
    // The kernel's free port may be taken again before the host binds it.
    for (int attempt = 0; attempt < 20 && !NetworkLink::isServer(); ++attempt) {
        // A failed attempt leaves isServer() false, and the loop asks for a new port each time, at
        // most twenty times.
        NetworkLink::setPort(freeLoopbackPort());
        NetworkLink::createServer();
    }
    ASSERT_TRUE(NetworkLink::isServer());
    checkOwnHelicopterUsesTheCommonKeys(2);
}

} // namespace
