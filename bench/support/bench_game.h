#pragma once
// A local game inside a benchmark program: the game's window on a private X
// server, the session screen, an arena from the Resource folder, four
// helicopters kept flying and a herd kept at the size being measured, so the
// figures describe a steady scene rather than whatever a round turned into.
#include <cstdint>
#include <string>
#include <vector>

#include "game/engine_screen.h"

// The game's window and font on the program's own X server, and the built
// Resource folder as the data root. Once per program.
void openBenchWindow();

class LocalGame {
  public:
    // A local game of four helicopters on arena 1..3, bulls seeded by seed.
    // Without pictures only the rules run (the window is still needed to read
    // the arena's layout picture). The program's one session screen is made
    // by the first game and kept for the next, so every game of a program
    // must ask for the same mode.
    LocalGame(int32_t arena, EngineScreen::LoadMode mode, unsigned seed);
    // The same on an arena of text rows ('#' solid, 'S' spawn, '.' floor).
    LocalGame(const std::vector<std::string>& rows, EngineScreen::LoadMode mode, unsigned seed);
    ~LocalGame();
    LocalGame(const LocalGame&) = delete;
    LocalGame& operator=(const LocalGame&) = delete;

    EngineScreen& screen() { return session; }

    // New bulls at random entries until that many are in the herd.
    void fillHerd(int bulls);
    // Dead helicopters fly again where they fell, so no round is ever decided.
    void reviveHelicopters();
    // True when the scene has drifted from what is measured (a collision took
    // bulls, a helicopter fell): the caller then calls restore.
    bool needsRestore(int bulls) const;
    void restore(int bulls);
    // Game time with realistic passes, topping up as it goes, so the herd has
    // spread over the arena from its entries before anything is measured.
    void settle(double seconds, int bulls);

  private:
    void startLocalGame();

    EngineScreen& session;
};

// The scene of a benchmark: a local game on the arena with that many bulls,
// settled for the given game time. Google Benchmark runs a benchmark's body
// several times while it finds its number of iterations; asked again for the
// same arena and herd, this hands back the running game instead of settling
// a new one.
LocalGame& steadyScene(int32_t arena, int bulls, EngineScreen::LoadMode mode, unsigned seed,
                       double settleSeconds);

// Kilobytes of this process's resident memory now and at its peak
// (/proc/self/status VmRSS and VmHWM).
long residentKb();
long peakResidentKb();
