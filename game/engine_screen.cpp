#include "game/engine_screen.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/settings.h"
#include "engine/check.h"
#include "engine/input_manager.h"
#include "engine/inv_texture.h"
#include "engine/printable.h"
#include "engine/trace.h"
#include "game/arena_renderer.h"
#include "game/enemy_manager.h"
#include "game/fast_forward.h"
#include "game/fingerprint.h"
#include "game/intro_screens.h"
#include "game/key_sets.h"
#include "game/main_menu.h"
#include "game/map.h"
#include "game/network_events.h"
#include "game/notices.h"
#include "game/options_screen.h"
#include "game/pilots.h"
#include "game/player_manager.h"
#include "game/resource_files.h"
#include "game/sound_cues.h"
#include "net/address.h"
#include "net/discovery.h"
#include "net/network_link.h"
#include "net/peer_slots.h"

namespace {

constexpr double LABEL_BLINK_PERIOD = 0.8;
constexpr double ROUND_END_DELAY = 3.0;

EngineScreen* theEngineScreen = nullptr;

// What the last draw showed, and what the trace last said was on the screen;
// what the last update made due, and what the trace last said was due.
const char* drawnPicture = nullptr;
const char* announcedPicture = nullptr;
const char* announcedDue = nullptr;

const char* pictureOf(SessionState state) {
    static const char* const INTRO_PICTURES[] = {"opening picture", "credits", "controls"};
    switch (state) {
    case STATE_INTRO:
        return INTRO_PICTURES[IntroScreens::getStage() < 2 ? IntroScreens::getStage() : 2];
    case STATE_MENU:
        return MainMenu::getMenuState() == MainMenu::Opening ? "menu fading in" : "menu";
    case STATE_GAME:
        return "arena";
    case STATE_OPTIONS:
        return "options";
    }
    return "nothing";
}

// Said by the update after a draw of a new picture: the frame has shown that
// draw by then, so a test takes its screenshot of the picture after the line.
// SDL's clock dates it, for tests that time the game's pictures.
void announceDrawnPicture() {
    if (drawnPicture == announcedPicture)
        return;
    trace("%s on the screen at %u ms", drawnPicture, SDL_GetTicks());
    announcedPicture = drawnPicture;
}

// Said by the update that makes a new picture due: the moment the game's own
// timers for it start, which a slow first draw of it does not move.
void announceDuePicture(SessionState state) {
    const char* due = pictureOf(state);
    if (due == announcedDue)
        return;
    trace("%s due at %u ms", due, SDL_GetTicks());
    announcedDue = due;
}

// A host or join that fails leaves the link local, and the game is local then.
void setUpLink(GameKind kind, const std::string& address, uint32_t returnNumber) {
    if (kind == GAME_HOST) {
        NetworkLink::createServer();
    } else if (kind == GAME_JOIN) {
        const HostAndPort dialled = splitHostAndPort(address, NetworkLink::getPort());
        NetworkLink::createClient();
        NetworkLink::connect(dialled.host.c_str(), dialled.port, returnNumber);
    }
}

// Under the trace, every tile a helicopter arrives on, so tests can follow it.
struct TracedTile {
    bool known = false;
    int32_t x = 0, y = 0;
};
TracedTile tracedTiles[MAX_PLAYERS];

void traceHelicopterTiles() {
    for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
        const Player* player = PlayerManager::getPlayer(slot);
        TracedTile& last = tracedTiles[slot];
        if (player == nullptr) {
            last.known = false;
            continue;
        }
        const int32_t x = player->getNearestX(), y = player->getNearestY();
        if (last.known && last.x == x && last.y == y)
            continue;
        trace("helicopter %d on tile (%d, %d)", slot, x, y);
        last = TracedTile{true, x, y};
    }
}

// A new game reports every helicopter's first tile again.
void forgetTracedTiles() {
    for (TracedTile& tile : tracedTiles)
        tile.known = false;
}

} // namespace

int32_t EngineScreen::lastSurvivor(int& dead) {
    int32_t survivor = -1;
    dead = 0;
    for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
        const Player* player = PlayerManager::getPlayer(slot);
        if (player == nullptr || player->isDead())
            ++dead;
        else
            survivor = slot;
    }
    return survivor;
}

