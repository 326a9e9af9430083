/*
 * Writes formatted trace lines to standard output when the environment switches them on, and reads
 * the steady clock.
 */
#include "engine/trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

bool isTraceOn() {
    // Looked up once, at the first call; an empty value also counts as set.
    static const bool on = std::getenv("CORRIVANE_TRACE") != nullptr;
    return on;
}

void trace(const char* format, ...) {
    if (!isTraceOn())
        return;
    std::fputs("TRACE: ", stdout);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fputc('\n', stdout);
    // Flushed line by line, so a reader on a pipe sees each line at once.
    std::fflush(stdout);
}

long long steadyClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
