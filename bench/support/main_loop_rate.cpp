#include "support/main_loop_rate.h"

#include <GL/gl.h>
#include <SDL.h>

#include "app/clock.h"
#include "app/frame.h"
#include "app/settings.h"
#include "engine/input_manager.h"

void drawGameFrame(EngineScreen& screen) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    screen.draw();
    SDL_GL_SwapBuffers();
}

double mainLoopDrawsPerSecond(LocalGame& game, int bulls, uint32_t windowMs) {
    const uint32_t frameTime = static_cast<uint32_t>(1000 / getFrameCap());
    const uint32_t start = wallClockMs();
    uint32_t previousTick = start, lastDrawTick = 0, firstDrawTick = 0;
    int draws = 0;
    while (wallClockMs() - start < windowMs) {
        InputManager::update();
        SDL_Event event;
        while (SDL_PollEvent(&event))
            InputManager::handleEvent(event);
        const uint32_t now = wallClockMs();
        game.screen().update((now - previousTick) / 1000.0);
        previousTick = now;
        if (game.needsRestore(bulls))
            game.restore(bulls);
        if (!isDrawDue(wallClockMs(), lastDrawTick, frameTime, getFrameCap()))
            continue;
        lastDrawTick = wallClockMs();
        if (draws++ == 0)
            firstDrawTick = lastDrawTick;
        drawGameFrame(game.screen());
    }
    return draws < 2 ? 0.0 : (draws - 1) * 1000.0 / (lastDrawTick - firstDrawTick);
}
