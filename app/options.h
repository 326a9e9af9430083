#pragma once
// The command line. With no options (and no settings file) the game opens
// full screen and shows its intro, as it always has. What the command line
// names wins over the settings file.
#include <cstdint>
#include <string>

#include "game/pilot_level.h"

struct Options {
    enum Start { START_INTRO, START_LOCAL, START_HOST, START_JOIN };
    bool windowed = false;   // --windowed
    bool fullscreen = false; // --fullscreen, over a settings file's window
    bool scaled = false;     // --scaled: full screen at the desktop's size, scaled
    uint16_t port = 3724;
    bool portGiven = false; // --port named one: it wins over the settings file
    Start start = START_INTRO;
    std::string joinAddress;
    int bots = 0;           // the highest slots the computer flies
    bool botsGiven = false; // --bots named a number: it wins over the settings file
    PilotLevel botLevel = PilotLevel::NORMAL;
    bool botLevelGiven = false;
    // Rest about a millisecond whenever a pass finds nothing left to do before
    // the next draw, instead of running flat out.
    bool gentle = false;
    bool writeSettings = false; // --write-settings: write the settings file and exit
    std::string replayFile;     // --replay FILE: play a recorded game back
    bool checkReplay = false;   // --check: play it with nothing drawn and compare
    bool noInternet = false;    // --no-internet: the router is not asked to open the port
};

enum class ParseResult { RUN, EXIT_OK, EXIT_USAGE };

// Parses argv into options. For --help and --version the text goes to out and
// the result says to exit 0; a bad option writes one line to err and says exit 2.
ParseResult parseOptions(int argc, char** argv, Options& options, std::string& out,
                         std::string& err);
