#pragma once
// A look at each datagram ENet is about to parse, command by command, so that
// what no machine of this game ever sends is dropped before ENet acts on it.
// A packet split into fragments makes ENet set aside the whole packet and a
// bitmap sized by the fragment count its first fragment claims, checked
// against nothing: no record is longer than a few dozen bytes, so no honest
// machine sends a fragment at all. The game speaks on channel 0 only.
#include <cstddef>
#include <cstdint>

namespace DatagramScreen {

enum Verdict {
    PASS,          // every command one that the game's own traffic may hold
    FRAGMENT,      // a piece of a packet longer than the datagram
    OTHER_CHANNEL, // data sent on a channel other than the game's
    UNREADABLE,    // cut short, compressed, or of a command ENet does not know
    // Not the datagram's fault but its sender's:
    HELD_BACK_CONNECT, // a connect from an address with handshakes enough unfinished
    OVER_BUDGET,       // from a machine that sent far more than the game needs
};

struct Walk {
    Verdict verdict = UNREADABLE;
    uint32_t commands = 0; // read before the walk ended
    // Of them, acknowledgements: one for each reliable command received.
    uint32_t acknowledgements = 0;
    bool connects = false; // holds a CONNECT: a machine opening a connection
    uint16_t peerId = 0;   // the receiver's number for the sender, from the header
};

// The datagram as it came off the socket: ENet's header (with or without
// the sent time) and its commands one after another, each of the size its
// kind has, a sending command followed by its data.
Walk walk(const uint8_t* data, size_t length);

// One more datagram dropped for the verdict, at ENet's clock in milliseconds.
// The trace hears of the drops once a second at most (the first at once).
void countDropped(Verdict verdict, uint32_t nowMs);
// Writes the line for drops counted since the last one, if a second has passed.
void reportDrops(uint32_t nowMs);
// Datagrams dropped since the program started.
uint64_t droppedCount();

} // namespace DatagramScreen
