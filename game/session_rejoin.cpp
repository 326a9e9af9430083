// A joined machine whose host went silent tries again by itself for a minute,
// as a player would, bearing the number it joined with: the host keeps its
// slot and its score for that long. Escape stops it, as it leaves any game.
#include <random>
#include <string>

#include "engine/trace.h"
#include "game/enemy_manager.h"
#include "game/engine_screen.h"
#include "game/notices.h"
#include "game/pilots.h"
#include "game/player_manager.h"
#include "net/address.h"
#include "net/network_link.h"

namespace {

constexpr double TRY_AGAIN_SECONDS = 60.0;
constexpr double HOST_GONE_SECONDS = 4.0;
const char* const TRYING_AGAIN = "Lost the connection to the host, trying again\u2026";

} // namespace

// Not the game's own random draws, which a replay repeats: any number but 0,
// which names a newcomer.
uint32_t EngineScreen::ownReturnNumber() {
    if (returnNumber == 0) {
        std::random_device device;
        std::uniform_int_distribution<uint32_t> numbers(1, UINT32_MAX);
        returnNumber = numbers(device);
    }
    return returnNumber;
}

void EngineScreen::startTryingAgain() {
    tryingAgain = true;
    tryAgainSeconds = TRY_AGAIN_SECONDS;
    dialDue = true;
    Notices::setStatus(TRYING_AGAIN);
    trace("trying the host again for %.0f s", TRY_AGAIN_SECONDS);
}

// The game as it stood stays on the screen while the host is dialled.
void EngineScreen::dialAgain() {
    dialDue = false;
    redialled = true;
    if (replay != nullptr)
        return; // the host's answer, if it came, is among the recorded events
    const HostAndPort dialled = splitHostAndPort(joinAddress, NetworkLink::getPort());
    NetworkLink::createClient();
    NetworkLink::connect(dialled.host.c_str(), dialled.port, ownReturnNumber());
    trace("dialling the host again at %lld ms", steadyClockMs());
}

bool EngineScreen::tryAgainIfDue(double seconds) {
    if (!tryingAgain)
        return false;
    tryAgainSeconds -= seconds;
    if (!(tryAgainSeconds > 0)) {
        tryingAgain = false;
        trace("gave up trying the host again");
        Notices::setStatus("Lost the connection to the host");
        menuCountdown = HOST_GONE_SECONDS;
        return false;
    }
    if (dialDue)
        dialAgain();
    return false;
}

// The game starts anew from the host's welcome: what this machine knew of it
// is a minute old at most, and the host tells it all again.
void EngineScreen::hostAnswered() {
    if (!redialled)
        return;
    redialled = false;
    Pilots::clear();
    PlayerManager::clear();
    EnemyManager::reset();
    localPlayerId = -1;
    caughtUp = false;
    started = false;
    takesOwnStateOnce = true;
    trace("the host answered again at %lld ms", steadyClockMs());
}
