#include "game/fast_forward.h"

#include "game/map.h"
#include "game/player_manager.h"

#include "engine/trace.h"

namespace {

bool isOut(int32_t slot) {
    const Player* player = PlayerManager::getPlayer(slot);
    return player == nullptr || player->isDead();
}

// A local game: every helicopter people fly is out, and people flew one (a
// game the computer plays alone is watched at its own pace).
bool peopleAreOut(const PlayContext& play) {
    bool flownByPeople = false;
    for (int32_t slot = 0; slot < MAX_PLAYERS; ++slot) {
        if (PlayerManager::getPlayer(slot) == nullptr || play.isPilotFlown(slot))
            continue;
        flownByPeople = true;
        if (!isOut(slot))
            return false;
    }
    return flownByPeople;
}

} // namespace

namespace FastForward {

bool isDue(const PlayContext& play, bool started, bool decided, size_t joinedMachines) {
    if (!started || decided)
        return false;
    switch (play.role) {
    case ROLE_LOCAL:
        return peopleAreOut(play);
    case ROLE_HOST:
        return joinedMachines == 0 && play.localSlot >= 0 && isOut(play.localSlot);
    default:
        return false;
    }
}

} // namespace FastForward

void RoundClock::count(double step, bool fastForward) {
    Pace& pace = fastForward ? fast : normal;
    pace.seconds += step;
    ++pace.updates;
    if (step > pace.largestStep)
        pace.largestStep = step;
}

// The trace quotes the machine's steady clock beside the game time so that a
// test can set one against the other; nothing in play reads it.
void RoundClock::traceDecision() const {
    trace("round took %.3f s of game time at %lld ms: %.3f s in %u updates at x1, largest step "
          "%.1f ms; %.3f s in %u updates at x%d, largest step %.1f ms",
          gameSeconds(), steadyClockMs(), normal.seconds, normal.updates,
          normal.largestStep * 1000.0, fast.seconds, fast.updates, FastForward::SPEED,
          fast.largestStep * 1000.0);
}
