#include "net/peer_budget.h"

#include "engine/trace.h"
#include "net/network_lines.h"

namespace {

// One entry for each connection a host can hold (ENet numbers its peers
// from 0); records handed over without a peer share the last one.
constexpr size_t PEER_ENTRIES = 32;
constexpr size_t NO_PEER_ENTRY = PEER_ENTRIES;

struct Counts {
    const ENetPeer* peer = nullptr;
    unsigned port = 0;
    uint32_t records = 0;
    uint32_t commands = 0;
    uint32_t unrecognized = 0;
    uint32_t leftOut = 0;
    int throttledSeconds = 0; // seconds running that went past the allowance
    int floodedSeconds = 0;   // the same for commands
    bool marked = false;      // to be cut off
};

Counts entries[PEER_ENTRIES + 1];

struct CutOff {
    ENetAddress address = {0, 0};
    double until = -1.0;
    bool wholeAddress = false; // every port of it
};
// The latest ones; an older one gives way when more are cut off at once.
constexpr size_t CUT_OFF_ENTRIES = 64;
CutOff cutOffs[CUT_OFF_ENTRIES];
size_t nextCutOff = 0;
double gameSeconds = 0.0;
double secondStart = 0.0;

Counts& entryOf(const ENetPeer* peer) {
    const size_t index = peer != nullptr && peer->incomingPeerID < PEER_ENTRIES
                             ? peer->incomingPeerID
                             : NO_PEER_ENTRY;
    Counts& entry = entries[index];
    // Even a plain lookup restarts the counts here, the throttled seconds included.
    if (entry.peer != peer) // another connection in the same place
        entry = Counts{peer, peer != nullptr ? peer->address.port : 0u};
    return entry;
}

void printLeftOut(const Counts& entry) {
    if (entry.leftOut == 0)
        return;
    NetworkLines::print("ROUTING: %u more unrecognized packets from port %u left out\n",
                        entry.leftOut, entry.port);
}

void endSecond(Counts& entry) {
    printLeftOut(entry);
    const bool throttled = entry.records > PeerBudget::RECORDS_PER_SECOND;
    entry.throttledSeconds = throttled ? entry.throttledSeconds + 1 : 0;
    const bool flooded = entry.commands > PeerBudget::COMMANDS_PER_SECOND;
    entry.floodedSeconds = flooded ? entry.floodedSeconds + 1 : 0;
    entry.records = 0;
    entry.commands = 0;
    entry.unrecognized = 0;
    entry.leftOut = 0;
}

} // namespace

namespace PeerBudget {

void advance(double seconds) {
    if (seconds > 0)
        gameSeconds += seconds;
    if (gameSeconds - secondStart < 1.0)
        return;
    // Restarts from the present time, so a single update of 2.5 seconds closes one second, not
    // two.
    secondStart = gameSeconds;
    for (Counts& entry : entries)
        endSecond(entry);
}

double now() {
    return gameSeconds;
}

Verdict countRecord(const ENetPeer* peer) {
    Counts& entry = entryOf(peer);
    ++entry.records;
    if (entry.records <= RECORDS_PER_SECOND)
        return TAKE;
    // The running second counts as throttled already: after two such seconds, the third's record
    // 201 gives 2 + 1 >= 3 and disconnects without waiting for the second to end.
    if (entry.records > RECORDS_THAT_DISCONNECT ||
        entry.throttledSeconds + 1 >= THROTTLED_SECONDS_THAT_DISCONNECT)
        return DISCONNECT;
    return DROP;
}

Verdict countCommands(const ENetPeer* peer, uint32_t commands) {
    Counts& entry = entryOf(peer);
    entry.commands += commands;
    if (entry.commands <= COMMANDS_PER_SECOND)
        return TAKE;
    if (entry.commands > COMMANDS_THAT_DISCONNECT ||
        entry.floodedSeconds + 1 >= THROTTLED_SECONDS_THAT_DISCONNECT) {
        entry.marked = peer != nullptr;
        return DISCONNECT;
    }
    return DROP;
}

const ENetPeer* takeMarkedFlooder() {
    for (Counts& entry : entries)
        if (entry.marked) {
            entry.marked = false;
            return entry.peer;
        }
    return nullptr;
}

bool mayPrintUnrecognized(const ENetPeer* peer) {
    Counts& entry = entryOf(peer);
    if (entry.unrecognized < UNRECOGNIZED_LINES_PER_SECOND) {
        ++entry.unrecognized;
        return true;
    }
    ++entry.leftOut;
    return false;
}

// A machine that comes back from a new port is forgiven once; cut off again
// while its address is still held back, it is not heard from any port.
void cutOff(const ENetPeer* peer) {
    if (peer == nullptr)
        return;
    bool again = false;
    for (const CutOff& c : cutOffs)
        again = again || (c.until > gameSeconds && c.address.host == peer->address.host);
    cutOffs[nextCutOff] = CutOff{peer->address, gameSeconds + CUT_OFF_SECONDS, again};
    nextCutOff = (nextCutOff + 1) % CUT_OFF_ENTRIES;
    if (again)
        trace("every port of the address of port %u cut off",
              static_cast<unsigned>(peer->address.port));
}

bool isCutOff(const ENetAddress& address) {
    for (const CutOff& c : cutOffs)
        if (c.until > gameSeconds && c.address.host == address.host &&
            (c.wholeAddress || c.address.port == address.port))
            return true;
    return false;
}

void connected(const ENetPeer* peer) {
    entryOf(peer) = Counts{peer, peer != nullptr ? peer->address.port : 0u};
}

void left(const ENetPeer* peer) {
    // Must come before the reset, which clears the left-out count the line reports.
    printLeftOut(entryOf(peer));
    connected(peer);
}

void reset() {
    for (Counts& entry : entries)
        entry = Counts{};
    for (CutOff& c : cutOffs)
        c = CutOff{};
    nextCutOff = 0;
    gameSeconds = 0.0;
    secondStart = 0.0;
}

} // namespace PeerBudget
