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

// The word a leaving machine's disconnect carries, told apart from ENet's
// own time-out (which carries 0).
constexpr enet_uint32 GOODBYE = 1;

// What the last connect did: dial the host, or why it could not.
enum ConnectOutcome { CONNECT_NONE, CONNECT_DIALLING, CONNECT_UNKNOWN_ADDRESS, CONNECT_NO_PEER };

namespace NetworkLink {

// Milliseconds of ENet's clock since the time given (which wraps as ENet's does).
inline enet_uint32 millisecondsSince(enet_uint32 then) {
    return enet_time_get() - then;
}

// The port to host on and to join by default (3724 unless set).
void setPort(uint16_t port);
uint16_t getPort();

void createClient();
// The number goes with the connect, in ENet's connect data: a machine that
// comes back within a minute of losing its link names itself by it (0 for
// a newcomer).
void connect(const char* addressText, uint16_t port, enet_uint32 returnNumber = 0);
void createServer();
// Why the last createServer failed ("Cannot host on port P: it is in use"),
// empty when it did not.
const char* getHostFailure();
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

ConnectOutcome getConnectOutcome();
// ENet's clock when the last connect went out.
enet_uint32 getDialTime();
// Whether the host dialled last has answered (its connect event came).
bool hasHostAnswered();
void noteHostAnswered();

// A connection that stands is watched more closely than ENet does by itself.
void watchPeer(ENetPeer* peer);
// Anything that came from the peer, and the end of its connection.
void noteHeardFrom(const ENetPeer* peer);
void forgetPeer(const ENetPeer* peer);
// How long nothing has come from a watched peer (0 for one not watched).
enet_uint32 silenceOf(const ENetPeer* peer);
// A connected peer from which nothing has come for a few seconds: stalled,
// maybe for good, but its slot is kept.
bool isNotAnswering(const ENetPeer* peer);
// A connected peer from which nothing at all has come for too long, or a host
// dialled that has not answered in time: gone, even where ENet, waiting on its
// retries, has not given up yet.
bool hasFallenSilent(const ENetPeer* peer);
// Silently forgets a peer that has fallen silent.
void dropPeer(ENetPeer* peer);

// Every connected peer is told this machine leaves, and the word is given a
// moment (bounded) to get through, so the others free its slot at once.
void sayGoodbye();

bool isServer();
bool isClient();
bool isLocal();
void shutdown();

// The machines connected to this host now, players and watchers alike.
size_t connectedPeerCount();

ENetHost* getServerHost();
ENetHost* getClientHost();
ENetPeer* getServerPeer();

// The periodic state send and the draining of ENet's events, each received
// record routed to the session.
void pollServer(NetworkSession& session, double seconds);
void pollClient(NetworkSession& session, double seconds);

} // namespace NetworkLink
