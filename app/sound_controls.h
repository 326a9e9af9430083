#pragma once
// The sound the player controls on every screen: M mutes and unmutes the
// music, - and = turn the effects and the music down and up by 10. Each
// change is shown for a moment and kept in the settings file.

namespace SoundControls {

// Sets the mixer to the settings in force; after the audio is open.
void apply();
// Reads the keys of this pass; seconds count down the shown change.
void update(double seconds);
// The change, over whatever the screen drew, while it is shown.
void draw();
// The mixer's volumes (0..128) for settings' volumes (0..100).
int mixerVolume(int volume);

} // namespace SoundControls
