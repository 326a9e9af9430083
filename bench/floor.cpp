// The floor: the least any program of ours could do on this platform before
// its first picture. It starts SDL with audio, the image and font libraries,
// opens the game's 1024 x 768 full-screen OpenGL window, clears one frame and
// shows it, then waits for the window to be closed (SIGTERM). Whatever the
// game takes beyond this in time and memory is the game's own; the rest is
// SDL, X and the software renderer.
//
// With --picture it also draws one picture of the window's size (a texture of
// 1024 x 768 RGB texels, one textured quad with blending, as the game draws
// its intro): what the renderer itself adds for the first textured drawing.
//
// It writes "floor: first frame drawn" once the frame is swapped, the line
// the start-up benchmark waits for, as it waits for the game's trace line.
#include <GL/gl.h>
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <cstdio>
#include <cstring>
#include <vector>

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

// A grey picture covering the window, drawn the way the game draws pictures.
void drawOnePicture() {
    const std::vector<unsigned char> texels(static_cast<size_t>(WIDTH) * HEIGHT * 3, 128);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, WIDTH, HEIGHT, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 texels.data());
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, WIDTH, HEIGHT, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(0, 0, 1);
    glTexCoord2f(1, 0);
    glVertex3f(WIDTH, 0, 1);
    glTexCoord2f(1, 1);
    glVertex3f(WIDTH, HEIGHT, 1);
    glTexCoord2f(0, 1);
    glVertex3f(0, HEIGHT, 1);
    glEnd();
}

} // namespace

int main(int argc, char** argv) {
    const bool picture = argc > 1 && std::strcmp(argv[1], "--picture") == 0;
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
    if (picture)
        drawOnePicture();
    SDL_GL_SwapBuffers();
    std::puts("floor: first frame drawn");
    waitForClose();
    Mix_CloseAudio();
    Mix_Quit();
    TTF_Quit();
    SDL_Quit();
    return 0;
}
