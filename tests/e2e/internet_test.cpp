// Playing across the internet, on a home network of the test's own: a host
// on a LAN behind a router namespace whose nftables masquerade the LAN, and a
// joiner on the router's "WAN" side, which reaches nothing but the router's
// WAN address. The router's port mapping is the test's stand-in for a home
// router (tools/router_stand_in.cpp, UPnP IGD and NAT-PMP as miniupnpd
// answers them, each mapping a real DNAT rule); the game asks it through
// Debian's libminiupnpc and libnatpmp. Needs root.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/trace.h"
#include "support/build_tree.h"
#include "support/game_flow.h"
#include "support/game_process.h"
#include "support/lan_game.h"
#include "support/screen_pictures.h"
#include "support/test_router.h"

using namespace GameFlow;
using namespace LanGame;

namespace {

constexpr unsigned HOST_SEED = 31;
constexpr unsigned JOINER_SEED = 32;
constexpr uint16_t GAME_PORT = 3724;
// The router holds a mapping this long: the game renews it at half of that,
// so a few renewals come within seconds of play.
constexpr int LEASE_SECONDS = 6;
constexpr int RENEWALS_WATCHED = 3;
// The router's WAN network counts as the internet here; every address of the
// test's networks is private.
const char* const WAN_RANGE = "10.77.1.0/24";

const std::string HOST_ADDRESS = TestRouter::lanAddress(0);
const std::string WAN_ADDRESS = TestRouter::routerWanAddress();
const std::string PORT_TEXT = std::to_string(GAME_PORT);
const std::string NETWORK_LINE = "lobby line: On this network: " + HOST_ADDRESS + ":" + PORT_TEXT;
const std::string HINT_LINE = "lobby line: For friends outside this network, forward UDP port " +
                              PORT_TEXT + " to " + HOST_ADDRESS;
const std::string NO_PUBLIC_LINE = "lobby line: Your router has no public address";

std::string internetLine(uint16_t port) {
    return "lobby line: Friends on the internet join " + WAN_ADDRESS + ":" + std::to_string(port);
}

std::string mappedRule(uint16_t port) {
    return "udp dport " + std::to_string(port) + " dnat to " + HOST_ADDRESS + ":" + PORT_TEXT;
}

// "TRACE: internet: answered in N ms": how long the routers took.
std::optional<long> answerMilliseconds(GameProcess& game, size_t from) {
    const auto line = waitForTracePrefix(game, "internet: answered in ", from);
    if (!line)
        return std::nullopt;
    const std::string& text = game.getLines()[*line];
    return std::stol(text.substr(text.find(" in ") + 4));
}

// "TRACE: first frame drawn at N ms in pass P": the game's own clock, from
// its start.
std::optional<long> firstFrameMilliseconds(GameProcess& game) {
    const auto line = waitForTracePrefix(game, "first frame drawn at ");
    long ms = 0;
    unsigned pass = 0;
    if (!line || std::sscanf(game.getLines()[*line].c_str(),
                             "TRACE: first frame drawn at %ld ms in pass %u", &ms, &pass) != 2)
        return std::nullopt;
    return ms;
}

struct Flight {
    const char* key;
    int dx, dy;
};
constexpr Flight FLIGHTS[] = {{"Right", 1, 0}, {"Left", -1, 0}, {"Down", 0, 1}, {"Up", 0, -1}};

class InternetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!missingGameFiles(buildFolder()).empty())
            FAIL() << "game files not built yet";
    }

    // The stand-in router on the router's LAN side, once it serves.
    std::unique_ptr<GameProcess> startRouter(const std::vector<std::string>& more = {}) {
        std::vector<std::string> argv = {CORRIVANE_ROUTER_STAND_IN,
                                         "--lan",
                                         TestRouter::routerLanAddress(),
                                         "--wan",
                                         WAN_ADDRESS,
                                         "--wan-if",
                                         TestRouter::wanInterface(),
                                         "--table",
                                         TestRouter::table()};
        argv.insert(argv.end(), more.begin(), more.end());
        std::vector<std::string> command = network.onRouter(argv);
        const std::string launcher = command.front();
        command.erase(command.begin());
        auto stand = std::make_unique<GameProcess>(display, launcher, command, Environment());
        EXPECT_TRUE(stand->waitForLine("ready", LINE_SECONDS)) << stand->transcript();
        return stand;
    }

    std::unique_ptr<GameProcess> startGame(std::vector<std::string> command, unsigned seed,
                                           const Environment& extra) {
        const std::string launcher = command.front();
        command.erase(command.begin());
        return std::make_unique<GameProcess>(display, launcher, command,
                                             tracedEnvironment(seed, extra));
    }

    // The host on the LAN, asking the router (its WAN counted as public).
    std::unique_ptr<GameProcess> startHost(const Environment& more = {
                                               {"CORRIVANE_PUBLIC_RANGE", WAN_RANGE}}) {
        Environment extra = {{"CORRIVANE_INTERNET", "on"}};
        extra.insert(extra.end(), more.begin(), more.end());
        return startGame(network.onLan(0, {CORRIVANE_BINARY, "--windowed", "--host"}), HOST_SEED,
                         extra);
    }

    // Flies the joined helicopter a step or more the openest way and waits
    // for the host to see it move.
    void flyAndWatch(GameProcess& joined, GameProcess& host, int arenaNumber) {
        const size_t joinedMark = lineMark(joined), hostMark = lineMark(host);
        const std::vector<Tile> seen = tilesOf(joined, 1);
        ASSERT_FALSE(seen.empty()) << joined.transcript();
        const ArenaLayout arena = readArenaLayout(arenaNumber);
        const Flight* way = &FLIGHTS[0];
        for (const Flight& flight : FLIGHTS)
            if (arena.freeRun(seen.back(), flight.dx, flight.dy) >
                arena.freeRun(seen.back(), way->dx, way->dy))
                way = &flight;
        ASSERT_GE(arena.freeRun(seen.back(), way->dx, way->dy), 1) << "no free tile to fly to";
        joined.keyDown(way->key);
        const bool flew = waitForSteps(joined, 1, 1, joinedMark);
        joined.keyUp(way->key);
        ASSERT_TRUE(flew) << joined.transcript();
        const auto landed = settledTile(joined, 1, joinedMark);
        ASSERT_TRUE(landed);
        EXPECT_TRUE(waitForHelicopterOn(host, 1, *landed, hostMark, LINE_SECONDS))
            << "the host never saw the joiner's helicopter move\n"
            << host.transcript();
    }

    // Hosting with a router that maps the port: the address on show, a joiner
    // from the WAN plays, the lease is renewed, and Escape removes the mapping.
    void playAcrossTheRouter(const std::vector<std::string>& routerOptions, const char* method) {
        std::vector<std::string> options = {"--lease-cap", std::to_string(LEASE_SECONDS)};
        options.insert(options.end(), routerOptions.begin(), routerOptions.end());
        auto router = startRouter(options);
        auto host = startHost();
        ASSERT_TRUE(waitForTrace(*host, NETWORK_LINE)) << host->transcript();
        const auto mapped = waitForTrace(*host, std::string("internet: mapped ") + WAN_ADDRESS +
                                                    ":" + PORT_TEXT + " by " + method);
        ASSERT_TRUE(mapped) << host->transcript() << router->transcript();
        ASSERT_TRUE(waitForTrace(*host, internetLine(GAME_PORT))) << host->transcript();
        const auto answered = answerMilliseconds(*host, 0);
        ASSERT_TRUE(answered) << host->transcript();
        EXPECT_LT(*answered, 3000) << "the lobby waited that long for the router's address";
        std::printf("%s: the router answered in %ld ms\n", method, *answered);
        EXPECT_TRUE(router->waitForLine("mapped UDP " + PORT_TEXT + " to " + HOST_ADDRESS + ":" +
                                            PORT_TEXT + " for " + std::to_string(LEASE_SECONDS) +
                                            " s by " + method,
                                        LINE_SECONDS))
            << router->transcript();
        EXPECT_EQ(network.mappedRules(), std::vector<std::string>{mappedRule(GAME_PORT)});

        // The joiner on the WAN dials the router's address, the one shown.
        const auto arenaNumber = waitForGame(*host, "hosted", 0);
        ASSERT_TRUE(arenaNumber) << host->transcript();
        auto joiner = startGame(network.onWan(0, {CORRIVANE_BINARY, "--windowed", "--join",
                                                  WAN_ADDRESS + ":" + PORT_TEXT}),
                                JOINER_SEED, {});
        ASSERT_TRUE(waitForArrival(*host, 0)) << host->transcript() << joiner->transcript();
        ASSERT_TRUE(waitForWelcome(*joiner, 0));
        ASSERT_TRUE(pressAndExpect(*host, "space", "host starts the game"));
        ASSERT_TRUE(waitForTrace(*joiner, "own helicopter 1 marked")) << joiner->transcript();
        flyAndWatch(*joiner, *host, *arenaNumber);

        // The lease is renewed before it runs out, while the round goes on.
        for (int renewal = 0; renewal < RENEWALS_WATCHED; ++renewal)
            ASSERT_TRUE(router->waitForMatch(
                [](const std::string& line) { return line.rfind("renewed UDP ", 0) == 0; },
                LINE_SECONDS, lineMark(*router)))
                << router->transcript();
        EXPECT_EQ(countStartingWith(router->getLines(), 0, "expired "), 0u) << router->transcript();
        flyAndWatch(*joiner, *host, *arenaNumber);

        // Escape on the host: the mapping goes at once.
        const size_t routerMark = lineMark(*router);
        ASSERT_TRUE(pressAndExpect(*host, "Escape", "game left for the menu"));
        const double left = monotonicSeconds();
        ASSERT_TRUE(
            router->waitForMatch([](const std::string& line) { return line == "mappings: 0"; },
                                 LINE_SECONDS, routerMark))
            << router->transcript() << host->transcript();
        const double removalSeconds = monotonicSeconds() - left;
        EXPECT_LT(removalSeconds, 2.0) << "the mapping outlived Escape by that long";
        std::printf("%s: the mapping was gone %.3f s after Escape\n", method, removalSeconds);
        EXPECT_TRUE(network.mappedRules().empty());
        for (GameProcess* game : {host.get(), joiner.get()}) {
            EXPECT_TRUE(printsOnlyItsOwnLines(*game));
            EXPECT_TRUE(stopsCleanly(*game));
        }
    }

    XServer display;
    TestRouter network{2, 1};
};

