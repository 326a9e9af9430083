#pragma once
// The player's settings as the options screen sees them: by the names and
// values of the settings file ("bots", "3"; "player1_up", "w"). The frame
// keeps them (app/), so it implements this door: a change is put in force at
// once and written to the settings file, only its own line.
#include <string>

class SettingsDoor {
  public:
    // The setting's value as its line writes it; empty for a name the game
    // does not have.
    virtual std::string get(const std::string& name) const = 0;
    // False, and why, when the value is refused; nothing changes then.
    virtual bool set(const std::string& name, const std::string& value, std::string& why) = 0;

  protected:
    ~SettingsDoor() = default;
};
