#include "net/handshakes.h"

#include "engine/trace.h"

namespace {

// When each of the host's connections was first seen unfinished, by ENet's
// number for it; the connect id tells a new connection in the same place.
struct Unfinished {
    bool seen = false;
    enet_uint32 connectId = 0;
    enet_uint32 since = 0;
};
constexpr size_t TRACKED = 64;
Unfinished tracked[TRACKED];

bool isUnfinished(const ENetPeer& peer) {
    return peer.state == ENET_PEER_STATE_CONNECTING ||
           peer.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ||
           peer.state == ENET_PEER_STATE_CONNECTION_PENDING ||
           peer.state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
}

size_t unfinishedFrom(const ENetHost* host, enet_uint32 address) {
    size_t count = 0;
    for (size_t i = 0; i < host->peerCount; ++i)
        count += isUnfinished(host->peers[i]) && host->peers[i].address.host == address ? 1 : 0;
    return count;
}

} // namespace

namespace Handshakes {

bool mayConnect(const ENetHost* host, const ENetAddress& from) {
    return host == nullptr || unfinishedFrom(host, from.host) < MOST_UNFINISHED_PER_ADDRESS;
}

size_t resetTheUnfinished(ENetHost* host, enet_uint32 now) {
    size_t reset = 0;
    for (size_t i = 0; host != nullptr && i < host->peerCount && i < TRACKED; ++i) {
        ENetPeer& peer = host->peers[i];
        Unfinished& entry = tracked[i];
        if (!isUnfinished(peer)) {
            entry.seen = false;
            continue;
        }
        if (!entry.seen || entry.connectId != peer.connectID) {
            entry = Unfinished{true, peer.connectID, now};
            continue;
        }
        if (now - entry.since <= MOST_MILLISECONDS)
            continue;
        trace("connection from port %u let go: its handshake unfinished after %u ms",
              static_cast<unsigned>(peer.address.port), now - entry.since);
        enet_peer_reset(&peer);
        entry.seen = false;
        ++reset;
    }
    return reset;
}

} // namespace Handshakes
