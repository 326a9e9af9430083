#include "app/settings.h"

namespace {

bool fullscreen = true;
bool scaledDisplay = false;
TTF_Font* font = nullptr;
bool running = true;

} // namespace

int getScreenWidth() {
    return 1024;
}
int getScreenHeight() {
    return 768;
}
int getBitsPerPixel() {
    return 32;
}
bool isFullscreen() {
    return fullscreen;
}
int getFrameCap() {
    return 60;
}

void setFullscreen(bool value) {
    fullscreen = value;
}

bool isScaledDisplay() {
    return scaledDisplay;
}
void setScaledDisplay(bool value) {
    scaledDisplay = value;
}

TTF_Font* getFont() {
    return font;
}
void setFont(TTF_Font* value) {
    font = value;
}

bool isRunning() {
    return running;
}
void requestQuit() {
    running = false;
}
