#include "support/display.h"

#include "engine/inv_texture.h"

#include <GL/gl.h>
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "app/frame.h"
#include "app/settings.h"
#include "engine/resource_path.h"
#include "game/resource_files.h"
#include "support/subprocess.h"

namespace {

constexpr double SERVER_START_SECONDS = 20.0;

// Xvfb writes its display number to this descriptor once it accepts clients.
std::string readDisplayNumber(int fd, pid_t server) {
    std::string number;
    const double deadline = monotonicSeconds() + SERVER_START_SECONDS;
    while (number.find('\n') == std::string::npos) {
        // The time left is worked out anew on each pass, so a number that arrives in pieces cannot
        // stretch the deadline.
        const int waitMs = static_cast<int>((deadline - monotonicSeconds()) * 1000);
        pollfd p{fd, POLLIN, 0};
        if (waitMs <= 0 || poll(&p, 1, waitMs) == 0)
            throw std::runtime_error("Xvfb did not report a display in time");
        char buffer[32];
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            int status = 0;
            waitpid(server, &status, WNOHANG);
            throw std::runtime_error("Xvfb ended before it reported a display");
        }
        // One read may bring part of the number: "1" and then "2\n" give display 12, which is why
        // the loop waits for the newline.
        number.append(buffer, static_cast<size_t>(got));
    }
    return number.substr(0, number.find('\n'));
}

// Asks with SIGTERM and looks 200 times, 10 ms apart, for the child to end. After these two
// seconds SIGKILL forces it, and the blocking wait leaves no zombie behind.
void stopProcess(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

XServer::XServer() : XServer("1024x768x24") {}

XServer::XServer(const std::string& screen) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    SpawnOptions options;
    // Both pipe ends close on exec, so the write end has to be named here for the server to
    // inherit it under the number that -displayfd is given.
    options.keepFd = fds[1];
    pid = spawnProcess({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                        "-nolisten", "tcp", "-noreset"},
                       options);
    owner = getpid();
    // While this process held a write end too, a server that died early would not show as end of
    // file, and the start would wait out its full time.
    close(fds[1]);
    try {
        name = ":" + readDisplayNumber(fds[0], pid);
    } catch (...) {
        // No destructor runs for an object whose constructor throws, so the pipe and the process
        // are given up here.
        close(fds[0]);
        stopProcess(pid);
        throw;
    }
    close(fds[0]);
}

XServer::~XServer() {
    // A forked child (a death test) must not stop its parent's server.
    if (pid > 0 && getpid() == owner)
        stopProcess(pid);
}

bool XServer::isRunning() const {
    // Signal 0 tests whether the process exists, which a dead child not yet waited for still does.
    // The waitpid result of 0 is what says that it has not ended.
    return pid > 0 && kill(pid, 0) == 0 && waitpid(pid, nullptr, WNOHANG) == 0;
}

