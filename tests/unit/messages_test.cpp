// The wire records against byte arrays written out by hand from the protocol's
// offset tables, so a layout that drifts in the code cannot agree with itself.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "net/messages.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The fields overloads turn a record into a tuple of copies so that same can compare whole records
// with one ==. A field left out of its tuple here would go unchecked in both the reading and the
// refusing tests.
auto fields(const PlayerMessage& m) {
    return std::make_tuple(m.id, m.dodgeX, m.dodgeY, m.dodgeTime, m.dodgeUsed, m.tauntTime, m.score,
                           m.dead);
}
auto fields(const WelcomeMessage& m) {
    return std::make_tuple(m.slot, m.tileX, m.tileY);
}
auto fields(const MoveMessage& m) {
    return std::make_tuple(m.id, m.isPlayer, m.tileX, m.tileY, m.dirX, m.dirY, m.angle,
                           m.targetAngle, m.progress, m.speed);
}
// The type is compared along with the value, because one struct serves six message types and a
// record read back under the wrong one must count as different.
auto fields(const ValueMessage& m) {
    return std::make_tuple(m.type, m.value);
}
// With no fields, two of these always compare equal, so for this record the tests rest on what
// unpack returns and on the packed bytes.
auto fields(const GameStartMessage&) {
    return std::make_tuple();
}
auto fields(const EnemyStateMessage& m) {
    return std::make_tuple(m.id, m.kind, m.charging, m.deflected, m.curveUsed, m.knuckleCount);
}
auto fields(const EnemyDeflectedMessage& m) {
    return std::make_tuple(m.id, m.nextDirX, m.nextDirY, m.lastDeflector);
}

// Overload resolution on M picks the tuple. Floats are compared exactly, which works because the
// samples use values that binary floats hold exactly, such as 0.75 and -0.5; a NaN in a sample
// would never equal itself.
template <class M> bool same(const M& a, const M& b) {
    return fields(a) == fields(b);
}

// One row of the record table. The three std::function members hide the message type, so records
// of different structs can sit in one vector and every test can loop over them alike.
struct RecordCase {
    std::string name;
    Bytes wire;
    Bytes padding; // offsets that carry no field
    std::function<WireRecord()> pack;
    // Unpacks into a default record: true when it was accepted and equals the sample.
    std::function<bool(const uint8_t*, size_t)> readsSample;
    // Unpacks into a default record: true when it was refused and the record untouched.
    std::function<bool(const uint8_t*, size_t)> refuses;
};

// Here the message type M is still known, so the closures built here can call the right pack and
// unpack overloads. The sample is captured by value because the closures outlive this call.
template <class M> RecordCase recordCase(std::string name, M sample, Bytes wire, Bytes padding) {
    RecordCase c;
    c.name = std::move(name);
    c.wire = std::move(wire);
    c.padding = std::move(padding);
    c.pack = [sample] { return pack(sample); };
    c.readsSample = [sample](const uint8_t* data, size_t length) {
        // Starting from a default record means a field that unpack skips keeps its default, which
        // shows up wherever the sample holds something else.
        M out;
        return unpack(data, length, out) && same(out, sample);
    };
    c.refuses = [](const uint8_t* data, size_t length) {
        M out;
        // The order matters: unpack has to run before the comparison. Comparing with a fresh M()
        // catches a refusal that had already written some of its fields.
        return !unpack(data, length, out) && same(out, M());
    };
    return c;
}

// The values show up layout mistakes: 258 is 0x0102, so its bytes 02 01 reveal the byte order, and
// -1 fills all four bytes. They must also stay within the limits of fieldOutOfRange, since
// rangeCases uses this record as a valid one.
PlayerMessage samplePlayer() {
    PlayerMessage m;
    m.id = 2;
    m.dodgeX = -1;
    m.dodgeY = 1;
    m.dodgeTime = 0.75f;
    m.dodgeUsed = true;
    m.tauntTime = 1.5f;
    m.score = 258;
    m.dead = true;
    return m;
}

