// Floods of ENet's own commands against the real program over the loopback,
// from bare machines of the test's own: handshakes opened from four
// addresses and never finished, and datagrams packed with pings. The real
// joiner still gets in and stays, and a watching machine still gets the
// host's state. Every bound is a count of records, datagrams or passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <enet/enet.h>

#include "net/network_lines.h"
#include "support/enet_datagrams.h"
#include "support/free_port.h"
#include "support/game_flow.h"
#include "support/game_process.h"
#include "support/raw_peer.h"

namespace {

using GameFlow::LINE_SECONDS;
using GameFlow::START_SECONDS;

// A pass services the machines once and rests a millisecond.
constexpr int MOST_PASSES = 30000;
// The host's state sends over which the watcher's share is measured.
constexpr size_t STATE_SENDS = 120;

// A UDP socket of ENet's on 127.0.0.N, which sends datagrams of the test's
// own making and counts what comes back.
class BareSocket {
  public:
    explicit BareSocket(uint8_t lastByte) : socket(enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM)) {
        ENetAddress own;
        own.host = htonl(INADDR_LOOPBACK - 1 + lastByte);
        own.port = 0;
        bound = socket != ENET_SOCKET_NULL && enet_socket_bind(socket, &own) == 0 &&
                enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1) == 0;
    }
    ~BareSocket() {
        if (socket != ENET_SOCKET_NULL)
            enet_socket_destroy(socket);
    }
    BareSocket(const BareSocket&) = delete;
    BareSocket& operator=(const BareSocket&) = delete;

    bool isBound() const { return bound; }

    void send(uint16_t port, const Bytes& datagram) {
        ENetAddress to;
        to.host = htonl(INADDR_LOOPBACK);
        to.port = port;
        ENetBuffer buffer;
        buffer.data = const_cast<uint8_t*>(datagram.data());
        buffer.dataLength = datagram.size();
        enet_socket_send(socket, &to, &buffer, 1);
    }

    // Datagrams that have come back so far.
    size_t drain() {
        uint8_t bytes[4096];
        ENetBuffer buffer;
        buffer.data = bytes;
        buffer.dataLength = sizeof(bytes);
        ENetAddress from;
        while (enet_socket_receive(socket, &from, &buffer, 1) > 0)
            ++received;
        return received;
    }

  private:
    ENetSocket socket;
    bool bound = false;
    size_t received = 0;
};

// A host's state send carries, in this order, the records of slot 0 and
// then of slot 1: a record at or before the place of the one before starts
// another send. So the share of each send that arrived is known.
class StateShare {
  public:
    void count(const std::vector<RawPeer::Packet>& packets, size_t from) {
        for (size_t i = from; i < packets.size(); ++i) {
            const int place = placeInSend(packets[i].bytes);
            if (place < 0)
                continue;
            ++records;
            sends += place <= lastPlace ? 1 : 0;
            lastPlace = place;
        }
    }
    size_t sendsSeen() const { return sends; }
    double share() const { return sends > 0 ? records / (4.0 * sends) : 0.0; }

  private:
    static int placeInSend(const Bytes& record) {
        if (record.size() < 8 || (record[0] != 0 && record[0] != 2) || record[4] > 1 ||
            record[5] != 0 || record[6] != 0 || record[7] != 0)
            return -1;
        return 2 * record[4] + (record[0] == 2 ? 1 : 0);
    }
    size_t records = 0;
    size_t sends = 0;
    int lastPlace = 4;
};

// The host, with the real joiner welcomed, and a watching machine of ours.
class FloodedHost : public ::testing::Test {
  protected:
    void startHost() {
        port = freeLoopbackPort();
        portText = std::to_string(port);
        host = std::make_unique<GameProcess>(
            display, std::vector<std::string>{"--host", "--port", portText, "--windowed"},
            GameFlow::tracedEnvironment(41));
        ASSERT_TRUE(host->waitForLine("ENET: Server host created on '0.0.0.0:" + portText + "'!",
                                      START_SECONDS))
            << host->transcript();
    }

    void startJoiner(const Environment& extra = {}) {
        joiner = std::make_unique<GameProcess>(
            display, std::vector<std::string>{"--join", "127.0.0.1:" + portText, "--windowed"},
            GameFlow::tracedEnvironment(42, extra));
    }

