// The look at each datagram before ENet parses it: datagrams written byte by
// byte from ENet's layouts, every datagram two real ENet hosts exchange in
// the game's way, and forged fragments sent to the game's own hosts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <enet/enet.h>

#include "net/datagram_screen.h"
#include "net/messages.h"
#include "net/network_link.h"
#include "support/enet_datagrams.h"
#include "support/enet_library.h"
#include "support/free_port.h"
#include "support/loopback_link.h"
#include "support/raw_peer.h"

namespace {

using DatagramScreen::FRAGMENT;
using DatagramScreen::OTHER_CHANNEL;
using DatagramScreen::PASS;
using DatagramScreen::UNREADABLE;
using DatagramScreen::Verdict;

Bytes headed(const std::function<void(Bytes&)>& commands, bool withSentTime = true) {
    Bytes datagram = EnetDatagram::header(3, 1, withSentTime);
    commands(datagram);
    return datagram;
}

Bytes pings(int count) {
    return headed([count](Bytes& d) {
        for (int i = 0; i < count; ++i)
            EnetDatagram::appendPing(d, static_cast<uint16_t>(i));
    });
}

Bytes sent(uint8_t kind, uint8_t channel, size_t dataLength = MAX_RECORD_SIZE) {
    return headed(
        [=](Bytes& d) { EnetDatagram::appendSend(d, kind, channel, 1, Bytes(dataLength, 2)); });
}

Bytes cutShort(Bytes datagram, size_t by) {
    datagram.resize(datagram.size() - by);
    return datagram;
}

Bytes withByte(Bytes datagram, size_t at, uint8_t value) {
    datagram.at(at) = value;
    return datagram;
}

TEST(DatagramScreen, WalksEveryCommandByTheSizeOfItsKind) {
    const uint8_t RELIABLE = ENET_PROTOCOL_COMMAND_SEND_RELIABLE;
    const uint8_t UNRELIABLE = ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE;
    const uint8_t UNSEQUENCED = ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED;
    const Bytes ping = pings(1);
    const Bytes reliable = sent(RELIABLE, 0);
    const struct {
        const char* what;
        Bytes datagram;
        Verdict verdict;
        uint32_t commands;
    } cases[] = {
        {"a ping", ping, PASS, 1},
        {"a ping without the sent time",
         headed([](Bytes& d) { EnetDatagram::appendPing(d, 1); }, false), PASS, 1},
        {"a hundred pings", pings(100), PASS, 100},
        {"the header alone", headed([](Bytes&) {}), PASS, 0},
        {"a connect", headed([](Bytes& d) { EnetDatagram::appendConnect(d, 77); }), PASS, 1},
        {"a reliable record on channel 0", reliable, PASS, 1},
        {"an unreliable record on channel 0", sent(UNRELIABLE, 0), PASS, 1},
        {"an unsequenced record on channel 0", sent(UNSEQUENCED, 0), PASS, 1},
        {"an empty record on channel 0", sent(RELIABLE, 0, 0), PASS, 1},
        {"a ping, then two records", headed([](Bytes& d) {
             EnetDatagram::appendPing(d, 1);
             EnetDatagram::appendSend(d, ENET_PROTOCOL_COMMAND_SEND_RELIABLE, 0, 2, Bytes(36, 0));
             EnetDatagram::appendSend(d, ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE, 0, 3, Bytes(44, 2));
         }),
         PASS, 3},
        {"a reliable record on channel 1", sent(RELIABLE, 1), OTHER_CHANNEL, 1},
        {"an unreliable record on channel 1", sent(UNRELIABLE, 1), OTHER_CHANNEL, 1},
        {"an unsequenced record on channel 200", sent(UNSEQUENCED, 200), OTHER_CHANNEL, 1},
        {"a reliable fragment",
         headed([](Bytes& d) { EnetDatagram::appendFragmentStart(d, 1, 1u << 20, 1); }), FRAGMENT,
         1},
        {"an unreliable fragment",
         headed([](Bytes& d) { EnetDatagram::appendFragmentStart(d, 1, 2, 2000, false); }),
         FRAGMENT, 1},
        {"a ping, then a fragment", headed([](Bytes& d) {
             EnetDatagram::appendPing(d, 1);
             EnetDatagram::appendFragmentStart(d, 2, 4, 4000);
         }),
         FRAGMENT, 2},
        {"nothing", Bytes{}, UNREADABLE, 0},
        {"one byte", Bytes{0}, UNREADABLE, 0},
        {"a sent time cut in half", cutShort(headed([](Bytes&) {}), 1), UNREADABLE, 0},
        {"a compressed datagram", withByte(ping, 0, static_cast<uint8_t>(ping[0] | 0x40)),
         UNREADABLE, 0},
        {"a ping cut short", cutShort(ping, 1), UNREADABLE, 0},
        {"a record's data cut short", cutShort(reliable, 1), UNREADABLE, 0},
        {"a ping and two bytes more", headed([](Bytes& d) {
             EnetDatagram::appendPing(d, 1);
             d.push_back(5);
             d.push_back(0);
         }),
         UNREADABLE, 1},
        {"a command of kind 0", withByte(ping, 4, 0x80), UNREADABLE, 0},
        {"a command of kind 13", withByte(ping, 4, 0x8d), UNREADABLE, 0},
        {"a fragment cut short",
         cutShort(headed([](Bytes& d) { EnetDatagram::appendFragmentStart(d, 1, 2, 2000); }), 2),
         UNREADABLE, 0},
    };
    for (const auto& c : cases) {
        const DatagramScreen::Walk walk =
            DatagramScreen::walk(c.datagram.data(), c.datagram.size());
        EXPECT_EQ(walk.verdict, c.verdict) << c.what;
        EXPECT_EQ(walk.commands, c.commands) << c.what;
    }
}

// --- Real ENet on both sides -------------------------------------------------

const testing::Environment* const enetLibrary =
    testing::AddGlobalTestEnvironment(new EnetLibrary(EnetLibrary::UNTRACED));

// What the walk made of each datagram a plain ENet host received.
std::map<ENetHost*, std::vector<DatagramScreen::Walk>> walked;

int ENET_CALLBACK walkOnly(ENetHost* host, ENetEvent*) {
    walked[host].push_back(DatagramScreen::walk(host->receivedData, host->receivedDataLength));
    return 0;
}

class RealTraffic : public testing::Test {
  protected:
    void SetUp() override {
        walked.clear();
        for (int attempt = 0; attempt < 5 && server == nullptr; ++attempt) {
            address.host = ENET_HOST_ANY;
            address.port = freeLoopbackPort();
            server = enet_host_create(&address, 4, 2, 0, 0);
        }
        ASSERT_NE(server, nullptr);
        client = enet_host_create(nullptr, 1, 2, 0, 7200);
        ASSERT_NE(client, nullptr);
        server->intercept = walkOnly;
        client->intercept = walkOnly;
        enet_address_set_host(&address, "127.0.0.1");
        toServer = enet_host_connect(client, &address, 2, 0);
        ASSERT_NE(toServer, nullptr);
        ASSERT_TRUE(serviceUntil([&] { return toClient != nullptr && clientConnected; }));
    }

