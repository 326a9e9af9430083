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
// Full screen at the desktop's own size, the picture scaled to fit, instead
// of a switch of the screen's mode to the game's size.
bool isScaledDisplay();
void setScaledDisplay(bool scaled);

TTF_Font* getFont();
void setFont(TTF_Font* font);

bool isRunning();
void requestQuit();
