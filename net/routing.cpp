#include "net/routing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/trace.h"
#include "game/enemy_manager.h"
#include "game/engine_screen.h"
#include "game/map.h"
#include "game/player_manager.h"
#include "net/messages.h"
#include "net/network_link.h"
#include "net/peer_budget.h"
#include "net/peer_slots.h"

namespace {

uint64_t refused = 0;

// Refused records are counted and go to the trace only: a hostile peer must
// not be able to fill the player's terminal.
void refuse(const uint8_t* data, size_t length, const std::string& why) {
    ++refused;
    trace("ROUTING: dropped %s: %s", length > 0 ? messageName(data[0]) : "empty packet",
          why.c_str());
}

void refuseField(const uint8_t* data, size_t length, const std::string& field) {
    if (field == "size")
        refuse(data, length, std::to_string(length) + " bytes, shorter than its record");
    else
        refuse(data, length, field + " out of range");
}

// A printable type byte is shown as itself, any other byte escaped, so that a
// packet cannot write control sequences to the player's terminal.
void printUnrecognized(uint8_t type) {
    if (type >= 0x20 && type < 0x7f)
        std::printf("ROUTING: Unrecognized packet type '%c'\n", type);
    else
        std::printf("ROUTING: Unrecognized packet type '\\x%02x'\n", type);
    std::fflush(stdout);
}

// Tiles just outside the grid are where things enter and come back in; any
// further off is no place on this arena (and would send the line-of-sight
// scans of the bulls across billions of tiles).
const char* tileOutOfRange(const Map* map, int32_t x, int32_t y) {
    if (map == nullptr || x < -1 || x > map->getWidth())
        return "tileX";
    if (y < -1 || y > map->getHeight())
        return "tileY";
    return nullptr;
}

// The first field of the record that the game cannot take ("size" when the
// record is too short), or nullptr.
const char* invalidField(const uint8_t* data, size_t length, const Map* map) {
    if (const char* field = fieldOutOfRange(data, length))
        return field;
    if (data[0] == MSG_MOVE) {
        MoveMessage move;
        unpack(data, length, move);
        return tileOutOfRange(map, move.tileX, move.tileY);
    }
    if (data[0] == MSG_WELCOME) {
        WelcomeMessage welcome;
        unpack(data, length, welcome);
        return tileOutOfRange(map, welcome.tileX, welcome.tileY);
    }
    return nullptr;
}

// A machine without a slot flies nothing, whatever number it names.
bool flies(const ENetPeer* sender, uint32_t slot) {
    const int32_t own = PeerSlots::slotOf(sender);
    return own >= 0 && static_cast<int32_t>(slot) == own;
}

// The host decides the score itself, and after a round's reset it takes a
// death again only once the machine has shown its helicopter alive: records
// sent before the news arrived would otherwise undo a point or kill anew.
void hostTakesPlayer(const uint8_t* data, size_t length, const ENetPeer* sender) {
    PlayerMessage message;
    unpack(data, length, message);
    if (!flies(sender, message.id)) {
        refuse(data, length, "from a machine that does not fly that slot");
        return;
    }
    Player* player = PlayerManager::getPlayer(static_cast<int32_t>(message.id));
    if (player == nullptr)
        return;
    message.score = player->getScore();
    if (!PeerSlots::takesDeathReport(sender, message.dead)) {
        trace("ROUTING: death of slot %u from before the round's reset ignored", message.id);
        message.dead = player->isDead();
    }
    player->applyPlayerMessage(message);
}

// Records come every 0.05 s but not evenly, and some are lost: a report may
// be this much ahead of the time since the last one taken, and a tile more.
constexpr double REPORT_TIME_SLACK = 0.5;
constexpr int32_t REPORT_TILE_SLACK = 1;

// Steps along one axis, the short way: off the grid a thing comes back in
// on the far side (from -1 to the size and back).
int32_t stepsBetween(int32_t a, int32_t b, int32_t size) {
    const int32_t straight = std::abs(a - b);
    return std::min(straight, size + 2 - straight);
}

// Where a step under way runs: ahead, or back to its tile while the progress
// is negative.
bool runsIntoAWall(const Map& map, const MoveMessage& move) {
    const int32_t sign = move.progress < 0.0f ? -1 : 1;
    return !map.isFree(move.tileX, move.tileY) ||
           !map.isFree(move.tileX + sign * move.dirX, move.tileY + sign * move.dirY);
}

// What no helicopter flying by the rules could report: standing in a wall,
// stepping two ways at once, or further from where it was last reported (its
// spawn, since its welcome or the round's reset) than it can fly since.
const char* implausibleFlight(const MoveMessage& move, const Player& copy, const ENetPeer* sender) {
    const Map* map = getEngineScreen()->getMap();
    if (map == nullptr)
        return nullptr;
    if (move.dirX != 0 && move.dirY != 0)
        return "a helicopter steps one way at a time";
    if (runsIntoAWall(*map, move))
        return "a helicopter in a wall";
    PeerSlots::ReportedTile last = PeerSlots::lastReportedTile(sender);
    if (!last.known) {
        last.x = copy.tileX;
        last.y = copy.tileY;
    }
    const double seconds = PeerBudget::now() - last.since + REPORT_TIME_SLACK;
    const double reach = PLAYER_SPEED * seconds + REPORT_TILE_SLACK;
    const int32_t steps = stepsBetween(move.tileX, last.x, map->getWidth()) +
                          stepsBetween(move.tileY, last.y, map->getHeight());
    return steps > reach ? "further than a helicopter flies since its last report" : nullptr;
}

// The host is the authority for the bulls: no joined machine moves one.
void hostTakesMove(const uint8_t* data, size_t length, const ENetPeer* sender) {
    MoveMessage message;
    unpack(data, length, message);
    if (!message.isPlayer) {
        refuse(data, length, "a bull moves on the host's word only");
        return;
    }
    if (!flies(sender, message.id)) {
        refuse(data, length, "from a machine that does not fly that slot");
        return;
    }
    Player* player = PlayerManager::getPlayer(static_cast<int32_t>(message.id));
    if (player == nullptr)
        return;
    if (const char* why = implausibleFlight(message, *player, sender)) {
        // Until one report has been taken since the welcome or the round's
        // reset, the machine may still be telling of the round before.
        if (PeerSlots::lastReportedTile(sender).known)
            refuse(data, length, why);
        else
            trace("ROUTING: flight of slot %u from before the round's reset ignored: %s",
                  message.id, why);
        return;
    }
    player->applyMoveMessage(message);
    PeerSlots::takeReportedTile(sender, message.tileX, message.tileY);
}

void hostTakesDeflection(const uint8_t* data, size_t length, const ENetPeer* sender) {
    EnemyDeflectedMessage message;
    unpack(data, length, message);
    if (!flies(sender, static_cast<uint32_t>(message.lastDeflector))) {
        refuse(data, length, "names a slot the machine does not fly");
        return;
    }
    Enemy* bull = EnemyManager::find(message.id);
    if (bull != nullptr)
        bull->applyDeflection(message);
}

void routeOnHost(const uint8_t* data, size_t length, const ENetPeer* sender) {
    switch (data[0]) {
    case MSG_PLAYER:
        hostTakesPlayer(data, length, sender);
        break;
    case MSG_MOVE:
        hostTakesMove(data, length, sender);
        break;
    case MSG_ENEMY_DEFLECTED:
        hostTakesDeflection(data, length, sender);
        break;
    default:
        refuse(data, length, "only a host sends it");
        break;
    }
}

// Of its own helicopter a joined machine takes only the score: it flies the
// helicopter and judges its death itself.
void joinedTakesPlayer(const uint8_t* data, size_t length, int32_t ownSlot) {
    PlayerMessage message;
    unpack(data, length, message);
    const int32_t slot = static_cast<int32_t>(message.id);
    Player* player = PlayerManager::getPlayer(slot);
    if (player == nullptr)
        return;
    if (slot == ownSlot)
        player->applyScore(message);
    else
        player->applyPlayerMessage(message);
}

void joinedTakesMove(const uint8_t* data, size_t length, int32_t ownSlot) {
    MoveMessage message;
    unpack(data, length, message);
    if (!message.isPlayer) {
        Enemy* bull = EnemyManager::find(message.id);
        if (bull != nullptr)
            bull->applyMoveMessage(message);
        return;
    }
    Player* player = PlayerManager::getPlayer(static_cast<int32_t>(message.id));
    if (player != nullptr && static_cast<int32_t>(message.id) != ownSlot)
        player->applyMoveMessage(message);
}

void joinedTakesBullState(const uint8_t* data, size_t length) {
    EnemyStateMessage message;
    unpack(data, length, message);
    Enemy* bull = EnemyManager::find(message.id);
    if (bull != nullptr)
        bull->applyState(message);
}

void joinedTakesDeflection(const uint8_t* data, size_t length) {
    EnemyDeflectedMessage message;
    unpack(data, length, message);
    Enemy* bull = EnemyManager::find(message.id);
    if (bull != nullptr)
        bull->applyDeflection(message);
}

// The arena already shown is not loaded again: the same picture gives the
// same map, and a map whose spawns start again from the first is as good as
// a new one. A storm of these records then costs no picture loads.
void showArena(EngineScreen& screen, int32_t number) {
    if (screen.getMap() != nullptr && screen.getMapNumber() == number)
        screen.getMap()->resetSpawns();
    else
        screen.loadMap(number);
}

void joinedTakesValue(EngineScreen& screen, const uint8_t* data, size_t length) {
    ValueMessage message;
    unpack(data, length, message);
    const int32_t slotOrArena = static_cast<int32_t>(message.value);
    switch (message.type) {
    case MSG_PLAYER_JOINED:
        if (PlayerManager::getPlayer(slotOrArena) == nullptr)
            PlayerManager::add(new Player(slotOrArena));
        break;
    case MSG_PLAYER_LEFT:
        PlayerManager::remove(slotOrArena);
        break;
    case MSG_ENEMY_SPAWN:
        EnemyManager::createWithId(message.value);
        break;
    case MSG_ENEMY_DESTROYED:
        EnemyManager::remove(message.value);
        break;
    case MSG_NEW_ROUND:
        showArena(screen, slotOrArena);
        screen.resetRound();
        break;
    case MSG_MAP:
        showArena(screen, slotOrArena);
        break;
    default:
        break;
    }
}

} // namespace

