// Pictures decoded ahead on worker threads come out as the loader's own
// IMG_Load would give them, once each, and only for the files asked for.
#include <gtest/gtest.h>

#include <SDL_image.h>
#include <cstring>
#include <string>
#include <vector>

#include "engine/picture_prefetch.h"
#include "engine/resource_path.h"
#include "game/resource_files.h"

namespace {

bool sameSurface(SDL_Surface* a, SDL_Surface* b) {
    if (a->w != b->w || a->h != b->h || a->pitch != b->pitch ||
        a->format->BytesPerPixel != b->format->BytesPerPixel)
        return false;
    return std::memcmp(a->pixels, b->pixels, static_cast<size_t>(a->pitch) * a->h) == 0;
}

TEST(PicturePrefetch, GivesEachPictureAsLoadedOnceAndNothingElse) {
    setDataRoot(CORRIVANE_BUILD_DIR);
    // A full-window RGB picture, a small RGBA one, one asked for twice, and a
    // file that is not there.
    const std::vector<std::string> paths = {
        ResourceFiles::MENU_BACKGROUND, ResourceFiles::BULL_PROPELLER,
        ResourceFiles::CONTROLS_PICTURE, ResourceFiles::BULL_PROPELLER, "Resource/missing.png"};
    PicturePrefetch::start(paths);
    for (const char* path : {ResourceFiles::MENU_BACKGROUND, ResourceFiles::BULL_PROPELLER,
                             ResourceFiles::CONTROLS_PICTURE}) {
        SCOPED_TRACE(path);
        SDL_Surface* prefetched = PicturePrefetch::take(path);
        ASSERT_NE(prefetched, nullptr);
        SDL_Surface* loaded = IMG_Load(resourcePath(path).c_str());
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(sameSurface(prefetched, loaded));
        SDL_FreeSurface(loaded);
        SDL_FreeSurface(prefetched);
        EXPECT_EQ(PicturePrefetch::take(path), nullptr) << "given a second time";
    }
    EXPECT_EQ(PicturePrefetch::take("Resource/missing.png"), nullptr);
    EXPECT_EQ(PicturePrefetch::take(ResourceFiles::CREDITS_PICTURE), nullptr) << "never asked for";
    PicturePrefetch::finish();
}

} // namespace
