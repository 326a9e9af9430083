#pragma once
// The machine at the other end of a network test: a bare ENet host on
// loopback that either listens as the host our joined machine connects to, or
// joins our host. It keeps the packets it receives, in order.
#include <cstdint>
#include <memory>
#include <vector>

#include <enet/enet.h>
#include <gtest/gtest.h>

class RemoteMachine {
  public:
    struct Packet {
        std::vector<uint8_t> bytes;
        uint32_t flags = 0;
    };

    // A UDP port that nothing on this machine uses just now.
    static uint16_t freePort();
    // Listens on 127.0.0.1:port; null when the port is taken.
    static std::unique_ptr<RemoteMachine> hostOn(uint16_t port);
    // Connects to our host on 127.0.0.1:port.
    static std::unique_ptr<RemoteMachine> joinOn(uint16_t port);

    ~RemoteMachine();
    RemoteMachine(const RemoteMachine&) = delete;
    RemoteMachine& operator=(const RemoteMachine&) = delete;

    // Services this host and ours until the two are connected.
    bool waitConnected(ENetHost* ours, int timeoutMs = 3000);
    // Services both until `count` packets have arrived here, or the time is up;
    // then takes what has arrived.
    std::vector<Packet> receive(ENetHost* ours, size_t count, int timeoutMs = 2000);
    // Services both for a while and takes whatever arrived.
    std::vector<Packet> receiveFor(ENetHost* ours, int milliseconds);

  private:
    explicit RemoteMachine(ENetHost* host) : host(host) {}
    void serviceOnce(ENetHost* ours);

    ENetHost* host = nullptr;
    bool connected = false;
    std::vector<Packet> arrived;
};

// A test in which this machine hosts the remote one or joins it, over
// loopback on a port of the test's own.
class LoopbackLinkTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // This machine hosts; the remote machine joins it.
    void host();
    // This machine joins the remote one.
    void join();

    std::unique_ptr<RemoteMachine> remote;
    uint16_t port = 0;
};
