// Every file the game reads, checked as the game will use it: loaded by the
// real SDL_image, SDL_mixer and SDL_ttf from the build's Resource folder, by
// the very list the loaders take their paths from.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "game/resource_files.h"

namespace ResourceFiles {
// Test names and failures show the file, not the bytes of the record.
void PrintTo(const PictureFile& picture, std::ostream* out) {
    *out << picture.path;
}
void PrintTo(const SoundFile& sound, std::ostream* out) {
    *out << sound.path;
}
} // namespace ResourceFiles

namespace {

std::string built(const std::string& gamePath) {
    return std::string(CORRIVANE_BUILD_DIR) + "/" + gamePath;
}

bool fileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

long fileSize(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

Surface loadPicture(const std::string& gamePath) {
    return Surface(IMG_Load(built(gamePath).c_str()));
}

SDL_Color colourAt(const SDL_Surface* surface, int x, int y, Uint8* alpha) {
    const Uint8* pixel = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch +
                         x * surface->format->BytesPerPixel;
    Uint32 value = 0;
    for (int i = 0; i < surface->format->BytesPerPixel; ++i)
        value |= static_cast<Uint32>(pixel[i]) << (8 * i);
    SDL_Color colour = {0, 0, 0, 0};
    SDL_GetRGBA(value, surface->format, &colour.r, &colour.g, &colour.b, alpha);
    return colour;
}

int lowestAlpha(const SDL_Surface* surface) {
    int lowest = 255;
    for (int y = 0; y < surface->h; ++y)
        for (int x = 0; x < surface->w; ++x) {
            Uint8 alpha = 255;
            colourAt(surface, x, y, &alpha);
            lowest = std::min<int>(lowest, alpha);
        }
    return lowest;
}

bool isOneOf(const std::string& path, const std::vector<std::string>& paths) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// What the game draws at one tile: the arena's pieces and every actor.
std::vector<std::string> tileSizedPictures() {
    std::vector<std::string> paths(std::begin(ResourceFiles::TILE_PIECES),
                                   std::end(ResourceFiles::TILE_PIECES));
    paths.push_back(ResourceFiles::SAND);
    for (int slot = 0; slot < 4; ++slot)
        for (int frame : ResourceFiles::PLAYER_LOAD_ORDER)
            paths.push_back(ResourceFiles::playerPicture(slot, frame));
    paths.insert(paths.end(), std::begin(ResourceFiles::BULL_BODIES),
                 std::end(ResourceFiles::BULL_BODIES));
    paths.push_back(ResourceFiles::BULL_PROPELLER);
    return paths;
}

// Drawn over the sand or the menu background, a picture must let it show
// around its figure; only the crowd, which fills its tiles, and the address
// window, a solid panel, may cover all they are drawn over.
bool mayBeOpaque(const std::string& path) {
    return path == ResourceFiles::TILE_PIECES[5] || path == ResourceFiles::TILE_PIECES[6] ||
           path == ResourceFiles::ADDRESS_WINDOW;
}

class PictureFiles : public ::testing::TestWithParam<ResourceFiles::PictureFile> {};

TEST_P(PictureFiles, LoadsAtTheSizeAndTransparencyTheGameDrawsIt) {
    const ResourceFiles::PictureFile picture = GetParam();
    ASSERT_TRUE(fileExists(built(picture.path))) << picture.path << " was not built";
    const Surface surface = loadPicture(picture.path);
    ASSERT_TRUE(surface) << picture.path << ": " << IMG_GetError();
    const int width = surface->w, height = surface->h;

    // Tiles and actors are drawn centred on a 32 x 32 tile; the credits and
    // controls are shown at their natural size and the opening picture four
    // times over, each filling the 1024 x 768 window.
    if (isOneOf(picture.path, tileSizedPictures())) {
        EXPECT_EQ(width, 32) << picture.path;
        EXPECT_EQ(height, 32) << picture.path;
    }
    if (picture.path == ResourceFiles::CREDITS_PICTURE ||
        picture.path == ResourceFiles::CONTROLS_PICTURE) {
        EXPECT_EQ(width, 1024) << picture.path;
        EXPECT_EQ(height, 768) << picture.path;
    }
    if (picture.path == ResourceFiles::OPENING_PICTURE) {
        EXPECT_EQ(width * 4, 1024) << picture.path;
        EXPECT_EQ(height * 4, 768) << picture.path;
    }

    switch (picture.use) {
    case ResourceFiles::DRAWN_OVER_SOMETHING:
        if (!mayBeOpaque(picture.path)) {
            EXPECT_EQ(lowestAlpha(surface.get()), 0)
                << picture.path << " has no fully transparent pixel around its figure"
                << (surface->format->Amask == 0 ? " (it has no alpha channel at all)" : "");
        }
        break;
    case ResourceFiles::COVERS_WINDOW:
        EXPECT_EQ(lowestAlpha(surface.get()), 255)
            << picture.path << " would let the cleared window show through";
        break;
    case ResourceFiles::LAYOUT:
        break; // the arena checks below read these tile by tile
    }
}

std::string pictureName(const ::testing::TestParamInfo<ResourceFiles::PictureFile>& info) {
    std::string name;
    for (char c : info.param.path.substr(sizeof("Resource/") - 1))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryPicture, PictureFiles,
                         ::testing::ValuesIn(ResourceFiles::allPictures()), pictureName);

// ---------------------------------------------------------------------------
// Arenas, read as the game reads them: every channel reduced to four bits,
// black solid, pure blue a spawn point, anything else floor.

enum Cell { FLOOR, SOLID, SPAWN };

int fourBits(Uint8 channel) {
    return static_cast<int>(std::lround(channel * 15.0 / 255.0));
}

Cell cellAsTheGameSeesIt(const SDL_Color& colour) {
    const int r = fourBits(colour.r), g = fourBits(colour.g), b = fourBits(colour.b);
    if (r == 0 && g == 0 && b == 0)
        return SOLID;
    if (r == 0 && g == 0 && b == 15)
        return SPAWN;
    return FLOOR;
}

Cell cellAsDrawn(const SDL_Color& colour) {
    if (colour.r == 0 && colour.g == 0 && colour.b == 0)
        return SOLID;
    if (colour.r == 0 && colour.g == 0 && colour.b == 255)
        return SPAWN;
    return FLOOR;
}

struct Arena {
    int width = 0, height = 0;
    std::vector<Cell> cells;
    Cell at(int x, int y) const { return cells[static_cast<size_t>(y * width + x)]; }
    bool isFloor(int x, int y) const { return at(x, y) != SOLID; }
    bool onBorder(int x, int y) const {
        return x == 0 || y == 0 || x == width - 1 || y == height - 1;
    }
};

struct Tile {
    int x, y;
    bool operator==(const Tile& o) const { return x == o.x && y == o.y; }
};

// Tiles of the floor reachable from the start in steps of one row or column.
std::vector<bool> reachableFrom(const Arena& arena, Tile start) {
    std::vector<bool> reached(arena.cells.size(), false);
    std::deque<Tile> queue = {start};
    reached[static_cast<size_t>(start.y * arena.width + start.x)] = true;
    while (!queue.empty()) {
        const Tile tile = queue.front();
        queue.pop_front();
        const Tile steps[4] = {
            {tile.x + 1, tile.y}, {tile.x - 1, tile.y}, {tile.x, tile.y + 1}, {tile.x, tile.y - 1}};
        for (const Tile& next : steps) {
            if (next.x < 0 || next.y < 0 || next.x >= arena.width || next.y >= arena.height)
                continue;
            const size_t index = static_cast<size_t>(next.y * arena.width + next.x);
            if (!reached[index] && arena.isFloor(next.x, next.y)) {
                reached[index] = true;
                queue.push_back(next);
            }
        }
    }
    return reached;
}

class ArenaLayouts : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        const std::string path = ResourceFiles::mapPicture(GetParam());
        const Surface surface = loadPicture(path);
        ASSERT_TRUE(surface) << path << ": " << IMG_GetError();
        arena.width = surface->w;
        arena.height = surface->h;
        for (int y = 0; y < arena.height; ++y)
            for (int x = 0; x < arena.width; ++x) {
                Uint8 alpha = 255;
                const SDL_Color colour = colourAt(surface.get(), x, y, &alpha);
                arena.cells.push_back(cellAsTheGameSeesIt(colour));
                if (cellAsDrawn(colour) != arena.cells.back())
                    misreadTiles.push_back({x, y});
            }
        for (int x = 0; x < arena.width; ++x) // column by column, as the game numbers them
            for (int y = 0; y < arena.height; ++y)
                if (arena.at(x, y) == SPAWN)
                    spawns.push_back({x, y});
        for (int y = 0; y < arena.height; ++y)
            for (int x = 0; x < arena.width; ++x)
                if (arena.onBorder(x, y) && arena.isFloor(x, y))
                    gaps.push_back({x, y});
    }

