// The contact sheet: every picture of the game drawn by the game's own code
// into its own window, read back from the framebuffer and written as one PNG,
// so that a person can look at the art as the player will see it.
//
//   contact_sheet <sheet.png> [<folder for one PNG per page>]
//
// Needs a display (run it under xvfb-run -a); reads the Resource folder
// beside it (or CORRIVANE_DATA).
#include <GL/gl.h>
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/frame.h"
#include "app/settings.h"
#include "engine/input_manager.h"
#include "engine/inv_texture.h"
#include "engine/resource_path.h"
#include "game/intro_screens.h"
#include "game/main_menu.h"
#include "game/map.h"
#include "game/resource_files.h"
#include "mapgen_png.h"

namespace {

// The sheet's width in pages; joinPages works out its row count and each page's position from
// this.
constexpr int PAGE_COLUMNS = 2;
// CELL below spells the same factor out as a literal 3, so the two have to change together or
// magnified tiles will overlap or drift apart.
constexpr float MAGNIFIED = 3.0f;
constexpr int CELL = 32 * 3 + 8; // a magnified tile and its margin

using Texture = std::unique_ptr<InvTexture>;

// The returned pointer is the sole owner of the texture, which is destroyed along with whatever
// holds it.
Texture load(const std::string& path) {
    return Texture(new InvTexture(path.c_str()));
}

// ---- drawing helpers --------------------------------------------------------

void drawLabel(const std::string& text, float x, float y) {
    // The label is rendered afresh on each call and destroyed on return. If no texture comes back,
    // the text is left out and the page is still drawn.
    Texture label(InvTexture::renderText(text, getFont()));
    if (label)
        label->draw(Vector2(x, y), Vector2(0, 0), 0.0f);
}

// A picture magnified over magnified sand, its top-left corner at (x, y), turned
// like the game turns it (about its centre).
void drawMagnified(const InvTexture& picture, const InvTexture& sand, float x, float y,
                   float angle) {
    // The sand is placed by its top-left corner but the picture by its centre, so the picture's
    // position moves by half a magnified tile: 16 * 3 = 48 pixels. The centre itself is given in
    // the picture's own, unmagnified pixels.
    const float half = 16.0f * MAGNIFIED;
    sand.draw(Vector2(x, y), Vector2(0, 0), 0.0f, MAGNIFIED);
    const Vector2 centre(picture.getWidth() / 2.0f, picture.getHeight() / 2.0f);
    picture.draw(Vector2(x + half, y + half), centre, angle, MAGNIFIED);
}

// An actor as the game draws it: centred on a tile's anchor, turned by its heading.
void drawOnTile(const Map& map, const InvTexture& picture, int x, int y, float angle) {
    const Vector2 centre(picture.getWidth() / 2.0f, picture.getHeight() / 2.0f);
    picture.draw(map.tileToScreen(x, y), centre, angle);
}

// ---- pages -----------------------------------------------------------------

struct Actors {
    // Flat list of four slots with five frames each; loadActors has to fill it in exactly the
    // order that helicopter() computes.
    std::vector<Texture> helicopters; // slot * 5 + frame
    std::vector<Texture> bulls;       // by kind
    Texture propeller, whiteCircle, blackCircle, sand;
    std::vector<Texture> pieces;

