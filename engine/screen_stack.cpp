/*
 * Keeps the running screens in activeScreens and the newly pushed ones in pendingScreens. push
 * loads a screen at once, but update admits at most one per call, after its walk. Updates and
 * events travel from the newest screen down to the first modal one, while drawing starts at the
 * oldest. exitScreen only marks a screen; a later update runs out its transition, unloads it and
 * removes it.
 */
#include "engine/screen_stack.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace {

std::vector<InvGameScreen*> activeScreens; // oldest first
std::deque<InvGameScreen*> pendingScreens;

} // namespace

bool InvGameScreen::updateTransition(double seconds) {
    // An exit takes precedence over an unfinished entry. With transitionTime 0.5 and updates of
    // 0.2 seconds, the clock reaches 0.6 on the third, which unloads the screen and returns true.
    if (exiting) {
        transitionClock += seconds;
        if (transitionTime <= transitionClock) {
            exiting = false;
            unload();
            return true;
        }
    } else if (entering) {
        transitionClock += seconds;
        if (transitionTime <= transitionClock)
            entering = false;
    }
    return false;
}

namespace ScreenStack {

void push(InvGameScreen* screen) {
    screen->load();
    pendingScreens.push_back(screen);
}

void update(double seconds) {
    bool blocked = false;
    // Walk a snapshot, newest first, so a screen whose exit ends mid-walk can
    // leave the live sequence without disturbing the screens after it.
    const std::vector<InvGameScreen*> walk(activeScreens.rbegin(), activeScreens.rend());
    for (InvGameScreen* screen : walk) {
        // Transitions advance even for screens below a modal one. A screen that has just left is
        // not updated and no longer blocks those beneath it.
        if (screen->updateTransition(seconds)) {
            activeScreens.erase(std::find(activeScreens.begin(), activeScreens.end(), screen));
            continue;
        }
        if (!blocked)
            screen->update(seconds);
        if (screen->modal)
            blocked = true;
    }
    // Admitted after the walk, so a new screen gets its first update in the next call, and two
    // screens pushed together enter one update apart.
    if (!pendingScreens.empty()) {
        activeScreens.push_back(pendingScreens.front());
        pendingScreens.pop_front();
    }
}

void handleEvent(SDL_Event* event) {
    // The live sequence can be walked here because push and exitScreen, when called from a
    // handler, do not change it; update or shutdown would invalidate the iterator.
    for (auto it = activeScreens.rbegin(); it != activeScreens.rend(); ++it) {
        (*it)->handleEvent(event);
        if ((*it)->modal)
            break;
    }
}

void draw() {
    for (InvGameScreen* screen : activeScreens) {
        screen->draw();
        if (screen->stopsDrawing)
            break;
    }
}

void exitScreen(InvGameScreen* screen) {
    screen->exiting = true;
    // Entry and exit share this clock, so it restarts to give the exit its full time.
    screen->transitionClock = 0.0;
}

void shutdown() {
    for (InvGameScreen* screen : activeScreens)
        screen->unload();
    activeScreens.clear();
}

int activeCount() {
    return static_cast<int>(activeScreens.size());
}
int pendingCount() {
    return static_cast<int>(pendingScreens.size());
}

} // namespace ScreenStack
