// What the real program tells its players, each message waited for in its
// trace: a join to a port nobody hosts or to a name that is no address, a
// host killed outright, a joiner that leaves by Escape, a fifth machine, the
// round's banner, the pause, and the address field. Copies of the game share
// one private X server and meet on 127.0.0.1 on a port of the test's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "net/network_link.h"
#include "support/build_tree.h"
#include "support/game_flow.h"
#include "support/game_process.h"
#include "support/lan_game.h"
#include "support/picture_file.h"
#include "support/screen_pictures.h"
#include "support/subprocess.h"

using namespace GameFlow;
using namespace LanGame;

namespace {

constexpr double SCREEN_SECONDS = 20.0;
// The status line's panel below the badges, and the banner's in the middle.
constexpr int STATUS_TOP = 84, STATUS_HEIGHT = 29;
constexpr int BANNER_TOP = 370, BANNER_HEIGHT = 28;
// The address field's text starts at (422, 394); the dark field ends at 716.
constexpr int FIELD_TEXT_LEFT = 422, FIELD_TEXT_TOP = 394, FIELD_RIGHT = 716;
constexpr int FIELD_TEXT_HEIGHT = 19;

std::optional<size_t> waitForMessage(GameProcess& game, const std::string& text, size_t from = 0,
                                     double seconds = LINE_SECONDS) {
    return waitForTrace(game, "message: " + text, from, seconds);
}

// The number in a trace line such as "... after 3506 ms", read by its format.
std::optional<long long> numberIn(GameProcess& game, size_t line, const char* format) {
    long long value = -1;
    if (std::sscanf(game.getLines()[line].c_str(), format, &value) != 1)
        return std::nullopt;
    return value;
}

// The panel darkens whatever lies under it to a fifth.
bool isDark(Rgba c) {
    return c.r < 70 && c.g < 70 && c.b < 70;
}
bool isWhite(Rgba c) {
    return c.r > 200 && c.g > 200 && c.b > 200;
}

// Light text on a dark panel centred in the band: dark pixels along the
// panel's top, above the text, and text inside.
bool showsPanelWithText(const Picture& shot, int top, int height) {
    const Picture edge = cropped(shot, 482, top + 2, 60, 2);
    const Picture inside = cropped(shot, 312, top, 400, height);
    return countPixels(edge, isDark) == 120 && countPixels(inside, isWhite) > 60;
}

// Screenshots until the check holds, as long as this file's pictures may take.
bool waitForScreen(GameProcess& game, const std::function<bool(const Picture&)>& holds,
                   Picture& last, double seconds = SCREEN_SECONDS) {
    return GameFlow::waitForScreen(game, holds, last, seconds);
}

class NoticesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(missingGameFiles(buildFolder()).empty()) << "game files not built";
        port = freeLoopbackPort();
    }

    std::unique_ptr<GameProcess> startCopy(unsigned seed, const std::vector<std::string>& more) {
        return std::make_unique<GameProcess>(display, windowedOnPort(port, more),
                                             tracedEnvironment(seed));
    }
    std::unique_ptr<GameProcess> startHost(unsigned seed = 21) {
        auto host = startCopy(seed, {"--host"});
        EXPECT_TRUE(waitForGame(*host, "hosted", 0)) << host->transcript();
        return host;
    }
    std::unique_ptr<GameProcess> startJoiner(unsigned seed) {
        return startCopy(seed, {"--join", loopbackAddress(port)});
    }

    XServer display;
    uint16_t port = 0;
};

