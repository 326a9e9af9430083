// Who is where after machines come and go, and who won: the real session
// hosting or joined over real ENet on loopback, with bare ENet machines of the
// test's own that know only the record tables. Every machine must tell the
// same story: a newcomer on a spawn of its own, no one "left" when a newcomer
// takes a pilot's helicopter, the host's own pilot changes shown on the host,
// and no winner named on a joined machine that the host did not name.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/input_manager.h"
#include "game/enemy_manager.h"
#include "game/engine_screen.h"
#include "game/game_modules.h"
#include "game/notices.h"
#include "game/pilots.h"
#include "game/player_manager.h"
#include "net/network_link.h"
#include "net/peer_budget.h"
#include "net/returns.h"
#include "support/display.h"
#include "support/enet_library.h"
#include "support/free_port.h"
#include "support/raw_peer.h"
#include "support/session_pump.h"
#include "support/wire_records.h"

namespace {

const testing::Environment* const enetLibrary =
    testing::AddGlobalTestEnvironment(new EnetLibrary(EnetLibrary::TRACED));

void pressKey(SDLKey key) {
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    InputManager::handleEvent(event);
}

void releaseKey(SDLKey key) {
    SDL_Event event = {};
    event.type = SDL_KEYUP;
    event.key.keysym.sym = key;
    InputManager::handleEvent(event);
}

bool says(const std::string& printed, const std::string& line) {
    return printed.find(line) != std::string::npos;
}

bool hasRecord(const RawPeer& machine, const Bytes& record) {
    for (const Bytes& received : machine.reliableReceived())
        if (received == record)
            return true;
    return false;
}

bool wasWelcomed(const RawPeer& machine) {
    for (const Bytes& received : machine.reliableReceived())
        if (!received.empty() && received[0] == 1)
            return true;
    return false;
}

class ComingsAndGoingsTest : public SessionPumpTest {
  protected:
    void SetUp() override {
        usePrivateDisplay();
        openGameWindow();
        openGameFont();
        std::srand(13);
        InputManager::update();
        testing::internal::CaptureStdout();
        capturing = true;
    }

    void TearDown() override {
        // A failure's own words went to the capture too.
        if (HasFailure())
            std::fputs(printedSoFar().c_str(), stderr);
        printedSoFar();
        machines.clear();
        GameModules::resetToStartUp();
        NetworkLink::setPort(DEFAULT_GAME_PORT);
        Pilots::configure(0, PilotLevel::NORMAL, 1);
    }

    std::vector<RawPeer*> pumpedMachines() override {
        std::vector<RawPeer*> pumped;
        for (auto& machine : machines)
            pumped.push_back(machine.get());
        return pumped;
    }

    // Everything printed since the test began, the trace included; read once,
    // at the end of the test.
    const std::string& printedSoFar() {
        if (capturing)
            printed = testing::internal::GetCapturedStdout();
        capturing = false;
        return printed;
    }

    void hostWithPilots(int pilots) {
        Pilots::configure(pilots, PilotLevel::NORMAL, 3);
        ASSERT_TRUE(hostOnAFreePort());
        screen.startGame();
    }

    // A machine joins and, welcomed to a slot, reports its helicopter there.
    RawPeer& joinTheHost(size_t reliableCount) {
        machines.push_back(RawPeer::join(NetworkLink::getPort()));
        RawPeer& machine = *machines.back();
        EXPECT_TRUE(pumpUntil([&] { return machine.reliableReceived().size() >= reliableCount; }))
            << "only " << machine.reliableReceived().size() << " reliable records arrived";
        if (wasWelcomed(machine)) {
            EXPECT_TRUE(reportOwnHelicopter(machine));
        }
        pumpPasses(20);
        return machine;
    }

