#include "support/raw_peer.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <thread>

#include "support/enet_datagrams.h"

namespace {

constexpr size_t CHANNELS = 2;

ENetAddress loopback(uint16_t port) {
    ENetAddress address;
    // ENet expects the host in network byte order but the port in the machine's own.
    address.host = htonl(INADDR_LOOPBACK);
    address.port = port;
    return address;
}

// Our side's events are only drained here: the test looks at what it sent.
void drain(ENetHost* ours) {
    ENetEvent event;
    // A timeout of 0 takes what is there without waiting. A null host is accepted and does
    // nothing.
    while (ours != nullptr && enet_host_service(ours, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
    }
}

std::chrono::steady_clock::time_point after(int milliseconds) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

} // namespace

void appendField(Bytes& record, uint32_t value) {
    // Low byte first on any machine: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        record.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void appendField(Bytes& record, int32_t value) {
    appendField(record, static_cast<uint32_t>(value));
}

void appendField(Bytes& record, float value) {
    uint32_t bits = 0;
    // Copies the bits unchanged, so 1.0f, which is 0x3f800000, is stored as 00 00 80 3f.
    std::memcpy(&bits, &value, sizeof(bits));
    appendField(record, bits);
}

std::unique_ptr<RawPeer> RawPeer::join(uint16_t port, enet_uint32 connectData) {
    return joinFrom(1, port, connectData);
}

std::unique_ptr<RawPeer> RawPeer::joinFrom(uint8_t lastByte, uint16_t port,
                                           enet_uint32 connectData) {
    // Bound to a loopback address, so the host sees it and we know our port.
    ENetAddress own = loopback(0);
    own.host = htonl(INADDR_LOOPBACK - 1 + lastByte);
    ENetHost* host = enet_host_create(&own, 1, CHANNELS, 0, 0);
    if (host == nullptr)
        return nullptr;
    std::unique_ptr<RawPeer> machine(new RawPeer(host));
    const ENetAddress target = loopback(port);
    machine->peer = enet_host_connect(host, &target, CHANNELS, connectData);
    if (machine->peer == nullptr)
        return nullptr;
    return machine;
}

std::unique_ptr<RawPeer> RawPeer::host(uint16_t port) {
    const ENetAddress own = loopback(port);
    ENetHost* host = enet_host_create(&own, 1, CHANNELS, 0, 0);
    if (host == nullptr)
        return nullptr;
    return std::unique_ptr<RawPeer>(new RawPeer(host));
}

RawPeer::~RawPeer() {
    enet_host_destroy(enetHost);
}

void RawPeer::service() {
    ENetEvent event;
    while (enet_host_service(enetHost, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            peer = event.peer;
            connected = true;
            connectData = event.data;
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            Packet packet;
            packet.bytes.assign(event.packet->data, event.packet->data + event.packet->dataLength);
            packet.flags = event.packet->flags;
            packet.reliable = (event.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0;
            packets.push_back(packet);
            enet_packet_destroy(event.packet);
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            connected = false;
            disconnected = true;
        }
    }
}

uint16_t RawPeer::ownPort() const {
    return enetHost->address.port;
}

void RawPeer::send(const Bytes& bytes, bool reliable, enet_uint8 channel) {
    if (peer == nullptr)
        return;
    ENetPacket* packet = enet_packet_create(bytes.empty() ? nullptr : bytes.data(), bytes.size(),
                                            reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    // ENet takes over the packet only when the send succeeds; after a failure it is still ours to
    // destroy.
    if (enet_peer_send(peer, channel, packet) < 0)
        enet_packet_destroy(packet);
    // Sends the queued packet now instead of at the next service().
    enet_host_flush(enetHost);
}

void RawPeer::sendCommands(const Bytes& commands) {
    if (peer == nullptr)
        return;
    Bytes datagram = EnetDatagram::header(peer->outgoingPeerID, peer->outgoingSessionID);
    datagram.insert(datagram.end(), commands.begin(), commands.end());
    EnetDatagram::sendThrough(enetHost, peer->address, datagram);
}

void RawPeer::disconnect(enet_uint32 data) {
    if (peer != nullptr)
        enet_peer_disconnect(peer, data);
    enet_host_flush(enetHost);
}

std::vector<Bytes> RawPeer::reliableReceived() const {
    std::vector<Bytes> reliable;
    for (const Packet& packet : packets)
        if (packet.reliable)
            reliable.push_back(packet.bytes);
    return reliable;
}

void RawPeer::serviceAlongside(ENetHost* ours) {
    // Our side is served before and after the remote, so it can both send what the remote is about
    // to read and take in the reply. The short sleep keeps the waiting loops from spinning.
    drain(ours);
    service();
    drain(ours);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::vector<RawPeer::Packet> RawPeer::takeReceived() {
    std::vector<Packet> taken;
    // The swap leaves packets empty, so each packet is handed out once.
    taken.swap(packets);
    return taken;
}

bool RawPeer::waitConnected(ENetHost* ours, int timeoutMs) {
    const auto deadline = after(timeoutMs);
    while (!connected && std::chrono::steady_clock::now() < deadline)
        serviceAlongside(ours);
    // Let our side take its own connect event too.
    for (int i = 0; i < 5; ++i)
        serviceAlongside(ours);
    return connected;
}

std::vector<RawPeer::Packet> RawPeer::receive(ENetHost* ours, size_t count, int timeoutMs) {
    const auto deadline = after(timeoutMs);
    // Packets stored earlier count too. The result may hold more than count, or fewer if time runs
    // out, so the caller must check its size.
    while (packets.size() < count && std::chrono::steady_clock::now() < deadline)
        serviceAlongside(ours);
    return takeReceived();
}

std::vector<RawPeer::Packet> RawPeer::receiveFor(ENetHost* ours, int milliseconds) {
    const auto deadline = after(milliseconds);
    // Uses up the whole time whatever arrives, which lets a test show that nothing more came.
    while (std::chrono::steady_clock::now() < deadline)
        serviceAlongside(ours);
    return takeReceived();
}

uint32_t wordAt(const Bytes& record, size_t offset) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(record.at(offset + i)) << (8 * i);
    return value;
}

float floatAt(const Bytes& record, size_t offset) {
    const uint32_t bits = wordAt(record, offset);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}
