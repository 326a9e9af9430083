// placeholder
#include "net/messages.h"
size_t recordSize(uint8_t) {
    return 0;
}
const char* messageName(uint8_t) {
    return "?";
}
bool isValueType(uint8_t) {
    return false;
}
WireRecord pack(const PlayerMessage&) {
    return WireRecord();
}
WireRecord pack(const WelcomeMessage&) {
    return WireRecord();
}
WireRecord pack(const MoveMessage&) {
    return WireRecord();
}
WireRecord pack(const ValueMessage&) {
    return WireRecord();
}
WireRecord pack(const GameStartMessage&) {
    return WireRecord();
}
WireRecord pack(const EnemyStateMessage&) {
    return WireRecord();
}
WireRecord pack(const EnemyDeflectedMessage&) {
    return WireRecord();
}
bool unpack(const uint8_t*, size_t, PlayerMessage&) {
    return false;
}
bool unpack(const uint8_t*, size_t, WelcomeMessage&) {
    return false;
}
bool unpack(const uint8_t*, size_t, MoveMessage&) {
    return false;
}
bool unpack(const uint8_t*, size_t, ValueMessage&) {
    return false;
}
bool unpack(const uint8_t*, size_t, GameStartMessage&) {
    return false;
}
bool unpack(const uint8_t*, size_t, EnemyStateMessage&) {
    return false;
}
bool unpack(const uint8_t*, size_t, EnemyDeflectedMessage&) {
    return false;
}
