#pragma once
// Full-window screens and the stack that updates, draws and feeds events to
// them. The stack holds the screens without owning them.
#include <SDL.h>

class InvGameScreen {
  public:
    virtual void load() {}
    virtual void update(double seconds) { (void)seconds; }
    virtual void handleEvent(SDL_Event* event) { (void)event; }
    virtual void draw() {}
    virtual void unload() {}

    // Only the stack calls this; returns true when the exit transition ended
    // and the screen has been unloaded and must leave the stack.
    bool updateTransition(double seconds);

    bool modal = true;
    bool stopsDrawing = true;
    float transitionTime = 0.0f;
    bool exiting = false;
    bool entering = true;
    double transitionClock = 0.0;

  protected:
    ~InvGameScreen() = default;
};

namespace ScreenStack {

void push(InvGameScreen* screen);
void update(double seconds);
void handleEvent(SDL_Event* event);
void draw();
void exitScreen(InvGameScreen* screen);
void shutdown();

int activeCount();
int pendingCount();

} // namespace ScreenStack
