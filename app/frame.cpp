#include "app/frame.h"

#include <GL/gl.h>
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <enet/enet.h>
#include <link.h>
#include <string>
#include <vector>

#include "app/clipboard.h"
#include "app/clock.h"
#include "app/frame_stats.h"
#include "app/options.h"
#include "app/settings.h"
#include "app/settings_door_file.h"
#include "app/settings_store.h"
#include "app/sound_controls.h"
#include "app/video_window.h"
#include "app/xdg_folders.h"
#include "engine/check.h"
#include "engine/input_manager.h"
#include "engine/picture_prefetch.h"
#include "engine/printable.h"
#include "engine/release_hold_back.h"
#include "engine/resource_path.h"
#include "engine/screen_stack.h"
#include "engine/trace.h"
#include "engine/x_keyboard.h"
#include "game/engine_screen.h"
#include "game/game_modules.h"
#include "game/gamepads.h"
#include "game/intro_screens.h"
#include "game/key_sets.h"
#include "game/options_screen.h"
#include "game/pilots.h"
#include "game/player_manager.h"
#include "game/replay_file.h"
#include "game/replay_folder.h"
#include "game/resource_files.h"
#include "net/network_link.h"
#include "net/port_mapping.h"

namespace {

// CORRIVANE_SEED replays a run's random draws; otherwise the time seeds them.
unsigned randomSeed() {
    const char* seed = std::getenv("CORRIVANE_SEED");
    if (seed != nullptr && seed[0] != '\0')
        return static_cast<unsigned>(std::strtoul(seed, nullptr, 10));
    return static_cast<unsigned>(std::time(nullptr));
}

#if defined(__SANITIZE_ADDRESS__)
#define CORRIVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORRIVANE_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(CORRIVANE_ADDRESS_SANITIZER)
// The GL library unloads the renderer's driver when the display closes, before
// the leak checker runs at exit; its allocations would then be reported from an
// unknown module that no suppression can name. Keeping the driver loaded lets
// the checker name it (and the suppressions file skip it).
int pinDriver(dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name;
    if (name != nullptr && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium")))
        dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}
void pinGraphicsDriver() {
    dl_iterate_phdr(pinDriver, nullptr);
}
#else
void pinGraphicsDriver() {}
#endif

} // namespace

void setUpOpenGl(int width, int height) {
    pinGraphicsDriver();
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

// Straight into a game from the command line: the intro hands over to the menu
// (which starts the music) and the menu's choice is made at once.
void startChosenGame(EngineScreen* screen, const Options& options, ReplayReader* replay) {
    if (replay != nullptr) {
        IntroScreens::finish();
        screen->watchReplay(*replay);
        return;
    }
    if (options.start == Options::START_INTRO)
        return;
    IntroScreens::finish();
    const GameKind kind = options.start == Options::START_HOST   ? GAME_HOST
                          : options.start == Options::START_JOIN ? GAME_JOIN
                                                                 : GAME_LOCAL;
    screen->startGame(kind, options.joinAddress);
}

// Every picture the session's constructor loads, in its order. The arena
// layouts are read when a game starts, not here.
std::vector<std::string> picturesLoadedAtStart() {
    std::vector<std::string> paths;
    for (const ResourceFiles::PictureFile& picture : ResourceFiles::allPictures())
        if (picture.use != ResourceFiles::LAYOUT)
            paths.push_back(picture.path);
    return paths;
}

// A held key stays one press until it is let go, whatever the X server's
// repeat does: the server is asked to repeat with presses alone (which SDL
// drops), and where it cannot, a release waits for the server to say whether
// the key is still down.
void keepHeldKeysHeld() {
    const XKeyboard::Repeat repeat = XKeyboard::askForPressesOnly();
    ReleaseHoldBack::start(repeat == XKeyboard::Repeat::RELEASE_AND_PRESS);
    if (repeat == XKeyboard::Repeat::PRESSES_ONLY)
        trace("held keys repeat as presses alone");
    else if (repeat == XKeyboard::Repeat::RELEASE_AND_PRESS)
        trace("held keys repeat as release and press: releases wait for the keyboard");
}

// SDL 1.2 starts the first video driver it can. Without an X display that
// is a text-mode one, which takes the terminal over and gives no OpenGL:
// only X11 gives this game its window here, so it is the one asked for,
// unless the player named one (SDL_VIDEODRIVER). True when the game chose.
bool chooseVideoDriver() {
    const char* named = std::getenv("SDL_VIDEODRIVER");
    if (named != nullptr && named[0] != '\0')
        return false;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    return true;
}

// Why X11 did not start: SDL says only that no video device is available.
std::string videoFailure(bool driverChosen) {
    const std::string error = SDL_GetError();
    if (!driverChosen || error != "No available video device")
        return error;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0')
        return "no X display (DISPLAY is not set)";
    return "cannot open the X display " + printableText(display);
}

// A start that cannot give the game its window says why; SDL_Quit gives back
// whatever a driver the player named took (a terminal's screen and cursor).
void cannotOpenWindow(const std::string& reason) {
    SDL_Quit();
    std::fprintf(stderr, "corrivane: cannot open an OpenGL window: %s\n", reason.c_str());
    PicturePrefetch::finish();
}

bool startUp(const Options& options, ReplayReader* replay) {
    const unsigned seed = randomSeed();
    std::srand(seed);
    // The pilots draw from generators of their own, seeded alike for replays.
    const PlayerSettings& settings = SettingsStore::current();
    Pilots::configure(settings.bots, settings.botLevel, seed);
    Pilots::flyWhenJoined(options.start == Options::START_JOIN && options.botsGiven);
    // Decoding starts now and runs beside SDL's and the renderer's start.
    PicturePrefetch::start(picturesLoadedAtStart());
    const bool driverChosen = chooseVideoDriver();
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        cannotOpenWindow(videoFailure(driverChosen));
        return false;
    }
    if (SDL_InitSubSystem(0xFFFF & ~SDL_INIT_VIDEO) < 0) {
        // Without a word a player who starts the game and sees nothing has no clue.
        std::fprintf(stderr, "corrivane: cannot start SDL: %s\n", SDL_GetError());
        SDL_Quit();
        PicturePrefetch::finish();
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (VideoWindow::open() == NULL) {
        cannotOpenWindow(SDL_GetError());
        return false;
    }
    keepHeldKeysHeld();
    IMG_Init(IMG_INIT_PNG);
    TTF_Init();
    const std::string fontPath = resourcePath(ResourceFiles::FONT);
    setFont(TTF_OpenFont(fontPath.c_str(), 16));
    INV_CHECK_DETAIL(getFont() != NULL, "main", std::string("cannot load ") + ResourceFiles::FONT);
    Mix_Init(MIX_INIT_OGG);
    Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 1024);
    SoundControls::apply();
    setUpOpenGl(getScreenWidth(), getScreenHeight());
    VideoWindow::fitPicture();
    SDL_WM_SetCaption("Corrivane", "");
    enet_initialize();
    Gamepads::open();
    static FileSettingsDoor settingsDoor;
    OptionsScreen::setDoor(&settingsDoor);
    EngineScreen* screen = new EngineScreen();
    PicturePrefetch::finish();
    ScreenStack::push(screen);
    startChosenGame(screen, options, replay);
    return true;
}

bool isFullscreenToggle(const SDL_Event& event) {
    return event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_RETURN &&
           (event.key.keysym.mod & KMOD_ALT) != 0;
}

// Alt+Enter switches between full screen and a window; the frame keeps the
// key to itself, so the menu does not also take it as Return.
// The player chose it in the game, so the settings file keeps it.
void toggleFullscreen() {
    if (VideoWindow::toggleFullscreen()) {
        SettingsStore::current().fullscreen = isFullscreen();
        SettingsStore::keep("fullscreen");
    }
    trace("%s", isFullscreen() ? "full screen" : "in a window");
}

// The window's keyboard and pointer coming and going, which decide what the
// game believes about held keys.
void traceFocus(const SDL_Event& event) {
    if (event.type != SDL_ACTIVEEVENT)
        return;
    if ((event.active.state & SDL_APPINPUTFOCUS) != 0)
        trace("input focus %s", event.active.gain ? "gained" : "lost");
    if ((event.active.state & SDL_APPMOUSEFOCUS) != 0)
        trace("pointer %s the window", event.active.gain ? "entered" : "left");
}

// Ctrl+V or Shift+Insert while an address is typed pastes what the desktop
// holds (a link copied from a chat).
bool isPaste(const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN || !InputManager::isTextInputActive())
        return false;
    const SDLKey key = event.key.keysym.sym;
    const SDLMod mod = event.key.keysym.mod;
    return (key == SDLK_v && (mod & KMOD_CTRL) != 0) ||
           (key == SDLK_INSERT && (mod & KMOD_SHIFT) != 0);
}