namespace {

void deleteLabel(InvTexture*& label) {
    delete label;
    label = nullptr;
}

// What the host's answers to machines looking for games on the LAN say. A
// pilot's helicopter counts as free: a machine that joins takes its slot.
void describeToTheLan(int32_t mapNumber, bool started) {
    uint8_t helicopters = 0;
    for (int slot = 0; slot < MAX_PLAYERS; ++slot)
        if (PlayerManager::getPlayer(slot) != nullptr && !Pilots::flies(slot))
            ++helicopters;
    Discovery::describeGame(helicopters, static_cast<uint8_t>(MAX_PLAYERS - helicopters), started,
                            static_cast<uint8_t>(mapNumber));
    static uint64_t tracedHeldBack = 0;
    if (Discovery::heldBackAnswers() != tracedHeldBack) {
        tracedHeldBack = Discovery::heldBackAnswers();
        trace("discovery answers held back: %llu", static_cast<unsigned long long>(tracedHeldBack));
    }
}

} // namespace

EngineScreen* getEngineScreen() {
    return theEngineScreen;
}

EngineScreen::EngineScreen(LoadMode mode) {
    theEngineScreen = this;
    if (mode == NO_RESOURCES)
        return;
    Map::loadResources();
    PlayerManager::loadResources();
    EnemyManager::loadResources();
    IntroScreens::load();
    MainMenu::load();
}

EngineScreen::~EngineScreen() {
    delete map;
    deleteLabel(waitingLabel);
    deleteLabel(ipLabel);
    deleteLabel(internetLabel);
    deleteLabel(joinedLabel);
    if (theEngineScreen == this)
        theEngineScreen = nullptr;
}

GameRole EngineScreen::role() const {
    if (replay != nullptr)
        return replayRole;
    return NetworkLink::isServer() ? ROLE_HOST : NetworkLink::isClient() ? ROLE_JOINED : ROLE_LOCAL;
}

void EngineScreen::update(double seconds) {
    announceDrawnPicture();
    switch (state) {
    case STATE_INTRO:
        IntroScreens::update(seconds);
        break;
    case STATE_MENU:
        MainMenu::update(seconds);
        break;
    case STATE_GAME:
        if (watching)
            updateWatchedReplay(seconds);
        else
            updateGame(seconds);
        break;
    case STATE_OPTIONS:
        OptionsScreen::update(seconds);
        break;
    }
    SoundCues::playWaiting();
    announceDuePicture(state);
}

void EngineScreen::draw() {
    drawnPicture = pictureOf(state);
    switch (state) {
    case STATE_INTRO:
        IntroScreens::draw();
        break;
    case STATE_MENU:
        MainMenu::draw();
        // Why the game asked for did not start.
        Notices::draw();
        break;
    case STATE_GAME:
        drawGame();
        break;
    case STATE_OPTIONS:
        OptionsScreen::draw();
        break;
    }
}

void EngineScreen::unload() {
    recorder.finish();
    delete map;
    map = nullptr;
    ArenaRenderer::prepare(nullptr);
}

void EngineScreen::adoptMap(Map* arena, int32_t number) {
    delete map;
    map = arena;
    mapNumber = number;
    ArenaRenderer::prepare(map);
}

void EngineScreen::startGame(GameKind kind, const std::string& address) {
    dialledAddress = printableText(address);
    dialledHost = printableText(splitHostAndPort(address, NetworkLink::getPort()).host);
    joinAddress = address;
    setUpLink(kind, address, kind == GAME_JOIN ? ownReturnNumber() : 0);
    if (kind == GAME_HOST && !NetworkLink::isServer()) {
        cannotHost();
        return;
    }
    if (kind == GAME_JOIN && NetworkLink::getConnectOutcome() != CONNECT_DIALLING) {
        tellHowTheJoinGoes();
        backToJoinWindow(Notices::getStatus());
        return;
    }
    startGame();
}

