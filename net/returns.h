#pragma once
// Machines that lost their link and come back to their own slot. A joined
// machine chooses a number of its own and sends it with its connect, in
// ENet's connect data (0 from a machine that asks for nothing back), so the
// game's records stay as they are. For 60 s after a machine's link drops
// without a goodbye its slot is held for it, the helicopter kept in the
// roster (a pilot may fly it meanwhile); after a goodbye only its score is
// kept, for a slot still free. A connect bearing the number within those
// 60 s gets the slot and the score back.
#include <cstdint>
#include <vector>

#include <enet/enet.h>

namespace Returns {

constexpr double KEPT_SECONDS = 60.0;

// At a welcome: the number the peer brought (0 for none) and its slot.
void seated(const ENetPeer* peer, enet_uint32 number, int32_t slot);
// The connected peer that brought this number, if any (its link has not
// been judged gone yet when the machine is back already).
ENetPeer* peerWith(ENetHost* host, enet_uint32 number);

// The peer has gone: whether its slot is held (it went without a goodbye)
// and its score. False when the peer brought no number.
bool away(const ENetPeer* peer, bool held, int32_t score);
// The peer was cut off: nothing is kept for its number, and its link is no
// longer known (ENet gives the same peer to the next machine that comes).
void forget(const ENetPeer* peer);

struct Seat {
    int32_t slot = -1; // -1: nothing kept for the number
    bool held = false; // the helicopter waits in the roster
    int32_t score = 0;
};
// What is kept for a connect's number; forgotten by the asking.
Seat comeBack(enet_uint32 number);

// Held slots whose time has run out, forgotten; a goodbye's score is let go
// as quietly.
std::vector<int32_t> expiredHolds();
bool isHeld(int32_t slot);

// A new game: nothing is kept.
void clear();

} // namespace Returns
