#pragma once
// How much each connected machine has sent in the current second of game
// time, so that one machine flooding the host cannot take the update, the
// terminal or the other machines' connections down with it. Seconds are
// counted by the update times the polls are given, not by a wall clock.
#include <cstdint>

#include <enet/enet.h>

namespace PeerBudget {

// A joined machine sends 40 records a second. Past five times that, the rest
// of the second's records are dropped unread.
constexpr uint32_t RECORDS_PER_SECOND = 200;
// A machine that sends this many in one second, or goes past its allowance
// this many seconds running, is disconnected.
constexpr uint32_t RECORDS_THAT_DISCONNECT = 1000;
constexpr int THROTTLED_SECONDS_THAT_DISCONNECT = 3;
// Of ENet's commands (records, acknowledgements, pings, everything in a
// datagram) a joined machine sends about fifty a second. Past eight times
// that, its datagrams are dropped unread for the rest of the second; a
// machine that sends this many in a second, or goes past the allowance the
// same seconds running as for records, is disconnected.
constexpr uint32_t COMMANDS_PER_SECOND = 400;
constexpr uint32_t COMMANDS_THAT_DISCONNECT = 2000;
// "Unrecognized" lines a second for each machine; the rest are counted.
constexpr uint32_t UNRECOGNIZED_LINES_PER_SECOND = 5;

enum Verdict { TAKE, DROP, DISCONNECT };

// Game time moves on by an update's seconds. When a second is over, each
// machine's counts start again, and for each one whose unrecognized records
// were left out a line says how many.
void advance(double seconds);
// Game seconds since the program started.
double now();

// One more record from the machine this second: take it, drop it, or drop
// it and disconnect the machine.
Verdict countRecord(const ENetPeer* peer);
// One more datagram from the machine this second, holding this many
// commands; on DISCONNECT the machine is marked to be cut off (by the poll,
// once ENet's service is over).
Verdict countCommands(const ENetPeer* peer, uint32_t commands);
// The next machine marked to be cut off, and no longer marked; null for none.
const ENetPeer* takeMarkedFlooder();
// Whether the line for one more unrecognized record from the machine may be
// printed this second; if not, it is counted for the line that sums them up.
bool mayPrintUnrecognized(const ENetPeer* peer);
// A machine cut off for sending too much is not heard from its address and
// port for this long (game seconds): it would only connect and start again.
// One cut off again meanwhile from another port is not heard from its
// address at all.
constexpr double CUT_OFF_SECONDS = 10.0;
void cutOff(const ENetPeer* peer);
bool isCutOff(const ENetAddress& address);

// A machine has connected: its counts start from nothing.
void connected(const ENetPeer* peer);
// A machine has gone: the line about its left-out records, if one is due,
// is printed now, and its counts start from nothing.
void left(const ENetPeer* peer);

// Back to the program's start: no counts, nobody cut off, game time 0.
void reset();

} // namespace PeerBudget
