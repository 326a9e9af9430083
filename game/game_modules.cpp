#include "game/game_modules.h"

#include "game/enemy_manager.h"
#include "game/key_sets.h"
#include "game/notices.h"
#include "game/pilots.h"
#include "game/player_manager.h"
#include "game/sound_cues.h"
#include "net/network_lines.h"
#include "net/network_link.h"
#include "net/peer_budget.h"

namespace GameModules {

void resetToStartUp() {
    Pilots::clear();
    PlayerManager::clear();
    EnemyManager::reset();
    Notices::clear();
    SoundCues::clear();
    NetworkLink::shutdown();
    NetworkLines::reset();
    PeerBudget::reset();
    KeySets::reset();
}

} // namespace GameModules
