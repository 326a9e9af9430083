// The herd's pictures and sounds from the built Resource folder, and bulls and
// explosions drawn in a real OpenGL window under the private display.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <deque>

#include <GL/gl.h>
#include <SDL.h>
#include <SDL_mixer.h>

#include "engine/inv_texture.h"
#include "engine/resource_path.h"
#include "game/enemy_manager.h"
#include "game/explosion.h"
#include "game/map.h"
#include "game/player_manager.h"
#include "game/sound_cues.h"
#include "net/network_link.h"
#include "support/arena_session.h"
#include "support/display.h"
#include "support/herd_scene.h"
#include "support/loopback_link.h"
#include "support/session_access.h"

using namespace HerdScene;

namespace {

// The texel a square picture drawn centred and turned by a multiple of 90
// degrees (counter-clockwise on the screen) shows at offset (dx, dy) from its
// top-left pixel.
Rgba turnedTexel(const std::vector<Rgba>& texels, int side, int dx, int dy, float rotation) {
    const int quarterTurns = (static_cast<int>(rotation / 90.0f) % 4 + 4) % 4;
    int u = dx, v = dy;
    for (int i = 0; i < quarterTurns; ++i) {
        const int oldU = u;
        u = side - 1 - v;
        v = oldU;
    }
    return texels[v * side + u];
}

// Layers of square pictures, bottom first, each centred on one point.
struct Layer {
    std::vector<Rgba> texels;
    int side;
    float rotation;
};

// How many pixels of the square of `side` centred on `centre` differ from the
// layers blended over black.
int wrongPixels(const Picture& drawn, Vector2 centre, int side, const std::vector<Layer>& layers) {
    int wrong = 0;
    for (int dy = 0; dy < side; ++dy)
        for (int dx = 0; dx < side; ++dx) {
            Rgba expected{0, 0, 0, 255};
            for (const Layer& layer : layers) {
                const int inset = (side - layer.side) / 2;
                const int u = dx - inset, v = dy - inset;
                if (u >= 0 && v >= 0 && u < layer.side && v < layer.side)
                    expected = blendOver(
                        turnedTexel(layer.texels, layer.side, u, v, layer.rotation), expected);
            }
            const Rgba shown = drawn.at(static_cast<int>(centre.x) - side / 2 + dx,
                                        static_cast<int>(centre.y) - side / 2 + dy);
            if (!isNear(shown, expected, 3))
                ++wrong;
        }
    return wrong;
}

// The herd's real pictures and sounds in a real OpenGL window, with the mixer
// on SDL's dummy audio device so that sounds load and play.
class HerdPictures : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        openGameWindow();
        setDataRoot(CORRIVANE_BUILD_DIR);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        audioOpen = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 &&
                    Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 1024) == 0;
        EnemyManager::loadResources();
    }

    static std::vector<Rgba> texelsOf(const InvTexture* texture) { return readTexels(*texture); }

    static Mix_Chunk* soundPlaying() {
        for (int channel = 0; channel < Mix_AllocateChannels(-1); ++channel)
            if (Mix_Playing(channel))
                return Mix_GetChunk(channel);
        return nullptr;
    }

    static bool audioOpen;
    ArenaSession session{ARENA};
};
bool HerdPictures::audioOpen = false;

TEST_F(HerdPictures, LoadsEveryPictureAndBothSounds) {
    for (int32_t kind = 0; kind < ENEMY_KIND_COUNT; ++kind) {
        const InvTexture* body = EnemyManager::getBodyTexture(kind);
        ASSERT_NE(body, nullptr) << kind;
        EXPECT_TRUE(body->hasTexture());
        for (int32_t other = 0; other < kind; ++other)
            EXPECT_NE(body->getTextureId(), EnemyManager::getBodyTexture(other)->getTextureId());
    }
    for (const int32_t outside : {-1, ENEMY_KIND_COUNT, INT_MAX})
        EXPECT_EQ(EnemyManager::getBodyTexture(outside), nullptr);
    ASSERT_NE(EnemyManager::getPropellerTexture(), nullptr);
    ASSERT_NE(EnemyManager::getExplosionTexture(0), nullptr);
    ASSERT_NE(EnemyManager::getExplosionTexture(1), nullptr);
    EXPECT_EQ(EnemyManager::getExplosionTexture(2), nullptr);
    // The white circle is the lighter of the two.
    const std::vector<Rgba> white = texelsOf(EnemyManager::getExplosionTexture(0));
    const std::vector<Rgba> black = texelsOf(EnemyManager::getExplosionTexture(1));
    const size_t centre = white.size() / 2 + EnemyManager::getExplosionTexture(0)->getWidth() / 2;
    EXPECT_GT(white[centre].r + white[centre].g + white[centre].b,
              black[centre].r + black[centre].g + black[centre].b);
    ASSERT_TRUE(audioOpen) << Mix_GetError();
    EXPECT_NE(EnemyManager::getChargeSound(), nullptr);
    EXPECT_NE(EnemyManager::getExplosionSound(), nullptr);
    EXPECT_NE(EnemyManager::getChargeSound(), EnemyManager::getExplosionSound());
}

