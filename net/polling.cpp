#include <cstdio>
#include <string>

#include "engine/trace.h"
#include "net/network_link.h"
#include "net/network_session.h"
#include "net/peer_slots.h"
#include "net/routing.h"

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

void broadcastEveryState(NetworkSession& session) {
    for (int32_t slot = 0; slot < WireLimits::PLAYER_SLOTS; ++slot) {
        PlayerMessage player;
        MoveMessage move;
        if (!session.makePlayerRecords(slot, player, move))
            continue;
        NetworkLink::broadcast(player, PACKET_UNRELIABLE);
        NetworkLink::broadcast(move, PACKET_UNRELIABLE);
    }
    session.broadcastBullStates();
}

void sendOwnState(const NetworkSession& session) {
    PlayerMessage player;
    MoveMessage move;
    if (!session.makePlayerRecords(session.getLocalPlayerId(), player, move))
        return; // without a slot a joined machine only watches
    NetworkLink::sendToServer(player, PACKET_UNRELIABLE);
    NetworkLink::sendToServer(move, PACKET_UNRELIABLE);
}

ValueMessage valueRecord(MessageType type, int32_t value) {
    return ValueMessage{type, static_cast<uint32_t>(value)};
}

// The newcomer's helicopter on the arena's next spawn, the peer tied to its
// slot, then its welcome and the news for everyone.
void seatNewcomer(NetworkSession& session, ENetPeer* peer, int32_t slot) {
    const WelcomeMessage welcome = session.seatNewcomer(slot, peer->address);
    PeerSlots::bind(peer, slot);
    NetworkLink::sendToPeer(peer, welcome, PACKET_RELIABLE);
    NetworkLink::broadcast(valueRecord(MSG_PLAYER_JOINED, slot), PACKET_RELIABLE);
}

// A machine that joins a running game would otherwise wait for a start that
// has already happened, among bulls it was never told of.
void catchUpWithTheRound(const NetworkSession& session, ENetPeer* peer) {
    NetworkLink::sendToPeer(peer, GameStartMessage(), PACKET_RELIABLE);
    for (uint32_t id = 0; id < session.herdLength(); ++id)
        if (session.isBullInPlay(id))
            NetworkLink::sendToPeer(peer, ValueMessage{MSG_ENEMY_SPAWN, id}, PACKET_RELIABLE);
}

void welcome(NetworkSession& session, ENetPeer* peer) {
    printFlushed("ENET: Client connected on port %d\n", peer->address.port);
    NetworkLink::watchPeer(peer);
    const int32_t slot = session.firstFreeSlot();
    printFlushed("ENET: Welcoming client as player '%d'\n", slot);
    PeerSlots::release(peer);
    for (int32_t inUse = 0; inUse < WireLimits::PLAYER_SLOTS; ++inUse)
        if (session.hasPlayer(inUse))
            NetworkLink::sendToPeer(peer, valueRecord(MSG_PLAYER_JOINED, inUse), PACKET_RELIABLE);
    if (slot >= 0)
        seatNewcomer(session, peer, slot);
    NetworkLink::sendToPeer(peer, valueRecord(MSG_MAP, session.getMapNumber()), PACKET_RELIABLE);
    if (session.isStarted())
        catchUpWithTheRound(session, peer);
}

// How a peer went, for the trace: its goodbye, or how long it had been silent.
void traceDeparture(const char* who, const ENetPeer* peer, bool saidGoodbye) {
    if (saidGoodbye)
        trace("%s said goodbye at %lld ms", who, steadyClockMs());
    else
        trace("%s went silent, nothing heard for %u ms", who, NetworkLink::silenceOf(peer));
}

// The slot freed is the one this peer flew: two machines behind one address
// must not take each other's helicopter away.
void farewell(NetworkSession& session, ENetPeer* peer, bool saidGoodbye) {
    printFlushed("ENET: Client disconnected on port %d\n", peer->address.port);
    const int32_t slot = PeerSlots::slotOf(peer);
    traceDeparture(("the machine of slot " + std::to_string(slot)).c_str(), peer, saidGoodbye);
    NetworkLink::forgetPeer(peer);
    PeerSlots::release(peer);
    if (slot < 0 || !session.hasPlayer(slot))
        return;
    session.removePlayer(slot);
    NetworkLink::broadcast(valueRecord(MSG_PLAYER_LEFT, slot), PACKET_RELIABLE);
}

// Machines that went without a word are let go as if ENet had said so.
void dropSilentJoiners(NetworkSession& session, ENetHost* host) {
    for (size_t i = 0; host != nullptr && i < host->peerCount; ++i) {
        ENetPeer* peer = &host->peers[i];
        if (!NetworkLink::hasFallenSilent(peer))
            continue;
        farewell(session, peer, false);
        NetworkLink::dropPeer(peer);
    }
}

void hostAnswers(ENetPeer* peer) {
    std::fputs("ENET: Client polled connection event.\n", stdout);
    std::fflush(stdout);
    NetworkLink::watchPeer(peer);
    NetworkLink::noteHostAnswered();
    trace("host answered after %u ms", NetworkLink::millisecondsSince(NetworkLink::getDialTime()));
}

// The host said goodbye, went silent, or never answered at all: its link is
// gone either way, and the line says so.
void hostGoes(NetworkSession& session, ENetPeer* peer, bool saidGoodbye) {
    std::fputs("ENET: Client polled disconnect event.\n", stdout);
    std::fflush(stdout);
    const bool answered = NetworkLink::hasHostAnswered();
    if (answered)
        traceDeparture("the host", peer, saidGoodbye);
    else
        trace("no answer from the host after %u ms",
              NetworkLink::millisecondsSince(NetworkLink::getDialTime()));
    NetworkLink::forgetPeer(peer);
    session.hostGone(answered);
}

void routeAndDestroy(NetworkSession& session, const ENetEvent& event) {
    NetworkLink::noteHeardFrom(event.peer);
    Routing::route(session, event.packet->data, event.packet->dataLength, event.peer);
    enet_packet_destroy(event.packet);
}

} // namespace

namespace NetworkLink {

void pollServer(NetworkSession& session, double seconds) {
    if (isSendDue(seconds))
        broadcastEveryState(session);
    ENetHost* host = getServerHost();
    ENetEvent event;
    while (host != nullptr && enet_host_service(host, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_CONNECT)
            welcome(session, event.peer);
        else if (event.type == ENET_EVENT_TYPE_RECEIVE)
            routeAndDestroy(session, event);
        else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
            farewell(session, event.peer, event.data == GOODBYE);
    }
    dropSilentJoiners(session, host);
}

void pollClient(NetworkSession& session, double seconds) {
    if (isSendDue(seconds))
        sendOwnState(session);
    ENetHost* host = getClientHost();
    ENetEvent event;
    while (host != nullptr && enet_host_service(host, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            hostAnswers(event.peer);
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            routeAndDestroy(session, event);
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            event.peer->data = nullptr;
            hostGoes(session, event.peer, event.data == GOODBYE);
        }
    }
    ENetPeer* hostPeer = getServerPeer();
    if (host != nullptr && hasFallenSilent(hostPeer)) {
        hostGoes(session, hostPeer, false);
        dropPeer(hostPeer);
    }
}

} // namespace NetworkLink
