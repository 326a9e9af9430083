#include "app/video_window.h"

#include "app/settings.h"
#include "engine/trace.h"

namespace {

int desktopWidth = 0, desktopHeight = 0;
// The window's size when it is one; full screen leaves it as it was.
int windowWidth = 0, windowHeight = 0;
bool resized = false;
PictureFit fit;

// The desktop's own mode, as SDL finds it before any mode is set.
void rememberDesktop() {
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    const bool known = info != nullptr && info->current_w > 0 && info->current_h > 0;
    desktopWidth = known ? info->current_w : getScreenWidth();
    desktopHeight = known ? info->current_h : getScreenHeight();
}

SDL_Surface* setMode(bool fullscreen) {
    const bool atDesktopSize = fullscreen && isScaledDisplay();
    const int width = atDesktopSize ? desktopWidth : fullscreen ? getScreenWidth() : windowWidth;
    const int height = atDesktopSize ? desktopHeight
                       : fullscreen  ? getScreenHeight()
                                     : windowHeight;
    const Uint32 flags = SDL_OPENGL | (fullscreen ? SDL_FULLSCREEN : SDL_RESIZABLE);
    return SDL_SetVideoMode(width, height, getBitsPerPixel(), flags);
}

} // namespace

namespace VideoWindow {

SDL_Surface* open() {
    rememberDesktop();
    windowWidth = getScreenWidth();
    windowHeight = getScreenHeight();
    resized = false;
    return setMode(isFullscreen());
}

void fitPicture() {
    const SDL_Surface* surface = SDL_GetVideoSurface();
    if (surface == nullptr)
        return;
    fit = ::fitPicture(surface->w, surface->h, getScreenWidth(), getScreenHeight());
    applyPictureFit(fit, surface->h);
    trace("picture at (%d, %d), %d x %d, in %d x %d", fit.left, fit.top, fit.width, fit.height,
          surface->w, surface->h);
}

void resize(int width, int height) {
    const SDL_Surface* surface = SDL_GetVideoSurface();
    if (isFullscreen() || width <= 0 || height <= 0 || surface == nullptr)
        return;
    if (surface->w == width && surface->h == height)
        return;
    windowWidth = width;
    windowHeight = height;
    resized = true;
    if (setMode(false) != nullptr)
        fitPicture();
}

bool toggleFullscreen() {
    const bool switchedInPlace = !isScaledDisplay() && !resized;
    // The built-in way: the same window, the screen's mode switched.
    if (switchedInPlace ? SDL_WM_ToggleFullScreen(SDL_GetVideoSurface()) != 0
                        : setMode(!isFullscreen()) != nullptr) {
        setFullscreen(!isFullscreen());
        fitPicture();
        return true;
    }
    return false;
}

void useScaledDisplay(bool scaled) {
    setScaledDisplay(scaled);
    if (isFullscreen() && setMode(true) != nullptr)
        fitPicture();
}

const PictureFit& getFit() {
    return fit;
}

} // namespace VideoWindow
