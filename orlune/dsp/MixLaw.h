#pragma once

#include <cmath>

namespace orlune::dsp
{

// The equal-power mix law: wet(m) = sin(m pi/2) for m > 0, else 0; dry(m) = cos(m pi/2) for m < 1,
// else 0. At m = 0.5 both are cos(pi/4), about 0.7071.
inline float wetLaw(float m) noexcept { return m > 0.0f ? std::sin(m * 1.57079632679489661923f) : 0.0f; }
inline float dryLaw(float m) noexcept { return m < 1.0f ? std::cos(m * 1.57079632679489661923f) : 0.0f; }

// One side of the law with its last input remembered, so the sine or cosine is only taken while
// the smoothed mix moves.
struct CachedLaw
{
    float (*law)(float) noexcept;
    float input = -1.0f;
    float output = 0.0f;

    float operator()(float m) noexcept
    {
        if (m != input)
        {
            input = m;
            output = law(m);
        }
        return output;
    }
};

} // namespace orlune::dsp
