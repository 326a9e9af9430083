#pragma once
// The options screen, reached from the menu and from the controls picture
// with O: the computer pilots and their level, the volumes and the music,
// the display, gentle, the helicopters' numbers, the router, and each key
// set's six keys, rebound by pressing the new key. Up and Down choose a line,
// Left and Right (or Return) change it, Escape goes back; a pad's stick or
// hat and its two buttons do the same. Every change is in force at once and
// kept in the settings file through the SettingsDoor.
#include "game/engine_screen.h"

class SettingsDoor;

namespace OptionsScreen {

// The frame's door to the settings, once at start-up.
void setDoor(SettingsDoor* door);
// Opens the screen; Escape or its last line goes back to the state given.
void open(SessionState returnTo);
void update(double seconds);
void draw();
// The highlighted line's name, for the trace and tests.
int getSelected();

} // namespace OptionsScreen
