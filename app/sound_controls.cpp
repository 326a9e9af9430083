/*
 * Turns key presses into changes of the settings in force and shows each change as a label over
 * the screen. A change runs in a fixed order: alter the settings, apply them to the mixer, show
 * the label, then keep them in the file. update counts the label's time down, and draw shows it
 * while time is left.
 */
#include "app/sound_controls.h"

#include <SDL_mixer.h>
#include <string>

#include "app/settings.h"
#include "app/settings_store.h"
#include "engine/color.h"
#include "engine/input_manager.h"
#include "engine/inv_texture.h"
#include "engine/trace.h"
#include "game/resource_files.h"

namespace {

constexpr int VOLUME_STEP = 10;
constexpr double SHOWN_SECONDS = 1.5;
constexpr float SHOWN_TOP = 52.0f;
constexpr float BACKING_MARGIN = 8.0f;

InvTexture* shownLabel = nullptr;
InvTexture* backing = nullptr;
double shownFor = 0.0;

void show(const std::string& text) {
    delete shownLabel;
    shownLabel = InvTexture::renderText(text, getFont());
    shownFor = SHOWN_SECONDS;
}

// Names the music volume only where it differs, as in "Volume 70, music 40 (music off)".
std::string describeVolumes(const PlayerSettings& settings) {
    std::string text = "Volume " + std::to_string(settings.effectsVolume);
    if (settings.musicVolume != settings.effectsVolume)
        text += ", music " + std::to_string(settings.musicVolume);
    return text + (settings.musicMuted ? " (music off)" : "");
}

void changeVolumes(int step) {
    PlayerSettings& settings = SettingsStore::current();
    // Each volume is held to 0..100 on its own: 95 raised by 10 becomes 105 and is cut to 100.
    // When only one of them is cut, the gap between the two changes.
    auto stepped = [step](int volume) {
        const int changed = volume + step;
        return changed < 0 ? 0 : changed > VOLUME_MAX ? VOLUME_MAX : changed;
    };
    settings.effectsVolume = stepped(settings.effectsVolume);
    settings.musicVolume = stepped(settings.musicVolume);
    SoundControls::apply();
    trace("effects volume %d, music volume %d", settings.effectsVolume, settings.musicVolume);
    show(describeVolumes(settings));
    SettingsStore::keep("effects_volume");
    SettingsStore::keep("music_volume");
}

void toggleMusic() {
    PlayerSettings& settings = SettingsStore::current();
    settings.musicMuted = !settings.musicMuted;
    SoundControls::apply();
    trace("music %s", settings.musicMuted ? "muted" : "unmuted");
    show(settings.musicMuted ? "Music off" : "Music on");
    SettingsStore::keep("music_muted");
}

} // namespace

namespace SoundControls {

int mixerVolume(int volume) {
    // Multiplies first, because volume / VOLUME_MAX in whole numbers would be 0 for anything below
    // 100. 50 gives 64, and 10 gives 12 with the fraction dropped.
    return volume * MIX_MAX_VOLUME / VOLUME_MAX;
}

void apply() {
    const PlayerSettings& settings = SettingsStore::current();
    Mix_Volume(-1, mixerVolume(settings.effectsVolume));
    // Muting leaves musicVolume as it was, so unmuting brings back the same loudness.
    Mix_VolumeMusic(settings.musicMuted ? 0 : mixerVolume(settings.musicVolume));
}

void update(double seconds) {
    // Counted before the typing check, so a label still runs out while an address is typed.
    if (shownFor > 0)
        shownFor -= seconds;
    // While an address is typed these keys are its letters and hyphens.
    if (InputManager::isTextInputActive())
        return;
    if (InputManager::isKeyPressed(SDLK_m))
        toggleMusic();
    if (InputManager::isKeyPressed(SDLK_MINUS))
        changeVolumes(-VOLUME_STEP);
    if (InputManager::isKeyPressed(SDLK_EQUALS))
        changeVolumes(VOLUME_STEP);
}

void draw() {
    if (!(shownFor > 0) || shownLabel == nullptr)
        return;
    if (backing == nullptr)
        backing = new InvTexture(ResourceFiles::FADE_BLACK);
    const float width = static_cast<float>(shownLabel->getWidth());
    const float height = static_cast<float>(shownLabel->getHeight());
    // A label 200 wide starts at 412 on the 1024 screen, and its backing runs from 404 to 620.
    const float left = (getScreenWidth() - width) / 2.0f;
    const float x0 = left - BACKING_MARGIN, x1 = left + width + BACKING_MARGIN;
    const float y0 = SHOWN_TOP - BACKING_MARGIN, y1 = SHOWN_TOP + height + BACKING_MARGIN;
    InvTexture::setColor(Color(1, 1, 1, 0.7f));
    backing->drawQuad(Vector2(x0, y0), Vector2(x1, y0), Vector2(x1, y1), Vector2(x0, y1));
    InvTexture::setColor(Color(1, 1, 1, 1));
    shownLabel->draw(Vector2(left, SHOWN_TOP), Vector2(0, 0), 0.0f);
}

} // namespace SoundControls
