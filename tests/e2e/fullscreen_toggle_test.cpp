// Alt+Enter switches a running game between full screen and a window, and
// the game goes on through both switches.
#include <gtest/gtest.h>

#include "support/game_flow.h"
#include "support/game_process.h"

namespace {

using GameFlow::START_SECONDS;
using GameFlow::waitForTrace;
using GameFlow::waitForTracePrefix;

// SDL shows full screen as a viewable override-redirect window over the screen.
bool hasFullScreenWindow(const std::vector<TopWindow>& windows) {
    for (const TopWindow& w : windows)
        if (w.viewable && w.overrideRedirect && w.width == 1024 && w.height == 768)
            return true;
    return false;
}

TEST(FullScreenToggle, AltEnterSwitchesBothWaysWhileTheGameGoesOn) {
    XServer& display = usePrivateDisplay();
    GameProcess game(display, {"--local"}, GameFlow::tracedEnvironment(6));
    ASSERT_TRUE(waitForTracePrefix(game, "local game on arena ", 0, START_SECONDS))
        << game.transcript();
    ASSERT_TRUE(hasFullScreenWindow(display.topWindows()));

    size_t mark = GameFlow::lineMark(game);
    game.pressKey("alt+Return");
    ASSERT_TRUE(waitForTrace(game, "in a window", mark)) << game.transcript();
    EXPECT_FALSE(hasFullScreenWindow(display.topWindows()));
    // The game still runs: the first bull of the round comes five seconds in.
    EXPECT_TRUE(waitForTracePrefix(game, "bull 0 of kind ", mark)) << game.transcript();

    mark = GameFlow::lineMark(game);
    game.pressKey("alt+Return");
    ASSERT_TRUE(waitForTrace(game, "full screen", mark)) << game.transcript();
    EXPECT_TRUE(hasFullScreenWindow(display.topWindows()));
    for (size_t i = 0; i < game.getLines().size(); ++i)
        EXPECT_EQ(game.getLines()[i].find("game left for the menu"), std::string::npos)
            << "Alt+Enter is not also Return or Escape for the game";

    game.terminate();
    const auto status = game.waitForExit(GameFlow::EXIT_SECONDS);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited && status->code == 0) << describe(*status);
}

} // namespace