    // This machine joins a bare host of the test's, which welcomes it to slot 1
    // beside helicopters in slots 0, 2 and 3.
    RawPeer& joinAsBlueAmongThree() {
        for (int attempt = 0; attempt < 5 && machines.empty(); ++attempt)
            if (auto opened = RawPeer::host(freeLoopbackPort()))
                machines.push_back(std::move(opened));
        EXPECT_FALSE(machines.empty());
        RawPeer& host = *machines.front();
        NetworkLink::createClient();
        NetworkLink::connect("127.0.0.1", host.ownPort());
        screen.startGame();
        EXPECT_TRUE(pumpUntil([&] { return host.isConnected(); }));
        for (const Bytes& record : {Wire::value(3, 0), Wire::value(3, 2), Wire::value(3, 3),
                                    Wire::welcome(1, 4, 5), Wire::value(3, 1), Wire::value(11, 2)})
            host.send(record);
        EXPECT_TRUE(pumpUntil([&] { return screen.getMapNumber() == 2; }));
        EXPECT_EQ(screen.getLocalPlayerId(), 1);
        return host;
    }

    void tapKey(SDLKey key) {
        pressKey(key);
        screen.update(0.01);
        InputManager::update();
        releaseKey(key);
        InputManager::update();
    }

    std::vector<std::unique_ptr<RawPeer>> machines;
    std::string printed;
    bool capturing = false;
};

// The host plays slot 0 and pilots fly 1 to 3, every spawn taken: the spawn
// counter has wrapped, and the newcomer used to land on the host's own tile.
TEST_F(ComingsAndGoingsTest, ANewcomerTakingAPilotsSlotStartsOnASpawnOfItsOwnAndNobodyLeft) {
    hostWithPilots(3);
    ASSERT_TRUE(Pilots::flies(1) && Pilots::flies(2) && Pilots::flies(3));
    std::vector<std::pair<int32_t, int32_t>> others;
    for (int32_t slot : {0, 2, 3})
        others.emplace_back(PlayerManager::getPlayer(slot)->getNearestX(),
                            PlayerManager::getPlayer(slot)->getNearestY());

    RawPeer& newcomer = joinTheHost(6);
    const Player* blue = PlayerManager::getPlayer(1);
    ASSERT_NE(blue, nullptr);
    EXPECT_FALSE(Pilots::flies(1));
    for (const auto& [x, y] : others)
        EXPECT_FALSE(blue->getNearestX() == x && blue->getNearestY() == y)
            << "the newcomer stands on (" << x << ", " << y << "), another helicopter's spawn";
    const Bytes welcome = Wire::welcome(1, blue->getNearestX(), blue->getNearestY());
    EXPECT_TRUE(hasRecord(newcomer, welcome));
    EXPECT_FALSE(hasRecord(newcomer, Wire::value(4, 1))) << "told that Blue left";

    const std::string& out = printedSoFar();
    EXPECT_TRUE(says(out, "TRACE: message: Blue joined")) << out;
    EXPECT_FALSE(says(out, "TRACE: message: Blue left")) << out;
}

TEST_F(ComingsAndGoingsTest, ASlotFreedByALeavingMachineGoesBackToAPilotWhenPilotsWereAsked) {
    hostWithPilots(3);
    RawPeer& newcomer = joinTheHost(6);
    RawPeer& other = joinTheHost(6);
    ASSERT_FALSE(Pilots::flies(1) || Pilots::flies(2));
    newcomer.disconnect(GOODBYE);
    ASSERT_TRUE(pumpUntil([&] { return Pilots::flies(1); })) << "slot 1 stays empty";
    ASSERT_NE(PlayerManager::getPlayer(1), nullptr);
    ASSERT_TRUE(pumpUntil([&] {
        const std::vector<Bytes> records = other.reliableReceived();
        return records.size() >= 2 && records[records.size() - 2] == Wire::value(4, 1) &&
               records.back() == Wire::value(3, 1);
    })) << "the others hear the pilot's helicopter come";
}

// Four machines fly; a fifth watches. When one of the four leaves, the
// watcher is welcomed to its slot as a newcomer would be.
TEST_F(ComingsAndGoingsTest, AWatchingMachineIsWelcomedToASlotThatFrees) {
    hostWithPilots(0);
    joinTheHost(4);
    RawPeer& leaving = joinTheHost(5);
    joinTheHost(6);
    RawPeer& watcher = joinTheHost(5);
    ASSERT_EQ(watcher.reliableReceived().size(), 5u) << "four slots in use and the arena";
    leaving.disconnect(GOODBYE);
    const Bytes map = Wire::value(11, static_cast<uint32_t>(screen.getMapNumber()));
    ASSERT_TRUE(pumpUntil([&] {
        const std::vector<Bytes> records = watcher.reliableReceived();
        return records.size() >= 5 + 6 && records.back() == map;
    })) << watcher.reliableReceived().size()
        << " records";
    const Player* green = PlayerManager::getPlayer(2);
    ASSERT_NE(green, nullptr);
    const std::vector<Bytes> records = watcher.reliableReceived();
    const std::vector<Bytes> welcome(records.end() - 6, records.end());
    const std::vector<Bytes> expected = {
        Wire::value(3, 0), Wire::value(3, 1),
        Wire::value(3, 3), Wire::welcome(2, green->getNearestX(), green->getNearestY()),
        Wire::value(3, 2), map};
    EXPECT_EQ(welcome, expected);
}

// ------------------------------------------------------------ newcomers the others hear of

bool isPassing(const std::string& notice) {
    for (const std::string& passing : Notices::getPassing())
        if (passing == notice)
            return true;
    return false;
}

size_t countRecord(const RawPeer& machine, const Bytes& record) {
    size_t count = 0;
    for (const Bytes& received : machine.reliableReceived())
        count += received == record ? 1 : 0;
    return count;
}

// Welcomed to Green's slot, the machine goes before it ever reports its
// helicopter (a flooder coming back from new ports does so again and
// again): nobody has heard of it, so nobody hears it go, and nothing is
// kept for it.
TEST_F(ComingsAndGoingsTest, AMachineGoneBeforeItsFirstReportIsNobodysNews) {
    enum Way { GOODBYE_SAID, CUT_OFF };
    for (const Way way : {GOODBYE_SAID, CUT_OFF}) {
        SCOPED_TRACE(way == GOODBYE_SAID ? "said goodbye" : "cut off");
        hostWithPilots(0);
        RawPeer& blue = joinTheHost(4);
        machines.push_back(RawPeer::join(NetworkLink::getPort()));
        RawPeer& green = *machines.back();
        ASSERT_TRUE(pumpUntil([&] { return green.reliableReceived().size() >= 5; }));
        ASSERT_NE(PlayerManager::getPlayer(2), nullptr);
        pumpPasses(50);
        EXPECT_FALSE(hasRecord(blue, Wire::value(3, 2))) << "told of a machine that never flew";
        EXPECT_FALSE(isPassing("Green joined"));

        if (way == GOODBYE_SAID) {
            green.disconnect(GOODBYE);
        } else {
            for (uint32_t i = 0; i <= PeerBudget::RECORDS_THAT_DISCONNECT; ++i)
                green.send(Wire::value(12, i));
        }
        ASSERT_TRUE(pumpUntil([&] { return hasRecord(blue, Wire::value(4, 2)); }));
        pumpPasses(50);
        EXPECT_EQ(PlayerManager::getPlayer(2), nullptr);
        EXPECT_FALSE(Returns::isHeld(2));
        EXPECT_FALSE(hasRecord(blue, Wire::value(3, 2)));
        EXPECT_FALSE(isPassing("Green joined"));
        EXPECT_FALSE(isPassing("Green left"));

        machines.clear();
        NetworkLink::shutdown();
        PlayerManager::clear();
        Notices::clear();
    }
    const std::string& out = printedSoFar();
    EXPECT_FALSE(says(out, "TRACE: message: Green")) << out;
    EXPECT_TRUE(says(out, "TRACE: message: Blue joined")) << out;
}

// Green is welcomed, then Yellow while Green has not reported yet: Yellow
// hears of Red and Blue only. Green's first report makes it news, on the
// host and to every other machine, once.
TEST_F(ComingsAndGoingsTest, ANewcomerIsNewsOnTheHostAndToTheOthersOnceItReports) {
    hostWithPilots(0);
    RawPeer& blue = joinTheHost(4);
    machines.push_back(RawPeer::join(NetworkLink::getPort()));
    RawPeer& green = *machines.back();
    ASSERT_TRUE(pumpUntil([&] { return green.reliableReceived().size() >= 5; }));
    machines.push_back(RawPeer::join(NetworkLink::getPort()));
    RawPeer& yellow = *machines.back();
    ASSERT_TRUE(pumpUntil([&] { return yellow.reliableReceived().size() >= 5; }));
    const Player* yellowCopy = PlayerManager::getPlayer(3);
    ASSERT_NE(yellowCopy, nullptr);
    const std::vector<Bytes> yellowWelcome = {
        Wire::value(3, 0), Wire::value(3, 1),
        Wire::welcome(3, yellowCopy->getNearestX(), yellowCopy->getNearestY()), Wire::value(3, 3),
        Wire::value(11, static_cast<uint32_t>(screen.getMapNumber()))};
    EXPECT_EQ(yellow.reliableReceived(), yellowWelcome);
    EXPECT_FALSE(isPassing("Green joined"));

    ASSERT_TRUE(reportOwnHelicopter(green));
    ASSERT_TRUE(pumpUntil([&] {
        return hasRecord(blue, Wire::value(3, 2)) && hasRecord(yellow, Wire::value(3, 2));
    }));
    EXPECT_TRUE(isPassing("Green joined"));
    pumpPasses(50);
    EXPECT_EQ(countRecord(green, Wire::value(3, 2)), 1u) << "its own joining, in its welcome";
    EXPECT_EQ(countRecord(blue, Wire::value(3, 2)), 1u);
    EXPECT_FALSE(hasRecord(green, Wire::value(3, 3))) << "Yellow has not reported";

    // Gone now, Green is news again.
    green.disconnect(GOODBYE);
    ASSERT_TRUE(pumpUntil([&] { return isPassing("Green left"); }));
    const std::string& out = printedSoFar();
    EXPECT_EQ(out.find("TRACE: message: Yellow"), std::string::npos) << out;
}

// A full game: a newcomer takes a pilot's helicopter and floods before it
// reports. The joined machines had the pilot's helicopter in that slot;
// they are told the slot is free, so no helicopter stays there that the
// host no longer has.
TEST_F(ComingsAndGoingsTest, ANewcomerInAPilotsSlotCutOffBeforeItsReportLeavesNoHelicopter) {
    hostWithPilots(3);
    RawPeer& blue = joinTheHost(6);
    ASSERT_TRUE(Pilots::flies(2));
    machines.push_back(RawPeer::join(NetworkLink::getPort()));
    RawPeer& flooder = *machines.back();
    ASSERT_TRUE(pumpUntil([&] { return flooder.reliableReceived().size() >= 6; }));
    ASSERT_FALSE(Pilots::flies(2)) << "the pilot gave its slot up";
    const size_t welcomeRecords = blue.reliableReceived().size();
    for (uint32_t i = 0; i <= PeerBudget::RECORDS_THAT_DISCONNECT; ++i)
        flooder.send(Wire::value(12, i));
    ASSERT_TRUE(pumpUntil([&] { return flooder.wasDisconnected(); }));
    ASSERT_TRUE(pumpUntil([&] { return hasRecord(blue, Wire::value(4, 2)); }));
    pumpPasses(50);
    EXPECT_EQ(PlayerManager::getPlayer(2), nullptr);
    const std::vector<Bytes> records = blue.reliableReceived();
    const std::vector<Bytes> since(records.begin() + static_cast<long>(welcomeRecords),
                                   records.end());
    EXPECT_EQ(since, std::vector<Bytes>{Wire::value(4, 2)}) << "only that the slot is free";
    const std::string& out = printedSoFar();
    EXPECT_FALSE(says(out, "TRACE: message: Green")) << out;
}

TEST_F(ComingsAndGoingsTest, TheHostsOwnPilotChangesInTheLobbyAreShownOnTheHostAsOnJoiners) {
    hostWithPilots(0);
    RawPeer& joiner = joinTheHost(4);
    tapKey(SDLK_F3); // a pilot's helicopter in slot 2
    ASSERT_NE(PlayerManager::getPlayer(2), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return hasRecord(joiner, Wire::value(3, 2)); }));
    tapKey(SDLK_F3); // and gone again
    ASSERT_EQ(PlayerManager::getPlayer(2), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return hasRecord(joiner, Wire::value(4, 2)); }));

    const std::string& out = printedSoFar();
    const size_t joined = out.find("TRACE: message: Green joined");
    const size_t left = out.find("TRACE: message: Green left");
    EXPECT_NE(joined, std::string::npos) << out;
    EXPECT_NE(left, std::string::npos) << out;
    EXPECT_LT(joined, left);
}

