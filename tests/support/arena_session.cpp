#include "support/arena_session.h"

#include <cstdlib>

#include "game/enemy_manager.h"
#include "game/game_modules.h"
#include "game/map.h"
#include "game/player_manager.h"
#include "net/network_link.h"
#include "support/session_access.h"

std::vector<std::string> withWalls(std::vector<std::string> rows,
                                   const std::vector<GridPoint>& walls) {
    for (const GridPoint& wall : walls)
        rows.at(wall.y).at(wall.x) = '#';
    return rows;
}

ArenaSession::ArenaSession(const std::vector<std::string>& rows) {
    GameModules::resetToStartUp();
    screen.adoptMap(new Map(Layout::fromRows(rows)), 1);
}

ArenaSession::~ArenaSession() {
    GameModules::resetToStartUp();
}

Map& ArenaSession::map() const {
    return *screen.getMap();
}

Player& ArenaSession::addPlayer(int32_t slot, int32_t x, int32_t y) {
    Player* player = new Player(slot);
    player->setTile(x, y);
    PlayerManager::add(player);
    return *player;
}

std::unique_ptr<Enemy> makeBull(EnemyKind kind, uint32_t id, GridPoint tile, Heading heading) {
    auto bull = std::make_unique<Enemy>(sessionMap(), kind, id);
    bull->setTile(tile.x, tile.y);
    // Zero direction and progress leave the bull standing on its tile; the heading goes into the
    // next direction.
    bull->dirX = 0;
    bull->dirY = 0;
    bull->progress = 0.0f;
    bull->nextDirX = heading.x;
    bull->nextDirY = heading.y;
    return bull;
}

namespace {

// The inequality works as an exclusive or: with modulus 5, remainder 0 and differs set, 10 fails
// and 11 passes.
bool meets(int draw, const DrawWish& wish) {
    return (draw % wish.modulus == wish.remainder) != wish.differs;
}

} // namespace

unsigned seedFor(const std::vector<DrawWish>& wishes) {
    // Ends only at a seed that fits, so the wishes must be possible together.
    for (unsigned seed = 1;; ++seed) {
        std::srand(seed);
        bool all = true;
        for (const DrawWish& wish : wishes)
            all = all && meets(std::rand(), wish);
        if (all)
            return seed;
    }
}

int drawAt(unsigned seed, size_t position) {
    std::srand(seed);
    for (size_t i = 0; i < position; ++i)
        std::rand();
    return std::rand();
}
