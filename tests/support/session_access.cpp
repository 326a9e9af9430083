#include "support/session_access.h"

#include "engine/check.h"
#include "game/map.h"

namespace {

EngineScreen& session() {
    EngineScreen* screen = getEngineScreen();
    INV_CHECK(screen != nullptr, "session_access");
    return *screen;
}

} // namespace

Map& sessionMap() {
    Map* map = sessionArena();
    INV_CHECK(map != nullptr, "session_access");
    return *map;
}

Map* sessionArena() {
    return session().getMap();
}

PlayContext sessionPlay() {
    return EngineScreenAccess::playContext(session());
}
