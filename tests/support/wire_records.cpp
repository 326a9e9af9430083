/*
 * Builds each record from zero bytes and appended fields rather than from a struct, so the layout
 * never depends on how a compiler pads one. A record other than gameStart opens with its type and
 * three zeros, which puts the first field at offset 4. The fields then follow in wire order, so
 * moving one append changes the format. cut and hex work on finished records, to shorten or
 * lengthen one and to print it.
 */
#include "support/wire_records.h"

#include <cstdio>

namespace Wire {

namespace {

// The padding follows the flag: one byte and three zeros fill four, so the next field again starts
// at a multiple of four.
void appendBool(Bytes& record, bool value, size_t padding) {
    record.push_back(value ? 1 : 0);
    record.insert(record.end(), padding, 0);
}

Bytes typeAndPadding(uint8_t type) {
    return Bytes{type, 0, 0, 0};
}

} // namespace

Bytes player(const PlayerFields& f) {
    Bytes r = typeAndPadding(0);
    appendField(r, f.slot);
    appendField(r, f.dodgeX);
    appendField(r, f.dodgeY);
    appendField(r, f.dodgeTime);
    appendBool(r, f.dodgeUsed, 3);
    appendField(r, f.tauntTime);
    appendField(r, f.score);
    appendBool(r, f.dead, 3);
    return r;
}

Bytes welcome(uint32_t slot, int32_t column, int32_t row) {
    Bytes r = typeAndPadding(1);
    appendField(r, slot);
    appendField(r, column);
    appendField(r, row);
    return r;
}

Bytes move(const MoveFields& f) {
    Bytes r = typeAndPadding(2);
    appendField(r, f.id);
    appendBool(r, f.isPlayer, 3);
    appendField(r, f.tileX);
    appendField(r, f.tileY);
    appendField(r, f.dirX);
    appendField(r, f.dirY);
    appendField(r, f.angle);
    appendField(r, f.targetAngle);
    appendField(r, f.progress);
    appendField(r, f.speed);
    return r;
}

Bytes value(uint8_t type, uint32_t number) {
    Bytes r = typeAndPadding(type);
    appendField(r, number);
    return r;
}

Bytes gameStart() {
    return Bytes{5};
}

Bytes bullState(const BullStateFields& f) {
    Bytes r = typeAndPadding(7);
    appendField(r, f.id);
    appendField(r, f.kind);
    // Three flags and one zero fill offsets 12 to 15, so knuckleCount lies at 16 and the four
    // closing zeros bring the record to 24 bytes.
    r.push_back(f.charging ? 1 : 0);
    r.push_back(f.deflected ? 1 : 0);
    r.push_back(f.curveUsed ? 1 : 0);
    r.push_back(0);
    appendField(r, f.knuckleCount);
    r.insert(r.end(), 4, 0);
    return r;
}

Bytes deflected(const DeflectedFields& f) {
    Bytes r = typeAndPadding(10);
    appendField(r, f.id);
    appendField(r, f.nextDirX);
    appendField(r, f.nextDirY);
    appendField(r, f.lastDeflector);
    return r;
}

Bytes cut(const Bytes& record, size_t length) {
    Bytes r = record;
    r.resize(length, 0);
    return r;
}

std::string hex(const Bytes& bytes) {
    std::string text;
    // Room for two digits, the space and snprintf's closing zero.
    char pair[4];
    for (uint8_t byte : bytes) {
        std::snprintf(pair, sizeof(pair), "%02x ", byte);
        text += pair;
    }
    // Drops the space after the last pair; pop_back on an empty string would be undefined.
    if (!text.empty())
        text.pop_back();
    return text;
}

} // namespace Wire
