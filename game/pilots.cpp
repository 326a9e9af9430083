#include "game/pilots.h"

#include <memory>
#include <vector>

#include "app/settings.h"
#include "engine/input_manager.h"
#include "engine/inv_texture.h"
#include "engine/trace.h"
#include "game/arena_sight.h"
#include "game/enemy_manager.h"
#include "game/map.h"
#include "game/notices.h"
#include "game/player_manager.h"
#include "game/spawn_choice.h"
#include "net/network_link.h"

namespace {

const SDLKey HAND_OVER_KEYS[MAX_PLAYERS] = {SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F4};
const char* const MARK_TEXT = "CPU";
const Vector2 MARK_ORIGIN(-40.0f, -40.0f); // under the score, beside the picture
constexpr float BADGE_Y = 10.0f;
constexpr float MARK_PANEL_PAD_X = 4.0f, MARK_PANEL_PAD_Y = 1.0f;

int configuredCount = 0;
PilotLevel configuredLevel = PilotLevel::NORMAL;
unsigned configuredSeed = 1;
bool fliesWhenJoined = false;
// Slots held for a machine that lost its link, flown meanwhile.
bool standingIn[MAX_PLAYERS] = {false, false, false, false};

static_assert(PilotKeys::SLOTS == MAX_PLAYERS, "a pilot for every helicopter and no other");
std::unique_ptr<Pilot> pilots[MAX_PLAYERS];
// Kept beside the pilots, where the roster reads them through its PlayContext.
PilotKeys seats;
// The sight of the bulls, refilled every update; it only grows with the herd.
std::vector<BullSight> bullSights;
// Made once, with the font, when first drawn; kept for the run like the
// other pictures.
InvTexture* markLabel = nullptr;

bool isSlot(int32_t slot) {
    return slot >= 0 && slot < MAX_PLAYERS;
}

// Replaces any pilot already in the slot. Seed 1 gives slots 0 to 3 the seeds 4 to 7, and seed 2
// goes on from 8, so neighbouring seeds share no draws.
void seat(int32_t slot, PilotLevel level) {
    // Each slot's draws are its own, and the same for the same seed.
    pilots[slot] = std::make_unique<Pilot>(level, configuredSeed * 4u + slot);
    seats.flown[slot] = true;
    // Keys held by whoever flew before must not stay down until the new pilot first decides.
    seats.held[slot] = HeldKeys();
    trace("pilot flies helicopter %d (%s)", slot, pilotLevelName(level));
}

void seat(int32_t slot) {
    seat(slot, configuredLevel);
}

void unseat(int32_t slot) {
    standingIn[slot] = false;
    pilots[slot].reset();
    seats.flown[slot] = false;
    seats.held[slot] = HeldKeys();
}

// A helicopter of the host's for a pilot, in a slot no one flies.
void addHostedHelicopter(Map& map, int32_t slot) {
    Player* player = new Player(slot);
    player->setPosition(SpawnChoice::spawnForSlot(map, slot));
    PlayerManager::add(player);
    NetworkLink::broadcast(ValueMessage{MSG_PLAYER_JOINED, static_cast<uint32_t>(slot)},
                           PACKET_RELIABLE);
    seat(slot);
}

void removeHostedHelicopter(int32_t slot) {
    unseat(slot);
    PlayerManager::remove(slot);
    NetworkLink::broadcast(ValueMessage{MSG_PLAYER_LEFT, static_cast<uint32_t>(slot)},
                           PACKET_RELIABLE);
    trace("pilot leaves helicopter %d", slot);
}

// Adding a half rounds to the nearest quarter turn, and the mask brings a full turn back to 0: 270
// gives 3, right, and 360 gives 4, then 0, up. The axis the bull does not face gets 0, so exactly
// one of the two calls for an angle gives a non-zero step.
int32_t headingOf(float angle, bool horizontal) {
    const int quarter = static_cast<int>(angle / 90.0f + 0.5f) & 3; // 0 up, 1 left, 2 down, 3 right
    if (horizontal)
        return quarter == 1 ? -1 : quarter == 3 ? 1 : 0;
    return quarter == 0 ? -1 : quarter == 2 ? 1 : 0;
}

HelicopterSight sightOf(const Player& player) {
    HelicopterSight sight;
    sight.present = true;
    sight.dead = player.isDead();
    sight.tileX = player.tileX;
    sight.tileY = player.tileY;
    sight.nearestX = player.getNearestX();
    sight.nearestY = player.getNearestY();
    sight.dirX = player.dirX;
    sight.dirY = player.dirY;
    sight.progress = player.progress;
    sight.dodging = player.dodgeTime > 0;
    sight.taunting = player.tauntTime > 0;
    return sight;
}

BullSight sightOf(const Enemy& bull) {
    BullSight sight;
    sight.tileX = bull.tileX;
    sight.tileY = bull.tileY;
    sight.nearestX = bull.getNearestX();
    sight.nearestY = bull.getNearestY();
    sight.dirX = bull.dirX;
    sight.dirY = bull.dirY;
    // Taken from the angle the bull is turning to, so one still in mid-turn already counts as
    // facing its new way.
    sight.headingX = headingOf(bull.targetAngle, true);
    sight.headingY = headingOf(bull.targetAngle, false);
    sight.progress = bull.progress;
    sight.kind = bull.kind;
    sight.charging = bull.isCharging();
    return sight;
}

ArenaSight lookAtTheArena(const Map* map) {
    ArenaSight sight;
    sight.map = map;
    for (int32_t slot = 0; slot < MAX_PLAYERS; ++slot) {
        const Player* player = PlayerManager::getPlayer(slot);
        // A slot without a player keeps the sight it was made with.
        if (player != nullptr)
            sight.helicopters[slot] = sightOf(*player);
    }
    bullSights.clear();
    const uint32_t length = EnemyManager::herdLength();
    for (uint32_t id = 0; id < length; ++id) {
        const Enemy* bull = EnemyManager::find(id);
        // Ids with no bull are skipped, so a place in this list is not a bull's id.
        if (bull != nullptr)
            bullSights.push_back(sightOf(*bull));
    }
    // Taken only after the last push_back, which may move the storage. The sight borrows this
    // memory, so it holds only until the next look refills the list.
    sight.bulls = bullSights.data();
    sight.bullCount = bullSights.size();
    return sight;
}

} // namespace

