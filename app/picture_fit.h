#pragma once
// Where the game's picture, drawn in its own 1024 x 768 coordinates, stands
// in a window or screen of any size: as large as fits, centred, with black
// bars where the shapes differ. A whole factor is taken when it fills nearly
// as much (pixel art stays crisp at 2, 3, ...).
struct PictureFit {
    int left = 0, top = 0; // from the window's top-left corner
    int width = 0, height = 0;
    double scale = 1.0;
};

PictureFit fitPicture(int windowWidth, int windowHeight, int pictureWidth, int pictureHeight);

// The viewport of the fit for the window (OpenGL counts rows from the
// bottom); the projection stays the game's own, one unit a game pixel.
void applyPictureFit(const PictureFit& fit, int windowHeight);
