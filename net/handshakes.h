#pragma once
// Connections the host has opened but whose handshake has not finished. ENet
// gives each CONNECT a connection of the host's 32 and keeps it, answering,
// until its own time-out, so a few datagrams from a machine that never
// answers could hold every one and lock newcomers out. A machine that joins
// finishes its handshake in a round trip: one that has not done so in two
// seconds is let go, and one address may have two at a time unfinished.
#include <cstddef>

#include <enet/enet.h>

namespace Handshakes {

constexpr enet_uint32 MOST_MILLISECONDS = 2000;
constexpr size_t MOST_UNFINISHED_PER_ADDRESS = 2;

// Whether a CONNECT from this address may reach ENet now.
bool mayConnect(const ENetHost* host, const ENetAddress& from);
// Lets go of every connection of the host whose handshake has taken too
// long, at ENet's clock `now`; how many.
size_t resetTheUnfinished(ENetHost* host, enet_uint32 now);

} // namespace Handshakes
