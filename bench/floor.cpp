// The floor: the least any program of ours could do on this platform before
// its first picture. It starts SDL with audio, the image and font libraries,
// opens the game's 1024 x 768 full-screen OpenGL window, clears one frame and
// shows it, then waits for the window to be closed (SIGTERM). Whatever the
// game takes beyond this in time and memory is the game's own; the rest is
// SDL, X and the software renderer.
//
// It writes "floor: first frame drawn" once the frame is swapped, the line
// the start-up benchmark waits for, as it waits for the game's trace line.
#include <GL/gl.h>
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <cstdio>

namespace {

constexpr int WIDTH = 1024;
constexpr int HEIGHT = 768;
constexpr int DEPTH = 32;
constexpr int IDLE_POLL_MS = 10;

void waitForClose() {
    for (;;) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT)
                return;
        SDL_Delay(IDLE_POLL_MS);
    }
}

} // namespace

int main() {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (SDL_Init(SDL_INIT_EVERYTHING) < 0)
        return 1;
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (SDL_SetVideoMode(WIDTH, HEIGHT, DEPTH, SDL_OPENGL | SDL_FULLSCREEN) == nullptr) {
        std::fprintf(stderr, "floor: %s\n", SDL_GetError());
        return 1;
    }
    IMG_Init(IMG_INIT_PNG);
    TTF_Init();
    Mix_Init(MIX_INIT_OGG);
    Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 1024);
    glClearColor(0, 0, 0, 0);
    glViewport(0, 0, WIDTH, HEIGHT);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapBuffers();
    std::puts("floor: first frame drawn");
    waitForClose();
    Mix_CloseAudio();
    Mix_Quit();
    TTF_Quit();
    SDL_Quit();
    return 0;
}