void EngineScreen::startGame() {
    forgetTracedTiles();
    started = role() == ROLE_LOCAL;
    joinedMachines = 0;
    replayEvents.clear();
    deleteLabel(waitingLabel);
    deleteLabel(ipLabel);
    deleteLabel(internetLabel);
    deleteLabel(joinedLabel);
    Notices::clear();
    caughtUp = false;
    joinFailure.clear();
    tryingAgain = false;
    dialDue = false;
    redialled = false;
    takesOwnStateOnce = false;
    menuCountdown = 0.0;
    paused = false;
    if (role() == ROLE_HOST)
        renderLobbyLines();
    labelVisible = true;
    labelBlinkTimer = LABEL_BLINK_PERIOD;
    // The rules draw from a seed of their own from here on, so that a
    // recording of the game plays the same from its header.
    if (replay != nullptr) {
        loadMap(replay->getHeader().arena);
        gameSeed = replay->getHeader().seed;
    } else {
        loadMap(-1);
        gameSeed = static_cast<unsigned>(std::rand());
    }
    std::srand(gameSeed);
    gameClock = 0.0;
    secondsPlayed = 0;
    lastFingerprint = 0;
    state = STATE_GAME;
    map->resetSpawns();
    if (role() == ROLE_HOST) {
        localPlayerId = PlayerManager::firstFreeSlot();
        PlayerManager::add(new Player(localPlayerId));
    } else if (role() == ROLE_LOCAL) {
        for (int i = 0; i < MAX_PLAYERS; ++i)
            PlayerManager::add(new Player(PlayerManager::firstFreeSlot()));
    } else {
        // A joined machine learns its slot from the host's welcome; the slot
        // of an earlier game may be another machine's now.
        localPlayerId = -1;
        if (replay == nullptr)
            tellHowTheJoinGoes();
    }
    Pilots::seatForNewGame(playContext());
    resetRound();
    trace("%s game on arena %d", gameKindName(role()), mapNumber);
    if (replay == nullptr)
        startRecording();
}

void EngineScreen::loadMap(int32_t number) {
    if (number == -1)
        number = 1 + std::rand() % ResourceFiles::MAP_COUNT;
    const std::string path = ResourceFiles::mapPicture(number);
    adoptMap(new Map(Layout::fromFile(path)), number);
}

void EngineScreen::resetRound() {
    INV_CHECK(map != nullptr, "enginescreen");
    PlayerManager::resetPlayers(*map);
    EnemyManager::reset();
    roundEndTimer = 0.0;
    normalSpeedAsked = false;
    roundClock = RoundClock();
    PeerSlots::holdDeathReports();
    roundSeenDecided = false;
    roundBanner.clear();
    if (!paused)
        Notices::clearBanner();
    markOwnHelicopter();
}

void EngineScreen::leaveGame() {
    trace("game left for the menu");
    tryingAgain = false;
    dialDue = false;
    Pilots::clear();
    state = STATE_MENU;
    paused = false;
    resetRound();
    PlayerManager::clear();
    NetworkLink::sayGoodbye();
    NetworkLink::shutdown();
    Notices::clear();
    deleteLabel(joinedLabel);
}

void EngineScreen::blinkLabel(double seconds) {
    labelBlinkTimer -= seconds;
    if (!(labelBlinkTimer > 0)) {
        labelBlinkTimer = LABEL_BLINK_PERIOD;
        labelVisible = !labelVisible;
    }
}

void EngineScreen::startFromLobby() {
    deleteLabel(waitingLabel);
    deleteLabel(ipLabel);
    deleteLabel(internetLabel);
    started = true;
    NetworkLink::broadcast(GameStartMessage(), PACKET_RELIABLE);
    trace("host starts the game");
    markOwnHelicopter();
}

// A pass of the main loop: the session's own keys and timers, then one
// update of the rules, or several when the round runs fast. Each update is
// recorded with what it was handed.
void EngineScreen::updateGame(double seconds) {
    const uint8_t commands = pressedCommands();
    if (!startPass(seconds, commands)) {
        ReplayPass stopped;
        stopped.step = seconds;
        stopped.commands = commands;
        stopped.keys = heldKeys;
        afterUpdate(stopped);
        return;
    }
    // Fast: more updates of the same size in this pass, until the round is
    // decided or someone comes to play.
    const bool fast = isFastForwarding();
    // A pass longer than a frame is cut into steps of a frame at most (up to
    // a few), so that a slow pass neither takes longer steps nor slows the round.
    const int parts =
        fast ? std::clamp(static_cast<int>(std::ceil(seconds / FastForward::LARGEST_STEP)), 1,
                          FastForward::MOST_PARTS)
             : 1;
    const int updates = fast ? FastForward::SPEED * parts : 1;
    const double step = fast ? std::min(seconds / parts, FastForward::LARGEST_STEP) : seconds;
    for (int update = 0; update < updates; ++update) {
        ReplayPass pass;
        pass.step = step;
        pass.commands = update == 0 ? commands : static_cast<uint8_t>(COMMAND_SAME_PASS);
        const bool more = playOneUpdate(pass, true, fast);
        afterUpdate(pass);
        if (!more || (update > 0 && !isFastForwarding()))
            break;
    }
    showSpeed();
}

