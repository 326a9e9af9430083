#include "game/sound_cues.h"

#include "engine/sound.h"
#include "game/enemy_manager.h"

namespace {

int waitingCues[SOUND_CUE_COUNT] = {};

Mix_Chunk* soundOf(int cue) {
    return cue == CUE_CHARGE ? EnemyManager::getChargeSound() : EnemyManager::getExplosionSound();
}

} // namespace

namespace SoundCues {

void post(SoundCue cue) {
    if (cue >= 0 && cue < SOUND_CUE_COUNT)
        ++waitingCues[cue];
}

int waiting(SoundCue cue) {
    return cue >= 0 && cue < SOUND_CUE_COUNT ? waitingCues[cue] : 0;
}

void playWaiting() {
    for (int cue = 0; cue < SOUND_CUE_COUNT; ++cue) {
        for (; waitingCues[cue] > 0; --waitingCues[cue])
            playSound(soundOf(cue));
    }
}

void clear() {
    for (int& count : waitingCues)
        count = 0;
}

} // namespace SoundCues
