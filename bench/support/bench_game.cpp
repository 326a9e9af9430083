#include "support/bench_game.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "engine/check.h"
#include "engine/resource_path.h"
#include "game/enemy_manager.h"
#include "game/map.h"
#include "game/player_manager.h"
#include "net/network_link.h"
#include "support/display.h"
#include "support/session_access.h"

namespace {

constexpr double SETTLE_STEP = 0.016;
constexpr double RESPREAD_SECONDS = 10.0;

// Ids are never reused, so a herd topped up again and again grows a long tail
// of empty slots that every pass walks; far beyond what a round ever holds,
// the herd starts again instead.
bool isHerdOverlong(int bulls) {
    return EnemyManager::herdLength() > 4u * static_cast<uint32_t>(bulls) + 100u;
}

long statusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size(), field) == 0)
            return std::atol(line.c_str() + field.size());
    return -1;
}

// Loading every picture twice would leak the first set (the loaders keep
// theirs for the whole run), so one screen serves the whole program.
EngineScreen& sessionScreen(EngineScreen::LoadMode mode) {
    static std::unique_ptr<EngineScreen> screen;
    static EngineScreen::LoadMode madeWith = mode;
    if (!screen)
        screen = std::make_unique<EngineScreen>(mode);
    INV_CHECK(madeWith == mode, "bench");
    return *screen;
}

} // namespace

void openBenchWindow() {
    // The benchmarks are silent: every mixer call then fails quietly, as on a
    // machine without sound.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    openGameFont();
    setDataRoot(CORRIVANE_BUILD_DIR);
}

LocalGame::LocalGame(int32_t arena, EngineScreen::LoadMode mode, unsigned seed)
    : session(sessionScreen(mode)) {
    startLocalGame();
    session.loadMap(arena);
    session.resetRound();
    std::srand(seed);
}

LocalGame::LocalGame(const std::vector<std::string>& rows, EngineScreen::LoadMode mode,
                     unsigned seed)
    : session(sessionScreen(mode)) {
    startLocalGame();
    session.adoptMap(new Map(Layout::fromRows(rows)), 1);
    session.resetRound();
    std::srand(seed);
}

void LocalGame::startLocalGame() {
    NetworkLink::shutdown(); // a local game: neither host nor joined
    PlayerManager::clear();
    EnemyManager::reset();
    session.startGame();
}

LocalGame::~LocalGame() {
    EnemyManager::reset();
    PlayerManager::clear();
}

// The herd's own countdown adds a bull every five seconds; the newest go
// again so the count stays the one measured.
void LocalGame::fillHerd(int bulls) {
    while (EnemyManager::aliveCount() < bulls)
        EnemyManager::spawn(sessionArena());
    for (uint32_t id = EnemyManager::herdLength(); EnemyManager::aliveCount() > bulls;)
        EnemyManager::remove(--id);
}

void LocalGame::reviveHelicopters() {
    for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
        Player* player = PlayerManager::getPlayer(slot);
        if (player != nullptr && player->isDead())
            player->reset();
    }
}

bool LocalGame::needsRestore(int bulls) const {
    if (EnemyManager::aliveCount() != bulls || session.getRoundEndTimer() > 0)
        return true;
    for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
        const Player* player = PlayerManager::getPlayer(slot);
        if (player != nullptr && player->isDead())
            return true;
    }
    return false;
}

void LocalGame::restore(int bulls) {
    reviveHelicopters();
    if (session.getRoundEndTimer() > 0)
        session.resetRound();
    if (isHerdOverlong(bulls)) {
        EnemyManager::reset();
        settle(RESPREAD_SECONDS, bulls);
    }
    fillHerd(bulls);
}

void LocalGame::settle(double seconds, int bulls) {
    reviveHelicopters();
    fillHerd(bulls);
    for (double t = 0; t < seconds; t += SETTLE_STEP) {
        session.update(SETTLE_STEP);
        if (needsRestore(bulls)) {
            reviveHelicopters();
            if (session.getRoundEndTimer() > 0)
                session.resetRound();
            fillHerd(bulls);
        }
    }
}

LocalGame& steadyScene(int32_t arena, int bulls, EngineScreen::LoadMode mode, unsigned seed,
                       double settleSeconds) {
    static std::unique_ptr<LocalGame> scene;
    static int32_t sceneArena = 0;
    static int sceneBulls = -1;
    if (!scene || sceneArena != arena || sceneBulls != bulls) {
        scene.reset();
        scene = std::make_unique<LocalGame>(arena, mode, seed);
        scene->settle(settleSeconds, bulls);
        sceneArena = arena;
        sceneBulls = bulls;
    }
    return *scene;
}

long residentKb() {
    return statusKb("VmRSS:");
}

long peakResidentKb() {
    return statusKb("VmHWM:");
}
