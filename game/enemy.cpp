// placeholder
#include "game/enemy.h"
Enemy::Enemy(EnemyKind k, uint32_t i) : MovingThing(2.5f), id(i), kind(k) {}
void Enemy::update(double) {}
void Enemy::draw() const {}
EnemyStateMessage Enemy::makeStateMessage() const {
    return EnemyStateMessage();
}
void Enemy::applyState(const EnemyStateMessage&) {}
void Enemy::applyDeflection(const EnemyDeflectedMessage&) {}
void Enemy::contactPass() {}
void Enemy::judgeContact(int32_t) {}
void Enemy::decide() {}
void Enemy::chooseTarget() {}
void Enemy::requestTurn() {}
