// A person alone with three computer pilots does not wait for them: once the
// person's helicopter is hit, the real program plays the rest of the round
// eight times as fast, in updates no longer than at normal speed, and says so
// on screen. The game's own clock and its count of game time, both from its
// trace, measure it.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/build_tree.h"
#include "support/game_flow.h"
#include "support/game_process.h"
#include "support/screen_pictures.h"

using namespace GameFlow;

namespace {

// Easy pilots decide a round in two to seven minutes of game time; the
// person's helicopter, never flown, is hit within seconds of the first bulls.
constexpr double HIT_SECONDS = 240.0;
constexpr double ROUND_SECONDS = 300.0;

struct SpeedChange {
    double gameSeconds = 0.0;
    long atMs = 0;
};

struct Decision {
    double gameSeconds = 0.0;
    long atMs = 0;
    unsigned normalUpdates = 0, fastUpdates = 0;
    double normalLargestMs = 0.0, fastLargestMs = 0.0;
};

std::optional<SpeedChange> fastForwardAt(const std::string& line) {
    SpeedChange change;
    if (std::sscanf(line.c_str(), "TRACE: fast forward x8 after %lf s of game time at %ld ms",
                    &change.gameSeconds, &change.atMs) != 2)
        return std::nullopt;
    return change;
}

std::optional<Decision> decisionIn(const std::string& line) {
    Decision d;
    double normalSeconds = 0.0, fastSeconds = 0.0;
    if (std::sscanf(line.c_str(),
                    "TRACE: round took %lf s of game time at %ld ms: %lf s in %u updates at x1, "
                    "largest step %lf ms; %lf s in %u updates at x8, largest step %lf ms",
                    &d.gameSeconds, &d.atMs, &normalSeconds, &d.normalUpdates, &d.normalLargestMs,
                    &fastSeconds, &d.fastUpdates, &d.fastLargestMs) != 8)
        return std::nullopt;
    return d;
}

// The status line's dark panel below the badges, with light text on it.
bool showsStatusPanel(const Picture& shot) {
    const Picture edge = cropped(shot, 482, 86, 60, 2);
    const Picture inside = cropped(shot, 312, 84, 400, 29);
    return countPixels(edge, [](Rgba c) { return c.r < 70 && c.g < 70 && c.b < 70; }) == 120 &&
           countPixels(inside, [](Rgba c) { return c.r > 200 && c.g > 200 && c.b > 200; }) > 60;
}

TEST(FastForward, OnceThePersonIsHitThePilotsDecideTheRoundInUnderAFifthOfItsGameTime) {
    ASSERT_TRUE(missingGameFiles(buildFolder()).empty()) << "game files not built";
    XServer display;
    GameProcess game(display, {"--local", "--windowed", "--bots", "3", "--bot-level", "easy"},
                     tracedEnvironment(12));
    ASSERT_TRUE(waitForTracePrefix(game, "local game on arena ", 0, START_SECONDS))
        << game.transcript();
    const auto fast = waitForTracePrefix(game, "fast forward x8 after ", 0, HIT_SECONDS);
    ASSERT_TRUE(fast) << game.transcript();
    const auto from = fastForwardAt(game.getLines()[*fast]);
    ASSERT_TRUE(from) << game.getLines()[*fast];
    EXPECT_TRUE(waitForTrace(game, "message: \u00d78, Space: normal speed", *fast));
    Picture shot;
    EXPECT_TRUE(waitForScreen(game, showsStatusPanel, shot, LINE_SECONDS))
        << "no speed line: " << keepScreenshot(shot, "fast-forward");

    const auto decided = waitForTracePrefix(game, "round took ", *fast, ROUND_SECONDS);
    ASSERT_TRUE(decided) << game.transcript();
    const auto round = decisionIn(game.getLines()[*decided]);
    ASSERT_TRUE(round) << game.getLines()[*decided];
    ASSERT_GT(round->fastUpdates, 0u);
    const double fastGameMs = (round->gameSeconds - from->gameSeconds) * 1000.0;
    const long wallMs = round->atMs - from->atMs;
    EXPECT_LT(wallMs * 5.0, fastGameMs)
        << wallMs << " ms of the game's clock for " << fastGameMs << " ms of game time";
    EXPECT_LE(round->fastLargestMs, round->normalLargestMs) << game.getLines()[*decided];
    EXPECT_LE(round->fastLargestMs, 16.0) << game.getLines()[*decided];
    std::printf("fast forward: %.1f s of game time in %.1f s (x%.1f), largest step %.1f ms "
                "(%.1f ms at normal speed)\n",
                fastGameMs / 1000.0, wallMs / 1000.0, fastGameMs / wallMs, round->fastLargestMs,
                round->normalLargestMs);
    EXPECT_TRUE(waitForTracePrefix(game, "normal speed after ", *decided));
    game.terminate();
    EXPECT_TRUE(game.waitForExit(EXIT_SECONDS));
}

} // namespace
