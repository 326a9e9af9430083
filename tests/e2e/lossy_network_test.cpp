// A LAN game through a poor network: two joiners reach the host through our
// UDP relay on the loopback, which delays every datagram by 80 ms give or
// take 20 and loses one in ten, each way. The game must go on round after
// round, the herds stay in step, and nothing may crash.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "support/build_tree.h"
#include "support/game_flow.h"
#include "support/game_process.h"
#include "support/lan_game.h"
#include "support/relay_process.h"

using namespace GameFlow;
using namespace LanGame;

namespace {

constexpr unsigned HOST_SEED = 21;
constexpr unsigned JOINER_SEEDS[] = {22, 23};
constexpr unsigned RELAY_SEED = 24;
constexpr int ROUNDS = 3;
// Rounds of idle helicopters last some ten seconds; the sanitizer is slower.
constexpr double ROUNDS_SECONDS = 240.0;
// A round takes the three seconds between its decision and the next round,
// and no helicopter dies before the first bull, five seconds in.
constexpr int FEWEST_SECONDS_BETWEEN_DECISIONS = 6;

struct Tallies {
    unsigned long long upCarried = 0, upLost = 0, downCarried = 0, downLost = 0;
};

std::optional<Tallies> relayTallies(GameProcess& relay) {
    const auto line = relay.waitForLineStartingWith("relay carried ", LINE_SECONDS);
    Tallies t;
    if (!line || std::sscanf(line->c_str(),
                             "relay carried %llu up and lost %llu, carried %llu down and lost %llu",
                             &t.upCarried, &t.upLost, &t.downCarried, &t.downLost) != 4)
        return std::nullopt;
    return t;
}

// Herd lines between each "round decided" and the next on the host: too few
// mean a round was decided by a death from the round before.
std::vector<int> secondsBetweenDecisions(GameProcess& host, size_t from) {
    std::vector<int> gaps;
    int seconds = -1;
    const std::vector<std::string>& lines = host.getLines();
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].rfind("TRACE: round decided", 0) == 0) {
            if (seconds >= 0)
                gaps.push_back(seconds);
            seconds = 0;
        } else if (seconds >= 0 && lines[i].rfind("TRACE: herd at second ", 0) == 0) {
            ++seconds;
        }
    }
    return gaps;
}

class LossyNetworkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!missingGameFiles(buildFolder()).empty())
            FAIL() << "game files not built yet";
        hostPort = freeLoopbackPort();
    }

    XServer display;
    uint16_t hostPort = 0;
};

