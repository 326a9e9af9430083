// A way back into the game for a machine that lost its link or left by
// mistake: the real session hosting or joined over real ENet on loopback,
// with bare ENet machines of the test's own. A joined machine names itself by
// a number of its own in ENet's connect data; the host gives the machine
// that brings it back within the minute its slot and its score.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/input_manager.h"
#include "game/enemy_manager.h"
#include "game/engine_screen.h"
#include "game/game_modules.h"
#include "game/notices.h"
#include "game/player_manager.h"
#include "net/network_link.h"
#include "net/peer_budget.h"
#include "support/display.h"
#include "support/enet_library.h"
#include "support/free_port.h"
#include "support/raw_peer.h"
#include "support/session_pump.h"
#include "support/wire_records.h"

namespace {

const testing::Environment* const enetLibrary =
    testing::AddGlobalTestEnvironment(new EnetLibrary(EnetLibrary::TRACED));

constexpr enet_uint32 NUMBER = 0x5eed1234;
const char* const TRYING_AGAIN = "Lost the connection to the host, trying again\u2026";

void tapEscape() {
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = SDLK_ESCAPE;
    InputManager::handleEvent(event);
}

bool hasRecord(const RawPeer& machine, const Bytes& record) {
    for (const Bytes& received : machine.reliableReceived())
        if (received == record)
            return true;
    return false;
}

// The reliable player record of the slot, if one came.
std::optional<Bytes> playerRecordOf(const RawPeer& machine, uint32_t slot) {
    for (const Bytes& received : machine.reliableReceived())
        if (received.size() == 36 && received[0] == 0 && wordAt(received, 4) == slot)
            return received;
    return std::nullopt;
}

class WayBackTest : public SessionPumpTest {
  protected:
    void SetUp() override {
        usePrivateDisplay();
        openGameWindow();
        openGameFont();
        std::srand(17);
        InputManager::update();
    }

    void TearDown() override {
        machines.clear();
        GameModules::resetToStartUp();
        NetworkLink::setPort(DEFAULT_GAME_PORT);
    }

    std::vector<RawPeer*> pumpedMachines() override {
        std::vector<RawPeer*> pumped;
        for (auto& machine : machines)
            pumped.push_back(machine.get());
        return pumped;
    }

    void host() {
        ASSERT_TRUE(hostOnAFreePort());
        screen.startGame();
    }

    // A machine bringing the number joins the session's host; once the map
    // record, the last of its welcome, has come.
    RawPeer& joinBringing(enet_uint32 number) {
        machines.push_back(RawPeer::join(NetworkLink::getPort(), number));
        RawPeer& machine = *machines.back();
        const Bytes map = Wire::value(11, static_cast<uint32_t>(screen.getMapNumber()));
        EXPECT_TRUE(pumpUntil([&] { return hasRecord(machine, map); }));
        EXPECT_TRUE(reportOwnHelicopter(machine));
        return machine;
    }

    // A bare host of the test's own on a port of its own, or on the port given.
    RawPeer& openBareHost(uint16_t port = 0) {
        for (int attempt = 0; attempt < 5 && port == 0; ++attempt)
            if (auto opened = RawPeer::host(freeLoopbackPort())) {
                machines.push_back(std::move(opened));
                return *machines.back();
            }
        machines.push_back(RawPeer::host(port));
        EXPECT_NE(machines.back(), nullptr);
        return *machines.back();
    }

    void welcomeAsBlue(RawPeer& bareHost) {
        for (const Bytes& record :
             {Wire::value(3, 0), Wire::welcome(1, 4, 5), Wire::value(3, 1), Wire::value(11, 2)})
            bareHost.send(record);
        ASSERT_TRUE(pumpUntil([&] { return screen.getLocalPlayerId() == 1; }));
    }

    std::vector<std::unique_ptr<RawPeer>> machines;
};

// The machine's old link has not even been judged gone when it is back: its
// own ENet noticed first. The old link goes, and the slot is its own again.
TEST_F(WayBackTest, AMachineBackOnANewLinkGetsItsSlotItsHelicopterAndItsScore) {
    host();
    joinBringing(NUMBER);
    Player* blue = PlayerManager::getPlayer(1);
    ASSERT_NE(blue, nullptr);
    blue->addPoint();
    blue->addPoint();
    machines.pop_back(); // gone without a word

    testing::internal::CaptureStdout();
    RawPeer& back = joinBringing(NUMBER);
    ASSERT_TRUE(pumpUntil([&] { return playerRecordOf(back, 1).has_value(); }));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("ENET: Welcoming client as player '1'"), std::string::npos) << printed;
    EXPECT_EQ(PlayerManager::getPlayer(1), blue) << "the same helicopter, kept for it";
    EXPECT_EQ(PlayerManager::getPlayer(2), nullptr) << "no newcomer's slot";
    EXPECT_EQ(blue->getScore(), 2);
    EXPECT_TRUE(hasRecord(back, Wire::welcome(1, blue->tileX, blue->tileY)));
    EXPECT_EQ(wordAt(*playerRecordOf(back, 1), 28), 2u) << "its score, in its welcome";
    EXPECT_EQ(printed.find("Blue left"), std::string::npos) << printed;
}

