// The host's periodic state over real ENet on the loopback, at the size a
// round with a hundred bulls gives it: about 175 kB a second. ENet holds what
// a host sends a peer to the incoming bandwidth that peer declared when it
// made its host, by dropping unreliable packets; a joined machine must get
// every state record all the same, from its very first seconds, or its bulls
// stand still at the wrong tiles until the host's records come through again.
#include <gtest/gtest.h>

#include <vector>

#include <enet/enet.h>

#include "net/messages.h"
#include "net/network_link.h"
#include "support/free_port.h"
#include "support/game_flow.h"
#include "support/subprocess.h"

namespace {

constexpr int HELICOPTERS = 4;
constexpr int BULLS = 100;
constexpr double SEND_PERIOD = 0.05;
constexpr double CONNECT_SECONDS = 10.0;
// Longer than ENet's bandwidth throttle interval of one second, twice over.
constexpr double SENDING_SECONDS = 3.0;
constexpr double DRAIN_SECONDS = 0.5;

// The state send of one period: two records a helicopter, two a bull.
int broadcastState() {
    for (uint32_t slot = 0; slot < HELICOPTERS; ++slot) {
        NetworkLink::broadcast(PlayerMessage{slot}, PACKET_UNRELIABLE);
        NetworkLink::broadcast(MoveMessage{slot, true}, PACKET_UNRELIABLE);
    }
    for (uint32_t id = 0; id < BULLS; ++id) {
        NetworkLink::broadcast(EnemyStateMessage{id}, PACKET_UNRELIABLE);
        NetworkLink::broadcast(MoveMessage{id, false}, PACKET_UNRELIABLE);
    }
    return 2 * (HELICOPTERS + BULLS);
}

// Both hosts serviced, as the two polls do; the records the joiner got.
int serviceBoth() {
    ENetEvent event;
    while (enet_host_service(NetworkLink::getServerHost(), &event, 0) > 0)
        if (event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
    int received = 0;
    while (enet_host_service(NetworkLink::getClientHost(), &event, 0) > 0)
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            ++received;
            enet_packet_destroy(event.packet);
        }
    return received;
}

class JoinTraffic : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(enet_initialize(), 0);
        NetworkLink::setPort(freeLoopbackPort());
        testing::internal::CaptureStdout(); // the link's own "ENET: " lines
        NetworkLink::createServer();
        NetworkLink::createClient();
        NetworkLink::connect("127.0.0.1", NetworkLink::getPort());
        testing::internal::GetCapturedStdout();
        ASSERT_NE(NetworkLink::getServerPeer(), nullptr);
        const double deadline = monotonicSeconds() + CONNECT_SECONDS;
        while (NetworkLink::getServerPeer()->state != ENET_PEER_STATE_CONNECTED &&
               monotonicSeconds() < deadline)
            serviceBoth();
        ASSERT_EQ(NetworkLink::getServerPeer()->state, ENET_PEER_STATE_CONNECTED);
    }
    void TearDown() override {
        NetworkLink::shutdown();
        enet_deinitialize();
    }
};

TEST_F(JoinTraffic, AHundredBullsOfStateReachAJoinerFromItsFirstSeconds) {
    std::vector<int> sentBySecond(static_cast<size_t>(SENDING_SECONDS), 0);
    std::vector<int> receivedBySecond(sentBySecond.size(), 0);
    const double start = monotonicSeconds();
    double nextSend = start;
    for (double now = start; now < start + SENDING_SECONDS + DRAIN_SECONDS;
         now = monotonicSeconds()) {
        const size_t second = std::min(sentBySecond.size() - 1, static_cast<size_t>(now - start));
        if (now >= nextSend && now < start + SENDING_SECONDS) {
            sentBySecond[second] += broadcastState();
            nextSend += SEND_PERIOD;
        }
        receivedBySecond[second] += serviceBoth();
    }
    for (size_t second = 0; second < sentBySecond.size(); ++second) {
        SCOPED_TRACE("second " + std::to_string(second));
        EXPECT_GE(receivedBySecond[second], sentBySecond[second] * 95 / 100)
            << "of " << sentBySecond[second] << " records sent";
    }
}

} // namespace