TEST_F(InternetTest, AWanJoinerPlaysThroughTheUpnpMapping) {
    playAcrossTheRouter({}, "UPnP");
}

TEST_F(InternetTest, AWanJoinerPlaysThroughTheNatPmpMapping) {
    playAcrossTheRouter({"--no-upnp"}, "NAT-PMP");
}

// No router answers: the lobby tells the host what to forward, drew its
// first frame and its lines while the search went on, and a LAN joiner
// plays as ever. How soon a first frame comes depends on how busy the
// machine is, so a host that does not search, started beside this one and
// so as busy, is the measure: a first frame that waited for the search would
// come the search's seconds after that one's.
TEST_F(InternetTest, WithoutARouterTheLobbySaysWhatToForward) {
    auto host = startHost();
    auto unsearching =
        startGame(network.onLan(1, {CORRIVANE_BINARY, "--windowed", "--host", "--no-internet"}),
                  HOST_SEED, {});
    const auto networkLine = waitForTrace(*host, NETWORK_LINE);
    const auto nobody = waitForTrace(*host, "internet: no router answered");
    ASSERT_TRUE(networkLine && nobody) << host->transcript();
    EXPECT_LT(*networkLine, *nobody) << "the lobby waited for the search";
    ASSERT_TRUE(waitForTrace(*host, HINT_LINE, *nobody)) << host->transcript();
    const auto answered = answerMilliseconds(*host, 0);
    ASSERT_TRUE(answered) << host->transcript();
    EXPECT_LT(*answered, 5000) << "the hint came that late";
    const auto searchingFrame = firstFrameMilliseconds(*host);
    const auto plainFrame = firstFrameMilliseconds(*unsearching);
    ASSERT_TRUE(searchingFrame && plainFrame) << host->transcript() << unsearching->transcript();
    EXPECT_LT(*searchingFrame, *plainFrame + *answered / 2)
        << "the first frame waited for the search";
    std::printf("no router: the search gave up after %ld ms; the first frame came at %ld ms, "
                "%ld ms without a search\n",
                *answered, *searchingFrame, *plainFrame);
    EXPECT_FALSE(waitForTracePrefix(*unsearching, "internet: ", 0, READ_BACK_SECONDS))
        << unsearching->transcript();
    EXPECT_TRUE(stopsCleanly(*unsearching));

    auto joiner = startGame(network.onLan(1, {CORRIVANE_BINARY, "--windowed", "--join",
                                              HOST_ADDRESS + ":" + PORT_TEXT}),
                            JOINER_SEED, {});
    ASSERT_TRUE(waitForArrival(*host, 0)) << host->transcript() << joiner->transcript();
    ASSERT_TRUE(waitForWelcome(*joiner, 0));
    ASSERT_TRUE(pressAndExpect(*host, "space", "host starts the game"));
    const auto arenaNumber = waitForGame(*host, "hosted", 0);
    ASSERT_TRUE(arenaNumber);
    ASSERT_TRUE(waitForTrace(*joiner, "own helicopter 1 marked")) << joiner->transcript();
    flyAndWatch(*joiner, *host, *arenaNumber);
    for (GameProcess* game : {host.get(), joiner.get()}) {
        EXPECT_TRUE(printsOnlyItsOwnLines(*game));
        EXPECT_TRUE(stopsCleanly(*game));
    }
}

