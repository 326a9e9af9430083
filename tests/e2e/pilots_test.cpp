// Computer pilots in the real program: a local game that plays itself, the
// F keys handing helicopters to the computer and back, and a hosted game
// whose pilots fly for a joined machine like any helicopter, one of them
// giving its slot up when a machine joins the full game.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "support/free_port.h"
#include "support/game_flow.h"
#include "support/game_process.h"
#include "support/lan_game.h"

namespace {

using GameFlow::LINE_SECONDS;
using GameFlow::START_SECONDS;
using GameFlow::tracedEnvironment;
using GameFlow::waitForTrace;
using GameFlow::waitForTracePrefix;

// Four pilots fall only now and then: a round of easy ones on arena 2 lasts
// minutes of game time (2 to 7 in headless rounds). The game's clock runs
// eight times as fast for it (libfaketime; the program is the same), and the
// test counts the game's own seconds, one herd line each.
constexpr int PILOTS_ROUND_GAME_SECONDS = 900;
constexpr const char* FAST_CLOCK = "+0 x8";
// CORRIVANE_SEED 26 draws arena 2, where easy pilots' rounds end soonest.
constexpr unsigned FAST_ARENA_SEED = 26;
// Helicopters that never move fall within seconds of the first bulls.
constexpr double STILL_ROUND_SECONDS = 240.0;

void stop(GameProcess& game) {
    game.terminate();
    const auto status = game.waitForExit(GameFlow::EXIT_SECONDS);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited && status->code == 0) << describe(*status);
}