// Negative and two-byte values are mixed on purpose of coverage: -2 becomes FE FF FF FF and 513,
// which is 0x0201, becomes 01 02. Every field must stay in range, because rangeCases changes one
// field at a time and expects only that one to be named.
MoveMessage sampleMove() {
    MoveMessage m;
    m.id = 7;
    m.isPlayer = true;
    m.tileX = -2;
    m.tileY = 513;
    m.dirX = 0;
    m.dirY = -1;
    m.angle = 270.0f;
    m.targetAngle = 90.0f;
    m.progress = -0.5f;
    m.speed = 4.0f;
    return m;
}

// The three flags lie in neighbouring bytes 12, 13 and 14. With deflected false between two true
// ones, swapping it with either neighbour changes the result.
EnemyStateMessage sampleEnemyState() {
    EnemyStateMessage m;
    m.id = 12;
    m.kind = 3;
    m.charging = true;
    m.deflected = false;
    m.curveUsed = true;
    m.knuckleCount = 4;
    return m;
}

// The type takes one byte and the next field starts at offset 4, which leaves these three offsets
// unused. Records with further gaps list their own offsets instead.
const Bytes HEAD_PADDING = {1, 2, 3};

// The rows must stay in the order of their type bytes, 0 to 11, because the first test uses the
// index as the type. Numbers are written lowest byte first: row 300 is 0x012C and appears as 2C
// 01, and 0x10005 reaches into the third byte.
std::vector<RecordCase> recordCases() {
    return {
        recordCase("PlayerMessage", samplePlayer(), {0x00, 0,    0,    0,    // type, padding
                                                     0x02, 0x00, 0x00, 0x00, // id 2
                                                     0xFF, 0xFF, 0xFF, 0xFF, // dodgeX -1
                                                     0x01, 0x00, 0x00, 0x00, // dodgeY 1
                                                     0x00, 0x00, 0x40, 0x3F, // dodgeTime 0.75
                                                     0x01, 0,    0,    0,    // dodgeUsed, padding
                                                     0x00, 0x00, 0xC0, 0x3F, // tauntTime 1.5
                                                     0x02, 0x01, 0x00, 0x00, // score 258
                                                     0x01, 0,    0,    0},   // dead, padding
                   {1, 2, 3, 21, 22, 23, 33, 34, 35}),
        recordCase("WelcomeMessage", WelcomeMessage{1, 3, 300},
                   {0x01, 0, 0, 0,           // type, padding
                    0x01, 0x00, 0x00, 0x00,  // slot 1
                    0x03, 0x00, 0x00, 0x00,  // column 3
                    0x2C, 0x01, 0x00, 0x00}, // row 300
                   HEAD_PADDING),
        recordCase("MoveMessage", sampleMove(), {0x02, 0,    0,    0,     // type, padding
                                                 0x07, 0x00, 0x00, 0x00,  // id 7
                                                 0x01, 0,    0,    0,     // isPlayer, padding
                                                 0xFE, 0xFF, 0xFF, 0xFF,  // tileX -2
                                                 0x01, 0x02, 0x00, 0x00,  // tileY 513
                                                 0x00, 0x00, 0x00, 0x00,  // dirX 0
                                                 0xFF, 0xFF, 0xFF, 0xFF,  // dirY -1
                                                 0x00, 0x00, 0x87, 0x43,  // angle 270
                                                 0x00, 0x00, 0xB4, 0x42,  // targetAngle 90
                                                 0x00, 0x00, 0x00, 0xBF,  // progress -0.5
                                                 0x00, 0x00, 0x80, 0x40}, // speed 4
                   {1, 2, 3, 9, 10, 11}),
        recordCase("PlayerJoinedMessage", ValueMessage{MSG_PLAYER_JOINED, 3},
                   {0x03, 0, 0, 0, 0x03, 0x00, 0x00, 0x00}, HEAD_PADDING),
        recordCase("PlayerLeftMessage", ValueMessage{MSG_PLAYER_LEFT, 2},
                   {0x04, 0, 0, 0, 0x02, 0x00, 0x00, 0x00}, HEAD_PADDING),
        recordCase("GameStartMessage", GameStartMessage(), {0x05}, {}),
        recordCase("EnemySpawnMessage", ValueMessage{MSG_ENEMY_SPAWN, 258},
                   {0x06, 0, 0, 0, 0x02, 0x01, 0x00, 0x00}, HEAD_PADDING),
        recordCase("EnemyStateMessage", sampleEnemyState(),
                   {0x07, 0,    0,    0,    // type, padding
                    0x0C, 0x00, 0x00, 0x00, // id 12
                    0x03, 0x00, 0x00, 0x00, // kind 3
                    0x01, 0x00, 0x01, 0,    // charging, deflected, curveUsed, padding
                    0x04, 0x00, 0x00, 0x00, // knuckleCount 4
                    0,    0,    0,    0},   // unused
                   {1, 2, 3, 15, 20, 21, 22, 23}),
        recordCase("EnemyDestroyedMessage", ValueMessage{MSG_ENEMY_DESTROYED, 0x10005},
                   {0x08, 0, 0, 0, 0x05, 0x00, 0x01, 0x00}, HEAD_PADDING),
        recordCase("NewRoundMessage", ValueMessage{MSG_NEW_ROUND, 2},
                   {0x09, 0, 0, 0, 0x02, 0x00, 0x00, 0x00}, HEAD_PADDING),
        recordCase("EnemyDeflectedMessage", EnemyDeflectedMessage{9, -1, 0, 2},
                   {0x0A, 0,    0,    0,     // type, padding
                    0x09, 0x00, 0x00, 0x00,  // id 9
                    0xFF, 0xFF, 0xFF, 0xFF,  // nextDirX -1
                    0x00, 0x00, 0x00, 0x00,  // nextDirY 0
                    0x02, 0x00, 0x00, 0x00}, // lastDeflector 2
                   HEAD_PADDING),
        recordCase("MapMessage", ValueMessage{MSG_MAP, 3}, {0x0B, 0, 0, 0, 0x03, 0x00, 0x00, 0x00},
                   HEAD_PADDING),
    };
}

