#pragma once
// The six controls of a helicopter as they stand in one update: held or not.
// A person's keys and a computer pilot's decisions both arrive as this record,
// so the helicopter obeys both the same way.
#include <cstdint>

struct HeldKeys {
    bool up = false;
    bool down = false;
    bool left = false;
    bool right = false;
    bool taunt = false;
    bool dodge = false;

    int vertical() const { return (down ? 1 : 0) - (up ? 1 : 0); }
    int horizontal() const { return (right ? 1 : 0) - (left ? 1 : 0); }
};

// What the computer's pilots on this machine hold in one update, slot by
// slot; a slot no pilot flies is not flown and holds nothing.
struct PilotKeys {
    static constexpr int SLOTS = 4; // one per helicopter
    bool flown[SLOTS] = {};
    HeldKeys held[SLOTS];

    bool flies(int32_t slot) const { return slot >= 0 && slot < SLOTS && flown[slot]; }
};
