#include "app/picture_fit.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>

namespace {

// A whole factor that fills at least this share of the best fit is taken
// instead of it.
constexpr double WHOLE_FACTOR_SHARE = 0.9;

} // namespace

PictureFit fitPicture(int windowWidth, int windowHeight, int pictureWidth, int pictureHeight) {
    PictureFit fit;
    if (windowWidth <= 0 || windowHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0)
        return fit;
    double scale = std::min(static_cast<double>(windowWidth) / pictureWidth,
                            static_cast<double>(windowHeight) / pictureHeight);
    const double whole = std::floor(scale);
    if (whole >= 1.0 && whole >= scale * WHOLE_FACTOR_SHARE)
        scale = whole;
    fit.scale = scale;
    fit.width = std::min(windowWidth, static_cast<int>(std::lround(pictureWidth * scale)));
    fit.height = std::min(windowHeight, static_cast<int>(std::lround(pictureHeight * scale)));
    fit.left = (windowWidth - fit.width) / 2;
    fit.top = (windowHeight - fit.height) / 2;
    return fit;
}

void applyPictureFit(const PictureFit& fit, int windowHeight) {
    glViewport(fit.left, windowHeight - fit.top - fit.height, fit.width, fit.height);
}
