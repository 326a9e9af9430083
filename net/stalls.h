#pragma once
// Links that have stopped for a while without being gone: a peer silent for a
// few seconds is said to be not answering, and said to answer again when it
// does, while its slot stays its own. The session is told of each change once.
#include <enet/enet.h>

class NetworkSession;

namespace Stalls {

// On the host: every joined machine that flies a slot.
void watchJoiners(NetworkSession& session, ENetHost* host);
// On a joined machine: its host.
void watchHost(NetworkSession& session, const ENetPeer* host);
// The peer has gone: nothing more is said about it.
void forget(const ENetPeer* peer);
void clear();

} // namespace Stalls
