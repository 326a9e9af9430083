// tunesynth: plays a tune written in ABC notation with our own band and
// writes it as a seamless loop.
//   tunesynth <tune.abc> <loop.wav>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "abc_score.h"
#include "band.h"
#include "mixdown.h"
#include "wav_file.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tunesynth <tune.abc> <loop.wav>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "tunesynth: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    const Score score = readAbc(text.str());
    std::string problem = score.error.empty() ? checkInstruments(score) : score.error;
    if (!problem.empty()) {
        std::fprintf(stderr, "tunesynth: %s: %s\n", argv[1], problem.c_str());
        return 1;
    }
    StereoLoop loop = playScore(score, 44100);
    addRoom(loop, 0.35);
    removeOffset(loop);
    // The tune plays under every sound of the game, which the mixer adds on
    // top; the headroom also takes the lossy encoding's small overshoots.
    normalise(loop, -6.0);
    if (!writeWav(argv[2], loop)) {
        std::fprintf(stderr, "tunesynth: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("tunesynth: %d bars, %.2f seconds\n", score.voices.front().bars,
                static_cast<double>(loop.left.size()) / loop.sampleRate);
    return 0;
}
