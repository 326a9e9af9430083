#include "net/returns.h"

#include <algorithm>

#include "net/peer_budget.h"

namespace {

struct Kept {
    enet_uint32 number = 0;
    int32_t slot = -1;
    const ENetPeer* peer = nullptr; // while connected; compared, never followed
    bool away = false;
    bool held = false;
    int32_t score = 0;
    double since = 0.0; // game seconds, from the link's drop
};

std::vector<Kept> kept;

std::vector<Kept>::iterator keptFor(const ENetPeer* peer) {
    return std::find_if(kept.begin(), kept.end(),
                        [peer](const Kept& k) { return !k.away && k.peer == peer; });
}

bool hasRunOut(const Kept& k) {
    return k.away && PeerBudget::now() - k.since > Returns::KEPT_SECONDS;
}

} // namespace

namespace Returns {

void seated(const ENetPeer* peer, enet_uint32 number, int32_t slot) {
    if (number == 0 || slot < 0)
        return;
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](const Kept& k) { return k.number == number || k.slot == slot; }),
               kept.end());
    kept.push_back(Kept{number, slot, peer, false, false, 0, 0.0});
}

ENetPeer* peerWith(ENetHost* host, enet_uint32 number) {
    for (const Kept& k : kept) {
        if (number == 0 || k.number != number || k.away)
            continue;
        for (size_t i = 0; host != nullptr && i < host->peerCount; ++i)
            if (&host->peers[i] == k.peer && host->peers[i].state == ENET_PEER_STATE_CONNECTED)
                return &host->peers[i];
    }
    return nullptr;
}

bool away(const ENetPeer* peer, bool held, int32_t score) {
    const auto found = keptFor(peer);
    if (found == kept.end())
        return false;
    found->peer = nullptr;
    found->away = true;
    found->held = held;
    found->score = score;
    found->since = PeerBudget::now();
    return true;
}

void forget(const ENetPeer* peer) {
    const auto found = keptFor(peer);
    if (found != kept.end())
        kept.erase(found);
}

Seat comeBack(enet_uint32 number) {
    const auto found = std::find_if(kept.begin(), kept.end(), [number](const Kept& k) {
        return number != 0 && k.away && k.number == number && !hasRunOut(k);
    });
    if (found == kept.end())
        return Seat{};
    const Seat seat{found->slot, found->held, found->score};
    kept.erase(found);
    return seat;
}

std::vector<int32_t> expiredHolds() {
    std::vector<int32_t> slots;
    for (const Kept& k : kept)
        if (hasRunOut(k) && k.held)
            slots.push_back(k.slot);
    kept.erase(std::remove_if(kept.begin(), kept.end(), hasRunOut), kept.end());
    return slots;
}

bool isHeld(int32_t slot) {
    return std::any_of(kept.begin(), kept.end(),
                       [slot](const Kept& k) { return k.away && k.held && k.slot == slot; });
}

void clear() {
    kept.clear();
}

} // namespace Returns
