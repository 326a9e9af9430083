/*
 * Runs a bare ENet host on loopback in the test's own thread, so neither end of the link moves
 * unless serviceOnce pumps both. The waiting calls repeat that pass until their condition holds or
 * a steady-clock deadline passes, and received packets gather in arrived until receive or
 * receiveFor takes them. The fixture picks a fresh port before each test, and host() or join()
 * then brings up the link with the listening end created before the dialling one.
 */
#include "support/remote_machine.h"

#include "net/network_link.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* LOOPBACK = "127.0.0.1";

ENetAddress loopback(uint16_t port) {
    ENetAddress address;
    enet_address_set_host(&address, LOOPBACK);
    address.port = port;
    return address;
}

// Our side's events are only drained here: the test looks at what it sent.
void drain(ENetHost* ours) {
    ENetEvent event;
    // With a time-out of 0 each call returns at once, so the loop ends as soon as no event is
    // waiting. A received packet belongs to whoever takes the event and has to be destroyed here.
    while (ours != nullptr && enet_host_service(ours, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
    }
}

} // namespace

uint16_t RemoteMachine::freePort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel to choose; getsockname then reads the choice back. A failure at any
    // step gives 0, which SetUp checks for.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

std::unique_ptr<RemoteMachine> RemoteMachine::hostOn(uint16_t port) {
    const ENetAddress address = loopback(port);
    // Room for 4 peers with 2 channels each; the two zeros leave the bandwidth unlimited.
    ENetHost* host = enet_host_create(&address, 4, 2, 0, 0);
    if (host == nullptr)
        return nullptr;
    return std::unique_ptr<RemoteMachine>(new RemoteMachine(host));
}

std::unique_ptr<RemoteMachine> RemoteMachine::joinOn(uint16_t port) {
    ENetHost* host = enet_host_create(nullptr, 1, 2, 0, 0);
    if (host == nullptr)
        return nullptr;
    const ENetAddress address = loopback(port);
    // This only starts the handshake, which completes while serviceOnce runs. On failure no
    // RemoteMachine owns the host yet, so it is destroyed by hand.
    if (enet_host_connect(host, &address, 2, 0) == nullptr) {
        enet_host_destroy(host);
        return nullptr;
    }
    return std::unique_ptr<RemoteMachine>(new RemoteMachine(host));
}

RemoteMachine::~RemoteMachine() {
    enet_host_destroy(host);
}

void RemoteMachine::serviceOnce(ENetHost* ours) {
    // Our side goes first so that what it has queued is sent before the remote host looks; the
    // second drain lets it take the answers in the same pass.
    drain(ours);
    ENetEvent event;
    while (enet_host_service(host, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            connected = true;
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            Packet packet;
            // The bytes are copied because the ENet packet is destroyed a few lines below.
            packet.bytes.assign(event.packet->data, event.packet->data + event.packet->dataLength);
            packet.flags = event.packet->flags;
            arrived.push_back(packet);
            enet_packet_destroy(event.packet);
        }
    }
    drain(ours);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool RemoteMachine::waitConnected(ENetHost* ours, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!connected && std::chrono::steady_clock::now() < deadline)
        serviceOnce(ours);
    // Let our side take its own connect event too.
    for (int i = 0; i < 5; ++i)
        serviceOnce(ours);
    // The flag is read after the extra passes, which also run after a time-out, so a connection
    // completed in them still counts.
    return connected;
}

std::vector<RemoteMachine::Packet> RemoteMachine::receive(ENetHost* ours, size_t count,
                                                          int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Packets left from earlier passes count too: with 3 waiting and a count of 2, nothing is
    // serviced and all 3 are returned. After a time-out there may be fewer than count.
    while (arrived.size() < count && std::chrono::steady_clock::now() < deadline)
        serviceOnce(ours);
    std::vector<Packet> taken;
    taken.swap(arrived);
    return taken;
}

std::vector<RemoteMachine::Packet> RemoteMachine::receiveFor(ENetHost* ours, int milliseconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline)
        serviceOnce(ours);
    std::vector<Packet> taken;
    taken.swap(arrived);
    return taken;
}

void LoopbackLinkTest::SetUpTestSuite() {
    ASSERT_EQ(enet_initialize(), 0);
}

void LoopbackLinkTest::TearDownTestSuite() {
    enet_deinitialize();
}

void LoopbackLinkTest::SetUp() {
    port = RemoteMachine::freePort();
    ASSERT_NE(port, 0);
    NetworkLink::setPort(port);
}

void LoopbackLinkTest::TearDown() {
    // The remote host goes before our link shuts down, and both before the suite deinitializes
    // ENet. The default port is restored for tests that follow.
    remote.reset();
    NetworkLink::shutdown();
    NetworkLink::setPort(DEFAULT_GAME_PORT);
}

void LoopbackLinkTest::host() {
    testing::internal::CaptureStdout();
    NetworkLink::createServer();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(NetworkLink::isServer());
    remote = RemoteMachine::joinOn(port);
    ASSERT_TRUE(remote && remote->waitConnected(NetworkLink::getServerHost()));
}

void LoopbackLinkTest::join() {
    // The remote host must be listening before our client dials it.
    remote = RemoteMachine::hostOn(port);
    ASSERT_TRUE(remote);
    testing::internal::CaptureStdout();
    NetworkLink::createClient();
    NetworkLink::connect("127.0.0.1", port);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(remote->waitConnected(NetworkLink::getClientHost()));
}
