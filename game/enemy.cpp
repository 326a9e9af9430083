#include "game/enemy.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/check.h"
#include "engine/inv_texture.h"
#include "game/enemy_manager.h"
#include "game/map.h"
#include "game/player.h"
#include "game/sound_cues.h"
#include "net/network_link.h"

static_assert(ENEMY_KIND_COUNT == WireLimits::BULL_KINDS,
              "the records name every kind and no other");
static_assert(KNUCKLE_POSTPONEMENTS == WireLimits::KNUCKLE_POSTPONEMENTS,
              "the records carry every knuckle count a bull reaches");
static_assert(BULL_DEFLECTED_THRUSTER_SPEED == WireLimits::TOP_SPEED,
              "the records carry the speed of the fastest bull");

namespace {

constexpr double PROPELLER_SPIN = -1000.0; // degrees per second
constexpr int RANDOM_TURN_ODDS = 5;
constexpr float BODY_ORIGIN = 16.0f;

int32_t signOf(int32_t value) {
    return (value > 0) - (value < 0);
}

bool isUnitStep(int32_t value) {
    return value >= -1 && value <= 1;
}

} // namespace

Enemy::Enemy(const Map& map, EnemyKind kind, uint32_t id)
    : MovingThing(BULL_WALK_SPEED), id(id), kind(kind) {
    // The entry must lie outside the grid, since entryHeading has no answer for a tile inside it.
    const Vector2 entry = map.getRandomEntry();
    tileX = static_cast<int32_t>(entry.x);
    tileY = static_cast<int32_t>(entry.y);
    const Heading inward = entryHeading(map, tileX, tileY);
    nextDirX = inward.x;
    nextDirY = inward.y;
    // Set directly rather than through setDirX/setDirY: the bull walks in
    // without looking for walls and still faces up until its first decision.
    dirX = inward.x;
    dirY = inward.y;
    progress = 0.0f;
}

// Points from a tile outside the map towards it: x = -1 gives (1, 0). Columns are tested first, so
// a tile beyond a corner would enter sideways.
Heading Enemy::entryHeading(const Map& map, int32_t x, int32_t y) {
    if (x < 0)
        return Heading{1, 0};
    if (x >= map.getWidth())
        return Heading{-1, 0};
    if (y < 0)
        return Heading{0, 1};
    if (y >= map.getHeight())
        return Heading{0, -1};
    INV_CHECK(false, "enemy");
}

void Enemy::update(const PlayContext& play, double dt) {
    MovingThing::update(play, dt);
    propellerAngle = static_cast<float>(std::fmod(propellerAngle + PROPELLER_SPIN * dt, 360.0));
    contactPass(play);
    if (dirX != 0 || dirY != 0)
        return;
    if (!play.isAuthority())
        return;
    decide(play);
}

void Enemy::contactPass(const PlayContext& play) {
    // Each machine judges only the helicopters it flies itself: all four in a
    // local game, else its own and, on a host, those of its pilots.
    for (int32_t slot = 0; slot < MAX_PLAYERS; ++slot)
        if (play.flies(slot))
            judgeContact(play, slot);
}

void Enemy::judgeContact(const PlayContext& play, int32_t slot) {
    Player* player = play.helicopter(slot);
    if (player == nullptr)
        return;
    const bool sharesTile =
        getNearestX() == player->getNearestX() && getNearestY() == player->getNearestY();
    if (slot == lastDeflector) {
        // The helicopter that just turned this bull is left alone until they part.
        if (!sharesTile)
            lastDeflector = -1;
        return;
    }
    if (!sharesTile)
        return;
    const int32_t dodgeX = player->getDodgeX();
    const int32_t dodgeY = player->getDodgeY();
    const bool noStance = dodgeX == 0 && dodgeY == 0;
    const bool dodgesAlongBull = dodgeX == dirX && dodgeY == dirY;
    if (noStance || dodgesAlongBull || player->isDodgeUsed()) {
        player->kill();
        return;
    }
    nextDirX = dodgeX;
    nextDirY = dodgeY;
    lastDeflector = slot;
    deflected = true;
    player->deflect(dirX, dirY);
    if (kind == FastThrusters)
        speed = BULL_DEFLECTED_THRUSTER_SPEED;
    if (play.role == ROLE_JOINED) {
        // The host takes a deflection only from a helicopter its copy shows
        // in a dodge: the stance goes first, in order, however late the
        // dodge came before the bull.
        NetworkLink::sendToServer(player->makePlayerMessage(), PACKET_RELIABLE);
        const EnemyDeflectedMessage report{id, nextDirX, nextDirY, slot};
        NetworkLink::sendToServer(report, PACKET_RELIABLE);
    }
}

void Enemy::decide(const PlayContext& play) {
    const Map& map = play.map;
    if (!charging)
        chooseTarget(play);
    const bool blocked = isHeadingBlocked(map);
    if (kind == Curve && charging && !curveUsed && blocked && deflected) {
        turnCurve();
    } else {
        const bool turnAtRandom = drawsRandomTurn() && std::rand() % RANDOM_TURN_ODDS == 0;
        if (turnAtRandom || blocked)
            requestTurn(map);
    }
    startMoving(map);
}

