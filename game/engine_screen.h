#pragma once
// The game's one screen. It runs the intro, the main menu or the game by its
// state, and holds what the running game is asked: its arena and this
// machine's player slot.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <enet/enet.h>

#include "engine/screen_stack.h"
#include "game/fast_forward.h"
#include "game/play_context.h"
#include "game/replay_file.h"
#include "net/network_session.h"

class Map;
class InvTexture;

enum SessionState : int32_t {
    STATE_INTRO = 0,
    STATE_MENU = 1,
    STATE_GAME = 2,
    STATE_OPTIONS = 3, // the options screen, over the menu or the controls picture
};

// The game the menu or the command line asks for.
enum GameKind : int32_t {
    GAME_LOCAL = 0,
    GAME_HOST = 1,
    GAME_JOIN = 2,
};

class EngineScreen : public InvGameScreen, public NetworkSession {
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
    int32_t getMapNumber() const override { return mapNumber; }
    int32_t getLocalPlayerId() const override { return localPlayerId; }
    SessionState getState() const { return state; }
    void setState(SessionState value) { state = value; }
    bool isStarted() const override { return started; }
    double getRoundEndTimer() const { return roundEndTimer; }
    int32_t getWinner() const { return winner; }

    // The link set up for the kind of game (a join dials the address, a
    // "host:port" or a host on the link's port), then the game started.
    void startGame(GameKind kind, const std::string& address = "");
    // A game on the link as it stands: hosted, joined or, without a host of
    // either kind, local.
    void startGame();
    void loadMap(int32_t number) override;
    void resetRound() override;
    // Puts a ready-made arena in place of the current one (tests, tools).
    void adoptMap(Map* arena, int32_t number);

    // Acts on one received record; sender is the peer it came from.
    void route(const uint8_t* data, size_t length, ENetPeer* sender);

    // The network's door into the running game (game/session_network.cpp).
    bool getArenaSize(int32_t& width, int32_t& height) const override;
    bool isTileFree(int32_t x, int32_t y) const override;
    void resetSpawns() override;
    int32_t slotForNewcomer() override;
    bool hasPlayer(int32_t slot) const override;
    bool makePlayerRecords(int32_t slot, PlayerMessage& player, MoveMessage& move) const override;
    WelcomeMessage seatNewcomer(int32_t slot, const ENetAddress& address) override;
    void takeOwnPlayer(int32_t slot, int32_t tileX, int32_t tileY) override;
    void addPlayer(int32_t slot) override;
    void replacePlayer(int32_t slot) override;
    void removePlayer(int32_t slot) override;
    void announceNewcomer(int32_t slot) override;
    void dropNewcomer(int32_t slot) override;
    void holdSlot(int32_t slot) override;
    void returnSlot(int32_t slot) override;
    void restoreScore(int32_t slot, int32_t score) override;
    void giveFreedSlotToPilot(int32_t slot) override;
    void applyPlayerMessage(const PlayerMessage& message) override;
    void applyScore(const PlayerMessage& message) override;
    void applyPlayerMove(const MoveMessage& message) override;
    uint32_t herdLength() const override;
    bool isBullInPlay(uint32_t id) const override;
    bool makeBullMove(uint32_t id, MoveMessage& move) const override;
    void broadcastBullStates() override;
    void createBull(uint32_t id) override;
    void removeBull(uint32_t id) override;
    void applyBullMove(const MoveMessage& message) override;
    void applyBullState(const EnemyStateMessage& message) override;
    void applyBullDeflection(const EnemyDeflectedMessage& message) override;
    void startRounds() override;
    void hostGone(bool hadAnswered, bool saidGoodbye) override;
    void peerAnswering(int32_t slot, bool answering) override;
    void hostAnswered() override;
    void caughtUpWithHost() override;

    bool isPaused() const { return paused; }
    bool isRunningFast() const { return isFastForwarding(); }
    const RoundClock& getRoundClock() const { return roundClock; }

    // Plays a recorded game from its first pass to its last with nothing
    // drawn: true when every second's fingerprint is the recorded one, else
    // `parted` is the first second that differs.
    bool checkReplay(ReplayReader& reader, uint32_t& parted, uint64_t mostPasses = UINT64_MAX);
    // Plays it back in the window as the main loop's updates come: P pauses,
    // [ and ] halve and double the speed (1/4 to 8), Escape leaves.
    void watchReplay(ReplayReader& reader);
    bool isWatchingReplay() const { return watching; }
    double getReplaySpeed() const { return replaySpeed; }
    // The game seconds played since the game started, and the fingerprint
    // of the match at the last of them.
    uint32_t getSecondsPlayed() const { return secondsPlayed; }

