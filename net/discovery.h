#pragma once
// Finding games on the LAN without typing an address: a joiner's question
// and a host's answer, both of one fixed 48-byte layout, and the host's side
// that answers on its own game socket, before ENet parses what came.
//
// Request and answer (offsets in bytes; integers little-endian):
//   0  4  magic "CRVD"
//   4  1  version, 1
//   5  1  kind: 1 request, 2 answer
//   6  2  answer: the host's game port (request: 0)
//   8  1  answer: helicopters in the game, 0 to 4
//   9  1  answer: free slots, 0 to 4
//  10  1  answer: the round has started, 0 or 1
//  11  1  answer: arena number, 1 to 255
//  12  1  answer: length of the host name, 0 to 31
//  13  3  zero
//  16 32  answer: the host name, printable ASCII, zero after its end
// A request is zero from byte 6 on. It is as long as the answer, so that an
// answer sent to a forged sender is never larger than what asked for it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <enet/enet.h>

namespace Discovery {

constexpr size_t DATAGRAM_SIZE = 48;
constexpr uint8_t VERSION = 1;
constexpr size_t MAX_NAME_LENGTH = 31;
constexpr int MAX_HELICOPTERS = 4;
// Answers in any one second, all askers together: the host cannot be made
// to flood a third machine with forged requests.
constexpr int ANSWERS_PER_SECOND = 20;

using Datagram = std::array<uint8_t, DATAGRAM_SIZE>;

// What a host tells about its game.
struct GameSummary {
    uint16_t port = 0;
    uint8_t helicopters = 0;
    uint8_t freeSlots = 0;
    bool started = false;
    uint8_t arena = 0;
    std::string hostName;
};

Datagram packRequest();
// Exactly a request of this version: length, magic, kind and zeros.
bool isRequest(const uint8_t* bytes, size_t length);
Datagram packAnswer(const GameSummary& summary);
// The game an answer tells of; none for anything that is not a sound answer.
std::optional<GameSummary> unpackAnswer(const uint8_t* bytes, size_t length);

// A machine's name as an answer carries it: bytes outside printable ASCII
// become '?', and it ends after 31 characters.
std::string printableName(const std::string& raw);

// Answers to any one address in any one second: a machine asks once a
// second on each network it is on (and at the broadcast address of all), so
// a few; a flood from one address leaves the rest to the others.
constexpr int ANSWERS_PER_ASKER = 8;

// At most N answers in any 1000 milliseconds.
template <size_t N> class WindowBudget {
  public:
    // Whether an answer may go out at this millisecond.
    bool allows(uint32_t nowMs) const {
        // Unsigned differences stay right across the wrap of ENet's clock.
        return taken < N || nowMs - sentAt[next] >= WINDOW_MS;
    }
    // True, and counted, when an answer may go out at this millisecond.
    bool take(uint32_t nowMs) {
        if (!allows(nowMs))
            return false;
        sentAt[next] = nowMs;
        next = (next + 1) % N;
        taken = taken < N ? taken + 1 : N;
        return true;
    }

  private:
    static constexpr uint32_t WINDOW_MS = 1000;
    std::array<uint32_t, N> sentAt = {};
    size_t next = 0; // the oldest of the last answers, overwritten next
    size_t taken = 0;
};
using AnswerBudget = WindowBudget<ANSWERS_PER_SECOND>;

// The answers of all askers together and of each address, for the addresses
// that asked last (the one silent longest gives way to a newcomer).
class AskerBudgets {
  public:
    // True, and counted, when an answer may go out to the address (IPv4, in
    // network order) at this millisecond.
    bool take(uint32_t address, uint32_t nowMs);

  private:
    struct Asker {
        bool used = false;
        uint32_t address = 0;
        uint32_t lastAskedMs = 0;
        WindowBudget<ANSWERS_PER_ASKER> budget;
    };
    Asker& askerOf(uint32_t address, uint32_t nowMs);
    static constexpr size_t ASKERS = 64;
    std::array<Asker, ASKERS> askers = {};
    AnswerBudget overall;
};

// The hosting machine answers requests that reach the host's socket; every
// other datagram goes on to ENet as it came.
void answerOn(ENetHost* host);
// What the answers say about the game from now on; the port and the host's
// name are the host's own.
void describeGame(uint8_t helicopters, uint8_t freeSlots, bool started, uint8_t arena);
// Answers held back by the budget since hosting began.
uint64_t heldBackAnswers();

} // namespace Discovery
