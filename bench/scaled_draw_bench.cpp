// What a scaled display costs: the main loop's draws per second with four
// helicopters and 100 bulls, full screen at 1920 x 1080 with the game's
// picture scaled to 1440 x 1080, beside the same scene in a 1024 x 768 window
// on the same screen, the two taken in turn in one run (the renderer and the
// scene are the same; only the size of what is drawn differs). Run it under
// `taskset -c 0,1` for the two-core figures.
//   scaled_draw_bench [turns, default 5] [seconds a turn, default 2]
#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/frame.h"
#include "app/picture_fit.h"
#include "app/settings.h"
#include "support/bench_game.h"
#include "support/main_loop_rate.h"

namespace {

constexpr unsigned SEED = 11;
constexpr int BULLS = 100;
constexpr double SETTLE_SECONDS = 20.0;
constexpr int SCREEN_WIDTH = 1920, SCREEN_HEIGHT = 1080;
constexpr uint32_t WARM_UP_MS = 300;

// The game's window as the frame sets it up: full screen at the screen's own
// size with the picture fitted, or the game's own window.
bool useWindow(bool scaled) {
    const int width = scaled ? SCREEN_WIDTH : getScreenWidth();
    const int height = scaled ? SCREEN_HEIGHT : getScreenHeight();
    const Uint32 flags = SDL_OPENGL | (scaled ? SDL_FULLSCREEN : 0);
    if (SDL_SetVideoMode(width, height, getBitsPerPixel(), flags) == nullptr)
        return false;
    setUpOpenGl(getScreenWidth(), getScreenHeight());
    applyPictureFit(fitPicture(width, height, getScreenWidth(), getScreenHeight()), height);
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int turns = argc > 1 ? std::atoi(argv[1]) : 5;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 2.0;
    setenv("CORRIVANE_PRIVATE_SCREEN", "1920x1080x24", 1);
    openBenchWindow();
    LocalGame& game = steadyScene(1, BULLS, EngineScreen::LOAD_RESOURCES, SEED, SETTLE_SECONDS);
    std::vector<double> scaled, plain;
    for (int turn = 0; turn < turns; ++turn)
        for (bool scaling : {true, false}) {
            if (!useWindow(scaling)) {
                std::fprintf(stderr, "scaled_draw_bench: no window: %s\n", SDL_GetError());
                return 1;
            }
            // The first frames at a new size set the renderer up for it: not counted.
            mainLoopDrawsPerSecond(game, BULLS, WARM_UP_MS);
            const double rate =
                mainLoopDrawsPerSecond(game, BULLS, static_cast<uint32_t>(seconds * 1000));
            (scaling ? scaled : plain).push_back(rate);
            std::printf("turn %d, %s: %.1f draws/s\n", turn + 1,
                        scaling ? "1920 x 1080 scaled" : "1024 x 768", rate);
        }
    std::printf("median draws per second, %d bulls: 1920 x 1080 scaled %.1f, 1024 x 768 %.1f "
                "(cap 62.5)\n",
                BULLS, median(scaled), median(plain));
    return 0;
}
