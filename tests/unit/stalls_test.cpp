// Links that stop for a few seconds, as a laptop's Wi-Fi does while it scans:
// the real session, hosting or joined, over real ENet on loopback, with a bare
// ENet machine of the test's own that stops being serviced for 3.1 s. Neither
// side may take the stall for a departure.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/input_manager.h"
#include "game/enemy_manager.h"
#include "game/engine_screen.h"
#include "game/game_modules.h"
#include "game/notices.h"
#include "game/player_manager.h"
#include "net/network_link.h"
#include "support/display.h"
#include "support/enet_library.h"
#include "support/free_port.h"
#include "support/raw_peer.h"
#include "support/session_pump.h"
#include "support/wire_records.h"

namespace {

using Clock = std::chrono::steady_clock;

// What a Wi-Fi scan costs a link, a little more than the game's 2.5 s.
constexpr int STALL_MS = 3100;

const testing::Environment* const enetLibrary =
    testing::AddGlobalTestEnvironment(new EnetLibrary(EnetLibrary::TRACED));

class StallTest : public SessionPumpTest {
  protected:
    void SetUp() override {
        usePrivateDisplay();
        openGameWindow();
        openGameFont();
        std::srand(7);
        InputManager::update();
    }

    void TearDown() override {
        GameModules::resetToStartUp();
        NetworkLink::setPort(DEFAULT_GAME_PORT);
        machine.reset();
    }

    std::vector<RawPeer*> pumpedMachines() override { return {machine.get()}; }

    // The session hosts on a port of its own, and the other machine is
    // welcomed to slot 1.
    void hostAndWelcomeTheOtherMachine() {
        ASSERT_TRUE(hostOnAFreePort());
        screen.startGame();
        machine = RawPeer::join(NetworkLink::getPort());
        ASSERT_TRUE(pumpUntil([&] { return machine->reliableReceived().size() >= 4; }));
        ASSERT_NE(PlayerManager::getPlayer(1), nullptr);
    }

    // The session runs on while the other machine is not serviced at all
    // (neither its records nor ENet's acknowledgements go out): the stall is
    // of the link, so its length is the wall clock's. What the session
    // printed meanwhile comes back.
    std::string stallTheOtherMachine() {
        testing::internal::CaptureStdout();
        const auto until = Clock::now() + std::chrono::milliseconds(STALL_MS);
        while (Clock::now() < until) {
            screen.update(0.01);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return testing::internal::GetCapturedStdout();
    }

    // Both run again until the session has heard from the other machine and
    // said so; what it printed meanwhile comes back.
    std::string resumeUntil(const std::function<bool()>& done, bool& held) {
        testing::internal::CaptureStdout();
        held = pumpUntil(done, 0.01);
        pumpPasses(30, 0.01);
        return testing::internal::GetCapturedStdout();
    }

    std::unique_ptr<RawPeer> machine;
};

bool says(const std::string& printed, const std::string& line) {
    return printed.find(line) != std::string::npos;
}

TEST_F(StallTest, TheHostKeepsTheSlotOfAJoinerThatStallsAndSaysItIsNotAnswering) {
    ASSERT_NO_FATAL_FAILURE(hostAndWelcomeTheOtherMachine());
    ASSERT_TRUE(reportOwnHelicopter(*machine));

    const std::string during = stallTheOtherMachine();
    EXPECT_TRUE(says(during, "TRACE: message: Blue is not answering")) << during;
    EXPECT_FALSE(says(during, "Blue left")) << during;
    EXPECT_FALSE(says(during, "ENET: Client disconnected")) << during;
    EXPECT_NE(PlayerManager::getPlayer(1), nullptr) << "the slot is kept";

    bool answered = false;
    const std::string after = resumeUntil(
        [&] { return NetworkLink::silenceOf(&NetworkLink::getServerHost()->peers[0]) < 100; },
        answered);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(says(after, "TRACE: slot 1 answering again")) << after;
    EXPECT_FALSE(says(after, "Blue left")) << after;
    EXPECT_NE(PlayerManager::getPlayer(1), nullptr);
    EXPECT_TRUE(machine->isConnected() && !machine->wasDisconnected());
}

// A machine that never reported its helicopter was never news to anyone:
// its stall is none either.
TEST_F(StallTest, AMachineThatNeverReportedStallsWithoutANotice) {
    ASSERT_NO_FATAL_FAILURE(hostAndWelcomeTheOtherMachine());

    const std::string during = stallTheOtherMachine();
    EXPECT_FALSE(says(during, "is not answering")) << during;
    EXPECT_FALSE(says(during, "not answering, nothing heard")) << during;
}

TEST_F(StallTest, AJoinedMachineWhoseHostStallsStaysInTheGameAndSaysTheHostIsNotAnswering) {
    for (int attempt = 0; attempt < 5 && machine == nullptr; ++attempt)
        machine = RawPeer::host(freeLoopbackPort());
    ASSERT_NE(machine, nullptr);
    NetworkLink::createClient();
    NetworkLink::connect("127.0.0.1", machine->ownPort());
    screen.startGame();
    ASSERT_TRUE(pumpUntil([&] { return machine->isConnected(); }));
    for (const Bytes& record :
         {Wire::value(3, 0), Wire::welcome(1, 4, 5), Wire::value(3, 1), Wire::value(11, 2)})
        machine->send(record);
    ASSERT_TRUE(pumpUntil([&] { return screen.getMapNumber() == 2; }));
    ASSERT_EQ(screen.getLocalPlayerId(), 1);

    const std::string during = stallTheOtherMachine();
    EXPECT_TRUE(says(during, "TRACE: message: The host is not answering")) << during;
    EXPECT_FALSE(says(during, "ENET: Client polled disconnect event.")) << during;
    EXPECT_FALSE(says(during, "left the game")) << during;
    EXPECT_EQ(Notices::getStatus(), "The host is not answering");

    bool answered = false;
    const std::string after = resumeUntil([&] { return Notices::getStatus().empty(); }, answered);
    EXPECT_TRUE(answered) << "still showing: " << Notices::getStatus();
    EXPECT_FALSE(says(after, "ENET: Client polled disconnect event.")) << after;
    EXPECT_EQ(screen.getState(), STATE_GAME);
    EXPECT_EQ(screen.getLocalPlayerId(), 1);
    EXPECT_NE(PlayerManager::getPlayer(1), nullptr);
}

} // namespace
