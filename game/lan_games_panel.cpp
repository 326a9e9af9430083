/*
 * Keeps the LAN games found while the address window is open and which of them is picked, -1
 * meaning the typed text. Each update runs the search, carries the pick over to the new list,
 * applies Up or Down and hands both to the rows for drawing. Without a search, update does
 * nothing.
 */
#include "game/lan_games_panel.h"

#include "engine/input_manager.h"
#include "engine/trace.h"

namespace {

// A game is known by address and port, so a changed name does not lose the pick.
int indexOfGame(const std::vector<FoundGame>& games, const FoundGame& wanted) {
    for (size_t i = 0; i < games.size(); ++i)
        if (games[i].address == wanted.address && games[i].port == wanted.port)
            return static_cast<int>(i);
    return -1;
}

void traceGame(const char* what, const FoundGame& game) {
    trace("%s game %s at %s:%u", what, game.name.c_str(), game.address.c_str(),
          static_cast<unsigned>(game.port));
}

} // namespace

void LanGamesPanel::open(uint16_t gamePort) {
    close();
    if (LanSearch::isAllowed())
        search = std::make_unique<LanSearch>(gamePort);
}

void LanGamesPanel::close() {
    search.reset();
    games.clear();
    pickedGame = -1;
    rows.clear();
}

void LanGamesPanel::update(double seconds) {
    if (search == nullptr)
        return;
    for (const FoundGame& game : search->update(seconds))
        traceGame("found", game);
    take(search->shownGames());
    if (!games.empty() && InputManager::isKeyPressed(SDLK_UP))
        movePick(-1);
    else if (!games.empty() && InputManager::isKeyPressed(SDLK_DOWN))
        movePick(1);
    rows.show(games, pickedGame);
}

void LanGamesPanel::unpick() {
    pickedGame = -1;
}

// The pointer leads into games, so it holds only until the next update or close.
const FoundGame* LanGamesPanel::picked() const {
    return pickedGame >= 0 ? &games[pickedGame] : nullptr;
}

void LanGamesPanel::draw(Vector2 middle) const {
    rows.draw(middle + Vector2(-FoundGamesList::WIDTH / 2, FoundGamesList::TOP_BELOW_CENTRE));
}

// The pick follows its game when others come or go, and falls back to the
// typed text when its game leaves.
void LanGamesPanel::take(std::vector<FoundGame> shown) {
    for (const FoundGame& game : games)
        if (indexOfGame(shown, game) < 0)
            traceGame("lost", game);
    // Looked up before games is replaced, while the old index still fits the old list.
    const int picked = pickedGame >= 0 ? indexOfGame(shown, games[pickedGame]) : -1;
    if (pickedGame >= 0 && picked < 0)
        trace("address window picks the typed text");
    games = std::move(shown);
    pickedGame = picked;
}

// Positions -1 (the typed text) and the rows, Up and Down going round them.
void LanGamesPanel::movePick(int step) {
    const int positions = static_cast<int>(games.size()) + 1;
    // Shifted by one so that -1 becomes position 0; adding positions keeps the remainder from
    // going negative. With two games, Up from -1 gives (0 - 1 + 3) % 3 - 1 = 1, the last row.
    pickedGame = (pickedGame + 1 + step + positions) % positions - 1;
    if (pickedGame < 0)
        trace("address window picks the typed text");
    else
        traceGame("address window picks", games[pickedGame]);
}
