#pragma once
// Once nobody at this machine has a helicopter in the round any more, the
// computer pilots' rest of it need not be watched at its own pace: the game
// then runs several updates a pass, each of the same size as a pass at
// normal speed, so the rules play out exactly as they would.
#include <cstddef>
#include <cstdint>

#include "game/play_context.h"

namespace FastForward {

constexpr int SPEED = 8;
// No fast update takes a longer step than a frame (a pass that draws at
// normal speed takes about that): a longer pass is cut into as many parts,
// up to MOST_PARTS, and runs SPEED updates for each part. Past that, the
// round runs slower rather than in longer steps.
constexpr double LARGEST_STEP = 0.016;
constexpr int MOST_PARTS = 4;

// Whether the round may run fast: it is under way and undecided, on the
// authority; in a local game every helicopter a person flies is out (and
// there was one); on a host its own helicopter is out and no machine at all
// is joined. `joinedMachines` counts the host's connections.
bool isDue(const PlayContext& play, bool started, bool decided, size_t joinedMachines);

} // namespace FastForward

// The game time a round has run and the sizes of its updates, at normal speed
// and fast apart, said in the trace when the round is decided; for tests and
// for seeing that running fast changed no update's size.
struct RoundClock {
    struct Pace {
        double seconds = 0.0;
        unsigned updates = 0;
        double largestStep = 0.0;
    };
    Pace normal, fast;

    void count(double step, bool fastForward);
    double gameSeconds() const { return normal.seconds + fast.seconds; }
    void traceDecision() const;
};
