#pragma once
// A private X server for the tests, and the game's OpenGL window opened in
// the test process itself. Nothing here touches the session's own display.
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/picture.h"

class InvTexture;

// A window that is a direct child of the root window.
struct TopWindow {
    std::string id; // "0x..."
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
    // Placed by the program itself, beyond any window manager: the kind of
    // window SDL shows full screen.
    bool overrideRedirect = false;
};

// An Xvfb of 1024 x 768 x 24 on a display number the server picks itself, so
// test programs running side by side never meet. Several game processes may
// share one.
class XServer {
  public:
    XServer();
    // A screen of another size and depth, "WIDTHxHEIGHTxDEPTH".
    explicit XServer(const std::string& screen);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", for DISPLAY.
    const std::string& getName() const { return name; }
    bool isRunning() const;
    // The whole root window, as the screen shows it now.
    Picture screenshot() const;
    std::vector<TopWindow> topWindows() const;

  private:
    pid_t pid = -1;
    pid_t owner = -1; // the process that started it, and alone stops it
    std::string name;
};

// The test program's own X server, started on first use and stopped when the
// program ends; DISPLAY of this process points at it from then on. Its screen
// is 1024 x 768 unless CORRIVANE_PRIVATE_SCREEN names another
// ("WIDTHxHEIGHTxDEPTH").
XServer& usePrivateDisplay();

// The game's window in this process: SDL video, a 1024 x 768 x 32 OpenGL
// window (not full screen), captioned "Corrivane", with the game's projection, PNG loading and the
// font library. Opened once; later calls do nothing. Textures may be made and
// drawn after it.
void openGameWindow();

// The game's font ("Resource/LiberationSans-Bold.ttf" at 16 points) for
// getFont, from the built Resource folder; opened once after the window.
void openGameFont();

// Runs xdotool on the private display with the arguments; throws when it fails.
std::string xdotool(const std::vector<std::string>& arguments);
// The id of this process's own game window, for xdotool.
std::string ownWindowId();

// Clears the back buffer to black, ready for one drawing.
void clearFramebuffer();
// What has been drawn into the back buffer since the last clear, top row first.
Picture readFramebuffer();

// What a texture holds, texel by texel, top row first.
std::vector<Rgba> readTexels(const InvTexture& texture);
