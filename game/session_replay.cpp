// The session's side of replays: recording the game it plays, and playing a
// recorded one again, checked with nothing drawn or watched in the window.
#include <algorithm>
#include <ctime>
#include <string>

#include "app/settings.h"
#include "engine/input_manager.h"
#include "engine/trace.h"
#include "game/engine_screen.h"
#include "game/notices.h"
#include "game/pilots.h"
#include "game/replay_folder.h"
#include "net/network_link.h"

namespace {

constexpr double SLOWEST_REPLAY = 0.25;
constexpr double FASTEST_REPLAY = 8.0;
// However long the window stalled, a replay does not race to catch up.
constexpr double MOST_REPLAY_CATCH_UP = 0.25;
constexpr SDLKey SLOWER_KEY = SDLK_LEFTBRACKET;
constexpr SDLKey FASTER_KEY = SDLK_RIGHTBRACKET;

std::string speedText(double speed) {
    if (speed >= 1.0)
        return std::to_string(static_cast<int>(speed)) + "x";
    return "1/" + std::to_string(static_cast<int>(1.0 / speed + 0.5)) + "x";
}

// The pilots as the recorded game had them when it started, so the same
// helicopters show their mark; what they held comes from the file.
void seatRecordedPilots(const ReplayHeader& header) {
    const PilotLevel level = static_cast<PilotLevel>(header.pilotLevel);
    Pilots::configure(header.pilots, level, header.seed);
}

} // namespace

// A network game's recording holds what the network did beside the keys:
// the polls make their calls through a session that records each one.
void EngineScreen::startRecording() {
    recorder.finish();
    const std::string path = ReplayFolder::newReplayPath(gameKindName(role()));
    if (path.empty())
        return;
    ReplayHeader header;
    header.gameVersion = CORRIVANE_VERSION;
    // The date says when the file was made; nothing that is replayed reads it.
    header.date = static_cast<int64_t>(std::time(nullptr));
    header.kind = static_cast<uint8_t>(role());
    header.arena = static_cast<uint8_t>(mapNumber);
    header.seed = gameSeed;
    header.pilots = static_cast<uint8_t>(Pilots::getConfiguredCount());
    header.pilotLevel = static_cast<uint8_t>(Pilots::getConfiguredLevel());
    if (!recorder.open(path, header))
        return;
    ReplayFolder::keepNewest();
    trace("recording the game in %s", path.c_str());
}

// The game as the recorded one started, with no link: what the network did
// comes from the file.
void EngineScreen::startReplay(ReplayReader& reader) {
    replay = &reader;
    replayRole = static_cast<GameRole>(reader.getHeader().kind);
    reader.rewind();
    partedAt = 0;
    hasPendingEntry = false;
    seatRecordedPilots(reader.getHeader());
    startGame();
}

bool EngineScreen::checkReplay(ReplayReader& reader, uint32_t& parted, uint64_t mostPasses) {
    startReplay(reader);
    for (uint64_t entries = 0; entries < mostPasses && playReplayEntry() && partedAt == 0;
         ++entries) {
    }
    replay = nullptr;
    parted = partedAt;
    return partedAt == 0;
}

// A pass the recorded game left by is the end of what there is to see.
bool EngineScreen::playReplayEntry() {
    ReplayEntry& entry = pendingEntry;
    if (!hasPendingEntry && !replay->next(entry))
        return false;
    hasPendingEntry = false;
    if (entry.kind == ReplayEntry::SECOND) {
        const bool same = entry.second == secondsPlayed && entry.fingerprint == lastFingerprint;
        if (!same && partedAt == 0) {
            partedAt = entry.second;
            trace("replay parts from the recording at second %u", entry.second);
        }
        return true;
    }
    if (entry.kind == ReplayEntry::NETWORK) {
        replayEvents.push_back(entry.event);
        return true;
    }
    if (entry.kind != ReplayEntry::PASS || state != STATE_GAME)
        return false;
    if (watching && (entry.pass.commands & COMMAND_LEAVE) != 0)
        return false;
    playRecordedUpdate(entry.pass);
    return true;
}

void EngineScreen::watchReplay(ReplayReader& reader) {
    watching = true;
    startReplay(reader);
    showReplayLine();
}

// The window's time, at the chosen speed, pays for the recorded steps.
void EngineScreen::updateWatchedReplay(double seconds) {
    takeReplayKeys();
    if (replayPaused || replayEnded)
        return;
    replayBudget = std::min(replayBudget + seconds * replaySpeed, MOST_REPLAY_CATCH_UP);
    for (;;) {
        if (!hasPendingEntry) {
            if (!replay->next(pendingEntry)) {
                replayEnded = true;
                break;
            }
            hasPendingEntry = true;
        }
        // A step longer than the most the budget holds (a stall of the
        // recorded game) plays once the budget is full.
        const bool isPass = pendingEntry.kind == ReplayEntry::PASS;
        if (isPass && pendingEntry.pass.step > replayBudget && replayBudget < MOST_REPLAY_CATCH_UP)
            return;
        if (isPass)
            replayBudget = std::max(0.0, replayBudget - pendingEntry.pass.step);
        if (!playReplayEntry() || replayEnded) {
            replayEnded = true;
            break;
        }
    }
    trace("replay over at second %u", secondsPlayed);
    showReplayLine();
}

// A network game leaves for the menu by itself when its host has gone; a
// replay watched in the window ends there instead, on the game's last
// picture, as it does where the recorded player left.
bool EngineScreen::endsTheWatchedReplay() {
    if (!watching)
        return false;
    replayEnded = true;
    return true;
}

void EngineScreen::takeReplayKeys() {
    if (InputManager::isKeyPressed(SDLK_ESCAPE)) {
        requestQuit();
        return;
    }
    const double before = replaySpeed;
    if (InputManager::isKeyPressed(SDLK_p))
        replayPaused = !replayPaused;
    if (InputManager::isKeyPressed(SLOWER_KEY))
        replaySpeed = std::max(SLOWEST_REPLAY, replaySpeed / 2);
    if (InputManager::isKeyPressed(FASTER_KEY))
        replaySpeed = std::min(FASTEST_REPLAY, replaySpeed * 2);
    if (InputManager::isKeyPressed(SDLK_p) || replaySpeed != before)
        showReplayLine();
}

void EngineScreen::showReplayLine() {
    std::string line = "Replay " + speedText(replaySpeed);
    if (replayEnded)
        line += ", over";
    else if (replayPaused)
        line += ", paused";
    Notices::setStatus(line + " - [ slower, ] faster, P pause, Escape leaves");
}
