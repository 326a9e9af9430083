#pragma once
// The real game program, started under a private X server, watched through
// its standard output and driven with real key events.
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/build_tree.h"
#include "support/display.h"
#include "support/picture.h"
#include "support/subprocess.h"

struct ExitStatus {
    bool exited = false; // by exit or return from main; else killed by a signal
    int code = -1;
    int signal = 0;
};

std::string describe(const ExitStatus& status);

// How many of the lines from `from` on begin with `start`.
size_t countStartingWith(const std::vector<std::string>& lines, size_t from,
                         const std::string& start);

// How keys reach the window. Focus then the XTEST extension is the path of a
// real keyboard; straight to the window (XSendEvent) reaches a window that
// another program's keyboard grab would otherwise keep them from. XTEST alone
// sends them wherever the X server's focus is, as a keyboard does: with no
// window manager, to the window under the pointer.
enum class KeyDelivery { FOCUS_THEN_XTEST, SEND_TO_WINDOW, XTEST_TO_FOCUS };

// Games that share one X server must run with --windowed: a second
// full-screen SDL window waits for ever for the first one's input grab.
class GameProcess {
  public:
    // Starts the game built beside the tests with the arguments given, in the
    // build folder, with DISPLAY set to the server's. SDL_AUDIODRIVER defaults
    // to "dummy", CORRIVANE_LAN_SEARCH and CORRIVANE_INTERNET to "off" (no search
    // of the real network, no router asked) and XDG_CONFIG_HOME to an empty
    // folder of this game's own (no settings file) unless the environment
    // names them.
    GameProcess(XServer& display, const std::vector<std::string>& arguments = {},
                const Environment& environment = {});
    // The same for another copy of the program, such as an installed one.
    GameProcess(XServer& display, const std::string& program,
                const std::vector<std::string>& arguments, const Environment& environment);
    // Kills the game if it still runs.
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    pid_t getPid() const { return pid; }

    // Standard output, line by line, every line since the start kept.
    // The index of the first line at or after `from` that matches, waiting up
    // to the time-out for it; none when it did not come (or the game ended).
    std::optional<size_t> waitForMatch(const std::function<bool(const std::string&)>& matches,
                                       double timeoutSeconds, size_t from = 0);
    bool waitForLine(const std::string& line, double timeoutSeconds);
    // The first line that starts with the prefix, or none.
    std::optional<std::string> waitForLineStartingWith(const std::string& prefix,
                                                       double timeoutSeconds);
    const std::vector<std::string>& getLines();
    // Everything written to standard error so far.
    const std::string& getErrorOutput();
    // The lines and the error output, for a failure message.
    std::string transcript();

    // The game's window ("Corrivane", owned by this process) once it is shown
    // at its full size; its id for xdotool.
    std::string waitForWindow(double timeoutSeconds);
    void setKeyDelivery(KeyDelivery delivery) { keyDelivery = delivery; }
    // Key names are X key symbol names: "Up", "Return", "Escape", "space", "a".
    void keyDown(const std::string& key);
    void keyUp(const std::string& key);
    void pressKey(const std::string& key);
    void typeText(const std::string& text);
    // Moves the pointer to a point of the screen, as a mouse does.
    void movePointer(int x, int y);

    Picture screenshot() const { return display.screenshot(); }

    // SIGSTOP and SIGCONT: while stopped, the screen keeps the last picture
    // the game drew, however long a screenshot takes. Its clock runs on, so
    // the first pass after it counts the whole pause.
    void pause();
    void resume();
    void terminate(); // SIGTERM, which SDL turns into a window-close request
    void kill();      // SIGKILL
    bool isRunning();
    // The exit status once the game has ended, or none after the time-out.
    std::optional<ExitStatus> waitForExit(double timeoutSeconds);

  private:
    // Reads what the game wrote, waiting up to waitMs for something; false
    // when both outputs are closed.
    bool pump(int waitMs);
    void splitLines();
    void reap(bool wait);
    void sendKeys(const std::vector<std::string>& command);

    XServer& display;
    TempFolder settingsFolder; // where an unnamed XDG_CONFIG_HOME points
    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
    std::string partialLine;
    std::vector<std::string> lines;
    std::string errorOutput;
    std::optional<ExitStatus> exitStatus;
    std::string windowId;
    KeyDelivery keyDelivery = KeyDelivery::FOCUS_THEN_XTEST;
};