// Routers that answer badly: each answer is traced, the lobby says what it
// can, and the game plays on (and ends cleanly, removing what it mapped).
struct BadRouter {
    const char* name;
    std::vector<std::string> options;
    bool wanCountsAsPublic;
    std::string lobbyLine;
    const char* traced; // a line the game traces about the answer
};

TEST_F(InternetTest, BadRouterAnswersLeaveTheGamePlaying) {
    const BadRouter routers[] = {
        {"garbage", {"--answer", "garbage"}, true, HINT_LINE, "internet: no router answered"},
        {"zero address",
         {"--answer", "zero-address"},
         true,
         HINT_LINE,
         "internet: NAT-PMP: the external address is 0.0.0.0"},
        {"truncated replies",
         {"--answer", "truncated"},
         true,
         HINT_LINE,
         "internet: NAT-PMP: an answer of 4 bytes, cut short"},
        {"lease of zero",
         {"--answer", "zero-lease", "--no-upnp"},
         true,
         HINT_LINE,
         "internet: NAT-PMP: the router gave a lease of 0 seconds"},
        {"port held by another machine",
         {"--answer", "held", "--no-natpmp"},
         true,
         HINT_LINE,
         "internet: UPnP: UDP port 3724 is held by another machine"},
        // NAT-PMP maps another port when the asked one is taken: that one is shown.
        {"port held, another given",
         {"--answer", "held"},
         true,
         internetLine(GAME_PORT + 1),
         "internet: mapped 10.77.1.1:3725 by NAT-PMP"},
        // A lease as long as the protocol allows is a lease; the game renews
        // it every half hour all the same.
        {"huge leases",
         {"--answer", "huge-lease"},
         true,
         internetLine(GAME_PORT),
         "internet: mapped 10.77.1.1:3724 by UPnP"},
        // A router that takes the description's connection and never answers.
        {"mute",
         {"--answer", "mute", "--no-natpmp"},
         true,
         HINT_LINE,
         "internet: no router answered"},
        // A router behind another router: its external address is private.
        {"private external address",
         {},
         false,
         NO_PUBLIC_LINE,
         "internet: UPnP: the external address 10.77.1.1 is not public"},
    };
    for (const BadRouter& bad : routers) {
        SCOPED_TRACE(bad.name);
        auto router = startRouter(bad.options);
        auto host = bad.wanCountsAsPublic ? startHost() : startHost({});
        EXPECT_TRUE(waitForTrace(*host, bad.traced)) << host->transcript();
        EXPECT_TRUE(waitForTrace(*host, bad.lobbyLine)) << host->transcript();
        EXPECT_TRUE(waitForTracePrefix(*host, "first frame drawn at ")) << host->transcript();
        // Each way of asking is given up at its time, whatever its library waits on.
        const auto answered = answerMilliseconds(*host, 0);
        EXPECT_TRUE(answered) << host->transcript();
        if (answered) {
            EXPECT_LT(*answered, 5000) << "the lobby's line came that late";
            std::printf("%s: the routers answered in %ld ms\n", bad.name, *answered);
        }
        EXPECT_TRUE(printsOnlyItsOwnLines(*host));
        EXPECT_TRUE(stopsCleanly(*host));
        // Whatever was mapped went with the game (SIGTERM made a quit).
        EXPECT_TRUE(network.mappedRules().empty()) << router->transcript();
    }
}

