// The session's pictures and sounds, loaded by the real loaders from the
// build's Resource folder into a real OpenGL window: each picture makes one
// texture, and loading them again frees the first set (the sanitized build's
// leak checker sees any sound or texture object that was lost).
#include <GL/gl.h>
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>

#include "engine/resource_path.h"
#include "game/engine_screen.h"
#include "game/resource_files.h"
#include "support/build_tree.h"
#include "support/display.h"

namespace {

// Texture names OpenGL has handed out and not yet taken back. Names are
// small numbers given out in order, so a scan this far sees every one.
constexpr GLuint HIGHEST_NAME_SCANNED = 4096;

int liveTextures() {
    int live = 0;
    for (GLuint name = 1; name <= HIGHEST_NAME_SCANNED; ++name)
        if (glIsTexture(name))
            ++live;
    return live;
}

// Every picture the session draws, each file counted once; the arena layouts
// are read when a game starts, not at loading.
int picturesToLoad() {
    std::set<std::string> files;
    for (const ResourceFiles::PictureFile& picture : ResourceFiles::allPictures())
        if (picture.use != ResourceFiles::LAYOUT)
            files.insert(picture.path);
    return static_cast<int>(files.size());
}

class SessionLoading : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        openGameWindow();
        openGameFont();
        const auto missing = missingGameFiles(buildFolder());
        if (!missing.empty())
            throw std::runtime_error("game files not built, first " + missing[0]);
        setDataRoot(CORRIVANE_BUILD_DIR);
        // The dummy device opens, so the sounds and the tune really load.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 ||
            Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 1024) != 0)
            throw std::runtime_error(std::string("no dummy audio: ") + SDL_GetError());
    }
    static void TearDownTestSuite() { Mix_CloseAudio(); }
};

TEST_F(SessionLoading, EachPictureIsOneTextureAndASecondLoadReplacesTheFirst) {
    const int before = liveTextures();
    {
        EngineScreen first;
        EXPECT_EQ(liveTextures() - before, picturesToLoad())
            << "the tile pictures are shared by the map and the arena's batches";
    }
    EngineScreen second;
    EXPECT_EQ(liveTextures() - before, picturesToLoad()) << "the first load's textures were kept";
}

} // namespace
