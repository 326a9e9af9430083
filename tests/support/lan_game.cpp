#include "support/lan_game.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "support/game_flow.h"

using namespace GameFlow;

namespace LanGame {

namespace {

// These beginnings stop right before the number, so cutting off their length leaves text that
// std::stoi can read.
const char* const CONNECTED = "ENET: Client connected on port ";
const char* const WELCOMING = "ENET: Welcoming client as player '";
const char* const DISCONNECTED = "ENET: Client disconnected on port ";

// A line shorter than the prefix compares unequal, so it needs no length check of its own.
bool startsWith(const std::string& line, const std::string& prefix) {
    return line.compare(0, prefix.size(), prefix) == 0;
}

std::optional<Tile> parseTileLine(const std::string& line, int slot) {
    int lineSlot = -1;
    Tile tile;
    // For slot 1, "TRACE: helicopter 1 on tile (4, 7)" fills all three numbers and gives tile (4,
    // 7). Any other text fills fewer than three, and a line about another slot is turned away by
    // the second test.
    if (std::sscanf(line.c_str(), "TRACE: helicopter %d on tile (%d, %d)", &lineSlot, &tile.x,
                    &tile.y) != 3 ||
        lineSlot != slot)
        return std::nullopt;
    return tile;
}

struct HerdLine {
    long long second = 0;
    Herd bulls;
};

// "TRACE: herd at second 41: 0 (3, 4) 2 (5, 6)" gives second 41 with bull 0 on (3, 4) and bull 2
// on (5, 6). A herd line without bulls still gives a result, with an empty herd; none means that
// it was no herd line.
std::optional<HerdLine> parseHerdLine(const std::string& line) {
    // Static, so the patterns are built once and not again for each line searched.
    static const std::regex head(R"(TRACE: herd at second (\d+):(.*))");
    static const std::regex bull(R"( (\d+) \((-?\d+), (-?\d+)\))");
    std::smatch match;
    if (!std::regex_match(line, match, head))
        return std::nullopt;
    HerdLine parsed;
    parsed.second = std::stoll(match[1]);
    // The iterator points into this string while the loop runs, so it must be a named copy that
    // outlives the loop, not a temporary.
    const std::string rest = match[2];
    for (auto it = std::sregex_iterator(rest.begin(), rest.end(), bull);
         it != std::sregex_iterator(); ++it)
        parsed.bulls[static_cast<uint32_t>(std::stoul((*it)[1]))] =
            Tile{std::stoi((*it)[2]), std::stoi((*it)[3])};
    return parsed;
}

std::string describeHerd(const Herd& herd) {
    std::ostringstream text;
    text << "{";
    for (const auto& [id, tile] : herd)
        text << " " << id << " (" << tile.x << ", " << tile.y << ")";
    text << " }";
    return text.str();
}

// Why two herds of one second are not in step, or empty when they are.
std::string herdDifference(const Herd& host, const Herd& joined, int tolerance) {
    // Equal sizes are settled first, so the second iterator can't run past its end while the loop
    // follows the first. Both maps are sorted by id, so walking them together pairs the same
    // bulls, and the first id that differs ends the walk.
    bool same = host.size() == joined.size();
    for (auto h = host.begin(), j = joined.begin(); same && h != host.end(); ++h, ++j)
        same = h->first == j->first && std::abs(h->second.x - j->second.x) <= tolerance &&
               std::abs(h->second.y - j->second.y) <= tolerance;
    return same ? "" : "host " + describeHerd(host) + ", joined " + describeHerd(joined);
}

// The network lines the game itself prints, by their fixed beginnings.
bool isOwnNetworkLine(const std::string& line) {
    // The whole line must match one of these forms, so a known beginning with something unexpected
    // after it is not accepted.
    static const std::regex own(
        R"(ENET: (Server host created on '[0-9.]+:\d+'!|Client connected on port \d+|)"
        R"(Welcoming client as player '-?\d'|Client disconnected on port \d+|)"
        R"(Client host created!|Client peer created|Client polled connection event\.|)"
        R"(Client polled disconnect event\.)|ROUTING: Welcome packet recieved\.)");
    return std::regex_match(line, own);
}

} // namespace

Environment frameStatsEnvironment(unsigned seed) {
    return tracedEnvironment(seed, {{"CORRIVANE_FRAME_STATS", "1"}});
}

std::vector<std::string> windowedOnPort(uint16_t port, const std::vector<std::string>& more) {
    std::vector<std::string> arguments = {"--windowed", "--port", std::to_string(port)};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

std::string loopbackAddress(uint16_t port) {
    return "127.0.0.1:" + std::to_string(port);
}

::testing::AssertionResult highlight(GameProcess& game, int highlighted, int wanted) {
    for (int option = highlighted; option != wanted;) {
        // Down wraps from the last of the four options to the first: from 3 to 1 it goes 3, 0, 1.
        // Each press waits for the menu to report the new option before the next one, and none is
        // sent when the wanted option is already highlighted.
        option = (option + 1) % 4;
        const ::testing::AssertionResult moved =
            pressAndExpect(game, "Down", "menu highlights option " + std::to_string(option));
        if (!moved)
            return moved;
    }
    return ::testing::AssertionSuccess();
}

std::optional<int> waitForGame(GameProcess& game, const std::string& kind, size_t from) {
    const auto line = waitForTracePrefix(game, kind + " game on arena ", from, START_SECONDS);
    if (!line)
        return std::nullopt;
    const std::string& text = game.getLines()[*line];
    // The arena is the number after the last space, so "hosted game on arena 3" gives 3.
    return std::stoi(text.substr(text.rfind(' ') + 1));
}

std::optional<int> hostFromMenu(GameProcess& game, int highlighted) {
    if (!highlight(game, highlighted, OPTION_HOST))
        return std::nullopt;
    // Marked before the key press, so the line that answers it can't be missed however soon it
    // comes.
    const size_t mark = lineMark(game);
    game.pressKey("Return");
    return waitForGame(game, "hosted", mark);
}

::testing::AssertionResult joinFromMenu(GameProcess& game, int highlighted,
                                        const std::string& address) {
    ::testing::AssertionResult step = highlight(game, highlighted, OPTION_JOIN);
    if (step)
        step = pressAndExpect(game, "Return", "address window open");
    if (!step)
        return step;
    const size_t mark = lineMark(game);
    game.typeText(address);
    if (!waitForTrace(game, "address text '" + address + "'", mark))
        return ::testing::AssertionFailure()
               << "the address window did not take " << address << "\n"
               << game.transcript();
    // A fresh mark before Return. Both the joined game and the welcome are searched from it, so it
    // does not matter which of the two lines is printed first.
    const size_t joined = lineMark(game);
    game.pressKey("Return");
    if (!waitForGame(game, "joined", joined))
        return ::testing::AssertionFailure() << "no joined game\n" << game.transcript();
    return waitForWelcome(game, joined);
}

::testing::AssertionResult waitForWelcome(GameProcess& game, size_t from) {
    // The text must match what the game prints letter for letter, spelling included;
    // isOwnNetworkLine holds the same wording.
    const auto welcomed = game.waitForMatch(
        [](const std::string& line) { return line == "ROUTING: Welcome packet recieved."; },
        START_SECONDS, from);
    if (welcomed)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no welcome from the host\n" << game.transcript();
}

std::optional<Arrival> waitForArrival(GameProcess& host, size_t from, double timeoutSeconds) {
    const auto connected = host.waitForMatch(
        [](const std::string& line) { return startsWith(line, CONNECTED); }, timeoutSeconds, from);
    if (!connected)
        return std::nullopt;
    // The welcome is looked for only after the connection line. The two are paired by their order
    // alone, so newcomers should be awaited one at a time.
    const auto welcomed =
        host.waitForMatch([](const std::string& line) { return startsWith(line, WELCOMING); },
                          LINE_SECONDS, *connected + 1);
    if (!welcomed)
        return std::nullopt;
    const std::vector<std::string>& lines = host.getLines();
    Arrival arrival;
    arrival.port = std::stoi(lines[*connected].substr(std::string(CONNECTED).size()));
    // std::stoi stops at the closing quote: what is left of the line for player 2 is "2'", which
    // reads as 2.
    arrival.slot = std::stoi(lines[*welcomed].substr(std::string(WELCOMING).size()));
    arrival.line = *welcomed;
    return arrival;
}

std::optional<size_t> waitForAnnounced(GameProcess& host, int slot, size_t from) {
    return GameFlow::waitForTrace(
        host, "the machine of slot " + std::to_string(slot) + " announced", from);
}

std::optional<size_t> waitForDeparture(GameProcess& host, int port, size_t from,
                                       double timeoutSeconds) {
    const std::string line = DISCONNECTED + std::to_string(port);
    // The whole line is compared, not its beginning, so port 4000 is not taken for port 40001.
    return host.waitForMatch([&line](const std::string& l) { return l == line; }, timeoutSeconds,
                             from);
}

std::vector<Tile> tilesOf(GameProcess& game, int slot, size_t from) {
    std::vector<Tile> tiles;
    const std::vector<std::string>& lines = game.getLines();
    for (size_t i = from; i < lines.size(); ++i)
        if (const auto tile = parseTileLine(lines[i], slot))
            tiles.push_back(*tile);
    return tiles;
}

std::optional<Tile> waitForTileOf(GameProcess& game, int slot, size_t from) {
    const auto line = game.waitForMatch(
        [slot](const std::string& l) { return parseTileLine(l, slot).has_value(); }, LINE_SECONDS,
        from);
    if (!line)
        return std::nullopt;
    // The wait hands back only the line's index, so the line is parsed a second time for its tile.
    return parseTileLine(game.getLines()[*line], slot);
}

bool waitForSteps(GameProcess& game, int slot, int steps, size_t from) {
    // The count lives outside the matcher and grows as lines are shown to it, so it is right only
    // if waitForMatch shows it each line once. The same tile reported twice counts as two steps.
    int seen = 0;
    return game
        .waitForMatch(
            [slot, steps, &seen](const std::string& l) {
                seen += parseTileLine(l, slot) ? 1 : 0;
                return seen >= steps;
            },
            LINE_SECONDS, from)
        .has_value();
}

std::optional<Tile> settledTile(GameProcess& game, int slot, size_t from) {
    constexpr double QUIET_SECONDS = 1.0;
    // Each tile reported moves the search past its line and starts the quiet second anew, so the
    // loop lasts as long as the helicopter keeps moving.
    size_t next = from;
    for (;;) {
        const auto moved = game.waitForMatch(
            [slot](const std::string& l) { return parseTileLine(l, slot).has_value(); },
            QUIET_SECONDS, next);
        if (!moved)
            break;
        next = *moved + 1;
    }
    const std::vector<Tile> tiles = tilesOf(game, slot, from);
    // A helicopter that reported no tile from the mark on gives none, even if it stood still on a
    // tile reported earlier.
    if (tiles.empty())
        return std::nullopt;
    return tiles.back();
}

std::optional<size_t> waitForHelicopterOn(GameProcess& game, int slot, Tile tile, size_t from,
                                          double timeoutSeconds) {
    return game.waitForMatch(
        [slot, tile](const std::string& l) {
            const auto parsed = parseTileLine(l, slot);
            return parsed && *parsed == tile;
        },
        timeoutSeconds, from);
}

std::map<long long, Herd> herdsBySecond(GameProcess& game, size_t from) {
    std::map<long long, Herd> herds;
    const std::vector<std::string>& lines = game.getLines();
    for (size_t i = from; i < lines.size(); ++i)
        if (const auto parsed = parseHerdLine(lines[i]))
            herds[parsed->second] = parsed->bulls;
    return herds;
}

std::optional<size_t> waitForHerdsWithBulls(GameProcess& game, int count, size_t from,
                                            double timeoutSeconds) {
    // Counts herd lines that hold a bull; empty ones in between neither count nor start the count
    // again.
    int seen = 0;
    return game.waitForMatch(
        [count, &seen](const std::string& l) {
            const auto parsed = parseHerdLine(l);
            seen += parsed && !parsed->bulls.empty() ? 1 : 0;
            return seen >= count;
        },
        timeoutSeconds, from);
}

int HerdComparison::inStep() const {
    return inStepOfLast(compared());
}

int HerdComparison::inStepOfLast(int count) const {
    // With 10 seconds compared and a count of 3, counting starts at index 7. A count above what
    // was compared starts at 0 and so covers them all.
    const int from = std::max(0, compared() - count);
    return static_cast<int>(std::count(inStepBySecond.begin() + from, inStepBySecond.end(), true));
}

HerdComparison compareHerds(const std::map<long long, Herd>& host,
                            const std::map<long long, Herd>& joined, int tolerance) {
    HerdComparison comparison;
    for (const auto& [second, herd] : host) {
        const auto other = joined.find(second);
        // A second that only one copy printed is left out, not counted as a difference: seconds 10
        // to 12 against 11 to 13 compare 11 and 12. With no second in common the comparison stays
        // empty, so a caller should look at compared() too.
        if (other == joined.end())
            continue;
        // Judged by the host's herd alone. Two empty herds count as in step, so this number tells
        // how many of the seconds had something to compare.
        comparison.withBulls += herd.empty() ? 0 : 1;
        const std::string difference = herdDifference(herd, other->second, tolerance);
        comparison.inStepBySecond.push_back(difference.empty());
        if (!difference.empty() && comparison.firstDifference.empty())
            comparison.firstDifference = "at second " + std::to_string(second) + ": " + difference;
    }
    return comparison;
}

std::string describe(const HerdComparison& comparison) {
    // One mark for each second, in order: "..x." means that the third second compared was out of
    // step.
    std::string marks;
    for (bool inStep : comparison.inStepBySecond)
        marks += inStep ? '.' : 'x';
    return std::to_string(comparison.inStep()) + " of " + std::to_string(comparison.compared()) +
           " seconds in step [" + marks + "], " + std::to_string(comparison.withBulls) +
           " with bulls; first difference " +
           (comparison.firstDifference.empty() ? "none" : comparison.firstDifference);
}

::testing::AssertionResult printsOnlyItsOwnLines(GameProcess& game) {
    for (const std::string& line : game.getLines()) {
        // This must come before the general test, since a dropped record is reported on a trace
        // line too and would pass there.
        if (startsWith(line, "TRACE: ROUTING: dropped"))
            return ::testing::AssertionFailure() << "a record was refused: " << line;
        if (!startsWith(line, "TRACE: ") && !isOwnNetworkLine(line))
            return ::testing::AssertionFailure() << "unexpected output: " << line;
    }
    return ::testing::AssertionSuccess();
}

Picture windowShot(GameProcess& game, XServer& display) {
    const std::string window = game.waitForWindow(START_SECONDS);
    // Copies on one X server cover each other, and the screenshot takes the whole screen, so this
    // window has to be on top first.
    const CommandResult raised = runCommand({"xdotool", "windowraise", window},
                                            {{"DISPLAY", display.getName()}}, LINE_SECONDS);
    if (raised.exitCode != 0)
        throw std::runtime_error("xdotool windowraise failed");
    // The raised window shows what the game draws next. The first rate line
    // read from here on was written after the raise, so the draws it is
    // followed by are wholly after it: the second line says a picture drawn
    // since the raise is on the screen.
    int rates = 0;
    const auto drawn = game.waitForMatch(
        [&rates](const std::string& line) {
            rates += startsWith(line, "TRACE: draws per second ") ? 1 : 0;
            return rates >= 2;
        },
        LINE_SECONDS, lineMark(game));
    // The picture is the return value, so a failure is thrown instead of given back as an
    // assertion result.
    if (!drawn)
        throw std::runtime_error("the game drew nothing after its window was raised\n" +
                                 game.transcript());
    return display.screenshot();
}

::testing::AssertionResult stopsCleanly(GameProcess& game) {
    // Checked before the signal, so a game that had already ended by itself, even with code zero,
    // is not taken for one that stopped when asked.
    if (!game.isRunning())
        return ::testing::AssertionFailure() << "it had already ended\n" << game.transcript();
    game.terminate();
    return endsWithCodeZero(game);
}

} // namespace LanGame