    Arena arena;
    std::vector<Tile> misreadTiles; // drawn as one kind, read by the game as another
    std::vector<Tile> spawns;
    std::vector<Tile> gaps;
};

TEST_P(ArenaLayouts, FitsTheWindowWithExactlyFourSpawnsOffTheBorder) {
    EXPECT_LE(arena.width, 32);
    EXPECT_LE(arena.height, 24);
    EXPECT_TRUE(misreadTiles.empty())
        << misreadTiles.size() << " tiles, the first at (" << misreadTiles[0].x << ", "
        << misreadTiles[0].y << "), change kind once reduced to four bits";
    ASSERT_EQ(spawns.size(), 4u);
    for (const Tile& spawn : spawns)
        EXPECT_FALSE(arena.onBorder(spawn.x, spawn.y)) << spawn.x << ", " << spawn.y;
}

// Bulls come in through gaps in the crowd on every side; a gap in a corner
// would let them in beside the stands, where nothing of the crowd is drawn.
TEST_P(ArenaLayouts, HasGapsInTheCrowdOnEverySideAwayFromTheCorners) {
    bool top = false, bottom = false, left = false, right = false;
    for (const Tile& gap : gaps) {
        const bool corner =
            (gap.x == 0 || gap.x == arena.width - 1) && (gap.y == 0 || gap.y == arena.height - 1);
        EXPECT_FALSE(corner) << "gap in the corner " << gap.x << ", " << gap.y;
        top |= gap.y == 0;
        bottom |= gap.y == arena.height - 1;
        left |= gap.x == 0;
        right |= gap.x == arena.width - 1;
    }
    EXPECT_TRUE(top && bottom && left && right)
        << "top " << top << " bottom " << bottom << " left " << left << " right " << right;
}

