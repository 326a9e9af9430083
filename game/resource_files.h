#pragma once
// Every file the game reads, in the order its loaders read them. The loaders
// take their paths from here, and the resource checks walk the same lists.
#include <string>
#include <vector>

namespace ResourceFiles {

constexpr const char* FONT = "Resource/LiberationSans-Bold.ttf";

// Arena pieces by piece number, then the sand under every tile.
constexpr const char* TILE_PIECES[7] = {
    "Resource/tile/Wall Corner.png",  "Resource/tile/Wall End.png",
    "Resource/tile/Wall Line.png",    "Resource/tile/Wall T-Junction.png",
    "Resource/tile/Wall Single.png",  "Resource/tile/Crowd Lines.png",
    "Resource/tile/Crowd Corner.png",
};
constexpr const char* SAND = "Resource/sandline.png";

// A helicopter picture: slot 0..3, frame by PlayerFrame number.
std::string playerPicture(int slot, int frame);
// The frames in the order they are loaded.
constexpr int PLAYER_LOAD_ORDER[5] = {0, 2, 1, 3, 4};

constexpr const char* BULL_PROPELLER = "Resource/enemy/BULL PROP.png";
// Bull bodies by EnemyKind number.
constexpr const char* BULL_BODIES[5] = {
    "Resource/enemy/BULL.png",
    "Resource/enemy/Fast BULL.png",
    "Resource/enemy/Curve BULL.png",
    "Resource/enemy/Knuckle BULL.png",
    "Resource/enemy/FAST BULL THRUSTERS.png",
};
constexpr const char* WHITE_CIRCLE = "Resource/whitecircle.png";
constexpr const char* BLACK_CIRCLE = "Resource/blackcircle.png";
constexpr const char* EXPLOSION_SOUND = "Resource/sfx/BULL Explosion.wav";
constexpr const char* CHARGE_SOUND = "Resource/sfx/BULL Charge.wav";

constexpr const char* OPENING_PICTURE = "Resource/Old Man Quillby.png";
constexpr const char* CONTROLS_PICTURE = "Resource/Controls Screen.png";
constexpr const char* CREDITS_PICTURE = "Resource/Credits QVX version.png";
constexpr const char* MUSIC = "Resource/sfx/qvx.ogg";

constexpr const char* MENU_BACKGROUND = "Resource/main/bg.png";
constexpr const char* MENU_TITLE = "Resource/main/Title.png";
constexpr const char* MENU_MATADOR = "Resource/main/matador.png";
constexpr const char* FADE_BLACK = "Resource/black.png";
constexpr const char* MENU_COPTER_1 = "Resource/main/copter1.png";
constexpr const char* MENU_COPTER_2 = "Resource/main/copter2.png";
constexpr const char* ADDRESS_WINDOW = "Resource/main/ipwindow.png";
constexpr const char* MENU_OPTIONS[4] = {
    "Resource/main/opt_local.png",
    "Resource/main/opt_host.png",
    "Resource/main/opt_join.png",
    "Resource/main/opt_quit.png",
};
constexpr const char* MENU_MOVE_SOUND = "Resource/sfx/Menu 1.wav";
constexpr const char* MENU_CONFIRM_SOUND = "Resource/sfx/BULL Explosion.wav";

constexpr int MAP_COUNT = 3;
// "Resource/maps/map" + n + ".png"
std::string mapPicture(int number);

// How a picture is used, for the resource checks.
enum PictureUse { DRAWN_OVER_SOMETHING, COVERS_WINDOW, LAYOUT };
struct PictureFile {
    std::string path;
    PictureUse use;
};
struct SoundFile {
    std::string path;
    bool isMusic;
};
// Every picture and every sound the game loads, built from the lists above.
std::vector<PictureFile> allPictures();
std::vector<SoundFile> allSounds();

} // namespace ResourceFiles
