// The real program on a private X server, full screen at 1024 x 768, run in
// turn with the floor (bench/floor.cpp: SDL with sound, the image and font
// libraries and one cleared frame in the same window, nothing of the game),
// so every figure stands beside what no program of ours can get under on the
// same machine at the same moment. Floor and game alternate, five pairs
// (CORRIVANE_BENCH_PAIRS), and each figure is the median of its runs:
// - startUp: from exec to the first drawn frame (the game's trace line "first
//   frame drawn", the floor's "floor: first frame drawn"), and for the game on
//   to the menu, with the three intro pictures moved on by Space as soon as
//   each shows; the time spent running xdotool for the keys is given on its
//   own and taken off in "menu_less_keys_s". Ratios are over the floor's first
//   frame. The floor drawing one window-sized picture (floor --picture) runs
//   in the same turns: the first frame of any program that opens on a
//   picture, as the game does. With the renderer's shader cache on disk warm
//   (every start after the first) and switched off for both (as on a
//   machine's very first start);
// - runningGame: a local game (four helicopters; the first bull comes after
//   five seconds, so none is out yet) for four seconds beside the floor left
//   standing as long: the game's median "draws per second" over the cap's
//   62.5, the peak resident memory (VmHWM) of each and their difference, and
//   how much of what is resident at the end is the software renderer's own
//   libraries (Mesa's driver and LLVM, mapped from their files). The floor
//   is also run drawing one window-sized picture (floor --picture), for what
//   the renderer takes for its first textured drawing, which any game pays.
// - idleMenu: the game standing in the menu for three seconds, as it runs by
//   default and with --gentle, in turn: the processor time of its main
//   thread and of the whole process (the renderer's threads too) over the
//   wall clock, in cores, and the draw rate.
// "load_1min" is the machine's load average when the runs ended.
// Run under `taskset -c 0,1` for the two-core figures: both programs inherit it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/game_process.h"

