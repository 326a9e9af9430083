// A LAN game of real copies of the program on one private X server, over
// ENet on the loopback, driven by real keys: a host picked in the menu, a
// joiner that types the host's address, another that joins from the command
// line, a running round everyone sees alike, and machines that leave and
// come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "support/build_tree.h"
#include "support/game_flow.h"
#include "support/game_process.h"
#include "support/lan_game.h"
#include "support/screen_pictures.h"

using namespace GameFlow;
using namespace LanGame;

namespace {

constexpr unsigned HOST_SEED = 11;
constexpr unsigned MENU_JOINER_SEED = 12;
constexpr unsigned LINE_JOINER_SEED = 13;
constexpr unsigned LATE_JOINER_SEED = 14;
constexpr int WANTED_STEPS = 3;
// Seconds in which host and joiners all print where the bulls stand.
constexpr int HERD_SECONDS_COMPARED = 6;
constexpr double HERD_SECONDS = 60.0;

// The address line: centred, its bottom edge 25 pixels above the window's
// bottom, below the blinking waiting line.
constexpr int ADDRESS_LEFT = 312, ADDRESS_TOP = 726, ADDRESS_WIDTH = 400, ADDRESS_HEIGHT = 19;

long brightPixels(const Picture& shot) {
    return countPixels(cropped(shot, ADDRESS_LEFT, ADDRESS_TOP, ADDRESS_WIDTH, ADDRESS_HEIGHT),
                       [](Rgba c) { return c.r > 180 && c.g > 180 && c.b > 180; });
}

struct Flight {
    const char* key;
    int dx, dy;
};
constexpr Flight FLIGHTS[] = {{"Right", 1, 0}, {"Left", -1, 0}, {"Down", 0, 1}, {"Up", 0, -1}};

// The way with the longest free run from the tile.
Flight openestWay(const ArenaLayout& arena, Tile from) {
    Flight best = FLIGHTS[0];
    for (const Flight& flight : FLIGHTS)
        if (arena.freeRun(from, flight.dx, flight.dy) > arena.freeRun(from, best.dx, best.dy))
            best = flight;
    return best;
}

// Every second's herd of the host against the joined machine's from `from`
// on: a bull born or gone in the moment before a second's line can stand on
// one side only for that second, the next agree again.
void expectSameHerd(GameProcess& host, GameProcess& joined, size_t hostFrom, size_t joinedFrom,
                    const char* who) {
    const HerdComparison herds =
        compareHerds(herdsBySecond(host, hostFrom), herdsBySecond(joined, joinedFrom));
    EXPECT_GE(herds.withBulls, HERD_SECONDS_COMPARED) << who << ": " << describe(herds);
    EXPECT_GE(herds.inStep(), herds.compared() - 2) << who << ": " << describe(herds);
    EXPECT_GE(herds.inStepOfLast(3), 2) << who << ": " << describe(herds) << "\nthe host:\n"
                                        << host.transcript() << "\nthe joined machine:\n"
                                        << joined.transcript();
}

class LanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!missingGameFiles(buildFolder()).empty())
            FAIL() << "game files not built yet";
        port = freeLoopbackPort();
    }

    std::unique_ptr<GameProcess> startCopy(unsigned seed, const std::vector<std::string>& more) {
        return std::make_unique<GameProcess>(display, windowedOnPort(port, more),
                                             frameStatsEnvironment(seed));
    }

    // Waits for the seconds to compare: the host's herd lines with bulls in
    // them, and one more line, by which the joined machines have printed
    // theirs of the same seconds.
    void waitForHerdSeconds(GameProcess& host, size_t from) {
        const auto enough = waitForHerdsWithBulls(host, HERD_SECONDS_COMPARED, from, HERD_SECONDS);
        ASSERT_TRUE(enough) << host.transcript();
        ASSERT_TRUE(waitForTracePrefix(host, "herd at second ", *enough + 1)) << host.transcript();
    }

    XServer display;
    uint16_t port = 0;
};

