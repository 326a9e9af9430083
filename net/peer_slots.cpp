#include "net/peer_slots.h"

#include "net/messages.h"

namespace {

struct Binding {
    const ENetPeer* peer = nullptr;
    bool deathHeld = false;
};

// Indexed by slot. A peer's user data points at its binding; the binding's own
// peer pointer is only ever compared, never followed, because the peer may
// have gone with its host.
Binding bindings[WireLimits::PLAYER_SLOTS];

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
    bindings[slot] = Binding{peer, false};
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

void holdDeathReports() {
    for (Binding& binding : bindings)
        binding.deathHeld = binding.peer != nullptr;
}

bool takesDeathReport(const ENetPeer* peer, bool dead) {
    const int32_t slot = boundSlot(peer);
    if (slot < 0)
        return false;
    if (!dead)
        bindings[slot].deathHeld = false;
    return !bindings[slot].deathHeld;
}

} // namespace PeerSlots
