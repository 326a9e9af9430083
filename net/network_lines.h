#pragma once
// The lines the network makes the program print ("ENET: ", "ROUTING: "), a
// few dozen a second at most in all: machines that come, flood and go again
// from new ports must not fill the player's terminal. Lines past the bound
// are counted, and one line a second says how many were left out.
#include <cstdarg>

namespace NetworkLines {

constexpr int LINES_PER_SECOND = 40;

// Prints the line now (flushed: harnesses read the lines as they come), or
// counts it when this second's lines are spent.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Once a second is over, the line that says how many were left out in it.
void endSecondIfDue();
// Back to the program's start: nothing printed or left out yet.
void reset();

} // namespace NetworkLines
