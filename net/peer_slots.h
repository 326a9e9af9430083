#pragma once
// Which player slot each joined machine flies, tied to its ENet peer (in the
// peer's user data) from its welcome until it leaves, so the host can tell
// whose records are whose and free the right slot when a peer goes.
#include <cstdint>

#include <enet/enet.h>

#include "net/flight_check.h"

namespace PeerSlots {

// Ties the peer to the slot, in place of any peer that flew it before; a slot
// outside 0..3 leaves the peer tied to none. The others have not heard of the
// machine yet.
void bind(ENetPeer* peer, int32_t slot);
// Unties the peer; its user data is none afterwards.
void release(ENetPeer* peer);
// The slot the peer flies, -1 for none.
int32_t slotOf(const ENetPeer* peer);

// A machine is announced to the others once it has shown that it flies the
// slot it was welcomed to; a machine back in its held slot is announced at
// once, as the others never heard it go. Until then it is nobody's news, and its going
// is none either. True the first time only, for a peer that flies a slot.
bool announce(const ENetPeer* peer);
bool isAnnounced(const ENetPeer* peer);
// A connected peer of this host flies the slot and has not been announced.
bool isUnannounced(const ENetHost* host, int32_t slot);

// A round has been reset: what the joined machines sent before they heard of
// it still says their helicopters are dead, and where they were.
void holdDeathReports();
// The same for one peer: a machine back in its slot reports its helicopter
// as it was before it heard from the host again.
void holdDeathReportsOf(const ENetPeer* peer);
// Whether the `dead` flag of this peer's record may be taken: not while the
// hold lasts, which a report of the helicopter alive ends if it arrives at
// least the peer's round-trip time (and a margin for its variation) after
// the hold began, so that it was sent after the machine heard of the round.
bool takesDeathReport(const ENetPeer* peer, bool dead);
// The hold is still on: what the peer sends may tell of the round before.
bool isHoldingDeathReports(const ENetPeer* peer);

// How the peer's helicopter has flown by its reports, from its welcome or
// the round's reset on; none for a peer that flies no slot.
FlightCheck::Flight* flightOf(const ENetPeer* peer);

} // namespace PeerSlots