// The host of a full game gives a pilot's slot to a newcomer: the joined
// machines hear only that a machine joined in it.
TEST_F(ComingsAndGoingsTest, AJoinedMachineToldOfANewcomerInAPilotsSlotSaysItJoined) {
    RawPeer& host = joinAsBlueAmongThree();
    Wire::PlayerFields pilots;
    pilots.slot = 2;
    pilots.score = 4;
    host.send(Wire::player(pilots), false);
    ASSERT_TRUE(pumpUntil([&] { return PlayerManager::getPlayer(2)->getScore() == 4; }));

    host.send(Wire::value(3, 2));
    pilots.score = 0; // the newcomer's own, in the host's next records
    host.send(Wire::player(pilots), false);
    ASSERT_TRUE(pumpUntil([&] { return PlayerManager::getPlayer(2)->getScore() == 0; }));
    const std::string& out = printedSoFar();
    EXPECT_TRUE(says(out, "TRACE: message: Green joined")) << out;
    EXPECT_FALSE(says(out, "TRACE: message: Green left")) << out;
}

// The joined machine sees Red, Blue (its own) and Green die, and Yellow
// alive; on the host Green's death may have come last, after Yellow's. Only
// the host's point says who won.
TEST_F(ComingsAndGoingsTest, AJoinedMachineNamesOnlyTheWinnerTheHostsPointNames) {
    RawPeer& host = joinAsBlueAmongThree();
    host.send(Wire::gameStart());
    ASSERT_TRUE(pumpUntil([&] { return screen.isStarted(); }));
    for (uint32_t slot : {0u, 2u}) {
        Wire::PlayerFields dead;
        dead.slot = slot;
        dead.dead = true;
        host.send(Wire::player(dead));
    }
    ASSERT_TRUE(pumpUntil([&] {
        return PlayerManager::getPlayer(0)->isDead() && PlayerManager::getPlayer(2)->isDead();
    }));
    PlayerManager::getPlayer(1)->kill();
    ASSERT_TRUE(pumpUntil([&] { return !Notices::getBanner().empty(); }));
    EXPECT_EQ(Notices::getBanner(), "Round over");

    // The host decided for Green: its point comes with the new round.
    host.send(Wire::value(9, 2));
    Wire::PlayerFields green;
    green.slot = 2;
    green.score = 1;
    host.send(Wire::player(green));
    ASSERT_TRUE(pumpUntil([&] { return PlayerManager::getPlayer(2)->getScore() == 1; }));
    pumpPasses(20);
    const std::string& out = printedSoFar();
    EXPECT_FALSE(says(out, "wins the round")) << out;
    EXPECT_TRUE(says(out, "TRACE: the host's point names helicopter 2 the winner")) << out;
    EXPECT_TRUE(says(out, "TRACE: message: Green won the round")) << out;
    EXPECT_FALSE(says(out, "Yellow won")) << out;
}

} // namespace