void dispatchEvent(SDL_Event& event) {
    traceFocus(event);
    if (event.type == SDL_QUIT) {
        requestQuit();
        return;
    }
    if (isFullscreenToggle(event)) {
        toggleFullscreen();
        return;
    }
    if (event.type == SDL_VIDEORESIZE) {
        VideoWindow::resize(event.resize.w, event.resize.h);
        return;
    }
    if (isPaste(event)) {
        const std::string pasted = clipboardText();
        trace("pasted %zu characters", pasted.size());
        InputManager::pasteText(pasted);
        return;
    }
    ScreenStack::handleEvent(&event);
    InputManager::handleEvent(event);
    for (SDL_Event& key : Gamepads::translate(event)) {
        ScreenStack::handleEvent(&key);
        InputManager::handleEvent(key);
    }
}

void runMainLoop() {
    const uint32_t frameTime = static_cast<uint32_t>(1000 / getFrameCap());
    uint32_t previousTick = wallClockMs();
    uint32_t lastDrawTick = 0;
    bool firstDrawTraced = false;
    unsigned pass = 0;
    while (isRunning()) {
        ++pass;
        InputManager::update();
        SDL_Event event;
        while (SDL_PollEvent(&event))
            for (SDL_Event& passed : ReleaseHoldBack::filter(event))
                dispatchEvent(passed);
        for (SDL_Event& released : ReleaseHoldBack::due())
            dispatchEvent(released);
        const uint32_t now = wallClockMs();
        const double elapsed = (now - previousTick) / 1000.0;
        previousTick = now;
        SoundControls::update(elapsed);
        ScreenStack::update(elapsed);
        if (!isDrawDue(wallClockMs(), lastDrawTick, frameTime, getFrameCap())) {
            // Read every pass: the options screen may change it.
            if (SettingsStore::current().gentle &&
                isRestDue(wallClockMs(), lastDrawTick, frameTime, getFrameCap()))
                SDL_Delay(REST_MS);
            continue;
        }
        lastDrawTick = wallClockMs();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ScreenStack::draw();
        SoundControls::draw();
        SDL_GL_SwapBuffers();
        countDraw(lastDrawTick);
        if (!firstDrawTraced) {
            trace("first frame drawn at %u ms in pass %u", lastDrawTick, pass);
            firstDrawTraced = true;
        }
    }
}

