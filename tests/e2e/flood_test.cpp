// Floods against the real program over the loopback: the game hosts, the
// real program joins it, a bare machine of the test's own watches the host's
// state, and flooding machines on another address (127.0.0.2) send records
// of an unknown type as fast as they can, each coming back from a new port
// once cut off. The second cut off keeps the whole address out: the others
// are not let in at all. Every bound below is a count of records, lines,
// machines or passes, never a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/peer_budget.h"
#include "support/free_port.h"
#include "support/game_flow.h"
#include "support/game_process.h"
#include "support/raw_peer.h"

namespace {

using GameFlow::LINE_SECONDS;
using GameFlow::START_SECONDS;

constexpr int FLOODERS = 4;
constexpr uint8_t FLOODERS_ADDRESS = 2; // 127.0.0.2
// The first is cut off from its port, the second from the whole address.
constexpr int LET_IN = 2;
// Far more than a machine may send before it is cut off; the test stops
// sending at the cut-off.
constexpr int MOST_RECORDS_A_FLOODER_SENDS = 200000;
constexpr int RECORDS_A_PASS = 64;
// A watcher service is a pass of the loops below; each waits this many at most.
constexpr int MOST_PASSES = 2000000;
// A flooder turned away is given as many passes as one let in needs many
// times over: its connect goes unanswered.
constexpr int TURNED_AWAY_PASSES = 200000;

size_t stateRecords(const RawPeer& machine) {
    size_t count = 0;
    for (const RawPeer::Packet& packet : machine.received())
        count += !packet.bytes.empty() && (packet.bytes[0] == 0 || packet.bytes[0] == 2) ? 1 : 0;
    return count;
}

TEST(Flood, FloodersAreCutOffWhileTheJoinersKeepGettingTheState) {
    XServer& display = usePrivateDisplay();
    const uint16_t port = freeLoopbackPort();
    const std::string portText = std::to_string(port);
    GameProcess host(display, {"--host", "--port", portText, "--windowed"},
                     GameFlow::tracedEnvironment(4));
    ASSERT_TRUE(
        host.waitForLine("ENET: Server host created on '0.0.0.0:" + portText + "'!", START_SECONDS))
        << host.transcript();
    GameProcess joiner(display, {"--join", "127.0.0.1:" + portText, "--windowed"},
                       GameFlow::tracedEnvironment(5));
    ASSERT_TRUE(joiner.waitForLine("ROUTING: Welcome packet recieved.", START_SECONDS))
        << joiner.transcript();

    std::unique_ptr<RawPeer> watcher = RawPeer::join(port);
    ASSERT_NE(watcher, nullptr);
    int passes = 0;
    while (stateRecords(*watcher) < 20 && ++passes < MOST_PASSES)
        watcher->service();
    ASSERT_GE(stateRecords(*watcher), 20u) << "the watcher gets no state";
    const size_t linesBefore = host.getLines().size();

    for (int flooder = 0; flooder < FLOODERS; ++flooder) {
        std::unique_ptr<RawPeer> flooding = RawPeer::joinFrom(FLOODERS_ADDRESS, port);
        ASSERT_NE(flooding, nullptr);
        const int mostPasses = flooder < LET_IN ? MOST_PASSES : TURNED_AWAY_PASSES;
        for (passes = 0; !flooding->isConnected() && ++passes < mostPasses;) {
            flooding->service();
            watcher->service();
        }
        if (flooder >= LET_IN) {
            EXPECT_FALSE(flooding->isConnected()) << "flooder " << flooder << " was let in";
            continue;
        }
        ASSERT_TRUE(flooding->isConnected()) << "flooder " << flooder;
        const size_t stateBefore = stateRecords(*watcher);
        int sent = 0;
        while (!flooding->wasDisconnected() && sent < MOST_RECORDS_A_FLOODER_SENDS) {
            for (int i = 0; i < RECORDS_A_PASS; ++i, ++sent)
                flooding->send(Bytes{200}, false);
            flooding->service();
            watcher->service();
        }
        EXPECT_TRUE(flooding->wasDisconnected())
            << "flooder " << flooder << " sent " << sent << " records and is still connected";
        EXPECT_TRUE(host.waitForLine("ENET: Client on port " + std::to_string(flooding->ownPort()) +
                                         " sent far more than the game needs and was disconnected",
                                     LINE_SECONDS))
            << host.transcript();
        // The host goes on sending its state while the flood lasts and after.
        for (passes = 0; stateRecords(*watcher) < stateBefore + 12 && ++passes < MOST_PASSES;)
            watcher->service();
        EXPECT_GE(stateRecords(*watcher), stateBefore + 12) << "flooder " << flooder;
    }

    EXPECT_TRUE(watcher->isConnected());
    const std::vector<std::string>& lines = host.getLines();
    EXPECT_EQ(countStartingWith(lines, linesBefore, "ENET: Client on port "),
              static_cast<size_t>(LET_IN));
    // A flooder's records may fall into two seconds, each with its lines.
    const size_t secondsAFlood = 2;
    EXPECT_LE(countStartingWith(lines, linesBefore, "ROUTING: Unrecognized packet type"),
              LET_IN * secondsAFlood * PeerBudget::UNRECOGNIZED_LINES_PER_SECOND);
    // Each came, was welcomed, was cut off and went (four lines), and between
    // them the few it was allowed; the joiners stayed.
    size_t untraced = 0;
    for (size_t i = linesBefore; i < lines.size(); ++i)
        untraced += lines[i].rfind("TRACE: ", 0) == 0 ? 0 : 1;
    EXPECT_LE(untraced,
              LET_IN * (4 + secondsAFlood * (PeerBudget::UNRECOGNIZED_LINES_PER_SECOND + 1)));
    EXPECT_EQ(countStartingWith(joiner.getLines(), 0, "ENET: Client polled disconnect event."), 0u)
        << joiner.transcript();
    joiner.terminate();
    host.terminate();
    EXPECT_TRUE(joiner.waitForExit(GameFlow::EXIT_SECONDS).has_value());
    EXPECT_TRUE(host.waitForExit(GameFlow::EXIT_SECONDS).has_value());
}

} // namespace
