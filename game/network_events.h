#pragma once
// What the network did to a game, in the order it did it, so that a network
// game can be recorded and played again with no network at all: each call
// the polls and the routing made into the session (a record taken, a
// machine seated or gone, a round reset) is one event of a few bytes, the
// records themselves in their wire form. Played back, the same calls in the
// same order at the same update give the same match.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "net/network_session.h"

namespace NetworkEvents {

// Longer than any event; the reader refuses a longer one.
constexpr size_t MOST_EVENT_BYTES = 64;

using Event = std::vector<uint8_t>;

// Whether the bytes are one event this version writes, every field in range.
bool isWellFormed(const uint8_t* data, size_t length);

// An event that is no session call: how many machines a host has joined to
// it, which decides whether its round may run fast.
Event joinedMachines(size_t count);

// Plays a well-formed event on the session; a host's count of joined
// machines goes to `joined`. A record about a tile off the arena is dropped,
// as the routing drops it.
void apply(const Event& event, NetworkSession& session, size_t& joined);

// Stands between the network and the session while a game is recorded:
// every call goes on to the session, and every call that changes the game
// is handed to `record` as an event first.
class RecordingSession : public NetworkSession {
  public:
    RecordingSession(NetworkSession& session, std::function<void(const Event&)> record)
        : inner(session), record(std::move(record)) {}

    bool getArenaSize(int32_t& width, int32_t& height) const override;
    bool isTileFree(int32_t x, int32_t y) const override;
    int32_t getMapNumber() const override;
    int32_t getLocalPlayerId() const override;
    bool isStarted() const override;
    int32_t slotForNewcomer() override;
    bool hasPlayer(int32_t slot) const override;
    bool makePlayerRecords(int32_t slot, PlayerMessage& player, MoveMessage& move) const override;
    WelcomeMessage seatNewcomer(int32_t slot, const ENetAddress& address) override;
    void takeOwnPlayer(int32_t slot, int32_t tileX, int32_t tileY) override;
    void addPlayer(int32_t slot) override;
    void replacePlayer(int32_t slot) override;
    void removePlayer(int32_t slot) override;
    void announceNewcomer(int32_t slot) override;
    void dropNewcomer(int32_t slot) override;
    void holdSlot(int32_t slot) override;
    void returnSlot(int32_t slot) override;
    void restoreScore(int32_t slot, int32_t score) override;
    void giveFreedSlotToPilot(int32_t slot) override;
    void applyPlayerMessage(const PlayerMessage& message) override;
    void applyScore(const PlayerMessage& message) override;
    void applyPlayerMove(const MoveMessage& message) override;
    uint32_t herdLength() const override;
    bool isBullInPlay(uint32_t id) const override;
    bool makeBullMove(uint32_t id, MoveMessage& move) const override;
    void broadcastBullStates() override;
    void createBull(uint32_t id) override;
    void removeBull(uint32_t id) override;
    void applyBullMove(const MoveMessage& message) override;
    void applyBullState(const EnemyStateMessage& message) override;
    void applyBullDeflection(const EnemyDeflectedMessage& message) override;
    void hostGone(bool hadAnswered, bool saidGoodbye) override;
    void hostAnswered() override;
    void peerAnswering(int32_t slot, bool answering) override;
    void caughtUpWithHost() override;
    void startRounds() override;
    void loadMap(int32_t number) override;
    void resetSpawns() override;
    void resetRound() override;

  private:
    NetworkSession& inner;
    std::function<void(const Event&)> record;
};

} // namespace NetworkEvents
