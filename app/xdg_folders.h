#pragma once
// The game's own folders in the user's home, where the desktops look for them:
// settings in the configuration folder, and everything else the game writes
// for itself (replays, records of past games) in the state folder, so that a
// user who copies or resets their settings takes none of it along.
#include <string>

// $XDG_CONFIG_HOME/corrivane; ~/.config/corrivane when it is unset, empty or
// not an absolute path (the desktops ignore a relative one).
std::string configFolder();
// $XDG_STATE_HOME/corrivane; ~/.local/state/corrivane likewise.
std::string stateFolder();
