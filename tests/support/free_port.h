#pragma once
// The one way a test picks its own UDP port.
#include <cstdint>

// A UDP port that nothing on this machine holds at this moment, on any
// address (as the game's host binds it), so it is free on 127.0.0.1 too.
// Another program may take it before the test binds it: callers that bind it
// themselves try again with a new one. Throws when the kernel gives none.
uint16_t freeLoopbackPort();
