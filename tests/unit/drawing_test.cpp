// Where textures land in the window: position, origin, angle, scale and the
// four corners of drawQuad, read back from the real framebuffer; and the
// drawing colour that stays in force.
#include <gtest/gtest.h>

#include <memory>

#include "engine/inv_texture.h"
#include "support/build_tree.h"
#include "support/display.h"
#include "support/png_writer.h"

namespace {

const Rgba RED{255, 0, 0, 255};
const Rgba GREEN{0, 255, 0, 255};
const Rgba BLUE{0, 0, 255, 255};
const Rgba WHITE{255, 255, 255, 255};

// Alpha is left out on purpose: a cleared pixel reads back as black with alpha 255, so a test on
// alpha would call the whole empty window lit.
bool isLit(Rgba c) {
    return c.r != 0 || c.g != 0 || c.b != 0;
}

// The colour is captured by value, so the returned test still works after the argument is gone.
std::function<bool(Rgba)> is(Rgba colour) {
    return [colour](Rgba c) { return c == colour; };
}

class DrawingTest : public ::testing::Test {
  protected:
    // Textures need a live OpenGL context, so the window opens before the first test loads one.
    // gtest runs this once per suite, and PlacementTest, a suite of its own, runs it again through
    // inheritance.
    static void SetUpTestSuite() { openGameWindow(); }

    void SetUp() override {
        // The tint outlives the texture it was set through and the test that set it. Without this
        // reset a tinted test would shift the exact colours the next one compares.
        InvTexture::setColor(Color());
        clearFramebuffer();
    }
    // Runs after a failed assertion too, so a test that stops halfway under a red or
    // half-transparent tint does not pass it on to other suites drawing in the same window.
    void TearDown() override { InvTexture::setColor(Color()); }

    // Goes through a real PNG file, so loading is exercised along with drawing. The counter gives
    // each picture of a test its own name; otherwise a second load would overwrite the first file.
    std::unique_ptr<InvTexture> load(const Picture& picture) {
        const std::string path = folder.file("picture" + std::to_string(++written) + ".png");
        writePng(path, picture, PngForm::RGBA_32);
        return std::make_unique<InvTexture>(path.c_str());
    }

    // 100 x 50, green, with its rightmost 10 columns blue and its top-left
    // texel red: every turn and flip shows.
    std::unique_ptr<InvTexture> markedImage() {
        Picture picture(100, 50, 4, GREEN);
        // Right and bottom bounds are exclusive: 90 to 100 fills columns 90 to 99.
        picture.fillRect(90, 0, 100, 50, BLUE);
        picture.set(0, 0, RED);
        return load(picture);
    }

    // gtest builds a new fixture for each test, so both the folder and the count in `written`
    // start fresh.
    TempFolder folder;
    int written = 0;
};

// Boxes are left, top, right, bottom in window pixels, the last two exclusive. {150, 75, 250, 125}
// is thus the full 100 x 50 image.
struct PlacementCase {
    const char* name;
    // The origin is a point of the image, counted from its top-left, and it lands on the position:
    // (200, 100) less (50, 25) puts the top-left corner at (150, 75).
    Vector2 position, origin;
    float angle;
    float scale; // 0: the form without a scale
    Box image;   // where the whole image lands
    // Tells apart turns that cover the same area: 90 and 270 degrees both fill {175, 50, 225,
    // 150}, but the blue strip is at the top for one and at the bottom for the other.
    Box blueEdge;
};

void PrintTo(const PlacementCase& c, std::ostream* out) {
    *out << c.name;
}

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from DrawingTest.
class PlacementTest : public DrawingTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, PutsTheImageWherePositionOriginAngleAndScaleSay) {
    const PlacementCase& c = GetParam();
    const auto image = markedImage();
    // An exact comparison is enough because the table holds a literal 0 as the mark for the
    // three-argument form. A real scale of zero therefore cannot be a case here.
    if (c.scale == 0.0f)
        image->draw(c.position, c.origin, c.angle);
    else
        image->draw(c.position, c.origin, c.angle, c.scale);
    const Picture frame = readFramebuffer();
    // Boxes are compared through describe() so that a failure prints them as text.
    EXPECT_EQ(describe(findBounds(frame, isLit)), describe(c.image));
    EXPECT_EQ(describe(findBounds(frame, is(BLUE))), describe(c.blueEdge));
}

