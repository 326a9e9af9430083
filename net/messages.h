#pragma once
// The twelve fixed-layout records of the protocol, type byte first. On the
// wire every field sits at a fixed offset, little-endian, booleans one byte;
// records are packed and unpacked field by field from one table of records
// (messages.cpp), never by copying a structure.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

// The values the records' fields may hold, as the game plays: the game's own
// constants are checked against these where it defines them.
namespace WireLimits {
constexpr int32_t PLAYER_SLOTS = 4;
constexpr int32_t BULL_KINDS = 5;
constexpr int32_t KNUCKLE_POSTPONEMENTS = 4;
constexpr int32_t ARENAS = 3;
// Tiles a second; nothing in the arena is faster than a deflected bull with
// thrusters, and nothing moves backwards.
constexpr float TOP_SPEED = 14.0f;
// Tiles a second; no helicopter flies faster.
constexpr float HELICOPTER_SPEED = 4.0f;
} // namespace WireLimits

enum MessageType : uint8_t {
    MSG_PLAYER = 0,
    MSG_WELCOME = 1,
    MSG_MOVE = 2,
    MSG_PLAYER_JOINED = 3,
    MSG_PLAYER_LEFT = 4,
    MSG_GAME_START = 5,
    MSG_ENEMY_SPAWN = 6,
    MSG_ENEMY_STATE = 7,
    MSG_ENEMY_DESTROYED = 8,
    MSG_NEW_ROUND = 9,
    MSG_ENEMY_DEFLECTED = 10,
    MSG_MAP = 11,
    MESSAGE_TYPE_COUNT = 12,
};

// Type 0, 36 bytes.
struct PlayerMessage {
    uint32_t id = 0;
    int32_t dodgeX = 0;
    int32_t dodgeY = 0;
    float dodgeTime = 0.0f;
    bool dodgeUsed = false;
    float tauntTime = 0.0f;
    int32_t score = 0;
    bool dead = false;
};

// Type 1, 16 bytes.
struct WelcomeMessage {
    uint32_t slot = 0;
    int32_t tileX = 0;
    int32_t tileY = 0;
};

// Type 2, 44 bytes.
struct MoveMessage {
    uint32_t id = 0;
    bool isPlayer = false;
    int32_t tileX = 0;
    int32_t tileY = 0;
    int32_t dirX = 0;
    int32_t dirY = 0;
    float angle = 0.0f;
    float targetAngle = 0.0f;
    float progress = 0.0f;
    float speed = 0.0f;
};

// Types 3, 4, 6, 8, 9 and 11 share one 8-byte form: a slot, a bull id or an
// arena number after the type byte.
struct ValueMessage {
    MessageType type = MSG_PLAYER_JOINED;
    uint32_t value = 0;
};

// Type 5, the type byte alone.
struct GameStartMessage {};

// Type 7, 24 bytes.
struct EnemyStateMessage {
    uint32_t id = 0;
    int32_t kind = 0;
    bool charging = false;
    bool deflected = false;
    bool curveUsed = false;
    int32_t knuckleCount = 0;
};

// Type 10, 20 bytes.
struct EnemyDeflectedMessage {
    uint32_t id = 0;
    int32_t nextDirX = 0;
    int32_t nextDirY = 0;
    int32_t lastDeflector = 0;
};

// Any one record, as a received packet holds it.
using GameMessage = std::variant<PlayerMessage, WelcomeMessage, MoveMessage, ValueMessage,
                                 GameStartMessage, EnemyStateMessage, EnemyDeflectedMessage>;

constexpr size_t MAX_RECORD_SIZE = 44;

// The bytes of one packed record, exactly as long as its type's size.
struct WireRecord {
    uint8_t bytes[MAX_RECORD_SIZE] = {};
    size_t size = 0;
};

// The size of a record of this type on the wire, 0 for an unknown type.
size_t recordSize(uint8_t type);
// The record's name ("MoveMessage"), "UnknownMessage" for an unknown type.
const char* messageName(uint8_t type);
// Types 3, 4, 6, 8, 9 and 11, the ones a ValueMessage carries.
bool isValueType(uint8_t type);
// For a received record: nullptr when every field the protocol limits (player
// slots, step directions, bull kinds, knuckle counts, arena numbers, headings,
// step progress, speeds) holds a valid value and every float is finite,
// otherwise the name of the first field that does not, or "type" for an
// unknown type and "size" for a buffer shorter than its record. Tile
// coordinates depend on the arena and are the receiver's to check.
const char* fieldOutOfRange(const uint8_t* data, size_t length);
// A received record read once, when fieldOutOfRange finds nothing wrong with
// it; otherwise none, and `fault` holds what fieldOutOfRange names.
std::optional<GameMessage> receive(const uint8_t* data, size_t length, const char*& fault);

WireRecord pack(const PlayerMessage& message);
WireRecord pack(const WelcomeMessage& message);
WireRecord pack(const MoveMessage& message);
WireRecord pack(const ValueMessage& message);
WireRecord pack(const GameStartMessage& message);
WireRecord pack(const EnemyStateMessage& message);
WireRecord pack(const EnemyDeflectedMessage& message);

// Each refuses (false, out untouched) a buffer shorter than the record or of
// another type; bytes beyond the record are ignored.
bool unpack(const uint8_t* data, size_t length, PlayerMessage& out);
bool unpack(const uint8_t* data, size_t length, WelcomeMessage& out);
bool unpack(const uint8_t* data, size_t length, MoveMessage& out);
bool unpack(const uint8_t* data, size_t length, ValueMessage& out);
bool unpack(const uint8_t* data, size_t length, GameStartMessage& out);
bool unpack(const uint8_t* data, size_t length, EnemyStateMessage& out);
bool unpack(const uint8_t* data, size_t length, EnemyDeflectedMessage& out);
