#include "app/frame.h"

#include <GL/gl.h>
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <enet/enet.h>

#include "app/clock.h"
#include "app/settings.h"
#include "app/trace.h"
#include "engine/check.h"
#include "engine/input_manager.h"
#include "engine/resource_path.h"
#include "engine/screen_stack.h"
#include "game/engine_screen.h"
#include "game/resource_files.h"
#include "net/network_link.h"

namespace {

// CORRIVANE_SEED replays a run's random draws; otherwise the time seeds them.
unsigned randomSeed() {
    const char* seed = std::getenv("CORRIVANE_SEED");
    if (seed != nullptr && seed[0] != '\0')
        return static_cast<unsigned>(std::strtoul(seed, nullptr, 10));
    return static_cast<unsigned>(std::time(nullptr));
}

} // namespace

void setUpOpenGl(int width, int height) {
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0, 0, 0, 0);
    glViewport(0, 0, width, height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

namespace {

bool startUp() {
    std::srand(randomSeed());
    if (SDL_Init(0xFFFF) < 0)
        return false;
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    const Uint32 flags = SDL_OPENGL | (isFullscreen() ? SDL_FULLSCREEN : 0);
    SDL_Surface* surface =
        SDL_SetVideoMode(getScreenWidth(), getScreenHeight(), getBitsPerPixel(), flags);
    INV_CHECK_DETAIL(surface != NULL, "main", SDL_GetError());
    IMG_Init(IMG_INIT_PNG);
    TTF_Init();
    const std::string fontPath = resourcePath(ResourceFiles::FONT);
    setFont(TTF_OpenFont(fontPath.c_str(), 16));
    INV_CHECK_DETAIL(getFont() != NULL, "main", std::string("cannot load ") + ResourceFiles::FONT);
    Mix_Init(MIX_INIT_OGG);
    Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 1024);
    setUpOpenGl(getScreenWidth(), getScreenHeight());
    SDL_WM_SetCaption("Corrivane", "");
    enet_initialize();
    ScreenStack::push(new EngineScreen());
    return true;
}

void dispatchEvent(SDL_Event& event) {
    if (event.type == SDL_QUIT) {
        requestQuit();
        return;
    }
    ScreenStack::handleEvent(&event);
    InputManager::handleEvent(event);
}

void runMainLoop() {
    const uint32_t frameTime = static_cast<uint32_t>(1000 / getFrameCap());
    uint32_t previousTick = wallClockMs();
    uint32_t lastDrawTick = 0;
    bool firstDrawTraced = false;
    while (isRunning()) {
        InputManager::update();
        SDL_Event event;
        while (SDL_PollEvent(&event))
            dispatchEvent(event);
        const uint32_t now = wallClockMs();
        const double elapsed = (now - previousTick) / 1000.0;
        previousTick = now;
        ScreenStack::update(elapsed);
        if (!isDrawDue(wallClockMs(), lastDrawTick, frameTime, getFrameCap()))
            continue;
        lastDrawTick = wallClockMs();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ScreenStack::draw();
        SDL_GL_SwapBuffers();
        if (!firstDrawTraced) {
            trace("first frame drawn at %u ms", lastDrawTick);
            firstDrawTraced = true;
        }
    }
}

void shutDown() {
    NetworkLink::shutdown();
    ScreenStack::shutdown();
    Mix_CloseAudio();
    Mix_Quit();
    TTF_Quit();
    SDL_Quit();
    enet_deinitialize();
}

} // namespace

bool isDrawDue(uint32_t now, uint32_t lastDraw, uint32_t frameTime, int frameCap) {
    return frameCap == -1 || now - lastDraw >= frameTime;
}

int runGame(int argc, char** argv) {
    (void)argc;
    setvbuf(stdout, nullptr, _IOLBF, 0);
    setDataRoot(findDataRoot(argc > 0 ? argv[0] : nullptr));
    if (!startUp())
        return 1;
    runMainLoop();
    shutDown();
    return 0;
}
