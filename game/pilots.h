#pragma once
// Which helicopters the computer flies on this machine, and their pilots.
// In a local game any of the four; on a host the free slots it was given
// (never the host's own, never a joined machine's). A joined machine flies
// at most its own: the host's pilots reach it as ordinary helicopters.
//   F1..F4 in a local game hand helicopter 1..4 to the computer and back;
//   F2..F4 in a host's lobby do the same for slots that no machine flies.
#include <cstdint>

#include "game/held_keys.h"
#include "game/pilot.h"
#include "game/pilot_level.h"
#include "game/play_context.h"

class Map;

namespace Pilots {

constexpr int MAX_LOCAL_PILOTS = 4;
constexpr int MAX_HOSTED_PILOTS = 3;

// From the command line: how many of the highest slots the computer takes
// when a game starts, at which level, and the seed of their own draws.
void configure(int count, PilotLevel level, unsigned seed);
// The same from the options screen, the seed kept.
void configure(int count, PilotLevel level);
int getConfiguredCount();
PilotLevel getConfiguredLevel();

// When a game starts, after this machine's helicopters are in the roster:
// pilots for the highest configured slots (on a host each with a helicopter
// of its own in a free slot). Joined machines clear every pilot.
void seatForNewGame(const PlayContext& play);
// The game is left: no pilot flies any more.
void clear();

// Hands a present helicopter to a pilot of that level (tests and tools mix
// levels in one game); none to the keyboard.
void fly(int32_t slot, PilotLevel level);
void land(int32_t slot);

bool flies(int32_t slot);
// Which helicopters the pilots fly and the keys they hold in this update; the
// session hands it to the roster in its PlayContext.
const PilotKeys& heldKeys();
const Pilot* pilotOf(int32_t slot);

// Hands the helicopter to a pilot or back to the keyboard (local game), or
// adds or removes a pilot's helicopter in a free slot (host's lobby).
void toggle(const PlayContext& play, int32_t slot);
// Which of F1..F4 the keyboard pressed in this pass, slot 0 the lowest bit;
// the session asks before the update.
uint8_t handOverKeysPressed();
// The slots whose F key was pressed in this pass (a bit each), by the rules
// of the game being played.
void takeHandOverKeys(const PlayContext& play, bool inLobby, uint8_t pressedSlots);

// A joined machine's own helicopter, once its host has welcomed it, is
// flown by a pilot when the command line asked for it (--join with --bots 1
// or more: a machine left to play by itself, as in a test of the network).
// The settings file's pilots are for the player's own games and never take
// the helicopter of a machine that joins.
void flyWhenJoined(bool fly);
void flyOwnHelicopter(int32_t slot);

// A joined machine's link dropped and its slot is held for it: when pilots
// were asked for, one flies its helicopter meanwhile. It never makes way for
// a newcomer, and lands when the machine is back.
void standIn(int32_t slot);
void stopStandingIn(int32_t slot);

// A joined machine has left the host's game: a pilot's helicopter in its
// slot when fewer pilots fly than were asked for. True when one came.
bool takeFreedSlot(Map& map, int32_t slot);

// A machine joins a full hosted game: the lowest slot a pilot flies is freed
// for it (its helicopter leaves, as if its machine had gone). -1 for none.
int32_t yieldToNewcomer();

// Every pilot looks at the arena and decides its keys; before the roster's
// update, so the helicopters obey them in the same pass.
void update(const PlayContext& play, double dt);

// The mark on the badge of every helicopter the computer flies.
void drawMarks();

} // namespace Pilots