    void TearDown() override {
        if (client != nullptr)
            enet_host_destroy(client);
        if (server != nullptr)
            enet_host_destroy(server);
    }

    // Services both hosts until the condition holds, 5 s at most.
    bool serviceUntil(const std::function<bool()>& holds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!holds() && std::chrono::steady_clock::now() < deadline) {
            serviceOnce(server);
            serviceOnce(client);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return holds();
    }

    void serviceOnce(ENetHost* host) {
        ENetEvent event;
        while (enet_host_service(host, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT && host == server)
                toClient = event.peer;
            if (event.type == ENET_EVENT_TYPE_CONNECT && host == client)
                clientConnected = true;
            if (event.type == ENET_EVENT_TYPE_DISCONNECT && host == server)
                serverSawLeave = true;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                ++received[host];
                enet_packet_destroy(event.packet);
            }
        }
    }

    std::vector<Verdict> verdictsOf(ENetHost* host) {
        std::vector<Verdict> verdicts;
        for (const DatagramScreen::Walk& walk : walked[host])
            verdicts.push_back(walk.verdict);
        return verdicts;
    }

    ENetAddress address{};
    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    ENetPeer* toServer = nullptr;
    ENetPeer* toClient = nullptr;
    bool clientConnected = false;
    bool serverSawLeave = false;
    std::map<ENetHost*, int> received;
};

