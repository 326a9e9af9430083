// Textures from image files and surfaces: their size and OpenGL format, their
// texels as uploaded, the 4-bit texel read-back, rendered text and release.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL_image.h>
#include <cmath>
#include <memory>

#include "app/settings.h"
#include "engine/inv_texture.h"
#include "support/build_tree.h"
#include "support/display.h"
#include "support/png_writer.h"

namespace {

// A colour per texel that no other texel of the row or column shares, so a
// row read with the wrong stride shows at once. A palette holds 256 colours
// at most, so its pattern repeats every 8 texels.
Rgba patternAt(int x, int y, bool withAlpha, bool forPalette) {
    // Eight columns by eight rows leave at most 64 different colours, so the picture fits a
    // palette at any size.
    if (forPalette) {
        x %= 8;
        y %= 8;
    }
    // For the texel (3, 2) with alpha this gives red 21, green 22, blue 255 as 3 + 2 is odd, and
    // alpha 255 - 15 - 2 = 238. Red does not wrap round up to column 36 (252), the last one of the
    // widest picture here, and alpha is still 55 at (36, 20).
    return Rgba{static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 11),
                static_cast<uint8_t>((x + y) % 2 ? 255 : 0),
                withAlpha ? static_cast<uint8_t>(255 - x * 5 - y) : uint8_t(255)};
}

