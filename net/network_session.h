#pragma once
// What the polls and the routing ask of the running game, and all they may
// change in it: the arena's size and number, this machine's slot, whether the
// rounds run, and the roster's and herd's operations that records call for.
// The game's session implements it; net/ knows the game only through it.
#include <cstdint>

#include <enet/enet.h>

#include "net/messages.h"

class NetworkSession {
  public:
    virtual ~NetworkSession() = default;

    // False while there is no arena; its size in tiles otherwise.
    virtual bool getArenaSize(int32_t& width, int32_t& height) const = 0;
    // Nothing solid stands on the tile: every tile off the grid, and every
    // one while there is no arena, is free.
    virtual bool isTileFree(int32_t x, int32_t y) const = 0;
    virtual int32_t getMapNumber() const = 0;
    // The slot this machine flies, -1 for none.
    virtual int32_t getLocalPlayerId() const = 0;
    virtual bool isStarted() const = 0;

    // The roster. A slot without a helicopter gives no records (false).
    // The slot for a machine that joins: a free one or, when none is free, one
    // the host's computer pilots fly, given up for it (that helicopter leaves,
    // as if its machine had gone); -1 when machines fly all four.
    virtual int32_t slotForNewcomer() = 0;
    virtual bool hasPlayer(int32_t slot) const = 0;
    virtual bool makePlayerRecords(int32_t slot, PlayerMessage& player,
                                   MoveMessage& move) const = 0;
    // A helicopter for a joined machine at this address on the arena's next
    // spawn; the welcome tells the machine its slot and tile. It is news on
    // the host only once announced.
    virtual WelcomeMessage seatNewcomer(int32_t slot, const ENetAddress& address) = 0;
    // This machine's own helicopter, as its host's welcome places it.
    virtual void takeOwnPlayer(int32_t slot, int32_t tileX, int32_t tileY) = 0;
    virtual void addPlayer(int32_t slot) = 0;
    // A machine has joined in a slot whose helicopter a pilot flew: told as a
    // coming and no going; the helicopter's state comes with the host's next
    // records. Nothing before this machine has had all the records of its
    // own joining.
    virtual void replacePlayer(int32_t slot) = 0;
    virtual void removePlayer(int32_t slot) = 0;
    // On the host: the newcomer in this slot has flown it, so it has joined
    // (a machine that connects and never gets so far is nobody's news), and
    // one that goes before then is let go without a word.
    virtual void announceNewcomer(int32_t slot) = 0;
    virtual void dropNewcomer(int32_t slot) = 0;
    // The slot's machine lost its link: its helicopter is kept for it (a
    // pilot may fly it meanwhile), and given back when it returns. A machine
    // back after its goodbye gets its score back.
    virtual void holdSlot(int32_t slot) = 0;
    virtual void returnSlot(int32_t slot) = 0;
    virtual void restoreScore(int32_t slot, int32_t score) = 0;
    // A slot its machine has freed, with no machine waiting for one: a pilot
    // takes it when the host asked for pilots and fewer fly than it asked for.
    virtual void giveFreedSlotToPilot(int32_t slot) = 0;
    // Records about a slot without a helicopter change nothing.
    virtual void applyPlayerMessage(const PlayerMessage& message) = 0;
    virtual void applyScore(const PlayerMessage& message) = 0;
    virtual void applyPlayerMove(const MoveMessage& message) = 0;

    // The herd. Records about an id without a bull change nothing.
    virtual uint32_t herdLength() const = 0;
    // A bull stands at this id and has not been destroyed.
    virtual bool isBullInPlay(uint32_t id) const = 0;
    // Where a bull in play stands and runs, as its MoveMessage tells it;
    // false for an id without one.
    virtual bool makeBullMove(uint32_t id, MoveMessage& move) const = 0;
    // Every bull's two records, to every joined machine.
    virtual void broadcastBullStates() = 0;
    virtual void createBull(uint32_t id) = 0;
    virtual void removeBull(uint32_t id) = 0;
    virtual void applyBullMove(const MoveMessage& message) = 0;
    virtual void applyBullState(const EnemyStateMessage& message) = 0;
    virtual void applyBullDeflection(const EnemyDeflectedMessage& message) = 0;

    // News of the link on a joined machine: its host has gone (having
    // answered, or never; with its goodbye, or silent), and the records of
    // joining have all come.
    virtual void hostGone(bool hadAnswered, bool saidGoodbye) = 0;
    // The host dialled has answered; its records of joining come next.
    virtual void hostAnswered() = 0;
    // A machine has stopped answering for a while, or answers again: a
    // joined machine's slot, or -1 for this machine's host.
    virtual void peerAnswering(int32_t slot, bool answering) = 0;
    virtual void caughtUpWithHost() = 0;

    // The rounds.
    virtual void startRounds() = 0;
    virtual void loadMap(int32_t number) = 0;
    // The arena shown stays; its spawns are handed out from the first again.
    virtual void resetSpawns() = 0;
    virtual void resetRound() = 0;
};
