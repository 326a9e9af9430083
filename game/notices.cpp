#include "game/notices.h"

#include <deque>
#include <memory>

#include "app/settings.h"
#include "engine/inv_texture.h"
#include "engine/shapes.h"
#include "engine/trace.h"

namespace {

constexpr size_t MOST_PASSING_LINES = 3;
constexpr float FIRST_LINE_TOP = 84.0f; // below the badges
constexpr float PANEL_PAD_X = 12.0f, PANEL_PAD_Y = 5.0f;
constexpr float LINE_SPACING = 6.0f;
const Color PANEL_COLOUR(0.0f, 0.0f, 0.0f, 0.8f);
const char* const COLOUR_NAMES[] = {"Red", "Blue", "Green", "Yellow"};

// One text and its picture.
struct Line {
    std::string text;
    std::unique_ptr<InvTexture> picture;
    double secondsLeft = 0.0;

    explicit Line(const std::string& shown, double seconds = 0.0)
        : text(shown), picture(InvTexture::renderUtf8(shown, getFont())), secondsLeft(seconds) {
        trace("message: %s", shown.c_str());
    }
};

std::unique_ptr<Line> status;
std::deque<Line> passing;
std::unique_ptr<Line> banner;
const std::string nothing;

// The same text again keeps the old picture, so a caller may repeat it every frame without a new
// rendering or trace line.
void replace(std::unique_ptr<Line>& line, const std::string& text) {
    if (line && line->text == text)
        return;
    line = std::make_unique<Line>(text);
}

float panelHeight(const InvTexture& text) {
    return static_cast<float>(text.getHeight()) + 2 * PANEL_PAD_Y;
}

// Centred, the panel's top at `top`; the next line's top below this one.
float drawLine(const Line& line, float top) {
    // A line whose text gave no picture takes no room: the next one starts at the same top.
    if (!line.picture)
        return top;
    const InvTexture& text = *line.picture;
    // Whole-number halves keep the text on whole pixels: a text 101 wide on a screen 800 wide
    // starts at 400 - 50 = 350.
    const Vector2 corner(
        static_cast<float>(getScreenWidth() / 2 - static_cast<int>(text.getWidth() / 2)),
        top + PANEL_PAD_Y);
    Notices::drawPanel(corner.x, corner.y, static_cast<float>(text.getWidth()),
                       static_cast<float>(text.getHeight()));
    text.draw(corner, Vector2(0, 0), 0.0f);
    return top + panelHeight(text) + LINE_SPACING;
}

} // namespace

namespace Notices {

void setStatus(const std::string& text) {
    replace(status, text);
}

void clearStatus() {
    status.reset();
}

// The reference lasts only until the status is next replaced or cleared.
const std::string& getStatus() {
    return status ? status->text : nothing;
}

void post(const std::string& text, double seconds) {
    passing.emplace_back(text, seconds);
    while (passing.size() > MOST_PASSING_LINES)
        passing.pop_front();
}

std::vector<std::string> getPassing() {
    std::vector<std::string> texts;
    for (const Line& line : passing)
        texts.push_back(line.text);
    return texts;
}

void setBanner(const std::string& text) {
    replace(banner, text);
}

void clearBanner() {
    banner.reset();
}

const std::string& getBanner() {
    return banner ? banner->text : nothing;
}

void update(double seconds) {
    for (Line& line : passing)
        line.secondsLeft -= seconds;
    // Lines start with equal time and lose it equally, so the oldest, at the front, runs out first
    // and the rest need no check.
    while (!passing.empty() && !(passing.front().secondsLeft > 0))
        passing.pop_front();
}

void draw() {
    float top = FIRST_LINE_TOP;
    if (status)
        top = drawLine(*status, top);
    for (const Line& line : passing)
        top = drawLine(line, top);
    if (banner && banner->picture) {
        const float middle = static_cast<float>(getScreenHeight() / 2);
        // Half the whole panel is taken off, padding included: a text 20 high has a panel of 30,
        // which starts 15 above the middle.
        drawLine(*banner, middle - panelHeight(*banner->picture) / 2);
    }
}

void clear() {
    status.reset();
    passing.clear();
    banner.reset();
}

std::string colourName(int32_t slot) {
    if (slot < 0 || slot >= 4)
        return "Nobody";
    return COLOUR_NAMES[slot];
}

void drawPanel(float textLeft, float textTop, float textWidth, float textHeight) {
    drawPanel(textLeft, textTop, textWidth, textHeight, PANEL_PAD_X, PANEL_PAD_Y);
}

void drawPanel(float textLeft, float textTop, float textWidth, float textHeight, float padX,
               float padY) {
    Shapes::fillRect(textLeft - padX, textTop - padY, textWidth + 2 * padX, textHeight + 2 * padY,
                     PANEL_COLOUR);
}

} // namespace Notices
