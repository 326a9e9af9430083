#pragma once
// The game's one screen. It runs the intro, the main menu or the game by its
// state, and holds what the running game is asked: its arena and this
// machine's player slot.
#include <cstddef>
#include <cstdint>

#include <enet/enet.h>

#include "engine/screen_stack.h"

class Map;
class InvTexture;

enum SessionState : int32_t {
    STATE_INTRO = 0,
    STATE_MENU = 1,
    STATE_GAME = 2,
};

class EngineScreen : public InvGameScreen {
  public:
    // Registers itself for getEngineScreen, then loads every resource of the
    // game unless told not to (tests of the rules need no pictures).
    enum LoadMode { LOAD_RESOURCES, NO_RESOURCES };
    explicit EngineScreen(LoadMode mode = LOAD_RESOURCES);
    ~EngineScreen();
    EngineScreen(const EngineScreen&) = delete;
    EngineScreen& operator=(const EngineScreen&) = delete;

    void load() override {}
    void update(double seconds) override;
    void draw() override;
    void unload() override;

    Map* getMap() const { return map; }
    int32_t getMapNumber() const { return mapNumber; }
    int32_t getLocalPlayerId() const { return localPlayerId; }
    SessionState getState() const { return state; }
    void setState(SessionState value) { state = value; }
    bool isStarted() const { return started; }
    double getRoundEndTimer() const { return roundEndTimer; }
    int32_t getWinner() const { return winner; }

    void startGame();
    void loadMap(int32_t number);
    void resetRound();
    // Puts a ready-made arena in place of the current one (tests, tools).
    void adoptMap(Map* arena, int32_t number);

    // Acts on one received record; sender is the peer it came from.
    void route(const uint8_t* data, size_t length, ENetPeer* sender);

  private:
    void updateGame(double seconds);
    void drawGame();
    void leaveGame();
    void decideRound(double seconds);
    void blinkLabel(double seconds);
    void startFromLobby();
    void drawLabel(const InvTexture* label, int bottomOffset) const;
    // Received records on a joined machine (net/routing.cpp).
    void routeOnJoined(const uint8_t* data, size_t length);
    void takeWelcome(const uint8_t* data, size_t length);

    Map* map = nullptr;
    int32_t mapNumber = 0;
    double roundEndTimer = 0.0;
    int32_t winner = -1;
    int32_t localPlayerId = -1;
    SessionState state = STATE_INTRO;
    bool started = false;
    InvTexture* waitingLabel = nullptr;
    bool labelVisible = true;
    double labelBlinkTimer = 0.0;
    InvTexture* ipLabel = nullptr;

    friend struct EngineScreenAccess;
};

EngineScreen* getEngineScreen();
