#pragma once
// A session screen without pictures and the bare machines a network test
// talks to it through, run side by side pass by pass until what the test
// waits for holds. Over the loopback a record sent in one pass is there to
// be taken in the next, so passes are counted, never the clock.
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "game/engine_screen.h"
#include "support/raw_peer.h"

class SessionPumpTest : public ::testing::Test {
  protected:
    // A test that waits this long has failed.
    static constexpr int GIVE_UP_SECONDS = 10;

    // Runs the session, `step` seconds per update, and every machine of the
    // test until `done` holds; false when it has not after GIVE_UP_SECONDS.
    bool pumpUntil(const std::function<bool()>& done, double step = 0.0);
    // Runs them for this many passes: what is under way arrives, and what a
    // test says does not come has had every chance to.
    void pumpPasses(int passes, double step = 0.0);

    // A bare machine the host has welcomed to a slot reports its helicopter
    // there, as a real machine does from its welcome on; true once the host
    // has taken it and told the others that the machine joined.
    bool reportOwnHelicopter(RawPeer& machine);

    // The session's link hosts on a port of the test's own; false when it
    // could not. The kernel's free port may be taken again before the host
    // binds it, so a few are tried.
    bool hostOnAFreePort();

    // The bare machines serviced on every pass, in the order they are serviced.
    virtual std::vector<RawPeer*> pumpedMachines() = 0;

    EngineScreen screen{EngineScreen::NO_RESOURCES};
};
