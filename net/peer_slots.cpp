#include "net/peer_slots.h"

#include "net/messages.h"
#include "net/peer_budget.h"

namespace {

struct Binding {
    const ENetPeer* peer = nullptr;
    bool announced = false;
    bool deathHeld = false;
    enet_uint32 heldSince = 0; // ENet's clock, milliseconds
    FlightCheck::Flight flight;
};

// Indexed by slot. A peer's user data points at its binding; the binding's own
// peer pointer is only ever compared, never followed, because the peer may
// have gone with its host.
Binding bindings[WireLimits::PLAYER_SLOTS];

// Whether a record arriving now was surely sent after the machine heard of
// the new round, which went out when the hold began: the news took half a
// round trip to reach it and the record another half to come back. The
// round trip is ENet's own smoothed figure; four of its variations on top
// cover a delay that wanders, as the retransmission time-outs of the Internet
// do. Waiting longer costs nothing: no bull is out so early in a round.
bool sentAfterTheNews(const ENetPeer* peer, enet_uint32 heldSince) {
    const enet_uint32 waited = enet_time_get() - heldSince;
    return waited >= peer->roundTripTime + 4 * peer->roundTripTimeVariance;
}

bool isSlot(int32_t slot) {
    return slot >= 0 && slot < WireLimits::PLAYER_SLOTS;
}

int32_t boundSlot(const ENetPeer* peer) {
    if (peer == nullptr || peer->data == nullptr)
        return -1;
    for (int32_t slot = 0; slot < WireLimits::PLAYER_SLOTS; ++slot)
        if (peer->data == &bindings[slot] && bindings[slot].peer == peer)
            return slot;
    return -1;
}

} // namespace

namespace PeerSlots {

void bind(ENetPeer* peer, int32_t slot) {
    if (peer == nullptr)
        return;
    release(peer);
    if (!isSlot(slot))
        return;
    bindings[slot] = Binding{peer, false, false, 0, FlightCheck::startAt(PeerBudget::now())};
    peer->data = &bindings[slot];
}

void release(ENetPeer* peer) {
    if (peer == nullptr)
        return;
    const int32_t slot = boundSlot(peer);
    if (slot >= 0)
        bindings[slot] = Binding{};
    peer->data = nullptr;
}

int32_t slotOf(const ENetPeer* peer) {
    return boundSlot(peer);
}

bool announce(const ENetPeer* peer) {
    const int32_t slot = boundSlot(peer);
    if (slot < 0 || bindings[slot].announced)
        return false;
    bindings[slot].announced = true;
    return true;
}

bool isAnnounced(const ENetPeer* peer) {
    const int32_t slot = boundSlot(peer);
    return slot >= 0 && bindings[slot].announced;
}

// The host's own peers are asked, not the binding alone: a binding outlives
// a host that shut down with its machines still there.
bool isUnannounced(const ENetHost* host, int32_t slot) {
    if (host == nullptr || !isSlot(slot))
        return false;
    for (size_t i = 0; i < host->peerCount; ++i) {
        const ENetPeer* peer = &host->peers[i];
        if (peer->state == ENET_PEER_STATE_CONNECTED && boundSlot(peer) == slot)
            return !bindings[slot].announced;
    }
    return false;
}

void holdDeathReports() {
    const enet_uint32 now = enet_time_get();
    for (Binding& binding : bindings) {
        binding.deathHeld = binding.peer != nullptr;
        binding.heldSince = now;
        binding.flight = FlightCheck::startAt(PeerBudget::now());
    }
}

void holdDeathReportsOf(const ENetPeer* peer) {
    const int32_t slot = boundSlot(peer);
    if (slot < 0)
        return;
    bindings[slot].deathHeld = true;
    bindings[slot].heldSince = enet_time_get();
}

// A record already on its way when the round was reset may show the
// helicopter alive, just before the machine saw it die in the old round; only
// one sent after the news ends the hold.
bool takesDeathReport(const ENetPeer* peer, bool dead) {
    const int32_t slot = boundSlot(peer);
    if (slot < 0)
        return false;
    Binding& binding = bindings[slot];
    if (!dead && binding.deathHeld && sentAfterTheNews(peer, binding.heldSince))
        binding.deathHeld = false;
    return !binding.deathHeld;
}

bool isHoldingDeathReports(const ENetPeer* peer) {
    const int32_t slot = boundSlot(peer);
    return slot >= 0 && bindings[slot].deathHeld;
}

FlightCheck::Flight* flightOf(const ENetPeer* peer) {
    const int32_t slot = boundSlot(peer);
    return slot >= 0 ? &bindings[slot].flight : nullptr;
}

} // namespace PeerSlots
