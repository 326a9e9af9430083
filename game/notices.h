#pragma once
// What the game tells its players on screen, over any arena: light text on a
// dark panel. A status line stays until it is replaced (the state of a join),
// passing lines go after a few seconds (who came and went), and a banner in
// the middle tells the round's outcome or the pause. Each new text also goes
// to the trace as "message: <text>".
#include <cstdint>
#include <string>
#include <vector>

class InvTexture;

namespace Notices {

void setStatus(const std::string& text);
void clearStatus();
const std::string& getStatus();

// A passing line, shown for four seconds unless told otherwise.
void post(const std::string& text, double seconds = 4.0);
// The passing lines shown now, oldest first.
std::vector<std::string> getPassing();

void setBanner(const std::string& text);
void clearBanner();
const std::string& getBanner();

// Passing lines count down; nothing else moves.
void update(double seconds);
void draw();
// Everything gone, as when a game ends.
void clear();

// A helicopter's name on screen: its colour, "Red", "Blue", "Green", "Yellow".
std::string colourName(int32_t slot);

// A dark panel a little larger than the box of text it goes behind: how the
// game's other lines (the lobby's) are made legible too.
void drawPanel(float textLeft, float textTop, float textWidth, float textHeight);
// The same with a margin of its own, for small marks such as a badge's score.
void drawPanel(float textLeft, float textTop, float textWidth, float textHeight, float padX,
               float padY);

} // namespace Notices
