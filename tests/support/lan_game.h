#pragma once
// Copies of the real game playing one LAN game on the loopback: hosting and
// joining through the menu, the host's lines about who came and went, and
// what each copy's trace says about its helicopters and its herd.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/game_flow.h"
#include "support/game_process.h"
#include "support/screen_pictures.h"

namespace LanGame {

// ENet notices a machine that went without a word only by its time-out, of
// five seconds at least and up to thirty; slower under a sanitizer.
constexpr double DEPARTURE_SECONDS = 90.0;

// The menu's options by index.
constexpr int OPTION_HOST = 1;
constexpr int OPTION_JOIN = 2;

// The trace with the random draws fixed and a line of the draw rate each
// second, by which a test knows the game has drawn since a moment.
Environment frameStatsEnvironment(unsigned seed);

// The window of its own, so copies on one X server never wait for each
// other's keyboard grab, and the port given.
std::vector<std::string> windowedOnPort(uint16_t port, const std::vector<std::string>& more = {});

// "127.0.0.1:PORT"
std::string loopbackAddress(uint16_t port);

// From the highlighted option down to the one wanted, by Down.
::testing::AssertionResult highlight(GameProcess& game, int highlighted, int wanted);

// The arena of "TRACE: <kind> game on arena N" at or after `from`.
std::optional<int> waitForGame(GameProcess& game, const std::string& kind, size_t from);

// From the menu taking keys to the lobby of a hosted game; its arena.
std::optional<int> hostFromMenu(GameProcess& game, int highlighted);
// From the menu taking keys through the address window, typing the address,
// to the host's welcome.
::testing::AssertionResult joinFromMenu(GameProcess& game, int highlighted,
                                        const std::string& address);
// A joined machine got its slot from the host.
::testing::AssertionResult waitForWelcome(GameProcess& game, size_t from);

// A newcomer as the host saw it: the port it came from and the slot it got.
struct Arrival {
    int port = -1;
    int slot = -2;
    size_t line = 0; // the welcoming line
};
std::optional<Arrival> waitForArrival(GameProcess& host, size_t from,
                                      double timeoutSeconds = GameFlow::START_SECONDS);
// The host has taken the newcomer's first report of its helicopter and told
// the other machines of it (the trace's line); a machine whose link fails
// before then never joined for them.
std::optional<size_t> waitForAnnounced(GameProcess& host, int slot, size_t from);
// The host's line that the machine on the port has gone.
std::optional<size_t> waitForDeparture(GameProcess& host, int port, size_t from,
                                       double timeoutSeconds = DEPARTURE_SECONDS);

// Every tile "TRACE: helicopter <slot> on tile (x, y)" named, at or after `from`.
std::vector<Tile> tilesOf(GameProcess& game, int slot, size_t from = 0);
// The first of them, waiting for it.
std::optional<Tile> waitForTileOf(GameProcess& game, int slot, size_t from);
// Waits for the helicopter to be reported on that many tiles after `from`.
bool waitForSteps(GameProcess& game, int slot, int steps, size_t from);
// The tile the helicopter came to rest on: the last one reported once a
// second has passed without another.
std::optional<Tile> settledTile(GameProcess& game, int slot, size_t from);
// Waits for the helicopter to be reported on the tile.
std::optional<size_t> waitForHelicopterOn(GameProcess& game, int slot, Tile tile, size_t from,
                                          double timeoutSeconds);

// "TRACE: herd at second N: id (x, y) ...": where each bull stood at a second
// of the steady clock that every copy on the machine shares.
using Herd = std::map<uint32_t, Tile>;
std::map<long long, Herd> herdsBySecond(GameProcess& game, size_t from = 0);
// Waits for that many herd lines with a bull or more in them.
std::optional<size_t> waitForHerdsWithBulls(GameProcess& game, int count, size_t from,
                                            double timeoutSeconds);

// Seconds both copies printed, laid side by side: in step when the same bulls
// stand within `tolerance` tiles of each other on both.
struct HerdComparison {
    std::vector<bool> inStepBySecond; // in the order of the seconds
    int withBulls = 0;                // compared seconds when the host had bulls
    std::string firstDifference;

    int compared() const { return static_cast<int>(inStepBySecond.size()); }
    int inStep() const;
    // Of the last `count` seconds compared, how many were in step.
    int inStepOfLast(int count) const;
};
HerdComparison compareHerds(const std::map<long long, Herd>& host,
                            const std::map<long long, Herd>& joined, int tolerance = 1);
std::string describe(const HerdComparison& comparison);

// Standard output holds only the game's own network lines and the trace;
// none of them says a record of a game playing by the rules was refused.
::testing::AssertionResult printsOnlyItsOwnLines(GameProcess& game);

// What the game's window shows, raised above the other copies' windows
// (which all cover the screen at its top-left corner), once the game has
// drawn it anew. The game must run with CORRIVANE_FRAME_STATS set (see
// frameStatsEnvironment).
Picture windowShot(GameProcess& game, XServer& display);

// SIGTERM ends the game with exit code 0.
::testing::AssertionResult stopsCleanly(GameProcess& game);

} // namespace LanGame
