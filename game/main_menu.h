#pragma once
// The title menu: local game, host, join (with the address window) and quit.

namespace MainMenu {

void load();
void update(double dt);
void draw();

enum MenuState { Opening, Choosing };
MenuState getMenuState();
int getSelected();
bool isAddressWindowOpen();
float getOptionScale(int index);
// The menu's background over the whole window, for the options screen too.
void drawBackground();

} // namespace MainMenu
