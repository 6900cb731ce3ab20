#include "graphics/Movie.h"

namespace corvane {

CRect FitMovie(int numerator, int denominator, int clientWidth, int clientHeight) {
    if (numerator <= 0 || denominator <= 0 || clientWidth <= 0 || clientHeight <= 0) {
        return CRect(0, 0, clientWidth > 0 ? clientWidth : 0, clientHeight > 0 ? clientHeight : 0);
    }
    const std::int64_t num = numerator, den = denominator;
    // Wider than the area (or as wide): full width, bars above and below.
    if (num * clientHeight >= den * clientWidth) {
        const int height = int(clientWidth * den / num);
        return CRect(0, (clientHeight - height) / 2, clientWidth, height);
    }
    const int width = int(clientHeight * num / den);
    return CRect((clientWidth - width) / 2, 0, width, clientHeight);
}

}  // namespace corvane
