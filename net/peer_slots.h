#pragma once
// Which player slot each joined machine flies, tied to its ENet peer (in the
// peer's user data) from its welcome until it leaves, so the host can tell
// whose records are whose and free the right slot when a peer goes.
#include <cstdint>

#include <enet/enet.h>

namespace PeerSlots {

// Ties the peer to the slot, in place of any peer that flew it before; a slot
// outside 0..3 leaves the peer tied to none.
void bind(ENetPeer* peer, int32_t slot);
// Unties the peer; its user data is none afterwards.
void release(ENetPeer* peer);
// The slot the peer flies, -1 for none.
int32_t slotOf(const ENetPeer* peer);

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

// The tile of the last report the host took of the peer's helicopter and the
// game time it came; not known since its welcome or the round's reset, and
// then `since` is that moment.
struct ReportedTile {
    bool known = false;
    int32_t x = 0;
    int32_t y = 0;
    double since = 0.0;
};
ReportedTile lastReportedTile(const ENetPeer* peer);
void takeReportedTile(const ENetPeer* peer, int32_t x, int32_t y);

} // namespace PeerSlots
