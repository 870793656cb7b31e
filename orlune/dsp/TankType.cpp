/*
 * Holds the 32 base line lengths of each tank type and answers which table a type uses and that
 * table's mean length, with each mean computed once, on its first request.
 */
#include "orlune/dsp/TankType.h"

namespace orlune::dsp
{
namespace
{
constexpr float roomLengths[tankLines] = {
    601, 631, 661, 691, 727, 761, 797, 839, 877, 919, 967, 1009, 1061, 1109, 1163, 1217,
    1279, 1327, 1409, 1471, 1543, 1619, 1697, 1777, 1867, 1951, 2053, 2143, 2251, 2357, 2473, 2593,
};

constexpr float hallLengths[tankLines] = {
    595.3129f, 633.77313f, 656.19446f, 695.57245f, 730.56573f, 768.98645f, 788.4143f, 831.4766f,
    885.8346f, 926.6466f, 960.7526f, 999.19403f, 1069.4207f, 1098.0417f, 1154.6355f, 1209.507f,
    1263.189f, 1339.4086f, 1423.5656f, 1486.8145f, 1530.6594f, 1635.4644f, 1681.7471f, 1786.8134f,
    1855.2035f, 1970.3253f, 2026.9148f, 2123.8752f, 2262.6836f, 2378.175f, 2499.8708f, 2570.961f,
};

// Sums the entries in double and divides by tankLines, so callers must pass a table of at least 32
// floats; only the two tables above are passed.
double mean(const float* v) noexcept
{
    double sum = 0.0;
    for (int i = 0; i < tankLines; ++i)
        sum += v[i];
    return sum / tankLines;
}
} // namespace

const float* baseLengths(TankType type) noexcept { return type == TankType::hall ? hallLengths : roomLengths; }

double meanBaseLength(TankType type) noexcept
{
    // Function-local statics: each mean is computed on the first call of meanBaseLength and reused
    // afterwards, and C++ makes that first initialisation thread-safe.
    static const double room = mean(roomLengths);
    static const double hall = mean(hallLengths);
    return type == TankType::hall ? hall : room;
}

} // namespace orlune::dsp
