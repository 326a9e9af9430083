#pragma once
// Sound effects and music through SDL_mixer. Without an audio device every
// load gives null and every play of null does nothing: the game goes on silent.
#include <SDL_mixer.h>

Mix_Chunk* loadSound(const char* path);
// Plays once on the first free channel.
void playSound(Mix_Chunk* sound);
Mix_Music* loadMusic(const char* path);
// Loops for ever.
void playMusicLooped(Mix_Music* music);

// Load into the pointer, freeing what it held before (a second load of the
// same screen frees the first).
void reloadSound(Mix_Chunk*& sound, const char* path);
void reloadMusic(Mix_Music*& music, const char* path);
