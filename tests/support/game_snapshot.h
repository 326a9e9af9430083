#pragma once
// Everything a received record could change in a running game, written out as
// text: two snapshots compare equal exactly when nothing changed, and a
// failure shows what did.
#include <string>

class EngineScreen;

std::string describeGame(const EngineScreen& screen);
