/*
 * Loads effects and music from below the data root and plays them through SDL_mixer, with null
 * standing for a sound that did not load. The reload functions overwrite the freed pointer with
 * the new result, so a failed load leaves null, not a dangling pointer.
 */
#include "engine/sound.h"

#include <string>

#include "engine/resource_path.h"

Mix_Chunk* loadSound(const char* path) {
    const std::string resolved = resourcePath(path);
    SDL_RWops* stream = SDL_RWFromFile(resolved.c_str(), "rb");
    if (stream == NULL)
        return NULL;
    // The 1 hands the stream over to SDL_mixer, which closes it even when loading fails.
    return Mix_LoadWAV_RW(stream, 1);
}

void playSound(Mix_Chunk* sound) {
    if (sound != NULL)
        Mix_PlayChannelTimed(-1, sound, 0, -1);
}

Mix_Music* loadMusic(const char* path) {
    const std::string resolved = resourcePath(path);
    return Mix_LoadMUS(resolved.c_str());
}

void playMusicLooped(Mix_Music* music) {
    if (music != NULL)
        Mix_PlayMusic(music, -1);
}

void reloadSound(Mix_Chunk*& sound, const char* path) {
    if (sound != NULL)
        Mix_FreeChunk(sound);
    sound = loadSound(path);
}

void reloadMusic(Mix_Music*& music, const char* path) {
    if (music != NULL)
        Mix_FreeMusic(music);
    music = loadMusic(path);
}
