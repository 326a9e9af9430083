/*
 * Drives a running game by sending keys and waiting for the trace lines that answer them. The
 * waits rest on GameProcess::waitForMatch and return line indexes, which stay valid because lines
 * are only ever appended. A step takes a line mark first, then acts, then searches from the mark,
 * so an older line with the same text cannot satisfy it. Failed steps carry the game's transcript
 * in their message.
 */
#include "support/game_flow.h"

namespace GameFlow {

namespace {

const std::string TRACE_PREFIX = "TRACE: ";

} // namespace

Environment tracedEnvironment(unsigned seed, const Environment& extra) {
    Environment environment = {{"CORRIVANE_TRACE", "1"}, {"CORRIVANE_SEED", std::to_string(seed)}};
    environment.insert(environment.end(), extra.begin(), extra.end());
    return environment;
}

std::optional<size_t> waitForTrace(GameProcess& game, const std::string& text, size_t from,
                                   double timeoutSeconds) {
    // The whole line has to match: "menu opens" is not met by a longer line that begins with it.
    const std::string line = TRACE_PREFIX + text;
    return game.waitForMatch([&line](const std::string& l) { return l == line; }, timeoutSeconds,
                             from);
}

std::optional<size_t> waitForTracePrefix(GameProcess& game, const std::string& prefix, size_t from,
                                         double timeoutSeconds) {
    const std::string start = TRACE_PREFIX + prefix;
    // compare cuts its range at the line's end, so a line shorter than the prefix is merely
    // unequal.
    return game.waitForMatch(
        [&start](const std::string& l) { return l.compare(0, start.size(), start) == 0; },
        timeoutSeconds, from);
}

std::optional<long> waitForClockOf(GameProcess& game, const std::string& prefix, size_t from,
                                   double timeoutSeconds) {
    const auto found = waitForTracePrefix(game, prefix, from, timeoutSeconds);
    if (!found)
        return std::nullopt;
    const std::string& line = game.getLines()[*found];
    // The last " at " counts, as the prefix may hold one too. From "TRACE: credits due at 5200 ms"
    // the text after it is "5200 ms", where stol stops at the blank and gives 5200.
    const size_t at = line.rfind(" at ");
    if (at == std::string::npos || line.size() < 3 || line.compare(line.size() - 3, 3, " ms") != 0)
        return std::nullopt;
    return std::stol(line.substr(at + 4));
}

size_t lineMark(GameProcess& game) {
    return game.getLines().size();
}

::testing::AssertionResult pressAndExpect(GameProcess& game, const std::string& key,
                                          const std::string& trace) {
    // Taken before the key is sent, since the game may answer before the sending command returns.
    const size_t mark = lineMark(game);
    game.pressKey(key);
    if (waitForTrace(game, trace, mark))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no \"" << trace << "\" after " << key << "\n"
                                         << game.transcript();
}

::testing::AssertionResult pressHeldAndExpect(GameProcess& game, const std::string& key,
                                              const std::string& trace) {
    const size_t mark = lineMark(game);
    // Held before the window is looked for: on a busy machine finding it can
    // take longer than the timer has left.
    game.pause();
    game.waitForWindow(START_SECONDS);
    // The held game writes nothing new, so a line found here was written before the key, and the
    // key can no longer be its cause.
    if (waitForTrace(game, trace, mark, READ_BACK_SECONDS)) {
        game.resume();
        return ::testing::AssertionFailure() << "\"" << trace << "\" came before " << key
                                             << " was sent: the timer ran out first\n"
                                             << game.transcript();
    }
    // The key waits in the game's event queue until resume lets the game read it.
    game.pressKey(key);
    game.resume();
    if (waitForTrace(game, trace, mark))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no \"" << trace << "\" after " << key << "\n"
                                         << game.transcript();
}

::testing::AssertionResult reachMenu(GameProcess& game) {
    if (!waitForTracePrefix(game, "first frame drawn", 0, START_SECONDS))
        return ::testing::AssertionFailure() << "no first frame\n" << game.transcript();
    game.waitForWindow(START_SECONDS);
    if (!waitForTrace(game, "intro shows the credits"))
        return ::testing::AssertionFailure() << "the opening picture stayed\n" << game.transcript();
    ::testing::AssertionResult step = pressAndExpect(game, "space", "intro shows the controls");
    // A failed step skips those after it and is returned with its own message.
    if (step)
        step = pressAndExpect(game, "space", "menu opens");
    if (step && !waitForTracePrefix(game, "menu takes keys"))
        return ::testing::AssertionFailure() << "the menu never took keys\n" << game.transcript();
    return step;
}

std::optional<int> startLocalGame(GameProcess& game) {
    const size_t mark = lineMark(game);
    game.pressKey("Return");
    const auto started = waitForTracePrefix(game, "local game on arena ", mark);
    if (!started)
        return std::nullopt;
    const std::string& line = game.getLines()[*started];
    // The arena's number is the last word: "local game on arena 3" gives 3.
    return std::stoi(line.substr(line.rfind(' ') + 1));
}

::testing::AssertionResult endsWithCodeZero(GameProcess& game) {
    const auto status = game.waitForExit(EXIT_SECONDS);
    if (!status)
        return ::testing::AssertionFailure() << "still running\n" << game.transcript();
    // A game killed by a signal fails as well, and describe tells the two cases apart.
    if (!status->exited || status->code != 0)
        return ::testing::AssertionFailure() << describe(*status) << "\n" << game.transcript();
    return ::testing::AssertionSuccess();
}

bool waitForScreen(GameProcess& game, const std::function<bool(const Picture&)>& holds,
                   Picture& last, double seconds) {
    const double deadline = monotonicSeconds() + seconds;
    // The check comes after the picture, so even with zero seconds one screenshot is taken and
    // `last` is filled.
    do {
        last = game.screenshot();
        if (holds(last))
            return true;
    } while (monotonicSeconds() < deadline && game.isRunning());
    return false;
}

} // namespace GameFlow
