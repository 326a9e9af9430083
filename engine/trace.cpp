#include "engine/trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdio.h>

bool isTraceOn() {
    // Looked up once, at the first call; an empty value also counts as set.
    static const bool on = std::getenv("CORRIVANE_TRACE") != nullptr;
    return on;
}

// The router's thread traces too: the line's three pieces are written under
// the stream's own lock, so that two lines never run into each other.
void trace(const char* format, ...) {
    if (!isTraceOn())
        return;
    flockfile(stdout);
    std::fputs("TRACE: ", stdout);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    funlockfile(stdout);
}

long long steadyClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