TEST_F(NoticesTest, AJoinToAPortNobodyHostsSaysSoWithinFiveSeconds) {
    auto joiner = startJoiner(31);
    const std::string address = loopbackAddress(port);
    const auto connecting =
        waitForMessage(*joiner, "Connecting to " + address + "\u2026", 0, START_SECONDS);
    ASSERT_TRUE(connecting) << joiner->transcript();
    Picture shot;
    EXPECT_TRUE(waitForScreen(
        *joiner, [](const Picture& s) { return showsPanelWithText(s, STATUS_TOP, STATUS_HEIGHT); },
        shot))
        << "no status panel: " << keepScreenshot(shot, "message-connecting");

    const auto failed = waitForMessage(*joiner, "No game answered at " + address, *connecting);
    ASSERT_TRUE(failed) << joiner->transcript();
    const auto given = waitForTracePrefix(*joiner, "no answer from the host after ", *connecting);
    ASSERT_TRUE(given);
    const auto waited = numberIn(*joiner, *given, "TRACE: no answer from the host after %lld ms");
    ASSERT_TRUE(waited);
    EXPECT_LE(*waited, 5000) << "by the game's own clock";
    keepScreenshot(joiner->screenshot(), "message-no-game-answered");

    // Back by itself in the address window, the address kept for mending.
    const auto back = waitForTrace(
        *joiner, "back to the address window: No game answered at " + address, *failed);
    ASSERT_TRUE(back) << joiner->transcript();
    EXPECT_TRUE(waitForTrace(*joiner, "address text '" + address + "'", *failed));
    ASSERT_TRUE(waitForTracePrefix(*joiner, "menu takes keys, option 2", *back));
    EXPECT_TRUE(pressAndExpect(*joiner, "Escape", "address window closed"));
    EXPECT_TRUE(stopsCleanly(*joiner));
}

TEST_F(NoticesTest, AHostNameThatIsNoAddressIsNamedAtOnceWithItsUnprintableBytesEscaped) {
    // Empty labels make the name fail before any query leaves the machine.
    auto joiner = startCopy(32, {"--join", "bad\x01..name:4000"});
    const auto message =
        waitForMessage(*joiner, "bad\\x01..name is not a known address", 0, START_SECONDS);
    ASSERT_TRUE(message) << joiner->transcript();
    // No game starts: the address window comes back with the address in it.
    const auto back = waitForTrace(
        *joiner, "back to the address window: bad\\x01..name is not a known address", *message);
    ASSERT_TRUE(back) << joiner->transcript();
    EXPECT_TRUE(waitForTrace(*joiner, "address text 'bad\x01..name:4000'", *message));
    EXPECT_FALSE(waitForTracePrefix(*joiner, "joined game on arena ", 0, 0.0));
    EXPECT_FALSE(waitForTracePrefix(*joiner, "message: Connecting", 0, 0.0));
    Picture shot;
    EXPECT_TRUE(waitForScreen(
        *joiner, [](const Picture& s) { return showsPanelWithText(s, STATUS_TOP, STATUS_HEIGHT); },
        shot))
        << "no status panel: " << keepScreenshot(shot, "message-not-an-address");
    ASSERT_TRUE(waitForTracePrefix(*joiner, "menu takes keys, option 2", *back));
    EXPECT_TRUE(pressAndExpect(*joiner, "Escape", "address window closed"));
    EXPECT_TRUE(stopsCleanly(*joiner));
}

// A second host on the same port cannot open it: it says why on screen and on
// standard error and goes back to the menu instead of playing alone.
TEST_F(NoticesTest, HostingOnAPortInUseSaysSoAndGoesBackToTheMenu) {
    auto first = startHost();
    auto second = startCopy(37, {"--host"});
    const std::string why = "Cannot host on port " + std::to_string(port) + ": it is in use";
    const auto told = waitForMessage(*second, why, 0, START_SECONDS);
    ASSERT_TRUE(told) << second->transcript();
    EXPECT_TRUE(waitForTrace(*second, "back to the menu: " + why, *told));
    EXPECT_TRUE(waitForTracePrefix(*second, "menu takes keys", *told)) << second->transcript();
    EXPECT_FALSE(waitForTracePrefix(*second, "hosted game on arena ", 0, 0.0));
    EXPECT_FALSE(waitForTracePrefix(*second, "local game on arena ", 0, 0.0));
    EXPECT_NE(second->getErrorOutput().find(why + "\n"), std::string::npos) << second->transcript();
    Picture shot;
    EXPECT_TRUE(waitForScreen(
        *second, [](const Picture& s) { return showsPanelWithText(s, STATUS_TOP, STATUS_HEIGHT); },
        shot))
        << "no status panel: " << keepScreenshot(shot, "message-cannot-host");
    EXPECT_TRUE(stopsCleanly(*second));
    EXPECT_TRUE(stopsCleanly(*first));
}