// Whatever leaves through a gap wraps round to the opposite edge and slides
// into the border tile there, which must be a gap too.
TEST_P(ArenaLayouts, EveryGapHasItsTwinOnTheOppositeSide) {
    for (const Tile& gap : gaps) {
        if (gap.y == 0 || gap.y == arena.height - 1) {
            EXPECT_TRUE(arena.isFloor(gap.x, arena.height - 1 - gap.y))
                << "gap " << gap.x << ", " << gap.y << " leads into the crowd";
        }
        if (gap.x == 0 || gap.x == arena.width - 1) {
            EXPECT_TRUE(arena.isFloor(arena.width - 1 - gap.x, gap.y))
                << "gap " << gap.x << ", " << gap.y << " leads into the crowd";
        }
    }
}

// Mirrored left to right and top to bottom, each spawn's mirror images are
// the other spawns: no helicopter starts in a better place than another.
TEST_P(ArenaLayouts, IsMirrorSymmetricSoNoSpawnIsFavoured) {
    for (int y = 0; y < arena.height; ++y)
        for (int x = 0; x < arena.width; ++x) {
            EXPECT_EQ(arena.at(x, y), arena.at(arena.width - 1 - x, y)) << x << ", " << y;
            EXPECT_EQ(arena.at(x, y), arena.at(x, arena.height - 1 - y)) << x << ", " << y;
        }
    ASSERT_EQ(spawns.size(), 4u);
    const Tile first = spawns[0];
    const std::vector<Tile> images = {first,
                                      {arena.width - 1 - first.x, first.y},
                                      {first.x, arena.height - 1 - first.y},
                                      {arena.width - 1 - first.x, arena.height - 1 - first.y}};
    for (const Tile& image : images)
        EXPECT_NE(std::find(spawns.begin(), spawns.end(), image), spawns.end())
            << "no spawn at the mirror image " << image.x << ", " << image.y;
}

TEST_P(ArenaLayouts, EverySpawnAndGapIsReachableFromEveryOther) {
    ASSERT_FALSE(spawns.empty());
    // One connected floor holds them all, so each reaches each.
    const std::vector<bool> reached = reachableFrom(arena, spawns[0]);
    auto isReached = [&](const Tile& tile) {
        return reached[static_cast<size_t>(tile.y * arena.width + tile.x)];
    };
    for (const Tile& spawn : spawns)
        EXPECT_TRUE(isReached(spawn)) << "spawn " << spawn.x << ", " << spawn.y;
    for (const Tile& gap : gaps)
        EXPECT_TRUE(isReached(gap)) << "gap " << gap.x << ", " << gap.y;
}

INSTANTIATE_TEST_SUITE_P(EveryArena, ArenaLayouts,
                         ::testing::Range(1, ResourceFiles::MAP_COUNT + 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "map" + std::to_string(info.param);
                         });

// ---------------------------------------------------------------------------
// Sounds, opened with the mixer set up as the game sets it up.

const int FULL_SCALE = 32767;
const int BELOW_ONE_DECIBEL = static_cast<int>(FULL_SCALE * 0.891); // -1 dBFS