    // Slot 2, frame 3 is entry 2 * 5 + 3 = 13. Neither argument is checked, so slot must stay
    // within 0 to 3 and frame within 0 to 4.
    const InvTexture& helicopter(int slot, int frame) const {
        return *helicopters[slot * 5 + frame];
    }
};

Actors loadActors() {
    Actors actors;
    // Slots outside, frames inside: swapping the loops would still load twenty pictures, but
    // helicopter() would return the wrong ones.
    for (int slot = 0; slot < 4; ++slot)
        for (int frame = 0; frame < 5; ++frame)
            actors.helicopters.push_back(load(ResourceFiles::playerPicture(slot, frame)));
    for (const char* body : ResourceFiles::BULL_BODIES)
        actors.bulls.push_back(load(body));
    for (const char* piece : ResourceFiles::TILE_PIECES)
        actors.pieces.push_back(load(piece));
    actors.propeller = load(ResourceFiles::BULL_PROPELLER);
    actors.whiteCircle = load(ResourceFiles::WHITE_CIRCLE);
    actors.blackCircle = load(ResourceFiles::BLACK_CIRCLE);
    actors.sand = load(ResourceFiles::SAND);
    return actors;
}

// One row per quarter turn and one column per piece, with bare sand in the column after the last
// piece for comparison.
void drawPieceRotations(const Actors& actors, float left, float top) {
    drawLabel("Arena pieces at rotation 0, 90, 180 and 270, and the sand (3x)", left, top);
    for (int turn = 0; turn < 4; ++turn) {
        const float y = top + 24 + turn * CELL;
        for (size_t piece = 0; piece < actors.pieces.size(); ++piece)
            drawMagnified(*actors.pieces[piece], *actors.sand, left + piece * CELL, y,
                          90.0f * turn);
        drawMagnified(*actors.sand, *actors.sand, left + actors.pieces.size() * CELL, y, 0.0f);
    }
}

// Rows are slots and columns are frames. Five columns starting at x = 8 end at 8 + 4 * 104 + 96 =
// 520, which leaves room for the headings that drawActorsPage puts at 560.
void drawHelicopterFrames(const Actors& actors, float left, float top) {
    drawLabel("Helicopters: idle, ole left, forward, right, death (3x)", left, top);
    for (int slot = 0; slot < 4; ++slot)
        for (int frame = 0; frame < 5; ++frame)
            drawMagnified(actors.helicopter(slot, frame), *actors.sand, left + frame * CELL,
                          top + 24 + slot * CELL, 0.0f);
}

void drawBullKinds(const Actors& actors, float left, float top) {
    drawLabel("Bulls by kind, bare and with the propeller (3x)", left, top);
    for (size_t kind = 0; kind < actors.bulls.size(); ++kind) {
        const float x = left + kind * CELL;
        drawMagnified(*actors.bulls[kind], *actors.sand, x, top + 24, 0.0f);
        drawMagnified(*actors.bulls[kind], *actors.sand, x, top + 24 + CELL, 0.0f);
        const float half = 16.0f * MAGNIFIED;
        // Drawn directly and not through drawMagnified, which would first lay sand over the bull
        // just drawn. The origin (16, 16) is the middle of a 32-pixel picture, so the propeller
        // turns about the bull's centre.
        actors.propeller->draw(Vector2(x + half, top + 24 + CELL + half), Vector2(16, 16), 25.0f,
                               MAGNIFIED);
    }
    // The propeller alone goes in the sixth column, which is free only while there are at most
    // five kinds of bull.
    drawMagnified(*actors.propeller, *actors.sand, left + 5 * CELL, top + 24, 0.0f);
}

void drawExplosion(const Actors& actors, float left, float top) {
    drawLabel("Explosion frames (1x, 2x)", left, top);
    const float y = top + 40;
    // Positions are centres, so each is offset by its scaled half size: 24 at 1x and 48 at 2x. The
    // first circle therefore starts at the left margin, and the doubled one at left + 168 starts
    // at left + 120.
    actors.whiteCircle->draw(Vector2(left + 24, y + 24), Vector2(24, 24), 0.0f);
    actors.blackCircle->draw(Vector2(left + 80, y + 24), Vector2(24, 24), 0.0f);
    actors.whiteCircle->draw(Vector2(left + 168, y + 48), Vector2(24, 24), 0.0f, 2.0f);
    actors.blackCircle->draw(Vector2(left + 272, y + 48), Vector2(24, 24), 0.0f, 2.0f);
}

void drawArenaPiecesPage(const Actors& actors) {
    // Four rows from y = 4 + 24 end at 28 + 3 * 104 + 96 = 436, just above the explosion's label
    // at 460.
    drawPieceRotations(actors, 8, 4);
    drawExplosion(actors, 8, 460);
}

void drawHeadings(const Actors& actors, float left, float top) {
    drawLabel("Headings 0, 90, 180, 270 (3x)", left, top);
    for (int turn = 0; turn < 4; ++turn) {
        const float x = left + turn * CELL;
        // The turn also picks the slot and the bull kind, so each column shows a different actor
        // at a different heading. This needs at least four bull kinds.
        drawMagnified(actors.helicopter(turn, 0), *actors.sand, x, top + 24, 90.0f * turn);
        drawMagnified(*actors.bulls[turn], *actors.sand, x, top + 24 + CELL, 90.0f * turn);
    }
}

void drawActorsPage(const Actors& actors) {
    drawHelicopterFrames(actors, 8, 4);
    drawHeadings(actors, 560, 4);
    drawBullKinds(actors, 8, 460);
}

// Every wall piece in every rotation the autotiling gives, a 2 x 2 and a 3 x 3
// block, gaps in the border, and the actors in all their headings.
const std::vector<std::string> TEST_ARENA = {
    "####  ##########################", "#..............................#",
    "#.#.....#......##....###.......#", "#.......#......##....###...#...#",
    "#.###...#...#........###...#...#", "#.......###.#..............#...#",
    "#...........#...#####......#....", "#.S..####...#.....#.....####...#",
    "#.......#.........#............#", "#.......#...#.....#.....#......#",
    "#...#####...#.S...#....###..S..#", "#...........#...........#......#",
    ".....#.#.#..........#..........#", "#....#####..###.....#####......#",
    "#....#...#..#.#.......#........#", "#....#.#.#..###...S...#........#",
    "#..............................#", "#..##.###.###..#.#..#..........#",
    "#...#...#..##..###..#...####...#", "#..###..#...#..#.#.###..#..#...#",
    "#......##.###.......#...####...#", "#..............................#",
    "#..............................#", "##########   ###################",
};

void drawActorsOnArena(const Actors& actors, Map& map) {
    // Spawns are handed out in sequence, so the sequence is restarted before one is taken per
    // slot. TEST_ARENA has four 'S' cells, one for each helicopter.
    map.resetSpawns();
    for (int slot = 0; slot < 4; ++slot) {
        const Vector2 spawn = map.nextSpawn();
        // The turn serves as both frame and heading. Frames 0 to 3 stand on the row below the
        // spawn, from one tile left of it to two tiles right, and the death frame follows at three
        // tiles right.
        for (int turn = 0; turn < 4; ++turn)
            drawOnTile(map, actors.helicopter(slot, turn), static_cast<int>(spawn.x) + turn - 1,
                       static_cast<int>(spawn.y) + 1, 90.0f * turn);
        drawOnTile(map, actors.helicopter(slot, 4), static_cast<int>(spawn.x) + 3,
                   static_cast<int>(spawn.y) + 1, 0.0f);
    }
    for (size_t kind = 0; kind < actors.bulls.size(); ++kind) {
        // Row 22 of TEST_ARENA is open floor between its side walls. Kind 2, for example, stands
        // at x = 9, turned by 180 degrees with its propeller at 80. Up to seven kinds fit before
        // reaching the circle at x = 22.
        const int x = 3 + 3 * static_cast<int>(kind), y = 22;
        drawOnTile(map, *actors.bulls[kind], x, y, 90.0f * kind);
        drawOnTile(map, *actors.propeller, x, y, 40.0f * kind);
    }
    drawOnTile(map, *actors.whiteCircle, 22, 22, 0.0f);
    drawOnTile(map, *actors.blackCircle, 25, 22, 0.0f);
}

void drawTestArenaPage(const Actors& actors) {
    Map map(Layout::fromRows(TEST_ARENA));
    // The arena goes down first, since later drawing covers earlier drawing and the actors must
    // end up on top.
    map.draw();
    drawActorsOnArena(actors, map);
}

void drawArenaPage(const Actors& actors, int number) {
    const InvTexture layout(ResourceFiles::mapPicture(number).c_str());
    Map map(layout);
    map.draw();
    map.resetSpawns();
    for (int slot = 0; slot < 4; ++slot) {
        const Vector2 spawn = map.nextSpawn();
        drawOnTile(map, actors.helicopter(slot, 0), static_cast<int>(spawn.x),
                   static_cast<int>(spawn.y), 0.0f);
    }
}

// The menu, run by its own code: the opening played through, the first
// option highlighted; then with the address window open and an address typed.
void sendKey(SDLKey key, Uint16 character) {
    // The input manager is stepped before the event goes in, not after, so the key press is still
    // fresh when the caller next updates the menu or the intro.
    InputManager::update();
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    // The character is filled in by hand because this event never passes through SDL's keyboard
    // translation.
    event.key.keysym.unicode = character;
    InputManager::handleEvent(event);
}

void settleMenu() {
    // Two large time steps stand in for the many small frames of a running game, with no key
    // pressed in either.
    InputManager::update();
    MainMenu::update(2.0);
    InputManager::update();
    MainMenu::update(0.5);
}

void openAddressWindow() {
    sendKey(SDLK_DOWN, 0);
    // Each key gets its own menu update, so that presses are handled one at a time. The step of
    // 0.0 lets the menu react without any time passing.
    MainMenu::update(0.0);
    sendKey(SDLK_DOWN, 0);
    MainMenu::update(0.0);
    sendKey(SDLK_RETURN, '\r');
    MainMenu::update(0.0);
    for (const char* c = "192.168.100.200"; *c != '\0'; ++c) {
        // The cast works because SDL 1.2 numbers its digit and full stop keys by their ASCII
        // codes: '1' is 49, and so is SDLK_1.
        sendKey(static_cast<SDLKey>(*c), static_cast<Uint16>(*c));
        MainMenu::update(0.0);
    }
    InputManager::update();
    MainMenu::update(0.5);
}

void nextIntroPicture() {
    sendKey(SDLK_SPACE, ' ');
    IntroScreens::update(0.0);
    InputManager::update();
}

// ---- read-back and the sheet -----------------------------------------------

RgbImage readPage(int width, int height) {
    glFinish();
    RgbImage page;
    page.width = width;
    page.height = height;
    page.pixels.resize(static_cast<size_t>(width) * height * 3);
    std::vector<uint8_t> upsideDown(page.pixels.size());
    // By default OpenGL pads each row to a multiple of four bytes. A row 10 pixels wide would take
    // 32 bytes instead of 30, skewing the picture and overrunning the tightly sized buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The page is still in the back buffer, because drawPage swaps only after reading.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, upsideDown.data());
    const size_t row = static_cast<size_t>(width) * 3;
    // OpenGL returns the bottom row first while the image wants the top row first, so rows are
    // copied in reverse: at a height of 4, row 0 comes from row 3.
    for (int y = 0; y < height; ++y)
        std::copy_n(&upsideDown[(height - 1 - y) * row], row, &page.pixels[y * row]);
    return page;
}

RgbImage drawPage(const std::function<void()>& drawing) {
    // Clearing first keeps the previous page from showing through wherever this one draws nothing.
    glClearColor(0.12f, 0.12f, 0.14f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    drawing();
    RgbImage page = readPage(getScreenWidth(), getScreenHeight());
    // The swap has to follow the read-back, since the back buffer's contents are undefined once
    // swapped.
    SDL_GL_SwapBuffers();
    return page;
}

RgbImage joinPages(const std::vector<RgbImage>& pages) {
    // Needs at least one page, and takes the first page's size for all of them; drawPage
    // guarantees this by reading the whole screen every time.
    const int width = pages[0].width, height = pages[0].height;
    // Rounds up, so an odd page still gets a row: 9 pages in 2 columns give (9 + 1) / 2 = 5 rows.
    // The unused place stays black from the zero fill.
    const int rows = (static_cast<int>(pages.size()) + PAGE_COLUMNS - 1) / PAGE_COLUMNS;
    RgbImage sheet;
    sheet.width = width * PAGE_COLUMNS;
    sheet.height = height * rows;
    sheet.pixels.assign(static_cast<size_t>(sheet.width) * sheet.height * 3, 0);
    for (size_t i = 0; i < pages.size(); ++i) {
        // Pages fill the sheet left to right, then downwards: index 5 goes to column 1 of row 2.
        const int left = static_cast<int>(i % PAGE_COLUMNS) * width;
        const int top = static_cast<int>(i / PAGE_COLUMNS) * height;
        for (int y = 0; y < height; ++y)
            std::copy_n(&pages[i].pixels[static_cast<size_t>(y) * width * 3], width * 3,
                        &sheet.pixels[(static_cast<size_t>(top + y) * sheet.width + left) * 3]);
    }
    return sheet;
}

bool save(const RgbImage& image, const std::string& path) {
    if (writeFile(path, encodePng(image)))
        return true;
    std::fprintf(stderr, "contact_sheet: cannot write %s\n", path.c_str());
    return false;
}

std::vector<RgbImage> drawAllPages() {
    // The textures live only as long as this function, so they are destroyed while the window is
    // still open, before main calls SDL_Quit.
    const Actors actors = loadActors();
    Map::loadResources();
    std::vector<RgbImage> pages;
    // Capturing by reference is fine here because drawPage runs the function before it returns.
    pages.push_back(drawPage([&] { drawArenaPiecesPage(actors); }));
    pages.push_back(drawPage([&] { drawActorsPage(actors); }));
    pages.push_back(drawPage([&] { drawTestArenaPage(actors); }));
    for (int n = 1; n <= ResourceFiles::MAP_COUNT; ++n)
        pages.push_back(drawPage([&] { drawArenaPage(actors, n); }));
    // The menu keeps its state between calls, so the order matters: the address window is opened
    // from the settled menu, after that menu has been drawn.
    MainMenu::load();
    settleMenu();
    pages.push_back(drawPage(MainMenu::draw));
    openAddressWindow();
    pages.push_back(drawPage(MainMenu::draw));
    IntroScreens::load();
    for (int stage = 0; stage < 3; ++stage) {
        pages.push_back(drawPage(IntroScreens::draw));
        // Space is pressed only between pictures, so nothing advances past the third one.
        if (stage < 2)
            nextIntroPicture();
    }
    return pages;
}

bool openWindow(const char* argv0) {
    // Must come before anything that looks up a resource, beginning with the font below.
    setDataRoot(findDataRoot(argv0));
    // The video mode is tried only if SDL_Init succeeded; either failure ends in the same message.
    if (SDL_Init(SDL_INIT_VIDEO) != 0 ||
        SDL_SetVideoMode(getScreenWidth(), getScreenHeight(), 32, SDL_OPENGL) == NULL) {
        std::fprintf(stderr, "contact_sheet: no OpenGL window: %s\n", SDL_GetError());
        return false;
    }
    SDL_WM_SetCaption("Corrivane contact sheet", "");
    SDL_EnableUNICODE(1);
    IMG_Init(IMG_INIT_PNG);
    TTF_Init();
    // TTF_Init has to run before a font can be opened. The font set here is the one drawLabel gets
    // from getFont.
    setFont(TTF_OpenFont(resourcePath(ResourceFiles::FONT).c_str(), 16));
    // OpenGL calls need a current context, which exists only once SDL_SetVideoMode has succeeded.
    setUpOpenGl(getScreenWidth(), getScreenHeight());
    return true;
}

} // namespace

// Exits with 2 for wrong usage, 1 if the window cannot be opened or a picture cannot be written,
// and 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: contact_sheet <sheet.png> [<folder for the pages>]\n");
        return 2;
    }
    // The sheet shows the address window; the build must not ask the LAN.
    setenv("CORRIVANE_LAN_SEARCH", "off", 1);
    if (!openWindow(argv[0]))
        return 1;
    const std::vector<RgbImage> pages = drawAllPages();
    bool written = save(joinPages(pages), argv[1]);
    // Runs only when a folder was given. Calling save before testing written means one failed page
    // does not stop the others from being saved, yet the failure still reaches the exit code. File
    // names count from 1.
    for (size_t i = 0; argc == 3 && i < pages.size(); ++i)
        written = save(pages[i], std::string(argv[2]) + "/page" + std::to_string(i + 1) + ".png") &&
                  written;
    SDL_Quit();
    return written ? 0 : 1;
}
