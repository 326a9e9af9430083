#include "app/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "net/invite_link.h"

namespace {

constexpr int MAX_LOCAL_BOTS = 4;
// parseBots knows only the larger limit; checkBots applies this one, since --host may come after
// --bots.
constexpr int MAX_HOSTED_BOTS = 3;

const char* const USAGE =
    "Usage: corrivane [OPTION]... [corrivane://HOST:PORT]\n"
    "A bullring arena game for one to four helicopters, on one machine or over a LAN.\n"
    "\n"
    "  --windowed        play in a window (1024 x 768 at first, any size) instead of\n"
    "                    full screen\n"
    "  --fullscreen      play full screen, whatever the settings file says\n"
    "  --scaled          full screen at the desktop's own size, the picture scaled to\n"
    "                    fit, instead of switching the screen to 1024 x 768\n"
    "  --port N          the UDP port to host on and to join by default (3724)\n"
    "  --local           start a local game at once, past the intro and the menu\n"
    "  --host            host a network game at once\n"
    "  --join ADDRESS    join the game hosted at ADDRESS (host or host:port) at once\n"
    "  --bots N          the computer flies the highest N helicopters (0 to 4 in a\n"
    "                    local game, 0 to 3 in a hosted one, 0 or 1 in a joined\n"
    "                    one, where it flies the machine's own; none by default)\n"
    "  --bot-level L     how well it flies: easy, normal (the default) or hard\n"
    "  --gentle          rest between frames instead of keeping a processor core busy\n"
    "  --no-internet     host without asking the router to open the port to the internet\n"
    "  --write-settings  write the settings file, every setting at its value, and exit\n"
    "  --replay FILE     play a recorded game back in the window ([ and ] set the speed,\n"
    "                    P pauses, Escape leaves)\n"
    "  --check           with --replay: play it with nothing drawn, exit 0 when it plays\n"
    "                    as recorded and 1 naming the first second where it does not\n"
    "  corrivane://HOST:PORT\n"
    "                    join the game an invite link names, at once\n"
    "  -h, --help        show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Settings: $XDG_CONFIG_HOME/corrivane/corrivane.conf (~/.config/corrivane/...).\n"
    "Replays: $XDG_STATE_HOME/corrivane/replays (~/.local/state/corrivane/replays).\n"
    "Keys: see the controls picture after the credits, or corrivane(6).\n";

// Leaves port untouched unless the whole text is a number in range.
bool parsePort(const char* text, uint16_t& port) {
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    // strtoul reports overflow through errno but never clears it, so an old error would refuse a
    // good number.
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    // "80x" fails because end stops at the x, and "65536" fails the range. The minus sign needs
    // its own test because strtoul accepts one and wraps the value round.
    if (errno != 0 || *end != '\0' || value < 1 || value > 65535 || text[0] == '-')
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// "--port=N" and "--port N" alike.
const char* optionValue(const char* arg, const char* name, int& i, int argc, char** argv) {
    // Null means that arg is another option, and an empty string that the value is missing.
    // Callers treat both as an error.
    const size_t length = std::strlen(name);
    if (std::strncmp(arg, name, length) != 0)
        return nullptr;
    if (arg[length] == '=')
        return arg + length + 1;
    // Moving i here keeps the loop in parseOptions from reading the value as an option of its own.
    if (arg[length] == '\0' && i + 1 < argc)
        return argv[++i];
    return arg[length] == '\0' ? "" : nullptr;
}

// Takes exactly one digit, so "10" and "-1" are refused. A digit above the limit, such as "7", is
// stored and then refused, which is harmless only because the caller stops there.
bool parseBots(const char* text, int& bots) {
    if (text == nullptr || text[0] < '0' || text[0] > '9' || text[1] != '\0')
        return false;
    bots = text[0] - '0';
    return bots <= MAX_LOCAL_BOTS;
}

bool setStart(Options& options, Options::Start start, std::string& err) {
    // Repeating the same choice is accepted; only a second, different one is an error.
    if (options.start != Options::START_INTRO && options.start != start) {
        err = "corrivane: --local, --host and --join exclude each other";
        return false;
    }
    options.start = start;
    return true;
}

// Matches the bare name or the name followed by "=", so "--ports" is not taken for "--port".
bool isNamed(const char* arg, const char* name) {
    const size_t length = std::strlen(name);
    return std::strncmp(arg, name, length) == 0 && (arg[length] == '\0' || arg[length] == '=');
}

bool parseOne(const char* arg, int& i, int argc, char** argv, Options& options, std::string& err) {
    if (std::strcmp(arg, "--windowed") == 0 || std::strcmp(arg, "--fullscreen") == 0) {
        const bool windowed = arg[2] == 'w';
        if ((windowed && options.fullscreen) || (!windowed && options.windowed)) {
            err = "corrivane: --windowed and --fullscreen exclude each other";
            return false;
        }
        (windowed ? options.windowed : options.fullscreen) = true;
    } else if (std::strcmp(arg, "--scaled") == 0) {
        options.scaled = true;
    } else if (std::strcmp(arg, "--gentle") == 0) {
        options.gentle = true;
    } else if (std::strcmp(arg, "--no-internet") == 0) {
        options.noInternet = true;
    } else if (std::strcmp(arg, "--write-settings") == 0) {
        options.writeSettings = true;
    } else if (std::strcmp(arg, "--local") == 0) {
        return setStart(options, Options::START_LOCAL, err);
    } else if (std::strcmp(arg, "--host") == 0) {
        return setStart(options, Options::START_HOST, err);
    } else if (isNamed(arg, "--port")) {
        const char* value = optionValue(arg, "--port", i, argc, argv);
        if (!parsePort(value, options.port)) {
            err = "corrivane: --port needs a number from 1 to 65535";
            return false;
        }
        options.portGiven = true;
    } else if (isNamed(arg, "--join")) {
        const char* value = optionValue(arg, "--join", i, argc, argv);
        if (value == nullptr || *value == '\0') {
            err = "corrivane: --join needs the address of the host";
            return false;
        }
        options.joinAddress = value;
        return setStart(options, Options::START_JOIN, err);
    } else if (std::strcmp(arg, "--check") == 0) {
        options.checkReplay = true;
    } else if (isNamed(arg, "--replay")) {
        const char* value = optionValue(arg, "--replay", i, argc, argv);
        if (value == nullptr || *value == '\0') {
            err = "corrivane: --replay needs the file of a recorded game";
            return false;
        }
        options.replayFile = value;
    } else if (isNamed(arg, "--bots")) {
        if (!parseBots(optionValue(arg, "--bots", i, argc, argv), options.bots)) {
            err = "corrivane: --bots needs a number from 0 to 4";
            return false;
        }
        options.botsGiven = true;
    } else if (isNamed(arg, "--bot-level")) {
        if (!parsePilotLevel(optionValue(arg, "--bot-level", i, argc, argv), options.botLevel)) {
            err = "corrivane: --bot-level needs easy, normal or hard";
            return false;
        }
        options.botLevelGiven = true;
    } else if (looksLikeInviteLink(arg)) {
        const InviteLink link = readInviteLink(arg);
        if (!link.valid) {
            err = "corrivane: " + link.refusal;
            return false;
        }
        options.joinAddress = link.address;
        return setStart(options, Options::START_JOIN, err);
    } else {
        err = std::string("corrivane: unknown option '") + arg + "' (try --help)";
        return false;
    }
    return true;
}

// The host flies one helicopter itself, and a joined machine flies only its own.
bool checkBots(const Options& options, std::string& err) {
    if (options.start == Options::START_HOST && options.bots > MAX_HOSTED_BOTS) {
        err = "corrivane: --bots needs a number from 0 to 3 in a hosted game";
        return false;
    }
    if (options.start == Options::START_JOIN && options.bots > 1) {
        err = "corrivane: --bots flies at most the own helicopter in a joined game";
        return false;
    }
    return true;
}

} // namespace

ParseResult parseOptions(int argc, char** argv, Options& options, std::string& out,
                         std::string& err) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            out = USAGE;
            return ParseResult::EXIT_OK;
        }
        if (std::strcmp(arg, "--version") == 0) {
            out = std::string("corrivane ") + CORRIVANE_VERSION + "\n";
            return ParseResult::EXIT_OK;
        }
        if (!parseOne(arg, i, argc, argv, options, err))
            return ParseResult::EXIT_USAGE;
    }
    if (options.checkReplay && options.replayFile.empty()) {
        err = "corrivane: --check needs --replay FILE";
        return ParseResult::EXIT_USAGE;
    }
    if (!options.replayFile.empty() && options.start != Options::START_INTRO) {
        err = "corrivane: --replay plays a recorded game, not with --local, --host or --join";
        return ParseResult::EXIT_USAGE;
    }
    return checkBots(options, err) ? ParseResult::RUN : ParseResult::EXIT_USAGE;
}
