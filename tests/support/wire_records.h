#pragma once
// Records written byte by byte from the protocol's record tables, apart from
// the game's own packing, so a test can check that the two agree and can
// write the records no honest machine would send.
#include <cstdint>
#include <string>

#include "support/raw_peer.h"

namespace Wire {

struct PlayerFields {
    uint32_t slot = 1;
    int32_t dodgeX = 0;
    int32_t dodgeY = 0;
    float dodgeTime = 0.0f;
    bool dodgeUsed = false;
    float tauntTime = 0.0f;
    int32_t score = 0;
    bool dead = false;
};

struct MoveFields {
    uint32_t id = 1;
    bool isPlayer = true;
    int32_t tileX = 5;
    int32_t tileY = 5;
    int32_t dirX = 0;
    int32_t dirY = 0;
    float angle = 0.0f;
    float targetAngle = 0.0f;
    float progress = 0.0f;
    float speed = 4.0f;
};

struct BullStateFields {
    uint32_t id = 0;
    int32_t kind = 0;
    bool charging = false;
    bool deflected = false;
    bool curveUsed = false;
    int32_t knuckleCount = 0;
};

struct DeflectedFields {
    uint32_t id = 0;
    int32_t nextDirX = 1;
    int32_t nextDirY = 0;
    int32_t lastDeflector = 1;
};

Bytes player(const PlayerFields& fields);                  // type 0, 36 bytes
Bytes welcome(uint32_t slot, int32_t column, int32_t row); // type 1, 16 bytes
Bytes move(const MoveFields& fields);                      // type 2, 44 bytes
Bytes value(uint8_t type, uint32_t value);                 // types 3, 4, 6, 8, 9, 11: 8 bytes
Bytes gameStart();                                         // type 5, 1 byte
Bytes bullState(const BullStateFields& fields);            // type 7, 24 bytes
Bytes deflected(const DeflectedFields& fields);            // type 10, 20 bytes

// The first `length` bytes of a record; more than it has pads with zeros.
Bytes cut(const Bytes& record, size_t length);
// "03 00 00 00 01 00 00 00", for failure messages.
std::string hex(const Bytes& bytes);

} // namespace Wire