TEST_F(HerdPictures, AChargePlaysTheChargeSoundAndAnExplosionItsOwn) {
    ASSERT_TRUE(audioOpen);
    Mix_HaltChannel(-1);
    session.addPlayer(0, 8, 4);
    auto bull = makeBull(Normal, 0, MIDDLE, Heading{0, -1});
    // The rules ask for the sound; the session plays it after the update.
    bull->update(sessionPlay(), 0.0);
    ASSERT_TRUE(bull->charging);
    EXPECT_EQ(soundPlaying(), nullptr) << "nothing plays inside the update";
    SoundCues::playWaiting();
    EXPECT_EQ(soundPlaying(), EnemyManager::getChargeSound());

    Mix_HaltChannel(-1);
    bull->update(sessionPlay(), 0.05); // charging on: no second charge sound
    SoundCues::playWaiting();
    EXPECT_EQ(soundPlaying(), nullptr);

    const Explosion explosion(2, 2);
    SoundCues::playWaiting();
    EXPECT_EQ(soundPlaying(), EnemyManager::getExplosionSound());
    Mix_HaltChannel(-1);
}

TEST_F(HerdPictures, ABullShowsTheBodyOfItsKindUnderThePropellerWhereItSlides) {
    const std::vector<Rgba> propeller = texelsOf(EnemyManager::getPropellerTexture());
    struct Case {
        EnemyKind kind;
        Heading motion;
        float progress;
        float angle;
        float propellerAngle;
    };
    const Case cases[] = {
        {Normal, {0, 0}, 0.0f, 0.0f, 0.0f},
        {Fast, {1, 0}, 0.5f, 270.0f, 90.0f},
        {Curve, {0, 1}, 0.25f, 180.0f, -90.0f},
        {Knuckle, {-1, 0}, 0.75f, 90.0f, 180.0f},
        {FastThrusters, {0, -1}, -0.5f, 0.0f, -270.0f},
    };
    for (const Case& c : cases) {
        auto bull = makeBull(c.kind, 0, GridPoint{3, 2}, Heading{1, 0});
        bull->dirX = c.motion.x;
        bull->dirY = c.motion.y;
        bull->progress = c.progress;
        bull->angle = c.angle;
        bull->propellerAngle = c.propellerAngle;
        clearFramebuffer();
        bull->draw(sessionMap());
        const Picture drawn = readFramebuffer();
        const Vector2 slid = session.map().tileToScreen(3, 2) +
                             Vector2(c.motion.x * c.progress * 32, c.motion.y * c.progress * 32);
        const std::vector<Layer> layers = {
            {texelsOf(EnemyManager::getBodyTexture(c.kind)), 32, c.angle},
            {propeller, 32, c.propellerAngle},
        };
        EXPECT_EQ(wrongPixels(drawn, slid, 32, layers), 0) << "kind " << c.kind;
    }
}

TEST_F(HerdPictures, AnExplosionShowsItsCircleCentredOnItsTileOverTheBulls) {
    heldBull(GridPoint{4, 4}, true, Curve).progress = 0.0f;
    heldBull(GridPoint{4, 4}, false).progress = 0.0f;
    EnemyManager::update(sessionPlay(), 0.01); // they meet; bull 1 waits a frame, destroyed
    ASSERT_EQ(EnemyManager::explosionCount(), 1);
    const Vector2 anchor = session.map().tileToScreen(4, 4);
    const std::vector<Rgba> normalBody = texelsOf(EnemyManager::getBodyTexture(Normal));
    const std::vector<Rgba> propeller = texelsOf(EnemyManager::getPropellerTexture());
    Enemy* under = EnemyManager::find(1);
    for (int32_t frame = 0; frame < 2; ++frame) {
        ASSERT_NE(under, nullptr);
        ASSERT_EQ(EnemyManager::getExplosions()[0].frame, frame);
        clearFramebuffer();
        EnemyManager::draw(sessionMap());
        const Picture drawn = readFramebuffer();
        const std::vector<Layer> layers = {
            {normalBody, 32, 0.0f},
            {propeller, 32, under->propellerAngle},
            {texelsOf(EnemyManager::getExplosionTexture(frame)), 48, 0.0f},
        };
        EXPECT_EQ(wrongPixels(drawn, anchor, 48, layers), 0) << "frame " << frame;
        // The blink flips; bull 1 leaves and a walking bull takes its place.
        under->propellerAngle = 0.0f;
        EnemyManager::update(sessionPlay(), EXPLOSION_BLINK_PERIOD);
        ASSERT_EQ(EnemyManager::find(1), nullptr);
        under = &heldBull(GridPoint{4, 4}, false);
        under->progress = 0.0f;
    }
}

} // namespace
