#include "app/settings_door_file.h"

#include "app/settings.h"
#include "app/settings_store.h"
#include "app/sound_controls.h"
#include "app/video_window.h"
#include "game/key_sets.h"
#include "game/pilots.h"
#include "game/player_manager.h"
#include "net/port_mapping.h"

namespace {

// What each setting changes in the running game; the window's kind only when
// it changed, as switching it redraws the screen.
void putInForce(const PlayerSettings& settings) {
    Pilots::configure(settings.bots, settings.botLevel);
    SoundControls::apply();
    PlayerManager::setMarkers(settings.markers);
    PortMapping::setEnabled(settings.internet);
    for (int slot = 0; slot < CONTROL_SLOTS; ++slot)
        KeySets::set(slot, settings.keys[slot]);
    if (settings.scaledDisplay != isScaledDisplay())
        VideoWindow::useScaledDisplay(settings.scaledDisplay);
}

} // namespace

std::string FileSettingsDoor::get(const std::string& name) const {
    return settingValue(SettingsStore::current(), name);
}

bool FileSettingsDoor::set(const std::string& name, const std::string& value, std::string& why) {
    PlayerSettings changed = SettingsStore::current();
    if (!readSettingValue(changed, name, value, why))
        return false;
    SettingsStore::current() = changed;
    SettingsStore::keep(name);
    putInForce(changed);
    return true;
}
