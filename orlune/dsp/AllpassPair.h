#pragma once

#include <cstdint>

namespace orlune::dsp
{

// One stage of the input diffuser: two lattice allpasses whose delayed pair is rotated.
struct AllpassPair
{
    float lengthA = 0.0f; // whole samples
    float lengthB = 0.0f;
    uint32_t delayA = 0;  // lengthA and lengthB as integers, within the rings' readWhole range
    uint32_t delayB = 0;
};

} // namespace orlune::dsp
