#pragma once
// The title menu: local game, host, join (with the address window) and quit.
#include <string>

namespace MainMenu {

void load();
void update(double dt);
void draw();

enum MenuState { Opening, Choosing };
MenuState getMenuState();
int getSelected();
bool isAddressWindowOpen();
float getOptionScale(int index);
// The join's address window, open with this address in its field: where a
// join that failed comes back to, so that the player can mend the address.
void openJoinWindow(const std::string& address);
// The menu's background over the whole window, for the options screen too.
void drawBackground();

} // namespace MainMenu