struct Levels {
    int peak = 0;
    double mean = 0; // offset from zero, in full-scale units
};

Levels levelsOf(const Sint16* samples, size_t count) {
    Levels levels;
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
        levels.peak = std::max(levels.peak, std::abs(static_cast<int>(samples[i])));
        sum += samples[i];
    }
    levels.mean = count > 0 ? sum / count / FULL_SCALE : 0;
    return levels;
}

class Mixer : public ::testing::Test {
  protected:
    // The dummy driver opens audio on a machine without a sound card; the
    // disk driver writes the mixed output to a file the test can read.
    void openAudio(const char* driver) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
        Mix_Init(MIX_INIT_OGG);
        ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 1024), 0) << Mix_GetError();
        opened = true;
    }
    void TearDown() override {
        if (opened) {
            Mix_CloseAudio();
            Mix_Quit();
        }
        SDL_Quit();
    }
    bool opened = false;
};

std::vector<ResourceFiles::SoundFile> effects() {
    std::vector<ResourceFiles::SoundFile> found;
    for (const ResourceFiles::SoundFile& sound : ResourceFiles::allSounds())
        if (!sound.isMusic)
            found.push_back(sound);
    return found;
}

std::string musicPath() {
    for (const ResourceFiles::SoundFile& sound : ResourceFiles::allSounds())
        if (sound.isMusic)
            return sound.path;
    return "";
}

class SoundEffects : public Mixer,
                     public ::testing::WithParamInterface<ResourceFiles::SoundFile> {};

TEST_P(SoundEffects, AreShortPunchyAndClean) {
    const std::string path = built(GetParam().path);
    ASSERT_TRUE(fileExists(path)) << GetParam().path << " was not built";

    SDL_AudioSpec wavFormat;
    Uint8* buffer = nullptr;
    Uint32 bytes = 0;
    ASSERT_NE(SDL_LoadWAV(path.c_str(), &wavFormat, &buffer, &bytes), nullptr) << SDL_GetError();
    EXPECT_EQ(wavFormat.freq, 44100);
    EXPECT_EQ(wavFormat.format, AUDIO_S16LSB);
    const size_t frames = bytes / 2 / wavFormat.channels;
    const Sint16* samples = reinterpret_cast<const Sint16*>(buffer);
    const Levels levels = levelsOf(samples, bytes / 2);
    EXPECT_LT(levels.peak, BELOW_ONE_DECIBEL) << "peak reaches -1 dBFS";
    EXPECT_GT(levels.peak, FULL_SCALE / 10) << "quieter than -20 dBFS";
    EXPECT_LT(std::fabs(levels.mean), 0.002) << "offset from zero";
    EXPECT_LE(frames, 44100u * 3 / 2) << "longer than 1.5 s";
    // It sounds at once, and dies away instead of stopping with a click.
    size_t firstAudible = 0;
    while (firstAudible < bytes / 2 && std::abs(samples[firstAudible]) < FULL_SCALE / 100)
        ++firstAudible;
    EXPECT_LT(firstAudible / wavFormat.channels, 441u) << "more than 10 ms of silence first";
    EXPECT_LT(std::abs(samples[bytes / 2 - 1]), FULL_SCALE / 100) << "ends with a step";
    SDL_FreeWAV(buffer);

    openAudio("dummy");
    Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromFile(path.c_str(), "rb"), 1);
    ASSERT_NE(chunk, nullptr) << Mix_GetError();
    EXPECT_NE(Mix_PlayChannelTimed(-1, chunk, 0, -1), -1) << Mix_GetError();
    Mix_HaltChannel(-1);
    Mix_FreeChunk(chunk);
}

