// Screenshots of the real program for people to look at: the intro pictures,
// the menu, the address window and a round with bulls on the field, written to
// the build's "screenshots" folder. Each is taken at a moment the trace names
// and checked to show what it should before it is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "game/resource_files.h"
#include "support/build_tree.h"
#include "support/game_flow.h"
#include "support/game_process.h"
#include "support/picture_file.h"
#include "support/screen_pictures.h"

using namespace GameFlow;

namespace {

constexpr int TOLERANCE = 2;
constexpr double ROUND_SECONDS = 180.0;
// A bull needs a little over half a second to walk two tiles.
constexpr double WALK_IN_SECONDS = 0.6;

bool shows(const Picture& shot, const Picture& expected) {
    return countDifferences(shot, expected, TOLERANCE) == 0;
}

// Screenshots until one shows the expected picture; the last one.
Picture shotShowing(GameProcess& game, const Picture& expected, double seconds = 10.0) {
    const double deadline = monotonicSeconds() + seconds;
    Picture shot = game.screenshot();
    while (!shows(shot, expected) && monotonicSeconds() < deadline)
        shot = game.screenshot();
    return shot;
}

// Screenshots until two in a row are the same: the screen has settled.
Picture settledShot(GameProcess& game, double seconds = 10.0) {
    const double deadline = monotonicSeconds() + seconds;
    Picture shot = game.screenshot();
    for (;;) {
        Picture next = game.screenshot();
        if (countDifferences(shot, next, 0) == 0 || monotonicSeconds() > deadline)
            return next;
        shot = next;
    }
}

class ScreenshotsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!missingGameFiles(buildFolder()).empty())
            FAIL() << "game files not built yet";
    }
    void keep(const Picture& shot, const std::string& name) {
        const std::string path = keepScreenshot(shot, name);
        EXPECT_EQ(countDifferences(readPictureFile(path), shot, 0), 0) << path;
    }

    XServer display;
};

TEST_F(ScreenshotsTest, TheIntroPicturesTheMenuAndTheAddressWindow) {
    GameProcess game(display, {"--port", std::to_string(freeLoopbackPort())}, tracedEnvironment(1));
    ASSERT_TRUE(waitForTracePrefix(game, "first frame drawn", 0, START_SECONDS))
        << game.transcript();
    // The opening picture is up, but for three seconds only: the game is held
    // while it is taken, so a slow screenshot cannot miss it.
    game.pause();
    const std::vector<std::string>& lines = game.getLines();
    const bool movedOn =
        std::find(lines.begin(), lines.end(), "TRACE: intro shows the credits") != lines.end();
    const Picture opening = overBlackScaled(builtPicture(ResourceFiles::OPENING_PICTURE), 4);
    Picture shot = movedOn ? Picture() : shotShowing(game, opening);
    game.resume();
    ASSERT_FALSE(movedOn) << "the opening picture was gone before the game was held";
    EXPECT_TRUE(shows(shot, opening)) << "the opening picture is not on the screen";
    keep(shot, "intro");

    ASSERT_TRUE(waitForTracePrefix(game, "credits on the screen")) << game.transcript();
    const Picture credits = overBlackScaled(builtPicture(ResourceFiles::CREDITS_PICTURE), 1);
    shot = shotShowing(game, credits);
    EXPECT_TRUE(shows(shot, credits));
    keep(shot, "credits");

    ASSERT_TRUE(pressAndExpect(game, "space", "intro shows the controls"));
    ASSERT_TRUE(waitForTracePrefix(game, "controls on the screen")) << game.transcript();
    const Picture controls = overBlackScaled(builtPicture(ResourceFiles::CONTROLS_PICTURE), 1);
    shot = shotShowing(game, controls);
    EXPECT_TRUE(shows(shot, controls));
    keep(shot, "controls");

    ASSERT_TRUE(pressAndExpect(game, "space", "menu opens"));
    ASSERT_TRUE(waitForTracePrefix(game, "menu takes keys")) << game.transcript();
    ASSERT_TRUE(waitForTracePrefix(game, "menu on the screen")) << game.transcript();
    // The helicopters bob for ever: the menu never stands still, so it is
    // taken as soon as the fade is over and the highlight has grown.
    shot = settledShot(game, 0.5);
    EXPECT_FALSE(shows(shot, Picture(1024, 768, 3))) << "the menu is black";
    keep(shot, "menu");

    ASSERT_TRUE(pressAndExpect(game, "Down", "menu highlights option 1"));
    ASSERT_TRUE(pressAndExpect(game, "Down", "menu highlights option 2"));
    ASSERT_TRUE(pressAndExpect(game, "Return", "address window open"));
    const size_t mark = lineMark(game);
    game.typeText("127.0.0.1");
    ASSERT_TRUE(waitForTrace(game, "address text '127.0.0.1'", mark)) << game.transcript();
    keep(settledShot(game, 0.5), "menu-address");
    // One Escape closes the window; only the next, in a later pass, quits.
    ASSERT_TRUE(pressAndExpect(game, "Escape", "address window closed"));
    game.pressKey("Escape");
    EXPECT_TRUE(endsWithCodeZero(game));
}

// A round fifteen seconds in: bulls on the field, one helicopter taunting
// and the others where the bulls have left them.
TEST_F(ScreenshotsTest, ARoundWithBullsOnTheField) {
    GameProcess game(display, {"--local"}, tracedEnvironment(8));
    ASSERT_TRUE(waitForTracePrefix(game, "local game on arena ", 0, START_SECONDS))
        << game.transcript();
    game.waitForWindow(START_SECONDS);
    game.keyDown("Shift_L");
    // The third bull of a round enters ten seconds after the first: two are
    // well inside the ring by then.
    const auto third = waitForTracePrefix(game, "bull 2 of kind ", 0, ROUND_SECONDS);
    ASSERT_TRUE(third) << game.transcript();
    // Kept once the third has walked in through its gap, which no line tells.
    const double entered = monotonicSeconds();
    Picture shot = game.screenshot();
    while (monotonicSeconds() - entered < WALK_IN_SECONDS)
        shot = game.screenshot();
    game.keyUp("Shift_L");
    keep(shot, "game");

    // The arena is not the menu or the intro.
    const Picture background = builtPicture(ResourceFiles::MENU_BACKGROUND);
    EXPECT_GT(countDifferences(shot, background, 40), 100000);
}

} // namespace