namespace Routing {

uint64_t refusedCount() {
    return refused;
}

void refuse(const uint8_t* data, size_t length, const char* why) {
    ::refuse(data, length, why);
}

} // namespace Routing

void EngineScreen::route(const uint8_t* data, size_t length, ENetPeer* sender) {
    if (data == nullptr || length == 0) {
        refuse(data, 0, "no bytes");
        return;
    }
    const bool onHost = NetworkLink::isServer();
    const bool fromOwnHost =
        NetworkLink::isClient() && sender != nullptr && sender == NetworkLink::getServerPeer();
    if (!onHost && !fromOwnHost) {
        refuse(data, length, "not from this machine's host");
        return;
    }
    if (recordSize(data[0]) == 0) {
        ++refused;
        if (PeerBudget::mayPrintUnrecognized(sender))
            printUnrecognized(data[0]);
        return;
    }
    if (const char* field = invalidField(data, length, map)) {
        refuseField(data, length, field);
        return;
    }
    if (onHost)
        routeOnHost(data, length, sender);
    else
        routeOnJoined(data, length);
}

void EngineScreen::routeOnJoined(const uint8_t* data, size_t length) {
    switch (data[0]) {
    case MSG_PLAYER:
        joinedTakesPlayer(data, length, localPlayerId);
        break;
    case MSG_WELCOME:
        takeWelcome(data, length);
        break;
    case MSG_MOVE:
        joinedTakesMove(data, length, localPlayerId);
        break;
    case MSG_GAME_START:
        started = true;
        break;
    case MSG_ENEMY_STATE:
        joinedTakesBullState(data, length);
        break;
    case MSG_ENEMY_DEFLECTED:
        joinedTakesDeflection(data, length);
        break;
    default:
        joinedTakesValue(*this, data, length);
        break;
    }
}

// A host welcomes each machine once; a second welcome would hand this
// machine a second helicopter to fly.
void EngineScreen::takeWelcome(const uint8_t* data, size_t length) {
    WelcomeMessage message;
    unpack(data, length, message);
    if (localPlayerId >= 0) {
        refuse(data, length, "this machine has been welcomed already");
        return;
    }
    std::fputs("ROUTING: Welcome packet recieved.\n", stdout);
    std::fflush(stdout);
    const int32_t slot = static_cast<int32_t>(message.slot);
    Player* own = PlayerManager::getPlayer(slot);
    if (own == nullptr) {
        own = new Player(slot);
        PlayerManager::add(own);
    }
    own->setTile(message.tileX, message.tileY);
    localPlayerId = slot;
}
