#include "net/peer_slots.h"

#include "game/map.h"
#include "net/peer_budget.h"

namespace {

struct Binding {
    const ENetPeer* peer = nullptr;
    bool deathHeld = false;
    PeerSlots::ReportedTile reported;
};

// Indexed by slot. A peer's user data points at its binding; the binding's own
// peer pointer is only ever compared, never followed, because the peer may
// have gone with its host.
Binding bindings[MAX_PLAYERS];

bool isSlot(int32_t slot) {
    return slot >= 0 && slot < MAX_PLAYERS;
}

int32_t boundSlot(const ENetPeer* peer) {
    if (peer == nullptr || peer->data == nullptr)
        return -1;
    for (int32_t slot = 0; slot < MAX_PLAYERS; ++slot)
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
    bindings[slot] = Binding{peer, false, {false, 0, 0, PeerBudget::now()}};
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
    for (Binding& binding : bindings) {
        binding.deathHeld = binding.peer != nullptr;
        binding.reported = ReportedTile{false, 0, 0, PeerBudget::now()};
    }
}

bool takesDeathReport(const ENetPeer* peer, bool dead) {
    const int32_t slot = boundSlot(peer);
    if (slot < 0)
        return false;
    if (!dead)
        bindings[slot].deathHeld = false;
    return !bindings[slot].deathHeld;
}

ReportedTile lastReportedTile(const ENetPeer* peer) {
    const int32_t slot = boundSlot(peer);
    return slot >= 0 ? bindings[slot].reported : ReportedTile{};
}

void takeReportedTile(const ENetPeer* peer, int32_t x, int32_t y) {
    const int32_t slot = boundSlot(peer);
    if (slot >= 0)
        bindings[slot].reported = ReportedTile{true, x, y, PeerBudget::now()};
}

} // namespace PeerSlots
