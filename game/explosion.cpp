#include "game/explosion.h"

#include "engine/inv_texture.h"
#include "game/enemy_manager.h"
#include "game/map.h"
#include "game/sound_cues.h"

Explosion::Explosion(int32_t x, int32_t y) : x(x), y(y) {
    SoundCues::post(CUE_EXPLOSION);
}

void Explosion::update(double dt) {
    blinkTimer -= dt;
    if (blinkTimer <= 0) {
        // Set, not added: a long frame stretches the blink instead of catching up.
        blinkTimer = EXPLOSION_BLINK_PERIOD;
        frame = 1 - frame;
    }
    life -= dt;
}

void Explosion::draw(const Map& map) const {
    const InvTexture* circle = EnemyManager::getExplosionTexture(frame);
    if (circle == nullptr)
        return;
    // The picture's middle is the origin, so the circle sits around the point tileToScreen gives.
    const Vector2 centre(static_cast<float>(circle->getWidth() / 2),
                         static_cast<float>(circle->getHeight() / 2));
    circle->draw(map.tileToScreen(x, y), centre, 0.0f);
}