TEST(MessageRecords, EveryTypeHasOneCaseInTypeOrder) {
    const std::vector<RecordCase> cases = recordCases();
    // This has to be fatal: a missing row would shift all later ones, and the loop below would
    // then report a mismatch for each of them.
    ASSERT_EQ(cases.size(), size_t(MESSAGE_TYPE_COUNT));
    for (size_t type = 0; type < cases.size(); ++type) {
        EXPECT_EQ(cases[type].wire[0], type) << cases[type].name;
        // The name in the row doubles as the expected result of messageName, so renaming a case
        // also changes what is tested.
        EXPECT_EQ(messageName(uint8_t(type)), cases[type].name);
    }
}

TEST(MessageRecords, PackWritesTheLayoutByteForByte) {
    for (const RecordCase& c : recordCases()) {
        const WireRecord record = c.pack();
        // Comparing vectors checks the length as well as the content. The padding bytes in the
        // table are zero, so pack has to write zeros there too and cannot leave them unset.
        EXPECT_EQ(Bytes(record.bytes, record.bytes + record.size), c.wire) << c.name;
        // The size looked up by type must agree with the bytes written out by hand, for instance
        // 36 for a player, 44 for a move and 1 for a game start.
        EXPECT_EQ(recordSize(c.wire[0]), c.wire.size()) << c.name;
    }
}

