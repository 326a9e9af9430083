#pragma once
// ENet datagrams written byte by byte from ENet's protocol layouts, for the
// tests that send what ENet's own sending never would: fragments claiming a
// million pieces, commands on channels the game never uses, datagrams packed
// with pings, handshakes never finished. Every field in network order.
#include <cstdint>

#include "support/raw_peer.h"

namespace EnetDatagram {

// The peer number that stands for "no peer yet", as a CONNECT carries it.
constexpr uint16_t NO_PEER = 0xFFF;

// ENet's header: the receiver's number for the sender and the session it
// gave, with the sent time (and its flag) or without.
Bytes header(uint16_t peerId, uint8_t session, bool withSentTime = true);

// The first fragment of a packet of its own (a new start sequence number),
// claiming `fragmentCount` pieces of `totalLength` bytes, carrying one byte.
void appendFragmentStart(Bytes& datagram, uint16_t startSequence, uint32_t fragmentCount,
                         uint32_t totalLength, bool reliable = true);
// A sending command of the kind with its data.
void appendSend(Bytes& datagram, uint8_t kind, uint8_t channel, uint16_t sequence,
                const Bytes& data);
void appendPing(Bytes& datagram, uint16_t sequence);
// A CONNECT asking for `channels` channels, with its own connect id.
void appendConnect(Bytes& datagram, uint32_t connectId, uint32_t channels = 2);

// The datagram, as it is, from the ENet host's own socket to the address.
void sendThrough(ENetHost* host, const ENetAddress& to, const Bytes& datagram);

} // namespace EnetDatagram
