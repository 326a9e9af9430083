#include <cstdio>
#include <string>

#include "engine/trace.h"
#include "net/datagram_screen.h"
#include "net/handshakes.h"
#include "net/network_lines.h"
#include "net/network_link.h"
#include "net/network_session.h"
#include "net/peer_budget.h"
#include "net/peer_slots.h"
#include "net/returns.h"
#include "net/routing.h"
#include "net/stalls.h"

namespace {

constexpr double SEND_PERIOD = 0.05;
// ENet's events handled in one update at most; the rest wait for the next.
// A round of a hundred bulls brings a joined machine about 4,000 records a
// second, a few dozen an update, so only a flood ever meets the limit.
constexpr int EVENTS_PER_UPDATE = 1024;

// Time left until the next periodic state send, whichever role this machine has.
double sendTimer = 0.0;

// Read by people and by harnesses watching the output as it comes.
void printFlushed(const char* format, int value) {
    NetworkLines::print(format, value);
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
// slot, then its welcome and the news of its joining, for it alone: the
// others hear of it once it has flown its slot (the routing announces it).
void seatNewcomer(NetworkSession& session, ENetPeer* peer, int32_t slot) {
    const WelcomeMessage welcome = session.seatNewcomer(slot, peer->address);
    PeerSlots::bind(peer, slot);
    NetworkLink::sendToPeer(peer, welcome, PACKET_RELIABLE);
    NetworkLink::sendToPeer(peer, valueRecord(MSG_PLAYER_JOINED, slot), PACKET_RELIABLE);
}

// The slots in use, as a newcomer hears of them before its welcome; a slot
// whose machine has not been announced is not yet, and its news comes when
// it is.
void tellSlotsInUse(const NetworkSession& session, ENetPeer* peer) {
    const ENetHost* host = NetworkLink::getServerHost();
    for (int32_t inUse = 0; inUse < WireLimits::PLAYER_SLOTS; ++inUse)
        if (session.hasPlayer(inUse) && !PeerSlots::isUnannounced(host, inUse))
            NetworkLink::sendToPeer(peer, valueRecord(MSG_PLAYER_JOINED, inUse), PACKET_RELIABLE);
}

// A machine that joins a running game would otherwise wait for a start that
// has already happened, among bulls it was never told of.
void catchUpWithTheRound(const NetworkSession& session, ENetPeer* peer) {
    NetworkLink::sendToPeer(peer, GameStartMessage(), PACKET_RELIABLE);
    for (uint32_t id = 0; id < session.herdLength(); ++id)
        if (session.isBullInPlay(id))
            NetworkLink::sendToPeer(peer, ValueMessage{MSG_ENEMY_SPAWN, id}, PACKET_RELIABLE);
}

// A machine back in its held slot: its helicopter is where the host has it,
// and the machine hears the welcome a newcomer would (the others hear
// nothing: for them nobody came or went). The helicopter's state follows
// the welcome, for the machine to take once: dead, it waits for the round.
void seatReturning(NetworkSession& session, ENetPeer* peer, int32_t slot) {
    PlayerMessage player;
    MoveMessage move;
    session.makePlayerRecords(slot, player, move);
    PeerSlots::bind(peer, slot);
    PeerSlots::announce(peer);
    PeerSlots::holdDeathReportsOf(peer);
    session.returnSlot(slot);
    const WelcomeMessage welcome{static_cast<uint32_t>(slot), move.tileX, move.tileY};
    NetworkLink::sendToPeer(peer, welcome, PACKET_RELIABLE);
    NetworkLink::sendToPeer(peer, valueRecord(MSG_PLAYER_JOINED, slot), PACKET_RELIABLE);
    trace("the machine of slot %d is back at %lld ms", slot, steadyClockMs());
}

void sendOwnHelicopter(const NetworkSession& session, ENetPeer* peer, int32_t slot) {
    PlayerMessage player;
    MoveMessage move;
    if (session.makePlayerRecords(slot, player, move))
        NetworkLink::sendToPeer(peer, player, PACKET_RELIABLE);
}

// A machine that was here within the minute gets its slot back: the one
// held for it, or after its goodbye the one it had, if still free.
int32_t slotFor(NetworkSession& session, const Returns::Seat& kept) {
    if (kept.slot >= 0 && (kept.held || !session.hasPlayer(kept.slot)))
        return kept.slot;
    return session.slotForNewcomer();
}

void welcome(NetworkSession& session, ENetPeer* peer, enet_uint32 number) {
    printFlushed("ENET: Client connected on port %d\n", peer->address.port);
    NetworkLink::watchPeer(peer);
    PeerBudget::connected(peer);
    const Returns::Seat kept = Returns::comeBack(number);
    const int32_t slot = slotFor(session, kept);
    const bool returning = slot >= 0 && slot == kept.slot;
    printFlushed("ENET: Welcoming client as player '%d'\n", slot);
    PeerSlots::release(peer);
    tellSlotsInUse(session, peer);
    if (returning && kept.held)
        seatReturning(session, peer, slot);
    else if (slot >= 0)
        seatNewcomer(session, peer, slot);
    if (returning && !kept.held)
        session.restoreScore(slot, kept.score);
    Returns::seated(peer, number, slot);
    NetworkLink::sendToPeer(peer, valueRecord(MSG_MAP, session.getMapNumber()), PACKET_RELIABLE);
    if (session.isStarted())
        catchUpWithTheRound(session, peer);
    if (returning)
        sendOwnHelicopter(session, peer, slot);
}

enum Departure { SAID_GOODBYE, FELL_SILENT, CUT_OFF };

Departure departureOf(bool saidGoodbye) {
    return saidGoodbye ? SAID_GOODBYE : FELL_SILENT;
}

// How a peer went, for the trace: its goodbye, how long it had been silent,
// or the host's cutting it off for flooding.
void traceDeparture(const char* who, const ENetPeer* peer, Departure how) {
    if (how == SAID_GOODBYE)
        trace("%s said goodbye at %lld ms", who, steadyClockMs());
    else if (how == FELL_SILENT)
        trace("%s went silent, nothing heard for %u ms", who, NetworkLink::silenceOf(peer));
    else
        trace("%s was cut off for flooding", who);
}

// A machine that only watches, because every slot was taken when it came;
// not the one that leaves.
ENetPeer* firstWatcher(ENetHost* host, const ENetPeer* leaving) {
    for (size_t i = 0; host != nullptr && i < host->peerCount; ++i) {
        ENetPeer* peer = &host->peers[i];
        if (peer != leaving && peer->state == ENET_PEER_STATE_CONNECTED &&
            PeerSlots::slotOf(peer) < 0 && !PeerBudget::isCutOff(peer->address))
            return peer;
    }
    return nullptr;
}

// A slot that frees goes first to a machine that watches, through the
// welcome a newcomer hears (it knows the round and the herd already), else
// back to a pilot when the host asked for pilots.
void handOverFreedSlot(NetworkSession& session, int32_t slot, const ENetPeer* leaving) {
    if (ENetPeer* watcher = firstWatcher(NetworkLink::getServerHost(), leaving)) {
        printFlushed("ENET: Welcoming client as player '%d'\n", slot);
        tellSlotsInUse(session, watcher);
        seatNewcomer(session, watcher, slot);
        NetworkLink::sendToPeer(watcher, valueRecord(MSG_MAP, session.getMapNumber()),
                                PACKET_RELIABLE);
        trace("slot %d offered to a machine that watched", slot);
        return;
    }
    session.giveFreedSlotToPilot(slot);
}

// A machine gone without a goodbye keeps its slot and its helicopter for the
// minute it may take to come back; after a goodbye its score is kept. One
// never announced has never played: only its score is kept, as after a
// goodbye.
bool keepsSlotFor(NetworkSession& session, const ENetPeer* peer, int32_t slot, Departure how,
                  bool announced) {
    if (how == CUT_OFF)
        return false;
    PlayerMessage player;
    MoveMessage move;
    session.makePlayerRecords(slot, player, move);
    const bool held = how == FELL_SILENT && announced;
    if (!Returns::away(peer, held, player.score) || !held)
        return false;
    session.holdSlot(slot);
    trace("slot %d held for its machine", slot);
    return true;
}

// The slot freed is the one this peer flew: two machines behind one address
// must not take each other's helicopter away. A machine never announced goes
// without a word on the host; the others are still told its slot is free,
// as those that had a pilot's helicopter in it would keep that otherwise.
void farewell(NetworkSession& session, ENetPeer* peer, Departure how) {
    PeerBudget::left(peer);
    printFlushed("ENET: Client disconnected on port %d\n", peer->address.port);
    const int32_t slot = PeerSlots::slotOf(peer);
    const bool announced = PeerSlots::isAnnounced(peer);
    traceDeparture(("the machine of slot " + std::to_string(slot)).c_str(), peer, how);
    NetworkLink::forgetPeer(peer);
    Stalls::forget(peer);
    PeerSlots::release(peer);
    // Owed nothing, and its link must not be taken for the next machine's,
    // which ENet gives the same peer.
    if (how == CUT_OFF)
        Returns::forget(peer);
    if (slot < 0 || !session.hasPlayer(slot))
        return;
    if (keepsSlotFor(session, peer, slot, how, announced))
        return;
    if (announced)
        session.removePlayer(slot);
    else
        session.dropNewcomer(slot);
    NetworkLink::broadcast(valueRecord(MSG_PLAYER_LEFT, slot), PACKET_RELIABLE);
    if (how != CUT_OFF)
        handOverFreedSlot(session, slot, peer);
}

// Held slots nobody came back to within the minute are let go.
void releaseExpiredHolds(NetworkSession& session) {
    for (int32_t slot : Returns::expiredHolds()) {
        trace("slot %d no longer held", slot);
        if (!session.hasPlayer(slot))
            continue;
        session.removePlayer(slot);
        NetworkLink::broadcast(valueRecord(MSG_PLAYER_LEFT, slot), PACKET_RELIABLE);
        handOverFreedSlot(session, slot, nullptr);
    }
}

// A machine already back on a new link while its old one still stands: the
// old one has gone, without a word.
void replaceEarlierLink(NetworkSession& session, ENetHost* host, enet_uint32 number) {
    ENetPeer* earlier = Returns::peerWith(host, number);
    if (earlier == nullptr)
        return;
    farewell(session, earlier, FELL_SILENT);
    NetworkLink::dropPeer(earlier);
}

// Machines that went without a word are let go as if ENet had said so.
void dropSilentJoiners(NetworkSession& session, ENetHost* host) {
    for (size_t i = 0; host != nullptr && i < host->peerCount; ++i) {
        ENetPeer* peer = &host->peers[i];
        if (!NetworkLink::hasFallenSilent(peer))
            continue;
        farewell(session, peer, FELL_SILENT);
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
        traceDeparture("the host", peer, departureOf(saidGoodbye));
    else
        trace("no answer from the host after %u ms",
              NetworkLink::millisecondsSince(NetworkLink::getDialTime()));
    NetworkLink::forgetPeer(peer);
    Stalls::forget(peer);
    session.hostGone(answered, saidGoodbye);
}

// The game speaks on one channel; what comes on the other is no record of
// it, though the machine that sent it is not silent.
void routeAndDestroy(NetworkSession& session, const ENetEvent& event) {
    NetworkLink::noteHeardFrom(event.peer);
    if (event.channelID != GAME_CHANNEL)
        Routing::refuse(event.packet->data, event.packet->dataLength, "sent on channel 1");
    else
        Routing::route(session, event.packet->data, event.packet->dataLength, event.peer);
    enet_packet_destroy(event.packet);
}

// Cut off at once: its slot is freed as if it had left, and whatever else it
// has sent is let go unread.
void disconnectFlooder(NetworkSession& session, ENetPeer* peer) {
    printFlushed("ENET: Client on port %d sent far more than the game needs and was "
                 "disconnected\n",
                 peer->address.port);
    farewell(session, peer, CUT_OFF);
    PeerBudget::cutOff(peer);
    enet_peer_disconnect_now(peer, 0);
}

// Machines found sending far more of ENet's commands than the game needs,
// while ENet read their datagrams, are cut off as a flood of records is.
void cutOffMarkedFlooders(NetworkSession& session, ENetHost* host) {
    for (const ENetPeer* marked = PeerBudget::takeMarkedFlooder(); marked != nullptr;
         marked = PeerBudget::takeMarkedFlooder())
        for (size_t i = 0; i < host->peerCount; ++i)
            if (&host->peers[i] == marked && host->peers[i].state == ENET_PEER_STATE_CONNECTED)
                disconnectFlooder(session, &host->peers[i]);
}

// A machine past its allowance has the rest of the second's records dropped
// unread; one far past it is disconnected.
void takeFromJoiner(NetworkSession& session, const ENetEvent& event) {
    switch (PeerBudget::countRecord(event.peer)) {
    case PeerBudget::TAKE:
        routeAndDestroy(session, event);
        break;
    case PeerBudget::DROP:
        enet_packet_destroy(event.packet);
        break;
    case PeerBudget::DISCONNECT:
        enet_packet_destroy(event.packet);
        disconnectFlooder(session, event.peer);
        break;
    }
}

// Loading an arena is the dearest thing a record can ask for: one an update.
bool changesArena(const ENetPacket* packet) {
    return packet->dataLength > 0 &&
           (packet->data[0] == MSG_NEW_ROUND || packet->data[0] == MSG_MAP);
}

} // namespace

namespace NetworkLink {

// While ENet has events queued, servicing hands them out and sends nothing;
// flushing at the end of each update sends the state, the acknowledgements
// and the pings even when events are left for the next one.
void pollServer(NetworkSession& session, double seconds) {
    PeerBudget::advance(seconds);
    if (isSendDue(seconds))
        broadcastEveryState(session);
    ENetHost* host = getServerHost();
    if (host == nullptr)
        return;
    ENetEvent event;
    for (int handled = 0; handled < EVENTS_PER_UPDATE && enet_host_service(host, &event, 0) > 0;
         ++handled) {
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            replaceEarlierLink(session, host, event.data);
            welcome(session, event.peer, event.data);
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE)
            takeFromJoiner(session, event);
        else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
            farewell(session, event.peer, departureOf(event.data == GOODBYE));
    }
    dropSilentJoiners(session, host);
    releaseExpiredHolds(session);
    Stalls::watchJoiners(session, host);
    cutOffMarkedFlooders(session, host);
    Handshakes::resetTheUnfinished(host, enet_time_get());
    DatagramScreen::reportDrops(enet_time_get());
    NetworkLines::endSecondIfDue();
    enet_host_flush(host);
}

void pollClient(NetworkSession& session, double seconds) {
    PeerBudget::advance(seconds);
    if (isSendDue(seconds))
        sendOwnState(session);
    ENetHost* host = getClientHost();
    if (host == nullptr)
        return;
    ENetEvent event;
    for (int handled = 0; handled < EVENTS_PER_UPDATE && enet_host_service(host, &event, 0) > 0;
         ++handled) {
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            hostAnswers(event.peer);
            PeerBudget::connected(event.peer);
            session.hostAnswered();
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            const bool arena = changesArena(event.packet);
            routeAndDestroy(session, event);
            if (arena)
                break;
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            PeerBudget::left(event.peer);
            event.peer->data = nullptr;
            hostGoes(session, event.peer, event.data == GOODBYE);
        }
    }
    ENetPeer* hostPeer = getServerPeer();
    if (hasFallenSilent(hostPeer)) {
        hostGoes(session, hostPeer, false);
        dropPeer(hostPeer);
    } else {
        Stalls::watchHost(session, hostPeer);
    }
    DatagramScreen::reportDrops(enet_time_get());
    NetworkLines::endSecondIfDue();
    enet_host_flush(host);
}

} // namespace NetworkLink
