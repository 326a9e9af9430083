// What the session tells the players: how a join goes, who came and went,
// who won the round, the pause, the lobby's lines and the own helicopter's
// mark. It reads the game and draws; the rules stay in the session's update.
#include <algorithm>
#include <string>

#include "app/settings.h"
#include "engine/inv_texture.h"
#include "engine/shapes.h"
#include "engine/trace.h"
#include "game/engine_screen.h"
#include "game/map.h"
#include "game/notices.h"
#include "game/player_manager.h"
#include "net/network_link.h"
#include "net/port_mapping.h"

namespace {

constexpr int WAITING_LINE_BOTTOM = 45;
constexpr int ADDRESS_LINE_BOTTOM = 25;
constexpr int LINE_SPACING = WAITING_LINE_BOTTOM - ADDRESS_LINE_BOTTOM;
constexpr size_t ADDRESS_TEXT_LENGTH = 15;
constexpr double HOST_GONE_SECONDS = 4.0;
constexpr double OWN_MARK_SECONDS = 3.0;
constexpr double NO_PAUSE_SECONDS = 2.0;
const char* const FAST_FORWARD_LINE = "\u00d78, Space: normal speed";
constexpr float OWN_MARK_RADIUS = 25.0f;
const Color OWN_MARK_EDGE(0.0f, 0.0f, 0.0f, 0.8f);
const Color OWN_MARK(1.0f, 1.0f, 1.0f, 0.95f);

std::string localAddress() {
    char address[ADDRESS_TEXT_LENGTH + 1] = "";
    if (NetworkLink::getLocalIp(address, sizeof(address)) != 0)
        address[0] = '\0';
    return address;
}

// The host's address as others would dial it: with the port when it is not
// the one a plain address reaches. When the router is asked to open the
// port, the line says it is the LAN's address, always with the port.
std::string addressLine() {
    const std::string port = std::to_string(NetworkLink::getPort());
    if (PortMapping::isEnabled())
        return "On this network: " + localAddress() + ":" + port;
    std::string line = "Your IP: " + localAddress();
    if (NetworkLink::getPort() != DEFAULT_GAME_PORT)
        line += ":" + port;
    return line;
}

// Where friends on the internet join, by what the router said; nothing while
// it is being asked.
std::string internetLine(const PortMapping::Status& router) {
    switch (router.outcome) {
    case PortMapping::MAPPED:
        return "Friends on the internet join " + router.externalAddress + ":" +
               std::to_string(router.externalPort);
    case PortMapping::NO_ROUTER:
        return "For friends outside this network, forward UDP port " +
               std::to_string(NetworkLink::getPort()) + " to " + localAddress();
    case PortMapping::NO_PUBLIC_ADDRESS:
        return "Your router has no public address";
    default:
        return "";
    }
}

InvTexture* lobbyLine(const std::string& text) {
    trace("lobby line: %s", text.c_str());
    return InvTexture::renderText(text, getFont());
}

// Where a lobby line's text stands: centred, its bottom edge that far above
// the window's bottom.
Vector2 lobbyLineCorner(const InvTexture& label, int bottomOffset) {
    return Vector2(
        static_cast<float>(getScreenWidth() / 2 - static_cast<int>(label.getWidth() / 2)),
        static_cast<float>(getScreenHeight() - bottomOffset) -
            static_cast<float>(label.getHeight()));
}

} // namespace

void EngineScreen::tellHowTheJoinGoes() {
    switch (NetworkLink::getConnectOutcome()) {
    case CONNECT_DIALLING:
        Notices::setStatus("Connecting to " + dialledAddress + "\u2026");
        break;
    case CONNECT_UNKNOWN_ADDRESS:
        Notices::setStatus(dialledHost + " is not a known address");
        break;
    default:
        Notices::setStatus("No game can be dialled at " + dialledAddress);
        break;
    }
}

// Only the host's goodbye says it left; a host that fell silent may have
// crashed, or the link between the two may have failed.
void EngineScreen::hostGone(bool hadAnswered, bool saidGoodbye) {
    if (tryingAgain && !saidGoodbye) {
        dialDue = true;
        return;
    }
    tryingAgain = false;
    if (!hadAnswered) {
        joinFailure = "No game answered at " + dialledAddress;
        return;
    }
    if (!saidGoodbye) {
        startTryingAgain();
        return;
    }
    Notices::setStatus("The host left the game");
    menuCountdown = HOST_GONE_SECONDS;
}

void EngineScreen::peerAnswering(int32_t slot, bool answering) {
    const std::string quiet = "The host is not answering";
    if (slot < 0 && !answering)
        Notices::setStatus(quiet);
    else if (slot < 0 && Notices::getStatus() == quiet)
        Notices::clearStatus();
    else if (!answering)
        Notices::post(Notices::colourName(slot) + " is not answering");
}

void EngineScreen::caughtUpWithHost() {
    caughtUp = true;
    if (localPlayerId < 0)
        Notices::setStatus("The game is full: you are watching");
}

void EngineScreen::startRounds() {
    started = true;
    markOwnHelicopter();
}

void EngineScreen::renderLobbyLines() {
    waitingLabel = lobbyLine("Waiting for players...Press SPACE to start.");
    ipLabel = lobbyLine(addressLine());
    internetStatusShown = 0;
    followRouter();
}

void EngineScreen::followRouter() {
    if (waitingLabel == nullptr || !PortMapping::isEnabled())
        return;
    const PortMapping::Status router = PortMapping::status();
    if (router.version == internetStatusShown)
        return;
    internetStatusShown = router.version;
    delete internetLabel;
    internetLabel = nullptr;
    const std::string line = internetLine(router);
    if (!line.empty())
        internetLabel = lobbyLine(line);
}

