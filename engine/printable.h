#pragma once
// Text from outside the game (a typed or given host name) made safe to show
// and to print: every byte that is not printable ASCII written as \xNN.
#include <string>

std::string printableText(const std::string& text);
