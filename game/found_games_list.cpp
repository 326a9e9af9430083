/*
 * Turns found games into rows of rendered text and draws them in fixed columns. show compares the
 * new texts with those already rendered and rebuilds the textures only on a difference, so it can
 * be called every frame; draw then only places and colours the cells. The list owns its textures,
 * and clear frees them and forgets the texts together.
 */
#include "game/found_games_list.h"

#include "app/settings.h"
#include "engine/inv_texture.h"

namespace {

struct Column {
    float left;
    float width;
};
// Name, address:port, players, state; the widest address, 255.255.255.255:65535,
// is about 175 pixels wide in the menu's font.
constexpr Column COLUMNS[] = {{0, 180}, {190, 190}, {390, 100}, {500, 132}};
// Here 500 + 132 = 632, exactly WIDTH, so widening the last column alone breaks the build.
static_assert(COLUMNS[3].left + COLUMNS[3].width <= FoundGamesList::WIDTH,
              "the last column ends inside the list");

const Color PICKED(1.0f, 0.8f, 0.25f, 1.0f);
const Color WHITE(1, 1, 1, 1);

int textWidth(TTF_Font* font, const std::string& text) {
    int width = 0, height = 0;
    if (TTF_SizeText(font, text.c_str(), &width, &height) != 0)
        return 0;
    return width;
}

// The text as it fits the width, shortened to "..." at its end when needed.
std::string fitted(TTF_Font* font, std::string text, float width) {
    // Without a font nothing can be measured, so the text stays whole; a failed measurement counts
    // as width 0 and also fits.
    if (font == nullptr || textWidth(font, text) <= width)
        return text;
    while (!text.empty() && textWidth(font, text + "...") > width)
        text.pop_back();
    return text + "...";
}

} // namespace

FoundGamesList::~FoundGamesList() {
    clear();
}

std::vector<std::string> FoundGamesList::rowTexts(const FoundGame& game) {
    return {game.name, game.address + ":" + std::to_string(game.port),
            "players " + std::to_string(game.helicopters) + "/" +
                std::to_string(Discovery::MAX_HELICOPTERS),
            game.started ? "playing" : "in the lobby"};
}

void FoundGamesList::clear() {
    for (Row& row : rows)
        for (InvTexture* cell : row.cells)
            delete cell;
    rows.clear();
    shownTexts.clear();
}

void FoundGamesList::show(const std::vector<FoundGame>& games, int picked) {
    // Taken before the early return, so moving the pick recolours rows without rendering them
    // again.
    pickedRow = picked;
    std::vector<std::vector<std::string>> texts;
    for (const FoundGame& game : games)
        texts.push_back(rowTexts(game));
    if (texts == shownTexts)
        return;
    clear();
    // Must follow clear, which empties shownTexts too; stored earlier, the texts would be lost and
    // the next call would render again.
    shownTexts = texts;
    TTF_Font* font = getFont();
    for (const std::vector<std::string>& cells : texts) {
        Row row;
        for (size_t i = 0; i < cells.size(); ++i)
            row.cells.push_back(
                InvTexture::renderText(fitted(font, cells[i], COLUMNS[i].width), font));
        rows.push_back(row);
    }
}

void FoundGamesList::draw(Vector2 topLeft) const {
    for (size_t r = 0; r < rows.size(); ++r) {
        InvTexture::setColor(static_cast<int>(r) == pickedRow ? PICKED : WHITE);
        const Vector2 rowLeft = topLeft + Vector2(0.0f, ROW_PITCH * static_cast<float>(r));
        for (size_t i = 0; i < rows[r].cells.size(); ++i)
            if (rows[r].cells[i] != nullptr)
                rows[r].cells[i]->draw(rowLeft + Vector2(COLUMNS[i].left, 0.0f), Vector2(0, 0),
                                       0.0f);
    }
    InvTexture::setColor(WHITE);
}
