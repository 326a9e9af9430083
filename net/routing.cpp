#include "net/routing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/trace.h"
#include "net/deflection_check.h"
#include "net/flight_check.h"
#include "net/messages.h"
#include "net/network_lines.h"
#include "net/network_link.h"
#include "net/network_session.h"
#include "net/peer_budget.h"
#include "net/peer_slots.h"

namespace {

uint64_t refused = 0;

// Refused records are counted and go to the trace only: a hostile peer must
// not be able to fill the player's terminal.
void refuse(uint8_t type, const std::string& why) {
    ++refused;
    trace("ROUTING: dropped %s: %s", messageName(type), why.c_str());
}

void refuseField(uint8_t type, size_t length, const std::string& field) {
    if (field == "size")
        refuse(type, std::to_string(length) + " bytes, shorter than its record");
    else
        refuse(type, field + " out of range");
}

// A printable type byte is shown as itself, any other byte escaped, so that a
// packet cannot write control sequences to the player's terminal.
void printUnrecognized(uint8_t type) {
    if (type >= 0x20 && type < 0x7f)
        NetworkLines::print("ROUTING: Unrecognized packet type '%c'\n", type);
    else
        NetworkLines::print("ROUTING: Unrecognized packet type '\\x%02x'\n", type);
}

// Of the fields the record tables leave to the receiver, the first that this
// arena cannot take, or nullptr.
const char* misplaced(const NetworkSession& session, const GameMessage& message) {
    if (const auto* move = std::get_if<MoveMessage>(&message))
        return Routing::tileOutOfRange(session, move->tileX, move->tileY);
    if (const auto* welcome = std::get_if<WelcomeMessage>(&message))
        return Routing::tileOutOfRange(session, welcome->tileX, welcome->tileY);
    return nullptr;
}

// A machine without a slot flies nothing, whatever number it names.
bool flies(const ENetPeer* sender, uint32_t slot) {
    const int32_t own = PeerSlots::slotOf(sender);
    return own >= 0 && static_cast<int32_t>(slot) == own;
}

// Every connected machine but the one the news is about.
void tellTheOthers(const ENetPeer* about, const ValueMessage& news) {
    ENetHost* host = NetworkLink::getServerHost();
    for (size_t i = 0; host != nullptr && i < host->peerCount; ++i) {
        ENetPeer* peer = &host->peers[i];
        if (peer != about && peer->state == ENET_PEER_STATE_CONNECTED)
            NetworkLink::sendToPeer(peer, news, PACKET_RELIABLE);
    }
}

// A newcomer has joined once it reports the helicopter it was welcomed to,
// as every machine of the game does from its welcome on: one that connects
// and only floods, or never says a thing, puts no "joined" or "left" on
// anybody's screen however often it comes back.
void announceOnFirstReport(NetworkSession& session, const ENetPeer* sender) {
    if (!PeerSlots::announce(sender))
        return;
    const int32_t slot = PeerSlots::slotOf(sender);
    trace("the machine of slot %d announced", slot);
    session.announceNewcomer(slot);
    tellTheOthers(sender, ValueMessage{MSG_PLAYER_JOINED, static_cast<uint32_t>(slot)});
}

// The host decides the score itself, and after a round's reset it takes a
// death again only once the machine has shown its helicopter alive: records
// sent before the news arrived would otherwise undo a point or kill anew.
void hostTakesPlayer(NetworkSession& session, PlayerMessage message, const ENetPeer* sender) {
    if (!flies(sender, message.id)) {
        refuse(MSG_PLAYER, "from a machine that does not fly that slot");
        return;
    }
    announceOnFirstReport(session, sender);
    PlayerMessage current;
    MoveMessage unused;
    if (!session.makePlayerRecords(static_cast<int32_t>(message.id), current, unused))
        return;
    message.score = current.score;
    if (!PeerSlots::takesDeathReport(sender, message.dead)) {
        trace("ROUTING: death of slot %u from before the round's reset ignored", message.id);
        message.dead = current.dead;
    }
    session.applyPlayerMessage(message);
}

// The host is the authority for the bulls: no joined machine moves one.
void hostTakesMove(NetworkSession& session, const MoveMessage& message, const ENetPeer* sender) {
    if (!message.isPlayer) {
        refuse(MSG_MOVE, "a bull moves on the host's word only");
        return;
    }
    if (!flies(sender, message.id)) {
        refuse(MSG_MOVE, "from a machine that does not fly that slot");
        return;
    }
    announceOnFirstReport(session, sender);
    PlayerMessage unused;
    MoveMessage copy;
    FlightCheck::Flight* flight = PeerSlots::flightOf(sender);
    if (flight == nullptr ||
        !session.makePlayerRecords(static_cast<int32_t>(message.id), unused, copy))
        return;
    // Sent before the machine heard of the round's reset, as its deaths
    // are: the flight of the round before, neither taken nor refused. Such
    // a report may pass for a flight from the spawn, and the machine's own
    // reports from the spawn would be refused after it.
    if (PeerSlots::isHoldingDeathReports(sender)) {
        trace("ROUTING: flight of slot %u before the news of the round ignored", message.id);
        return;
    }
    const bool known = flight->known;
    const FlightCheck::Taken start{copy.tileX, copy.tileY, 0.0};
    if (const char* why = FlightCheck::judge(*flight, session, message, start, PeerBudget::now())) {
        // Until one report has been taken since the welcome or the round's
        // reset, the machine may still be telling of the round before.
        if (known)
            refuse(MSG_MOVE, why);
        else
            trace("ROUTING: flight of slot %u from before the round's reset ignored: %s",
                  message.id, why);
        return;
    }
    session.applyPlayerMove(message);
}

void hostTakesDeflection(NetworkSession& session, const EnemyDeflectedMessage& message,
                         const ENetPeer* sender) {
    if (!flies(sender, static_cast<uint32_t>(message.lastDeflector))) {
        refuse(MSG_ENEMY_DEFLECTED, "names a slot the machine does not fly");
        return;
    }
    if (const char* why = DeflectionCheck::implausible(session, message)) {
        refuse(MSG_ENEMY_DEFLECTED, why);
        return;
    }
    session.applyBullDeflection(message);
}

void routeOnHost(NetworkSession& session, uint8_t type, const GameMessage& message,
                 const ENetPeer* sender) {
    if (const auto* player = std::get_if<PlayerMessage>(&message))
        hostTakesPlayer(session, *player, sender);
    else if (const auto* move = std::get_if<MoveMessage>(&message))
        hostTakesMove(session, *move, sender);
    else if (const auto* deflection = std::get_if<EnemyDeflectedMessage>(&message))
        hostTakesDeflection(session, *deflection, sender);
    else
        refuse(type, "only a host sends it");
}

// The arena already shown is not loaded again: the same picture gives the
// same map, and a map whose spawns start again from the first is as good as
// a new one. A storm of these records then costs no picture loads.
void showArena(NetworkSession& session, int32_t number) {
    int32_t width = 0, height = 0;
    if (session.getArenaSize(width, height) && session.getMapNumber() == number)
        session.resetSpawns();
    else
        session.loadMap(number);
}

// A joined machine acts on every record of its host, one overload a record.
struct JoinedMachine {
    NetworkSession& session;

