#include "engine/trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

bool isTraceOn() {
    static const bool on = std::getenv("CORRIVANE_TRACE") != nullptr;
    return on;
}

// The whole line goes out in one write: the router's thread traces too, and
// two lines must never run into each other.
void trace(const char* format, ...) {
    if (!isTraceOn())
        return;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string line = "TRACE: ";
    if (length > 0) {
        std::vector<char> text(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        line.append(text.data(), static_cast<size_t>(length));
    }
    va_end(again);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

long long steadyClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
