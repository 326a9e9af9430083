#include "game/network_events.h"

#include <optional>
#include <variant>

#include "game/resource_files.h"
#include "net/messages.h"
#include "net/routing.h"

namespace {

// Their numbers are the files' own: a kind keeps its number for good.
enum EventKind : uint8_t {
    SLOT_FOR_NEWCOMER = 1, // the slot asked for, which may free a pilot's
    SEAT_NEWCOMER = 2,     // slot, address (4 bytes), port (2)
    TAKE_OWN_PLAYER = 3,   // slot, tile x and y (4 bytes each)
    ADD_PLAYER = 4,        // slot
    REPLACE_PLAYER = 5,    // slot
    REMOVE_PLAYER = 6,     // slot
    HOLD_SLOT = 7,         // slot
    RETURN_SLOT = 8,       // slot
    RESTORE_SCORE = 9,     // slot, score (4 bytes)
    GIVE_FREED_SLOT = 10,  // slot
    PLAYER_RECORD = 11,    // a PlayerMessage as it came
    SCORE_RECORD = 12,     // a PlayerMessage of which the score is taken
    PLAYER_MOVE = 13,      // a MoveMessage of a helicopter
    CREATE_BULL = 14,      // id (4 bytes)
    REMOVE_BULL = 15,      // id (4 bytes)
    BULL_MOVE = 16,        // a MoveMessage of a bull
    BULL_STATE = 17,       // an EnemyStateMessage
    BULL_DEFLECTION = 18,  // an EnemyDeflectedMessage
    HOST_GONE = 19,        // had answered, said goodbye (a byte each)
    HOST_ANSWERED = 20,
    PEER_ANSWERING = 21, // slot, or 255 for the host; answering
    CAUGHT_UP = 22,
    START_ROUNDS = 23,
    LOAD_MAP = 24, // arena number
    RESET_SPAWNS = 25,
    RESET_ROUND = 26,
    JOINED_MACHINES = 27,   // how many
    ANNOUNCE_NEWCOMER = 28, // slot
    DROP_NEWCOMER = 29,     // slot
    LAST_KIND = DROP_NEWCOMER,
};

constexpr uint8_t THE_HOST = 255;

NetworkEvents::Event start(EventKind kind) {
    return NetworkEvents::Event{kind};
}

void put32(NetworkEvents::Event& event, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        event.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t get32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

NetworkEvents::Event withSlot(EventKind kind, int32_t slot) {
    NetworkEvents::Event event = start(kind);
    event.push_back(static_cast<uint8_t>(slot));
    return event;
}

template <class Message> NetworkEvents::Event withRecord(EventKind kind, const Message& message) {
    NetworkEvents::Event event = start(kind);
    const WireRecord record = pack(message);
    event.insert(event.end(), record.bytes, record.bytes + record.size);
    return event;
}

bool isSlot(uint8_t slot) {
    return slot < WireLimits::PLAYER_SLOTS;
}

// The record type each record event carries.
uint8_t recordTypeOf(uint8_t kind) {
    switch (kind) {
    case PLAYER_RECORD:
    case SCORE_RECORD:
        return MSG_PLAYER;
    case PLAYER_MOVE:
    case BULL_MOVE:
        return MSG_MOVE;
    case BULL_STATE:
        return MSG_ENEMY_STATE;
    case BULL_DEFLECTION:
        return MSG_ENEMY_DEFLECTED;
    default:
        return 0xff;
    }
}

std::optional<GameMessage> recordOf(const uint8_t* data, size_t length) {
    const char* fault = nullptr;
    return receive(data, length, fault);
}

// The payload's length each kind without a record has.
int payloadLength(uint8_t kind) {
    switch (kind) {
    case SEAT_NEWCOMER:
        return 7;
    case TAKE_OWN_PLAYER:
        return 9;
    case RESTORE_SCORE:
        return 5;
    case CREATE_BULL:
    case REMOVE_BULL:
        return 4;
    case HOST_GONE:
    case PEER_ANSWERING:
        return 2;
    case ADD_PLAYER:
    case REPLACE_PLAYER:
    case REMOVE_PLAYER:
    case ANNOUNCE_NEWCOMER:
    case DROP_NEWCOMER:
    case HOLD_SLOT:
    case RETURN_SLOT:
    case GIVE_FREED_SLOT:
    case LOAD_MAP:
    case JOINED_MACHINES:
        return 1;
    default:
        return 0;
    }
}

bool isFlag(uint8_t value) {
    return value <= 1;
}

bool fieldsInRange(uint8_t kind, const uint8_t* payload) {
    switch (kind) {
    case PEER_ANSWERING:
        return (isSlot(payload[0]) || payload[0] == THE_HOST) && isFlag(payload[1]);
    case HOST_GONE:
        return isFlag(payload[0]) && isFlag(payload[1]);
    case LOAD_MAP:
        return payload[0] >= 1 && payload[0] <= ResourceFiles::MAP_COUNT;
    case JOINED_MACHINES:
    case CREATE_BULL:
    case REMOVE_BULL:
        return true;
    default:
        return payloadLength(kind) == 0 || isSlot(payload[0]);
    }
}

bool recordFits(uint8_t kind, const uint8_t* payload, size_t length) {
    if (length == 0 || payload[0] != recordTypeOf(kind) || length != recordSize(payload[0]))
        return false;
    const std::optional<GameMessage> message = recordOf(payload, length);
    if (!message)
        return false;
    if (const auto* move = std::get_if<MoveMessage>(&*message))
        return move->isPlayer == (kind == PLAYER_MOVE);
    return true;
}

int32_t signedField(const uint8_t* at) {
    return static_cast<int32_t>(get32(at));
}

// The events that carry a record: the record read again and acted on.
void applyRecord(uint8_t kind, const GameMessage& message, NetworkSession& session) {
    if (const auto* player = std::get_if<PlayerMessage>(&message)) {
        if (kind == SCORE_RECORD)
            session.applyScore(*player);
        else
            session.applyPlayerMessage(*player);
    } else if (const auto* move = std::get_if<MoveMessage>(&message)) {
        if (Routing::tileOutOfRange(session, move->tileX, move->tileY) != nullptr)
            return;
        if (move->isPlayer)
            session.applyPlayerMove(*move);
        else
            session.applyBullMove(*move);
    } else if (const auto* state = std::get_if<EnemyStateMessage>(&message)) {
        session.applyBullState(*state);
    } else if (const auto* deflection = std::get_if<EnemyDeflectedMessage>(&message)) {
        session.applyBullDeflection(*deflection);
    }
}

void applySeat(const uint8_t* payload, NetworkSession& session) {
    ENetAddress address;
    address.host = get32(payload + 1);
    address.port = static_cast<uint16_t>(payload[5] | payload[6] << 8);
    session.seatNewcomer(payload[0], address);
}

void applyOwnPlayer(const uint8_t* payload, NetworkSession& session) {
    const int32_t x = signedField(payload + 1), y = signedField(payload + 5);
    if (Routing::tileOutOfRange(session, x, y) == nullptr)
        session.takeOwnPlayer(payload[0], x, y);
}

void applySlotEvent(uint8_t kind, int32_t slot, NetworkSession& session) {
    switch (kind) {
    case ADD_PLAYER:
        session.addPlayer(slot);
        break;
    case REPLACE_PLAYER:
        session.replacePlayer(slot);
        break;
    case REMOVE_PLAYER:
        session.removePlayer(slot);
        break;
    case ANNOUNCE_NEWCOMER:
        session.announceNewcomer(slot);
        break;
    case DROP_NEWCOMER:
        session.dropNewcomer(slot);
        break;
    case HOLD_SLOT:
        session.holdSlot(slot);
        break;
    case RETURN_SLOT:
        session.returnSlot(slot);
        break;
    case GIVE_FREED_SLOT:
        session.giveFreedSlotToPilot(slot);
        break;
    default:
        break;
    }
}

void applyPlainEvent(uint8_t kind, const uint8_t* payload, NetworkSession& session) {
    switch (kind) {
    case SLOT_FOR_NEWCOMER:
        session.slotForNewcomer();
        break;
    case SEAT_NEWCOMER:
        applySeat(payload, session);
        break;
    case TAKE_OWN_PLAYER:
        applyOwnPlayer(payload, session);
        break;
    case RESTORE_SCORE:
        session.restoreScore(payload[0], signedField(payload + 1));
        break;
    case CREATE_BULL:
        session.createBull(get32(payload));
        break;
    case REMOVE_BULL:
        session.removeBull(get32(payload));
        break;
    case HOST_GONE:
        session.hostGone(payload[0] != 0, payload[1] != 0);
        break;
    case HOST_ANSWERED:
        session.hostAnswered();
        break;
    case PEER_ANSWERING:
        session.peerAnswering(payload[0] == THE_HOST ? -1 : payload[0], payload[1] != 0);
        break;
    case CAUGHT_UP:
        session.caughtUpWithHost();
        break;
    case START_ROUNDS:
        session.startRounds();
        break;
    case LOAD_MAP:
        session.loadMap(payload[0]);
        break;
    case RESET_SPAWNS:
        session.resetSpawns();
        break;
    case RESET_ROUND:
        session.resetRound();
        break;
    default:
        applySlotEvent(kind, payload[0], session);
    }
}

} // namespace

namespace NetworkEvents {

bool isWellFormed(const uint8_t* data, size_t length) {
    if (data == nullptr || length == 0 || length > MOST_EVENT_BYTES ||
        data[0] < SLOT_FOR_NEWCOMER || data[0] > LAST_KIND)
        return false;
    const uint8_t kind = data[0];
    if (recordTypeOf(kind) != 0xff)
        return recordFits(kind, data + 1, length - 1);
    return length == 1 + static_cast<size_t>(payloadLength(kind)) && fieldsInRange(kind, data + 1);
}

Event joinedMachines(size_t count) {
    Event event = start(JOINED_MACHINES);
    event.push_back(static_cast<uint8_t>(count < 255 ? count : 255));
    return event;
}

void apply(const Event& event, NetworkSession& session, size_t& joined) {
    if (!isWellFormed(event.data(), event.size()))
        return;
    const uint8_t kind = event[0];
    const uint8_t* payload = event.data() + 1;
    if (kind == JOINED_MACHINES) {
        joined = payload[0];
    } else if (recordTypeOf(kind) != 0xff) {
        if (const std::optional<GameMessage> message = recordOf(payload, event.size() - 1))
            applyRecord(kind, *message, session);
    } else {
        applyPlainEvent(kind, payload, session);
    }
}

// ------------------------------------------------------------ recording

bool RecordingSession::getArenaSize(int32_t& width, int32_t& height) const {
    return inner.getArenaSize(width, height);
}
bool RecordingSession::isTileFree(int32_t x, int32_t y) const {
    return inner.isTileFree(x, y);
}
int32_t RecordingSession::getMapNumber() const {
    return inner.getMapNumber();
}
int32_t RecordingSession::getLocalPlayerId() const {
    return inner.getLocalPlayerId();
}
bool RecordingSession::isStarted() const {
    return inner.isStarted();
}
bool RecordingSession::hasPlayer(int32_t slot) const {
    return inner.hasPlayer(slot);
}
bool RecordingSession::makePlayerRecords(int32_t slot, PlayerMessage& player,
                                         MoveMessage& move) const {
    return inner.makePlayerRecords(slot, player, move);
}
uint32_t RecordingSession::herdLength() const {
    return inner.herdLength();
}
bool RecordingSession::isBullInPlay(uint32_t id) const {
    return inner.isBullInPlay(id);
}
bool RecordingSession::makeBullMove(uint32_t id, MoveMessage& move) const {
    return inner.makeBullMove(id, move);
}
// Only sends: nothing of the game changes.
void RecordingSession::broadcastBullStates() {
    inner.broadcastBullStates();
}

int32_t RecordingSession::slotForNewcomer() {
    record(start(SLOT_FOR_NEWCOMER));
    return inner.slotForNewcomer();
}

WelcomeMessage RecordingSession::seatNewcomer(int32_t slot, const ENetAddress& address) {
    Event event = withSlot(SEAT_NEWCOMER, slot);
    put32(event, address.host);
    event.push_back(static_cast<uint8_t>(address.port));
    event.push_back(static_cast<uint8_t>(address.port >> 8));
    record(event);
    return inner.seatNewcomer(slot, address);
}

void RecordingSession::takeOwnPlayer(int32_t slot, int32_t tileX, int32_t tileY) {
    Event event = withSlot(TAKE_OWN_PLAYER, slot);
    put32(event, static_cast<uint32_t>(tileX));
    put32(event, static_cast<uint32_t>(tileY));
    record(event);
    inner.takeOwnPlayer(slot, tileX, tileY);
}

void RecordingSession::addPlayer(int32_t slot) {
    record(withSlot(ADD_PLAYER, slot));
    inner.addPlayer(slot);
}
void RecordingSession::replacePlayer(int32_t slot) {
    record(withSlot(REPLACE_PLAYER, slot));
    inner.replacePlayer(slot);
}
void RecordingSession::removePlayer(int32_t slot) {
    record(withSlot(REMOVE_PLAYER, slot));
    inner.removePlayer(slot);
}
void RecordingSession::announceNewcomer(int32_t slot) {
    record(withSlot(ANNOUNCE_NEWCOMER, slot));
    inner.announceNewcomer(slot);
}
void RecordingSession::dropNewcomer(int32_t slot) {
    record(withSlot(DROP_NEWCOMER, slot));
    inner.dropNewcomer(slot);
}
void RecordingSession::holdSlot(int32_t slot) {
    record(withSlot(HOLD_SLOT, slot));
    inner.holdSlot(slot);
}
void RecordingSession::returnSlot(int32_t slot) {
    record(withSlot(RETURN_SLOT, slot));
    inner.returnSlot(slot);
}
void RecordingSession::restoreScore(int32_t slot, int32_t score) {
    Event event = withSlot(RESTORE_SCORE, slot);
    put32(event, static_cast<uint32_t>(score));
    record(event);
    inner.restoreScore(slot, score);
}
void RecordingSession::giveFreedSlotToPilot(int32_t slot) {
    record(withSlot(GIVE_FREED_SLOT, slot));
    inner.giveFreedSlotToPilot(slot);
}

void RecordingSession::applyPlayerMessage(const PlayerMessage& message) {
    record(withRecord(PLAYER_RECORD, message));
    inner.applyPlayerMessage(message);
}
void RecordingSession::applyScore(const PlayerMessage& message) {
    record(withRecord(SCORE_RECORD, message));
    inner.applyScore(message);
}
void RecordingSession::applyPlayerMove(const MoveMessage& message) {
    record(withRecord(PLAYER_MOVE, message));
    inner.applyPlayerMove(message);
}

void RecordingSession::createBull(uint32_t id) {
    Event event = start(CREATE_BULL);
    put32(event, id);
    record(event);
    inner.createBull(id);
}
void RecordingSession::removeBull(uint32_t id) {
    Event event = start(REMOVE_BULL);
    put32(event, id);
    record(event);
    inner.removeBull(id);
}
void RecordingSession::applyBullMove(const MoveMessage& message) {
    record(withRecord(BULL_MOVE, message));
    inner.applyBullMove(message);
}
void RecordingSession::applyBullState(const EnemyStateMessage& message) {
    record(withRecord(BULL_STATE, message));
    inner.applyBullState(message);
}
void RecordingSession::applyBullDeflection(const EnemyDeflectedMessage& message) {
    record(withRecord(BULL_DEFLECTION, message));
    inner.applyBullDeflection(message);
}

void RecordingSession::hostGone(bool hadAnswered, bool saidGoodbye) {
    record(Event{HOST_GONE, static_cast<uint8_t>(hadAnswered), static_cast<uint8_t>(saidGoodbye)});
    inner.hostGone(hadAnswered, saidGoodbye);
}
void RecordingSession::hostAnswered() {
    record(start(HOST_ANSWERED));
    inner.hostAnswered();
}
void RecordingSession::peerAnswering(int32_t slot, bool answering) {
    const uint8_t who = slot < 0 ? THE_HOST : static_cast<uint8_t>(slot);
    record(Event{PEER_ANSWERING, who, static_cast<uint8_t>(answering)});
    inner.peerAnswering(slot, answering);
}
void RecordingSession::caughtUpWithHost() {
    record(start(CAUGHT_UP));
    inner.caughtUpWithHost();
}
void RecordingSession::startRounds() {
    record(start(START_ROUNDS));
    inner.startRounds();
}
void RecordingSession::loadMap(int32_t number) {
    record(Event{LOAD_MAP, static_cast<uint8_t>(number)});
    inner.loadMap(number);
}
void RecordingSession::resetSpawns() {
    record(start(RESET_SPAWNS));
    inner.resetSpawns();
}
void RecordingSession::resetRound() {
    record(start(RESET_ROUND));
    inner.resetRound();
}

} // namespace NetworkEvents
