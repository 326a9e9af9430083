#include "engine/sound.h"

#include <string>

#include "engine/resource_path.h"

Mix_Chunk* loadSound(const char* path) {
    const std::string resolved = resourcePath(path);
    SDL_RWops* stream = SDL_RWFromFile(resolved.c_str(), "rb");
    if (stream == NULL)
        return NULL;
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
