#pragma once
// The link over ENet between a hosting machine and the machines that joined
// it: the machine's role, its ENet hosts, and sending records.
#include <cstddef>
#include <cstdint>

#include <enet/enet.h>

#include "net/messages.h"

class NetworkSession;

constexpr uint16_t DEFAULT_GAME_PORT = 3724;
constexpr uint32_t PACKET_RELIABLE = ENET_PACKET_FLAG_RELIABLE;              // 1
constexpr uint32_t PACKET_UNRELIABLE = ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT; // 8
// Of the two channels every connection opens, the game speaks on this one only.
constexpr enet_uint8 GAME_CHANNEL = 0;

namespace NetworkLink {

// The port to host on and to join by default (3724 unless set).
void setPort(uint16_t port);
uint16_t getPort();

void createClient();
void connect(const char* addressText, uint16_t port);
void createServer();
// This machine's IPv4 address as dotted text: 0 on success, 1 on failure.
int getLocalIp(char* buffer, size_t length);

void sendToServer(const void* bytes, size_t length, uint32_t flags);
void broadcast(const void* bytes, size_t length, uint32_t flags);
void sendToPeer(ENetPeer* peer, const void* bytes, size_t length, uint32_t flags);

template <class Message> void sendToServer(const Message& message, uint32_t flags) {
    const WireRecord record = pack(message);
    sendToServer(record.bytes, record.size, flags);
}
template <class Message> void broadcast(const Message& message, uint32_t flags) {
    const WireRecord record = pack(message);
    broadcast(record.bytes, record.size, flags);
}
template <class Message> void sendToPeer(ENetPeer* peer, const Message& message, uint32_t flags) {
    const WireRecord record = pack(message);
    sendToPeer(peer, record.bytes, record.size, flags);
}

bool isServer();
bool isClient();
bool isLocal();
void shutdown();

ENetHost* getServerHost();
ENetHost* getClientHost();
ENetPeer* getServerPeer();

// The periodic state send and the draining of ENet's events, each received
// record routed to the session.
void pollServer(NetworkSession& session, double seconds);
void pollClient(NetworkSession& session, double seconds);

} // namespace NetworkLink