TEST_F(NoticesTest, AJoinerSaysGoodbyeByEscapeAndAHostKilledIsToldAsALostConnection) {
    auto host = startHost();
    ASSERT_NE(port, DEFAULT_GAME_PORT) << "the address line would show no port";
    const auto ipLine = waitForTracePrefix(*host, "lobby line: Your IP: ", 0);
    ASSERT_TRUE(ipLine);
    const std::string ip = host->getLines()[*ipLine];
    EXPECT_EQ(ip.substr(ip.rfind(':')), ":" + std::to_string(port)) << ip;

    auto joiner = startJoiner(33);
    ASSERT_TRUE(waitForWelcome(*joiner, 0));
    EXPECT_TRUE(waitForTrace(
        *joiner, "lobby line: You fly the blue helicopter. Waiting for the host to start."));
    EXPECT_TRUE(waitForTrace(*joiner, "own helicopter 1 marked"));
    EXPECT_TRUE(waitForMessage(*host, "Blue joined")) << host->transcript();
    EXPECT_FALSE(waitForMessage(*joiner, "Red joined", 0, 0.0))
        << "the joiner is told nothing of the helicopters already there";

    // Escape: the host frees the slot on the joiner's word, within half a second.
    size_t hostMark = lineMark(*host);
    const size_t joinerMark = lineMark(*joiner);
    joiner->pressKey("Escape");
    const auto said = waitForTracePrefix(*joiner, "goodbye said at ", joinerMark);
    ASSERT_TRUE(said) << joiner->transcript();
    const auto freed =
        waitForTracePrefix(*host, "the machine of slot 1 said goodbye at ", hostMark);
    ASSERT_TRUE(freed) << host->transcript();
    const auto saidAt = numberIn(*joiner, *said, "TRACE: goodbye said at %lld ms");
    const auto freedAt =
        numberIn(*host, *freed, "TRACE: the machine of slot 1 said goodbye at %lld ms");
    ASSERT_TRUE(saidAt && freedAt);
    EXPECT_LE(*freedAt - *saidAt, 500) << "on the machine's steady clock";
    EXPECT_TRUE(waitForMessage(*host, "Blue left", hostMark)) << host->transcript();

    // Back again through the menu (which it first left from the command
    // line, with the local game highlighted), then the host is killed outright.
    ASSERT_TRUE(waitForTracePrefix(*joiner, "menu takes keys", joinerMark));
    hostMark = lineMark(*host);
    ASSERT_TRUE(joinFromMenu(*joiner, 0, loopbackAddress(port)));
    EXPECT_TRUE(waitForMessage(*host, "Blue joined", hostMark)) << host->transcript();
    const size_t beforeKill = lineMark(*joiner);
    host->kill();
    // A host that goes without a word may only be stalled: the joiner says so
    // after 2.5 s, and gives it up after 10 s, as lost, not as left, and
    // tries again until Escape stops it.
    EXPECT_TRUE(waitForMessage(*joiner, "The host is not answering", beforeKill))
        << joiner->transcript();
    const auto left = waitForMessage(*joiner, "Lost the connection to the host, trying again\u2026",
                                     beforeKill, DEPARTURE_SECONDS);
    ASSERT_TRUE(left) << joiner->transcript();
    EXPECT_FALSE(waitForMessage(*joiner, "The host left the game", beforeKill, 0.0));
    const auto silent =
        waitForTracePrefix(*joiner, "the host went silent, nothing heard for ", beforeKill);
    ASSERT_TRUE(silent);
    const auto heard =
        numberIn(*joiner, *silent, "TRACE: the host went silent, nothing heard for %lld ms");
    ASSERT_TRUE(heard);
    EXPECT_GE(*heard, 10000) << "by the game's own clock";
    EXPECT_LE(*heard, 11000) << "by the game's own clock";
    EXPECT_TRUE(waitForTracePrefix(*joiner, "dialling the host again at ", *left));
    EXPECT_TRUE(pressAndExpect(*joiner, "Escape", "game left for the menu"));
    EXPECT_TRUE(printsOnlyItsOwnLines(*joiner));
    EXPECT_TRUE(stopsCleanly(*joiner));
}

