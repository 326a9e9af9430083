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

    // The six as bits, up first, for a recording of the game.
    uint8_t toBits() const {
        return static_cast<uint8_t>((up ? 1 : 0) | (down ? 2 : 0) | (left ? 4 : 0) |
                                    (right ? 8 : 0) | (taunt ? 16 : 0) | (dodge ? 32 : 0));
    }
    static HeldKeys fromBits(uint8_t bits) {
        HeldKeys keys;
        keys.up = (bits & 1) != 0;
        keys.down = (bits & 2) != 0;
        keys.left = (bits & 4) != 0;
        keys.right = (bits & 8) != 0;
        keys.taunt = (bits & 16) != 0;
        keys.dodge = (bits & 32) != 0;
        return keys;
    }
};

// What every slot holds in one update, whoever holds it: the keyboard or a
// pad, a computer pilot, or a recording played back. The session fills it
// before the update; a slot this machine does not fly holds nothing.
struct SlotKeys {
    static constexpr int SLOTS = 4; // one per helicopter
    HeldKeys held[SLOTS];

    const HeldKeys& of(int32_t slot) const {
        static const HeldKeys NOTHING;
        return slot >= 0 && slot < SLOTS ? held[slot] : NOTHING;
    }
};

// What the computer's pilots on this machine hold in one update, slot by
// slot; a slot no pilot flies is not flown and holds nothing.
struct PilotKeys {
    static constexpr int SLOTS = 4; // one per helicopter
    bool flown[SLOTS] = {};
    HeldKeys held[SLOTS];

    bool flies(int32_t slot) const { return slot >= 0 && slot < SLOTS && flown[slot]; }
};
