#include "net/network_lines.h"

#include <cstdio>

#include <enet/enet.h>

namespace {

constexpr enet_uint32 SECOND_MS = 1000;

bool counting = false;
enet_uint32 secondStart = 0;
int printed = 0;
unsigned long leftOut = 0;

void startSecondIfDue(enet_uint32 now) {
    if (counting && now - secondStart < SECOND_MS)
        return;
    if (leftOut > 0) {
        std::printf("ENET: %lu more lines from the network left out\n", leftOut);
        std::fflush(stdout);
    }
    counting = true;
    secondStart = now;
    printed = 0;
    leftOut = 0;
}

} // namespace

namespace NetworkLines {

void print(const char* format, ...) {
    startSecondIfDue(enet_time_get());
    if (printed >= LINES_PER_SECOND) {
        ++leftOut;
        return;
    }
    ++printed;
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

void endSecondIfDue() {
    if (leftOut > 0)
        startSecondIfDue(enet_time_get());
}

void reset() {
    counting = false;
    printed = 0;
    leftOut = 0;
}

} // namespace NetworkLines