TEST_F(NoticesTest, AFifthMachineIsToldTheGameIsFull) {
    auto host = startHost();
    std::vector<std::unique_ptr<GameProcess>> joiners;
    const char* const names[] = {"Blue", "Green", "Yellow"};
    for (int i = 0; i < 3; ++i) {
        const size_t hostMark = lineMark(*host);
        joiners.push_back(startJoiner(34 + i));
        ASSERT_TRUE(waitForWelcome(*joiners.back(), 0));
        EXPECT_TRUE(waitForMessage(*host, std::string(names[i]) + " joined", hostMark))
            << host->transcript();
    }
    // The first joiner heard of the two after it, and of no one before it.
    EXPECT_TRUE(waitForMessage(*joiners[0], "Green joined"));
    EXPECT_TRUE(waitForMessage(*joiners[0], "Yellow joined"));
    EXPECT_FALSE(waitForMessage(*joiners[0], "Red joined", 0, 0.0));

    auto fifth = startJoiner(38);
    const auto full =
        waitForMessage(*fifth, "The game is full: you are watching", 0, START_SECONDS);
    ASSERT_TRUE(full) << fifth->transcript();
    EXPECT_FALSE(waitForTracePrefix(*fifth, "lobby line: ", 0, 0.0)) << "it flies nothing";
    for (auto& joiner : joiners)
        EXPECT_TRUE(stopsCleanly(*joiner));
    EXPECT_TRUE(stopsCleanly(*fifth));
    EXPECT_TRUE(stopsCleanly(*host));
}

TEST_F(NoticesTest, TheRoundsWinnerShowsOnABannerAndItsPointOnTheBadgeAtOnce) {
    // A host alone: every round is decided in its first update.
    auto host = startHost();
    host->waitForWindow(START_SECONDS);
    const size_t mark = lineMark(*host);
    ASSERT_TRUE(pressAndExpect(*host, "space", "host starts the game"));
    const auto banner = waitForMessage(*host, "Red wins the round", mark);
    ASSERT_TRUE(banner) << host->transcript();
    EXPECT_TRUE(waitForTrace(*host, "badge of helicopter 0 shows 1", mark));
    const auto point = waitForTrace(*host, "point to helicopter 0, now 1", mark);
    ASSERT_TRUE(point);
    EXPECT_LT(*banner, *point) << "the banner comes with the decision, the point after the delay";
    Picture shot;
    EXPECT_TRUE(waitForScreen(
        *host, [](const Picture& s) { return showsPanelWithText(s, BANNER_TOP, BANNER_HEIGHT); },
        shot))
        << "no banner: " << keepScreenshot(shot, "message-round-banner");
    EXPECT_TRUE(stopsCleanly(*host));
}

TEST_F(NoticesTest, PPausesALocalGameWithTheHerdFrozenAndResumesIt) {
    auto game = startCopy(41, {"--local"});
    ASSERT_TRUE(waitForGame(*game, "local", 0)) << game->transcript();
    game->waitForWindow(START_SECONDS);
    const auto bulls = waitForHerdsWithBulls(*game, 1, 0, 60.0);
    ASSERT_TRUE(bulls) << game->transcript();

    const size_t mark = lineMark(*game);
    game->pressKey("p");
    const auto paused = waitForTrace(*game, "game paused", mark);
    ASSERT_TRUE(paused) << game->transcript();
    ASSERT_TRUE(waitForMessage(*game, "Paused \u2014 P to go on", mark));
    game->keyDown("d"); // slot 0 would fly right
    // Three seconds of the herd's trace while paused: the same herd each time.
    const auto thirdSecond = waitForHerdsWithBulls(*game, 3, *paused + 1, LINE_SECONDS);
    ASSERT_TRUE(thirdSecond) << game->transcript();
    const std::map<long long, Herd> frozen = herdsBySecond(*game, *paused + 1);
    ASSERT_GE(frozen.size(), 3u);
    const long long lastFrozen =
        numberIn(*game, *thirdSecond, "TRACE: herd at second %lld").value_or(0);
    for (const auto& [second, herd] : frozen) {
        if (second <= lastFrozen) {
            EXPECT_EQ(herd, frozen.begin()->second) << "the herd moved at second " << second;
        }
    }
    EXPECT_TRUE(tilesOf(*game, 0, *paused).empty()) << "a helicopter flew while paused";
    Picture shot;
    EXPECT_TRUE(waitForScreen(
        *game, [](const Picture& s) { return showsPanelWithText(s, BANNER_TOP, BANNER_HEIGHT); },
        shot))
        << "no Paused banner: " << keepScreenshot(shot, "message-paused");
    game->keyUp("d");

    const size_t resumed = lineMark(*game);
    ASSERT_TRUE(pressAndExpect(*game, "p", "game resumed"));
    // The herd moves again.
    const Herd still = frozen.begin()->second;
    EXPECT_TRUE(game->waitForMatch(
        [&](const std::string& line) {
            if (line.rfind("TRACE: herd at second ", 0) != 0)
                return false;
            const auto herds = herdsBySecond(*game, resumed);
            return !herds.empty() && herds.rbegin()->second != still;
        },
        60.0, resumed))
        << game->transcript();
    EXPECT_TRUE(stopsCleanly(*game));
}

