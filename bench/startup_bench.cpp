// The real program on a private X server, full screen at 1024 x 768:
// - startUp: from exec to its first drawn frame (the trace's "first frame
//   drawn" line), and on to the menu, with the three intro pictures moved on
//   by Space as soon as each shows (the time spent running xdotool for the
//   keys, two runs each, is included, and given on its own);
//   "goal_share" is the time to the menu over the 0.3 s goal. With the
//   renderer's shader cache on disk warm (every start after the first) and
//   with it switched off (as on the very first start on a machine);
// - runningGame: a local game (four helicopters; the first bull comes after
//   five seconds, so none is out yet) for four seconds: the median of the
//   game's own "draws per second" lines, that over the cap's 62.5, and the
//   peak resident memory of the game process (VmHWM) over the 100 MB goal,
//   and how much of what is resident at the end is the software renderer's
//   own libraries (Mesa's driver and LLVM, mapped from their files).
// Run under `taskset -c 0,1` for the two-core figures: the game inherits it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/game_process.h"

namespace {

constexpr double WAIT_SECONDS = 30.0;
constexpr int KEY_ATTEMPTS = 3;
constexpr double KEY_WAIT_SECONDS = 2.0;
constexpr double START_GOAL_SECONDS = 0.3;
constexpr double PLAY_SECONDS = 4.0;
constexpr double CAP_DRAWS_PER_SECOND = 62.5;
constexpr double MEMORY_GOAL_KB = 100.0 * 1024;
const char* const DRAW_RATE_LINE = "TRACE: draws per second ";

const Environment TRACED = {{"CORRIVANE_TRACE", "1"}, {"CORRIVANE_FRAME_STATS", "1"}};
const Environment TRACED_WITHOUT_SHADER_CACHE = {{"CORRIVANE_TRACE", "1"},
                                                 {"CORRIVANE_FRAME_STATS", "1"},
                                                 {"MESA_SHADER_CACHE_DISABLE", "true"}};

bool startsWith(const std::string& line, const std::string& prefix) {
    return line.compare(0, prefix.size(), prefix) == 0;
}

// Seconds from start until the game writes a line beginning with prefix.
double secondsUntil(GameProcess& game, const std::string& prefix, double start) {
    const auto at = game.waitForMatch([&](const std::string& l) { return startsWith(l, prefix); },
                                      WAIT_SECONDS);
    if (!at)
        throw std::runtime_error("no \"" + prefix + "\" from the game:\n" + game.transcript());
    return monotonicSeconds() - start;
}

// Space, again if the line does not come: on a busy machine a key now and
// then never reaches the window. The time spent in xdotool is added to keys.
double pressSpaceUntil(GameProcess& game, const std::string& prefix, double start, double& keys,
                       int& retries) {
    for (int attempt = 0; attempt < KEY_ATTEMPTS; ++attempt) {
        const double keyStart = monotonicSeconds();
        game.pressKey("space");
        keys += monotonicSeconds() - keyStart;
        if (game.waitForMatch([&](const std::string& l) { return startsWith(l, prefix); },
                              KEY_WAIT_SECONDS))
            return monotonicSeconds() - start;
        ++retries;
    }
    throw std::runtime_error("no \"" + prefix + "\" from the game:\n" + game.transcript());
}

long peakResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (startsWith(line, "VmHWM:"))
            return std::atol(line.c_str() + 6);
    return -1;
}

bool isRendererLibrary(const std::string& mapping) {
    return mapping.find("libLLVM") != std::string::npos ||
           mapping.find("_dri.so") != std::string::npos ||
           mapping.find("libgallium") != std::string::npos;
}

// Resident kilobytes of the mappings of the renderer's libraries.
long rendererLibraryKb(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/smaps");
    std::string line;
    bool inRenderer = false;
    long kb = 0;
    while (std::getline(maps, line)) {
        if (startsWith(line, "Rss:") && inRenderer)
            kb += std::atol(line.c_str() + 4);
        else if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
                 line.find('-') != std::string::npos && line.find(':') > line.find(' '))
            inRenderer = isRendererLibrary(line);
    }
    return kb;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void stop(GameProcess& game) {
    game.terminate();
    game.waitForExit(WAIT_SECONDS);
}

void startUp(benchmark::State& state) {
    XServer& display = usePrivateDisplay();
    const bool shaderCache = state.range(0) != 0;
    double firstFrame = 0, menu = 0, keys = 0;
    int retries = 0;
    for (auto _ : state) {
        const double start = monotonicSeconds();
        GameProcess game(display, {}, shaderCache ? TRACED : TRACED_WITHOUT_SHADER_CACHE);
        firstFrame = secondsUntil(game, "TRACE: first frame drawn", start);
        game.waitForWindow(WAIT_SECONDS);
        keys = 0;
        for (const char* stage : {"TRACE: intro shows the credits",
                                  "TRACE: intro shows the controls", "TRACE: menu opens"})
            menu = pressSpaceUntil(game, stage, start, keys, retries);
        state.SetIterationTime(firstFrame);
        stop(game);
    }
    state.counters["first_frame_s"] = firstFrame;
    state.counters["menu_s"] = menu;
    state.counters["in_xdotool_s"] = keys;
    state.counters["keys_again"] = retries;
    state.counters["goal_share"] = menu / START_GOAL_SECONDS;
}

void runningGame(benchmark::State& state) {
    XServer& display = usePrivateDisplay();
    double drawsPerSecond = 0;
    long peakKb = 0, rendererKb = 0;
    for (auto _ : state) {
        GameProcess game(display, {"--local"}, TRACED);
        secondsUntil(game, "TRACE: first frame drawn", monotonicSeconds());
        const double end = monotonicSeconds() + PLAY_SECONDS;
        std::vector<double> rates;
        for (size_t from = 0; monotonicSeconds() < end;) {
            const auto at = game.waitForMatch(
                [](const std::string& l) { return startsWith(l, DRAW_RATE_LINE); },
                end - monotonicSeconds(), from);
            if (!at)
                break;
            rates.push_back(
                std::atof(game.getLines()[*at].c_str() + std::string(DRAW_RATE_LINE).size()));
            from = *at + 1;
        }
        peakKb = peakResidentKb(game.getPid());
        rendererKb = rendererLibraryKb(game.getPid());
        drawsPerSecond = median(rates);
        stop(game);
    }
    state.counters["draws_per_second"] = drawsPerSecond;
    state.counters["cap_share"] = drawsPerSecond / CAP_DRAWS_PER_SECOND;
    state.counters["peak_rss_mb"] = peakKb / 1024.0;
    state.counters["memory_goal_share"] = peakKb / MEMORY_GOAL_KB;
    state.counters["renderer_libs_mb"] = rendererKb / 1024.0;
}

} // namespace

BENCHMARK(startUp)
    ->ArgName("shader_cache")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(runningGame)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