TEST(MessageRecords, UnpackReadsTheLayoutAndIgnoresPadding) {
    for (const RecordCase& c : recordCases()) {
        EXPECT_TRUE(c.readsSample(c.wire.data(), c.wire.size())) << c.name;
        // Only offsets that carry no field are overwritten, so the same sample must come out
        // again. A game start has no padding, and its second check simply repeats the first.
        Bytes noisy = c.wire;
        for (uint8_t offset : c.padding)
            noisy[offset] = 0xA5;
        EXPECT_TRUE(c.readsSample(noisy.data(), noisy.size())) << c.name << " with noisy padding";
    }
}

TEST(MessageRecords, UnpackReadsALongerBufferAsItsRecord) {
    for (const RecordCase& c : recordCases()) {
        Bytes longer = c.wire;
        // The added bytes begin with 0x0B, the type byte of a map message, as if another record
        // followed. The length given to unpack is thus a minimum, and what lies behind the record
        // must not affect the result.
        longer.insert(longer.end(), {0x0B, 0xFF, 0x00, 0x7F, 0x05});
        EXPECT_TRUE(c.readsSample(longer.data(), longer.size())) << c.name;
    }
}

TEST(MessageRecords, UnpackRefusesEveryShorterLength) {
    for (const RecordCase& c : recordCases()) {
        // The pointer still leads to the complete record, so the length argument alone has to
        // cause the refusal. A check on the bytes themselves would find nothing wrong.
        for (size_t length = 0; length < c.wire.size(); ++length)
            EXPECT_TRUE(c.refuses(c.wire.data(), length)) << c.name << " cut to " << length;
        // With a null pointer the length must be tested before the type byte is read, or this call
        // would dereference null.
        EXPECT_TRUE(c.refuses(nullptr, 0)) << c.name;
    }
}

// A ValueMessage takes any of the six types of its form, every other record
// only its own type.
TEST(MessageRecords, UnpackRefusesEveryOtherTypeByte) {
    for (const RecordCase& c : recordCases()) {
        // The value form needs its own exception: for a map message, types 3, 4, 6, 8, 9 and 11
        // are all acceptable, which leaves 250 to refuse. A record of any other form has 255.
        const bool valueForm = isValueType(c.wire[0]);
        for (int type = 0; type < 256; ++type) {
            if (type == c.wire[0] || (valueForm && isValueType(uint8_t(type))))
                continue;
            // Length and remaining bytes stay valid, so the changed type byte is the only possible
            // ground for refusal.
            Bytes other = c.wire;
            other[0] = uint8_t(type);
            EXPECT_TRUE(c.refuses(other.data(), other.size())) << c.name << " as type " << type;
        }
    }
}

TEST(MessageRecords, ValueFormKeepsTheTypeItWasSentAs) {
    // The numbers are spelled out and not taken from isValueType, so a change to that function
    // cannot quietly change what this test expects.
    for (uint8_t type : {3, 4, 6, 8, 9, 11}) {
        const Bytes wire = {type, 0, 0, 0, 0x01, 0x00, 0x00, 0x00};
        ValueMessage out;
        // The cast is for the failure text: a uint8_t would be printed as a character and not as a
        // number.
        ASSERT_TRUE(unpack(wire.data(), wire.size(), out)) << int(type);
        EXPECT_EQ(out.type, type);
        EXPECT_EQ(out.value, 1u);
    }
}

// A sender whose bool is not 0 or 1 still means true.
TEST(MessageRecords, AnyNonZeroByteReadsAsTrue) {
    for (uint8_t truth : {0x01, 0x02, 0x80, 0xFF}) {
        // A player record is 36 bytes long and its type is 0, so a zeroed buffer already has the
        // right type. Offsets 20 and 32 hold dodgeUsed and dead.
        Bytes player(36, 0);
        player[20] = truth;
        player[32] = truth;
        PlayerMessage p;
        ASSERT_TRUE(unpack(player.data(), player.size(), p));
        EXPECT_TRUE(p.dodgeUsed && p.dead) << int(truth);

        Bytes state(24, 0);
        // Here the type must be set, because a leading zero would make this a player record and
        // unpack would refuse it.
        state[0] = MSG_ENEMY_STATE;
        state[12] = state[13] = state[14] = truth;
        EnemyStateMessage e;
        ASSERT_TRUE(unpack(state.data(), state.size(), e));
        EXPECT_TRUE(e.charging && e.deflected && e.curveUsed) << int(truth);
    }
}

