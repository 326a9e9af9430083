// Several copies of the game on one X server, as the network tests run them:
// each gets its own window, and keys sent to one reach only that one.
#include <gtest/gtest.h>

#include "support/build_tree.h"
#include "support/game_process.h"

namespace {

constexpr double START_SECONDS = 60.0;

// Escape moves the intro on picture by picture and, once the menu takes
// keys, quits: pressed until the game ends.
std::optional<ExitStatus> escapeUntilItEnds(GameProcess& game, double seconds) {
    const double deadline = monotonicSeconds() + seconds;
    while (monotonicSeconds() < deadline) {
        game.pressKey("Escape");
        if (const auto status = game.waitForExit(0.3))
            return status;
    }
    return std::nullopt;
}

TEST(SharedDisplayTest, KeysReachOnlyTheWindowTheyAreSentTo) {
    if (!missingGameFiles(buildFolder()).empty())
        FAIL() << "game files not built yet";
    XServer display;
    GameProcess first(display, {"--windowed"});
    const std::string firstWindow = first.waitForWindow(START_SECONDS);
    GameProcess second(display, {"--windowed"});
    const std::string secondWindow = second.waitForWindow(START_SECONDS);
    EXPECT_NE(firstWindow, secondWindow);

    const auto firstStatus = escapeUntilItEnds(first, 30.0);
    ASSERT_TRUE(firstStatus.has_value()) << first.transcript();
    EXPECT_TRUE(firstStatus->exited && firstStatus->code == 0) << describe(*firstStatus);
    EXPECT_TRUE(second.isRunning()) << second.transcript();

    // Straight to the window, past focus and grabs.
    second.setKeyDelivery(KeyDelivery::SEND_TO_WINDOW);
    const auto secondStatus = escapeUntilItEnds(second, 30.0);
    ASSERT_TRUE(secondStatus.has_value()) << second.transcript();
    EXPECT_TRUE(secondStatus->exited && secondStatus->code == 0) << describe(*secondStatus);
}

} // namespace
