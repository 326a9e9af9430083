#pragma once
// The routing of received records: each one is read once, checked, and acted
// on through the session's network door.
#include <cstddef>
#include <cstdint>

#include <enet/enet.h>

class NetworkSession;

namespace Routing {

// Acts on one received record; sender is the peer it came from.
void route(NetworkSession& session, const uint8_t* data, size_t length, const ENetPeer* sender);

// Records refused since the program started: empty or too short, of no known
// type, holding a value the game cannot take, or from a machine that may not
// send them. Each refusal also goes to the trace with the "ROUTING: " prefix.
uint64_t refusedCount();
// Refuses a record for a reason found before routing (such as the channel it came on).
void refuse(const uint8_t* data, size_t length, const char* why);

} // namespace Routing