TEST_F(NoticesTest, PDoesNotPauseANetworkGameAndSaysSoOnAPanel) {
    auto host = startHost();
    host->waitForWindow(START_SECONDS);
    const size_t mark = lineMark(*host);
    ASSERT_TRUE(pressAndExpect(*host, "p", "no pause in a network game"));
    ASSERT_TRUE(waitForMessage(*host, "No pause in a network game", mark));
    Picture shot;
    EXPECT_TRUE(waitForScreen(
        *host, [](const Picture& s) { return showsPanelWithText(s, STATUS_TOP, STATUS_HEIGHT); },
        shot))
        << "no passing line: " << keepScreenshot(shot, "message-no-pause");
    ASSERT_TRUE(pressAndExpect(*host, "space", "host starts the game"));
    EXPECT_FALSE(waitForTrace(*host, "game paused", mark, 0.0));
    EXPECT_TRUE(stopsCleanly(*host));
}

TEST_F(NoticesTest, TheAddressFieldShowsACursorAndScrollsLongTextInsideTheWindow) {
    auto game = startCopy(42, {});
    ASSERT_TRUE(reachMenu(*game));
    ASSERT_TRUE(highlight(*game, 0, OPTION_JOIN));
    ASSERT_TRUE(pressAndExpect(*game, "Return", "address window open"));
    // The cursor stands where the text will begin.
    Picture empty;
    EXPECT_TRUE(waitForScreen(
        *game,
        [](const Picture& s) {
            return countPixels(
                       cropped(s, FIELD_TEXT_LEFT + 1, FIELD_TEXT_TOP, 2, FIELD_TEXT_HEIGHT),
                       isWhite) == 2 * FIELD_TEXT_HEIGHT;
        },
        empty))
        << "no cursor: " << keepScreenshot(empty, "address-cursor");

    // 45 characters, a host name with its port, and more: the field shows the end.
    const std::string longName = "a-rather-long-host-name.games.example.org:4000";
    size_t mark = lineMark(*game);
    game->typeText(longName);
    const auto full = waitForTrace(*game, "address text '" + longName + "'", mark);
    ASSERT_TRUE(full) << game->transcript();
    const auto shown = waitForTracePrefix(*game, "address field shows '", *full);
    ASSERT_TRUE(shown);
    const std::string line = game->getLines()[*shown];
    const std::string visible =
        line.substr(line.find('\'') + 1, line.rfind('\'') - line.find('\'') - 1);
    EXPECT_LT(visible.size(), longName.size());
    EXPECT_EQ(longName.substr(longName.size() - visible.size()), visible);
    Picture typed;
    EXPECT_TRUE(waitForScreen(
        *game,
        [&](const Picture& s) {
            return countPixels(cropped(s, FIELD_TEXT_LEFT, FIELD_TEXT_TOP, 200, FIELD_TEXT_HEIGHT),
                               isWhite) > 100;
        },
        typed));
    // Right of the field the window's frame is drawn as it was without text.
    EXPECT_EQ(countDifferences(
                  cropped(typed, FIELD_RIGHT, FIELD_TEXT_TOP - 2, 40, FIELD_TEXT_HEIGHT + 4),
                  cropped(empty, FIELD_RIGHT, FIELD_TEXT_TOP - 2, 40, FIELD_TEXT_HEIGHT + 4), 2),
              0)
        << "text beyond the field: " << keepScreenshot(typed, "address-long-text");

    // The text stops at 64 characters.
    mark = lineMark(*game);
    game->typeText(std::string(30, 'x'));
    const std::string capped = longName + std::string(64 - longName.size(), 'x');
    EXPECT_TRUE(waitForTrace(*game, "address text '" + capped + "'", mark)) << game->transcript();
    ASSERT_TRUE(pressAndExpect(*game, "Escape", "address window closed"));
    EXPECT_TRUE(stopsCleanly(*game));
}

} // namespace
