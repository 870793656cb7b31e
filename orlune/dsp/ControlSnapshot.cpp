#include "orlune/dsp/ControlSnapshot.h"

#include <algorithm>
#include <cmath>

namespace orlune::dsp
{
namespace
{
// NaN takes the default; anything else (infinities included) is held to [lo, hi].
float clampOr(float v, float fallback, float lo, float hi) noexcept
{
    if (std::isnan(v))
        return fallback;
    return std::clamp(v, lo, hi);
}
} // namespace

TankControls sanitised(const TankControls& c) noexcept
{
    const TankControls d;
    TankControls s = c;
    // Ranges the decay design and tank clamp to where they read the field anyway.
    s.size = clampOr(c.size, d.size, 0.0f, 1.0f);
    s.damp = clampOr(c.damp, d.damp, 0.0f, 1.0f);
    s.lowCut = clampOr(c.lowCut, d.lowCut, 0.0f, 1.0f);
    s.bassMult = clampOr(c.bassMult, d.bassMult, 0.1f, 4.0f);
    s.trebleMult = clampOr(c.trebleMult, d.trebleMult, 0.05f, 2.0f);
    s.motionRate = clampOr(c.motionRate, d.motionRate, 0.1f, 8.0f);
    // Below 0.05 s the design's own floor applies; above the parameter's 20 s the energy estimate
    // of the input normalisation would run out of range.
    s.decay = clampOr(c.decay, d.decay, 0.0f, 20.0f);
    // Fields the design leaves open: their parameter ranges.
    s.preDelay = clampOr(c.preDelay, d.preDelay, 0.0f, 250.0f);
    s.diffusion = clampOr(c.diffusion, d.diffusion, 0.0f, 1.0f);
    s.motion = clampOr(c.motion, d.motion, 0.0f, 1.0f);
    s.bassXover = clampOr(c.bassXover, d.bassXover, 80.0f, 1200.0f);
    s.trebleXover = clampOr(c.trebleXover, d.trebleXover, 1000.0f, 12000.0f);
    s.drift = clampOr(c.drift, d.drift, 0.0f, 20.0f);
    return s;
}

} // namespace orlune::dsp
