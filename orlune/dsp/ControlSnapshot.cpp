#include "orlune/dsp/ControlSnapshot.h"

#include <algorithm>
#include <cmath>

namespace orlune::dsp
{
namespace
{
float finiteOr(float v, float fallback) noexcept { return std::isfinite(v) ? v : fallback; }

float clampFinite(float v, float fallback, float lo, float hi) noexcept
{
    return std::clamp(finiteOr(v, fallback), lo, hi);
}
} // namespace

TankControls sanitised(const TankControls& c) noexcept
{
    const TankControls d;
    TankControls s = c;
    s.size = finiteOr(c.size, d.size);
    // Below 0.05 s the design's own floor applies; above the parameter's 20 s the energy
    // estimate of the input normalisation runs out of range.
    s.decay = std::min(finiteOr(c.decay, d.decay), 20.0f);
    s.damp = finiteOr(c.damp, d.damp);
    s.lowCut = finiteOr(c.lowCut, d.lowCut);
    s.preDelay = clampFinite(c.preDelay, d.preDelay, 0.0f, 250.0f);
    s.diffusion = clampFinite(c.diffusion, d.diffusion, 0.0f, 1.0f);
    s.motion = clampFinite(c.motion, d.motion, 0.0f, 1.0f);
    s.bassMult = finiteOr(c.bassMult, d.bassMult);
    s.trebleMult = finiteOr(c.trebleMult, d.trebleMult);
    s.bassXover = clampFinite(c.bassXover, d.bassXover, 80.0f, 1200.0f);
    s.trebleXover = clampFinite(c.trebleXover, d.trebleXover, 1000.0f, 12000.0f);
    s.drift = clampFinite(c.drift, d.drift, 0.0f, 20.0f);
    s.motionRate = finiteOr(c.motionRate, d.motionRate);
    return s;
}

} // namespace orlune::dsp
