#pragma once
// The game's window and its video mode: full screen or a window of any size,
// with the game's 1024 x 768 picture fitted into it (app/picture_fit.h).
// Full screen either switches the screen to the game's size (the built-in
// way) or, with a scaled display, keeps the desktop's own size and scales.
#include <SDL.h>

#include "app/picture_fit.h"

namespace VideoWindow {

// Opens the window as the settings say (after SDL's video is up, before the
// renderer is set up); null when SDL gives no window.
SDL_Surface* open();
// After the renderer is set up, and after every change of the window: the
// picture fitted to the window as it now is.
void fitPicture();
// The player resized the window.
void resize(int width, int height);
// Alt+Enter: full screen and back, the window keeping its size; false when
// SDL could not switch.
bool toggleFullscreen();
// The display setting changed in the game: full screen opens again its way.
void useScaledDisplay(bool scaled);
const PictureFit& getFit();

} // namespace VideoWindow
