// The game's folders follow the XDG variables, and fall back to the home
// folder's defaults when a variable is unset, empty or relative.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/settings_store.h"
#include "app/xdg_folders.h"

namespace {

// Sets an environment variable for one scope and puts back what was there.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name(name) {
        const char* before = std::getenv(name);
        if (before != nullptr)
            saved = before;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        if (saved)
            setenv(name, saved->c_str(), 1);
        else
            unsetenv(name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name;
    std::optional<std::string> saved;
};

struct FolderCase {
    std::optional<std::string> value;
    std::string config; // what configFolder() gives with XDG_CONFIG_HOME = value
    std::string state;  // what stateFolder() gives with XDG_STATE_HOME = value
};

const FolderCase CASES[] = {
    {"/somewhere/else", "/somewhere/else/corrivane", "/somewhere/else/corrivane"},
    {std::nullopt, "/home/pilot/.config/corrivane", "/home/pilot/.local/state/corrivane"},
    {"", "/home/pilot/.config/corrivane", "/home/pilot/.local/state/corrivane"},
    {"relative/folder", "/home/pilot/.config/corrivane", "/home/pilot/.local/state/corrivane"},
    {"~/config", "/home/pilot/.config/corrivane", "/home/pilot/.local/state/corrivane"},
};

TEST(XdgFolders, FollowTheirVariableOrFallBackToHome) {
    const ScopedVariable home("HOME", "/home/pilot");
    for (const FolderCase& c : CASES) {
        const std::string shown = c.value ? "'" + *c.value + "'" : "unset";
        const ScopedVariable config("XDG_CONFIG_HOME", c.value);
        const ScopedVariable state("XDG_STATE_HOME", c.value);
        EXPECT_EQ(configFolder(), c.config) << shown;
        EXPECT_EQ(stateFolder(), c.state) << shown;
        EXPECT_EQ(settingsFilePath(), c.config + "/corrivane.conf") << shown;
    }
}

// Each variable moves its own folder only.
TEST(XdgFolders, SettingsAndStateAreApart) {
    const ScopedVariable home("HOME", "/home/pilot");
    const ScopedVariable config("XDG_CONFIG_HOME", "/cfg");
    const ScopedVariable state("XDG_STATE_HOME", std::nullopt);
    EXPECT_EQ(configFolder(), "/cfg/corrivane");
    EXPECT_EQ(stateFolder(), "/home/pilot/.local/state/corrivane");
}

} // namespace