TEST_F(LanTest, AHostAndTwoJoinersPlayOneGameAndJoinersComeAndGo) {
    // The host and the joiner that types load side by side.
    auto host = startCopy(HOST_SEED, {});
    auto typing = startCopy(MENU_JOINER_SEED, {});
    ASSERT_TRUE(reachMenu(*host));
    ASSERT_TRUE(reachMenu(*typing));

    // The lobby on the test's own port, with this machine's address on show.
    const auto arenaNumber = hostFromMenu(*host, 0);
    ASSERT_TRUE(arenaNumber) << host->transcript();
    EXPECT_TRUE(host->waitForLine(
        "ENET: Server host created on '0.0.0.0:" + std::to_string(port) + "'!", LINE_SECONDS))
        << host->transcript();
    const Picture lobby = windowShot(*host, display);

    size_t hostMark = lineMark(*host);
    ASSERT_TRUE(joinFromMenu(*typing, 0, loopbackAddress(port)));
    const auto first = waitForArrival(*host, hostMark);
    ASSERT_TRUE(first) << host->transcript();
    EXPECT_EQ(first->slot, 1);

    auto fromLine = startCopy(LINE_JOINER_SEED, {"--join", loopbackAddress(port)});
    const auto second = waitForArrival(*host, first->line + 1);
    ASSERT_TRUE(second) << host->transcript() << fromLine->transcript();
    EXPECT_EQ(second->slot, 2);
    EXPECT_NE(second->port, first->port);
    ASSERT_TRUE(waitForWelcome(*fromLine, 0));

    // Space starts the game.
    hostMark = lineMark(*host);
    ASSERT_TRUE(pressAndExpect(*host, "space", "host starts the game"));
    // The typing joiner flies slot 1 with its arrows, and the host follows,
    // before the first bull comes in, five seconds into the round.
    const size_t typingMark = lineMark(*typing);
    const std::vector<Tile> spawn = tilesOf(*typing, 1);
    ASSERT_FALSE(spawn.empty()) << typing->transcript();
    const ArenaLayout arena = readArenaLayout(*arenaNumber);
    const Flight way = openestWay(arena, spawn.back());
    const int steps = std::min(WANTED_STEPS, arena.freeRun(spawn.back(), way.dx, way.dy));
    ASSERT_GE(steps, 1) << "no free tile beside the spawn";
    typing->keyDown(way.key);
    const bool flew = waitForSteps(*typing, 1, steps, typingMark);
    typing->keyUp(way.key);
    ASSERT_TRUE(flew) << typing->transcript();
    const auto landed = settledTile(*typing, 1, typingMark);
    ASSERT_TRUE(landed);
    std::vector<Tile> path = tilesOf(*typing, 1, typingMark);
    EXPECT_EQ(landed->x, spawn.back().x + way.dx * static_cast<int>(path.size()));
    EXPECT_EQ(landed->y, spawn.back().y + way.dy * static_cast<int>(path.size()));
    ASSERT_TRUE(waitForHelicopterOn(*host, 1, *landed, hostMark, LINE_SECONDS))
        << "the host never saw helicopter 1 on (" << landed->x << ", " << landed->y << ")\n"
        << host->transcript();
    path.push_back(spawn.back());
    for (const Tile& seen : tilesOf(*host, 1, hostMark))
        EXPECT_NE(std::find(path.begin(), path.end(), seen), path.end())
            << "the host put helicopter 1 on (" << seen.x << ", " << seen.y
            << "), off the joiner's path";

    // The lobby's lines are gone.
    const Picture started = windowShot(*host, display);
    const long lobbyBright = brightPixels(lobby), startedBright = brightPixels(started);
    EXPECT_GT(lobbyBright, 100) << "no address line in the lobby: "
                                << keepScreenshot(lobby, "lan-host-lobby");
    EXPECT_LT(startedBright, lobbyBright / 4)
        << "the address line stayed: " << keepScreenshot(started, "lan-host-started");

    // Everyone sees the same bulls.
    const size_t typingHerdMark = lineMark(*typing), fromLineHerdMark = lineMark(*fromLine);
    waitForHerdSeconds(*host, hostMark);
    expectSameHerd(*host, *typing, hostMark, typingHerdMark, "typing joiner");
    expectSameHerd(*host, *fromLine, hostMark, fromLineHerdMark, "command-line joiner");

    // The joiner in slot 2 ends. Both joiners come from 127.0.0.1: the slot
    // freed must be the one of the machine that went, so the next joiner
    // gets 2: slot 1 is still taken.
    hostMark = lineMark(*host);
    EXPECT_TRUE(stopsCleanly(*fromLine));
    ASSERT_TRUE(waitForDeparture(*host, second->port, hostMark)) << host->transcript();
    auto late = startCopy(LATE_JOINER_SEED, {"--join", loopbackAddress(port)});
    const auto third = waitForArrival(*host, hostMark);
    ASSERT_TRUE(third) << host->transcript() << late->transcript();
    EXPECT_EQ(third->slot, 2);
    ASSERT_TRUE(waitForWelcome(*late, 0));
    // It joined a running round: it is told of the start and of the bulls.
    const size_t lateMark = lineMark(*late);
    hostMark = lineMark(*host);
    waitForHerdSeconds(*host, hostMark);
    expectSameHerd(*host, *late, hostMark, lateMark, "late joiner");

    // The typing joiner leaves with Escape and comes back through the menu,
    // which still has the join option highlighted: slot 1 again.
    hostMark = lineMark(*host);
    ASSERT_TRUE(pressAndExpect(*typing, "Escape", "game left for the menu"));
    ASSERT_TRUE(waitForDeparture(*host, first->port, hostMark)) << host->transcript();
    const size_t backMark = lineMark(*host);
    ASSERT_TRUE(joinFromMenu(*typing, OPTION_JOIN, loopbackAddress(port)));
    const auto back = waitForArrival(*host, backMark);
    ASSERT_TRUE(back) << host->transcript();
    EXPECT_EQ(back->slot, 1);
    const size_t typingBackMark = lineMark(*typing);
    hostMark = lineMark(*host);
    waitForHerdSeconds(*host, hostMark);
    expectSameHerd(*host, *typing, hostMark, typingBackMark, "returning joiner");

    for (GameProcess* game : {host.get(), typing.get(), late.get()}) {
        EXPECT_TRUE(printsOnlyItsOwnLines(*game));
        EXPECT_TRUE(stopsCleanly(*game));
    }
    EXPECT_TRUE(printsOnlyItsOwnLines(*fromLine));
}

} // namespace