TEST(MessageRecords, UnknownTypesHaveNoSize) {
    // Zero can stand for an unknown type because no real record is that short; the smallest, the
    // game start, has one byte.
    for (int type = MESSAGE_TYPE_COUNT; type < 256; ++type)
        EXPECT_EQ(recordSize(uint8_t(type)), 0u) << type;
    EXPECT_STREQ(messageName(65), "UnknownMessage");
}

TEST(MessageRecordsDeathTest, PackingAValueMessageOfAnotherTypeStops) {
    // The statement runs in a child process, which must die with this text in its error output.
    // The pattern is a regular expression, so the parentheses are escaped to be matched literally.
    EXPECT_DEATH(pack(ValueMessage{MSG_MOVE, 1}), "isValueType\\(message.type\\)");
}

// Pairs a packed record with the answer expected from fieldOutOfRange: the name of the field at
// fault, or null when nothing is.
struct RangeCase {
    const char* what;
    Bytes wire;
    const char* badField; // nullptr: every limited field is valid
};

// Only the six value types may be passed, since pack stops the process on others; a bad value is
// fine.
Bytes valueRecord(uint8_t type, uint32_t value) {
    const ValueMessage m{static_cast<MessageType>(type), value};
    const WireRecord r = pack(m);
    return Bytes(r.bytes, r.bytes + r.size);
}

// Packs a record without judging its field values, which is how the out-of-range records of the
// table come about.
template <class M> Bytes wireOf(const M& m) {
    const WireRecord r = pack(m);
    return Bytes(r.bytes, r.bytes + r.size);
}

