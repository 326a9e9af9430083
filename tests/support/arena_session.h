#pragma once
// A running game reduced to its rules: the session screen without pictures, an
// arena built from text rows, an empty roster and herd, and helpers that find
// seeds for the random draws a test wants, so every case can be replayed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/enemy.h"
#include "game/engine_screen.h"
#include "game/player.h"

class Map;

struct GridPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Rows of text ('#' solid, 'S' spawn, '.' floor) with extra wall cells set.
std::vector<std::string> withWalls(std::vector<std::string> rows,
                                   const std::vector<GridPoint>& walls);

class ArenaSession {
  public:
    explicit ArenaSession(const std::vector<std::string>& rows);
    ~ArenaSession();
    ArenaSession(const ArenaSession&) = delete;
    ArenaSession& operator=(const ArenaSession&) = delete;

    Map& map() const;
    // A helicopter of the slot at rest on (x, y), owned by the roster.
    Player& addPlayer(int32_t slot, int32_t x, int32_t y);

    EngineScreen screen{EngineScreen::NO_RESOURCES};
};

// A bull of the kind at rest on (x, y), heading that way, at walking speed.
// Its construction takes one draw for its entry; seed afterwards.
std::unique_ptr<Enemy> makeBull(EnemyKind kind, uint32_t id, GridPoint tile, Heading heading);

// One random draw a test wants: its remainder by modulus is (or, with
// differs, is not) the remainder given.
struct DrawWish {
    int modulus = 1;
    int remainder = 0;
    bool differs = false;
};
inline DrawWish randomTurn() {
    return DrawWish{5, 0, false};
}
inline DrawWish noRandomTurn() {
    return DrawWish{5, 0, true};
}
inline DrawWish oddDraw() {
    return DrawWish{2, 1, false};
}
inline DrawWish evenDraw() {
    return DrawWish{2, 0, false};
}
inline DrawWish pick(int count, int index) {
    return DrawWish{count, index, false};
}

// The first seed whose draws after srand(seed) meet the wishes in order.
unsigned seedFor(const std::vector<DrawWish>& wishes);
// The draw at this position (0 the first) after srand(seed); reseeds.
int drawAt(unsigned seed, size_t position);
