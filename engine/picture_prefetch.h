#pragma once
// Pictures decoded ahead on worker threads. Decoding the PNGs is most of the
// cost of loading them; it needs neither the window nor OpenGL, so it can run
// while the main thread brings up SDL and the renderer. The textures are still
// made in the order the loaders ask for them, on the main thread (which owns
// OpenGL): a loader takes the decoded picture of its file here, waiting for it
// if it is not ready yet.
#include <SDL.h>
#include <string>
#include <vector>

namespace PicturePrefetch {

// Starts decoding these files (game paths below the data root) on a few
// worker threads, in the order given. Called once, before the loaders run.
void start(const std::vector<std::string>& paths);

// The decoded picture of the file, once, when it was started here and has not
// been taken yet; the caller frees it. Null otherwise, and when the file could
// not be decoded: the caller then loads the file itself (and reports a failure).
SDL_Surface* take(const std::string& path);

// Waits for the workers and frees what no loader took.
void finish();

} // namespace PicturePrefetch