Picture pattern(int width, int height, bool withAlpha, bool forPalette = false) {
    Picture picture(width, height, withAlpha ? 4 : 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.set(x, y, patternAt(x, y, withAlpha, forPalette));
    return picture;
}

// The texture's level 0 at full precision, straight from OpenGL.
Picture readTexture(const InvTexture& texture) {
    // Four channels whatever the texture's format: at four bytes a texel no row needs padding
    // under OpenGL's default pack alignment of 4. The buffer is sized by the texture's own
    // getters, so they must match the uploaded level or glGetTexImage would write past the end.
    Picture picture(static_cast<int>(texture.getWidth()), static_cast<int>(texture.getHeight()), 4);
    glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return picture;
}

// Asks the driver about level 0 rather than the class, so a getter that disagrees with the real
// upload is found out. Without a successful query the value stays 0.
GLint levelParameter(const InvTexture& texture, GLenum name) {
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

// Differences, described, or "" when the texture holds the picture exactly.
std::string compareTexels(const Picture& texels, const Picture& expected) {
    // Covers the expected picture's area, so the texels must be at least that large. The count
    // goes up only for texels that differ, because && tests the colours first, and the text stops
    // growing after five of them.
    std::string differences;
    int shown = 0;
    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
            if (texels.at(x, y) != expected.at(x, y) && shown++ < 5)
                differences += "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                               describe(texels.at(x, y)) + ", not " + describe(expected.at(x, y)) +
                               "\n";
    return differences;
}

class InvTextureTest : public ::testing::Test {
  protected:
    // Runs once for each suite built on this fixture, derived ones included, so the window is
    // asked for several times in one process.
    static void SetUpTestSuite() { openGameWindow(); }

    // The returned path may be used as write(...).c_str() within a constructor call: the temporary
    // string lives until the end of that full expression.
    std::string write(const char* name, const Picture& picture, PngForm form) {
        const std::string path = folder.file(name);
        writePng(path, picture, form);
        return path;
    }

    TempFolder folder;
};

struct FileCase {
    const char* name;
    int width, height;
    PngForm form;
    GLenum textureFormat;
};

// gtest finds this by argument-dependent lookup and prints the name in failure messages instead of
// the struct's raw bytes.
void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.name;
}

class TextureFileTest : public InvTextureTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(TextureFileTest, UploadsTheImageAtItsOwnSizeTexelForTexel) {
    const FileCase& c = GetParam();
    const bool withAlpha = c.form == PngForm::RGBA_32;
    const bool forPalette = c.form == PngForm::PALETTE_8;
    const Picture picture = pattern(c.width, c.height, withAlpha, forPalette);
    const InvTexture texture(write("picture.png", picture, c.form).c_str());

    EXPECT_EQ(texture.getWidth(), static_cast<uint32_t>(c.width));
    EXPECT_EQ(texture.getHeight(), static_cast<uint32_t>(c.height));
    EXPECT_EQ(texture.getTextureFormat(), c.textureFormat);
    EXPECT_EQ(levelParameter(texture, GL_TEXTURE_WIDTH), c.width);
    EXPECT_EQ(levelParameter(texture, GL_TEXTURE_HEIGHT), c.height);
    // Comparing two truth values serves both formats: a GL_RGB texture must have no alpha bits, a
    // GL_RGBA one at least one.
    EXPECT_EQ(levelParameter(texture, GL_TEXTURE_ALPHA_SIZE) > 0, c.textureFormat == GL_RGBA);
    EXPECT_EQ(compareTexels(readTexture(texture), picture), "");
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TextureFileTest,
    ::testing::Values(
        // Odd widths pad each row of a 3-byte surface; a wrong alignment shears them.
        FileCase{"Rgb37x21", 37, 21, PngForm::RGB_24, GL_RGB},
        FileCase{"Rgb1x1", 1, 1, PngForm::RGB_24, GL_RGB},
        FileCase{"Rgb2x3", 2, 3, PngForm::RGB_24, GL_RGB},
        FileCase{"Rgb36x5", 36, 5, PngForm::RGB_24, GL_RGB},
        FileCase{"Rgba37x21", 37, 21, PngForm::RGBA_32, GL_RGBA},
        FileCase{"Rgba3x1", 3, 1, PngForm::RGBA_32, GL_RGBA},
        // Wider than any power of two it would be rounded to.
        FileCase{"Rgb33x1", 33, 1, PngForm::RGB_24, GL_RGB},
        // A layout as an image editor may save it: a palette becomes RGBA.
        FileCase{"Palette37x21", 37, 21, PngForm::PALETTE_8, GL_RGBA},
        FileCase{"Palette4x4", 4, 4, PngForm::PALETTE_8, GL_RGBA}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; });

// Palette files mark transparency in three ways, which SDL_image loads as a
// colour-keyed palette (one clear entry) or expands to RGBA (the others).
struct PaletteAlphaCase {
    const char* name;
    std::vector<std::pair<int, Rgba>> marked; // texel x (row 1) and its colour
};

void PrintTo(const PaletteAlphaCase& c, std::ostream* out) {
    *out << c.name;
}

class PaletteAlphaTest : public InvTextureTest,
                         public ::testing::WithParamInterface<PaletteAlphaCase> {};

TEST_P(PaletteAlphaTest, KeepsEveryEntrysColourAndAlpha) {
    // Opaque blue and one opaque green entry stand beside the marked ones, so the case with one
    // clear entry has three palette colours. An alpha applied to the wrong entry shows up in these
    // opaque texels.
    Picture picture(5, 3, 4, Rgba{0, 0, 255, 255});
    picture.set(0, 0, Rgba{20, 200, 40, 255});
    for (const auto& [x, colour] : GetParam().marked)
        picture.set(x, 1, colour);
    const InvTexture texture(write("palette.png", picture, PngForm::PALETTE_8).c_str());
    EXPECT_EQ(texture.getTextureFormat(), static_cast<GLenum>(GL_RGBA));
    EXPECT_EQ(compareTexels(readTexture(texture), picture), "");
    // Every marked red is 255, which the 4-bit read-back returns as exactly 1.0; a colour lost
    // together with its alpha would give another value.
    for (const auto& [x, colour] : GetParam().marked)
        EXPECT_EQ(texture.getPixel(x, 1).r, colour.r / 255.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Transparency, PaletteAlphaTest,
    ::testing::Values(PaletteAlphaCase{"OneClearWhiteEntry", {{1, Rgba{255, 255, 255, 0}}}},
                      PaletteAlphaCase{"TwoClearEntries",
                                       {{1, Rgba{255, 255, 255, 0}}, {4, Rgba{255, 0, 0, 0}}}},
                      PaletteAlphaCase{"TranslucentEntry", {{2, Rgba{255, 255, 255, 136}}}}),
    [](const ::testing::TestParamInfo<PaletteAlphaCase>& info) { return info.param.name; });

TEST_F(InvTextureTest, TheSurfaceConstructorLeavesTheSurfaceToTheCaller) {
    SDL_Surface* surface = IMG_Load(write("s.png", pattern(9, 4, true), PngForm::RGBA_32).c_str());
    ASSERT_NE(surface, nullptr);
    {
        // The inner block destroys the first texture before the surface is looked at again, so a
        // destructor that freed the surface would show below.
        const InvTexture texture(surface);
        EXPECT_EQ(compareTexels(readTexture(texture), pattern(9, 4, true)), "");
    }
    // Still the caller's, whole: the texture took a copy.
    EXPECT_EQ(surface->w, 9);
    const InvTexture again(surface);
    EXPECT_EQ(compareTexels(readTexture(again), pattern(9, 4, true)), "");
    SDL_FreeSurface(surface);
}

// Layout pictures use only full and empty channels, which survive the 4-bit
// read-back exactly.
Picture layoutColours(int width, int height) {
    static const Rgba colours[] = {{0, 0, 0, 255},     {0, 0, 255, 255},   {255, 255, 255, 255},
                                   {255, 0, 0, 255},   {0, 255, 0, 255},   {255, 255, 0, 255},
                                   {255, 0, 255, 255}, {0, 255, 255, 255}, {255, 255, 255, 0}};
    Picture picture(width, height, 4);
    // Steps of 3 along a row and 5 down a column: the first three rows begin with colours 0 3 6, 5
    // 8 2 and 1 4 7, so the top left 3 x 3 texels already show all nine.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.set(x, y, colours[(x * 3 + y * 5) % 9]);
    return picture;
}

struct PixelCase {
    const char* name;
    int width, height;
    PngForm form;
};

void PrintTo(const PixelCase& c, std::ostream* out) {
    *out << c.name;
}

class GetPixelTest : public InvTextureTest, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(GetPixelTest, ReadsEveryTexelBackExactlyForFullAndEmptyChannels) {
    const PixelCase& c = GetParam();
    Picture picture = layoutColours(c.width, c.height);
    if (c.form == PngForm::RGB_24)
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                picture.set(x, y, Rgba{picture.at(x, y).r, picture.at(x, y).g, picture.at(x, y).b});
    const InvTexture texture(write("layout.png", picture, c.form).c_str());
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const Rgba want =
                c.form == PngForm::RGB_24
                    ? Rgba{picture.at(x, y).r, picture.at(x, y).g, picture.at(x, y).b, 255}
                    : picture.at(x, y);
            const Color got = texture.getPixel(x, y);
            // Exact equality is meant: 0 / 255 and 255 / 255 are 0 and 1 without rounding, and so
            // are the lowest and highest 4-bit steps.
            EXPECT_EQ(got.r, want.r / 255.0f) << x << ", " << y;
            EXPECT_EQ(got.g, want.g / 255.0f) << x << ", " << y;
            EXPECT_EQ(got.b, want.b / 255.0f) << x << ", " << y;
            EXPECT_EQ(got.a, want.a / 255.0f) << x << ", " << y;
        }
}

// Packed at 4 bits a channel, a row of 7 texels takes 14 bytes and one of 8 takes 16, so odd and
// even widths differ in whether a row is padded to a multiple of 4.
INSTANTIATE_TEST_SUITE_P(
    Widths, GetPixelTest,
    ::testing::Values(PixelCase{"OddWidthRgba", 7, 5, PngForm::RGBA_32},
                      PixelCase{"EvenWidthRgba", 8, 5, PngForm::RGBA_32},
                      PixelCase{"OddWidthRgb", 7, 3, PngForm::RGB_24},
                      PixelCase{"EvenWidthRgb", 6, 3, PngForm::RGB_24},
                      PixelCase{"OneColumn", 1, 4, PngForm::RGB_24},
                      PixelCase{"ArenaSizedPalette", 32, 24, PngForm::PALETTE_8}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return info.param.name; });

TEST_F(InvTextureTest, GetPixelReducesEachChannelToOneOfSixteenSteps) {
    Picture picture(3, 1, 4);
    // 0x11, 0xee and 0x44 are multiples of 17 and so exact steps (1, 14 and 4 of 15); 0x80 lies
    // between two.
    picture.set(0, 0, Rgba{0x80, 0x11, 0xee, 0x44});
    picture.set(1, 0, Rgba{0x10, 0x20, 0x30, 0x40});
    // 127 and 128 lie on either side of the middle between steps 7 (119) and 8 (136), so they must
    // go to different steps; 1 must fall to 0 and 254 rise to 1.0.
    picture.set(2, 0, Rgba{1, 254, 127, 128});
    const InvTexture texture(write("steps.png", picture, PngForm::RGBA_32).c_str());
    for (int x = 0; x < 3; ++x) {
        const Color got = texture.getPixel(x, 0);
        const Rgba want = picture.at(x, 0);
        for (const auto& [channel, value] : {std::pair<float, uint8_t>{got.r, want.r},
                                             {got.g, want.g},
                                             {got.b, want.b},
                                             {got.a, want.a}}) {
            const float steps = channel * 15.0f;
            // This comparison allows a few units of float slack, since a step divided by 15 and
            // multiplied again may miss the whole number slightly.
            EXPECT_FLOAT_EQ(steps, std::round(steps)) << "not a whole step at x " << x;
            // Steps lie 1/15 apart, so half a step, 1/30, admits only the nearest one; the small
            // addition allows for float rounding.
            EXPECT_NEAR(channel, value / 255.0f, 1.0f / 30.0f + 1e-6f) << "x " << x;
        }
    }
}

TEST_F(InvTextureTest, RenderTextGivesWhiteTextOfTheFontsHeight) {
    openGameFont();
    std::unique_ptr<InvTexture> text(InvTexture::renderText("Corrivane 1.2", getFont()));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getTextureFormat(), static_cast<GLenum>(GL_RGBA));
    EXPECT_EQ(static_cast<int>(text->getHeight()), TTF_FontHeight(getFont()));
    EXPECT_GT(text->getWidth(), 60u);
    EXPECT_LT(text->getWidth(), 160u);
    // Every texel is white; only its alpha draws the letters.
    const Picture texels = readTexture(*text);
    long inked = 0;
    for (int y = 0; y < texels.getHeight(); ++y)
        for (int x = 0; x < texels.getWidth(); ++x) {
            const Rgba c = texels.at(x, y);
            if (c.a == 0)
                continue;
            ++inked;
            // The expected alpha is the texel's own, so soft letter edges pass and only the colour
            // is compared. The outer brackets keep the macro from splitting the braces at their
            // commas.
            EXPECT_EQ(c, (Rgba{255, 255, 255, c.a})) << x << ", " << y;
        }
    // Without a minimum, an entirely clear texture would pass the loop above unchecked.
    EXPECT_GT(inked, 100);
    // Wider text, wider texture.
    std::unique_ptr<InvTexture> longer(InvTexture::renderText("Corrivane 1.2.3.4", getFont()));
    ASSERT_NE(longer, nullptr);
    EXPECT_GT(longer->getWidth(), text->getWidth());
}

