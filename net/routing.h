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

// Tiles just outside the grid are where things enter and come back in; any
// further off is no place on this arena (and would send the line-of-sight
// scans of the bulls across billions of tiles). The field that is off
// ("tileX", "tileY"), or nullptr.
const char* tileOutOfRange(const NetworkSession& session, int32_t x, int32_t y);

} // namespace Routing
