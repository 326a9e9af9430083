#pragma once
// Every module of the running game back to where it stands when the program
// has just started: no helicopter, no bull, no pilot, no notice, no sound
// waiting, no link and none of its counts or cut-offs, the built-in key sets.
// The pictures and sounds stay loaded. Tests call it between cases, and a
// replay before it plays, so nothing one game left behind reaches the next.
namespace GameModules {

void resetToStartUp();

} // namespace GameModules