  private:
    // Hosted, joined or on one machine: the link's, or the replayed game's.
    GameRole role() const;
    void updateGame(double seconds);
    // The pass's own part (the session's keys and timers); false when the
    // pass ends there.
    bool startPass(double seconds, uint8_t commands);
    // One update of the rules with what it was handed: its step, the pass's
    // commands on its first update, and from a replay the slots' keys too (a
    // live update gathers them); false once no more should run in this pass
    // (the round decided, the lobby, a joined machine). `fast`: the pass runs
    // fast, which the round clock counts apart.
    bool playOneUpdate(ReplayPass& pass, bool live, bool fast);
    void playRecordedUpdate(ReplayPass& pass);
    // The update's part of the link: its polls, recorded as they act, or
    // in a replay what they did, from the file.
    void pollTheLink(double seconds);
    void playRecordedEvents();
    void afterUpdate(const ReplayPass& pass);
    // The session's own keys pressed in this pass.
    static uint8_t pressedCommands();
    void startRecording();
    void startReplay(ReplayReader& reader);
    // The replay's next entry played; false at its end.
    bool playReplayEntry();
    void updateWatchedReplay(double seconds);
    void takeReplayKeys();
    // The watched replay is over where the recorded game would leave by
    // itself; false when no replay is watched.
    bool endsTheWatchedReplay();
    void showReplayLine();
    bool isFastForwardDue() const;
    bool isFastForwarding() const;
    void askForNormalSpeed(bool normal);
    // The speed said on screen and in the trace when it changes.
    void showSpeed();
    void drawGame();
    void leaveGame();
    void decideRound(double seconds);
    // What the roster and the herd are told this update.
    PlayContext playContext() const;
    // Every slot's keys for this update, from whoever flies it here: its
    // computer pilot, else this machine's keyboard and pads.
    void gatherHeldKeys();
    void blinkLabel(double seconds);
    void startFromLobby();
    // The last helicopter alive, -1 for none, and how many slots are dead or
    // empty; three dead decide a round.
    static int32_t lastSurvivor(int& dead);
    static constexpr int DEAD_SLOTS_THAT_DECIDE = 3;

    // Failures that send the player back where the game was asked for
    // (game/session_failures.cpp): a port that cannot be hosted on to the
    // menu, a join that failed to the address window with its address.
    void cannotHost();
    void backToJoinWindow(std::string message);
    // A join that failed while its game was polled is acted on after the poll.
    bool leaveFailedJoin();

    // A joined machine that lost its host tries again by itself for a minute
    // (game/session_rejoin.cpp), bearing its own number, and the host gives
    // it back its slot and its score.
    void startTryingAgain();
    // After the poll: counts the minute down, and dials again when the last
    // try failed. True when the game was left.
    bool tryAgainIfDue(double seconds);
    void dialAgain();
    uint32_t ownReturnNumber();

    // What the players are told of the game (game/session_notices.cpp).
    void tellHowTheJoinGoes();
    void renderLobbyLines();
    // The internet line follows the router's answers while the lobby lasts.
    void followRouter();
    void drawLobbyLines() const;
    void togglePause();
    void sayNoPause();
    void showRoundDecided(int32_t survivor);
    void noticeRoundOnJoinedMachine();
    // A joined machine learns the winner from the host's point.
    void noticeHostsPoint(int32_t slot, int32_t before, int32_t after);
    void markOwnHelicopter();
    void countDownNotices(double seconds);
    void drawOwnMark() const;
    void drawNotices() const;

    // A helicopter's badge shows the point of the round just decided at
    // once; its score itself changes when the round ends.
    void showPendingPoint(int32_t slot);

    Map* map = nullptr;
    int32_t mapNumber = 0;
    SlotKeys heldKeys;
    double roundEndTimer = 0.0;
    int32_t winner = -1;
    int32_t localPlayerId = -1;
    SessionState state = STATE_INTRO;
    bool started = false;
    InvTexture* waitingLabel = nullptr;
    bool labelVisible = true;
    double labelBlinkTimer = 0.0;
    InvTexture* ipLabel = nullptr;
    // Where friends on the internet join, once the router has been asked, and
    // the router's status it was made from.
    InvTexture* internetLabel = nullptr;
    unsigned internetStatusShown = 0;
    // A joined machine's lobby line: which helicopter it flies.
    InvTexture* joinedLabel = nullptr;
    // The address as the player gave it, and its host part, fit to show.
    std::string dialledAddress;
    std::string dialledHost;
    // The address as it was typed, for the address window to show again.
    std::string joinAddress;
    // Why the join failed, once its poll is over; empty while it has not.
    std::string joinFailure;
    // Trying the host again: the time left, and whether to dial now.
    bool tryingAgain = false;
    double tryAgainSeconds = 0.0;
    bool dialDue = false;
    // Back in the game after a lost link: the host's first word on this
    // machine's own helicopter is taken whole (it may have died meanwhile).
    bool takesOwnStateOnce = false;
    // Dialled again: the game as it stood shows until the host answers.
    bool redialled = false;
    // Chosen once, the first time it is needed: how this machine names
    // itself to a host it comes back to.
    uint32_t returnNumber = 0;
    // A joined machine has had every record of its joining.
    bool caughtUp = false;
    // Counting down once the host has gone: back to the menu at 0.
    double menuCountdown = 0.0;
    bool paused = false;
    // Space during a fast round: the rest of it at normal speed (again: fast).
    bool normalSpeedAsked = false;
    bool speedShownFast = false;
    RoundClock roundClock;
    // The own helicopter's ring shows while this runs.
    double ownMarkTimer = 0.0;
    // A joined machine has seen the round decided (it has no timer of its own).
    bool roundSeenDecided = false;
    std::string roundBanner;

    // The recording of the game being played, and the replay being played.
    ReplayWriter recorder;
    ReplayReader* replay = nullptr;
    bool watching = false;
    double replaySpeed = 1.0;
    double replayBudget = 0.0; // game seconds the window's time allows
    bool replayPaused = false;
    bool replayEnded = false;
    ReplayEntry pendingEntry;
    bool hasPendingEntry = false;
    // The replayed game's kind, and what the network did before its next pass.
    GameRole replayRole = ROLE_LOCAL;
    std::vector<std::vector<uint8_t>> replayEvents;
    // How many machines have joined this host, as its last poll found.
    size_t joinedMachines = 0;
    uint32_t partedAt = 0;
    // The rules' seed of this game, its game time, and its seconds.
    unsigned gameSeed = 0;
    double gameClock = 0.0;
    uint32_t secondsPlayed = 0;
    uint64_t lastFingerprint = 0;

    friend struct EngineScreenAccess;
};

EngineScreen* getEngineScreen();