// Debian 12's miniupnpd 2.3.1 on the router, as a player's router might run
// it: it serves, but will not take the private WAN address as its external
// one (nor may one be declared), so it maps nothing. The game is told no
// address, says what to forward, and plays on.
TEST_F(InternetTest, DebiansMiniupnpdWithAPrivateWanAddressMapsNothing) {
    const TempFolder folder;
    const std::string config = folder.file("miniupnpd.conf");
    std::ofstream(config) << "ext_ifname=" << TestRouter::wanInterface()
                          << "\nlistening_ip=lan0\nenable_natpmp=yes\nenable_upnp=yes\n"
                             "uuid=c0441a5e-0000-4000-8000-000000000002\n"
                             "allow 1024-65535 10.77.0.0/24 1024-65535\n"
                             "deny 0-65535 0.0.0.0/0 0-65535\n";
    std::vector<std::string> command =
        network.onRouter({"sh", "-c", "exec miniupnpd -d -f \"$0\" -P \"$1\" 2>&1", config,
                          folder.file("miniupnpd.pid")});
    const std::string launcher = command.front();
    command.erase(command.begin());
    GameProcess daemon(display, launcher, command, Environment());
    ASSERT_TRUE(daemon.waitForMatch(
        [](const std::string& line) {
            return line.find("Listening for NAT-PMP/PCP traffic on port 5351") != std::string::npos;
        },
        LINE_SECONDS))
        << daemon.transcript();
    auto host = startHost();
    EXPECT_TRUE(waitForTrace(*host, "internet: no router answered")) << host->transcript();
    EXPECT_TRUE(waitForTrace(*host, HINT_LINE)) << host->transcript();
    EXPECT_TRUE(printsOnlyItsOwnLines(*host));
    EXPECT_TRUE(stopsCleanly(*host));
    EXPECT_NE(daemon.transcript().find("private/reserved address 10.77.1.1 is not suitable"),
              std::string::npos)
        << daemon.transcript();
}

} // namespace
