#pragma once
// Where this machine keeps the replays of its games: one file a game, named
// by when it started, the newest REPLAYS_KEPT kept and older ones deleted.
#include <string>

namespace ReplayFolder {

constexpr int REPLAYS_KEPT = 20;

// Games from now on are recorded in this folder, made when first needed;
// empty records none (the settings' replays = off).
void recordIn(const std::string& folder);
const std::string& getFolder();

// A new file's path for a game of this kind ("local"), with the folder made;
// empty, after one line on standard error, when the folder cannot be made.
std::string newReplayPath(const char* kind);
// Deletes the oldest of our replays past the newest REPLAYS_KEPT.
void keepNewest();

} // namespace ReplayFolder
