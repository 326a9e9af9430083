#pragma once
// The games found on the LAN as the address window lists them under its text
// field: one row each of name, address:port, players and whether it plays.
#include <string>
#include <vector>

#include "engine/vector2.h"
#include "net/lan_search.h"

class InvTexture;

class FoundGamesList {
  public:
    static constexpr float ROW_PITCH = 20.0f;
    // The rows' area, from its top-left corner: every column's text is cut
    // to its own width, so nothing passes the right edge.
    static constexpr float WIDTH = 632.0f;
    static constexpr float HEIGHT = ROW_PITCH * LanSearch::SHOWN_GAMES;
    // The address window draws the rows this far below its centre, centred
    // across it, in the panel its picture has for them.
    static constexpr float TOP_BELOW_CENTRE = 64.0f;

    FoundGamesList() = default;
    ~FoundGamesList();
    FoundGamesList(const FoundGamesList&) = delete;
    FoundGamesList& operator=(const FoundGamesList&) = delete;

    // Renders the rows again when what they say has changed; picked is the
    // row to stand out, or -1.
    void show(const std::vector<FoundGame>& games, int picked);
    void clear();
    void draw(Vector2 topLeft) const;

    // "players n/4", "in the lobby" or "playing": what a row says.
    static std::vector<std::string> rowTexts(const FoundGame& game);

  private:
    struct Row {
        std::vector<InvTexture*> cells;
    };
    std::vector<std::vector<std::string>> shownTexts;
    std::vector<Row> rows;
    int pickedRow = -1;
};