// Records of every size the game has, both ways, reliable and not, with the
// pings, acknowledgements, bandwidth and throttle messages ENet adds and the
// goodbye at the end: ENet builds nothing of it that the walk would drop.
TEST_F(RealTraffic, EverythingTheGameSendsIsWalkedToItsEndAndPasses) {
    int sentEachWay = 0;
    for (size_t length = 1; length <= MAX_RECORD_SIZE; ++length) {
        for (const uint32_t flags :
             {ENET_PACKET_FLAG_RELIABLE, ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT}) {
            const Bytes record(length, static_cast<uint8_t>(length));
            enet_peer_send(toServer, 0, enet_packet_create(record.data(), record.size(), flags));
            enet_peer_send(toClient, 0, enet_packet_create(record.data(), record.size(), flags));
            ++sentEachWay;
        }
        serviceOnce(server);
        serviceOnce(client);
    }
    enet_peer_ping(toServer);
    enet_peer_ping(toClient);
    enet_host_bandwidth_limit(server, 100000, 100000);
    enet_peer_throttle_configure(toClient, 1000, 3, 3);
    ASSERT_TRUE(serviceUntil([&] {
        return received[server] >= sentEachWay * 3 / 4 && received[client] >= sentEachWay * 3 / 4;
    }));
    enet_peer_disconnect(toServer, 0);
    ASSERT_TRUE(serviceUntil([&] { return serverSawLeave; }));

    for (ENetHost* host : {server, client}) {
        ASSERT_GE(walked[host].size(), 10u);
        EXPECT_EQ(verdictsOf(host), std::vector<Verdict>(walked[host].size(), PASS));
        for (const DatagramScreen::Walk& walk : walked[host])
            EXPECT_GE(walk.commands, 1u);
    }
}

// What the game never sends, as ENet itself builds it.
TEST_F(RealTraffic, AFragmentedPacketAndAnotherChannelAreSeenForWhatTheyAre) {
    const Bytes longer(3000, 1);
    enet_peer_send(toServer, 0,
                   enet_packet_create(longer.data(), longer.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(client);
    ASSERT_TRUE(serviceUntil([&] { return received[server] >= 1; }));
    const Bytes record(8, 3);
    enet_peer_send(toServer, 1, enet_packet_create(record.data(), record.size(), 0));
    enet_host_flush(client);
    ASSERT_TRUE(serviceUntil([&] { return received[server] >= 2; }));
    const std::vector<Verdict> verdicts = verdictsOf(server);
    EXPECT_GE(std::count(verdicts.begin(), verdicts.end(), FRAGMENT), 2);
    EXPECT_EQ(std::count(verdicts.begin(), verdicts.end(), OTHER_CHANNEL), 1);
}

// --- The game's own hosts ----------------------------------------------------

class ForgedFragments : public LoopbackLinkTest {
  protected:
    // Datagrams of starts of packets of their own, each claiming a million
    // pieces of one byte.
    void sendStarts(int datagrams, int startsEach) {
        uint16_t start = 1;
        for (int d = 0; d < datagrams; ++d) {
            Bytes commands;
            for (int s = 0; s < startsEach; ++s)
                EnetDatagram::appendFragmentStart(commands, start++, 1u << 20, 1);
            remote->sendCommands(commands);
        }
    }

    // Every one of them dropped whole: nothing of them waits in ENet.
    void expectAllDropped(ENetHost* ours, ENetPeer* sender, uint64_t droppedBefore, int datagrams) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (DatagramScreen::droppedCount() < droppedBefore + datagrams &&
               std::chrono::steady_clock::now() < deadline)
            remote->receiveFor(ours, 1);
        EXPECT_EQ(DatagramScreen::droppedCount(), droppedBefore + datagrams);
        ASSERT_NE(sender, nullptr);
        EXPECT_TRUE(enet_list_empty(&sender->channels[0].incomingReliableCommands));
        EXPECT_EQ(sender->totalWaitingData, 0u);
    }

    ENetPeer* onlyConnectedPeer(ENetHost* host) {
        for (size_t i = 0; i < host->peerCount; ++i)
            if (host->peers[i].state == ENET_PEER_STATE_CONNECTED)
                return &host->peers[i];
        return nullptr;
    }
};

TEST_F(ForgedFragments, TheHostDropsThemBeforeENetSetsAnythingAside) {
    ASSERT_NO_FATAL_FAILURE(host());
    ENetHost* ours = NetworkLink::getServerHost();
    const uint64_t before = DatagramScreen::droppedCount();
    sendStarts(8, 100);
    expectAllDropped(ours, onlyConnectedPeer(ours), before, 8);
    // The connection itself stands: a record after them still arrives.
    remote->send(Bytes{1, 2, 3});
    ENetEvent event;
    bool arrived = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!arrived && std::chrono::steady_clock::now() < deadline) {
        remote->service();
        while (enet_host_service(ours, &event, 1) > 0)
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                arrived = event.packet->dataLength == 3;
                enet_packet_destroy(event.packet);
            }
    }
    EXPECT_TRUE(arrived);
}

TEST_F(ForgedFragments, AJoinedMachineDropsThemFromItsHost) {
    ASSERT_NO_FATAL_FAILURE(join());
    const uint64_t before = DatagramScreen::droppedCount();
    sendStarts(8, 100);
    expectAllDropped(NetworkLink::getClientHost(), NetworkLink::getServerPeer(), before, 8);
}

} // namespace
