#include "support/enet_datagrams.h"

#include <enet/enet.h>

namespace {

void append16(Bytes& bytes, uint32_t value) {
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value));
}

void append32(Bytes& bytes, uint32_t value) {
    append16(bytes, value >> 16);
    append16(bytes, value & 0xffff);
}

// Kind (with the acknowledge flag a reliable command carries), channel and
// reliable sequence number.
void appendCommandHeader(Bytes& bytes, uint8_t kind, uint8_t channel, uint16_t sequence,
                         bool acknowledged) {
    bytes.push_back(
        static_cast<uint8_t>(kind | (acknowledged ? ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE : 0)));
    bytes.push_back(channel);
    append16(bytes, sequence);
}

constexpr uint8_t CONTROL_CHANNEL = 0xff;

} // namespace

namespace EnetDatagram {

Bytes header(uint16_t peerId, uint8_t session, bool withSentTime) {
    Bytes bytes;
    uint32_t word = peerId | static_cast<uint32_t>(session) << ENET_PROTOCOL_HEADER_SESSION_SHIFT;
    if (withSentTime)
        word |= ENET_PROTOCOL_HEADER_FLAG_SENT_TIME;
    append16(bytes, word);
    if (withSentTime)
        append16(bytes, enet_time_get() & 0xffff);
    return bytes;
}

void appendFragmentStart(Bytes& datagram, uint16_t startSequence, uint32_t fragmentCount,
                         uint32_t totalLength, bool reliable) {
    appendCommandHeader(datagram,
                        reliable ? ENET_PROTOCOL_COMMAND_SEND_FRAGMENT
                                 : ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT,
                        0, startSequence, reliable);
    append16(datagram, startSequence);
    append16(datagram, 1); // the data that follows
    append32(datagram, fragmentCount);
    append32(datagram, 0); // fragment number
    append32(datagram, totalLength);
    append32(datagram, 0); // offset
    datagram.push_back(7);
}

void appendSend(Bytes& datagram, uint8_t kind, uint8_t channel, uint16_t sequence,
                const Bytes& data) {
    const bool reliable = kind == ENET_PROTOCOL_COMMAND_SEND_RELIABLE;
    appendCommandHeader(datagram, kind, channel, sequence, reliable);
    if (!reliable)
        append16(datagram, sequence); // the unreliable sequence or the unsequenced group
    append16(datagram, static_cast<uint32_t>(data.size()));
    datagram.insert(datagram.end(), data.begin(), data.end());
}

void appendPing(Bytes& datagram, uint16_t sequence) {
    appendCommandHeader(datagram, ENET_PROTOCOL_COMMAND_PING, CONTROL_CHANNEL, sequence, true);
}

void appendConnect(Bytes& datagram, uint32_t connectId, uint32_t channels) {
    appendCommandHeader(datagram, ENET_PROTOCOL_COMMAND_CONNECT, CONTROL_CHANNEL, 1, true);
    append16(datagram, 0);        // the number the receiver is to use for us
    datagram.push_back(0xff);     // incoming session
    datagram.push_back(0xff);     // outgoing session
    append32(datagram, 1400);     // MTU
    append32(datagram, 32768);    // window
    append32(datagram, channels); // channels
    append32(datagram, 0);        // incoming bandwidth
    append32(datagram, 0);        // outgoing bandwidth
    append32(datagram, 5000);     // throttle interval
    append32(datagram, 2);        // throttle acceleration
    append32(datagram, 2);        // throttle deceleration
    append32(datagram, connectId);
    append32(datagram, 0); // data
}

void sendThrough(ENetHost* host, const ENetAddress& to, const Bytes& datagram) {
    ENetBuffer buffer;
    buffer.data = const_cast<uint8_t*>(datagram.data());
    buffer.dataLength = datagram.size();
    enet_socket_send(host->socket, &to, &buffer, 1);
}

} // namespace EnetDatagram
