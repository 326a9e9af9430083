#pragma once
// An opt-in trace for tests and debugging: with CORRIVANE_TRACE set, lines
// prefixed "TRACE: " join the game's own lines on standard output.
#include <cstdarg>

bool isTraceOn();
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Milliseconds of the machine's steady clock, which every copy of the game on
// the machine shares: trace lines quote it so that tests can lay copies side
// by side.
long long steadyClockMs();
