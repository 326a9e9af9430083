#pragma once
// Joysticks and gamepads fly helicopters beside the keys: each pad's stick or
// hat and two buttons become the key events of the keys they stand for, so the
// game itself only ever sees keys.
//   local game: pad n flies slot n (stick/hat moves, button 0 dodges, button 1 taunts)
//   hosted or joined game: the first pad flies this machine's helicopter
//   intro, menu and options: the first pad's stick or hat moves (up, down, left,
//   right), button 0 confirms, button 1 backs out
#include <SDL.h>
#include <vector>

namespace Gamepads {

// Opens every joystick SDL finds, in SDL's order.
void open();
void close();
int count();

// The key events one joystick event stands for (none for other events).
std::vector<SDL_Event> translate(const SDL_Event& event);

} // namespace Gamepads
