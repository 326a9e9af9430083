#include "net/deflection_check.h"

#include <cmath>

#include "net/network_session.h"

namespace {

struct Place {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Place& other) const { return x == other.x && y == other.y; }
};

// The tile a mover counts as standing on: the one it steps to once it is
// halfway there.
Place nearestOf(const MoveMessage& move) {
    const int32_t offset = static_cast<int32_t>(std::floor(move.progress + 0.5f));
    return Place{move.tileX + move.dirX * offset, move.tileY + move.dirY * offset};
}

// On the helicopter's tile, or a tile from it along the bull's way: coming
// at it, or just gone past (the host's bull runs on while the word of the
// deflection comes).
bool meets(const MoveMessage& bull, const MoveMessage& helicopter) {
    const Place at = nearestOf(bull);
    const Place target = nearestOf(helicopter);
    const Place ahead{at.x + bull.dirX, at.y + bull.dirY};
    const Place behind{at.x - bull.dirX, at.y - bull.dirY};
    return at == target || ahead == target || behind == target;
}

bool holdsADodge(const PlayerMessage& player) {
    return player.dodgeTime > 0.0f && (player.dodgeX != 0 || player.dodgeY != 0);
}

} // namespace

namespace DeflectionCheck {

const char* implausible(const NetworkSession& session, const EnemyDeflectedMessage& message) {
    MoveMessage bull;
    if (!session.makeBullMove(message.id, bull))
        return "no such bull in play";
    PlayerMessage player;
    MoveMessage helicopter;
    if (!session.makePlayerRecords(message.lastDeflector, player, helicopter))
        return "the deflector has no helicopter";
    if (!meets(bull, helicopter))
        return "the bull is not at the helicopter";
    if (!holdsADodge(player))
        return "the helicopter holds no dodge";
    return nullptr;
}

} // namespace DeflectionCheck
