/*
 * Alternates one session update with one service pass over each bare machine, all in the calling
 * thread, and tests the condition after every round.
 */
#include "support/session_pump.h"

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

bool SessionPumpTest::pumpUntil(const std::function<bool()>& done, double step) {
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < deadline) {
        screen.update(step);
        for (RawPeer* machine : pumpedMachines())
            machine->service();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void SessionPumpTest::pumpFor(int milliseconds, double step) {
    const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
    // The clock serves as the condition, so pumpUntil's 3 s limit holds here too.
    pumpUntil([&] { return Clock::now() >= until; }, step);
}
