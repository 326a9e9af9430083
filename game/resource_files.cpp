/*
 * Builds the paths of the numbered pictures and two flat lists of the game's pictures and sounds
 * from the header's constants. Only strings are made here; no file is opened. The picture list
 * goes through the same playerPicture that the roster's loader calls, so a changed name reaches
 * both.
 */
#include "game/resource_files.h"

#include "net/messages.h"

static_assert(ResourceFiles::MAP_COUNT == WireLimits::ARENAS,
              "the records name every arena and no other");

namespace ResourceFiles {

std::string playerPicture(int slot, int frame) {
    // Indexed by PlayerFrame number, so the order must follow that enum and frame must be 0..4.
    // Slots count from 0 but the files from 1: slot 0 with frame 4 gives "Resource/player/Player 1
    // Death.png".
    static const char* const frameNames[5] = {" Idel.png", " Ole Left.png", " Ole Forward.png",
                                              " Ole Right.png", " Death.png"};
    return "Resource/player/Player " + std::to_string(slot + 1) + frameNames[frame];
}

std::string mapPicture(int number) {
    return "Resource/maps/map" + std::to_string(number) + ".png";
}

std::vector<PictureFile> allPictures() {
    std::vector<PictureFile> pictures;
    for (const char* piece : TILE_PIECES)
        pictures.push_back({piece, DRAWN_OVER_SOMETHING});
    pictures.push_back({SAND, COVERS_WINDOW});
    for (int slot = 0; slot < 4; ++slot)
        for (int frame : PLAYER_LOAD_ORDER)
            pictures.push_back({playerPicture(slot, frame), DRAWN_OVER_SOMETHING});
    pictures.push_back({BULL_PROPELLER, DRAWN_OVER_SOMETHING});
    for (const char* body : BULL_BODIES)
        pictures.push_back({body, DRAWN_OVER_SOMETHING});
    pictures.push_back({WHITE_CIRCLE, DRAWN_OVER_SOMETHING});
    pictures.push_back({BLACK_CIRCLE, DRAWN_OVER_SOMETHING});
    pictures.push_back({OPENING_PICTURE, COVERS_WINDOW});
    pictures.push_back({CONTROLS_PICTURE, COVERS_WINDOW});
    pictures.push_back({CREDITS_PICTURE, COVERS_WINDOW});
    pictures.push_back({MENU_BACKGROUND, COVERS_WINDOW});
    pictures.push_back({MENU_TITLE, DRAWN_OVER_SOMETHING});
    pictures.push_back({MENU_MATADOR, DRAWN_OVER_SOMETHING});
    pictures.push_back({FADE_BLACK, COVERS_WINDOW});
    pictures.push_back({MENU_COPTER_1, DRAWN_OVER_SOMETHING});
    pictures.push_back({MENU_COPTER_2, DRAWN_OVER_SOMETHING});
    pictures.push_back({ADDRESS_WINDOW, DRAWN_OVER_SOMETHING});
    for (const char* option : MENU_OPTIONS)
        pictures.push_back({option, DRAWN_OVER_SOMETHING});
    // Arenas are numbered from 1, so the bound is inclusive: map1.png to map3.png.
    for (int n = 1; n <= MAP_COUNT; ++n)
        pictures.push_back({mapPicture(n), LAYOUT});
    return pictures;
}

// MENU_CONFIRM_SOUND has no entry of its own because it is the same file as EXPLOSION_SOUND.
std::vector<SoundFile> allSounds() {
    return {
        {EXPLOSION_SOUND, false}, {CHARGE_SOUND, false}, {MENU_MOVE_SOUND, false}, {MUSIC, true}};
}

} // namespace ResourceFiles
