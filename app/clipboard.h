#pragma once
// What the desktop holds to paste: the clipboard (what Ctrl+C copied in a chat
// or a browser), else the primary selection (what was last selected).
#include <string>

// The text on offer, or empty when none is or the owner does not answer in
// a moment. Blocks the calling thread for that moment at most.
std::string clipboardText();
