/*
 * Writes the state of a running game as one text: the screen's own values first, then a line for
 * each player slot, then a line for each bull. Players and bulls share one wording for their
 * movement. Only the first part comes from the screen passed in; the rest is looked up through
 * PlayerManager and EnemyManager, so it tells what those hold at the moment of the call.
 */
#include "support/game_snapshot.h"

#include <sstream>

#include "game/enemy_manager.h"
#include "game/engine_screen.h"
#include "game/map.h"
#include "game/player_manager.h"

namespace {

void describeMovement(std::ostringstream& out, const MovingThing& thing) {
    out << " tile " << thing.tileX << "," << thing.tileY << " dir " << thing.dirX << ","
        << thing.dirY << " progress " << thing.progress << " angle " << thing.angle << "->"
        << thing.targetAngle << " speed " << thing.speed;
}

void describePlayer(std::ostringstream& out, int32_t slot) {
    const Player* p = PlayerManager::getPlayer(slot);
    out << "slot " << slot << ":";
    if (p == nullptr) {
        // An empty slot still gets its line, so a player who appears or vanishes changes the text.
        out << " empty\n";
        return;
    }
    describeMovement(out, *p);
    out << " dead " << p->dead << " dodge " << p->dodgeX << "," << p->dodgeY << " for "
        << p->dodgeTime << " used " << p->dodgeUsed << " taunt " << p->tauntTime << " score "
        << p->score << "\n";
}

void describeBull(std::ostringstream& out, uint32_t id) {
    const Enemy* bull = EnemyManager::find(id);
    out << "bull " << id << ":";
    if (bull == nullptr) {
        out << " none\n";
        return;
    }
    describeMovement(out, *bull);
    out << " kind " << bull->kind << " next " << bull->nextDirX << "," << bull->nextDirY
        << " charging " << bull->charging << " deflected " << bull->deflected << " curve "
        << bull->curveUsed << " knuckles " << bull->knuckleCount << "\n";
}

} // namespace

std::string describeGame(const EngineScreen& screen) {
    std::ostringstream out;
    // The map's address stands beside its number, so a map replaced by one elsewhere shows even
    // under the same number. It also means that only snapshots from one process can be compared.
    out << "state " << screen.getState() << " started " << screen.isStarted() << " arena "
        << screen.getMapNumber() << " at " << static_cast<const void*>(screen.getMap())
        << " own slot " << screen.getLocalPlayerId() << " round end " << screen.getRoundEndTimer()
        << "\n";
    for (int32_t slot = 0; slot < MAX_PLAYERS; ++slot)
        describePlayer(out, slot);
    out << "herd of " << EnemyManager::herdLength() << "\n";
    for (uint32_t id = 0; id < EnemyManager::herdLength(); ++id)
        describeBull(out, id);
    return out.str();
}