TEST_F(LossyNetworkTest, RoundsGoOnAndHerdsStayInStepThroughDelayAndLoss) {
    GameProcess host(display, windowedOnPort(hostPort, {"--host"}), tracedEnvironment(HOST_SEED));
    GameProcess relay(display, relayProgram(),
                      {"--listen", "0", "--forward", std::to_string(hostPort), "--delay", "80",
                       "--jitter", "20", "--loss", "0.1", "--seed", std::to_string(RELAY_SEED)},
                      {});
    const auto throughRelay = relayPort(relay);
    ASSERT_TRUE(throughRelay) << relay.transcript();
    ASSERT_TRUE(waitForGame(host, "hosted", 0)) << host.transcript();

    std::vector<std::unique_ptr<GameProcess>> joiners;
    size_t hostMark = lineMark(host);
    for (unsigned seed : JOINER_SEEDS) {
        joiners.push_back(std::make_unique<GameProcess>(
            display, windowedOnPort(hostPort, {"--join", loopbackAddress(*throughRelay)}),
            tracedEnvironment(seed)));
        const auto arrival = waitForArrival(host, hostMark);
        ASSERT_TRUE(arrival) << host.transcript() << joiners.back()->transcript();
        EXPECT_EQ(arrival->slot, static_cast<int>(joiners.size()));
        ASSERT_TRUE(waitForWelcome(*joiners.back(), 0));
        hostMark = arrival->line + 1;
    }

    const size_t startMark = lineMark(host);
    ASSERT_TRUE(pressAndExpect(host, "space", "host starts the game"));
    std::vector<size_t> joinerMarks;
    for (auto& joiner : joiners)
        joinerMarks.push_back(lineMark(*joiner));
    int decided = 0;
    const bool played = host.waitForMatch(
                                [&decided](const std::string& line) {
                                    decided += line.rfind("TRACE: round decided", 0) == 0 ? 1 : 0;
                                    return decided > ROUNDS; // and so the last of them over
                                },
                                ROUNDS_SECONDS, startMark)
                            .has_value();
    ASSERT_TRUE(played) << decided << " rounds decided\n" << host.transcript();

    for (int gap : secondsBetweenDecisions(host, startMark))
        EXPECT_GE(gap, FEWEST_SECONDS_BETWEEN_DECISIONS)
            << "a round was decided " << gap << " s after the one before";
    // The joined machines' copies lag the host's by the delay, and a new
    // bull stands at an entry of its own choosing until the host's first
    // word on it arrives: now and then a second differs, never for long.
    for (size_t i = 0; i < joiners.size(); ++i) {
        const HerdComparison herds = compareHerds(herdsBySecond(host, startMark),
                                                  herdsBySecond(*joiners[i], joinerMarks[i]));
        const std::string who = "joiner " + std::to_string(i + 1) + ": " + describe(herds);
        EXPECT_GE(herds.withBulls, 10) << who;
        EXPECT_GE(herds.inStep() * 10, herds.compared() * 8) << who;
        EXPECT_GE(herds.inStepOfLast(5), 4) << who << "\nthe host:\n" << host.transcript();
    }
    // Both joiners were still in the game when the host ended it; a link
    // lost on the way would show here with both sides' words.
    for (size_t i = 0; i < joiners.size(); ++i)
        EXPECT_FALSE(waitForTracePrefix(*joiners[i], "message: The host is not answering", 0,
                                        READ_BACK_SECONDS))
            << "joiner " << i + 1 << " lost the host during the rounds:\n"
            << joiners[i]->transcript() << "\nthe host:\n"
            << host.transcript();

    // The host ends: its goodbye, or else its silence, reaches the joiners
    // through the same poor link; they say so and go back to the menu by
    // themselves, and end cleanly.
    for (auto& joiner : joiners)
        EXPECT_TRUE(joiner->isRunning()) << joiner->transcript();
    std::vector<size_t> endMarks;
    for (auto& joiner : joiners)
        endMarks.push_back(lineMark(*joiner));
    EXPECT_TRUE(printsOnlyItsOwnLines(host));
    EXPECT_TRUE(stopsCleanly(host));
    for (size_t i = 0; i < joiners.size(); ++i) {
        GameProcess& joiner = *joiners[i];
        EXPECT_TRUE(joiner.waitForLine("ENET: Client polled disconnect event.", DEPARTURE_SECONDS))
            << joiner.transcript();
        // The goodbye may be lost on the way: then the host's silence says
        // only that the connection was lost.
        const auto told = joiner.waitForMatch(
            [](const std::string& line) {
                return line == "TRACE: message: The host left the game" ||
                       line == "TRACE: message: Lost the connection to the host";
            },
            LINE_SECONDS, endMarks[i]);
        EXPECT_TRUE(told) << joiner.transcript();
        EXPECT_TRUE(waitForTrace(joiner, "game left for the menu", told.value_or(endMarks[i])))
            << joiner.transcript();
        EXPECT_TRUE(joiner.isRunning()) << joiner.transcript();
        EXPECT_TRUE(printsOnlyItsOwnLines(joiner));
        EXPECT_TRUE(stopsCleanly(joiner));
    }

    // The relay really was in the way, losing datagrams both ways.
    relay.terminate();
    const auto tallies = relayTallies(relay);
    ASSERT_TRUE(tallies) << relay.transcript();
    EXPECT_GT(tallies->upLost, 0u);
    EXPECT_GT(tallies->downLost, 0u);
    EXPECT_TRUE(endsWithCodeZero(relay));
}

} // namespace
