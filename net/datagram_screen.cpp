#include "net/datagram_screen.h"

#include <enet/enet.h>

#include "engine/trace.h"

namespace {

// The header's first word: the peer's number, with the flags and the
// session in its top bits; the sent time follows when its flag is set.
constexpr size_t PEER_WORD = 2;
constexpr size_t SENT_TIME_WORD = 2;
// Where each sending command keeps the length of the data that follows it.
constexpr size_t RELIABLE_LENGTH_AT = 4;
constexpr size_t OTHER_SEND_LENGTH_AT = 6;
constexpr uint8_t GAME_CHANNEL = 0;
constexpr uint32_t REPORT_PERIOD_MS = 1000;

// ENet's own table: a command of each kind is exactly this long.
size_t commandSize(uint8_t kind) {
    switch (kind) {
    case ENET_PROTOCOL_COMMAND_ACKNOWLEDGE:
        return sizeof(ENetProtocolAcknowledge);
    case ENET_PROTOCOL_COMMAND_CONNECT:
        return sizeof(ENetProtocolConnect);
    case ENET_PROTOCOL_COMMAND_VERIFY_CONNECT:
        return sizeof(ENetProtocolVerifyConnect);
    case ENET_PROTOCOL_COMMAND_DISCONNECT:
        return sizeof(ENetProtocolDisconnect);
    case ENET_PROTOCOL_COMMAND_PING:
        return sizeof(ENetProtocolPing);
    case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
        return sizeof(ENetProtocolSendReliable);
    case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
        return sizeof(ENetProtocolSendUnreliable);
    case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
    case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
        return sizeof(ENetProtocolSendFragment);
    case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
        return sizeof(ENetProtocolSendUnsequenced);
    case ENET_PROTOCOL_COMMAND_BANDWIDTH_LIMIT:
        return sizeof(ENetProtocolBandwidthLimit);
    case ENET_PROTOCOL_COMMAND_THROTTLE_CONFIGURE:
        return sizeof(ENetProtocolThrottleConfigure);
    default:
        return 0; // NONE and the numbers past ENet's last kind
    }
}

bool isSending(uint8_t kind) {
    return kind == ENET_PROTOCOL_COMMAND_SEND_RELIABLE ||
           kind == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE ||
           kind == ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED ||
           kind == ENET_PROTOCOL_COMMAND_SEND_FRAGMENT ||
           kind == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT;
}

bool isFragment(uint8_t kind) {
    return kind == ENET_PROTOCOL_COMMAND_SEND_FRAGMENT ||
           kind == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT;
}

// ENet's words are in network order.
size_t wordAt(const uint8_t* bytes) {
    return static_cast<size_t>(bytes[0]) << 8 | bytes[1];
}

size_t dataLengthOf(uint8_t kind, const uint8_t* command) {
    if (!isSending(kind))
        return 0;
    return wordAt(command + (kind == ENET_PROTOCOL_COMMAND_SEND_RELIABLE ? RELIABLE_LENGTH_AT
                                                                         : OTHER_SEND_LENGTH_AT));
}

// Where the commands begin, or 0 when the header cannot be read. No checksum
// is set on the game's hosts; a compressed datagram ENet would drop itself,
// as no compressor is set either.
size_t headerLength(const uint8_t* data, size_t length) {
    if (length < PEER_WORD)
        return 0;
    const size_t flags = wordAt(data);
    if ((flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) != 0)
        return 0;
    const size_t header =
        PEER_WORD + ((flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0 ? SENT_TIME_WORD : 0);
    return header <= length ? header : 0;
}

struct Drops {
    uint64_t total = 0;
    uint64_t byVerdict[DatagramScreen::OVER_BUDGET + 1] = {};
    uint64_t reported = 0;
    bool reportedOnce = false;
    uint32_t lastReportMs = 0;
};
Drops drops;

} // namespace

namespace DatagramScreen {

Walk walk(const uint8_t* data, size_t length) {
    Walk seen;
    size_t at = data != nullptr ? headerLength(data, length) : 0;
    if (at == 0)
        return seen;
    seen.peerId = static_cast<uint16_t>(wordAt(data) & ENET_PROTOCOL_MAXIMUM_PEER_ID);
    while (at < length) {
        if (length - at < sizeof(ENetProtocolCommandHeader))
            return seen;
        const uint8_t kind = data[at] & ENET_PROTOCOL_COMMAND_MASK;
        const uint8_t channel = data[at + 1];
        const size_t size = commandSize(kind);
        if (size == 0 || length - at < size)
            return seen;
        const size_t dataLength = dataLengthOf(kind, data + at);
        if (length - at - size < dataLength)
            return seen;
        ++seen.commands;
        seen.acknowledgements += kind == ENET_PROTOCOL_COMMAND_ACKNOWLEDGE ? 1 : 0;
        seen.connects = seen.connects || kind == ENET_PROTOCOL_COMMAND_CONNECT;
        if (isFragment(kind)) {
            seen.verdict = FRAGMENT;
            return seen;
        }
        if (isSending(kind) && channel != GAME_CHANNEL) {
            seen.verdict = OTHER_CHANNEL;
            return seen;
        }
        at += size + dataLength;
    }
    seen.verdict = PASS;
    return seen;
}

void countDropped(Verdict verdict, uint32_t nowMs) {
    ++drops.total;
    ++drops.byVerdict[verdict];
    reportDrops(nowMs);
}

void reportDrops(uint32_t nowMs) {
    if (drops.total == drops.reported)
        return;
    if (drops.reportedOnce && nowMs - drops.lastReportMs < REPORT_PERIOD_MS)
        return;
    const auto count = [](Verdict verdict) {
        return static_cast<unsigned long long>(drops.byVerdict[verdict]);
    };
    trace("%llu datagrams dropped unread: %llu with fragments, %llu on another channel, "
          "%llu unreadable, %llu connects held back, %llu over the budget",
          static_cast<unsigned long long>(drops.total), count(FRAGMENT), count(OTHER_CHANNEL),
          count(UNREADABLE), count(HELD_BACK_CONNECT), count(OVER_BUDGET));
    drops.reported = drops.total;
    drops.reportedOnce = true;
    drops.lastReportMs = nowMs;
}

uint64_t droppedCount() {
    return drops.total;
}

} // namespace DatagramScreen
