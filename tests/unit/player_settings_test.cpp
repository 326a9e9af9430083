// The settings file as the game reads and writes it: which lines count, what
// each bad line says, which of two bindings of one key is refused, that a
// change in the game rewrites only its own line, and that the command line
// wins over the file.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>
#include <string>

#include "app/options.h"
#include "app/player_settings.h"
#include "app/settings_store.h"
#include "engine/key_names.h"
#include "support/display.h"

namespace {

// readSettings takes the file's text as a string, so this name only labels messages: each problem
// is expected to begin with it, the line number and a colon, as in "corrivane.conf:2: ".
const std::string FILE_NAME = "corrivane.conf";

// The good lines: each changes exactly what it names.
TEST(SettingsReader, GoodLinesSetWhatTheyName) {
    struct Case {
        const char* line;
        bool (*holds)(const PlayerSettings&);
    } cases[] = {
        {"fullscreen = false", [](const PlayerSettings& s) { return !s.fullscreen; }},
        {"fullscreen=true", [](const PlayerSettings& s) { return s.fullscreen; }},
        {"port = 1", [](const PlayerSettings& s) { return s.port == 1; }},
        {"port = 65535", [](const PlayerSettings& s) { return s.port == 65535; }},
        {"  music_volume\t=\t0  ", [](const PlayerSettings& s) { return s.musicVolume == 0; }},
        {"effects_volume = 100", [](const PlayerSettings& s) { return s.effectsVolume == 100; }},
        {"effects_volume = 007", [](const PlayerSettings& s) { return s.effectsVolume == 7; }},
        {"music_muted = true", [](const PlayerSettings& s) { return s.musicMuted; }},
        {"gentle = true", [](const PlayerSettings& s) { return s.gentle; }},
        {"bots = 0", [](const PlayerSettings& s) { return s.bots == 0; }},
        {"bots = 4", [](const PlayerSettings& s) { return s.bots == 4; }},
        {"bot_level = easy",
         [](const PlayerSettings& s) { return s.botLevel == PilotLevel::EASY; }},
        {"bot_level = hard  # for the long evenings",
         [](const PlayerSettings& s) { return s.botLevel == PilotLevel::HARD; }},
        {"display = scaled", [](const PlayerSettings& s) { return s.scaledDisplay; }},
        {"display = switch", [](const PlayerSettings& s) { return !s.scaledDisplay; }},
        {"markers = on", [](const PlayerSettings& s) { return s.markers; }},
        {"markers = off", [](const PlayerSettings& s) { return !s.markers; }},
        {"fullscreen = false  # the laptop", [](const PlayerSettings& s) { return !s.fullscreen; }},
        {"port = 4000\r", [](const PlayerSettings& s) { return s.port == 4000; }},
        {"player1_up = q", [](const PlayerSettings& s) { return s.keys[0].up == SDLK_q; }},
        {"player1_up = Q", [](const PlayerSettings& s) { return s.keys[0].up == SDLK_q; }},
        {"player2_dodge = right alt",
         [](const PlayerSettings& s) { return s.keys[1].dodge == SDLK_RALT; }},
        {"player4_right = [9]",
         [](const PlayerSettings& s) { return s.keys[3].right == SDLK_KP9; }},
        {"network_taunt = Right Shift",
         [](const PlayerSettings& s) { return s.keys[4].taunt == SDLK_RSHIFT; }},
        {"player3_taunt = #", [](const PlayerSettings& s) { return s.keys[2].taunt == SDLK_HASH; }},
        {"player3_taunt = #  # the hash key",
         [](const PlayerSettings& s) { return s.keys[2].taunt == SDLK_HASH; }},
        {"internet = off", [](const PlayerSettings& s) { return !s.internet; }},
        {"internet = on", [](const PlayerSettings& s) { return s.internet; }},
    };
    for (const Case& c : cases) {
        const SettingsText read = readSettings(std::string(c.line) + "\n", FILE_NAME);
        EXPECT_TRUE(read.problems.empty()) << c.line << ": " << read.problems[0];
        EXPECT_TRUE(c.holds(read.values)) << c.line;
    }
}

TEST(SettingsReader, CommentsAndBlankLinesAreNotSettings) {
    // Four lines: a comment, an empty line, one of spaces only, and a comment after a tab. Both
    // comments name values that differ from the built-in ones, so reading either as a setting
    // would show up as port 1 or as a window instead of fullscreen.
    const SettingsText read =
        readSettings("# port = 1\n\n   \n\t# fullscreen = false\n", FILE_NAME);
    EXPECT_TRUE(read.problems.empty());
    EXPECT_EQ(read.values.port, 3724);
    EXPECT_TRUE(read.values.fullscreen);
}

// The built-in values are spelled out here because other tests lean on them: a line that was
// ignored is recognised by its setting still having one of these values.
TEST(SettingsReader, NoFileTextGivesTheBuiltInSettings) {
    const PlayerSettings read = readSettings("", FILE_NAME).values;
    EXPECT_TRUE(read.fullscreen);
    EXPECT_EQ(read.port, 3724);
    EXPECT_EQ(read.musicVolume, 100);
    EXPECT_EQ(read.effectsVolume, 100);
    EXPECT_FALSE(read.musicMuted);
    EXPECT_EQ(read.bots, 0);
    EXPECT_EQ(read.botLevel, PilotLevel::NORMAL);
    // role.key is a pointer to a member of KeySet, so this pair of loops compares every role of
    // every control slot, and a role added to KEY_ROLES is covered without a change here.
    for (int slot = 0; slot < CONTROL_SLOTS; ++slot)
        for (const KeyRole& role : KEY_ROLES)
            EXPECT_EQ(read.keys[slot].*role.key, KEY_SETS[slot].*role.key) << slot << role.name;
}

// Each bad line is reported with the file and its line number, changes
// nothing, and the good line after it still counts.
TEST(SettingsReader, BadLinesAreReportedByNumberAndTheRestCounts) {
    struct Case {
        const char* line;
        const char* says;
    } cases[] = {
        {"volume = 50", "unknown setting 'volume'"},
        {"Port = 4000", "unknown setting 'Port'"},
        {"port 4000", "not a line of the form name = value"},
        {"port = 0", "'0' for port: needs a whole number from 1 to 65535"},
        {"port = 65536", "'65536' for port: needs a whole number from 1 to 65535"},
        {"port = -5", "'-5' for port"},
        {"port = 40 00", "'40 00' for port"},
        {"port = 99999999999999999999", "for port: needs a whole number"},
        {"port =", "'' for port"},
        {"music_volume = 101", "'101' for music_volume: needs a whole number from 0 to 100"},
        {"effects_volume = ten", "'ten' for effects_volume"},
        {"fullscreen = yes", "'yes' for fullscreen: needs true or false"},
        {"fullscreen = 1", "'1' for fullscreen: needs true or false"},
        {"bots = 5", "'5' for bots: needs a whole number from 0 to 4"},
        {"bots = -1", "'-1' for bots: needs a whole number from 0 to 4"},
        {"bots = two", "'two' for bots"},
        {"bots =", "'' for bots"},
        {"bot_level = expert", "'expert' for bot_level: needs easy, normal or hard"},
        {"bot_level = Hard", "'Hard' for bot_level: needs easy, normal or hard"},
        {"bot_level = 2", "'2' for bot_level"},
        {"display = stretched", "'stretched' for display: needs scaled or switch"},
        {"markers = yes", "'yes' for markers: needs on or off"},
        {"markers = On", "'On' for markers: needs on or off"},
        {"player1_up = up arrow", "'up arrow' for player1_up: needs a key by SDL's name"},
        {"player1_jump = w", "unknown setting 'player1_jump'"},
        {"player5_up = w", "unknown setting 'player5_up'"},
        {"player1_up = m", "'m' for player1_up: m is one of the game's own keys"},
        {"network_dodge = escape", "escape is one of the game's own keys"},
        {"player2_taunt = =", "= is one of the game's own keys"},
        {"player2_taunt = -", "- is one of the game's own keys"},
        {"player2_taunt = f3", "f3 is one of the game's own keys"},
        {"player4_up = p", "p is one of the game's own keys"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("music_volume = 40\n") + c.line + "\nport = 5000\n";
        const SettingsText read = readSettings(text, FILE_NAME);
        ASSERT_EQ(read.problems.size(), 1u) << c.line;
        EXPECT_EQ(read.problems[0].rfind("corrivane.conf:2: ", 0), 0u) << read.problems[0];
        EXPECT_NE(read.problems[0].find(c.says), std::string::npos) << read.problems[0];
        EXPECT_EQ(read.values.musicVolume, 40) << c.line;
        EXPECT_EQ(read.values.port, 5000) << c.line;
        const PlayerSettings builtIn;
        EXPECT_EQ(read.values.bots, builtIn.bots) << c.line;
        EXPECT_EQ(read.values.botLevel, builtIn.botLevel) << c.line;
        for (int slot = 0; slot < CONTROL_SLOTS; ++slot)
            for (const KeyRole& role : KEY_ROLES)
                EXPECT_EQ(read.values.keys[slot].*role.key, builtIn.keys[slot].*role.key) << c.line;
    }
}

// A line is read back as text a terminal shows as it is: a byte that is not
// printable as \xNN, a long value cut short.
TEST(SettingsReader, ABadLineIsShownPrintableAndShort) {
    struct Case {
        const char* name;
        std::string line;
        std::string says;
    } cases[] = {
        {"escape in a value", "port = 4\x1b[2J", "'4\\x1b[2J' for port: needs a whole number"},
        {"bell in a name", "volume\x07 = 1", "unknown setting 'volume\\x07'"},
        {"bytes of another text",
         "bot_level = f\xc3\xa1"
         "cil",
         "'f\\xc3\\xa1cil' for bot_level"},
        {"a backslash itself", "bot_level = a\\b", "'a\\x5cb' for bot_level"},
        {"long value", "port = " + std::string(100000, '7'),
         "'" + std::string(60, '7') + "\u2026' for port: needs a whole number"},
        {"long name", std::string(500, 'n') + " = 1",
         "unknown setting '" + std::string(60, 'n') + "\u2026'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsText read = readSettings(c.line + "\n", FILE_NAME);
        ASSERT_EQ(read.problems.size(), 1u);
        const std::string& problem = read.problems[0];
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
        EXPECT_LT(problem.size(), 200u);
        for (unsigned char byte : problem)
            EXPECT_TRUE(byte >= 0x20 && byte != 0x7f) << "byte " << int(byte) << " in " << problem;
    }
}

// A key flies one thing: the four local sets share a keyboard, the network
// set is alone on its machine. Of two bindings of one key the later line is
// refused; a key still bound by default refuses the line that takes it.
TEST(SettingsReader, AKeyBoundTwiceKeepsItsFirstBindingOnly) {
    // The three key sets are what slots 0, 1 and the network slot must hold once the whole text
    // has been read and the clashes settled.
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> problems; // "LINE: ..." beginnings
        KeySet player1, player2, network;
    };
    const KeySet p1 = KEY_SETS[0], p2 = KEY_SETS[1], net = KEY_SETS[4];
    // The set is passed by value, so the copy is changed and KEY_SETS stays as it is. For example,
    // with(p1, &KeySet::up, SDLK_q) is player 1's set with q in place of w.
    auto with = [](KeySet keys, SDLKey KeySet::*role, SDLKey key) {
        keys.*role = key;
        return keys;
    };
    // Clashes are judged on the finished set of bindings, not line by line. "player1_up = up" is
    // refused alone because player 2 holds that key by default, yet it stands when a later line
    // moves player 2 to w. In the last row player 1 loses up and gets w back, so player 3's w now
    // clashes in turn, and both lines are reported in file order.
    const Case cases[] = {
        {"two lines, one key",
         "player1_up = q\nplayer2_up = q\n",
         {"corrivane.conf:2: q already flies player1_up; player2_up keeps its own key"},
         with(p1, &KeySet::up, SDLK_q),
         p2,
         net},
        {"a default key taken",
         "player1_up = up\n",
         {"corrivane.conf:1: up already flies player2_up; player1_up keeps its own key"},
         p1,
         p2,
         net},
        {"a swap is fine",
         "player1_up = up\nplayer2_up = w\n",
         {},
         with(p1, &KeySet::up, SDLK_UP),
         with(p2, &KeySet::up, SDLK_w),
         net},
        {"the network set shares keys with the local ones",
         "network_up = w\n",
         {},
         p1,
         p2,
         with(net, &KeySet::up, SDLK_w)},
        {"twice within the network set",
         "network_up = left ctrl\n",
         {"corrivane.conf:1: left ctrl already flies network_dodge"},
         p1,
         p2,
         net},
        {"a refusal gives the key back and refuses what took it",
         "player1_up = up\nplayer3_up = w\n",
         {"corrivane.conf:1: up already flies player2_up",
          "corrivane.conf:2: w already flies player1_up"},
         p1,
         p2,
         net},
    };
    for (const Case& c : cases) {
        const SettingsText read = readSettings(c.text, FILE_NAME);
        // The counts must agree before the loop below may index both lists with the same i.
        ASSERT_EQ(read.problems.size(), c.problems.size()) << c.name;
        for (size_t i = 0; i < c.problems.size(); ++i)
            EXPECT_EQ(read.problems[i].rfind(c.problems[i], 0), 0u)
                << c.name << ": " << read.problems[i];
        // wanted[i] belongs to slots[i], so the two arrays must keep the same order.
        const KeySet* wanted[3] = {&c.player1, &c.player2, &c.network};
        const int slots[3] = {0, 1, NETWORK_CONTROL_SLOT};
        for (int i = 0; i < 3; ++i)
            for (const KeyRole& role : KEY_ROLES)
                EXPECT_EQ(read.values.keys[slots[i]].*role.key, wanted[i]->*role.key)
                    << c.name << ": slot " << slots[i] << " " << role.name;
        // Player 3 never ends up with a new key, not even in the last row, where its line asks for
        // w and is refused.
        EXPECT_EQ(read.values.keys[2].up, KEY_SETS[2].up) << c.name;
    }
}

TEST(SettingsReader, AWrittenFileReadsBackAsTheSameSettings) {
    // Each plain setting gets a value other than its built-in one. A setting that describeSettings
    // left out would come back as the built-in value and fail the comparison. The changed keys lie
    // in a local set, the keypad set and the network set.
    PlayerSettings settings;
    settings.fullscreen = false;
    settings.port = 4321;
    settings.musicVolume = 30;
    settings.effectsVolume = 70;
    settings.musicMuted = true;
    settings.gentle = true;
    settings.bots = 3;
    settings.botLevel = PilotLevel::EASY;
    settings.keys[0].up = SDLK_q;
    settings.keys[3].taunt = SDLK_KP_PLUS;
    settings.keys[4].dodge = SDLK_RALT;
    const std::string text = describeSettings(settings);
    const SettingsText read = readSettings(text, FILE_NAME);
    EXPECT_TRUE(read.problems.empty()) << read.problems[0];
    // Going through settingNames() means a new setting is checked here as soon as it is listed
    // there.
    for (const std::string& name : settingNames()) {
        EXPECT_EQ(settingValue(read.values, name), settingValue(settings, name)) << name;
        // The leading newline ties the name to the start of a line, so a mention inside a comment
        // does not count. It also means the first setting cannot stand on the very first line of
        // the text.
        EXPECT_NE(text.find("\n" + name + " = "), std::string::npos) << name << " not written";
    }
}

// The player's comments, order and even unreadable lines survive a change in
// the game; only the changed setting's line says something new.
TEST(SettingsReader, AChangeRewritesOnlyItsOwnLine) {
    const std::string original = "# mine\nmusic_volume = 80\nbogus\n\nport = 5000\n";
    // Not const, because withSetting keeps its result in this object: the second call below still
    // shows the 70 written by the first.
    SettingsText read = readSettings(original, FILE_NAME);
    PlayerSettings changed = read.values;
    changed.musicVolume = 70;
    changed.port = 6000; // as the command line might say: not asked to be kept
    // Only the named setting is taken from changed, which is why the port line still says 5000
    // although changed holds 6000.
    EXPECT_EQ(withSetting(read, changed, "music_volume"),
              "# mine\nmusic_volume = 70\nbogus\n\nport = 5000\n");
    // This setting has no line yet, so it is appended at the end and the lines already there keep
    // their places.
    changed.effectsVolume = 90;
    EXPECT_EQ(withSetting(read, changed, "effects_volume"),
              "# mine\nmusic_volume = 70\nbogus\n\nport = 5000\neffects_volume = 90\n");
    // The values as read must not pick up the other fields of changed either.
    EXPECT_EQ(read.values.port, 5000);
}

TEST(SettingsReader, TheLastOfTwoLinesForOneSettingIsTheOneRewritten) {
    // The later line wins on reading. Rewriting the first one would therefore be lost at the next
    // start, when "port = 2" would override it again.
    SettingsText read = readSettings("port = 1\nport = 2\n", FILE_NAME);
    EXPECT_EQ(read.values.port, 2);
    PlayerSettings changed = read.values;
    changed.port = 3;
    EXPECT_EQ(withSetting(read, changed, "port"), "port = 1\nport = 3\n");
}

// Parses the arguments as main would receive them. parseOptions wants writable char pointers,
// hence the strings by value, with the program name in front as argv[0].
Options optionsOf(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "corrivane");
    // The pointers are collected only after the insertion above, since inserting can move the
    // strings and leave earlier pointers dangling.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    Options options;
    std::string out, err;
    // An EXPECT, because the ASSERT macros return without a value and so cannot be used in a
    // function that returns Options.
    EXPECT_EQ(parseOptions(static_cast<int>(argv.size()), argv.data(), options, out, err),
              ParseResult::RUN)
        << err;
    return options;
}

// What the command line names wins; what it does not name comes from the file.
TEST(SettingsPrecedence, TheCommandLineWinsOverTheFile) {
    // Rows that leave gentle out expect false. The row with --port=3724 names the built-in port
    // and still beats the file's 5000, so the merge has to know that an option was given;
    // comparing its value with the default would not do.
    struct Case {
        std::vector<std::string> arguments;
        const char* file;
        bool fullscreen;
        uint16_t port;
        bool gentle = false;
    } cases[] = {
        {{}, "", true, 3724},
        {{}, "fullscreen = false\nport = 5000\n", false, 5000},
        {{"--windowed"}, "fullscreen = true\n", false, 3724},
        {{"--fullscreen"}, "fullscreen = false\n", true, 3724},
        {{"--port", "6000"}, "port = 5000\n", true, 6000},
        {{"--port=3724"}, "port = 5000\n", true, 3724},
        {{"--local"}, "fullscreen = false\nport = 5000\n", false, 5000},
        {{"--gentle"}, "gentle = false\n", true, 3724, true},
        {{}, "gentle = true\n", true, 3724, true},
    };
    for (const Case& c : cases) {
        const PlayerSettings fromFile = readSettings(c.file, FILE_NAME).values;
        const PlayerSettings merged = mergeCommandLine(fromFile, optionsOf(c.arguments));
        const std::string shown =
            c.arguments.empty() ? "(none) " + std::string(c.file) : c.arguments[0] + " " + c.file;
        EXPECT_EQ(merged.fullscreen, c.fullscreen) << shown;
        EXPECT_EQ(merged.port, c.port) << shown;
        EXPECT_EQ(merged.gentle, c.gentle) << shown;
    }
}

// The computer pilots likewise; and a hosted game, where the host flies the
// first helicopter, takes three of a file's four, as --host refuses --bots 4.
// The router is asked unless the file or the command line says not to;
// a file's "off" is no "false", and "on" is its other word.
TEST(SettingsPrecedence, TheInternetIsAskedUnlessTurnedOff) {
    struct Case {
        std::vector<std::string> arguments;
        const char* file;
        bool internet;
        bool problem;
    } cases[] = {
        {{}, "", true, false},
        {{}, "internet = off\n", false, false},
        {{"--no-internet"}, "", false, false},
        {{"--no-internet"}, "internet = on\n", false, false},
        {{}, "internet = false\n", true, true},
        {{}, "internet = 0\n", true, true},
    };
    for (const Case& c : cases) {
        const SettingsText read = readSettings(c.file, FILE_NAME);
        EXPECT_EQ(read.problems.size(), c.problem ? 1u : 0u) << c.file;
        const PlayerSettings merged = mergeCommandLine(read.values, optionsOf(c.arguments));
        EXPECT_EQ(merged.internet, c.internet) << c.file;
    }
    EXPECT_EQ(readSettings("internet = 1\n", FILE_NAME).problems.at(0),
              FILE_NAME + std::string(":1: '1' for internet: needs on or off"));
    PlayerSettings off;
    off.internet = false;
    EXPECT_EQ(settingValue(off, "internet"), "off");
}

// The computer pilots likewise; and a hosted game, where the host flies the
// first helicopter, takes three of a file's four, as --host refuses --bots 4.
TEST(SettingsPrecedence, TheCommandLinesComputerPilotsWinOverTheFile) {
    // As with the port, naming a default counts: --bots=0 beats the file's 4 and --bot-level
    // normal beats easy. The limit for a host lowers only what is too high, so a file's 4 becomes
    // 3 while its 2 stays 2.
    struct Case {
        std::vector<std::string> arguments;
        const char* file;
        int bots;
        PilotLevel level;
    } cases[] = {
        {{}, "", 0, PilotLevel::NORMAL},
        {{}, "bots = 2\nbot_level = hard\n", 2, PilotLevel::HARD},
        {{"--bots", "1"}, "bots = 4\nbot_level = hard\n", 1, PilotLevel::HARD},
        {{"--bots=0"}, "bots = 4\n", 0, PilotLevel::NORMAL},
        {{"--bot-level", "normal"}, "bots = 2\nbot_level = easy\n", 2, PilotLevel::NORMAL},
        {{"--local"}, "bots = 4\n", 4, PilotLevel::NORMAL},
        {{"--host"}, "bots = 4\n", 3, PilotLevel::NORMAL},
        {{"--host"}, "bots = 2\n", 2, PilotLevel::NORMAL},
        {{"--host", "--bots", "3"}, "bots = 4\n", 3, PilotLevel::NORMAL},
    };
    for (const Case& c : cases) {
        const PlayerSettings fromFile = readSettings(c.file, FILE_NAME).values;
        const PlayerSettings merged = mergeCommandLine(fromFile, optionsOf(c.arguments));
        const std::string shown =
            c.arguments.empty() ? "(none) " + std::string(c.file) : c.arguments[0] + " " + c.file;
        EXPECT_EQ(merged.bots, c.bots) << shown;
        EXPECT_EQ(merged.botLevel, c.level) << shown;
    }
}

TEST(SettingsPrecedence, WindowedAndFullscreenTogetherAreRefused) {
    // Named strings, because parseOptions takes writable char pointers and these must outlive the
    // call.
    std::string first = "corrivane", a = "--windowed", b = "--fullscreen";
    char* argv[] = {first.data(), a.data(), b.data()};
    Options options;
    std::string out, err;
    EXPECT_EQ(parseOptions(3, argv, options, out, err), ParseResult::EXIT_USAGE);
    EXPECT_EQ(err, "corrivane: --windowed and --fullscreen exclude each other");
}

TEST(SettingsPath, FollowsXdgConfigHomeAndFallsBackToHome) {
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because a later setenv may overwrite or free what getenv returned. The
    // pointer itself is afterwards only compared with null, which tells a variable that was unset
    // from one that was empty.
    const std::string xdg = savedXdg != nullptr ? savedXdg : "";
    const char* savedHome = std::getenv("HOME");
    const std::string home = savedHome != nullptr ? savedHome : "";
    setenv("HOME", "/home/pilot", 1);
    setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(settingsFilePath(), "/somewhere/config/corrivane/corrivane.conf");
    // An empty variable has to count as unset; taken literally it would give a path starting at
    // the root directory.
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(settingsFilePath(), "/home/pilot/.config/corrivane/corrivane.conf");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(settingsFilePath(), "/home/pilot/.config/corrivane/corrivane.conf");
    // If the variable was unset before the test, the unsetenv above has already restored that.
    if (savedXdg != nullptr)
        setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    if (savedHome != nullptr)
        setenv("HOME", home.c_str(), 1);
}

// The names the file takes are the ones SDL itself gives its keys.
TEST(KeyNames, AreSdlsOwnForEveryKey) {
    // SDL fills in its key names when its video part starts, and that needs a display. DISPLAY
    // must be set before the start, and the server is declared first so that it outlives SDL's use
    // of it.
    XServer display;
    setenv("DISPLAY", display.getName().c_str(), 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    int named = 0;
    for (int k = 0; k < SDLK_LAST; ++k) {
        const SDLKey key = static_cast<SDLKey>(k);
        const std::string sdlName = SDL_GetKeyName(key);
        EXPECT_EQ(keyName(key), sdlName) << "key " << k;
        // Codes without a name all share this text, so it cannot lead back to one key. Only
        // keyName is checked for them.
        if (sdlName == "unknown key")
            continue;
        ++named;
        // Reset for every key, so a value left over from the previous one cannot pass for an
        // answer.
        SDLKey back = SDLK_UNKNOWN;
        EXPECT_TRUE(keyFromName(sdlName, back)) << sdlName;
        EXPECT_EQ(back, key) << sdlName;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Guards the loop itself: if SDL's names were missing, every code would be skipped above and
    // the round trip would pass without testing anything.
    EXPECT_GT(named, 200);
    // A failed lookup must leave the output alone. The last name tried is a real one with a letter
    // added, so a match on the beginning of a name is not enough.
    SDLKey untouched = SDLK_a;
    EXPECT_FALSE(keyFromName("unknown key", untouched));
    EXPECT_FALSE(keyFromName("", untouched));
    EXPECT_FALSE(keyFromName("left shiftx", untouched));
    EXPECT_EQ(untouched, SDLK_a);
}

} // namespace