// HalfSizeTurned is the one case with half pixels: 100 x 50 at 0.5 is 50 x 25, turned 25 wide and
// 50 high, so x runs from 187.5 to 212.5. The expected box takes column 187 and leaves out 212.
// Blue shrinks from 10 columns to 5, giving y 75 to 80. PartlyOffTheWindow starts at (-50, -25),
// so only its lower right quarter is seen.
INSTANTIATE_TEST_SUITE_P(
    Forms, PlacementTest,
    ::testing::Values(
        PlacementCase{
            "CentredOrigin", {200, 100}, {50, 25}, 0, 0, {150, 75, 250, 125}, {240, 75, 250, 125}},
        PlacementCase{
            "TopLeftOrigin", {10, 20}, {0, 0}, 0, 0, {10, 20, 110, 70}, {100, 20, 110, 70}},
        // Counter-clockwise on the screen: the right edge turns to face the top.
        PlacementCase{
            "QuarterTurn", {200, 100}, {50, 25}, 90, 0, {175, 50, 225, 150}, {175, 50, 225, 60}},
        PlacementCase{
            "HalfTurn", {200, 100}, {50, 25}, 180, 0, {150, 75, 250, 125}, {150, 75, 160, 125}},
        PlacementCase{"ThreeQuarterTurn",
                      {200, 100},
                      {50, 25},
                      270,
                      0,
                      {175, 50, 225, 150},
                      {175, 140, 225, 150}},
        PlacementCase{"NegativeQuarterTurn",
                      {200, 100},
                      {50, 25},
                      -90,
                      0,
                      {175, 50, 225, 150},
                      {175, 140, 225, 150}},
        PlacementCase{"TurnAboutTheTopLeftCorner",
                      {300, 300},
                      {0, 0},
                      90,
                      0,
                      {300, 200, 350, 300},
                      {300, 200, 350, 210}},
        PlacementCase{
            "DoubleSize", {200, 100}, {50, 25}, 0, 2, {100, 50, 300, 150}, {280, 50, 300, 150}},
        PlacementCase{"ScaleOneAsWithout",
                      {200, 100},
                      {50, 25},
                      0,
                      1,
                      {150, 75, 250, 125},
                      {240, 75, 250, 125}},
        PlacementCase{"HalfSizeTurned",
                      {200, 100},
                      {50, 25},
                      90,
                      0.5f,
                      {187, 75, 212, 125},
                      {187, 75, 212, 80}},
        PlacementCase{
            "PartlyOffTheWindow", {0, 0}, {50, 25}, 0, 0, {0, 0, 50, 25}, {40, 0, 50, 25}}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

TEST_F(DrawingTest, WithTheTopLeftOriginTheFirstTexelIsAtThePosition) {
    const auto image = markedImage();
    image->draw(Vector2(321, 123), Vector2(0, 0), 0.0f);
    const Picture frame = readFramebuffer();
    EXPECT_EQ(frame.at(321, 123), RED);
    EXPECT_EQ(frame.at(322, 123), GREEN);
    EXPECT_EQ(frame.at(320, 123), (Rgba{0, 0, 0, 255}));
    // One red texel must give exactly one red pixel, so at scale 1 nothing may be blurred into its
    // neighbours or shifted by a fraction.
    EXPECT_EQ(describe(findBounds(frame, is(RED))), describe(Box{321, 123, 322, 124}));
}

// The four corners each get their own quarter of the image.
Picture quarters() {
    // White fills everything first and survives only in the bottom-left quarter, which no
    // rectangle covers.
    Picture picture(64, 48, 4, WHITE);
    picture.fillRect(0, 0, 32, 24, RED);
    picture.fillRect(32, 0, 64, 24, GREEN);
    picture.fillRect(32, 24, 64, 48, BLUE);
    return picture;
}

TEST_F(DrawingTest, DrawQuadOverTheWindowCornersCoversTheWindow) {
    const auto image = load(quarters());
    // Corners go top-left, top-right, bottom-right, bottom-left. The 64 x 48 image is stretched 16
    // times each way, so its middle at (32, 24) falls on (512, 384).
    image->drawQuad(Vector2(0, 0), Vector2(1024, 0), Vector2(1024, 768), Vector2(0, 768));
    const Picture frame = readFramebuffer();
    EXPECT_EQ(describe(findBounds(frame, is(RED))), describe(Box{0, 0, 512, 384}));
    EXPECT_EQ(describe(findBounds(frame, is(GREEN))), describe(Box{512, 0, 1024, 384}));
    EXPECT_EQ(describe(findBounds(frame, is(BLUE))), describe(Box{512, 384, 1024, 768}));
    EXPECT_EQ(describe(findBounds(frame, is(WHITE))), describe(Box{0, 384, 512, 768}));
}

TEST_F(DrawingTest, DrawQuadGivesTheFirstCornerTheImagesTopLeft) {
    const auto image = load(quarters());
    // a top-right, b top-left, c bottom-left, d bottom-right: a mirror image.
    image->drawQuad(Vector2(300, 100), Vector2(100, 100), Vector2(100, 200), Vector2(300, 200));
    const Picture frame = readFramebuffer();
    // Red, the image's top-left quarter, follows the first corner to the right-hand side. These
    // corners also run round the quad in the opposite direction from the test above, so it must be
    // drawn whichever way it faces.
    EXPECT_EQ(describe(findBounds(frame, is(RED))), describe(Box{200, 100, 300, 150}));
    EXPECT_EQ(describe(findBounds(frame, is(GREEN))), describe(Box{100, 100, 200, 150}));
    EXPECT_EQ(describe(findBounds(frame, is(BLUE))), describe(Box{100, 150, 200, 200}));
}

TEST_F(DrawingTest, TransparentTexelsLeaveWhatIsBehind) {
    // The see-through texels are white with alpha 0, not black: if alpha were ignored they would
    // paint white over the blue. Only the top two rows are opaque.
    Picture ring(20, 20, 4, Rgba{255, 255, 255, 0});
    ring.fillRect(0, 0, 20, 2, WHITE);
    const auto back = load(Picture(40, 40, 4, BLUE));
    const auto front = load(ring);
    // The back picture has to be drawn first, since blending mixes a texel with what the
    // framebuffer already holds.
    back->draw(Vector2(0, 0), Vector2(0, 0), 0.0f);
    front->draw(Vector2(10, 10), Vector2(0, 0), 0.0f);
    const Picture frame = readFramebuffer();
    // The front picture starts at (10, 10), so (15, 10) shows its opaque texel (5, 0) and (15, 15)
    // its transparent texel (5, 5).
    EXPECT_EQ(frame.at(15, 10), WHITE);
    EXPECT_EQ(frame.at(15, 15), BLUE);
}

// The tint is OpenGL's current colour: set once, it holds for every texture
// drawn after it, whichever texture it was set through.
TEST_F(DrawingTest, SetColorStaysInForceForLaterTextures) {
    const auto first = load(Picture(10, 10, 4, WHITE));
    const auto second = load(Picture(10, 10, 4, WHITE));
    // Half-transparent white over black gives 127.5 per channel, hence the expected 128 with a
    // tolerance of 1. The four draws that follow cover both textures, both forms of draw and
    // drawQuad.
    InvTexture::setColor(Color(1, 1, 1, 0.5f));
    first->draw(Vector2(0, 0), Vector2(0, 0), 0.0f);
    second->draw(Vector2(20, 0), Vector2(0, 0), 0.0f);
    second->draw(Vector2(40, 0), Vector2(0, 0), 0.0f, 2.0f);
    second->drawQuad(Vector2(80, 0), Vector2(90, 0), Vector2(90, 10), Vector2(80, 10));
    InvTexture::setColor(Color(1, 1, 1, 1));
    first->draw(Vector2(100, 0), Vector2(0, 0), 0.0f);
    InvTexture::setColor(Color(1, 0, 0, 1));
    second->draw(Vector2(120, 0), Vector2(0, 0), 0.0f);

    const Picture frame = readFramebuffer();
    // Each x lies inside one drawing: 0 to 10, 20 to 30, 40 to 60 at double size, and 80 to 90.
    for (int x : {5, 25, 45, 85})
        EXPECT_TRUE(isNear(frame.at(x, 5), Rgba{128, 128, 128, 255}, 1))
            << "x " << x << ": " << describe(frame.at(x, 5));
    EXPECT_EQ(frame.at(105, 5), WHITE);
    // The tint multiplies the texels, so a white picture under a red tint comes out pure red.
    EXPECT_EQ(frame.at(125, 5), (Rgba{255, 0, 0, 255}));
}

} // namespace
