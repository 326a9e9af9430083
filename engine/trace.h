#pragma once
// An opt-in trace for tests and debugging: with CORRIVANE_TRACE set, lines
// prefixed "TRACE: " join the game's own lines on standard output.
#include <cstdarg>

bool isTraceOn();
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
