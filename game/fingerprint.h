#pragma once
// A hash of where the match stands: every helicopter's and every bull's
// state, bit for bit. Two runs of the same match agree on it second after
// second; the first second they part is where they went different ways.
#include <cstdint>

namespace Fingerprint {

uint64_t ofMatch();

} // namespace Fingerprint