void shutDown() {
    NetworkLink::sayGoodbye();
    NetworkLink::shutdown();
    // The router's mapping goes with the game (quit, or SIGTERM made a quit).
    PortMapping::finish();
    ScreenStack::shutdown();
    Gamepads::close();
    Mix_CloseAudio();
    Mix_Quit();
    TTF_Quit();
    SDL_Quit();
    enet_deinitialize();
}

// The settings in force, before anything opens: the window's kind, the port
// and the keys (the volumes once the audio is open).
void useSettings(const PlayerSettings& settings) {
    setFullscreen(settings.fullscreen);
    setScaledDisplay(settings.scaledDisplay);
    NetworkLink::setPort(settings.port);
    PortMapping::setEnabled(settings.internet);
    PlayerManager::setMarkers(settings.markers);
    for (int slot = 0; slot < CONTROL_SLOTS; ++slot)
        KeySets::set(slot, settings.keys[slot]);
}

// A recorded game played through with nothing drawn and no sound: the
// rules need neither.
int checkRecordedGame(ReplayReader& replay, const std::string& file) {
    uint32_t parted = 0;
    bool same = false;
    {
        EngineScreen screen(EngineScreen::NO_RESOURCES);
        same = screen.checkReplay(replay, parted);
        screen.unload();
    }
    GameModules::resetToStartUp();
    if (same)
        return 0;
    std::fprintf(stderr, "corrivane: %s: the game parts from its recording at second %u\n",
                 file.c_str(), parted);
    return 1;
}

int writeSettingsFile() {
    std::string error;
    if (SettingsStore::writeEverySetting(error)) {
        std::printf("%s\n", SettingsStore::filePath().c_str());
        return 0;
    }
    std::fprintf(stderr, "corrivane: %s\n", error.c_str());
    return 1;
}

} // namespace

bool isDrawDue(uint32_t now, uint32_t lastDraw, uint32_t frameTime, int frameCap) {
    return frameCap == -1 || now - lastDraw >= frameTime;
}

bool isRestDue(uint32_t now, uint32_t lastDraw, uint32_t frameTime, int frameCap) {
    return frameCap != -1 && now - lastDraw + REST_MS < frameTime;
}

int runGame(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    Options options;
    std::string out, err;
    const ParseResult parsed = parseOptions(argc, argv, options, out, err);
    if (parsed == ParseResult::EXIT_OK) {
        std::fputs(out.c_str(), stdout);
        return 0;
    }
    if (parsed == ParseResult::EXIT_USAGE) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 2;
    }
    SettingsStore::load(settingsFilePath());
    SettingsStore::current() = mergeCommandLine(SettingsStore::fromFile(), options);
    if (options.writeSettings)
        return writeSettingsFile();
    useSettings(SettingsStore::current());
    setDataRoot(findDataRoot(argc > 0 ? argv[0] : nullptr));
    trace("data from %s", getDataRoot().c_str());
    ReplayReader replay;
    if (!options.replayFile.empty()) {
        std::string problem;
        if (!replay.open(options.replayFile, problem)) {
            std::fprintf(stderr, "corrivane: %s: %s\n", options.replayFile.c_str(),
                         problem.c_str());
            return 2;
        }
        if (options.checkReplay)
            return checkRecordedGame(replay, options.replayFile);
    } else if (SettingsStore::current().replays) {
        ReplayFolder::recordIn(stateFolder() + "/replays");
    }
    if (!startUp(options, options.replayFile.empty() ? nullptr : &replay))
        return 1;
    runMainLoop();
    shutDown();
    return 0;
}
