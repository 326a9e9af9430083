#pragma once
// A session screen without pictures and the bare machines a network test
// talks to it through, run side by side until what the test waits for holds.
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "game/engine_screen.h"
#include "support/raw_peer.h"

class SessionPumpTest : public ::testing::Test {
  protected:
    // Runs the session, `step` seconds per update, and every machine of the
    // test until `done` holds; false when 3 s of wall time pass first.
    bool pumpUntil(const std::function<bool()>& done, double step = 0.0);
    // Runs them for this long.
    void pumpFor(int milliseconds, double step = 0.0);

    // The bare machines serviced on every pass, in the order they are serviced.
    virtual std::vector<RawPeer*> pumpedMachines() = 0;

    EngineScreen screen{EngineScreen::NO_RESOURCES};
};
