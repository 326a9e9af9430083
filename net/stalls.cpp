#include "net/stalls.h"

#include <set>

#include "engine/trace.h"
#include "net/network_link.h"
#include "net/network_session.h"
#include "net/peer_slots.h"

namespace {

// The peers the session has been told are not answering.
std::set<const ENetPeer*> stalled;

// Tells the session when the peer stops or starts answering; `slot` is -1
// for this machine's host.
void watch(NetworkSession& session, const ENetPeer* peer, int32_t slot) {
    const bool silent = NetworkLink::isNotAnswering(peer);
    const bool told = stalled.count(peer) > 0;
    if (silent == told)
        return;
    if (silent) {
        stalled.insert(peer);
        trace("slot %d not answering, nothing heard for %u ms", slot, NetworkLink::silenceOf(peer));
    } else {
        stalled.erase(peer);
        trace("slot %d answering again", slot);
    }
    session.peerAnswering(slot, !silent);
}

} // namespace

namespace Stalls {

void watchJoiners(NetworkSession& session, ENetHost* host) {
    for (size_t i = 0; host != nullptr && i < host->peerCount; ++i) {
        const ENetPeer* peer = &host->peers[i];
        // A machine the others were never told of is no news when it stalls.
        const int32_t slot = PeerSlots::slotOf(peer);
        if (slot >= 0 && PeerSlots::isAnnounced(peer))
            watch(session, peer, slot);
    }
}

void watchHost(NetworkSession& session, const ENetPeer* host) {
    if (host != nullptr && NetworkLink::hasHostAnswered())
        watch(session, host, -1);
}

void forget(const ENetPeer* peer) {
    stalled.erase(peer);
}

void clear() {
    stalled.clear();
}

} // namespace Stalls