namespace Pilots {

// Pilots already seated keep their level and seed; the new values count from the next seating.
void configure(int count, PilotLevel level, unsigned seed) {
    configuredCount = count;
    configuredLevel = level;
    configuredSeed = seed;
}

void configure(int count, PilotLevel level) {
    configure(count, level, configuredSeed);
}

int getConfiguredCount() {
    return configuredCount;
}

PilotLevel getConfiguredLevel() {
    return configuredLevel;
}

// In a local game the players must exist before this call, as only occupied slots get a pilot; on
// a host only empty ones do.
void seatForNewGame(const PlayContext& play) {
    clear();
    if (play.role == ROLE_LOCAL) {
        // Pilots fill the last slots: with 4 slots, a count of 2 takes 2 and 3. A count above the
        // number of slots starts below zero, and isSlot() passes over those.
        for (int32_t slot = MAX_PLAYERS - configuredCount; slot < MAX_PLAYERS; ++slot)
            if (isSlot(slot) && PlayerManager::getPlayer(slot) != nullptr)
                seat(slot);
    } else if (play.role == ROLE_HOST) {
        // The count fixes which slots are tried, not how many pilots come: a slot already taken is
        // skipped and no other is tried in its place.
        const int count = configuredCount < MAX_HOSTED_PILOTS ? configuredCount : MAX_HOSTED_PILOTS;
        for (int32_t slot = MAX_PLAYERS - count; slot < MAX_PLAYERS; ++slot)
            if (isSlot(slot) && PlayerManager::getPlayer(slot) == nullptr)
                addHostedHelicopter(play.map, slot);
    }
}

void clear() {
    for (int32_t slot = 0; slot < MAX_PLAYERS; ++slot)
        unseat(slot);
}

// Takes its own level instead of the configured one, and does nothing for a slot without a
// helicopter.
void fly(int32_t slot, PilotLevel level) {
    if (isSlot(slot) && PlayerManager::getPlayer(slot) != nullptr)
        seat(slot, level);
}

void land(int32_t slot) {
    if (isSlot(slot))
        unseat(slot);
}

bool flies(int32_t slot) {
    return isSlot(slot) && pilots[slot] != nullptr;
}

const PilotKeys& heldKeys() {
    return seats;
}

const Pilot* pilotOf(int32_t slot) {
    return flies(slot) ? pilots[slot].get() : nullptr;
}

void toggle(const PlayContext& play, int32_t slot) {
    if (!isSlot(slot))
        return;
    if (play.role == ROLE_LOCAL) {
        if (PlayerManager::getPlayer(slot) == nullptr)
            return;
        if (flies(slot)) {
            unseat(slot);
            trace("keyboard flies helicopter %d", slot);
        } else {
            seat(slot);
        }
        return;
    }
    if (play.role != ROLE_HOST || slot == play.localSlot)
        return;
    // The joined machines hear of it as a coming or a going; the host's
    // player is told the same.
    if (flies(slot)) {
        removeHostedHelicopter(slot);
        Notices::post(Notices::colourName(slot) + " left");
    } else if (PlayerManager::getPlayer(slot) == nullptr) {
        addHostedHelicopter(play.map, slot);
        Notices::post(Notices::colourName(slot) + " joined");
    }
}

uint8_t handOverKeysPressed() {
    uint8_t slots = 0;
    for (int32_t slot = 0; slot < MAX_PLAYERS; ++slot)
        if (InputManager::isKeyPressed(HAND_OVER_KEYS[slot]))
            slots = static_cast<uint8_t>(slots | 1u << slot);
    return slots;
}

void takeHandOverKeys(const PlayContext& play, bool inLobby, uint8_t pressedSlots) {
    const bool local = play.role == ROLE_LOCAL;
    if (!local && !(play.role == ROLE_HOST && inLobby))
        return;
    for (int32_t slot = local ? 0 : 1; slot < MAX_PLAYERS; ++slot)
        if ((pressedSlots & 1u << slot) != 0)
            toggle(play, slot);
}

void flyWhenJoined(bool fly) {
    fliesWhenJoined = fly;
}

void flyOwnHelicopter(int32_t slot) {
    if (fliesWhenJoined && configuredCount > 0 && isSlot(slot) &&
        PlayerManager::getPlayer(slot) != nullptr && !flies(slot))
        seat(slot);
}

// The pilot's helicopter makes way without a word to the joined machines:
// the newcomer's arrival in the slot is all they hear, so nobody is told
// that anyone left.
bool takeFreedSlot(Map& map, int32_t slot) {
    int flying = 0;
    for (int32_t each = 0; each < MAX_PLAYERS; ++each)
        flying += flies(each) ? 1 : 0;
    const int asked = configuredCount < MAX_HOSTED_PILOTS ? configuredCount : MAX_HOSTED_PILOTS;
    if (!isSlot(slot) || flying >= asked || PlayerManager::getPlayer(slot) != nullptr)
        return false;
    addHostedHelicopter(map, slot);
    trace("pilot takes the freed slot %d", slot);
    return true;
}

void standIn(int32_t slot) {
    if (configuredCount > 0 && isSlot(slot) && PlayerManager::getPlayer(slot) != nullptr &&
        !flies(slot)) {
        seat(slot);
        standingIn[slot] = true;
    }
}

void stopStandingIn(int32_t slot) {
    if (isSlot(slot) && standingIn[slot]) {
        unseat(slot);
        trace("pilot gives helicopter %d back to its machine", slot);
    }
}

int32_t yieldToNewcomer() {
    for (int32_t slot = 0; slot < MAX_PLAYERS; ++slot) {
        if (flies(slot) && !standingIn[slot]) {
            unseat(slot);
            PlayerManager::remove(slot);
            trace("pilot gives slot %d to a joining machine", slot);
            return slot;
        }
    }
    return -1;
}

void update(const PlayContext& play, double dt) {
    bool any = false;
    for (const auto& pilot : pilots)
        any = any || pilot != nullptr;
    if (!any)
        return;
    // One sight serves all the pilots, so each decides from the same moment whatever its slot.
    // Slots without a pilot keep the empty keys that unseat() left.
    const ArenaSight sight = lookAtTheArena(&play.map);
    for (int32_t slot = 0; slot < MAX_PLAYERS; ++slot)
        if (pilots[slot] != nullptr)
            seats.held[slot] = pilots[slot]->decide(sight, slot, dt);
}

void drawMarks() {
    for (int32_t slot = 0; slot < MAX_PLAYERS; ++slot) {
        if (!flies(slot) || PlayerManager::getPlayer(slot) == nullptr)
            continue;
        if (markLabel == nullptr)
            markLabel = InvTexture::renderText(MARK_TEXT, getFont());
        if (markLabel == nullptr)
            return; // no font, no mark
        const Vector2 badge(Player::badgeX(slot, getScreenWidth()), BADGE_Y);
        // On a dark panel, as every text over the arena: bulls pass under it.
        const Vector2 corner = badge - MARK_ORIGIN;
        Notices::drawPanel(corner.x, corner.y, static_cast<float>(markLabel->getWidth()),
                           static_cast<float>(markLabel->getHeight()), MARK_PANEL_PAD_X,
                           MARK_PANEL_PAD_Y);
        markLabel->draw(badge, MARK_ORIGIN, 0.0f);
    }
}

} // namespace Pilots