Picture XServer::screenshot() const {
    // xwd dumps the root window into a pipe; convert reads the dump from it
    // and writes a PPM on its standard output.
    int dump[2];
    if (pipe2(dump, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    SpawnOptions options;
    options.stdoutFd = dump[1];
    const pid_t xwd = spawnProcess({"xwd", "-root", "-silent", "-display", name}, options);
    // With this copy closed, convert sees the end of the dump as soon as xwd finishes.
    close(dump[1]);
    const CommandResult ppm =
        runCommand({"/usr/bin/convert", "xwd:-", "ppm:-"}, Environment(), 30.0, dump[0]);
    close(dump[0]);
    int status = 0;
    waitpid(xwd, &status, 0);
    // Both programs have to succeed, as convert's exit code alone does not tell whether xwd got
    // its dump.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || ppm.exitCode != 0)
        throw std::runtime_error("no screenshot of display " + name);
    return decodePpm(ppm.output);
}

namespace {

// Gives the rest of the line after the first place the label stands, or an empty string without
// the label. On a last line without a newline the length becomes very large, and substr cuts it to
// what is there.
std::string valueAfter(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    if (at == std::string::npos)
        return "";
    const size_t start = at + label.size();
    return text.substr(start, text.find('\n', start) - start);
}

// The label may end at its colon: from "Width: 1024" atoi gets " 1024" and skips the blank. A
// missing label gives 0.
int numberAfter(const std::string& text, const std::string& label) {
    return std::atoi(valueAfter(text, label).c_str());
}

// Takes the text between the first and the last quote, so quotes within a title survive. A window
// without a quoted name gives an empty string.
std::string quotedName(const std::string& firstLine) {
    const size_t open = firstLine.find('"');
    const size_t close = firstLine.rfind('"');
    return open == std::string::npos || close <= open
               ? ""
               : firstLine.substr(open + 1, close - open - 1);
}

std::vector<std::string> childIds(const std::string& listing) {
    std::vector<std::string> ids;
    size_t at = 0;
    while ((at = listing.find("\n     0x", at)) != std::string::npos) {
        // Steps over the newline and five blanks, six characters, so the id starts at its "0x" and
        // runs to the next blank.
        at += 6;
        ids.push_back(listing.substr(at, listing.find(' ', at) - at));
    }
    return ids;
}

} // namespace

std::vector<TopWindow> XServer::topWindows() const {
    const CommandResult listing =
        runCommand({"xwininfo", "-root", "-children", "-display", name}, Environment(), 10.0);
    if (listing.exitCode != 0)
        throw std::runtime_error("xwininfo could not list the windows of " + name);
    std::vector<TopWindow> windows;
    for (const std::string& id : childIds(listing.output)) {
        const CommandResult info =
            runCommand({"xwininfo", "-id", id, "-display", name}, Environment(), 10.0);
        if (info.exitCode != 0)
            continue; // gone in the meantime
        TopWindow window;
        window.id = id;
        // The search starts at 1 to pass over a newline at the very front of the output, which
        // would otherwise leave an empty first line.
        window.name = quotedName(info.output.substr(0, info.output.find('\n', 1)));
        window.x = numberAfter(info.output, "Absolute upper-left X:");
        window.y = numberAfter(info.output, "Absolute upper-left Y:");
        window.width = numberAfter(info.output, "Width:");
        window.height = numberAfter(info.output, "Height:");
        window.viewable = valueAfter(info.output, "Map State: ") == "IsViewable";
        window.overrideRedirect = valueAfter(info.output, "Override Redirect State: ") == "yes";
        windows.push_back(window);
    }
    return windows;
}

XServer& usePrivateDisplay() {
    static std::unique_ptr<XServer> server;
    if (std::getenv("CORRIVANE_NO_DISPLAY") != nullptr)
        throw std::runtime_error("this test program runs without a display and may open none");
    if (!server) {
        // A program that measures the game on a larger screen names it.
        const char* screen = std::getenv("CORRIVANE_PRIVATE_SCREEN");
        server = screen != nullptr && screen[0] != '\0' ? std::make_unique<XServer>(screen)
                                                        : std::make_unique<XServer>();
        setenv("DISPLAY", server->getName().c_str(), 1);
        // Never the session's own server, whatever else the environment says.
        unsetenv("XAUTHORITY");
    }
    return *server;
}

void openGameWindow() {
    static bool opened = false;
    if (opened)
        return;
    // SDL connects to the server that DISPLAY names during SDL_Init, so the private one has to be
    // in place before.
    usePrivateDisplay();
    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        throw std::runtime_error(std::string("SDL_Init: ") + SDL_GetError());
    // Registered after the server started, so it runs before the server stops.
    std::atexit(SDL_Quit);
    // SDL takes OpenGL attributes into account when it makes the window, so this has to come
    // before SDL_SetVideoMode.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (SDL_SetVideoMode(getScreenWidth(), getScreenHeight(), getBitsPerPixel(), SDL_OPENGL) ==
        nullptr)
        throw std::runtime_error(std::string("SDL_SetVideoMode: ") + SDL_GetError());
    SDL_WM_SetCaption("Corrivane", "");
    IMG_Init(IMG_INIT_PNG);
    setUpOpenGl(getScreenWidth(), getScreenHeight());
    // Set last, so that an attempt that threw is not taken for an open window.
    opened = true;
}

void openGameFont() {
    openGameWindow();
    if (getFont() != nullptr)
        return;
    if (!TTF_WasInit() && TTF_Init() != 0)
        throw std::runtime_error("TTF_Init failed");
    setDataRoot(CORRIVANE_BUILD_DIR);
    TTF_Font* font = TTF_OpenFont(resourcePath(ResourceFiles::FONT).c_str(), 16);
    // Without the built Resource folder's font, the system's copy serves at the same size.
    if (font == nullptr)
        font = TTF_OpenFont("/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf", 16);
    if (font == nullptr)
        throw std::runtime_error("no LiberationSans-Bold.ttf to open");
    setFont(font);
}

std::string xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const CommandResult result =
        runCommand(argv, {{"DISPLAY", usePrivateDisplay().getName()}}, 10.0);
    if (result.exitCode != 0)
        throw std::runtime_error("xdotool " + arguments.at(0) + " failed");
    return result.output;
}

std::string ownWindowId() {
    openGameWindow();
    // The search waits until a window exists that has both this process's id and exactly this
    // title. If several match, the first line is taken.
    const std::string found = xdotool(
        {"search", "--sync", "--all", "--pid", std::to_string(getpid()), "--name", "^Corrivane$"});
    return found.substr(0, found.find('\n'));
}

void clearFramebuffer() {
    openGameWindow();
    glClearColor(0, 0, 0, 0);
    // The depth buffer goes too, or depths left by an earlier drawing could hide parts of the
    // next.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

Picture readFramebuffer() {
    openGameWindow();
    const int width = getScreenWidth(), height = getScreenHeight();
    Picture picture(width, height, 3);
    std::vector<uint8_t> bottomUp(picture.rowBytes() * height);
    glFinish();
    glReadBuffer(GL_BACK);
    // The game's own pack alignment stays as it was (its texel read-back relies on it).
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // Rows must lie without padding, as the buffer is sized for that. At a width of 1023 a row has
    // 3069 bytes, which an alignment of 4 would stretch to 3072, past the end of the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    glPopClientAttrib();
    // OpenGL delivers the bottom row first, so the rows are turned over: at a height of 768, row 0
    // of the picture comes from row 767.
    for (int y = 0; y < height; ++y)
        std::copy_n(bottomUp.data() + (height - 1 - y) * picture.rowBytes(), picture.rowBytes(),
                    picture.data() + y * picture.rowBytes());
    return picture;
}

std::vector<Rgba> readTexels(const InvTexture& texture) {
    // glGetTexImage does not know the size of this vector, so the texture's level 0 must measure
    // exactly getWidth by getHeight.
    std::vector<Rgba> texels(texture.getWidth() * texture.getHeight());
    glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}