void EngineScreen::togglePause() {
    paused = !paused;
    trace("game %s", paused ? "paused" : "resumed");
    if (paused)
        Notices::setBanner("Paused \u2014 P to go on");
    else if (!roundBanner.empty())
        Notices::setBanner(roundBanner);
    else
        Notices::clearBanner();
}

// P does something in every game, if only saying why it cannot pause this one.
void EngineScreen::sayNoPause() {
    trace("no pause in a network game");
    Notices::post("No pause in a network game", NO_PAUSE_SECONDS);
}

void EngineScreen::showSpeed() {
    const bool fast = isFastForwarding();
    if (fast == speedShownFast)
        return;
    speedShownFast = fast;
    trace("%s after %.3f s of game time at %lld ms", fast ? "fast forward x8" : "normal speed",
          roundClock.gameSeconds(), steadyClockMs());
    if (fast)
        Notices::setStatus(FAST_FORWARD_LINE);
    else if (Notices::getStatus() == FAST_FORWARD_LINE)
        Notices::clearStatus();
}

void EngineScreen::showRoundDecided(int32_t survivor) {
    roundBanner = survivor >= 0 ? Notices::colourName(survivor) + " wins the round"
                                : std::string("Nobody wins the round");
    Notices::setBanner(roundBanner);
    if (survivor >= 0)
        showPendingPoint(survivor);
}

void EngineScreen::showPendingPoint(int32_t slot) {
    if (Player* player = PlayerManager::getPlayer(slot)) {
        player->showScore(player->getScore() + 1);
        trace("badge of helicopter %d shows %d", slot, player->getScore() + 1);
    }
}

// A joined machine is not told when a round is decided. It sees the deaths
// late, and two deaths within the link's delay may come in the other order
// than on the host, so it names no winner of its own: the round is over, and
// the host's point, which comes with the new round, says who won.
void EngineScreen::noticeRoundOnJoinedMachine() {
    if (roundSeenDecided)
        return;
    int dead = 0;
    lastSurvivor(dead);
    if (dead < DEAD_SLOTS_THAT_DECIDE)
        return;
    roundSeenDecided = true;
    roundBanner = "Round over";
    Notices::setBanner(roundBanner);
}

void EngineScreen::noticeHostsPoint(int32_t slot, int32_t before, int32_t after) {
    if (after != before + 1)
        return;
    trace("the host's point names helicopter %d the winner", slot);
    Notices::post(Notices::colourName(slot) + " won the round");
}

// Only in a network game: in a local game all four helicopters are this
// machine's, and its first frame is the arena as it is.
void EngineScreen::markOwnHelicopter() {
    if (state != STATE_GAME || role() == ROLE_LOCAL || localPlayerId < 0 ||
        !hasPlayer(localPlayerId))
        return;
    ownMarkTimer = OWN_MARK_SECONDS;
    trace("own helicopter %d marked", localPlayerId);
}

void EngineScreen::countDownNotices(double seconds) {
    Notices::update(seconds);
    if (ownMarkTimer > 0)
        ownMarkTimer -= seconds;
}

void EngineScreen::drawOwnMark() const {
    const Player* own = PlayerManager::getPlayer(localPlayerId);
    if (!(ownMarkTimer > 0) || own == nullptr || role() == ROLE_LOCAL)
        return;
    const Vector2 centre = own->swayedPosition(*map);
    Shapes::ring(centre, OWN_MARK_RADIUS, 6.0f, OWN_MARK_EDGE);
    Shapes::ring(centre, OWN_MARK_RADIUS, 3.0f, OWN_MARK);
}

void EngineScreen::drawLobbyLines() const {
    const bool hostLines = waitingLabel != nullptr && ipLabel != nullptr;
    const InvTexture* upper = hostLines ? waitingLabel : (!started ? joinedLabel : nullptr);
    if (upper == nullptr)
        return;
    // The host's lines stand from the bottom up: its address, where friends
    // on the internet join (once known), then the blinking waiting line.
    const InvTexture* below[] = {hostLines ? ipLabel : nullptr,
                                 hostLines ? internetLabel : nullptr};
    int upperBottom = hostLines ? ADDRESS_LINE_BOTTOM : WAITING_LINE_BOTTOM;
    unsigned width = upper->getWidth();
    for (const InvTexture* line : below)
        if (line != nullptr) {
            upperBottom += LINE_SPACING;
            width = std::max(width, line->getWidth());
        }
    // One panel behind every line, so that it stays while the upper one blinks.
    const Vector2 top = lobbyLineCorner(*upper, upperBottom);
    const int bottomOffset = hostLines ? ADDRESS_LINE_BOTTOM : WAITING_LINE_BOTTOM;
    const float bottom = static_cast<float>(getScreenHeight() - bottomOffset);
    Notices::drawPanel(static_cast<float>(getScreenWidth() / 2) - static_cast<float>(width) / 2,
                       top.y, static_cast<float>(width), bottom - top.y);
    if (upper != waitingLabel || labelVisible)
        upper->draw(top, Vector2(0, 0), 0.0f);
    int lineBottom = ADDRESS_LINE_BOTTOM;
    for (const InvTexture* line : below)
        if (line != nullptr) {
            line->draw(lobbyLineCorner(*line, lineBottom), Vector2(0, 0), 0.0f);
            lineBottom += LINE_SPACING;
        }
}

void EngineScreen::drawNotices() const {
    drawLobbyLines();
    Notices::draw();
}
