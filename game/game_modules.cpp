#include "game/game_modules.h"

#include "game/enemy_manager.h"
#include "game/key_sets.h"
#include "game/notices.h"
#include "game/pilots.h"
#include "game/player_manager.h"
#include "game/sound_cues.h"
#include "net/network_link.h"

namespace GameModules {

void resetToStartUp() {
    Pilots::clear();
    PlayerManager::clear();
    EnemyManager::reset();
    Notices::clear();
    SoundCues::clear();
    NetworkLink::shutdown();
    KeySets::reset();
}

} // namespace GameModules
