#pragma once
// Walking the real program through its screens by its trace: the intro
// pictures, the menu and the start of a game, with the waits that a slow
// (sanitized) build needs.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "support/free_port.h"
#include "support/game_process.h"

namespace GameFlow {

// The sanitized game loads its pictures slowly and runs slower everywhere.
constexpr double START_SECONDS = 90.0;
constexpr double LINE_SECONDS = 30.0;
constexpr double EXIT_SECONDS = 30.0;
// Long enough to read what a game has written so far, as a held (stopped)
// game before it was held: for a check that a line has not come.
constexpr double READ_BACK_SECONDS = 0.1;

// The trace on and the random draws fixed, plus anything the test adds.
Environment tracedEnvironment(unsigned seed, const Environment& extra = {});

// The index of the line "TRACE: <text>" at or after `from`, or none after the
// time-out.
std::optional<size_t> waitForTrace(GameProcess& game, const std::string& text, size_t from = 0,
                                   double timeoutSeconds = LINE_SECONDS);
// The first trace line at or after `from` that begins with the text.
std::optional<size_t> waitForTracePrefix(GameProcess& game, const std::string& prefix,
                                         size_t from = 0, double timeoutSeconds = LINE_SECONDS);
// The game's clock in milliseconds that dates the first trace line at or
// after `from` that begins with the prefix and ends "at N ms", such as
// "credits due at N ms"; none after the time-out. Durations of the
// game's own time, whatever the load (compare lines of one clock only).
std::optional<long> waitForClockOf(GameProcess& game, const std::string& prefix, size_t from = 0,
                                   double timeoutSeconds = LINE_SECONDS);
// Where the next line will stand: lines seen so far.
size_t lineMark(GameProcess& game);

// Screenshots until the check holds, the game ends or the time runs out; the
// last one is kept for the failure message.
bool waitForScreen(GameProcess& game, const std::function<bool(const Picture&)>& holds,
                   Picture& last, double seconds);

// Presses a key and waits for the trace line it should cause.
::testing::AssertionResult pressAndExpect(GameProcess& game, const std::string& key,
                                          const std::string& trace);

// The same with the game held (SIGSTOP) while the key is sent, so its next
// pass takes the key however long the sending took: for a key that has to
// come before a timer of the game runs out, such as the opening picture's.
::testing::AssertionResult pressHeldAndExpect(GameProcess& game, const std::string& key,
                                              const std::string& trace);

// From the start of the program to the menu taking keys: the opening picture
// is let go by its time-out, the credits and the controls by Space.
::testing::AssertionResult reachMenu(GameProcess& game);

// From the menu, with the local game highlighted, into a local game; the
// arena's number.
std::optional<int> startLocalGame(GameProcess& game);

// The game ends by itself with exit code 0.
::testing::AssertionResult endsWithCodeZero(GameProcess& game);

} // namespace GameFlow