INSTANTIATE_TEST_SUITE_P(EverySoundEffect, SoundEffects, ::testing::ValuesIn(effects()),
                         [](const ::testing::TestParamInfo<ResourceFiles::SoundFile>& info) {
                             std::string name;
                             for (char c : info.param.path.substr(sizeof("Resource/sfx/") - 1))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// The mixer's own output while the music loops, captured by the disk driver.
class MusicLoop : public Mixer {
  protected:
    void SetUp() override {
        capturePath = "resources_test_music_" + std::to_string(getpid()) + ".raw";
        setenv("SDL_DISKAUDIOFILE", capturePath.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
    }
    void TearDown() override {
        Mixer::TearDown();
        std::remove(capturePath.c_str());
    }

    // Plays the music looping until the given seconds of output are written.
    std::vector<Sint16> capture(Mix_Music* music, double seconds) {
        const long wanted = static_cast<long>(seconds * 44100) * 4;
        EXPECT_EQ(Mix_PlayMusic(music, -1), 0) << Mix_GetError();
        for (int waited = 0; fileSize(capturePath) < wanted && waited < 120000; waited += 20)
            SDL_Delay(20);
        Mix_HaltMusic();
        Mix_CloseAudio();
        opened = false;
        std::vector<Sint16> samples(static_cast<size_t>(std::max(0L, fileSize(capturePath))) / 2);
        FILE* file = std::fopen(capturePath.c_str(), "rb");
        if (file != nullptr) {
            samples.resize(std::fread(samples.data(), 2, samples.size(), file));
            std::fclose(file);
        }
        return samples;
    }

    std::string capturePath;
};

// Frames of the loop: where the music starts in the capture and how long one
// round lasts, found where the start comes round again sample for sample.
struct LoopPlace {
    size_t start = 0;
    size_t length = 0;
};

LoopPlace findLoop(const std::vector<Sint16>& samples, size_t shortest, size_t longest) {
    LoopPlace loop;
    const size_t frames = samples.size() / 2;
    size_t first = 0;
    while (first < frames && samples[2 * first] == 0 && samples[2 * first + 1] == 0)
        ++first;
    loop.start = first - first % 1024; // music starts with a mixer buffer
    const size_t compared = 4096;
    for (size_t length = shortest; length <= longest && first + length + compared < frames;
         ++length)
        if (std::equal(samples.begin() + 2 * first, samples.begin() + 2 * (first + compared),
                       samples.begin() + 2 * (first + length))) {
            loop.length = length;
            break;
        }
    return loop;
}

TEST_F(MusicLoop, LoopsForEverWithoutAGapOrAClickAtTheSeam) {
    ASSERT_TRUE(fileExists(built(musicPath()))) << musicPath() << " was not built";
    openAudio("disk");
    Mix_Music* music = Mix_LoadMUS(built(musicPath()).c_str());
    ASSERT_NE(music, nullptr) << Mix_GetError();
    const std::vector<Sint16> samples = capture(music, 95);
    Mix_FreeMusic(music);

    const LoopPlace loop = findLoop(samples, 30 * 44100, 90 * 44100);
    ASSERT_GT(loop.length, 0u) << "the music does not come round again within 30 to 90 s";
    const Levels levels = levelsOf(&samples[2 * loop.start], 2 * loop.length);
    EXPECT_LT(levels.peak, BELOW_ONE_DECIBEL) << "peak reaches -1 dBFS";
    EXPECT_LT(std::fabs(levels.mean), 0.002) << "offset from zero";

    const size_t seam = loop.start + loop.length; // first frame of the second round
    for (int channel = 0; channel < 2; ++channel) {
        auto at = [&](size_t frame) { return static_cast<int>(samples[2 * frame + channel]); };
        // No gap: every 10 ms around the seam carries sound above -60 dBFS.
        int silentWindows = 0;
        double firstSilence = 0;
        for (size_t window = seam - 22050; window < seam + 22050; window += 441) {
            int loudest = 0;
            for (size_t frame = window; frame < window + 441; ++frame)
                loudest = std::max(loudest, std::abs(at(frame)));
            if (loudest <= FULL_SCALE / 1000 && silentWindows++ == 0)
                firstSilence = (static_cast<double>(window) - seam) / 44100;
        }
        EXPECT_EQ(silentWindows, 0) << "silent 10 ms windows, the first " << firstSilence
                                    << " s from the seam, channel " << channel;
        // No click: the step across the seam is no larger than the music's
        // own steps just before and after it.
        int largestNearby = 0;
        for (size_t frame = seam - 441; frame < seam + 441; ++frame)
            if (frame != seam)
                largestNearby = std::max(largestNearby, std::abs(at(frame) - at(frame - 1)));
        EXPECT_LE(std::abs(at(seam) - at(seam - 1)), largestNearby) << "channel " << channel;
    }
}

TEST_F(Mixer, TheFontOpensAndRendersWithItsLicenceBesideIt) {
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    TTF_Font* font = TTF_OpenFont(built(ResourceFiles::FONT).c_str(), 16);
    ASSERT_NE(font, nullptr) << TTF_GetError();
    const SDL_Color white = {255, 255, 255, 0};
    SDL_Surface* text = TTF_RenderText_Blended(font, "Corrivane 0123456789", white);
    ASSERT_NE(text, nullptr) << TTF_GetError();
    EXPECT_GT(text->w, 100);
    EXPECT_GT(text->h, 10);
    SDL_FreeSurface(text);
    TTF_CloseFont(font);
    TTF_Quit();
    EXPECT_TRUE(fileExists(built("Resource/LICENSE-LiberationSans.txt")));
}

} // namespace
