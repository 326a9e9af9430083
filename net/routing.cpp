// placeholder
#include "game/engine_screen.h"
void EngineScreen::route(const uint8_t*, size_t, ENetPeer*) {}
