#pragma once
// Whether a joined machine's word that its helicopter turned a bull is one
// the host can believe: the bull stands on the helicopter's tile or the next
// one along its way (the machine saw it a moment ago, over the link), runs
// at it or just past it, and the host's copy of that helicopter holds a
// dodge stance. Any other deflection would let a machine steer every bull
// from anywhere.
#include "net/messages.h"

class NetworkSession;

namespace DeflectionCheck {

// nullptr when the deflection may be taken, or why not.
const char* implausible(const NetworkSession& session, const EnemyDeflectedMessage& message);

} // namespace DeflectionCheck
