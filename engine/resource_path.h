#pragma once
// Where the game's data lives. Every file the game reads is named by a path
// that starts with "Resource/"; it is looked up below the data root, which the
// frame chooses once at start-up (beside the executable by default).
#include <string>

// The folder that holds the Resource folder.
void setDataRoot(const std::string& root);
const std::string& getDataRoot();

// The data root to use: CORRIVANE_DATA when set, else the executable's folder
// when a Resource folder stands beside it, else the installed data folder
// (share/corrivane or share/games/corrivane beside the program's folder, then
// the configured prefix).
std::string findDataRoot(const char* argv0);

// A relative game path below the data root; absolute paths are kept as they are.
std::string resourcePath(const std::string& relative);
