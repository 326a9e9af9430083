#pragma once
// What the address window adds for games on the LAN: the search while it is
// open, the games found, the one picked with Up and Down, and their rows.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/vector2.h"
#include "game/found_games_list.h"
#include "net/lan_search.h"

class LanGamesPanel {
  public:
    // Starts asking, unless CORRIVANE_LAN_SEARCH=off.
    void open(uint16_t gamePort);
    void close();
    // Takes the answers and Up and Down; traces each game found and lost.
    void update(double seconds);
    // Typing takes Return back to the typed text.
    void unpick();
    // The game Return joins instead of the typed text, or none.
    const FoundGame* picked() const;
    // The rows under the text field of the window centred on `middle`.
    void draw(Vector2 middle) const;

  private:
    void take(std::vector<FoundGame> games);
    void movePick(int step);

    std::unique_ptr<LanSearch> search;
    std::vector<FoundGame> games;
    int pickedGame = -1;
    FoundGamesList rows;
};