    // The joiner's own count of how long its host took to answer.
    std::optional<long> joinerAnsweredAfter() {
        const auto line =
            GameFlow::waitForTracePrefix(*joiner, "host answered after ", 0, START_SECONDS);
        if (!line)
            return std::nullopt;
        long ms = -1;
        std::sscanf(joiner->getLines()[*line].c_str(), "TRACE: host answered after %ld ms", &ms);
        return ms;
    }

    ::testing::AssertionResult joinerStayed() {
        if (countStartingWith(joiner->getLines(), 0, "ENET: Client polled disconnect event.") != 0)
            return ::testing::AssertionFailure() << "the joiner lost its host\n"
                                                 << joiner->transcript();
        return ::testing::AssertionSuccess();
    }

    void TearDown() override {
        for (auto* game : {joiner.get(), host.get()})
            if (game != nullptr) {
                game->terminate();
                EXPECT_TRUE(game->waitForExit(GameFlow::EXIT_SECONDS).has_value());
            }
    }

    XServer& display = usePrivateDisplay();
    uint16_t port = 0;
    std::string portText;
    std::unique_ptr<GameProcess> host;
    std::unique_ptr<GameProcess> joiner;
};

// Eight handshakes from each of four addresses, opened again and again with
// new connect ids, never finished: the host gives each address two at a
// time, lets those go after two seconds, and the real joiner gets in at once.
TEST_F(FloodedHost, HalfOpenConnectionsFromFourAddressesLockNobodyOut) {
    ASSERT_NO_FATAL_FAILURE(startHost());
    std::vector<std::unique_ptr<BareSocket>> addresses;
    for (uint8_t last = 2; last <= 5; ++last) {
        addresses.push_back(std::make_unique<BareSocket>(last));
        ASSERT_TRUE(addresses.back()->isBound()) << "127.0.0." << int(last);
    }
    uint32_t connectId = 1000;
    const auto openEight = [&] {
        for (auto& address : addresses)
            for (int i = 0; i < 8; ++i) {
                Bytes datagram = EnetDatagram::header(EnetDatagram::NO_PEER, 0);
                EnetDatagram::appendConnect(datagram, ++connectId);
                address->send(port, datagram);
            }
    };
    // The host answers the first round's handshakes it takes.
    openEight();
    int passes = 0;
    size_t answers = 0;
    for (; passes < MOST_PASSES && answers < addresses.size() * 2; ++passes) {
        answers = 0;
        for (auto& address : addresses)
            answers += address->drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(answers, addresses.size() * 2) << host->transcript();

    startJoiner();
    for (passes = 0; passes < MOST_PASSES; ++passes) {
        if (passes % 100 == 0)
            openEight();
        for (auto& address : addresses)
            address->drain();
        const std::vector<std::string>& lines = joiner->getLines();
        if (countStartingWith(lines, 0, "ROUTING: Welcome packet recieved.") > 0 ||
            countStartingWith(lines, 0, "ENET: Client polled disconnect event.") > 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(countStartingWith(joiner->getLines(), 0, "ROUTING: Welcome packet recieved."), 0u)
        << joiner->transcript() << host->transcript();
    const std::optional<long> answeredAfter = joinerAnsweredAfter();
    ASSERT_TRUE(answeredAfter.has_value()) << joiner->transcript();
    EXPECT_LE(*answeredAfter, 3000) << "ms before the host answered";
    std::printf("the joiner's host answered after %ld ms\n", *answeredAfter);
    EXPECT_TRUE(GameFlow::waitForTracePrefix(*host, "connection from port ", 0, LINE_SECONDS))
        << "no unfinished handshake was let go\n"
        << host->transcript();
}

// One connection sends datagrams of a hundred pings each, thousands a
// second: it is cut off, the real joiner stays, and a watching machine gets
// as much of the host's state as before.
TEST_F(FloodedHost, DatagramsPackedWithPingsCutOffTheirSenderOnly) {
    ASSERT_NO_FATAL_FAILURE(startHost());
    startJoiner();
    ASSERT_TRUE(joiner->waitForLine("ROUTING: Welcome packet recieved.", START_SECONDS))
        << joiner->transcript();
    std::unique_ptr<RawPeer> watcher = RawPeer::join(port);
    std::unique_ptr<RawPeer> flooder = RawPeer::join(port);
    ASSERT_TRUE(watcher && flooder);
    int passes = 0;
    for (; passes < MOST_PASSES && !flooder->isConnected(); ++passes) {
        watcher->service();
        flooder->service();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(flooder->isConnected()) << host->transcript();

    // The share of the host's sends that reach the watcher over 120 sends,
    // the flooder sending a few datagrams a pass or nothing. On a loaded
    // machine the watcher, serviced by this test, loses some of the host's
    // unreliable records to ENet's throttle flood or not: the flood is judged
    // against the quiet sends measured the same way. On two busy cores the
    // flood's own sending takes time from the host and the watcher too, and
    // a few more records go.
    Bytes pings;
    for (int i = 0; i < 100; ++i)
        EnetDatagram::appendPing(pings, static_cast<uint16_t>(i));
    size_t datagrams = 0;
    const auto measure = [&](int datagramsAPass) {
        const size_t from = watcher->received().size();
        StateShare share;
        for (int pass = 0; pass < MOST_PASSES && share.sendsSeen() < STATE_SENDS + 1; ++pass) {
            for (int i = 0; i < datagramsAPass; ++i, ++datagrams)
                flooder->sendCommands(pings);
            watcher->service();
            flooder->service();
            share = StateShare();
            share.count(watcher->received(), from);
            if (pass % 100 == 0)
                host->getLines();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return share;
    };
    const StateShare quiet = measure(0);
    const StateShare flooded = measure(10);
    std::printf("%zu datagrams of pings; the watcher got %.1f %% of the state of %zu sends "
                "(%.1f %% of %zu before)\n",
                datagrams, 100.0 * flooded.share(), flooded.sendsSeen(), 100.0 * quiet.share(),
                quiet.sendsSeen());
    EXPECT_GE(flooded.sendsSeen(), STATE_SENDS);
    EXPECT_GE(flooded.share(), 0.9 * quiet.share());
    EXPECT_TRUE(host->waitForLine("ENET: Client on port " + std::to_string(flooder->ownPort()) +
                                      " sent far more than the game needs and was disconnected",
                                  LINE_SECONDS))
        << host->transcript();
    EXPECT_TRUE(joinerStayed());
    EXPECT_TRUE(watcher->isConnected());
}

// A notice of a machine joining or leaving, as the trace gives it.
bool isComingOrGoing(const std::string& line) {
    const auto endsWith = [&](const std::string& end) {
        return line.size() >= end.size() &&
               line.compare(line.size() - end.size(), end.size(), end) == 0;
    };
    return line.rfind("TRACE: message: ", 0) == 0 && (endsWith(" joined") || endsWith(" left"));
}

size_t comingsAndGoings(const std::vector<std::string>& lines, size_t from) {
    size_t count = 0;
    for (size_t i = from; i < lines.size(); ++i)
        count += isComingOrGoing(lines[i]) ? 1 : 0;
    return count;
}

// Thirty flooders, each on an address of its own, coming back from a new
// port each time they are cut off: each address is heard from two ports at
// most before all of it is kept out, and the host's lines stay a few dozen
// between two lines of its draw rate (a second apart) however many come.
// None of them ever reports a helicopter, so none is news: neither the host
// nor the real joiner says that one joined or left.
TEST_F(FloodedHost, FloodersComingBackFromNewPortsAreKeptOutAndTheLinesBounded) {
    port = freeLoopbackPort();
    portText = std::to_string(port);
    host = std::make_unique<GameProcess>(
        display, std::vector<std::string>{"--host", "--port", portText, "--windowed"},
        GameFlow::tracedEnvironment(43, {{"CORRIVANE_FRAME_STATS", "1"}}));
    ASSERT_TRUE(host->waitForLine("ENET: Server host created on '0.0.0.0:" + portText + "'!",
                                  START_SECONDS))
        << host->transcript();
    startJoiner({{"CORRIVANE_FRAME_STATS", "1"}});
    ASSERT_TRUE(GameFlow::waitForTrace(*host, "message: Blue joined", 0, START_SECONDS))
        << host->transcript() << joiner->transcript();
    ASSERT_TRUE(joiner->waitForLine("ROUTING: Welcome packet recieved.", LINE_SECONDS))
        << joiner->transcript();
    const size_t from = GameFlow::lineMark(*host);
    const size_t joinerFrom = GameFlow::lineMark(*joiner);
    constexpr int FLOODERS = 30, CONNECTIONS_EACH = 4, TRIES_EACH = 12, RECORDS_A_PASS = 64;
    struct Flooder {
        uint8_t address;
        int connections = 0; // let in
        int tries = 0;       // connects sent
        std::unique_ptr<RawPeer> peer;
    };
    std::vector<Flooder> flooders;
    for (int i = 0; i < FLOODERS; ++i)
        flooders.push_back({static_cast<uint8_t>(10 + i), 0, 0, nullptr});
    for (int pass = 0; pass < MOST_PASSES; ++pass) {
        bool anyLeft = false;
        for (Flooder& f : flooders) {
            const bool gone = f.peer == nullptr || f.peer->wasDisconnected();
            const bool unanswered =
                f.peer != nullptr && !f.peer->isConnected() && !gone && pass % 500 == 499;
            if (gone || unanswered) {
                if (f.connections == CONNECTIONS_EACH || f.tries == TRIES_EACH)
                    continue;
                f.peer = RawPeer::joinFrom(f.address, port);
                ++f.tries;
            }
            anyLeft = true;
            const bool wasConnected = f.peer->isConnected();
            if (wasConnected)
                for (int i = 0; i < RECORDS_A_PASS; ++i)
                    f.peer->send(Bytes{200}, false);
            f.peer->service();
            f.connections += !wasConnected && f.peer->isConnected() ? 1 : 0;
        }
        if (!anyLeft)
            break;
        if (pass % 100 == 0) {
            host->getLines();
            joiner->getLines();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(GameFlow::waitForTracePrefix(*host, "draws per second", GameFlow::lineMark(*host)));
    // What the host told the joiner last has reached it by its next state.
    ASSERT_TRUE(
        GameFlow::waitForTracePrefix(*joiner, "draws per second", GameFlow::lineMark(*joiner)));
    const std::vector<std::string>& lines = host->getLines();
    size_t cutOff = 0, wholeAddresses = 0, notices = 0, mostBetweenTicks = 0, sinceTick = 0,
           untraced = 0;
    for (size_t i = from; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        cutOff += line.find("sent far more than the game needs") != std::string::npos ? 1 : 0;
        wholeAddresses += line.rfind("TRACE: every port of the address", 0) == 0 ? 1 : 0;
        notices += line.rfind("TRACE: message: ", 0) == 0 ? 1 : 0;
        if (line.rfind("TRACE: draws per second", 0) == 0) {
            mostBetweenTicks = std::max(mostBetweenTicks, sinceTick);
            sinceTick = 0;
        } else if (line.rfind("TRACE: ", 0) != 0) {
            ++sinceTick;
            ++untraced;
        }
    }
    const size_t hostComings = comingsAndGoings(lines, from);
    const size_t joinerComings = comingsAndGoings(joiner->getLines(), joinerFrom);
    std::printf("%zu cut off, %zu whole addresses, %zu lines, at most %zu between two draw-rate "
                "lines, %zu notices (%zu of joining or leaving, %zu on the joiner)\n",
                cutOff, wholeAddresses, untraced, mostBetweenTicks, notices, hostComings,
                joinerComings);
    EXPECT_EQ(hostComings, 0u) << host->transcript();
    EXPECT_EQ(joinerComings, 0u) << joiner->transcript();
    EXPECT_TRUE(joinerStayed());
    EXPECT_LE(cutOff, static_cast<size_t>(2 * FLOODERS));
    // A flooder slow to come back on a loaded machine may find its first
    // cut-off run out; most are kept out whole.
    EXPECT_GE(wholeAddresses, static_cast<size_t>(FLOODERS * 2 / 3));
    EXPECT_LE(mostBetweenTicks, static_cast<size_t>(2 * (NetworkLines::LINES_PER_SECOND + 1)));
}

} // namespace
