#include "net/messages.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/check.h"
#include "game/enemy.h"
#include "game/map.h"
#include "game/resource_files.h"

namespace {

enum class FieldKind : uint8_t { UNSIGNED, SIGNED, FLOAT, BOOL };

// The values a field may hold, where the protocol limits them; receivers use
// it to drop a record instead of applying a slot or kind that cannot exist.
// Bounds are inclusive; doubles hold every 32-bit integer exactly.
struct FieldRange {
    bool limited;
    double low;
    double high;
};

constexpr FieldRange ANY = {false, 0, 0};
constexpr FieldRange SLOT = {true, 0, MAX_PLAYERS - 1};
constexpr FieldRange STEP = {true, -1, 1};
constexpr FieldRange KIND = {true, 0, ENEMY_KIND_COUNT - 1};
constexpr FieldRange KNUCKLES = {true, 0, 4};
constexpr FieldRange ARENA = {true, 1, ResourceFiles::MAP_COUNT};
// Headings turn between the four directions 0, 90, 180 and 270 and never
// cross the 0/360 seam.
constexpr FieldRange HEADING = {true, 0.0, 360.0};
// A step under way, negative while it is being taken back.
constexpr FieldRange STEP_PROGRESS = {true, -1.0, 1.0};
// Tiles a second; nothing in the arena is faster than a deflected bull with
// thrusters, and nothing moves backwards.
constexpr FieldRange SPEED = {true, 0.0, BULL_DEFLECTED_THRUSTER_SPEED};

struct FieldLayout {
    const char* name;
    uint8_t offset;
    uint8_t width;
    FieldKind kind;
    FieldRange range;
};

constexpr size_t MAX_FIELDS = 10;

// Byte 0 is always the type; `fields` lists what follows it. Bytes covered by
// no field are padding: written as 0, never read.
struct RecordLayout {
    uint8_t type;
    const char* name;
    uint8_t size;
    uint8_t fieldCount;
    FieldLayout fields[MAX_FIELDS];
};

constexpr FieldKind U = FieldKind::UNSIGNED;
constexpr FieldKind S = FieldKind::SIGNED;
constexpr FieldKind F = FieldKind::FLOAT;
constexpr FieldKind B = FieldKind::BOOL;

constexpr RecordLayout LAYOUTS[MESSAGE_TYPE_COUNT] = {
    {MSG_PLAYER,
     "PlayerMessage",
     36,
     8,
     {{"id", 4, 4, U, SLOT},
      {"dodgeX", 8, 4, S, STEP},
      {"dodgeY", 12, 4, S, STEP},
      {"dodgeTime", 16, 4, F, ANY},
      {"dodgeUsed", 20, 1, B, ANY},
      {"tauntTime", 24, 4, F, ANY},
      {"score", 28, 4, S, ANY},
      {"dead", 32, 1, B, ANY}}},
    {MSG_WELCOME,
     "WelcomeMessage",
     16,
     3,
     {{"slot", 4, 4, U, SLOT}, {"tileX", 8, 4, S, ANY}, {"tileY", 12, 4, S, ANY}}},
    {MSG_MOVE,
     "MoveMessage",
     44,
     10,
     {{"id", 4, 4, U, ANY},
      {"isPlayer", 8, 1, B, ANY},
      {"tileX", 12, 4, S, ANY},
      {"tileY", 16, 4, S, ANY},
      {"dirX", 20, 4, S, STEP},
      {"dirY", 24, 4, S, STEP},
      {"angle", 28, 4, F, HEADING},
      {"targetAngle", 32, 4, F, HEADING},
      {"progress", 36, 4, F, STEP_PROGRESS},
      {"speed", 40, 4, F, SPEED}}},
    {MSG_PLAYER_JOINED, "PlayerJoinedMessage", 8, 1, {{"slot", 4, 4, U, SLOT}}},
    {MSG_PLAYER_LEFT, "PlayerLeftMessage", 8, 1, {{"slot", 4, 4, U, SLOT}}},
    {MSG_GAME_START, "GameStartMessage", 1, 0, {}},
    {MSG_ENEMY_SPAWN, "EnemySpawnMessage", 8, 1, {{"id", 4, 4, U, ANY}}},
    {MSG_ENEMY_STATE,
     "EnemyStateMessage",
     24,
     6,
     {{"id", 4, 4, U, ANY},
      {"kind", 8, 4, S, KIND},
      {"charging", 12, 1, B, ANY},
      {"deflected", 13, 1, B, ANY},
      {"curveUsed", 14, 1, B, ANY},
      {"knuckleCount", 16, 4, S, KNUCKLES}}},
    {MSG_ENEMY_DESTROYED, "EnemyDestroyedMessage", 8, 1, {{"id", 4, 4, U, ANY}}},
    {MSG_NEW_ROUND, "NewRoundMessage", 8, 1, {{"mapNumber", 4, 4, U, ARENA}}},
    {MSG_ENEMY_DEFLECTED,
     "EnemyDeflectedMessage",
     20,
     4,
     {{"id", 4, 4, U, ANY},
      {"nextDirX", 8, 4, S, STEP},
      {"nextDirY", 12, 4, S, STEP},
      {"lastDeflector", 16, 4, S, SLOT}}},
    {MSG_MAP, "MapMessage", 8, 1, {{"mapNumber", 4, 4, U, ARENA}}},
};

constexpr bool fieldFits(const FieldLayout& field, uint8_t size, uint8_t previousEnd) {
    const bool widthMatchesKind =
        field.kind == FieldKind::BOOL ? field.width == 1 : field.width == 4;
    return widthMatchesKind && field.offset >= previousEnd && field.offset % field.width == 0 &&
           field.offset + field.width <= size;
}

// Every layout must sit at its own index, keep its fields in order without
// overlap, at natural alignment and inside the record.
constexpr bool layoutsAreSound() {
    for (size_t type = 0; type < MESSAGE_TYPE_COUNT; ++type) {
        const RecordLayout& layout = LAYOUTS[type];
        if (layout.type != type || layout.size < 1 || layout.size > MAX_RECORD_SIZE ||
            layout.fieldCount > MAX_FIELDS)
            return false;
        uint8_t end = 1;
        for (size_t i = 0; i < layout.fieldCount; ++i) {
            if (!fieldFits(layout.fields[i], layout.size, end))
                return false;
            end = layout.fields[i].offset + layout.fields[i].width;
        }
    }
    return true;
}
static_assert(layoutsAreSound(), "record layouts overlap, misalign or overrun their size");

uint32_t floatBits(float value) {
    uint32_t bits = 0;
    static_assert(std::numeric_limits<float>::is_iec559 && sizeof(bits) == sizeof(value),
                  "floats travel as 32-bit IEEE-754 patterns");
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float bitsFloat(uint32_t bits) {
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void writeLittleEndian(uint8_t* at, uint32_t value, size_t width) {
    for (size_t i = 0; i < width; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t readLittleEndian(const uint8_t* at, size_t width) {
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value |= static_cast<uint32_t>(at[i]) << (8 * i);
    return value;
}

// Walks a record's fields in table order; each message's field list (below)
// names its members in the same order, and a mismatch of kind or count stops
// the program the first time that record is packed or unpacked.
class FieldCursor {
  public:
    explicit FieldCursor(const RecordLayout& recordLayout) : layout(recordLayout) {}
    void finish() const { INV_CHECK(next == layout.fieldCount, "messages"); }

  protected:
    const FieldLayout& take(FieldKind kind) {
        INV_CHECK(next < layout.fieldCount, "messages");
        const FieldLayout& field = layout.fields[next++];
        INV_CHECK(field.kind == kind, "messages");
        return field;
    }

  private:
    const RecordLayout& layout;
    size_t next = 0;
};

class FieldWriter : public FieldCursor {
  public:
    FieldWriter(const RecordLayout& layout, uint8_t* recordBytes)
        : FieldCursor(layout), bytes(recordBytes) {}
    void operator()(uint32_t value) { put(take(FieldKind::UNSIGNED), value); }
    void operator()(int32_t value) { put(take(FieldKind::SIGNED), static_cast<uint32_t>(value)); }
    void operator()(float value) { put(take(FieldKind::FLOAT), floatBits(value)); }
    void operator()(bool value) { put(take(FieldKind::BOOL), value ? 1u : 0u); }

  private:
    void put(const FieldLayout& field, uint32_t value) {
        writeLittleEndian(bytes + field.offset, value, field.width);
    }
    uint8_t* bytes;
};

class FieldReader : public FieldCursor {
  public:
    FieldReader(const RecordLayout& layout, const uint8_t* recordBytes)
        : FieldCursor(layout), bytes(recordBytes) {}
    void operator()(uint32_t& value) { value = get(take(FieldKind::UNSIGNED)); }
    void operator()(int32_t& value) { value = static_cast<int32_t>(get(take(FieldKind::SIGNED))); }
    void operator()(float& value) { value = bitsFloat(get(take(FieldKind::FLOAT))); }
    void operator()(bool& value) { value = get(take(FieldKind::BOOL)) != 0; }

  private:
    uint32_t get(const FieldLayout& field) const {
        return readLittleEndian(bytes + field.offset, field.width);
    }
    const uint8_t* bytes;
};

// Each message's members in the order of its layout. `M` is the message or a
// const message, so one list serves packing and unpacking.
template <class Message> struct Fields;

template <> struct Fields<PlayerMessage> {
    template <class Visit, class M> static void visit(Visit& field, M& m) {
        field(m.id);
        field(m.dodgeX);
        field(m.dodgeY);
        field(m.dodgeTime);
        field(m.dodgeUsed);
        field(m.tauntTime);
        field(m.score);
        field(m.dead);
    }
};

template <> struct Fields<WelcomeMessage> {
    template <class Visit, class M> static void visit(Visit& field, M& m) {
        field(m.slot);
        field(m.tileX);
        field(m.tileY);
    }
};

template <> struct Fields<MoveMessage> {
    template <class Visit, class M> static void visit(Visit& field, M& m) {
        field(m.id);
        field(m.isPlayer);
        field(m.tileX);
        field(m.tileY);
        field(m.dirX);
        field(m.dirY);
        field(m.angle);
        field(m.targetAngle);
        field(m.progress);
        field(m.speed);
    }
};

template <> struct Fields<ValueMessage> {
    template <class Visit, class M> static void visit(Visit& field, M& m) { field(m.value); }
};

template <> struct Fields<GameStartMessage> {
    template <class Visit, class M> static void visit(Visit&, M&) {}
};

template <> struct Fields<EnemyStateMessage> {
    template <class Visit, class M> static void visit(Visit& field, M& m) {
        field(m.id);
        field(m.kind);
        field(m.charging);
        field(m.deflected);
        field(m.curveUsed);
        field(m.knuckleCount);
    }
};

template <> struct Fields<EnemyDeflectedMessage> {
    template <class Visit, class M> static void visit(Visit& field, M& m) {
        field(m.id);
        field(m.nextDirX);
        field(m.nextDirY);
        field(m.lastDeflector);
    }
};

const RecordLayout* findLayout(uint8_t type) {
    return type < MESSAGE_TYPE_COUNT ? &LAYOUTS[type] : nullptr;
}

template <class Message> WireRecord packAs(uint8_t type, const Message& message) {
    const RecordLayout* layout = findLayout(type);
    INV_CHECK(layout != nullptr, "messages");
    WireRecord record;
    record.size = layout->size;
    record.bytes[0] = type;
    FieldWriter writer(*layout, record.bytes);
    Fields<Message>::visit(writer, message);
    writer.finish();
    return record;
}

bool startsWith(const uint8_t* data, size_t length, uint8_t type) {
    return data != nullptr && length >= 1 && data[0] == type;
}

// The type byte and the length are checked before any field is read; a
// refused buffer leaves `out` as it was.
template <class Message>
bool unpackAs(uint8_t type, const uint8_t* data, size_t length, Message& out) {
    const RecordLayout* layout = findLayout(type);
    INV_CHECK(layout != nullptr, "messages");
    if (!startsWith(data, length, type) || length < layout->size)
        return false;
    Message message = out;
    FieldReader reader(*layout, data);
    Fields<Message>::visit(reader, message);
    reader.finish();
    out = message;
    return true;
}

double fieldValue(const FieldLayout& field, const uint8_t* data) {
    const uint32_t raw = readLittleEndian(data + field.offset, field.width);
    if (field.kind == FieldKind::SIGNED)
        return static_cast<int32_t>(raw);
    if (field.kind == FieldKind::FLOAT)
        return bitsFloat(raw);
    return raw;
}

// No float of ours is ever infinite or NaN: such a value would spread through
// every sum and comparison it meets.
bool isValidValue(const FieldLayout& field, double value) {
    if (field.kind == FieldKind::FLOAT && !std::isfinite(value))
        return false;
    return !field.range.limited || (value >= field.range.low && value <= field.range.high);
}

} // namespace

size_t recordSize(uint8_t type) {
    const RecordLayout* layout = findLayout(type);
    return layout != nullptr ? layout->size : 0;
}

const char* messageName(uint8_t type) {
    const RecordLayout* layout = findLayout(type);
    return layout != nullptr ? layout->name : "UnknownMessage";
}

bool isValueType(uint8_t type) {
    return type == MSG_PLAYER_JOINED || type == MSG_PLAYER_LEFT || type == MSG_ENEMY_SPAWN ||
           type == MSG_ENEMY_DESTROYED || type == MSG_NEW_ROUND || type == MSG_MAP;
}

const char* fieldOutOfRange(const uint8_t* data, size_t length) {
    if (data == nullptr || length < 1)
        return "size";
    const RecordLayout* layout = findLayout(data[0]);
    if (layout == nullptr)
        return "type";
    if (length < layout->size)
        return "size";
    for (size_t i = 0; i < layout->fieldCount; ++i) {
        const FieldLayout& field = layout->fields[i];
        if (!isValidValue(field, fieldValue(field, data)))
            return field.name;
    }
    return nullptr;
}

WireRecord pack(const PlayerMessage& message) {
    return packAs(MSG_PLAYER, message);
}
WireRecord pack(const WelcomeMessage& message) {
    return packAs(MSG_WELCOME, message);
}
WireRecord pack(const MoveMessage& message) {
    return packAs(MSG_MOVE, message);
}
WireRecord pack(const ValueMessage& message) {
    INV_CHECK(isValueType(message.type), "messages");
    return packAs(message.type, message);
}
WireRecord pack(const GameStartMessage& message) {
    return packAs(MSG_GAME_START, message);
}
WireRecord pack(const EnemyStateMessage& message) {
    return packAs(MSG_ENEMY_STATE, message);
}
WireRecord pack(const EnemyDeflectedMessage& message) {
    return packAs(MSG_ENEMY_DEFLECTED, message);
}

bool unpack(const uint8_t* data, size_t length, PlayerMessage& out) {
    return unpackAs(MSG_PLAYER, data, length, out);
}
bool unpack(const uint8_t* data, size_t length, WelcomeMessage& out) {
    return unpackAs(MSG_WELCOME, data, length, out);
}
bool unpack(const uint8_t* data, size_t length, MoveMessage& out) {
    return unpackAs(MSG_MOVE, data, length, out);
}
bool unpack(const uint8_t* data, size_t length, ValueMessage& out) {
    if (data == nullptr || length < 1 || !isValueType(data[0]))
        return false;
    ValueMessage message = out;
    message.type = static_cast<MessageType>(data[0]);
    if (!unpackAs(data[0], data, length, message))
        return false;
    out = message;
    return true;
}
bool unpack(const uint8_t* data, size_t length, GameStartMessage& out) {
    return unpackAs(MSG_GAME_START, data, length, out);
}
bool unpack(const uint8_t* data, size_t length, EnemyStateMessage& out) {
    return unpackAs(MSG_ENEMY_STATE, data, length, out);
}
bool unpack(const uint8_t* data, size_t length, EnemyDeflectedMessage& out) {
    return unpackAs(MSG_ENEMY_DEFLECTED, data, length, out);
}
