#include "game/player_manager.h"

#include <cmath>
#include <string>

#include "app/settings.h"
#include "engine/check.h"
#include "engine/inv_texture.h"
#include "game/map.h"
#include "game/notices.h"
#include "game/resource_files.h"

namespace {

Player* players[MAX_PLAYERS] = {};
// Shared by every player of a slot and kept for the whole run.
InvTexture* playerTextures[MAX_PLAYERS][PLAYER_FRAME_COUNT] = {};

bool isSlot(int32_t slot) {
    return slot >= 0 && slot < MAX_PLAYERS;
}

bool markers = false;
// The numbers 1 to 4, made with the font when first drawn and kept for the run.
InvTexture* markerLabels[MAX_PLAYERS] = {};
constexpr float BADGE_CENTRE_Y = 26.0f; // badges stand 10 pixels down, 32 high
constexpr float MARKER_PAD_X = 3.0f, MARKER_PAD_Y = 0.0f;

// The number centred on a point, on a dark panel hugging it.
void drawNumberAt(const InvTexture& label, Vector2 centre) {
    const float width = static_cast<float>(label.getWidth());
    const float height = static_cast<float>(label.getHeight());
    const Vector2 corner(std::floor(centre.x - width / 2), std::floor(centre.y - height / 2));
    Notices::drawPanel(corner.x, corner.y, width, height, MARKER_PAD_X, MARKER_PAD_Y);
    label.draw(corner, Vector2(0, 0), 0.0f);
}

void drawMarker(const Player& player, const Map& map) {
    const int32_t slot = player.getId();
    InvTexture*& label = markerLabels[slot];
    if (label == nullptr)
        label = InvTexture::renderText(std::to_string(slot + 1), getFont());
    if (label == nullptr)
        return; // no font, no number
    drawNumberAt(*label, player.swayedPosition(map));
    const float badgeCentreX = Player::badgeX(slot, getScreenWidth()) + 16.0f;
    drawNumberAt(*label, Vector2(badgeCentreX, BADGE_CENTRE_Y));
}

} // namespace

namespace PlayerManager {

// The key tables are constant (player.cpp), so only the slots and the
// pictures are set up here. A second call replaces the pictures instead of
// leaking the first set.
void loadResources() {
    clear();
    for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
        for (int frame : ResourceFiles::PLAYER_LOAD_ORDER) {
            delete playerTextures[slot][frame];
            const std::string path = ResourceFiles::playerPicture(slot, frame);
            playerTextures[slot][frame] = new InvTexture(path.c_str());
        }
    }
}

InvTexture* getTexture(int32_t slot, int32_t frame) {
    if (!isSlot(slot) || frame < 0 || frame >= PLAYER_FRAME_COUNT)
        return nullptr;
    return playerTextures[slot][frame];
}

// The roster owns what it is given: a player for a slot outside 0..3 has no
// place in the table and is deleted rather than lost.
void add(Player* player) {
    if (player == nullptr)
        return;
    if (!isSlot(player->getId())) {
        delete player;
        return;
    }
    INV_CHECK(players[player->getId()] == NULL, "playermanager");
    players[player->getId()] = player;
}

void remove(int32_t slot) {
    if (!isSlot(slot))
        return;
    delete players[slot];
    players[slot] = nullptr;
}

void clear() {
    for (int slot = 0; slot < MAX_PLAYERS; ++slot)
        remove(slot);
}

Player* getPlayer(int32_t slot) {
    return isSlot(slot) ? players[slot] : nullptr;
}

Player* const* slots() {
    return players;
}

int32_t firstFreeSlot() {
    for (int slot = 0; slot < MAX_PLAYERS; ++slot)
        if (players[slot] == nullptr)
            return slot;
    return -1;
}

// Machines behind one address are told apart by slot order; the port is not
// compared.
Player* findByHost(uint32_t host) {
    for (Player* player : players)
        if (player != nullptr && player->getAddress().host == host)
            return player;
    return nullptr;
}

// The k-th present player in slot order takes spawn k, whatever its slot.
void resetPlayers(Map& map) {
    for (Player* player : players)
        if (player != nullptr)
            player->reset();
    map.resetSpawns();
    for (Player* player : players)
        if (player != nullptr)
            player->setPosition(map.nextSpawn());
}

void updateAll(const PlayContext& play, double dt) {
    for (Player* player : players)
        if (player != nullptr)
            player->update(play, dt);
}

void drawAll(const Map& map) {
    for (const Player* player : players)
        if (player != nullptr)
            player->draw(map);
    if (!markers)
        return;
    for (const Player* player : players)
        if (player != nullptr)
            drawMarker(*player, map);
}

void setMarkers(bool on) {
    markers = on;
}

bool hasMarkers() {
    return markers;
}

} // namespace PlayerManager
