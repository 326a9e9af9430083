#pragma once
// The three pictures before the menu: the opening picture, the credits and
// the controls; dismissing the last one starts the menu and its music.

namespace IntroScreens {

void load();
void update(double seconds);
void draw();
int getStage();
// Hands over to the menu and starts the music, as dismissing the last picture does.
void finish();
// The controls picture shows the keys in force on their caps; again after a
// key is rebound.
void showBoundKeys();

} // namespace IntroScreens
