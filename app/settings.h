#pragma once
// The built-in display settings and the process-wide services of the frame:
// the one font and the running flag.
#include <SDL_ttf.h>

int getScreenWidth();
int getScreenHeight();
int getBitsPerPixel();
bool isFullscreen();
int getFrameCap();

// A window instead of full screen, chosen on the command line before start-up.
void setFullscreen(bool fullscreen);

TTF_Font* getFont();
void setFont(TTF_Font* font);

bool isRunning();
void requestQuit();
