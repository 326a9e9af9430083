#include <cstdio>

#include "game/enemy_manager.h"
#include "game/engine_screen.h"
#include "game/map.h"
#include "game/pilots.h"
#include "game/player_manager.h"
#include "net/network_link.h"
#include "net/peer_slots.h"

namespace {

constexpr double SEND_PERIOD = 0.05;

// Time left until the next periodic state send, whichever role this machine has.
double sendTimer = 0.0;

// Read by people and by harnesses watching the output as it comes.
void printFlushed(const char* format, int value) {
    std::printf(format, value);
    std::fflush(stdout);
}

// Set back to the full period, not added to, so each period is stretched by
// the rest of the frame that ran it out.
bool isSendDue(double seconds) {
    sendTimer -= seconds;
    if (sendTimer > 0)
        return false;
    sendTimer = SEND_PERIOD;
    return true;
}

void broadcastEveryState() {
    for (int32_t slot = 0; slot < MAX_PLAYERS; ++slot) {
        const Player* player = PlayerManager::getPlayer(slot);
        if (player == nullptr)
            continue;
        NetworkLink::broadcast(player->makePlayerMessage(), PACKET_UNRELIABLE);
        NetworkLink::broadcast(player->makeMoveMessage(static_cast<uint32_t>(slot), true),
                               PACKET_UNRELIABLE);
    }
    EnemyManager::broadcastStates();
}

void sendOwnState() {
    const EngineScreen* screen = getEngineScreen();
    const int32_t slot = screen != nullptr ? screen->getLocalPlayerId() : -1;
    const Player* player = PlayerManager::getPlayer(slot);
    if (player == nullptr)
        return; // without a slot a joined machine only watches
    NetworkLink::sendToServer(player->makePlayerMessage(), PACKET_UNRELIABLE);
    NetworkLink::sendToServer(player->makeMoveMessage(static_cast<uint32_t>(slot), true),
                              PACKET_UNRELIABLE);
}

ValueMessage valueRecord(MessageType type, int32_t value) {
    return ValueMessage{type, static_cast<uint32_t>(value)};
}

// The newcomer's helicopter on the arena's next spawn, the peer tied to its
// slot, then its welcome and the news for everyone.
void seatNewcomer(ENetPeer* peer, int32_t slot, EngineScreen& screen) {
    Player* player = new Player(slot);
    player->setAddress(peer->address);
    if (screen.getMap() != nullptr)
        player->setPosition(screen.getMap()->nextSpawn());
    PlayerManager::add(player);
    PeerSlots::bind(peer, slot);
    const WelcomeMessage welcome{static_cast<uint32_t>(slot), player->getNearestX(),
                                 player->getNearestY()};
    NetworkLink::sendToPeer(peer, welcome, PACKET_RELIABLE);
    NetworkLink::broadcast(valueRecord(MSG_PLAYER_JOINED, slot), PACKET_RELIABLE);
}

// A machine that joins a running game would otherwise wait for a start that
// has already happened, among bulls it was never told of.
void catchUpWithTheRound(ENetPeer* peer) {
    NetworkLink::sendToPeer(peer, GameStartMessage(), PACKET_RELIABLE);
    for (uint32_t id = 0; id < EnemyManager::herdLength(); ++id) {
        const Enemy* bull = EnemyManager::find(id);
        if (bull != nullptr && !bull->isDestroyed())
            NetworkLink::sendToPeer(peer, ValueMessage{MSG_ENEMY_SPAWN, id}, PACKET_RELIABLE);
    }
}

void welcome(ENetPeer* peer) {
    printFlushed("ENET: Client connected on port %d\n", peer->address.port);
    // Nobody is turned away for a pilot: a full game frees a pilot's slot.
    int32_t slot = PlayerManager::firstFreeSlot();
    if (slot < 0)
        slot = Pilots::yieldToNewcomer();
    printFlushed("ENET: Welcoming client as player '%d'\n", slot);
    PeerSlots::release(peer);
    EngineScreen* screen = getEngineScreen();
    if (screen == nullptr)
        return;
    for (int32_t inUse = 0; inUse < MAX_PLAYERS; ++inUse)
        if (PlayerManager::getPlayer(inUse) != nullptr)
            NetworkLink::sendToPeer(peer, valueRecord(MSG_PLAYER_JOINED, inUse), PACKET_RELIABLE);
    if (slot >= 0)
        seatNewcomer(peer, slot, *screen);
    NetworkLink::sendToPeer(peer, valueRecord(MSG_MAP, screen->getMapNumber()), PACKET_RELIABLE);
    if (screen->isStarted())
        catchUpWithTheRound(peer);
}

// The slot freed is the one this peer flew: two machines behind one address
// must not take each other's helicopter away.
void farewell(ENetPeer* peer) {
    printFlushed("ENET: Client disconnected on port %d\n", peer->address.port);
    const int32_t slot = PeerSlots::slotOf(peer);
    PeerSlots::release(peer);
    if (slot < 0 || PlayerManager::getPlayer(slot) == nullptr)
        return;
    PlayerManager::remove(slot);
    NetworkLink::broadcast(valueRecord(MSG_PLAYER_LEFT, slot), PACKET_RELIABLE);
}

void routeAndDestroy(const ENetEvent& event) {
    EngineScreen* screen = getEngineScreen();
    if (screen != nullptr)
        screen->route(event.packet->data, event.packet->dataLength, event.peer);
    enet_packet_destroy(event.packet);
}

} // namespace

namespace NetworkLink {

void pollServer(double seconds) {
    if (isSendDue(seconds))
        broadcastEveryState();
    ENetHost* host = getServerHost();
    ENetEvent event;
    while (host != nullptr && enet_host_service(host, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_CONNECT)
            welcome(event.peer);
        else if (event.type == ENET_EVENT_TYPE_RECEIVE)
            routeAndDestroy(event);
        else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
            farewell(event.peer);
    }
}

void pollClient(double seconds) {
    if (isSendDue(seconds))
        sendOwnState();
    ENetHost* host = getClientHost();
    ENetEvent event;
    while (host != nullptr && enet_host_service(host, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            std::fputs("ENET: Client polled connection event.\n", stdout);
            std::fflush(stdout);
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            routeAndDestroy(event);
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            std::fputs("ENET: Client polled disconnect event.\n", stdout);
            std::fflush(stdout);
            event.peer->data = nullptr;
        }
    }
}

} // namespace NetworkLink