// Each record with a bad field departs from valid values in that field alone, so the expected name
// is unambiguous. Several limits are tested from both sides: heading 360 passes and 361 fails,
// speed 14 passes and 14.5 fails, kind 4 passes and 5 fails.
std::vector<RangeCase> rangeCases() {
    PlayerMessage slot4 = samplePlayer();
    slot4.id = 4;
    PlayerMessage dodgeTwo = samplePlayer();
    dodgeTwo.dodgeY = 2;
    MoveMessage bullId = sampleMove();
    // Id 40 is far above the four player slots, yet valid here, because a move may also belong to
    // a bull.
    bullId.isPlayer = false;
    bullId.id = 40;
    MoveMessage diagonalStep = sampleMove();
    diagonalStep.dirX = -2;
    EnemyStateMessage kindFive = sampleEnemyState();
    kindFive.kind = 5;
    EnemyStateMessage kindNegative = sampleEnemyState();
    kindNegative.kind = -1;
    EnemyStateMessage fiveKnuckles = sampleEnemyState();
    fiveKnuckles.knuckleCount = 5;
    // Every call starts from a fresh sample, so changes do not add up between rows. The lambdas
    // passed in capture nothing, which lets them convert to a plain function pointer.
    auto moveWith = [](void (*change)(MoveMessage&)) {
        MoveMessage m = sampleMove();
        change(m);
        return wireOf(m);
    };
    auto playerWith = [](void (*change)(PlayerMessage&)) {
        PlayerMessage m = samplePlayer();
        change(m);
        return wireOf(m);
    };
    // The last rows fix the order of the checks. An empty buffer yields "size" before a type is
    // looked at, and 43 bytes that all hold the move type are one short of 44, so they also yield
    // "size".
    return {
        {"heading NaN", moveWith([](MoveMessage& m) { m.angle = std::nanf(""); }), "angle"},
        {"heading 360", moveWith([](MoveMessage& m) { m.angle = 360.0f; }), nullptr},
        {"target heading 361", moveWith([](MoveMessage& m) { m.targetAngle = 361.0f; }),
         "targetAngle"},
        {"target heading -1", moveWith([](MoveMessage& m) { m.targetAngle = -1.0f; }),
         "targetAngle"},
        {"a step fully taken back", moveWith([](MoveMessage& m) { m.progress = -1.0f; }), nullptr},
        {"progress 1.5", moveWith([](MoveMessage& m) { m.progress = 1.5f; }), "progress"},
        {"progress infinite",
         moveWith([](MoveMessage& m) { m.progress = std::numeric_limits<float>::infinity(); }),
         "progress"},
        {"a deflected thruster bull's speed", moveWith([](MoveMessage& m) { m.speed = 14.0f; }),
         nullptr},
        {"speed 14.5", moveWith([](MoveMessage& m) { m.speed = 14.5f; }), "speed"},
        {"speed -0.5", moveWith([](MoveMessage& m) { m.speed = -0.5f; }), "speed"},
        {"dodge time infinite",
         playerWith([](PlayerMessage& m) { m.dodgeTime = std::numeric_limits<float>::infinity(); }),
         "dodgeTime"},
        {"taunt time NaN", playerWith([](PlayerMessage& m) { m.tauntTime = std::nanf(""); }),
         "tauntTime"},
        {"dodge time below 0 after a long frame",
         playerWith([](PlayerMessage& m) { m.dodgeTime = -0.4f; }), nullptr},
        {"a valid player record", wireOf(samplePlayer()), nullptr},
        {"player slot 4", wireOf(slot4), "id"},
        {"dodge of two tiles", wireOf(dodgeTwo), "dodgeY"},
        {"bull id 40 in a move", wireOf(bullId), nullptr},
        {"step of -2", wireOf(diagonalStep), "dirX"},
        {"welcome to slot 3", wireOf(WelcomeMessage{3, -5, 900}), nullptr},
        {"welcome to slot 4", wireOf(WelcomeMessage{4, 1, 1}), "slot"},
        {"joined slot 0", valueRecord(MSG_PLAYER_JOINED, 0), nullptr},
        {"left slot 0xFFFFFFFF", valueRecord(MSG_PLAYER_LEFT, 0xFFFFFFFF), "slot"},
        {"bull 100000 spawns", valueRecord(MSG_ENEMY_SPAWN, 100000), nullptr},
        {"kind 4", wireOf(EnemyStateMessage{1, 4, false, false, false, 0}), nullptr},
        {"kind 5", wireOf(kindFive), "kind"},
        {"kind -1", wireOf(kindNegative), "kind"},
        {"five knuckles", wireOf(fiveKnuckles), "knuckleCount"},
        {"arena 1", valueRecord(MSG_NEW_ROUND, 1), nullptr},
        {"arena 0", valueRecord(MSG_NEW_ROUND, 0), "mapNumber"},
        {"arena 4", valueRecord(MSG_MAP, 4), "mapNumber"},
        {"deflected by slot 3", wireOf(EnemyDeflectedMessage{2, 0, 1, 3}), nullptr},
        {"deflected by nobody", wireOf(EnemyDeflectedMessage{2, 0, 1, -1}), "lastDeflector"},
        {"deflected two tiles", wireOf(EnemyDeflectedMessage{2, 0, 2, 0}), "nextDirY"},
        {"game start", {MSG_GAME_START}, nullptr},
        {"type 65", {65, 0, 0, 0, 0, 0, 0, 0}, "type"},
        {"empty", {}, "size"},
        {"short move", Bytes(43, MSG_MOVE), "size"},
    };
}

TEST(MessageRecords, FieldOutOfRangeNamesTheFirstInvalidField) {
    for (const RangeCase& c : rangeCases()) {
        const char* bad = fieldOutOfRange(c.wire.data(), c.wire.size());
        // EXPECT_STREQ accepts two null pointers as equal and a null against a string as
        // different, so valid and invalid rows need no separate handling.
        EXPECT_STREQ(bad, c.badField) << c.what;
    }
}

} // namespace
