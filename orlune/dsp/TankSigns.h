#pragma once

#include "orlune/dsp/TankType.h"

namespace orlune::dsp
{

// The fixed signs around a tank's Hadamard mix, one per line: the input's injection (line i takes
// the left input for even i, the right for odd i), the two outputs' sums, and the hall's signs on
// the filtered lines before the mix.
inline constexpr float inputSigns[tankLines] = {1, -1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, 1, 1, 1, 1,
                                                -1, -1, -1, -1, -1, 1, -1, -1, -1, 1, -1, -1, -1, -1, 1, -1};
inline constexpr float leftSigns[tankLines] = {1, 1, -1, -1, -1, -1, 1, 1, 1, 1, -1, -1, -1, -1, 1, 1,
                                               1, 1, -1, -1, -1, -1, 1, 1, 1, 1, -1, -1, -1, -1, 1, 1};
inline constexpr float rightSigns[tankLines] = {1, -1, 1, -1, 1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1, 1,
                                                1, -1, 1, -1, 1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1, 1};
inline constexpr float hallPreMixSigns[tankLines] = {-1, 1, 1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1, -1, -1, 1,
                                                     -1, -1, -1, -1, -1, 1, -1, 1, 1, -1, 1, -1, -1, -1, -1, 1};

} // namespace orlune::dsp