TEST_F(InvTextureTest, RenderTextOfNothingIsNull) {
    openGameFont();
    EXPECT_EQ(InvTexture::renderText("", getFont()), nullptr);
    EXPECT_EQ(InvTexture::renderText("text", nullptr), nullptr);
}

TEST_F(InvTextureTest, ReleaseDeletesTheNameOnceAndKeepsTheSize) {
    InvTexture texture(write("r.png", pattern(5, 6, false), PngForm::RGB_24).c_str());
    const GLuint name = texture.getTextureId();
    ASSERT_TRUE(glIsTexture(name));
    texture.release();
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_FALSE(texture.hasTexture());
    texture.release();
    EXPECT_FALSE(texture.hasTexture());
    EXPECT_EQ(texture.getWidth(), 5u);
    EXPECT_EQ(texture.getHeight(), 6u);
    // OpenGL keeps an error until it is fetched, so this covers the calls above as well, not just
    // the last release.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(InvTextureTest, UploadReplacesTheTextureItHolds) {
    InvTexture texture(write("u.png", pattern(4, 4, false), PngForm::RGB_24).c_str());
    const GLuint first = texture.getTextureId();
    const Picture other = pattern(3, 2, true);
    // Size and format change at once: 4 x 4 in RGB becomes 3 x 2 in RGBA, and the format must
    // match the four channels of the picture's data.
    texture.upload(3, 2, other.data(), GL_RGBA);
    // Two outcomes pass: the same name used again, or a new name with the old one deleted. Only a
    // new name beside a living old one is a leak.
    EXPECT_FALSE(first != texture.getTextureId() && glIsTexture(first)) << "old name left behind";
    EXPECT_EQ(texture.getWidth(), 3u);
    EXPECT_EQ(texture.getHeight(), 2u);
    EXPECT_EQ(compareTexels(readTexture(texture), other), "");
}

} // namespace