void Enemy::chooseTarget(const PlayContext& play) {
    const Map& map = play.map;
    const int32_t x = getNearestX();
    const int32_t y = getNearestY();
    std::vector<const Player*> candidates;
    for (int32_t slot = 0; slot < MAX_PLAYERS; ++slot) {
        const Player* player = play.helicopter(slot);
        if (player == nullptr || player->isDead())
            continue;
        const int32_t px = player->getNearestX();
        const int32_t py = player->getNearestY();
        const bool inLine = (px == x) != (py == y);
        if (inLine && map.isLineClear(px, py, x, y))
            candidates.push_back(player);
    }
    if (candidates.empty())
        return;
    const Player* target = candidates[std::rand() % candidates.size()];
    startCharge(target->getNearestX(), target->getNearestY());
}

void Enemy::startCharge(int32_t targetX, int32_t targetY) {
    nextDirX = signOf(targetX - tileX);
    nextDirY = signOf(targetY - tileY);
    speed = BULL_CHARGE_SPEED;
    charging = true;
    SoundCues::post(CUE_CHARGE);
    if (kind == Fast)
        kind = FastThrusters;
}

bool Enemy::isHeadingBlocked(const Map& map) const {
    return !map.isFree(tileX + nextDirX, tileY + nextDirY);
}

void Enemy::turnCurve() {
    // A quarter turn counter-clockwise on the screen, whose y axis points down.
    curveUsed = true;
    // The old x is saved because the next line overwrites it. Right (1, 0) becomes up (0, -1), and
    // up becomes left (-1, 0).
    const int32_t oldX = nextDirX;
    nextDirX = nextDirY;
    nextDirY = -oldX;
}

// Walking bulls wander at random; a charging one holds its line unless it is a deflected Knuckle.
bool Enemy::drawsRandomTurn() const {
    return !charging || (kind == Knuckle && deflected);
}

void Enemy::requestTurn(const Map& map) {
    // A charging Knuckle bull ignores its first KNUCKLE_POSTPONEMENTS requests, whether they come
    // from an obstacle or from chance, and keeps its heading; the next request ends the charge.
    if (charging && kind == Knuckle && knuckleCount < KNUCKLE_POSTPONEMENTS) {
        ++knuckleCount;
        return;
    }
    endCharge();
    const bool rightFree = map.isFree(tileX + 1, tileY);
    const bool leftFree = map.isFree(tileX - 1, tileY);
    const bool downFree = map.isFree(tileX, tileY + 1);
    const bool upFree = map.isFree(tileX, tileY - 1);
    // The turn is always to the side, so a vertical heading becomes a horizontal one and the
    // reverse. If both sides are blocked, the heading falls to -1 on the new axis; a bull held
    // there finds itself blocked at its next decision and tries the other axis, which is how it
    // can back out of a dead end.
    if (nextDirX == 0) {
        nextDirY = 0;
        if (rightFree && leftFree)
            nextDirX = std::rand() % 2 == 1 ? 1 : -1;
        else
            nextDirX = rightFree ? 1 : -1;
    } else {
        nextDirX = 0;
        if (downFree && upFree)
            nextDirY = std::rand() % 2 == 1 ? 1 : -1;
        else
            nextDirY = downFree ? 1 : -1;
    }
}

// This also runs when a walking bull turns, so a deflection it met while walking is forgotten here
// too.
void Enemy::endCharge() {
    knuckleCount = 0;
    curveUsed = false;
    speed = BULL_WALK_SPEED;
    charging = false;
    deflected = false;
    if (kind == FastThrusters)
        kind = Fast;
}

void Enemy::startMoving(const Map& map) {
    // The vertical request is refused by itself once a horizontal step runs.
    setDirX(map, nextDirX);
    setDirY(map, nextDirY);
}

void Enemy::draw(const Map& map) const {
    const Vector2 position = drawnPosition(map);
    const InvTexture* body = EnemyManager::getBodyTexture(kind);
    if (body != nullptr)
        body->draw(position, Vector2(BODY_ORIGIN, BODY_ORIGIN), angle);
    const InvTexture* propeller = EnemyManager::getPropellerTexture();
    if (propeller != nullptr) {
        // Whole-number halves: a picture 33 texels wide turns about 16.
        const Vector2 centre(static_cast<float>(propeller->getWidth() / 2),
                             static_cast<float>(propeller->getHeight() / 2));
        propeller->draw(position, centre, propellerAngle);
    }
}

EnemyStateMessage Enemy::makeStateMessage() const {
    EnemyStateMessage message;
    message.id = id;
    message.kind = kind;
    message.charging = charging;
    message.deflected = deflected;
    message.curveUsed = curveUsed;
    message.knuckleCount = knuckleCount;
    return message;
}

// Takes over the charge state and the kind only; position, heading and speed stay as they are.
void Enemy::applyState(const EnemyStateMessage& message) {
    curveUsed = message.curveUsed;
    charging = message.charging;
    deflected = message.deflected;
    knuckleCount = message.knuckleCount;
    // A kind outside the five would pick a body picture past the table's end.
    if (message.kind >= 0 && message.kind < ENEMY_KIND_COUNT)
        kind = message.kind;
}

void Enemy::applyDeflection(const EnemyDeflectedMessage& message) {
    // A joined machine can only turn a bull one tile's way, never to a halt:
    // a heading of (0, 0) would park a charging bull for good.
    const bool validHeading = isUnitStep(message.nextDirX) && isUnitStep(message.nextDirY) &&
                              (message.nextDirX != 0 || message.nextDirY != 0);
    if (!validHeading)
        return;
    // Repeats what judgeContact did on the reporting machine: the wanted heading, the mark and the
    // speed of a bull on thrusters. The heading is used at the next decision.
    nextDirX = message.nextDirX;
    nextDirY = message.nextDirY;
    deflected = true;
    if (kind == FastThrusters)
        speed = BULL_DEFLECTED_THRUSTER_SPEED;
}
