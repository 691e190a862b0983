/*
 * Builds the mark's outline by making one petal in design units and placing three turned copies in
 * the target rectangle. The scale and origin used here are also public, so a caller can align
 * other shapes with the petals.
 */
#include "kit/BloomPetals.h"

#include <algorithm>

namespace orvo {

BloomPetals::Constants BloomPetals::constants() const {
    if (small)
        return {0, 215, 165, 172, 10.75, 380};
    return {6, 232, 172, 158, 17.3, 404};
}

Path BloomPetals::petal() const {
    const auto [x0, L, W, H, c, R] = constants();
    Path p;
    p.moveTo({x0, 0});
    p.cubicTo({c, -0.78 * H}, {L - 0.7 * W, -H}, {L, -H});
    p.cubicTo({L + 0.56 * W, -H}, {R, -0.56 * H}, {R, 0});
    p.cubicTo({R, 0.56 * H}, {L + 0.56 * W, H}, {L, H});
    p.cubicTo({L - 0.7 * W, H}, {c, 0.78 * H}, {x0, 0});
    p.close();
    return p;
}

double BloomPetals::scale(double width, double height) {
    return std::min(width, height) / 1000.0;
}

Point BloomPetals::origin(double x, double y, double width, double height) {
    const double s = scale(width, height);
    // The offsets scale with the mark: a 200 x 100 rectangle at 0, 0 gives s = 0.1 and the origin
    // (101.6, 54.9).
    return {x + width / 2 + 16 * s, y + height / 2 + 49 * s};
}

Path BloomPetals::path(double x, double y, double width, double height) const {
    const double s = scale(width, height);
    const Point o = origin(x, y, width, height);
    const Path one = petal();
    const Affine twist = Affine::rotation(22, {constants().x0, 0});
    const Affine place = Affine::scaling(s).then(Affine::translation(o.x, o.y));
    // The order matters: each petal twists about its own base, then turns about the design origin,
    // and only then is scaled and moved. The turns are 120 degrees apart.
    Path out;
    for (double turn : {-104.0, 16.0, 136.0})
        out.append(one.transformed(twist.then(Affine::rotation(turn)).then(place)));
    return out;
}

}  // namespace orvo