    // Of its own helicopter a joined machine takes only the score: it flies
    // the helicopter and judges its death itself.
    void operator()(const PlayerMessage& message) const {
        if (static_cast<int32_t>(message.id) == session.getLocalPlayerId())
            session.applyScore(message);
        else
            session.applyPlayerMessage(message);
    }

    // A host welcomes each machine once; a second welcome would hand this
    // machine a second helicopter to fly.
    void operator()(const WelcomeMessage& message) const {
        if (session.getLocalPlayerId() >= 0) {
            refuse(MSG_WELCOME, "this machine has been welcomed already");
            return;
        }
        std::fputs("ROUTING: Welcome packet recieved.\n", stdout);
        std::fflush(stdout);
        session.takeOwnPlayer(static_cast<int32_t>(message.slot), message.tileX, message.tileY);
    }

    void operator()(const MoveMessage& message) const {
        if (!message.isPlayer)
            session.applyBullMove(message);
        else if (static_cast<int32_t>(message.id) != session.getLocalPlayerId())
            session.applyPlayerMove(message);
    }

    void operator()(const GameStartMessage&) const { session.startRounds(); }
    void operator()(const EnemyStateMessage& message) const { session.applyBullState(message); }
    void operator()(const EnemyDeflectedMessage& message) const {
        session.applyBullDeflection(message);
    }

    void operator()(const ValueMessage& message) const {
        const int32_t slotOrArena = static_cast<int32_t>(message.value);
        switch (message.type) {
        case MSG_PLAYER_JOINED:
            // In use already: a newcomer takes over a pilot's helicopter.
            if (!session.hasPlayer(slotOrArena))
                session.addPlayer(slotOrArena);
            else
                session.replacePlayer(slotOrArena);
            break;
        case MSG_PLAYER_LEFT:
            session.removePlayer(slotOrArena);
            break;
        case MSG_ENEMY_SPAWN:
            session.createBull(message.value);
            break;
        case MSG_ENEMY_DESTROYED:
            session.removeBull(message.value);
            break;
        case MSG_NEW_ROUND:
            showArena(session, slotOrArena);
            session.resetRound();
            break;
        case MSG_MAP:
            showArena(session, slotOrArena);
            session.caughtUpWithHost();
            break;
        default:
            break;
        }
    }
};

} // namespace

namespace Routing {

void route(NetworkSession& session, const uint8_t* data, size_t length, const ENetPeer* sender) {
    if (data == nullptr || length == 0) {
        refuse(data, length, "no bytes");
        return;
    }
    const uint8_t type = data[0];
    const bool onHost = NetworkLink::isServer();
    const bool fromOwnHost =
        NetworkLink::isClient() && sender != nullptr && sender == NetworkLink::getServerPeer();
    if (!onHost && !fromOwnHost) {
        refuse(data, length, "not from this machine's host");
        return;
    }
    if (recordSize(type) == 0) {
        ++refused;
        if (PeerBudget::mayPrintUnrecognized(sender))
            printUnrecognized(type);
        return;
    }
    const char* fault = nullptr;
    const std::optional<GameMessage> message = receive(data, length, fault);
    if (!message) {
        refuseField(type, length, fault);
        return;
    }
    if (const char* field = misplaced(session, *message)) {
        refuseField(type, length, field);
        return;
    }
    if (onHost)
        routeOnHost(session, type, *message, sender);
    else
        std::visit(JoinedMachine{session}, *message);
}

const char* tileOutOfRange(const NetworkSession& session, int32_t x, int32_t y) {
    int32_t width = 0, height = 0;
    if (!session.getArenaSize(width, height) || x < -1 || x > width)
        return "tileX";
    if (y < -1 || y > height)
        return "tileY";
    return nullptr;
}

uint64_t refusedCount() {
    return refused;
}

void refuse(const uint8_t* data, size_t length, const char* why) {
    if (data == nullptr || length == 0) {
        ++refused;
        trace("ROUTING: dropped empty packet: %s", why);
        return;
    }
    ::refuse(data[0], why);
}

} // namespace Routing