// The game's clock sped up; under the sanitizers the preloaded clock comes
// before their runtime, which they allow when told.
Environment fastClockEnvironment(unsigned seed) {
    return tracedEnvironment(seed, {{"LD_PRELOAD", CORRIVANE_FAKETIME_LIBRARY},
                                    {"FAKETIME", FAST_CLOCK},
                                    {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
}

// The line that decides the round, counting the game's seconds until it
// comes; none when the game plays longer than the budget or stops talking.
std::optional<size_t> waitForDecisionInGameTime(GameProcess& game, size_t from, int gameSeconds) {
    const std::string decided = "TRACE: round decided, winner ";
    const std::string second = "TRACE: herd at second ";
    auto either = [&](const std::string& line) {
        return line.compare(0, decided.size(), decided) == 0 ||
               line.compare(0, second.size(), second) == 0;
    };
    for (int counted = 0; counted <= gameSeconds; ++counted) {
        const auto line = game.waitForMatch(either, LINE_SECONDS, from);
        if (!line)
            return std::nullopt;
        if (game.getLines()[*line].compare(0, decided.size(), decided) == 0)
            return line;
        from = *line + 1;
    }
    return std::nullopt;
}

TEST(Pilots, ALocalGameOfFourPilotsDecidesItsRoundsWithoutAKey) {
    ASSERT_TRUE(std::ifstream(CORRIVANE_FAKETIME_LIBRARY).good())
        << "no libfaketime at " << CORRIVANE_FAKETIME_LIBRARY << " (sh tools/setup.sh test)";
    XServer& display = usePrivateDisplay();
    GameProcess game(display, {"--local", "--windowed", "--bots", "4", "--bot-level", "easy"},
                     fastClockEnvironment(FAST_ARENA_SEED));
    ASSERT_TRUE(waitForTrace(game, "local game on arena 2", 0, START_SECONDS)) << game.transcript();
    for (int slot = 0; slot < 4; ++slot)
        ASSERT_TRUE(
            waitForTrace(game, "pilot flies helicopter " + std::to_string(slot) + " (easy)"))
            << game.transcript();
    // Every helicopter leaves its spawn by itself.
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_TRUE(LanGame::waitForSteps(game, slot, 3, 0)) << slot << game.transcript();
    const auto decided = waitForDecisionInGameTime(game, 0, PILOTS_ROUND_GAME_SECONDS);
    ASSERT_TRUE(decided) << game.transcript();
    EXPECT_TRUE(waitForTracePrefix(game, "point to helicopter ", *decided, LINE_SECONDS) ||
                game.getLines()[*decided].find("winner -1") != std::string::npos)
        << game.transcript();
    stop(game);
}

TEST(Pilots, FKeysHandHelicoptersToTheComputerAndBack) {
    XServer& display = usePrivateDisplay();
    GameProcess game(display, {"--local", "--windowed", "--bots", "4"}, tracedEnvironment(22));
    ASSERT_TRUE(waitForTracePrefix(game, "local game on arena ", 0, START_SECONDS))
        << game.transcript();
    ASSERT_TRUE(waitForTrace(game, "pilot flies helicopter 3 (normal)")) << game.transcript();
    game.waitForWindow(START_SECONDS);
    // Helicopter 2 to the keyboard and back again.
    ASSERT_TRUE(GameFlow::pressAndExpect(game, "F2", "keyboard flies helicopter 1"));
    ASSERT_TRUE(GameFlow::pressAndExpect(game, "F2", "pilot flies helicopter 1 (normal)"));
    // Three helicopters to the keyboard, whose keys no one touches: they
    // stand still, and the round is decided as they fall.
    const size_t mark = GameFlow::lineMark(game);
    for (const char* key : {"F1", "F3", "F4"})
        game.pressKey(key);
    for (int slot : {0, 2, 3})
        ASSERT_TRUE(waitForTrace(game, "keyboard flies helicopter " + std::to_string(slot), mark))
            << game.transcript();
    const auto decided =
        waitForTracePrefix(game, "round decided, winner ", mark, STILL_ROUND_SECONDS);
    ASSERT_TRUE(decided) << game.transcript();
    int stillHit = 0;
    for (int slot : {0, 2, 3})
        for (size_t line = mark; line <= *decided; ++line)
            if (game.getLines()[line] == "TRACE: helicopter " + std::to_string(slot) + " is hit")
                ++stillHit;
    EXPECT_GE(stillHit, 2) << game.transcript();
    stop(game);
}

TEST(Pilots, AHostsPilotsFlyForAJoinerWhoTakesAPilotsSlotWhenFull) {
    XServer& display = usePrivateDisplay();
    const uint16_t port = freeLoopbackPort();
    const std::string portText = std::to_string(port);
    GameProcess host(display, {"--host", "--port", portText, "--windowed", "--bots", "2"},
                     tracedEnvironment(23));
    ASSERT_TRUE(waitForTracePrefix(host, "hosted game on arena ", 0, START_SECONDS))
        << host.transcript();
    ASSERT_TRUE(waitForTrace(host, "pilot flies helicopter 2 (normal)")) << host.transcript();
    ASSERT_TRUE(waitForTrace(host, "pilot flies helicopter 3 (normal)")) << host.transcript();
    host.waitForWindow(START_SECONDS);
    // F2 in the lobby gives the free slot 1 to a pilot too: the game is full.
    ASSERT_TRUE(GameFlow::pressAndExpect(host, "F2", "pilot flies helicopter 1 (normal)"));

    GameProcess joiner(display, LanGame::windowedOnPort(port, {"--join", "127.0.0.1:" + portText}),
                       tracedEnvironment(24));
    ASSERT_TRUE(joiner.waitForLine("ROUTING: Welcome packet recieved.", START_SECONDS))
        << joiner.transcript() << host.transcript();
    EXPECT_TRUE(host.waitForLine("ENET: Welcoming client as player '1'", LINE_SECONDS))
        << host.transcript();
    EXPECT_TRUE(waitForTrace(host, "pilot gives slot 1 to a joining machine")) << host.transcript();

    // The pilots' helicopters are ordinary helicopters to the joiner: they
    // fly there, in the lobby and once the host starts the game.
    const size_t joined = GameFlow::lineMark(joiner);
    for (int slot : {2, 3})
        EXPECT_TRUE(LanGame::waitForSteps(joiner, slot, 2, joined)) << slot << joiner.transcript();
    ASSERT_TRUE(GameFlow::pressAndExpect(host, "space", "host starts the game"));
    const size_t started = GameFlow::lineMark(joiner);
    for (int slot : {2, 3})
        EXPECT_TRUE(LanGame::waitForSteps(joiner, slot, 3, started)) << slot << joiner.transcript();
    EXPECT_TRUE(LanGame::printsOnlyItsOwnLines(joiner));
    EXPECT_TRUE(LanGame::printsOnlyItsOwnLines(host));
    stop(joiner);
    stop(host);
}

} // namespace
