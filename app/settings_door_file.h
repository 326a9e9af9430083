#pragma once
// The options screen's door to the settings (game/settings_door.h): a change
// goes into the settings in force, into the settings file (its own line
// only) and into the game at once.
#include "game/settings_door.h"

class FileSettingsDoor : public SettingsDoor {
  public:
    std::string get(const std::string& name) const override;
    bool set(const std::string& name, const std::string& value, std::string& why) override;
};
