#pragma once
// The player's settings file on disk: read once at start-up, written only when
// the player changes a setting in the game (or asks with --write-settings).
#include <string>

#include "app/options.h"
#include "app/player_settings.h"

// $XDG_CONFIG_HOME/corrivane/corrivane.conf; ~/.config/corrivane/corrivane.conf
// when XDG_CONFIG_HOME is unset, empty or relative.
std::string settingsFilePath();

// The file's settings under the command line's: what the command line names wins.
PlayerSettings mergeCommandLine(const PlayerSettings& fromFile, const Options& options);

namespace SettingsStore {

// Reads the file at path; no file gives the built-in settings. Each line that
// cannot be read is reported on stderr with the file's name and line number.
void load(const std::string& path);
// The settings the file gave (built-in ones where it said nothing).
const PlayerSettings& fromFile();
// The settings in force; a change in the game is made here, then kept.
PlayerSettings& current();
// The player changed the named setting in the game: its value in current()
// goes into the file (only its own line changes). A file that could not be
// read is never written over.
void keep(const std::string& name);
// The file load read.
const std::string& filePath();
// A whole commented file with every setting at its value in current().
bool writeEverySetting(std::string& error);

} // namespace SettingsStore