uint8_t EngineScreen::pressedCommands() {
    uint8_t commands = 0;
    if (InputManager::isKeyPressed(SDLK_ESCAPE))
        commands |= COMMAND_LEAVE;
    if (InputManager::isKeyPressed(SDLK_p))
        commands |= COMMAND_PAUSE;
    if (InputManager::isKeyPressed(SDLK_SPACE))
        commands |= COMMAND_START;
    return static_cast<uint8_t>(commands | Pilots::handOverKeysPressed() * COMMAND_HAND_OVER);
}

// False when the pass ends here: the game left, paused, or gone to the menu.
bool EngineScreen::startPass(double seconds, uint8_t commands) {
    if ((commands & COMMAND_LEAVE) != 0) {
        leaveGame();
        return false;
    }
    // Pausing is for a game on one machine: the others would go on without it.
    if ((commands & COMMAND_PAUSE) != 0) {
        if (role() == ROLE_LOCAL)
            togglePause();
        else
            sayNoPause();
    }
    if (paused) {
        EnemyManager::traceHerd();
        return false;
    }
    if (menuCountdown > 0) {
        menuCountdown -= seconds;
        if (!(menuCountdown > 0)) {
            if (!endsTheWatchedReplay())
                leaveGame();
            return false;
        }
    }
    countDownNotices(seconds);
    blinkLabel(seconds);
    followRouter();
    if ((commands & COMMAND_START) != 0) {
        if (role() == ROLE_HOST && !started)
            startFromLobby();
        else if (isFastForwardDue())
            askForNormalSpeed(!normalSpeedAsked);
    }
    return true;
}

// A recorded update: the first of its pass runs the pass's own part too.
void EngineScreen::playRecordedUpdate(ReplayPass& pass) {
    const bool firstOfPass = (pass.commands & COMMAND_SAME_PASS) == 0;
    if (!firstOfPass || startPass(pass.step, pass.commands))
        playOneUpdate(pass, false, isFastForwarding());
    afterUpdate(pass);
}

bool EngineScreen::playOneUpdate(ReplayPass& pass, bool live, bool fast) {
    const double seconds = pass.step;
    if (live)
        pollTheLink(seconds);
    else
        playRecordedEvents();
    if (role() == ROLE_JOINED && (leaveFailedJoin() || tryAgainIfDue(seconds)))
        return false;
    if (state != STATE_GAME)
        return false;
    // Built after the polls: a record may have brought a new arena.
    const PlayContext play = playContext();
    // The keys of the pass act once, however many updates it runs.
    if ((pass.commands & COMMAND_SAME_PASS) == 0)
        Pilots::takeHandOverKeys(play, !started,
                                 static_cast<uint8_t>((pass.commands / COMMAND_HAND_OVER) & 15));
    if (live) {
        // The pilots decide before the roster's update, so their helicopters
        // obey them in the same pass, as they obey keys.
        Pilots::update(play, seconds);
        gatherHeldKeys();
        pass.keys = heldKeys;
    } else {
        heldKeys = pass.keys;
    }
    PlayerManager::updateAll(play, seconds);
    if (isTraceOn())
        traceHelicopterTiles();
    if (!started)
        return false;
    EnemyManager::update(play, seconds);
    if (!play.isAuthority()) {
        noticeRoundOnJoinedMachine();
        return false;
    }
    roundClock.count(seconds, fast);
    decideRound(seconds);
    return !(roundEndTimer > 0);
}

