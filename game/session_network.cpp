// The session's side of the network's door: what the polls and the routing
// read of the running game and do to its roster, its herd and its rounds.
#include "game/engine_screen.h"

#include <cctype>
#include <string>

#include "app/settings.h"
#include "engine/inv_texture.h"
#include "engine/trace.h"
#include "game/enemy_manager.h"
#include "game/map.h"
#include "game/notices.h"
#include "game/pilots.h"
#include "game/player_manager.h"
#include "game/spawn_choice.h"
#include "net/network_link.h"
#include "net/routing.h"

namespace {

std::string lowerCaseName(std::string name) {
    // The cast to unsigned char matters: std::tolower is undefined for a negative char other than
    // EOF.
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// Record ids are unsigned and come unchecked; getPlayer gives null for an empty slot or one
// outside 0..3, so a record with id 7 is dropped by the callers' null test.
Player* playerOf(uint32_t slot) {
    return PlayerManager::getPlayer(static_cast<int32_t>(slot));
}

} // namespace

void EngineScreen::route(const uint8_t* data, size_t length, ENetPeer* sender) {
    Routing::route(*this, data, length, sender);
}

// Without an arena the answer is false and both outputs keep their old values.
bool EngineScreen::getArenaSize(int32_t& width, int32_t& height) const {
    if (map == nullptr)
        return false;
    width = map->getWidth();
    height = map->getHeight();
    return true;
}

bool EngineScreen::isTileFree(int32_t x, int32_t y) const {
    // With no arena loaded there are no walls to ask about, so every tile counts as free.
    return map == nullptr || map->isFree(x, y);
}

void EngineScreen::resetSpawns() {
    if (map != nullptr)
        map->resetSpawns();
}

// Nobody is turned away for a pilot: a full game frees a pilot's slot.
int32_t EngineScreen::slotForNewcomer() {
    const int32_t slot = PlayerManager::firstFreeSlot();
    // The pilot's helicopter has left by the time its slot is returned, so seatNewcomer finds the
    // slot empty. The result is -1 only when no slot is free and no pilot can yield one.
    return slot >= 0 ? slot : Pilots::yieldToNewcomer();
}

bool EngineScreen::hasPlayer(int32_t slot) const {
    return PlayerManager::getPlayer(slot) != nullptr;
}

// Fills both records or neither: false for an empty slot leaves them untouched.
bool EngineScreen::makePlayerRecords(int32_t slot, PlayerMessage& player, MoveMessage& move) const {
    const Player* present = PlayerManager::getPlayer(slot);
    if (present == nullptr)
        return false;
    player = present->makePlayerMessage();
    move = present->makeMoveMessage(static_cast<uint32_t>(slot), true);
    return true;
}

WelcomeMessage EngineScreen::seatNewcomer(int32_t slot, const ENetAddress& address) {
    Player* player = new Player(slot);
    player->setAddress(address);
    if (map != nullptr)
        player->setPosition(SpawnChoice::spawnForSlot(*map, slot));
    PlayerManager::add(player);
    return WelcomeMessage{static_cast<uint32_t>(slot), player->getNearestX(),
                          player->getNearestY()};
}

void EngineScreen::takeOwnPlayer(int32_t slot, int32_t tileX, int32_t tileY) {
    Player* own = PlayerManager::getPlayer(slot);
    if (own == nullptr) {
        own = new Player(slot);
        PlayerManager::add(own);
    }
    own->setTile(tileX, tileY);
    localPlayerId = slot;
    Pilots::flyOwnHelicopter(slot);
    if (tryingAgain) {
        tryingAgain = false;
        trace("back in slot %d at %lld ms", slot, steadyClockMs());
    }
    Notices::clearStatus();
    delete joinedLabel;
    joinedLabel = InvTexture::renderText("You fly the " + lowerCaseName(Notices::colourName(slot)) +
                                             " helicopter. Waiting for the host to start.",
                                         getFont());
    trace("lobby line: You fly the %s helicopter. Waiting for the host to start.",
          lowerCaseName(Notices::colourName(slot)).c_str());
    markOwnHelicopter();
}

// The helicopters already there as a machine joins are no news to it.
void EngineScreen::addPlayer(int32_t slot) {
    // The slot must be empty, as add() checks. The newcomer starts at tile 0, 0 with score 0 until
    // later records place it and set its score.
    PlayerManager::add(new Player(slot));
    if (caughtUp)
        Notices::post(Notices::colourName(slot) + " joined");
}

// The helicopter stays as it is (a record about a slot in use changes
// nothing): the host's next records bring the newcomer's own state.
void EngineScreen::replacePlayer(int32_t slot) {
    if (caughtUp && slot != localPlayerId && hasPlayer(slot))
        Notices::post(Notices::colourName(slot) + " joined");
}

void EngineScreen::removePlayer(int32_t slot) {
    // The roster would accept an empty slot quietly; this test is for the notice, so a second
    // removal does not announce "left" again.
    if (!hasPlayer(slot))
        return;
    PlayerManager::remove(slot);
    Notices::post(Notices::colourName(slot) + " left");
}

void EngineScreen::announceNewcomer(int32_t slot) {
    if (hasPlayer(slot))
        Notices::post(Notices::colourName(slot) + " joined");
}

void EngineScreen::dropNewcomer(int32_t slot) {
    if (hasPlayer(slot))
        PlayerManager::remove(slot);
}

void EngineScreen::holdSlot(int32_t slot) {
    Pilots::standIn(slot);
}

void EngineScreen::returnSlot(int32_t slot) {
    Pilots::stopStandingIn(slot);
}

void EngineScreen::giveFreedSlotToPilot(int32_t slot) {
    if (map != nullptr && Pilots::takeFreedSlot(*map, slot))
        Notices::post(Notices::colourName(slot) + " joined");
}

void EngineScreen::restoreScore(int32_t slot, int32_t score) {
    Player* player = PlayerManager::getPlayer(slot);
    if (player == nullptr)
        return;
    PlayerMessage kept = player->makePlayerMessage();
    kept.score = score;
    player->applyScore(kept);
    trace("score %d of slot %d given back", score, slot);
}

void EngineScreen::applyPlayerMessage(const PlayerMessage& message) {
    Player* player = playerOf(message.id);
    if (player == nullptr)
        return;
    const int32_t before = player->getScore();
    player->applyPlayerMessage(message);
    if (role() == ROLE_JOINED)
        noticeHostsPoint(static_cast<int32_t>(message.id), before, player->getScore());
}

void EngineScreen::applyScore(const PlayerMessage& message) {
    Player* player = playerOf(message.id);
    if (player == nullptr)
        return;
    const int32_t before = player->getScore();
    if (takesOwnStateOnce) {
        // Back after a lost link: the score kept for it is no round's point.
        takesOwnStateOnce = false;
        player->applyPlayerMessage(message);
        trace("own helicopter taken from the host: score %d%s", player->getScore(),
              player->isDead() ? ", dead" : "");
        return;
    }
    player->applyScore(message);
    noticeHostsPoint(static_cast<int32_t>(message.id), before, player->getScore());
}

void EngineScreen::applyPlayerMove(const MoveMessage& message) {
    if (Player* player = playerOf(message.id))
        player->applyMoveMessage(message);
}

uint32_t EngineScreen::herdLength() const {
    return EnemyManager::herdLength();
}

bool EngineScreen::isBullInPlay(uint32_t id) const {
    const Enemy* bull = EnemyManager::find(id);
    // A destroyed bull can still be found in the herd, so being found is not enough to count as in
    // play.
    return bull != nullptr && !bull->isDestroyed();
}

bool EngineScreen::makeBullMove(uint32_t id, MoveMessage& move) const {
    if (!isBullInPlay(id))
        return false;
    move = EnemyManager::find(id)->makeMoveMessage(id, false);
    return true;
}

void EngineScreen::broadcastBullStates() {
    EnemyManager::broadcastStates();
}

void EngineScreen::createBull(uint32_t id) {
    EnemyManager::createWithId(map, id);
}

void EngineScreen::removeBull(uint32_t id) {
    EnemyManager::remove(id);
}

void EngineScreen::applyBullMove(const MoveMessage& message) {
    // A record may name a bull this machine does not have; it is then ignored and no bull is
    // created for it. The state and deflection records below follow the same rule.
    if (Enemy* bull = EnemyManager::find(message.id))
        bull->applyMoveMessage(message);
}

void EngineScreen::applyBullState(const EnemyStateMessage& message) {
    if (Enemy* bull = EnemyManager::find(message.id))
        bull->applyState(message);
}

void EngineScreen::applyBullDeflection(const EnemyDeflectedMessage& message) {
    if (Enemy* bull = EnemyManager::find(message.id))
        bull->applyDeflection(message);
}