namespace {

constexpr double WAIT_SECONDS = 30.0;
constexpr int KEY_ATTEMPTS = 3;
constexpr double KEY_WAIT_SECONDS = 2.0;
constexpr int DEFAULT_PAIRS = 5;
constexpr double PLAY_SECONDS = 4.0;
constexpr double CAP_DRAWS_PER_SECOND = 62.5;
const char* const DRAW_RATE_LINE = "TRACE: draws per second ";
const char* const GAME_FIRST_FRAME = "TRACE: first frame drawn";
const char* const FLOOR_FIRST_FRAME = "floor: first frame drawn";

const Environment TRACED = {{"CORRIVANE_TRACE", "1"}, {"CORRIVANE_FRAME_STATS", "1"}};
const Environment TRACED_WITHOUT_SHADER_CACHE = {{"CORRIVANE_TRACE", "1"},
                                                 {"CORRIVANE_FRAME_STATS", "1"},
                                                 {"MESA_SHADER_CACHE_DISABLE", "true"}};
const Environment FLOOR = {};
const Environment FLOOR_WITHOUT_SHADER_CACHE = {{"MESA_SHADER_CACHE_DISABLE", "true"}};

int pairsToRun() {
    const char* pairs = std::getenv("CORRIVANE_BENCH_PAIRS");
    const int count = pairs != nullptr ? std::atoi(pairs) : DEFAULT_PAIRS;
    return count > 0 ? count : DEFAULT_PAIRS;
}

double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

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

struct GameStart {
    double firstFrame = 0;
    double menu = 0;
    double keys = 0; // of the menu's time, spent running xdotool
};

std::vector<std::string> floorArguments(bool withPicture) {
    return withPicture ? std::vector<std::string>{"--picture"} : std::vector<std::string>{};
}

double floorFirstFrame(XServer& display, const Environment& environment, bool withPicture) {
    const double start = monotonicSeconds();
    GameProcess floor(display, CORRIVANE_FLOOR_PROGRAM, floorArguments(withPicture), environment);
    const double firstFrame = secondsUntil(floor, FLOOR_FIRST_FRAME, start);
    stop(floor);
    return firstFrame;
}

GameStart gameStart(XServer& display, const Environment& environment, int& retries) {
    GameStart run;
    const double start = monotonicSeconds();
    GameProcess game(display, {}, environment);
    run.firstFrame = secondsUntil(game, GAME_FIRST_FRAME, start);
    game.waitForWindow(WAIT_SECONDS);
    for (const char* stage :
         {"TRACE: intro shows the credits", "TRACE: intro shows the controls", "TRACE: menu opens"})
        run.menu = pressSpaceUntil(game, stage, start, run.keys, retries);
    stop(game);
    return run;
}

struct Resident {
    long peakKb = 0;
    long rendererKb = 0;
};

Resident residentOf(const GameProcess& process) {
    return {peakResidentKb(process.getPid()), rendererLibraryKb(process.getPid())};
}

Resident floorStanding(XServer& display, bool withPicture) {
    GameProcess floor(display, CORRIVANE_FLOOR_PROGRAM, floorArguments(withPicture), FLOOR);
    secondsUntil(floor, FLOOR_FIRST_FRAME, monotonicSeconds());
    // The floor only ever waits to be closed: here that is a pause as long as
    // the game's, and an exit within it a failure.
    if (floor.waitForExit(PLAY_SECONDS))
        throw std::runtime_error("the floor ended by itself:\n" + floor.transcript());
    const Resident resident = residentOf(floor);
    stop(floor);
    return resident;
}

void startUp(benchmark::State& state) {
    XServer& display = usePrivateDisplay();
    const bool shaderCache = state.range(0) != 0;
    std::vector<double> floorFrames, firstFrames, menus, keys, ratios, menuRatios, lessKeys;
    std::vector<double> pictureFrames, pictureRatios;
    int retries = 0;
    for (auto _ : state) {
        for (int pair = 0; pair < pairsToRun(); ++pair) {
            const Environment& floorEnvironment = shaderCache ? FLOOR : FLOOR_WITHOUT_SHADER_CACHE;
            const double floor = floorFirstFrame(display, floorEnvironment, false);
            const double picture = floorFirstFrame(display, floorEnvironment, true);
            const GameStart game =
                gameStart(display, shaderCache ? TRACED : TRACED_WITHOUT_SHADER_CACHE, retries);
            floorFrames.push_back(floor);
            pictureFrames.push_back(picture);
            pictureRatios.push_back(picture / floor);
            firstFrames.push_back(game.firstFrame);
            menus.push_back(game.menu);
            keys.push_back(game.keys);
            lessKeys.push_back(game.menu - game.keys);
            ratios.push_back(game.firstFrame / floor);
            menuRatios.push_back((game.menu - game.keys) / floor);
        }
        state.SetIterationTime(median(firstFrames));
    }
    state.counters["floor_first_frame_s"] = median(floorFrames);
    state.counters["floor_picture_first_frame_s"] = median(pictureFrames);
    state.counters["floor_picture_over_floor"] = median(pictureRatios);
    state.counters["first_frame_s"] = median(firstFrames);
    state.counters["first_frame_over_floor"] = median(ratios);
    state.counters["menu_s"] = median(menus);
    state.counters["in_xdotool_s"] = median(keys);
    state.counters["menu_less_keys_s"] = median(lessKeys);
    state.counters["menu_less_keys_over_floor"] = median(menuRatios);
    state.counters["keys_again"] = retries;
    state.counters["pairs"] = static_cast<double>(floorFrames.size());
    state.counters["load_1min"] = loadAverage();
}

// The game's draw rate over four seconds of a local game, and what it keeps
// resident by then.
double playLocalGame(XServer& display, Resident& resident) {
    GameProcess game(display, {"--local"}, TRACED);
    secondsUntil(game, GAME_FIRST_FRAME, monotonicSeconds());
    const double end = monotonicSeconds() + PLAY_SECONDS;
    std::vector<double> rates;
    for (size_t from = 0; monotonicSeconds() < end;) {
        const auto at =
            game.waitForMatch([](const std::string& l) { return startsWith(l, DRAW_RATE_LINE); },
                              end - monotonicSeconds(), from);
        if (!at)
            break;
        rates.push_back(
            std::atof(game.getLines()[*at].c_str() + std::string(DRAW_RATE_LINE).size()));
        from = *at + 1;
    }
    resident = residentOf(game);
    stop(game);
    return median(rates);
}

// Processor seconds of one thread (or, given the process id, its main
// thread) and of the whole process so far: utime + stime of /proc's stat.
double cpuSeconds(const std::string& statPath) {
    std::ifstream stat(statPath);
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t afterName = text.rfind(')');
    if (afterName == std::string::npos)
        throw std::runtime_error("cannot read " + statPath);
    std::istringstream fields(text.substr(afterName + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::atol(field.c_str());
    return static_cast<double>(ticks) / sysconf(_SC_CLK_TCK);
}

struct IdleCores {
    double mainThread = 0;
    double process = 0;
};

IdleCores idleInMenu(XServer& display, bool gentle, int& retries) {
    GameProcess game(display,
                     gentle ? std::vector<std::string>{"--gentle"} : std::vector<std::string>{},
                     TRACED);
    const double start = monotonicSeconds();
    secondsUntil(game, GAME_FIRST_FRAME, start);
    game.waitForWindow(WAIT_SECONDS);
    double keys = 0;
    for (const char* stage :
         {"TRACE: intro shows the credits", "TRACE: intro shows the controls", "TRACE: menu opens"})
        pressSpaceUntil(game, stage, start, keys, retries);
    const std::string proc = "/proc/" + std::to_string(game.getPid());
    const std::string mainThread = proc + "/task/" + std::to_string(game.getPid()) + "/stat";
    const double from = monotonicSeconds();
    const double mainFrom = cpuSeconds(mainThread), processFrom = cpuSeconds(proc + "/stat");
    if (game.waitForExit(PLAY_SECONDS))
        throw std::runtime_error("the game ended in the menu:\n" + game.transcript());
    const double wall = monotonicSeconds() - from;
    IdleCores cores{(cpuSeconds(mainThread) - mainFrom) / wall,
                    (cpuSeconds(proc + "/stat") - processFrom) / wall};
    stop(game);
    return cores;
}

void idleMenu(benchmark::State& state) {
    XServer& display = usePrivateDisplay();
    std::vector<double> mainBusy, processBusy, mainGentle, processGentle;
    int retries = 0;
    for (auto _ : state) {
        for (int pair = 0; pair < pairsToRun(); ++pair) {
            const IdleCores busy = idleInMenu(display, false, retries);
            const IdleCores gentle = idleInMenu(display, true, retries);
            mainBusy.push_back(busy.mainThread);
            processBusy.push_back(busy.process);
            mainGentle.push_back(gentle.mainThread);
            processGentle.push_back(gentle.process);
        }
    }
    state.counters["main_thread_cores"] = median(mainBusy);
    state.counters["process_cores"] = median(processBusy);
    state.counters["gentle_main_thread_cores"] = median(mainGentle);
    state.counters["gentle_process_cores"] = median(processGentle);
    state.counters["keys_again"] = retries;
    state.counters["pairs"] = static_cast<double>(mainBusy.size());
    state.counters["load_1min"] = loadAverage();
}

void runningGame(benchmark::State& state) {
    XServer& display = usePrivateDisplay();
    std::vector<double> rates, floorMb, gameMb, overFloorMb, floorLibsMb, gameLibsMb, pictureMb,
        pictureLibsMb;
    for (auto _ : state) {
        for (int pair = 0; pair < pairsToRun(); ++pair) {
            const Resident floor = floorStanding(display, false);
            const Resident picture = floorStanding(display, true);
            pictureMb.push_back(picture.peakKb / 1024.0);
            pictureLibsMb.push_back(picture.rendererKb / 1024.0);
            Resident game;
            rates.push_back(playLocalGame(display, game));
            floorMb.push_back(floor.peakKb / 1024.0);
            gameMb.push_back(game.peakKb / 1024.0);
            overFloorMb.push_back((game.peakKb - floor.peakKb) / 1024.0);
            floorLibsMb.push_back(floor.rendererKb / 1024.0);
            gameLibsMb.push_back(game.rendererKb / 1024.0);
        }
    }
    state.counters["draws_per_second"] = median(rates);
    state.counters["cap_share"] = median(rates) / CAP_DRAWS_PER_SECOND;
    state.counters["floor_peak_rss_mb"] = median(floorMb);
    state.counters["peak_rss_mb"] = median(gameMb);
    state.counters["over_floor_mb"] = median(overFloorMb);
    state.counters["floor_renderer_libs_mb"] = median(floorLibsMb);
    state.counters["floor_picture_peak_rss_mb"] = median(pictureMb);
    state.counters["floor_picture_renderer_libs_mb"] = median(pictureLibsMb);
    state.counters["renderer_libs_mb"] = median(gameLibsMb);
    state.counters["pairs"] = static_cast<double>(gameMb.size());
    state.counters["load_1min"] = loadAverage();
}

} // namespace

BENCHMARK(startUp)
    ->ArgName("shader_cache")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(idleMenu)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(runningGame)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