// What the network did in this update is recorded as it happens, through a
// session that notes each call before it is made.
void EngineScreen::pollTheLink(double seconds) {
    if (role() == ROLE_LOCAL)
        return;
    NetworkEvents::RecordingSession recording(
        *this, [this](const NetworkEvents::Event& event) { recorder.networkEvent(event); });
    if (role() == ROLE_HOST) {
        describeToTheLan(mapNumber, started);
        NetworkLink::pollServer(recording, seconds);
        const size_t count = NetworkLink::connectedPeerCount();
        if (count != joinedMachines)
            recorder.networkEvent(NetworkEvents::joinedMachines(count));
        joinedMachines = count;
    } else {
        NetworkLink::pollClient(recording, seconds);
    }
}

// A replay's update meets what the network did in it, in the same order.
void EngineScreen::playRecordedEvents() {
    std::vector<NetworkEvents::Event> events;
    events.swap(replayEvents);
    for (const NetworkEvents::Event& event : events)
        NetworkEvents::apply(event, *this, joinedMachines);
}

bool EngineScreen::isFastForwardDue() const {
    if (state != STATE_GAME || map == nullptr)
        return false;
    const size_t joined = role() == ROLE_HOST ? joinedMachines : 0;
    return FastForward::isDue(playContext(), started, roundEndTimer > 0, joined);
}

bool EngineScreen::isFastForwarding() const {
    return !normalSpeedAsked && isFastForwardDue();
}

void EngineScreen::askForNormalSpeed(bool normal) {
    normalSpeedAsked = normal;
    trace("%s asked for", normal ? "normal speed" : "fast forward");
}

// Counted in game time, the sum of the steps, so a replay comes to each of
// its seconds at the very update the game did.
void EngineScreen::afterUpdate(const ReplayPass& pass) {
    recorder.pass(pass);
    if (state != STATE_GAME) {
        recorder.finish();
        return;
    }
    gameClock += pass.step;
    if (gameClock < secondsPlayed + 1.0)
        return;
    ++secondsPlayed;
    lastFingerprint = Fingerprint::ofMatch();
    trace("second %u of the game", secondsPlayed);
    recorder.second(secondsPlayed, lastFingerprint);
}

PlayContext EngineScreen::playContext() const {
    INV_CHECK(map != nullptr, "enginescreen");
    return PlayContext{
        *map, role(), localPlayerId, &Pilots::heldKeys(), &heldKeys, PlayerManager::slots()};
}

void EngineScreen::gatherHeldKeys() {
    const PilotKeys& pilots = Pilots::heldKeys();
    const bool local = role() == ROLE_LOCAL;
    for (int32_t slot = 0; slot < SlotKeys::SLOTS; ++slot) {
        HeldKeys& keys = heldKeys.held[slot];
        if (pilots.flies(slot))
            keys = pilots.held[slot];
        else if (local)
            keys = KeySets::heldNow(slot);
        else if (slot == localPlayerId)
            keys = KeySets::heldNow(NETWORK_CONTROL_SLOT);
        else
            keys = HeldKeys();
    }
}

void EngineScreen::decideRound(double seconds) {
    if (roundEndTimer > 0) {
        roundEndTimer -= seconds;
        if (roundEndTimer > 0)
            return;
        // The winner's machine may have left during the delay: no one scores then.
        Player* survivor = PlayerManager::getPlayer(winner);
        if (survivor != nullptr) {
            survivor->addPoint();
            trace("point to helicopter %d, now %d", winner, survivor->getScore());
        }
        resetRound();
        NetworkLink::broadcast(ValueMessage{MSG_NEW_ROUND, static_cast<uint32_t>(mapNumber)},
                               PACKET_RELIABLE);
        return;
    }
    int dead = 0;
    winner = lastSurvivor(dead);
    if (dead >= DEAD_SLOTS_THAT_DECIDE) {
        roundEndTimer = ROUND_END_DELAY;
        trace("round decided, winner %d", winner);
        roundClock.traceDecision();
        showRoundDecided(winner);
    }
}

void EngineScreen::drawGame() {
    if (map != nullptr) {
        ArenaRenderer::draw();
        PlayerManager::drawAll(*map);
        Pilots::drawMarks();
        EnemyManager::draw(*map);
        drawOwnMark();
    }
    drawNotices();
}
