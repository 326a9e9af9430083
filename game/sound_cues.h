#pragma once
// The sounds the rules ask for during an update. The rules only post them;
// the session plays them after the update, so a match steps with no mixer
// (a test, a replay checked with nothing drawn) and the same rules run.
#include <cstdint>

enum SoundCue : int32_t {
    CUE_CHARGE = 0,    // a bull starts a charge
    CUE_EXPLOSION = 1, // two bulls met
};
constexpr int SOUND_CUE_COUNT = 2;

namespace SoundCues {

void post(SoundCue cue);
// How many of a cue wait to be played.
int waiting(SoundCue cue);
// Plays every waiting cue once per post, then forgets them.
void playWaiting();
// Forgets them unplayed.
void clear();

} // namespace SoundCues
