/*
 * Converts the protocol's records between their structures and wire bytes, driven by constant
 * tables instead of hand-written code per record. Each table row ties a wire offset and a range of
 * values to a member of a structure. Packing and unpacking start from the structure's type, pick
 * its row and loop over the fields. Receiving starts from the type byte instead: it finds the
 * catalogue entry, checks length and field values, and only then builds the message. Nothing here
 * changes at run time, and static assertions check the layouts and the catalogue order during the
 * build.
 */
#include "net/messages.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "engine/check.h"

namespace {

// Decides both the width on the wire and which of a FieldRow's four member pointers may be used.
enum class FieldKind : uint8_t { UNSIGNED, SIGNED, FLOAT, BOOL };

// The values a field may hold, where the protocol limits them; receivers use
// it to drop a record instead of applying a slot or kind that cannot exist.
// Bounds are inclusive; doubles hold every 32-bit integer exactly.
struct FieldRange {
    // When false, low and high are ignored, though a float must still be finite.
    bool limited;
    double low;
    double high;
};

constexpr FieldRange ANY = {false, 0, 0};
// Slots count from 0, so four slots give 0 to 3. The test works on the decoded number, so a signed
// field holding -1 is refused too.
constexpr FieldRange SLOT = {true, 0, WireLimits::PLAYER_SLOTS - 1};
// Each axis is judged alone: -1, 0 and 1 pass, and so does a pair such as (1, 1).
constexpr FieldRange STEP = {true, -1, 1};
constexpr FieldRange KIND = {true, 0, WireLimits::BULL_KINDS - 1};
// A count rather than an index, so the limit itself is allowed: 0 to 4.
constexpr FieldRange KNUCKLES = {true, 0, WireLimits::KNUCKLE_POSTPONEMENTS};
// Arena numbers start at 1, so 0 is refused and 3 is the last one accepted.
constexpr FieldRange ARENA = {true, 1, WireLimits::ARENAS};
// Headings turn between the four directions 0, 90, 180 and 270 and never
// cross the 0/360 seam.
constexpr FieldRange HEADING = {true, 0.0, 360.0};
// A step under way, negative while it is being taken back.
constexpr FieldRange STEP_PROGRESS = {true, -1.0, 1.0};
constexpr FieldRange SPEED = {true, 0.0, WireLimits::TOP_SPEED};

// One field of a record: its name, where it lies on the wire, the values it
// may hold, and the member of the record's structure that holds it. The
// member's type gives the field's kind and so its width.
template <class Record> struct FieldRow {
    // The type of the member pointer selects the constructor, which sets the kind and the one
    // matching pointer together. A table therefore cannot state a kind that disagrees with the
    // structure.
    constexpr FieldRow(const char* fieldName, uint8_t at, uint32_t Record::*member,
                       FieldRange values = ANY)
        : name(fieldName), offset(at), kind(FieldKind::UNSIGNED), range(values),
          asUnsigned(member) {}
    constexpr FieldRow(const char* fieldName, uint8_t at, int32_t Record::*member,
                       FieldRange values = ANY)
        : name(fieldName), offset(at), kind(FieldKind::SIGNED), range(values), asSigned(member) {}
    constexpr FieldRow(const char* fieldName, uint8_t at, float Record::*member,
                       FieldRange values = ANY)
        : name(fieldName), offset(at), kind(FieldKind::FLOAT), range(values), asFloat(member) {}
    constexpr FieldRow(const char* fieldName, uint8_t at, bool Record::*member,
                       FieldRange values = ANY)
        : name(fieldName), offset(at), kind(FieldKind::BOOL), range(values), asBool(member) {}

    constexpr uint8_t width() const { return kind == FieldKind::BOOL ? 1 : 4; }

    const char* name;
    uint8_t offset;
    FieldKind kind;
    FieldRange range;
    // Only the pointer matching kind is set and the other three stay null, so code must look at
    // kind before using one.
    uint32_t Record::*asUnsigned = nullptr;
    int32_t Record::*asSigned = nullptr;
    float Record::*asFloat = nullptr;
    bool Record::*asBool = nullptr;
};

// One record type: its type byte, name and size, and its fields after the
// type byte. Bytes covered by no field are padding: written as 0, never read.
template <class Record> struct RecordRow {
    using Fields = Record;
    // Also the record's index in CATALOGUE.
    uint8_t type;
    const char* name;
    uint8_t size;
    // Not owned: it points at a constant table, or is null for a record without fields.
    const FieldRow<Record>* fields;
    size_t fieldCount;

    // With begin and end a range-based for can walk the fields; a null table with a count of 0
    // gives an empty loop.
    constexpr const FieldRow<Record>* begin() const { return fields; }
    constexpr const FieldRow<Record>* end() const { return fields + fieldCount; }
};

// N is deduced from the array, so the field count follows the table by itself. The row keeps only
// a pointer, so the array must outlive it.
template <class Record, size_t N>
constexpr RecordRow<Record> row(uint8_t type, const char* name, uint8_t size,
                                const FieldRow<Record> (&fields)[N]) {
    return RecordRow<Record>{type, name, size, fields, N};
}

// The records, one row each.

constexpr FieldRow<PlayerMessage> PLAYER_FIELDS[] = {
    {"id", 4, &PlayerMessage::id, SLOT},          {"dodgeX", 8, &PlayerMessage::dodgeX, STEP},
    {"dodgeY", 12, &PlayerMessage::dodgeY, STEP}, {"dodgeTime", 16, &PlayerMessage::dodgeTime},
    {"dodgeUsed", 20, &PlayerMessage::dodgeUsed}, {"tauntTime", 24, &PlayerMessage::tauntTime},
    {"score", 28, &PlayerMessage::score},         {"dead", 32, &PlayerMessage::dead},
};
// The fields end at byte 33, after dead; bytes 33 to 35 are padding that still counts towards the
// length a receiver requires.
constexpr auto PLAYER = row(MSG_PLAYER, "PlayerMessage", 36, PLAYER_FIELDS);

constexpr FieldRow<WelcomeMessage> WELCOME_FIELDS[] = {
    {"slot", 4, &WelcomeMessage::slot, SLOT},
    {"tileX", 8, &WelcomeMessage::tileX},
    {"tileY", 12, &WelcomeMessage::tileY},
};
constexpr auto WELCOME = row(MSG_WELCOME, "WelcomeMessage", 16, WELCOME_FIELDS);

// A range sees one field only and cannot depend on another, so id is accepted with any value
// whether or not isPlayer is set.
constexpr FieldRow<MoveMessage> MOVE_FIELDS[] = {
    {"id", 4, &MoveMessage::id},
    {"isPlayer", 8, &MoveMessage::isPlayer},
    {"tileX", 12, &MoveMessage::tileX},
    {"tileY", 16, &MoveMessage::tileY},
    {"dirX", 20, &MoveMessage::dirX, STEP},
    {"dirY", 24, &MoveMessage::dirY, STEP},
    {"angle", 28, &MoveMessage::angle, HEADING},
    {"targetAngle", 32, &MoveMessage::targetAngle, HEADING},
    {"progress", 36, &MoveMessage::progress, STEP_PROGRESS},
    {"speed", 40, &MoveMessage::speed, SPEED},
};
// The longest record, exactly MAX_RECORD_SIZE. A longer one needs that constant raised first, or
// isSound stops the build.
constexpr auto MOVE = row(MSG_MOVE, "MoveMessage", 44, MOVE_FIELDS);

// The value of the 8-byte form is a slot, a bull id or an arena number.
constexpr FieldRow<ValueMessage> SLOT_VALUE[] = {{"slot", 4, &ValueMessage::value, SLOT}};
// The value tables all fill the same member; they differ in the range applied and in the name
// reported when a value is refused.
constexpr FieldRow<ValueMessage> BULL_VALUE[] = {{"id", 4, &ValueMessage::value}};
constexpr FieldRow<ValueMessage> ARENA_VALUE[] = {{"mapNumber", 4, &ValueMessage::value, ARENA}};
constexpr auto PLAYER_JOINED = row(MSG_PLAYER_JOINED, "PlayerJoinedMessage", 8, SLOT_VALUE);
constexpr auto PLAYER_LEFT = row(MSG_PLAYER_LEFT, "PlayerLeftMessage", 8, SLOT_VALUE);
constexpr auto ENEMY_SPAWN = row(MSG_ENEMY_SPAWN, "EnemySpawnMessage", 8, BULL_VALUE);
constexpr auto ENEMY_DESTROYED = row(MSG_ENEMY_DESTROYED, "EnemyDestroyedMessage", 8, BULL_VALUE);
constexpr auto NEW_ROUND = row(MSG_NEW_ROUND, "NewRoundMessage", 8, ARENA_VALUE);
constexpr auto MAP = row(MSG_MAP, "MapMessage", 8, ARENA_VALUE);

// Filled in directly because row() needs an array, and an array cannot have zero elements.
constexpr RecordRow<GameStartMessage> GAME_START = {MSG_GAME_START, "GameStartMessage", 1, nullptr,
                                                    0};

// The three flags take bytes 12, 13 and 14; byte 15 is padding because knuckleCount needs a
// multiple of 4. The fields end at 20, and the last four bytes are padding as well.
constexpr FieldRow<EnemyStateMessage> ENEMY_STATE_FIELDS[] = {
    {"id", 4, &EnemyStateMessage::id},
    {"kind", 8, &EnemyStateMessage::kind, KIND},
    {"charging", 12, &EnemyStateMessage::charging},
    {"deflected", 13, &EnemyStateMessage::deflected},
    {"curveUsed", 14, &EnemyStateMessage::curveUsed},
    {"knuckleCount", 16, &EnemyStateMessage::knuckleCount, KNUCKLES},
};
constexpr auto ENEMY_STATE = row(MSG_ENEMY_STATE, "EnemyStateMessage", 24, ENEMY_STATE_FIELDS);

constexpr FieldRow<EnemyDeflectedMessage> ENEMY_DEFLECTED_FIELDS[] = {
    {"id", 4, &EnemyDeflectedMessage::id},
    {"nextDirX", 8, &EnemyDeflectedMessage::nextDirX, STEP},
    {"nextDirY", 12, &EnemyDeflectedMessage::nextDirY, STEP},
    {"lastDeflector", 16, &EnemyDeflectedMessage::lastDeflector, SLOT},
};
constexpr auto ENEMY_DEFLECTED =
    row(MSG_ENEMY_DEFLECTED, "EnemyDeflectedMessage", 20, ENEMY_DEFLECTED_FIELDS);

// Every row must keep its fields in order without overlap, at natural
// alignment and inside the record.
template <class Record> constexpr bool isSound(const RecordRow<Record>& record) {
    // packRow writes into WireRecord's fixed buffer without a bounds check, so this limit is what
    // keeps its writes inside.
    if (record.size < 1 || record.size > MAX_RECORD_SIZE)
        return false;
    // Byte 0 belongs to the type, so no field may start before 1.
    uint8_t end = 1;
    for (const FieldRow<Record>& field : record) {
        // In PLAYER, dodgeUsed at 20 is one byte wide and moves end to 21. tauntTime at 24 then
        // passes: 24 is not below 21, divides by 4, and 28 fits in 36.
        if (field.offset < end || field.offset % field.width() != 0 ||
            field.offset + field.width() > record.size)
            return false;
        end = field.offset + field.width();
    }
    return true;
}
// Records are listed by hand, so a new one must be added here to have its layout checked.
static_assert(isSound(PLAYER) && isSound(WELCOME) && isSound(MOVE) && isSound(PLAYER_JOINED) &&
                  isSound(PLAYER_LEFT) && isSound(GAME_START) && isSound(ENEMY_SPAWN) &&
                  isSound(ENEMY_STATE) && isSound(ENEMY_DESTROYED) && isSound(NEW_ROUND) &&
                  isSound(ENEMY_DEFLECTED) && isSound(MAP),
              "a record's fields overlap, misalign or overrun its size");

uint32_t floatBits(float value) {
    uint32_t bits = 0;
    static_assert(std::numeric_limits<float>::is_iec559 && sizeof(bits) == sizeof(value),
                  "floats travel as 32-bit IEEE-754 patterns");
    // Copying the bytes keeps the exact bit pattern, where a numeric cast would turn 1.5 into 1,
    // and avoids reading a float through a pointer to another type.
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Accepts every pattern, including infinities and NaN; isValidValue is where those are refused.
float bitsFloat(uint32_t bits) {
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Shifting makes the result independent of the machine's own byte order: 0x01020304 with width 4
// becomes 04 03 02 01. Width must not exceed 4, since a shift by 32 is undefined.
void writeLittleEndian(uint8_t* at, uint32_t value, size_t width) {
    for (size_t i = 0; i < width; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t readLittleEndian(const uint8_t* at, size_t width) {
    uint32_t value = 0;
    // Each byte is widened to unsigned 32 bits before the shift; as a plain int, a top byte of
    // 0x80 or more would be shifted into the sign bit.
    for (size_t i = 0; i < width; ++i)
        value |= static_cast<uint32_t>(at[i]) << (8 * i);
    return value;
}

// Gives every kind one common form, so packRow needs a single write call. A signed -1 becomes
// 0xFFFFFFFF, and setBits turns it back.
template <class Record> uint32_t bitsOf(const FieldRow<Record>& field, const Record& message) {
    switch (field.kind) {
    case FieldKind::UNSIGNED:
        return message.*field.asUnsigned;
    case FieldKind::SIGNED:
        return static_cast<uint32_t>(message.*field.asSigned);
    case FieldKind::FLOAT:
        return floatBits(message.*field.asFloat);
    case FieldKind::BOOL:
        return message.*field.asBool ? 1u : 0u;
    }
    // Reached only if kind holds none of the enumerators.
    return 0;
}

template <class Record>
void setBits(const FieldRow<Record>& field, Record& message, uint32_t bits) {
    switch (field.kind) {
    case FieldKind::UNSIGNED:
        message.*field.asUnsigned = bits;
        break;
    case FieldKind::SIGNED:
        message.*field.asSigned = static_cast<int32_t>(bits);
        break;
    case FieldKind::FLOAT:
        message.*field.asFloat = bitsFloat(bits);
        break;
    case FieldKind::BOOL:
        // Any non-zero byte reads as true, so a received 7 would be packed again as 1.
        message.*field.asBool = bits != 0;
        break;
    }
}

// The 8-byte form carries its type in the structure as well.
template <class Record> void takeType(Record&, uint8_t) {}
// Overload resolution prefers this plain function to the template for a ValueMessage; other
// structures get the template, which does nothing.
void takeType(ValueMessage& message, uint8_t type) {
    message.type = static_cast<MessageType>(type);
}

template <class Record> WireRecord packRow(const RecordRow<Record>& record, const Record& message) {
    // Starts zeroed, which is what makes the padding bytes go out as 0.
    WireRecord packed;
    // Ranges are not checked while packing: a value outside its range is written as it is, and
    // fieldOutOfRange reports it on the receiving side.
    packed.size = record.size;
    packed.bytes[0] = record.type;
    for (const FieldRow<Record>& field : record)
        writeLittleEndian(packed.bytes + field.offset, bitsOf(field, message), field.width());
    return packed;
}

// The caller has checked the type byte and that the record is all there.
template <class Record>
void readRow(const RecordRow<Record>& record, const uint8_t* data, Record& message) {
    takeType(message, record.type);
    for (const FieldRow<Record>& field : record)
        setBits(field, message, readLittleEndian(data + field.offset, field.width()));
}

// The null and length tests must come before data[0] is read.
bool startsWith(const uint8_t* data, size_t length, uint8_t type) {
    return data != nullptr && length >= 1 && data[0] == type;
}

// A refused buffer leaves `out` as it was.
template <class Record>
bool unpackRow(const RecordRow<Record>& record, const uint8_t* data, size_t length, Record& out) {
    // Only type and length are tested, so unpack can deliver values that receive would refuse,
    // such as arena number 9.
    if (!startsWith(data, length, record.type) || length < record.size)
        return false;
    readRow(record, data, out);
    return true;
}

// Decodes by kind before comparing, because the same bits mean different numbers: 0xFFFFFFFF is -1
// when signed, 4294967295 when unsigned and NaN as a float.
template <class Record> double fieldValue(const FieldRow<Record>& field, const uint8_t* data) {
    const uint32_t raw = readLittleEndian(data + field.offset, field.width());
    if (field.kind == FieldKind::SIGNED)
        return static_cast<int32_t>(raw);
    if (field.kind == FieldKind::FLOAT)
        return bitsFloat(raw);
    return raw;
}

// No float of ours is ever infinite or NaN: such a value would spread through
// every sum and comparison it meets.
template <class Record> bool isValidValue(const FieldRow<Record>& field, double value) {
    // Comes before the range test so that it also covers floats without limits, such as dodgeTime.
    if (field.kind == FieldKind::FLOAT && !std::isfinite(value))
        return false;
    return !field.range.limited || (value >= field.range.low && value <= field.range.high);
}

// What the type byte of a received record leads to, whatever its structure.
struct CatalogueEntry {
    uint8_t type;
    const char* name;
    uint8_t size;
    // The first field out of range in a record that is all there, or null.
    const char* (*firstFault)(const uint8_t* data);
    // Does no checking itself: call it only once the length and firstFault have passed.
    GameMessage (*read)(const uint8_t* data);
};

// The record is a template argument, so each one gets its own function, yet all share a plain
// signature that fits in one array. Fields are tested in wire order, so the fault at the lowest
// offset is the one named.
template <const auto& record> const char* firstFaultOf(const uint8_t* data) {
    for (const auto& field : record)
        if (!isValidValue(field, fieldValue(field, data)))
            return field.name;
    return nullptr;
}

template <const auto& record> GameMessage readAsMessage(const uint8_t* data) {
    // The Fields alias recovers the structure behind the row. For the six value types that is
    // ValueMessage, and readRow fills in its type to tell them apart.
    typename std::remove_reference_t<decltype(record)>::Fields message;
    readRow(record, data, message);
    return message;
}

template <const auto& record> constexpr CatalogueEntry entry() {
    return {record.type, record.name, record.size, &firstFaultOf<record>, &readAsMessage<record>};
}

// Looked up by index, so a new record goes in at the position of its type number. A forgotten last
// entry would be zero-filled, with type 0 at index 11, and fail the order check below.
constexpr CatalogueEntry CATALOGUE[MESSAGE_TYPE_COUNT] = {
    entry<PLAYER>(),        entry<WELCOME>(),         entry<MOVE>(),
    entry<PLAYER_JOINED>(), entry<PLAYER_LEFT>(),     entry<GAME_START>(),
    entry<ENEMY_SPAWN>(),   entry<ENEMY_STATE>(),     entry<ENEMY_DESTROYED>(),
    entry<NEW_ROUND>(),     entry<ENEMY_DEFLECTED>(), entry<MAP>(),
};

constexpr bool catalogueInTypeOrder() {
    for (size_t type = 0; type < MESSAGE_TYPE_COUNT; ++type)
        if (CATALOGUE[type].type != type)
            return false;
    return true;
}
static_assert(catalogueInTypeOrder(), "every record sits at the index of its type byte");

const CatalogueEntry* findEntry(uint8_t type) {
    // The type is unsigned, so one comparison is enough: 12 to 255 give null.
    return type < MESSAGE_TYPE_COUNT ? &CATALOGUE[type] : nullptr;
}

// The rows of the types a ValueMessage carries, by type byte.
const RecordRow<ValueMessage>* valueRow(uint8_t type) {
    // A catalogue entry no longer knows its structure, so the typed rows are chosen here. A new
    // type carried by ValueMessage needs a case here as well as its catalogue entry.
    switch (type) {
    case MSG_PLAYER_JOINED:
        return &PLAYER_JOINED;
    case MSG_PLAYER_LEFT:
        return &PLAYER_LEFT;
    case MSG_ENEMY_SPAWN:
        return &ENEMY_SPAWN;
    case MSG_ENEMY_DESTROYED:
        return &ENEMY_DESTROYED;
    case MSG_NEW_ROUND:
        return &NEW_ROUND;
    case MSG_MAP:
        return &MAP;
    default:
        return nullptr;
    }
}

} // namespace

size_t recordSize(uint8_t type) {
    const CatalogueEntry* entry = findEntry(type);
    return entry != nullptr ? entry->size : 0;
}

const char* messageName(uint8_t type) {
    const CatalogueEntry* entry = findEntry(type);
    return entry != nullptr ? entry->name : "UnknownMessage";
}

bool isValueType(uint8_t type) {
    return valueRow(type) != nullptr;
}

// The order of tests matters: a byte must exist before the type is read, and the type must be
// known before its size can be compared. An EnemyStateMessage of 20 bytes holds every field but is
// still a "size" fault, because the record is 24 with its padding.
const char* fieldOutOfRange(const uint8_t* data, size_t length) {
    if (data == nullptr || length < 1)
        return "size";
    const CatalogueEntry* entry = findEntry(data[0]);
    if (entry == nullptr)
        return "type";
    if (length < entry->size)
        return "size";
    return entry->firstFault(data);
}

std::optional<GameMessage> receive(const uint8_t* data, size_t length, const char*& fault) {
    // Assigned on every call, so a caller's earlier fault is cleared to null on success.
    fault = fieldOutOfRange(data, length);
    if (fault != nullptr)
        return std::nullopt;
    // The entry cannot be null here, since an unknown type has already returned with the fault
    // "type".
    return findEntry(data[0])->read(data);
}

WireRecord pack(const PlayerMessage& message) {
    return packRow(PLAYER, message);
}
WireRecord pack(const WelcomeMessage& message) {
    return packRow(WELCOME, message);
}
WireRecord pack(const MoveMessage& message) {
    return packRow(MOVE, message);
}
WireRecord pack(const ValueMessage& message) {
    // valueRow gives null for types a ValueMessage does not carry, and the next statement
    // dereferences its result. The default type, MSG_PLAYER_JOINED, passes.
    INV_CHECK(isValueType(message.type), "messages");
    return packRow(*valueRow(message.type), message);
}
WireRecord pack(const GameStartMessage& message) {
    return packRow(GAME_START, message);
}
WireRecord pack(const EnemyStateMessage& message) {
    return packRow(ENEMY_STATE, message);
}
WireRecord pack(const EnemyDeflectedMessage& message) {
    return packRow(ENEMY_DEFLECTED, message);
}

bool unpack(const uint8_t* data, size_t length, PlayerMessage& out) {
    return unpackRow(PLAYER, data, length, out);
}
bool unpack(const uint8_t* data, size_t length, WelcomeMessage& out) {
    return unpackRow(WELCOME, data, length, out);
}
bool unpack(const uint8_t* data, size_t length, MoveMessage& out) {
    return unpackRow(MOVE, data, length, out);
}
// The type byte in the buffer picks the row, so this one overload takes six record types and
// out.type tells the caller which arrived. A NewRoundMessage for arena 2 gives type MSG_NEW_ROUND
// and value 2.
bool unpack(const uint8_t* data, size_t length, ValueMessage& out) {
    if (data == nullptr || length < 1 || !isValueType(data[0]))
        return false;
    return unpackRow(*valueRow(data[0]), data, length, out);
}
// There are no fields to fill, so the return value is the whole result.
bool unpack(const uint8_t* data, size_t length, GameStartMessage& out) {
    return unpackRow(GAME_START, data, length, out);
}
bool unpack(const uint8_t* data, size_t length, EnemyStateMessage& out) {
    return unpackRow(ENEMY_STATE, data, length, out);
}
bool unpack(const uint8_t* data, size_t length, EnemyDeflectedMessage& out) {
    return unpackRow(ENEMY_DEFLECTED, data, length, out);
}
