// Where the game's 1024 x 768 picture stands in a window or screen of any
// size: as large as fits, centred, a whole factor when it fills nearly as much.
#include <gtest/gtest.h>

#include "app/picture_fit.h"

namespace {

TEST(PictureFit, FitsCentredAsLargeAsItCanWithWholeFactorsWhereTheyNearlyFill) {
    struct Case {
        int windowWidth, windowHeight;
        int left, top, width, height;
        double scale;
    } cases[] = {
        {1024, 768, 0, 0, 1024, 768, 1.0},         // the game's own size
        {1920, 1080, 240, 0, 1440, 1080, 1.40625}, // wide: bars left and right
        {2560, 1440, 320, 0, 1920, 1440, 1.875},
        {1280, 1024, 0, 32, 1280, 960, 1.25}, // tall: bars above and below
        {2048, 1536, 0, 0, 2048, 1536, 2.0},
        {2100, 1600, 26, 32, 2048, 1536, 2.0},      // 2.05 fits: 2 fills nearly as much
        {3840, 2160, 480, 0, 2880, 2160, 2.8125},   // 2 would leave a third empty
        {800, 600, 0, 0, 800, 600, 800.0 / 1024.0}, // smaller than the picture
        {1025, 769, 0, 0, 1024, 768, 1.0},          // an odd pixel left over
        {0, 768, 0, 0, 0, 0, 1.0},                  // no window yet
    };
    for (const Case& c : cases) {
        const PictureFit fit = fitPicture(c.windowWidth, c.windowHeight, 1024, 768);
        const std::string at =
            std::to_string(c.windowWidth) + " x " + std::to_string(c.windowHeight);
        EXPECT_EQ(fit.left, c.left) << at;
        EXPECT_EQ(fit.top, c.top) << at;
        EXPECT_EQ(fit.width, c.width) << at;
        EXPECT_EQ(fit.height, c.height) << at;
        EXPECT_DOUBLE_EQ(fit.scale, c.scale) << at;
    }
}

} // namespace