// Its link lost before it ever reported its helicopter, the machine never
// joined for the others: nothing is held for it, and back on a new link it
// is welcomed as after a goodbye, with nobody told it went or came.
TEST_F(WayBackTest, AMachineBackBeforeItEverReportedIsANewcomerAgain) {
    host();
    machines.push_back(RawPeer::join(NetworkLink::getPort(), NUMBER));
    const Bytes map = Wire::value(11, static_cast<uint32_t>(screen.getMapNumber()));
    ASSERT_TRUE(pumpUntil([&] { return hasRecord(*machines.back(), map); }));
    ASSERT_NE(PlayerManager::getPlayer(1), nullptr);
    machines.pop_back(); // gone without a word

    testing::internal::CaptureStdout();
    machines.push_back(RawPeer::join(NetworkLink::getPort(), NUMBER));
    RawPeer& back = *machines.back();
    ASSERT_TRUE(pumpUntil([&] { return hasRecord(back, map); }));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("ENET: Welcoming client as player '1'"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("held for its machine"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("is back at"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("TRACE: message: Blue"), std::string::npos) << printed;
    EXPECT_NE(printed.find("TRACE: the machine of slot 1 went silent"), std::string::npos)
        << printed;
}

// A machine cut off for flooding is owed nothing. The next machine to come,
// one that asks for nothing back, gets the peer its link had; the flooder,
// back from a new port with its number, must not pass for that machine's
// earlier link and drop it.
TEST_F(WayBackTest, AMachineCutOffForFloodingCannotDropTheMachineAfterIt) {
    host();
    RawPeer& flooder = joinBringing(NUMBER);
    for (uint32_t i = 0; i <= PeerBudget::RECORDS_THAT_DISCONNECT; ++i)
        flooder.send(Wire::value(12, i));
    ASSERT_TRUE(pumpUntil([&] { return flooder.wasDisconnected(); }));
    RawPeer& next = joinBringing(0);
    // The flooder came first, so had the host's first peer; the next has it now.
    ASSERT_EQ(NetworkLink::getServerHost()->peers[0].state, ENET_PEER_STATE_CONNECTED);

    testing::internal::CaptureStdout();
    joinBringing(NUMBER);
    pumpPasses(50);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(next.isConnected()) << printed;
    EXPECT_FALSE(next.wasDisconnected()) << printed;
    EXPECT_EQ(printed.find("is back at"), std::string::npos) << printed;
}

TEST_F(WayBackTest, AMachineThatLeftByMistakeGetsItsFreeSlotAndItsScoreBack) {
    host();
    RawPeer& first = joinBringing(NUMBER);
    PlayerManager::getPlayer(1)->addPoint();
    first.disconnect(GOODBYE);
    ASSERT_TRUE(pumpUntil([&] { return PlayerManager::getPlayer(1) == nullptr; }));

    RawPeer& back = joinBringing(NUMBER);
    ASSERT_NE(PlayerManager::getPlayer(1), nullptr);
    EXPECT_EQ(PlayerManager::getPlayer(1)->getScore(), 1);
    ASSERT_TRUE(pumpUntil([&] { return playerRecordOf(back, 1).has_value(); }));
    EXPECT_EQ(wordAt(*playerRecordOf(back, 1), 28), 1u);

    // A machine that brings no number is a newcomer, as ever.
    machines.push_back(RawPeer::join(NetworkLink::getPort(), 0));
    ASSERT_TRUE(pumpUntil([&] { return PlayerManager::getPlayer(2) != nullptr; }));
    EXPECT_EQ(PlayerManager::getPlayer(2)->getScore(), 0);
}

// The host's link drops without its goodbye: the joined machine says so,
// dials again by itself with the number it joined with, and takes its own
// helicopter's state from the host's first word on it.
TEST_F(WayBackTest, AJoinedMachineThatLosesItsHostTriesAgainBearingItsNumber) {
    RawPeer& first = openBareHost();
    const uint16_t port = first.ownPort();
    screen.startGame(GAME_JOIN, "127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(pumpUntil([&] { return first.isConnected(); }));
    const enet_uint32 number = first.lastConnectData();
    EXPECT_NE(number, 0u) << "a number of its own";
    welcomeAsBlue(first);

    first.disconnect(0); // not a goodbye: the link was lost
    ASSERT_TRUE(pumpUntil([&] { return Notices::getStatus() == TRYING_AGAIN; }))
        << Notices::getStatus();
    machines.clear(); // that host is gone; it comes back on the same port
    RawPeer& again = openBareHost(port);
    ASSERT_TRUE(pumpUntil([&] { return again.isConnected(); }));
    EXPECT_EQ(again.lastConnectData(), number);

    welcomeAsBlue(again);
    Wire::PlayerFields kept;
    kept.slot = 1;
    kept.score = 3;
    kept.dead = true;
    again.send(Wire::player(kept));
    ASSERT_TRUE(pumpUntil([&] { return PlayerManager::getPlayer(1)->getScore() == 3; }));
    EXPECT_TRUE(PlayerManager::getPlayer(1)->isDead()) << "dead on the host, it waits";
    EXPECT_EQ(screen.getState(), STATE_GAME);
    EXPECT_TRUE(Notices::getStatus().empty()) << Notices::getStatus();
}

TEST_F(WayBackTest, EscapeStopsTryingAgain) {
    RawPeer& first = openBareHost();
    screen.startGame(GAME_JOIN, "127.0.0.1:" + std::to_string(first.ownPort()));
    ASSERT_TRUE(pumpUntil([&] { return first.isConnected(); }));
    welcomeAsBlue(first);
    first.disconnect(0);
    ASSERT_TRUE(pumpUntil([&] { return Notices::getStatus() == TRYING_AGAIN; }));
    machines.clear();

    tapEscape();
    screen.update(0.01);
    InputManager::update();
    EXPECT_EQ(screen.getState(), STATE_MENU);
    EXPECT_TRUE(NetworkLink::isLocal()) << "nothing dialled any more";
}

} // namespace
