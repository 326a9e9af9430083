// The link over real ENet on the loopback address, each test on a UDP port
// the kernel has just handed out, so tests may run side by side.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <ifaddrs.h>
#include <map>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <enet/enet.h>
#include <gtest/gtest.h>

#include "net/messages.h"
#include "net/network_link.h"
#include "support/free_port.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Written as digits, so turning it into an address needs no name lookup. Both the link's connect
// and the test's own machines dial it.
const char* const LOOPBACK = "127.0.0.1";

// GoogleTest runs SetUp once before the first test and TearDown after the last, so ENet is ready
// before a test creates a host.
class EnetEnvironment : public testing::Environment {
  public:
    void SetUp() override { ASSERT_EQ(enet_initialize(), 0); }
    void TearDown() override { enet_deinitialize(); }
};
// GoogleTest takes ownership of the environment and deletes it, so nothing here may. The variable
// exists so that the registration runs during static initialization, before the tests start.
const testing::Environment* const enetEnvironment =
    testing::AddGlobalTestEnvironment(new EnetEnvironment);

// A UDP socket bound to a port of the kernel's choosing on every address, as
// the game host binds; held open it keeps that port taken.
class UdpSocket {
  public:
    // Port 0 lets the kernel choose; any other value asks for exactly that port. A failure does
    // not throw: it leaves `bound` false, which callers see as port() returning 0.
    explicit UdpSocket(uint16_t port = 0) : fd(socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(port);
        bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~UdpSocket() {
        if (fd >= 0)
            close(fd);
    }
    // A copy would close the same descriptor a second time, perhaps after the kernel had given its
    // number to another socket.
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Asks the kernel, because a socket made with port 0 learns its real port only from bind. Zero
    // means there is no bound socket, so comparing the result with a wanted port also checks that
    // the bind worked.
    uint16_t port() const {
        sockaddr_in address = {};
        socklen_t length = sizeof(address);
        if (!bound || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return 0;
        return ntohs(address.sin_port);
    }

  private:
    int fd;
    bool bound = false;
};

// A copy of an ENetEvent that owns its bytes and so outlives the packet. The peer is only
// borrowed: it belongs to its host and is gone once that host is destroyed.
struct Event {
    ENetEventType type = ENET_EVENT_TYPE_NONE;
    ENetPeer* peer = nullptr;
    Bytes data;
    uint32_t flags = 0;
};

// Services the hosts of a test and keeps each host's events in arrival
// order, so waiting for one host's event never swallows another's.
class Pump {
  public:
    // The hosts are borrowed and must live as long as the pump is used. Both ends of a connection
    // belong in the list, since ENet sends, answers and resends only while a host is being
    // serviced.
    explicit Pump(std::vector<ENetHost*> serviced) : hosts(std::move(serviced)) {}

    // Looks in the host's queue first, then services all hosts and looks again until the deadline.
    // The loop tests the clock last, so even a timeout of 0 gives one look and one round of
    // servicing; what that last round collects stays queued for the next call.
    bool next(ENetHost* host, ENetEventType type, Event& out, int timeoutMs = 3000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        do {
            std::deque<Event>& queue = events[host];
            // Events of another type that stand before the wanted one are dropped for good.
            // Waiting for a connect, for example, discards a packet queued ahead of it, so tests
            // must wait in the order in which one host's events matter.
            while (!queue.empty()) {
                Event event = queue.front();
                queue.pop_front();
                if (event.type == type) {
                    out = event;
                    return true;
                }
            }
            serviceOnce();
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    // The first `count` packets that reach `host`, fewer if they are slow.
    std::vector<Bytes> received(ENetHost* host, size_t count) {
        // The default timeout applies to each packet, not to the whole batch, so a slow sender can
        // hold this up for nearly three seconds per packet.
        std::vector<Bytes> packets;
        Event event;
        while (packets.size() < count && next(host, ENET_EVENT_TYPE_RECEIVE, event))
            packets.push_back(event.data);
        return packets;
    }

    // Every packet that reaches `host` before it has been quiet that long.
    std::vector<Bytes> receivedWithin(ENetHost* host, int quietMs) {
        // The quiet time starts afresh after each packet. With 300 ms, packets arriving after 100
        // ms and 350 ms are both returned, and the call ends at about 650 ms.
        std::vector<Bytes> packets;
        Event event;
        while (next(host, ENET_EVENT_TYPE_RECEIVE, event, quietMs))
            packets.push_back(event.data);
        return packets;
    }

  private:
    // Takes everything one host has before turning to the next. A host with nothing to report
    // costs about 1 ms, which keeps the waiting loops from spinning; zero and an error's negative
    // result both end the inner loop.
    void serviceOnce() {
        for (ENetHost* host : hosts) {
            ENetEvent event;
            while (enet_host_service(host, &event, 1) > 0)
                keep(host, event);
        }
    }

    // ENet hands a received packet over to the caller, so its bytes and flags are copied before it
    // is destroyed. Connect and disconnect events carry no packet and are kept with empty data.
    void keep(ENetHost* host, ENetEvent& event) {
        Event kept;
        kept.type = event.type;
        kept.peer = event.peer;
        if (event.packet != nullptr) {
            kept.data.assign(event.packet->data, event.packet->data + event.packet->dataLength);
            kept.flags = event.packet->flags;
            enet_packet_destroy(event.packet);
        }
        events[host].push_back(kept);
    }

    std::vector<ENetHost*> hosts;
    // Indexing creates an empty queue the first time a host is asked for, so no host needs
    // registering here.
    std::map<ENetHost*, std::deque<Event>> events;
};

// An ENet host of the test's own, standing for the machine at the other end.
class OtherMachine {
  public:
    // With port 0 the host gets no address to listen on and can only dial out; any other port
    // makes it accept connections on every address. It has room for 4 peers and 2 channels,
    // without bandwidth limits. If creation fails, `host` is null.
    explicit OtherMachine(uint16_t listenPort) {
        ENetAddress address = {ENET_HOST_ANY, listenPort};
        host = enet_host_create(listenPort != 0 ? &address : nullptr, 4, 2, 0, 0);
    }
    ~OtherMachine() {
        if (host != nullptr)
            enet_host_destroy(host);
    }
    OtherMachine(const OtherMachine&) = delete;
    OtherMachine& operator=(const OtherMachine&) = delete;

    // Only starts the connection. It is made while both ends are serviced, so a test must wait for
    // the connect events before it sends.
    ENetPeer* dial(uint16_t port) {
        ENetAddress address = {0, port};
        enet_address_set_host(&address, LOOPBACK);
        return enet_host_connect(host, &address, 2, 0);
    }

    // Owned here. The peers that dial returns live inside this host and die with it.
    ENetHost* host = nullptr;
};

// The packed bytes of one sample of each message, cut to the size actually used. Tests compare
// whole lists of these, so a changed byte, a lost record or a swapped order all show up.
std::vector<Bytes> everyRecord() {
    std::vector<WireRecord> records = {
        pack(PlayerMessage{2, -1, 0, 0.5f, true, 1.25f, 7, false}),
        pack(WelcomeMessage{1, 4, 9}),
        pack(MoveMessage{3, false, 5, 6, 1, 0, 270.0f, 270.0f, 0.25f, 4.0f}),
        pack(ValueMessage{MSG_PLAYER_JOINED, 1}),
        pack(ValueMessage{MSG_PLAYER_LEFT, 2}),
        pack(GameStartMessage()),
        pack(ValueMessage{MSG_ENEMY_SPAWN, 7}),
        pack(EnemyStateMessage{7, 4, true, true, false, 2}),
        pack(ValueMessage{MSG_ENEMY_DESTROYED, 7}),
        pack(ValueMessage{MSG_NEW_ROUND, 3}),
        pack(EnemyDeflectedMessage{7, 0, -1, 1}),
        pack(ValueMessage{MSG_MAP, 2}),
    };
    std::vector<Bytes> wires;
    for (const WireRecord& r : records)
        wires.emplace_back(r.bytes, r.bytes + r.size);
    return wires;
}

class NetworkLinkTest : public testing::Test {
  protected:
    // The port must be set before a test hosts, since createServer takes no argument. If no port
    // was found, the fatal failure makes GoogleTest skip the test body but still run TearDown.
    void SetUp() override {
        port = freeLoopbackPort();
        ASSERT_NE(port, 0);
        NetworkLink::setPort(port);
    }
    // The link's state is static and outlives the fixture, so hosts and port are put back for the
    // next test. The pump may still hold pointers to the closed hosts, but its destructor does not
    // touch them.
    void TearDown() override {
        NetworkLink::shutdown();
        NetworkLink::setPort(DEFAULT_GAME_PORT);
    }

    // Takes a plain function pointer, so calls with arguments must do their own capturing.
    // GoogleTest allows one stdout capture at a time, so the action may not start another.
    std::string printedBy(void (*action)()) {
        testing::internal::CaptureStdout();
        action();
        return testing::internal::GetCapturedStdout();
    }

    std::string serverLine() const {
        return "ENET: Server host created on '0.0.0.0:" + std::to_string(port) + "'!\n";
    }

    // Makes this process's joining host and dials the port, quietly.
    void dialQuietly() {
        // The client host has to exist before connect, which otherwise fails. On return the
        // connection is only begun, and needs servicing to complete.
        printedBy(NetworkLink::createClient);
        testing::internal::CaptureStdout();
        NetworkLink::connect(LOOPBACK, port);
        testing::internal::GetCapturedStdout();
    }

    // Hosts and joins in this one process, quietly; `joiner` is the host's
    // peer for the joined machine.
    void hostAndJoin() {
        testing::internal::CaptureStdout();
        NetworkLink::createServer();
        NetworkLink::createClient();
        NetworkLink::connect(LOOPBACK, port);
        testing::internal::GetCapturedStdout();
        // A fatal assertion leaves only this helper, not the test that called it. Callers
        // therefore wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on with a null pump
        // and joiner.
        ASSERT_TRUE(NetworkLink::isServer() && NetworkLink::isClient());
        pump.reset(new Pump({NetworkLink::getServerHost(), NetworkLink::getClientHost()}));
        Event joined, welcomed;
        // While this waits for the host's event, the joiner's event may arrive too; it is put in
        // its own queue and found by the next wait.
        ASSERT_TRUE(pump->next(NetworkLink::getServerHost(), ENET_EVENT_TYPE_CONNECT, joined));
        ASSERT_TRUE(pump->next(NetworkLink::getClientHost(), ENET_EVENT_TYPE_CONNECT, welcomed));
        EXPECT_EQ(welcomed.peer, NetworkLink::getServerPeer());
        joiner = joined.peer;
    }

    std::unique_ptr<Pump> pump;
    ENetPeer* joiner = nullptr;
    uint16_t port = 0;
};

TEST_F(NetworkLinkTest, RoleFollowsWhichHostsExist) {
    struct Step {
        const char* action;
        void (*run)();
        bool server, client, local;
    };
    // The steps build on each other: each starts from the state the one before left. Local means
    // that neither host exists, so it returns only after a shutdown.
    const Step steps[] = {
        {"nothing yet", [] {}, false, false, true},
        {"host", NetworkLink::createServer, true, false, false},
        {"join as well", NetworkLink::createClient, true, true, false},
        {"shut down", NetworkLink::shutdown, false, false, true},
        {"join only", NetworkLink::createClient, false, true, false},
        {"shut down again", NetworkLink::shutdown, false, false, true},
    };
    for (const Step& step : steps) {
        printedBy(step.run);
        EXPECT_EQ(NetworkLink::isServer(), step.server) << step.action;
        EXPECT_EQ(NetworkLink::isClient(), step.client) << step.action;
        EXPECT_EQ(NetworkLink::isLocal(), step.local) << step.action;
    }
}

TEST_F(NetworkLinkTest, HostLineShowsTheAnyAddressAndThePortInUse) {
    EXPECT_EQ(printedBy(NetworkLink::createServer), serverLine());
    ASSERT_NE(NetworkLink::getServerHost(), nullptr);
    EXPECT_EQ(NetworkLink::getServerHost()->address.port, port);
}

// Does not use the fixture, so no SetUp has changed the port. It relies on the fixture's TearDown
// restoring the default, and restores it itself for the tests that follow in this process.
TEST(NetworkLinkPort, IsTheGamePortUntilSet) {
    EXPECT_EQ(DEFAULT_GAME_PORT, 3724);
    EXPECT_EQ(NetworkLink::getPort(), DEFAULT_GAME_PORT);
    NetworkLink::setPort(41000);
    EXPECT_EQ(NetworkLink::getPort(), 41000);
    NetworkLink::setPort(DEFAULT_GAME_PORT);
}

TEST_F(NetworkLinkTest, HostingOnATakenPortFailsAndLeavesTheMachineLocal) {
    const UdpSocket squatter(port);
    // Proves that the socket really holds the port. Otherwise the failure expected below could not
    // be put down to the port being taken.
    ASSERT_EQ(squatter.port(), port);
    EXPECT_EQ(printedBy(NetworkLink::createServer), "ENET: Server host creation failed.\n");
    EXPECT_TRUE(NetworkLink::isLocal());
}

// Hosting again while hosting must not keep the old host (and its port).
TEST_F(NetworkLinkTest, HostingTwiceReplacesTheHost) {
    EXPECT_EQ(printedBy(NetworkLink::createServer), serverLine());
    // The success line a second time means the second bind worked, which it could not while the
    // first host's socket still held the port.
    EXPECT_EQ(printedBy(NetworkLink::createServer), serverLine());
    EXPECT_TRUE(NetworkLink::isServer());
}

TEST_F(NetworkLinkTest, JoinerLinesAndItsPeer) {
    EXPECT_EQ(printedBy(NetworkLink::createClient), "ENET: Client host created!\n");
    testing::internal::CaptureStdout();
    NetworkLink::connect(LOOPBACK, port);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ENET: Client peer created\n");
    // The peer exists as soon as dialling starts, so this passes although nobody is listening on
    // the port.
    ENetPeer* peer = NetworkLink::getServerPeer();
    ASSERT_NE(peer, nullptr);
    // ENet keeps the host part in network byte order but the port in the machine's own, so only
    // the first needs converting.
    EXPECT_EQ(peer->address.host, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(peer->address.port, port);
}

TEST_F(NetworkLinkTest, AJoinThatCannotStartPrintsItsFailureAndHasNoPeer) {
    struct Case {
        const char* what;
        bool clientHost;
        const char* text;
    };
    // The empty text fails inside the resolver without a name lookup, so no
    // query leaves this machine.
    const Case cases[] = {
        {"no client host", false, LOOPBACK},
        {"no address text", true, nullptr},
        {"an address that names nothing", true, ""},
    };
    for (const Case& c : cases) {
        // Clears the client host and peer of the case before, so that each case starts from
        // nothing.
        NetworkLink::shutdown();
        if (c.clientHost)
            printedBy(NetworkLink::createClient);
        testing::internal::CaptureStdout();
        NetworkLink::connect(c.text, port);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "ENET: Client peer creation failed.\n")
            << c.what;
        EXPECT_EQ(NetworkLink::getServerPeer(), nullptr) << c.what;
        // A failed join leaves the client host in place: the machine still counts as joined if it
        // had one.
        EXPECT_EQ(NetworkLink::isClient(), c.clientHost) << c.what;
    }
}

TEST_F(NetworkLinkTest, HostsHaveTheirPeerChannelAndBandwidthLimits) {
    printedBy(NetworkLink::createServer);
    printedBy(NetworkLink::createClient);
    const ENetHost* server = NetworkLink::getServerHost();
    const ENetHost* client = NetworkLink::getClientHost();
    ASSERT_NE(server, nullptr);
    ASSERT_NE(client, nullptr);
    // ENet counts bandwidth in bytes per second, and 0 means no limit. Only the joiner's sending
    // is limited, to 7200, and it has a single peer because it talks to one host.
    EXPECT_EQ(server->peerCount, 32u);
    EXPECT_EQ(server->channelLimit, 2u);
    EXPECT_EQ(server->incomingBandwidth, 0u);
    EXPECT_EQ(server->outgoingBandwidth, 0u);
    EXPECT_EQ(client->peerCount, 1u);
    EXPECT_EQ(client->channelLimit, 2u);
    EXPECT_EQ(client->incomingBandwidth, 0u);
    EXPECT_EQ(client->outgoingBandwidth, 7200u);
}

TEST_F(NetworkLinkTest, HostAndJoinerExchangeEveryRecordInOrder) {
    ASSERT_NO_FATAL_FAILURE(hostAndJoin());
    EXPECT_EQ(joiner->channelCount, 2u);
    EXPECT_EQ(NetworkLink::getServerPeer()->channelCount, 2u);

    const std::vector<Bytes> records = everyRecord();
    // Sent reliably because ENet then delivers everything on a channel in order; unreliable
    // packets could be lost and make the comparison fail by chance.
    for (const Bytes& r : records)
        NetworkLink::sendToServer(r.data(), r.size(), PACKET_RELIABLE);
    EXPECT_EQ(pump->received(NetworkLink::getServerHost(), records.size()), records)
        << "to the host";

    for (const Bytes& r : records)
        NetworkLink::broadcast(r.data(), r.size(), PACKET_RELIABLE);
    EXPECT_EQ(pump->received(NetworkLink::getClientHost(), records.size()), records) << "broadcast";

    for (const Bytes& r : records)
        NetworkLink::sendToPeer(joiner, r.data(), r.size(), PACKET_RELIABLE);
    EXPECT_EQ(pump->received(NetworkLink::getClientHost(), records.size()), records)
        << "to the joiner";
}

// What a machine sends that is longer than any record is refused by ENet on
// arrival, fragment by fragment, so nothing of it is gathered in memory: once
// dozens of its datagrams have come in, the receiver holds none of it. The
// record as long as the longest goes first and arrives.
void sendLongerThanAnyRecord(ENetPeer* peer) {
    // The accepted packet is filled with 2 and the refused ones with 12, so one cannot be mistaken
    // for the other when contents are compared. ENet copies the bytes into each packet, so these
    // buffers may go when the function returns.
    const Bytes longest(MAX_RECORD_SIZE, 2);
    const Bytes oneByteTooLong(MAX_RECORD_SIZE + 1, 12);
    const Bytes megabyte(1 << 20, 12);
    const Bytes fragmented(200 * 1024, 12);
    enet_peer_send(peer, GAME_CHANNEL,
                   enet_packet_create(longest.data(), longest.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_peer_send(peer, GAME_CHANNEL,
                   enet_packet_create(oneByteTooLong.data(), oneByteTooLong.size(),
                                      ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT));
    // Goes on the second channel and, like the megabyte after it, is far too long for one
    // datagram. This one is split into unreliable fragments and the megabyte into reliable ones,
    // so both ways of gathering fragments are tried.
    enet_peer_send(peer, 1,
                   enet_packet_create(fragmented.data(), fragmented.size(),
                                      ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT));
    enet_peer_send(peer, 1,
                   enet_packet_create(megabyte.data(), megabyte.size(), ENET_PACKET_FLAG_RELIABLE));
}

// Low enough to be reached with certainty: at roughly 1,400 bytes a datagram, the 204,800-byte
// packet alone needs more than 140.
constexpr enet_uint32 DATAGRAMS_OF_THE_LONG_PACKETS = 50;

// `sender` is the receiver's own peer for the sending machine, not the peer the sender used,
// because what is held in memory is counted on the receiving side.
void expectOnlyTheLongestRecordHeld(Pump& pump, ENetHost* receiver, ENetPeer* sender) {
    // Read before the queued packets travel, so datagrams from the connection handshake do not
    // count towards the fifty.
    const enet_uint32 datagramsBefore = receiver->totalReceivedPackets;
    EXPECT_EQ(pump.received(receiver, 1), std::vector<Bytes>{Bytes(MAX_RECORD_SIZE, 2)});
    std::vector<size_t> longer;
    Event more;
    // The limit of 1000 short passes keeps the test from hanging if the datagrams stop coming.
    for (int pass = 0; pass < 1000 && receiver->totalReceivedPackets <
                                          datagramsBefore + DATAGRAMS_OF_THE_LONG_PACKETS;
         ++pass)
        if (pump.next(receiver, ENET_EVENT_TYPE_RECEIVE, more, 1))
            longer.push_back(more.data.size());
    // Tells apart the two ways out of the loop. Had it merely run out of passes, an empty list of
    // long packets would prove nothing.
    ASSERT_GE(receiver->totalReceivedPackets, datagramsBefore + DATAGRAMS_OF_THE_LONG_PACKETS);
    while (pump.next(receiver, ENET_EVENT_TYPE_RECEIVE, more, 0))
        longer.push_back(more.data.size());
    // Compares sizes rather than contents, so a failure prints a few numbers and not a megabyte of
    // bytes.
    EXPECT_EQ(longer, std::vector<size_t>{}) << "packets of these sizes arrived";
    EXPECT_EQ(sender->totalWaitingData, 0u) << "an unfinished packet is held";
}

TEST_F(NetworkLinkTest, NothingLongerThanTheLongestRecordReachesTheHost) {
    printedBy(NetworkLink::createServer);
    OtherMachine joiner(0);
    ENetPeer* toHost = joiner.dial(port);
    ASSERT_NE(toHost, nullptr);
    Pump both({NetworkLink::getServerHost(), joiner.host});
    Event joined, connected;
    ASSERT_TRUE(both.next(NetworkLink::getServerHost(), ENET_EVENT_TYPE_CONNECT, joined));
    ASSERT_TRUE(both.next(joiner.host, ENET_EVENT_TYPE_CONNECT, connected));
    sendLongerThanAnyRecord(toHost);
    // `toHost` is the joiner's end of the connection and `joined.peer` the host's end of the same
    // one; the check needs the latter.
    expectOnlyTheLongestRecordHeld(both, NetworkLink::getServerHost(), joined.peer);
}

TEST_F(NetworkLinkTest, NothingLongerThanTheLongestRecordReachesAJoinedMachine) {
    // The roles are turned round: the test's own host does the sending, so this tries the limit on
    // the link's client host.
    OtherMachine host(port);
    ASSERT_NE(host.host, nullptr);
    dialQuietly();
    Pump both({NetworkLink::getClientHost(), host.host});
    Event joined, connected;
    ASSERT_TRUE(both.next(host.host, ENET_EVENT_TYPE_CONNECT, joined));
    ASSERT_TRUE(both.next(NetworkLink::getClientHost(), ENET_EVENT_TYPE_CONNECT, connected));
    sendLongerThanAnyRecord(joined.peer);
    expectOnlyTheLongestRecordHeld(both, NetworkLink::getClientHost(),
                                   NetworkLink::getServerPeer());
}

// Eight connections from one address at most, so that one machine cannot
// take every connection the host has; the ninth gets in once one has gone.
TEST_F(NetworkLinkTest, OneAddressHoldsAtMostEightConnections) {
    printedBy(NetworkLink::createServer);
    ENetHost* server = NetworkLink::getServerHost();
    std::vector<std::unique_ptr<OtherMachine>> machines;
    std::vector<ENetHost*> serviced = {server};
    for (int i = 0; i < 9; ++i) {
        // Each machine has its own ENet host and so its own UDP port, but all share the loopback
        // address. They are held by pointer because an OtherMachine cannot be copied or moved when
        // the vector grows.
        machines.push_back(std::make_unique<OtherMachine>(0));
        ASSERT_NE(machines.back()->dial(port), nullptr);
        serviced.push_back(machines.back()->host);
    }
    Pump all(serviced);
    std::vector<ENetPeer*> joined;
    Event event;
    while (joined.size() < 8 && all.next(server, ENET_EVENT_TYPE_CONNECT, event))
        joined.push_back(event.peer);
    ASSERT_EQ(joined.size(), 8u);
    // The host has 32 peers, so there is still room when the ninth is kept out; only the count for
    // its address can be the reason. Which of the nine is left waiting does not matter.
    EXPECT_FALSE(all.next(server, ENET_EVENT_TYPE_CONNECT, event, 1500)) << "a ninth got in";

    // Frees the peer at once, without waiting for the other side to acknowledge and without a
    // disconnect event on the host.
    enet_peer_disconnect_now(joined.front(), 0);
    // Ten seconds instead of the usual three, because ENet waits longer between tries the more
    // often a connection request goes unanswered.
    EXPECT_TRUE(all.next(server, ENET_EVENT_TYPE_CONNECT, event, 10000))
        << "the ninth, trying again, gets the connection that was freed";
}

// Whether the datagram, as it came off the socket, holds a DISCONNECT.
// A goodbye travels with acknowledgements and pings at most.
bool carriesDisconnect(const uint8_t* data, size_t length) {
    if (length < 2)
        return false;
    const bool sentTime = (data[0] << 8 & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0;
    size_t at = sentTime ? 4 : 2;
    while (at + sizeof(ENetProtocolCommandHeader) <= length) {
        const uint8_t command = data[at] & ENET_PROTOCOL_COMMAND_MASK;
        if (command == ENET_PROTOCOL_COMMAND_DISCONNECT)
            return true;
        const size_t size = enet_protocol_command_size(command);
        if (size == 0 || command >= ENET_PROTOCOL_COMMAND_SEND_RELIABLE)
            return false;
        at += size;
    }
    return false;
}

std::atomic<int> goodbyesLost{0};

int loseTheFirstGoodbye(ENetHost* host, ENetEvent*) {
    if (goodbyesLost > 0 || !carriesDisconnect(host->receivedData, host->receivedDataLength))
        return 0;
    ++goodbyesLost;
    return 1;
}

// A machine leaving over a slow link whose first goodbye is lost sends it
// again and is heard, rather than leaving the others to think it silent.
TEST_F(NetworkLinkTest, AGoodbyeLostOnceOnASlowLinkIsSentAgainBeforeTheMachineGoes) {
    printedBy(NetworkLink::createServer);
    ENetHost* server = NetworkLink::getServerHost();
    OtherMachine other(0);
    ASSERT_NE(other.dial(port), nullptr);
    Pump both({server, other.host});
    Event joined, welcomed;
    ASSERT_TRUE(both.next(server, ENET_EVENT_TYPE_CONNECT, joined));
    ASSERT_TRUE(both.next(other.host, ENET_EVENT_TYPE_CONNECT, welcomed));
    // As the host has measured a link of 80 ms each way.
    ENetPeer& leaving = *joined.peer;
    leaving.roundTripTime = 160;
    leaving.roundTripTimeVariance = 20;
    goodbyesLost = 0;
    other.host->intercept = loseTheFirstGoodbye;

    std::atomic<bool> told{false};
    std::atomic<enet_uint32> toldData{0};
    std::atomic<bool> said{false};
    std::thread otherSide([&] {
        ENetEvent event;
        while (!told && !said)
            if (enet_host_service(other.host, &event, 1) > 0 &&
                event.type == ENET_EVENT_TYPE_DISCONNECT) {
                toldData = event.data;
                told = true;
            }
    });
    NetworkLink::sayGoodbye();
    said = true;
    otherSide.join();
    EXPECT_EQ(goodbyesLost, 1);
    EXPECT_TRUE(told) << "the goodbye was not sent again before the machine went";
    EXPECT_EQ(toldData, GOODBYE);
}

TEST_F(NetworkLinkTest, RecordsTravelThroughTheTemplatesWithTheirFlags) {
    ASSERT_NO_FATAL_FAILURE(hostAndJoin());

    const PlayerMessage sent{3, 0, 1, 0.5f, false, 0.0f, 11, true};
    NetworkLink::sendToServer(sent, PACKET_UNRELIABLE);
    Event event;
    ASSERT_TRUE(pump->next(NetworkLink::getServerHost(), ENET_EVENT_TYPE_RECEIVE, event));
    PlayerMessage received;
    ASSERT_TRUE(unpack(event.data.data(), event.data.size(), received));
    // The size on the wire is pinned as well as the fields, since both ends must agree on the
    // layout.
    EXPECT_EQ(event.data.size(), 36u);
    EXPECT_EQ(received.score, 11);
    EXPECT_TRUE(received.dead);
    // ENet marks a received packet with the way it was sent, so the flag can be checked at the
    // receiving end.
    EXPECT_EQ(event.flags & ENET_PACKET_FLAG_RELIABLE, 0u);

    NetworkLink::broadcast(GameStartMessage(), PACKET_RELIABLE);
    ASSERT_TRUE(pump->next(NetworkLink::getClientHost(), ENET_EVENT_TYPE_RECEIVE, event));
    // A game start has no content beyond its type, so the whole record is one byte.
    EXPECT_EQ(event.data, Bytes{MSG_GAME_START});
    EXPECT_NE(event.flags & ENET_PACKET_FLAG_RELIABLE, 0u);
}

// The host here is the test's own, so the link is only joined: its
// broadcast must reach nobody while its sendToServer does.
TEST_F(NetworkLinkTest, AJoinedMachineBroadcastsNothing) {
    OtherMachine host(port);
    ASSERT_NE(host.host, nullptr);
    dialQuietly();
    Pump pump({host.host, NetworkLink::getClientHost()});
    Event event;
    ASSERT_TRUE(pump.next(NetworkLink::getClientHost(), ENET_EVENT_TYPE_CONNECT, event));
    ASSERT_TRUE(pump.next(host.host, ENET_EVENT_TYPE_CONNECT, event));

    // Goes out first and with another value, so if it did reach the host it would appear in the
    // list as a record ending in 1, 0, 0, 0.
    NetworkLink::broadcast(ValueMessage{MSG_MAP, 1}, PACKET_RELIABLE);
    NetworkLink::sendToServer(ValueMessage{MSG_MAP, 2}, PACKET_RELIABLE);
    // Eight bytes: the type 11, three zero bytes, then the value 2 with its lowest byte first. The
    // 300 ms of quiet give a stray broadcast time to turn up.
    EXPECT_EQ(pump.receivedWithin(host.host, 300), (std::vector<Bytes>{{11, 0, 0, 0, 2, 0, 0, 0}}));
}

// The joiner here is the test's own, so the link is only hosting: its
// sendToServer must reach nobody while its broadcast does.
TEST_F(NetworkLinkTest, AHostingMachineSendsNothingToAServer) {
    printedBy(NetworkLink::createServer);
    OtherMachine joiner(0);
    ASSERT_NE(joiner.dial(port), nullptr);
    Pump pump({NetworkLink::getServerHost(), joiner.host});
    Event event;
    ASSERT_TRUE(pump.next(joiner.host, ENET_EVENT_TYPE_CONNECT, event));
    ASSERT_TRUE(pump.next(NetworkLink::getServerHost(), ENET_EVENT_TYPE_CONNECT, event));

    // Value 1 must not arrive anywhere; the joiner should see only the 3 that is broadcast next.
    NetworkLink::sendToServer(ValueMessage{MSG_MAP, 1}, PACKET_RELIABLE);
    NetworkLink::broadcast(ValueMessage{MSG_MAP, 3}, PACKET_RELIABLE);
    EXPECT_EQ(pump.receivedWithin(joiner.host, 300),
              (std::vector<Bytes>{{11, 0, 0, 0, 3, 0, 0, 0}}));
}

TEST_F(NetworkLinkTest, ALocalMachineSendsNothingAndStaysLocal) {
    testing::internal::CaptureStdout();
    NetworkLink::broadcast(GameStartMessage(), PACKET_RELIABLE);
    NetworkLink::sendToServer(PlayerMessage(), PACKET_UNRELIABLE);
    // A local machine has no connection to name, so the peer is null. The call must return without
    // printing or creating a host.
    NetworkLink::sendToPeer(nullptr, GameStartMessage(), PACKET_RELIABLE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(NetworkLink::isLocal());
}

// Nobody listens on the port: the peer never connects, and ENet refuses to
// queue for it. Each refused packet must be freed (the leak check sees it).
TEST_F(NetworkLinkTest, SendingBeforeTheHostAnswersDropsThePacket) {
    dialQuietly();
    ASSERT_NE(NetworkLink::getServerPeer(), nullptr);
    // Nothing services the client host in this test, so the peer is still connecting at each of
    // the 20 sends.
    for (int tick = 0; tick < 20; ++tick)
        NetworkLink::sendToServer(MoveMessage(), PACKET_UNRELIABLE);
    EXPECT_TRUE(NetworkLink::isClient());
}

TEST_F(NetworkLinkTest, ShutdownLetsGoOfEverythingAndMayRepeat) {
    printedBy(NetworkLink::createServer);
    dialQuietly();
    // The first round closes a running host and a join still in progress; the second finds nothing
    // to close and must give the same results.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(printedBy(NetworkLink::shutdown), "");
        EXPECT_EQ(NetworkLink::getServerHost(), nullptr);
        EXPECT_EQ(NetworkLink::getClientHost(), nullptr);
        EXPECT_EQ(NetworkLink::getServerPeer(), nullptr);
        EXPECT_TRUE(NetworkLink::isLocal());
        // Sending after shutdown must do nothing, and in particular must not touch the hosts just
        // destroyed.
        NetworkLink::sendToServer(GameStartMessage(), PACKET_RELIABLE);
        NetworkLink::broadcast(GameStartMessage(), PACKET_RELIABLE);
    }
    EXPECT_EQ(printedBy(NetworkLink::createServer), serverLine()) << "the port is free again";
}

// Looks for an IPv4 interface that is up and is not loopback. An interface may be listed without
// an address, so the pointer is tested before its family is read.
bool hasReachableInterface() {
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return false;
    bool found = false;
    for (const ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next)
        found = found || (i->ifa_addr != nullptr && i->ifa_addr->sa_family == AF_INET &&
                          (i->ifa_flags & IFF_UP) != 0 && (i->ifa_flags & IFF_LOOPBACK) == 0);
    freeifaddrs(interfaces);
    return found;
}

TEST(NetworkLinkLocalIp, IsAnAddressOtherMachinesCanReach) {
    char text[16] = "";
    ASSERT_EQ(NetworkLink::getLocalIp(text, sizeof(text)), 0);
    in_addr parsed = {};
    ASSERT_EQ(inet_pton(AF_INET, text, &parsed), 1) << text;
    if (hasReachableInterface()) {
        EXPECT_NE(ntohl(parsed.s_addr) >> 24, 127u) << text << " is a loopback address";
    }
}

// Guard bytes around the part of the buffer the caller hands over show
// that nothing is written past its length.
TEST(NetworkLinkLocalIp, NeverWritesPastTheBuffer) {
    char full[16] = "";
    ASSERT_EQ(NetworkLink::getLocalIp(full, sizeof(full)), 0);
    const size_t exact = std::strlen(full) + 1;
    struct Case {
        size_t length;
        int result;
        std::string text;
    };
    const Case cases[] = {
        {0, 1, "\x7f"}, // untouched
        {1, 1, ""},     {4, 1, ""}, {exact - 1, 1, ""}, {exact, 0, full}, {16, 0, full},
    };
    for (const Case& c : cases) {
        char buffer[32];
        std::memset(buffer, 0x7f, sizeof(buffer));
        buffer[sizeof(buffer) - 1] = '\0';
        EXPECT_EQ(NetworkLink::getLocalIp(buffer, c.length), c.result) << c.length;
        EXPECT_EQ(std::string(buffer, c.text.size()), c.text) << c.length;
        // Starts at the first byte beyond the length handed over: for a length of 4, bytes 4 to 30
        // must still hold 0x7f. Byte 31 is left out because it was set to null above.
        for (size_t i = c.length; i < sizeof(buffer) - 1; ++i)
            ASSERT_EQ(buffer[i], 0x7f) << "byte " << i << " of a buffer of " << c.length;
    }
    // A null buffer is refused with the same result as one that is too short, even though the
    // length given would be enough.
    EXPECT_EQ(NetworkLink::getLocalIp(nullptr, 16), 1);
}

} // namespace
