#include "app/frame_stats.h"

#include <cstdlib>

#include "engine/trace.h"

namespace {

constexpr uint32_t REPORT_PERIOD_MS = 1000;

bool isOn() {
    static const bool on = isTraceOn() && std::getenv("CORRIVANE_FRAME_STATS") != nullptr;
    return on;
}

bool counting = false;
uint32_t periodStart = 0;
int drawsInPeriod = 0;

} // namespace

// Draws after the one that opened the period, over the time since it: the
// rate of whole draw intervals, not of a count that depends on where a
// second's boundary falls.
void countDraw(uint32_t nowMs) {
    if (!isOn())
        return;
    if (!counting) {
        counting = true;
        periodStart = nowMs;
        return;
    }
    ++drawsInPeriod;
    const uint32_t elapsed = nowMs - periodStart;
    if (elapsed < REPORT_PERIOD_MS)
        return;
    trace("draws per second %.1f", drawsInPeriod * 1000.0 / elapsed);
    periodStart = nowMs;
    drawsInPeriod = 0;
}
