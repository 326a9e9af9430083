// Games that could not start: the player is taken back to where the game was
// asked for and told why, on screen and, for a host, on standard error too
// (a host started from the command line may be watched only there).
#include <cstdio>
#include <string>

#include "engine/trace.h"
#include "game/engine_screen.h"
#include "game/main_menu.h"
#include "game/notices.h"
#include "net/network_link.h"

void EngineScreen::cannotHost() {
    const std::string why = NetworkLink::getHostFailure();
    std::fprintf(stderr, "%s\n", why.c_str());
    NetworkLink::shutdown();
    state = STATE_MENU;
    Notices::clear();
    Notices::setStatus(why);
    trace("back to the menu: %s", why.c_str());
}

void EngineScreen::backToJoinWindow(std::string message) {
    if (state == STATE_GAME)
        leaveGame();
    NetworkLink::shutdown();
    state = STATE_MENU;
    Notices::clear();
    Notices::setStatus(message);
    MainMenu::openJoinWindow(joinAddress);
    trace("back to the address window: %s", message.c_str());
}

bool EngineScreen::leaveFailedJoin() {
    if (joinFailure.empty())
        return false;
    if (endsTheWatchedReplay())
        return true;
    const std::string message = joinFailure;
    joinFailure.clear();
    backToJoinWindow(message);
    return true;
}
