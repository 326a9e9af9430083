#pragma once
// A bare ENet machine of a test's own on the loopback address, speaking the
// game's protocol only through the bytes the test hands it: it joins the
// game's host, or hosts a game that the game's joined machine dials. It keeps
// what it receives, in order.
#include <cstdint>
#include <memory>
#include <vector>

#include <enet/enet.h>

using Bytes = std::vector<uint8_t>;

// The little-endian bytes of a 32-bit field, as the record tables lay it out.
void appendField(Bytes& record, uint32_t value);
void appendField(Bytes& record, int32_t value);
void appendField(Bytes& record, float value);
// A 32-bit little-endian field of a received record.
uint32_t wordAt(const Bytes& record, size_t offset);
float floatAt(const Bytes& record, size_t offset);

class RawPeer {
  public:
    struct Packet {
        Bytes bytes;
        bool reliable = false;
        uint32_t flags = 0; // as ENet delivered the packet
    };

    // Connects from 127.0.0.1 (a port of the kernel's choosing) to 127.0.0.1:port.
    // `connectData` goes with the connect (ENet's connect data).
    static std::unique_ptr<RawPeer> join(uint16_t port, enet_uint32 connectData = 0);
    // The same from another loopback address, 127.0.0.N.
    static std::unique_ptr<RawPeer> joinFrom(uint8_t lastByte, uint16_t port,
                                             enet_uint32 connectData = 0);
    // Listens on 127.0.0.1:port for the one machine that dials it; null when taken.
    static std::unique_ptr<RawPeer> host(uint16_t port);

    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    // One pass over this host's events without waiting.
    void service();
    // Services this host and ours (whose events are only drained: a test
    // looks at what our side sent) until the two are connected, or the time
    // is up.
    bool waitConnected(ENetHost* ours, int timeoutMs = 3000);
    // Services both until `count` packets have arrived here, or the time is
    // up; then takes everything that has arrived.
    std::vector<Packet> receive(ENetHost* ours, size_t count, int timeoutMs = 2000);
    // Services both for a while and takes whatever arrived.
    std::vector<Packet> receiveFor(ENetHost* ours, int milliseconds);
    bool isConnected() const { return connected; }
    bool wasDisconnected() const { return disconnected; }
    // The port this machine sends from, as the other side sees it.
    uint16_t ownPort() const;

    // On the game's channel 0 unless another is named.
    void send(const Bytes& bytes, bool reliable = true, enet_uint8 channel = 0);
    // ENet commands of the test's own making (tests/support/enet_datagrams.h),
    // behind the header this connection's datagrams carry, straight from
    // this machine's socket: ENet's sending never sees them.
    void sendCommands(const Bytes& commands);

    // Leaves politely: the other side gets its disconnect event, bearing `data`.
    void disconnect(enet_uint32 data = 0);
    // What the last machine to connect here sent with its connect.
    enet_uint32 lastConnectData() const { return connectData; }

    // Everything received so far, in order of arrival.
    const std::vector<Packet>& received() const { return packets; }
    std::vector<Bytes> reliableReceived() const;
    void forget() { packets.clear(); }

  private:
    explicit RawPeer(ENetHost* own) : enetHost(own) {}
    void serviceAlongside(ENetHost* ours);
    std::vector<Packet> takeReceived();

    ENetHost* enetHost = nullptr;
    ENetPeer* peer = nullptr;
    bool connected = false;
    bool disconnected = false;
    enet_uint32 connectData = 0;
    std::vector<Packet> packets;
};
